// The full-screen vertex stage of the passes that read the 256-wide height
// texture: c16 places the quad over a region of the target, c17 maps screen
// to texture coordinates of the source. s0 holds the heights (R32F, wrapped).
#include "world_regs.sh"

struct PassOut {
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
};

#ifdef VSH
PassOut vsh(ScreenVertex v)
{
    PassOut o;
    float2 p = v.pos.xy * vs_pass_map.xy + vs_pass_map.zw;
    o.pos = float4(p, 0, 1);
    o.uv = p * vs_pass_map2.xy + vs_pass_map2.zw;
    return o;
}
#endif

#ifdef PSH
// ps_pass.xy: one texel of the height texture.
float height_at(float2 uv) { return tex2D(samp_aper, uv).r; }
float2 texel() { return ps_pass.xy; }
#endif
