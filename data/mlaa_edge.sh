// Anti-aliasing, pass 1: marks where the scene's luminance jumps between a
// pixel and its neighbour below (r) and to the right (g). s0 the scene image,
// c17.xy one pixel. Pixels of the last row and column see themselves as the
// neighbour (clamped), so they get no edge.
#include "world_regs.sh"

struct EdgeOut {
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
    float2 below : TEXCOORD1;
    float2 right : TEXCOORD2;
};

#ifdef VSH
EdgeOut vsh(ScreenVertex v)
{
    EdgeOut o;
    o.pos = float4(v.pos.xy, 0, 1);
    o.uv = v.pos.xy * vs_pass_map.xy + vs_pass_map.zw;
    o.below = o.uv + float2(0, vs_pass_map2.y);
    o.right = o.uv + float2(vs_pass_map2.x, 0);
    return o;
}
#endif

#ifdef PSH
static const float EDGE_THRESHOLD = 0.1;

float luma(float2 uv) { return dot(tex2D(samp_aper, uv).rgb, float3(0.299, 0.587, 0.114)); }

float4 psh(EdgeOut i) : SV_Target0
{
    float here = luma(i.uv);
    return float4(abs(here - luma(i.below)) > EDGE_THRESHOLD ? 1 : 0,
                  abs(here - luma(i.right)) > EDGE_THRESHOLD ? 1 : 0, 0, 0);
}
#endif
