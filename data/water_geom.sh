// The vertex stage of the water surface, over the land's constants: c16 the
// land scales, c6 the depth row (deferred pass).
#include "world_light.sh"

struct WaterOut {
    float4 pos : SV_Position;
    float4 clip : TEXCOORD0;  // the clip position, for screen lookups
    float4 view : TEXCOORD1;  // xyz: camera to the point, w: 1 with fog
    float4 flow : TEXCOORD2;  // two texture coordinate pairs (high quality)
    float3 uvFoam : TEXCOORD3;  // xy: 256-wide cell textures, z: foam
    float depth : TEXCOORD4;  // view depth / 512
};

#ifdef VSH
WaterOut vsh(WaterVertex v)
{
    WaterOut o;
    float3 p = float3(v.xz.x, v.surface, v.xz.y);
    o.pos = world_to_clip(p);
    o.clip = o.pos;
    o.view = float4(p - vs_camera_pos.xyz, vs_fog.x);
#ifdef WATER_FLOW
    o.flow = v.flow;
#else
    o.flow = float4(p.xz, p.zx);
#endif
    o.uvFoam = float3(p.xz * vs_pass_map.xy + vs_pass_map.zz, v.foam);
    o.depth = dot(float4(p, 1), vs_depth_row);
    return o;
}
#endif

#ifdef PSH
// Ripples from a pattern texture at the two flow pairs, the second weighted
// by w: rg tilt the normal, a is the foam pattern.
float4 ripples(sampler2D pattern, float4 flow, float w)
{
    return lerp(tex2D(pattern, flow.xy * 0.25), tex2D(pattern, flow.zw * 0.25), w);
}
float3 ripple_normal(float4 r) { return normalize(float3((r.r - 0.5) * 0.5, 1, (r.g - 0.5) * 0.5)); }

#endif
