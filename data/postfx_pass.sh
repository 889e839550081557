// The full-screen stage of the final passes: c16 maps screen to texture, and
// c1 holds the frame tint (rgb, with its strength in alpha).
#include "world_regs.sh"

struct PostOut {
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
};

#ifdef VSH
PostOut vsh(ScreenVertex v)
{
    PostOut o;
    o.pos = float4(v.pos.xy, 0, 1);
    o.uv = v.pos.xy * vs_pass_map.xy + vs_pass_map.zw;
    return o;
}
#endif

#ifdef PSH
float3 apply_tint(float3 c) { return c + (ps_frame_color.rgb - c) * saturate(ps_frame_color.a); }
#endif
