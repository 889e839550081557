// Trails: ribbons of world-space triangles, lit like glow particles.
#include "fx_common.sh"

struct TrailOut {
    float4 pos : SV_Position;
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
};

#ifdef VSH
struct TrailVertex {
    float3 pos : POSITION0;  // already at its image nearest the camera
    float4 color : COLOR0;
    float2 uv : TEXCOORD0;
};

TrailOut vsh(TrailVertex v)
{
    TrailOut o;
    o.pos = world_to_clip(v.pos);
    o.color = v.color;
    o.uv = v.uv;
    return o;
}
#endif

#ifdef PSH
FxOut psh(TrailOut i)
{
    float4 c = tex2D(fx_atlas, i.uv) * i.color;
    return fx_output(float4(c.rgb * c.a, 0));
}
#endif
