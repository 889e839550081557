// The main final pass: the scene image (s0) onto the back buffer with a soft
// vignette that darkens the corners, then the frame tint c1 by its alpha.
// c0 = (1 / width, 1 / height, width, height).
#include "postfx_pass.sh"

#ifdef PSH
static const float VIGNETTE_STRENGTH = 0.2;

float4 psh(PassOut i) : SV_Target0
{
    float4 src = tex2D(samp_aper, i.uv);
    float3 c = src.rgb;
    // Squared distance from the centre in units of half the height, so the
    // vignette is round; smoothstep keeps its rim free of a visible ring.
    float2 d = (i.uv - 0.5) * float2(ps_pass.z * ps_pass.y, 1) * 2;
    c *= 1 - VIGNETTE_STRENGTH * smoothstep(0.5, 3.0, dot(d, d));
    return float4(apply_tint(c), src.a);
}
#endif
