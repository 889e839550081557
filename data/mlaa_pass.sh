// What the anti-aliasing passes share. Edges and line lengths live in 8-bit
// targets: an edge flag is 0 or 1, a length is a whole number of pixels n
// stored as n / 255 (at most 255). The passes sample at texel centres, so
// values round-trip exactly whatever the stage's filter.
#include "world_regs.sh"

struct MlaaOut {
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;     // this pixel
    float2 back : TEXCOORD1;   // the pixel one step back along the pass's direction
    float2 ahead : TEXCOORD2;  // the pixel one step ahead
};

#ifdef VSH
// c16 maps screen to texture; c17.zw is the step of a line pass (zero elsewhere).
MlaaOut vsh(ScreenVertex v)
{
    MlaaOut o;
    o.pos = float4(v.pos.xy, 0, 1);
    o.uv = v.pos.xy * vs_pass_map.xy + vs_pass_map.zw;
    o.back = o.uv - vs_pass_map2.zw;
    o.ahead = o.uv + vs_pass_map2.zw;
    return o;
}
#endif

#ifdef PSH
#define EDGE_BELOW(e) ((e).r > 0.5)  // an edge between this pixel and the one below
#define EDGE_RIGHT(e) ((e).g > 0.5)  // an edge between this pixel and the one to the right

float2 decode_lengths(float2 v) { return floor(v * 255 + 0.5); }
float2 encode_lengths(float2 n) { return min(n, 255) / 255; }
// Texel centres lie strictly inside (0, 1); anything else is off the screen.
bool on_screen(float2 uv) { return uv.x > 0 && uv.y > 0 && uv.x < 1 && uv.y < 1; }
#endif
