// The plain full-screen vertex stage: c16 maps screen to texture coordinates.
#include "world_regs.sh"

struct PassOut {
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
};

#ifdef VSH
PassOut vsh(ScreenVertex v)
{
    PassOut o;
    o.pos = float4(v.pos.xy, 0, 1);
    o.uv = v.pos.xy * vs_pass_map.xy + vs_pass_map.zw;
    return o;
}
#endif
