// Debug lines and triangles: world-space positions with a colour per vertex,
// seen through the scene pass's camera.
#include "world_regs.sh"

struct VsOut {
    float4 pos : SV_Position;
    float4 color : COLOR0;
};

#ifdef VSH
VsOut vsh(float3 pos : POSITION0, float4 color : COLOR0)
{
    VsOut o;
    o.pos = world_to_clip(pos);
    o.color = color;
    return o;
}
#endif

#ifdef PSH
float4 psh(float4 color : COLOR0) : SV_Target0
{
    return color;
}
#endif
