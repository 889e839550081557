// Blends two results of the same derived texture: prev (s0) + (latest (s1)
// - prev) * c0.x. c16 maps screen to texture with the target's half texel.
#include "world_regs.sh"

struct PassOut {
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
};

#ifdef VSH
PassOut vsh(ScreenVertex v)
{
    PassOut o;
    o.pos = float4(v.pos.xy, 0, 1);
    o.uv = v.pos.xy * vs_pass_map.xy + vs_pass_map.zw;
    return o;
}
#endif

#ifdef PSH
float4 psh(PassOut i) : SV_Target0
{
    float4 prev = tex2D(samp_aper, i.uv);
    float4 latest = tex2D(samp_norm, i.uv);
    return prev + (latest - prev) * ps_pass.x;
}
#endif
