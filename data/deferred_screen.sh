// The vertex stage of the deferred full-screen passes: c16 maps the clip
// position to screen-size textures, c17-c19 span the frustum at the far
// plane, so a texel's world position is cam + depth * ray.
#include "world_light.sh"

struct ScreenOut {
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
    float3 ray : TEXCOORD1;
    float3 cam : TEXCOORD2;
};

#ifdef VSH
ScreenOut vsh(ScreenVertex v)
{
    ScreenOut o;
    o.pos = float4(v.pos.xy, 0, 1);
    o.uv = v.pos.xy * vs_pass_map.xy + vs_pass_map.zw;
    o.ray = frustum_point(v.pos.xy, 1) - vs_camera_pos.xyz;
    o.cam = vs_camera_pos.xyz;
    return o;
}
#endif
