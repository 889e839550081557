// One point per cell into a float target: the point's value lands exactly in
// texel (x, z). c16 maps cell coordinates to clip space.
#include "world_regs.sh"

struct PointOut {
    float4 pos : SV_Position;
    float value : TEXCOORD0;
};

#ifdef VSH
PointOut vsh(FloatPointVertex v)
{
    PointOut o;
    o.pos = float4(v.xz * vs_pass_map.xy + vs_pass_map.zw, 0, 1);
    o.value = v.value;
    return o;
}
#endif

#ifdef PSH
float4 psh(PointOut i) : SV_Target0 { return float4(i.value, 0, 0, 1); }
#endif
