// The line passes of the anti-aliasing: how far the run of edges through a
// pixel reaches back and ahead, by pointer jumping. The pass with step s
// (c0.x = s / 255, c17.zw = s pixels along the direction) reads lengths
// exact up to s and gives them exact up to 2 s, so eight passes with
// s = 1, 2, ..., 128 measure runs of up to 255 pixels. FIRST starts from the
// edge flags (s0); the others read the previous result (s1).
// The including file defines LINE_EDGE(edges), LINE_LENGTHS(result) and
// LINE_OUT(lengths) for its direction.
#include "mlaa_pass.sh"

#ifdef PSH
float4 psh(MlaaOut i) : SV_Target0
{
#ifdef FIRST
    float2 n = 0;
    if (LINE_EDGE(tex2D(samp_aper, i.uv))) {
        n.x = 1 + (on_screen(i.back) && LINE_EDGE(tex2D(samp_aper, i.back)) ? 1 : 0);
        n.y = 1 + (on_screen(i.ahead) && LINE_EDGE(tex2D(samp_aper, i.ahead)) ? 1 : 0);
    }
#else
    float s = floor(ps_pass.x * 255 + 0.5);
    float2 n = decode_lengths(LINE_LENGTHS(tex2D(samp_norm, i.uv)));
    if (n.x >= s && on_screen(i.back)) n.x += decode_lengths(LINE_LENGTHS(tex2D(samp_norm, i.back))).x;
    if (n.y >= s && on_screen(i.ahead)) n.y += decode_lengths(LINE_LENGTHS(tex2D(samp_norm, i.ahead))).y;
#endif
    return LINE_OUT(encode_lengths(n));
}
#endif
