// The plain final pass: the scene image (s0) onto the back buffer, with the
// frame tint c1 laid over it by its alpha (0: an exact copy).
#include "postfx_pass.sh"

#ifdef PSH
float4 psh(PassOut i) : SV_Target0
{
    float4 c = tex2D(samp_aper, i.uv);
    return float4(apply_tint(c.rgb), c.a);
}
#endif
