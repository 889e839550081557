// Low-quality land, drawn straight into the scene: ground colour lit by the
// sun and the sky through the land normals (s1, whose alpha shades steep
// ground), then fogged. Never samples s0, which holds no aperture here.
#include "land_geom.sh"

#ifdef PSH
float4 psh(LandOut i) : SV_Target0
{
    float4 norm = tex2D(samp_norm, i.uv.zw);
    float3 n = unpack_normal(norm);
    float3 albedo = land_albedo(i.uv.xy, i.xz);
    float3 light = sun_light() * saturate(dot(n, ps_sun.xyz)) + ambient_light() * (0.5 + 0.5 * norm.a);
    float3 color = albedo * light;
    return float4(lerp(color, fog_color(), fog_amount(length(i.view.xyz), i.view.w)), 1);
}
#endif
