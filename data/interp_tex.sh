// Blends two results of the same derived texture: prev (s0) + (latest (s1)
// - prev) * c0.x. c16 maps screen to texture with the target's half texel.
#include "screen_pass.sh"

#ifdef PSH
float4 psh(PassOut i) : SV_Target0
{
    float4 prev = tex2D(samp_aper, i.uv);
    float4 latest = tex2D(samp_norm, i.uv);
    return prev + (latest - prev) * ps_pass.x;
}
#endif
