// The world map's water, blended over the ground by depth; foam whitens it.
// No constants are set for it: vertex (x, z), 0..256, covers the map as is.
#include "world_regs.sh"

struct WaterOut {
    float4 pos : SV_Position;
    float2 depthFoam : TEXCOORD0;
};

#ifdef VSH
WaterOut vsh(MapWaterVertex v)
{
    WaterOut o;
    o.pos = float4(v.xz.x * (1.0 / 128) - 1, 1 - v.xz.y * (1.0 / 128), 0, 1);
    o.depthFoam = v.depthFoam;
    return o;
}
#endif

#ifdef PSH
float4 psh(WaterOut i) : SV_Target0
{
    float depth = max(i.depthFoam.x, 0);
    float3 shallow = float3(0.25, 0.55, 0.65);
    float3 deep = float3(0.05, 0.15, 0.35);
    float3 color = lerp(shallow, deep, saturate(depth * 0.25));
    color = lerp(color, float3(0.9, 0.95, 1), saturate(i.depthFoam.y) * 0.6);
    return float4(color, saturate(depth * 4) * 0.85);
}
#endif
