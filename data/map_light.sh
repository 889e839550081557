// The world map's light, multiplied into it, from the latest aperture result
// (s0): a fixed light from the open direction and the open part of the sky.
#include "land_pass.sh"

#ifdef PSH
float4 psh(PassOut i) : SV_Target0
{
    float4 aper = tex2D(samp_aper, i.uv);
    float3 open = normalize(aper.rgb * 2 - 1);
    float direct = saturate(dot(open, normalize(float3(-0.5, 1, -0.3))));
    float light = 0.3 + 0.7 * direct * aper.a;
    return float4(light, light, light, 1);
}
#endif
