// Rounded boxes: per-corner radii (x top-left, y top-right, z bottom-right,
// w bottom-left, in pixels), a soft edge and an optional offset shadow, all
// from per-vertex fields. Positions arrive in pixels (origin top-left, y down).

float4 pixel_to_clip : register(c16);  // xy scale, zw offset

struct VsOut {
    float4 pos : SV_Position;
    float2 pixel : TEXCOORD0;
    float4 box : TEXCOORD1;     // centre, half size
    float4 radii : TEXCOORD2;   // pixels
    float4 color : COLOR0;
    float4 color2 : COLOR1;
    float4 shadow : TEXCOORD3;  // offset, blur, edge (pixels)
    float spread : TEXCOORD4;   // < 0: no shadow
};

#ifdef VSH
VsOut vsh(float2 pos : POSITION, float4 box : TEXCOORD0, float4 radii : TEXCOORD1, float4 color : COLOR0,
          float4 color2 : COLOR1, float4 shadow : TEXCOORD2, float spread : TEXCOORD3)
{
    VsOut o;
    o.pos = float4(pos * pixel_to_clip.xy + pixel_to_clip.zw, 0.0, 1.0);
    o.pixel = pos;
    o.box = float4(box.xy, box.zw * 0.5);
    o.radii = radii * 255.0;
    o.color = color;
    o.color2 = color2;
    // Offsets and blur were stored as value + 127.5, rounded half up.
    float4 bytes = shadow * 255.0;
    o.shadow = float4(bytes.xyz - 128.0, max(bytes.w, 0.5));
    o.spread = spread;
    return o;
}
#endif

#ifdef PSH
// Signed distance from p (relative to the centre) to a box of half size h
// whose corner in p's quadrant is rounded by the matching radius.
float box_distance(float2 p, float2 h, float4 radii)
{
    float r = p.y < 0.0 ? (p.x < 0.0 ? radii.x : radii.y) : (p.x < 0.0 ? radii.w : radii.z);
    r = min(r, min(h.x, h.y));
    float2 q = abs(p) - h + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

float4 psh(float2 pixel : TEXCOORD0, float4 box : TEXCOORD1, float4 radii : TEXCOORD2, float4 color : COLOR0,
           float4 color2 : COLOR1, float4 shadow : TEXCOORD3, float spread : TEXCOORD4) : SV_Target0
{
    float2 p = pixel - box.xy;
    float a1 = color.a * saturate(0.5 - box_distance(p, box.zw, radii) / shadow.w);
    float a2 = 0.0;
    if (spread >= 0.0) {
        float ds = box_distance(p - shadow.xy, box.zw + spread, radii + spread);
        a2 = color2.a * saturate(0.5 - ds / (2.0 * shadow.z + 1.0)) * (1.0 - a1);
    }
    return float4(color.rgb * a1 + color2.rgb * a2, a1 + a2);
}
#endif
