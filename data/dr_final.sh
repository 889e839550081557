// The deferred composition where land, objects or water were drawn: the
// G-buffer's colour under the light buffer (s11), water over it by its
// opacity, then the fog (c17.x, from the camera at c16).
#include "deferred_screen.sh"

#ifdef PSH
float4 psh(ScreenOut i) : SV_Target0
{
    float4 g0 = tex2D(samp_gbuf0, i.uv);
    float4 g1 = tex2D(samp_gbuf1, i.uv);
    float3 albedo = tex2D(samp_gbuf2, i.uv).rgb;
    float4 light = tex2D(samp_light, i.uv);
    float3 world = i.cam + unpack_depth(g0.rgb) * i.ray;
    float3 toPoint = world - ps_camera_pos.xyz;
    float3 lit = light.rgb * 4;

    float3 color = albedo * lit;
    float water = g0.a;
    float3 n = unpack_normal(g1);
    float3 body = lerp(color, float3(0.06, 0.18, 0.26) * lit, water);
    float3 wet = shade_water(body, n, toPoint, g1.a, lit, light.a);
    color = lerp(color, wet, saturate(water * 255));
    return float4(lerp(color, fog_color(), fog_amount(length(toPoint), ps_fog.x)), 1);
}
#endif
