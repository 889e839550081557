// The horizon ring beyond the land, drawn into the finished scene: its
// ground colour lit through a normal taken from the heights (s1, hmap plus
// water, after the water pass), fogged. c16 holds the screen mapping here,
// so the cell-texture mapping is fixed; c5 is the last frame's fog flag.
#include "world_light.sh"

struct HorizonOut {
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
    float4 view : TEXCOORD1;  // xyz: camera to the point, w: 1 with fog
};

#ifdef VSH
HorizonOut vsh(LandVertex v)
{
    HorizonOut o;
    float3 p = float3(v.xz.x, v.height, v.xz.y);
    o.pos = world_to_clip(p);
    o.uv = p.xz * (1.0 / 256) + (1.0 / 512);
    o.view = float4(p - vs_camera_pos.xyz, vs_fog.x);
    return o;
}
#endif

#ifdef PSH
float4 psh(HorizonOut i) : SV_Target0
{
    float2 step = float2(4.0 / 256, 0);
    float dx = tex2D(samp_norm, i.uv + step.xy).r - tex2D(samp_norm, i.uv - step.xy).r;
    float dz = tex2D(samp_norm, i.uv + step.yx).r - tex2D(samp_norm, i.uv - step.yx).r;
    float3 n = normalize(float3(-dx, 8, -dz));
    float4 ground = tex2D(samp_colr, i.uv);
    float4 top = tex2D(samp_topc, i.uv);
    float3 albedo = lerp(ground.rgb, top.rgb, top.a);
    float3 color = albedo * (sun_light() * saturate(dot(n, ps_sun.xyz)) + ambient_light());
    return float4(lerp(color, fog_color(), fog_amount(length(i.view.xyz), i.view.w)), 1);
}
#endif
