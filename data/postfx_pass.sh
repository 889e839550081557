// The full-screen stage of the final passes: c16 maps screen to texture, and
// c1 holds the frame tint (rgb, with its strength in alpha).
#include "screen_pass.sh"

#ifdef PSH
float3 apply_tint(float3 c) { return c + (ps_frame_color.rgb - c) * saturate(ps_frame_color.a); }
#endif
