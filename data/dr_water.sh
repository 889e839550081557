// High-quality water into G-buffer targets 0 and 1: its depth with its
// opacity from the water's thickness over the land (the land's depth comes
// from the copy of G-buffer 0 on s8), and its rippled normal with the foam.
// The land's colour stays in G-buffer 2 beneath it.
#define WATER_FLOW 1
#include "water_geom.sh"

struct WaterGBufferOut {
    float4 g0 : SV_Target0;  // rgb depth fraction, a opacity (above 0: water)
    float4 g1 : SV_Target1;  // rgb normal, a foam
};

#ifdef PSH
WaterGBufferOut psh(WaterOut i)
{
    float2 screen = i.clip.xy / i.clip.w * ps_water_screen.xy + ps_water_screen.zw;
    float land = unpack_depth(tex2D(samp_gbuf0, screen).rgb);
    float thickness = max(land - i.depth, 0) * 512;
    float opacity = saturate(1 - exp(-thickness * 0.6));
    float4 r = ripples(samp_detail, i.flow, ps_water_weight.x);
    WaterGBufferOut o;
    o.g0 = float4(pack_depth(i.depth), max(opacity, 1.0 / 255));
    o.g1 = float4(ripple_normal(r) * 0.5 + 0.5, saturate(i.uvFoam.z * (0.5 + r.a)));
    return o;
}
#endif
