// The world map's light at low quality, multiplied into it: a fixed light on
// the latest normal result (s0).
#include "land_pass.sh"

#ifdef PSH
float4 psh(PassOut i) : SV_Target0
{
    float3 n = normalize(tex2D(samp_aper, i.uv).rgb * 2 - 1);
    float light = 0.35 + 0.65 * saturate(dot(n, normalize(float3(-0.5, 1, -0.3))));
    return float4(light, light, light, 1);
}
#endif
