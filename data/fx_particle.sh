// The vertex stage of both particle passes: a camera-facing, rolled square
// per instance. Include with: #include "fx_particle.sh"
#include "fx_common.sh"

struct ParticleOut {
    float4 pos : SV_Position;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
};

#ifdef VSH
struct ParticleVertex {
    float2 corner : POSITION10;   // stream 0: (-1, -1) .. (1, 1)
    float3 centre : POSITION0;    // stream 1: already at its image nearest the camera
    float2 sizeRoll : POSITION1;
    float4 color : COLOR0;
    float4 atlas : TEXCOORD0;     // centre uv, then the half extents in uv
};

ParticleOut vsh(ParticleVertex v)
{
    float s, c;
    sincos(v.sizeRoll.y, s, c);
    float2 rolled = float2(v.corner.x * c - v.corner.y * s, v.corner.x * s + v.corner.y * c) * v.sizeRoll.x;
    float3 p = v.centre + rolled.x * fx_camera_right.xyz + rolled.y * fx_camera_up.xyz;
    ParticleOut o;
    o.pos = world_to_clip(p);
    o.color = v.color;
    o.uv = v.atlas.xy + v.corner * v.atlas.zw;
    return o;
}
#endif
