// Low-quality water, opaque, straight into the scene.
#include "water_geom.sh"

#ifdef PSH
float4 psh(WaterOut i) : SV_Target0
{
    float3 n = ripple_normal(ripples(samp_detail, i.flow, 0.5));
    float3 light = sun_light() * saturate(dot(n, ps_sun.xyz)) + ambient_light();
    float3 body = float3(0.06, 0.18, 0.26) * light;
    float3 color = shade_water(body, n, i.view.xyz, saturate(i.uvFoam.z), light, 1);
    return float4(lerp(color, fog_color(), fog_amount(length(i.view.xyz), i.view.w)), 1);
}
#endif
