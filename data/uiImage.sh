// UI images: a texture times the vertex colour. Positions arrive in pixels
// in the caller's batch coordinates (origin top-left, y down).

float4 pixel_to_clip : register(c16);  // xy scale, zw offset
sampler2D image : register(s0);

struct VsOut {
    float4 pos : SV_Position;
    float4 color : COLOR0;
    float2 st : TEXCOORD0;
};

#ifdef VSH
VsOut vsh(float2 pos : POSITION, float4 color : COLOR0, float2 st : TEXCOORD0)
{
    VsOut o;
    o.pos = float4(pos * pixel_to_clip.xy + pixel_to_clip.zw, 0.0, 1.0);
    o.color = color;
    o.st = st;
    return o;
}
#endif

#ifdef PSH
float4 psh(float4 color : COLOR0, float2 st : TEXCOORD0) : SV_Target0 { return tex2D(image, st) * color; }
#endif
