// The vertex stage of the land: one vertex per cell (plain) or a 5 x 5 patch
// placed over a fine cell and bent through its four corner heights (INST).
// c16 holds the land scales: xz * c16.xy + c16.z addresses the 256-wide
// cell textures, xz * c16.xy + c16.w the 1024-wide normals.
#include "world_light.sh"

struct LandOut {
    float4 pos : SV_Position;
    float4 uv : TEXCOORD0;    // xy: cell textures, zw: normals
    float4 view : TEXCOORD1;  // xyz: camera to the point, w: 1 with fog
    float depth : TEXCOORD2;  // view depth / 512 (deferred pass)
    float2 xz : TEXCOORD3;    // world position
};

#ifdef VSH
LandOut land_out(float3 p)
{
    LandOut o;
    o.pos = world_to_clip(p);
    o.uv = float4(p.xz * vs_pass_map.xy + vs_pass_map.zz, p.xz * vs_pass_map.xy + vs_pass_map.ww);
    o.view = float4(p - vs_camera_pos.xyz, vs_fog.x);
    o.depth = dot(float4(p, 1), vs_depth_row);
    o.xz = p.xz;
    return o;
}

#ifdef INST
LandOut vsh(PatchVertex v)
{
    float near = lerp(v.heights.x, v.heights.y, v.uv.x);
    float far = lerp(v.heights.z, v.heights.w, v.uv.x);
    float2 xz = v.cell + v.uv;
    return land_out(float3(xz.x, lerp(near, far, v.uv.y), xz.y));
}
#else
LandOut vsh(LandVertex v) { return land_out(float3(v.xz.x, v.height, v.xz.y)); }
#endif
#endif
