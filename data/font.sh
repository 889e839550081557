// The host's bitmap text and solid rectangles. Positions arrive in pixels
// (origin bottom-left, y up), texture coordinates in texels of the font
// texture; (-1, -1) marks a solid fill in the vertex colour.

float4 pixel_to_clip : register(c16);  // xy scale, zw offset
float4 texel_size : register(c17);     // xy: 1 / texture size
sampler2D font_tex : register(s0);

struct VsOut {
    float4 pos : SV_Position;
    float4 color : COLOR0;
    float3 uv : TEXCOORD0;  // z: 1 for a solid fill
};

#ifdef VSH
VsOut vsh(float2 pos : POSITION, float4 color : COLOR0, float2 st : TEXCOORD0)
{
    VsOut o;
    o.pos = float4(pos * pixel_to_clip.xy + pixel_to_clip.zw, 0.0, 1.0);
    o.color = color;
    // All six corners of a solid quad carry the mark, so it needs no interpolation.
    float solid = (st.x < 0.0 && st.y < 0.0) ? 1.0 : 0.0;
    o.uv = float3(st * texel_size.xy, solid);
    return o;
}
#endif

#ifdef PSH
float4 psh(float4 color : COLOR0, float3 uv : TEXCOORD0) : SV_Target0
{
    float4 texel = tex2D(font_tex, uv.xy);
    return color * lerp(texel, float4(1.0, 1.0, 1.0, 1.0), uv.z);
}
#endif
