// Distance-field text. Positions arrive in pixels (origin top-left, y down).
// Atlas texels hold 0.5 + 0.5 * distance / spread, positive inside. The
// packed parameters carry the fill's edge (a), the second layer's edge (b)
// and that layer's offset in texture coordinates (rg, around 0.5), so one
// vertex stream gives outlines, glows and drop shadows: the fill in colour
// over the second layer in colour2.

float4 pixel_to_clip : register(c16);  // xy scale, zw offset
sampler2D atlas : register(s0);

struct VsOut {
    float4 pos : SV_Position;
    float4 color : COLOR0;
    float4 color2 : COLOR1;
    float2 uv : TEXCOORD0;
    float4 params : TEXCOORD1;
};

#ifdef VSH
VsOut vsh(float2 pos : POSITION, float4 color : COLOR0, float4 color2 : COLOR1, float2 uv : TEXCOORD0,
          float4 params : TEXCOORD1)
{
    VsOut o;
    o.pos = float4(pos * pixel_to_clip.xy + pixel_to_clip.zw, 0.0, 1.0);
    o.color = color;
    o.color2 = color2;
    o.uv = uv;
    o.params = params;
    return o;
}
#endif

#ifdef PSH
// Coverage of the contour at `edge`, soft over one screen pixel.
float coverage(float d, float edge, float width) { return saturate((d - edge) / width + 0.5); }

float4 psh(float4 color : COLOR0, float4 color2 : COLOR1, float2 uv : TEXCOORD0, float4 params : TEXCOORD1)
    : SV_Target0
{
    float d = tex2D(atlas, uv).r;
    float width = max(fwidth(d), 0.004);
    float2 offset = (1.0 - 2.0 * params.rg) / 64.0;
    float d2 = tex2D(atlas, uv - offset).r;
    float a1 = color.a * coverage(d, params.a, width);
    float a2 = color2.a * coverage(d2, params.b, width) * (1.0 - a1);
    // Premultiplied: the fill over the second layer.
    return float4(color.rgb * a1 + color2.rgb * a2, a1 + a2);
}
#endif
