// What the effect shaders share: the camera vectors of the particle pass and
// the routing of an effect's premultiplied colour into the effect targets.
// Include with: #include "fx_common.sh"
#include "world_regs.sh"

#ifdef VSH
float4 fx_camera_right : register(c16);
float4 fx_camera_up : register(c17);
float4 fx_camera_forward : register(c18);
#endif

#ifdef PSH
sampler2D fx_atlas : register(s0);  // the pass's atlas; the trails use the glow atlas left bound

// With one FP16 target the colour is summed as it is. With two 8-bit targets
// target 0 sums a quarter of it, for headroom up to 4, and target 1 the colour
// itself, for precision while the sum stays below 1; the composite picks.
struct FxOut {
    float4 target0 : SV_Target0;
#ifndef SINGLE_RT
    float4 target1 : SV_Target1;
#endif
};

FxOut fx_output(float4 premultiplied)
{
    FxOut o;
#ifdef SINGLE_RT
    o.target0 = premultiplied;
#else
    o.target0 = premultiplied * 0.25;
    o.target1 = premultiplied;
#endif
    return o;
}
#endif
