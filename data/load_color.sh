// One point per cell into a colour target: the point's packed colour lands
// unchanged in texel (x, z). c16 maps cell coordinates to clip space.
#include "world_regs.sh"

struct PointOut {
    float4 pos : SV_Position;
    float4 color : COLOR0;
};

#ifdef VSH
PointOut vsh(ColorPointVertex v)
{
    PointOut o;
    o.pos = float4(v.xz * vs_pass_map.xy + vs_pass_map.zw, 0, 1);
    o.color = v.color;
    return o;
}
#endif

#ifdef PSH
float4 psh(PointOut i) : SV_Target0 { return i.color; }
#endif
