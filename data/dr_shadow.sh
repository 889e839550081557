// Object shadows: one quad per screen tile and group of NUMVEC balls (1, 2, 4
// or 8), multiplied into the white shadow image. Each pixel rebuilds its
// world position from the G-buffer depth and darkens by every ball that
// stands between it and the sun. A ball's shadow fades out before it leaves
// the sphere the host culls and bins by (5 r around the point 3 r from the
// ball against the sun), so no tile seams show.
// VS: c15 tile size and origin in clip units, c16 screen-to-texture
// mapping, c17-c19 the frustum vectors. PS: c0 sun, c16 camera, s8 G-buffer 0.
#include "world_regs.sh"

#define BALL(k) float4 ball##k : TEXCOORD##k;  // centre xyz, radius
struct ShadowVertex {
    float2 corner : POSITION0;  // 0 or 1 in x and y
    float2 tile : POSITION1;    // column, row (row 0 at the bottom)
#include "shadow_balls.sh"
};

struct ShadowOut {
    float4 pos : SV_Position;
    float2 uv : TEXCOORD8;
    float3 ray : TEXCOORD9;  // world position = camera + depth fraction * ray
#include "shadow_balls.sh"
};
#undef BALL

#ifdef VSH
ShadowOut vsh(ShadowVertex v)
{
    ShadowOut o;
    float2 clip = (v.tile + v.corner) * vs_shadow_tiles.xy + vs_shadow_tiles.zw;
    o.pos = float4(clip, 0, 1);
    o.uv = clip * vs_pass_map.xy + vs_pass_map.zw;
    o.ray = clip.x * vs_frustum_right.xyz + clip.y * vs_frustum_up.xyz + vs_frustum_forward.xyz;
#define BALL(k) o.ball##k = v.ball##k;
#include "shadow_balls.sh"
#undef BALL
    return o;
}
#endif

#ifdef PSH
static const float SHADOW_STRENGTH = 0.75;

// How much of the sunlight reaching p the ball (centre, radius) takes away.
float occlusion(float3 p, float4 ball)
{
    float r = max(ball.w, 1e-4);
    float3 v = ball.xyz - p;
    float t = dot(v, ps_sun.xyz);  // how far towards the sun the centre lies
    float d = sqrt(max(dot(v, v) - t * t, 0));
    float radial = 1 - smoothstep(0.5 * r, 1.2 * r + 0.15 * t, d);
    float along = saturate(t / r + 1) * saturate((7.5 * r - t) / (2 * r));
    return SHADOW_STRENGTH * radial * along;
}

float4 psh(ShadowOut i) : SV_Target0
{
    float3 p = ps_camera_pos.xyz + unpack_depth(tex2D(samp_gbuf0, i.uv).rgb) * i.ray;
    float lit = 1;
#define BALL(k) lit *= 1 - occlusion(p, i.ball##k);
#include "shadow_balls.sh"
#undef BALL
    return float4(lit, lit, lit, 1);
}
#endif
