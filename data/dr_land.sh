// High-quality land into the G-buffer: depth, normal, ground colour.
#include "land_geom.sh"

struct GBufferOut {
    float4 g0 : SV_Target0;  // rgb depth fraction, a 0: land
    float4 g1 : SV_Target1;  // rgb normal, a 0: no gloss
    float4 g2 : SV_Target2;  // albedo
};

#ifdef PSH
GBufferOut psh(LandOut i)
{
    GBufferOut o;
    o.g0 = float4(pack_depth(i.depth), 0);
    o.g1 = float4(unpack_normal(tex2D(samp_norm, i.uv.zw)) * 0.5 + 0.5, 0);
    o.g2 = float4(land_albedo(i.uv.xy, i.xz), 1);
    return o;
}
#endif
