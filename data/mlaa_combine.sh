// Anti-aliasing, last pass: blends each pixel with its neighbours across the
// edges around it, by how much of the pixel lies beyond the line that the
// staircase of edges approximates. Each run of edges ends in a step up, a
// step down or none; the separating line runs through the middle of the
// steps (half a pixel off the edge) and meets the edge where a run ends
// without a step or, between two steps the same way, in its middle.
// s0 the scene, s1 edges, s2 lengths (rg along rows, ba along columns),
// c0.xy one pixel.
#include "mlaa_pass.sh"

#ifdef PSH
float2 texel_uv(float2 pix) { return (pix + 0.5) * ps_pass.xy; }
float4 scene_at(float2 pix) { return tex2D(samp_aper, texel_uv(pix)); }
float4 edges_at(float2 pix) { return tex2D(samp_norm, texel_uv(pix)); }
float4 lengths_at(float2 pix) { return tex2D(samp_colr, texel_uv(pix)); }

// +1 for a step on the line's first side (above a row's edges, left of a
// column's), -1 on its second side, 0 for none, both, or an end the lengths
// did not reach.
float end_step(bool known, bool first, bool second) { return known && first != second ? (first ? 1 : -1) : 0; }

bool crossing_edge(float4 e, bool rowLine) { return rowLine ? EDGE_RIGHT(e) : EDGE_BELOW(e); }

// Heights of the separating line, in pixels towards the first side, at the
// two borders of pixel `pix` across its run of edges: lens = pixels of the
// run back to its start and ahead to its end, this one included in both.
float2 line_heights(float2 pix, float2 along, float2 across, float2 lens, bool rowLine)
{
    float2 before = pix - along * (lens.x);  // the pixel before the run's first
    float2 last = pix + along * (lens.y - 1);
    bool startKnown = lens.x < 255 && before.x >= 0 && before.y >= 0;
    bool endKnown = lens.y < 255;
    float s0 = end_step(startKnown, crossing_edge(edges_at(before), rowLine),
                        crossing_edge(edges_at(before + across), rowLine));
    float s1 =
        end_step(endKnown, crossing_edge(edges_at(last), rowLine), crossing_edge(edges_at(last + across), rowLine));
    float2 t = float2(lens.x - 1, lens.x) / (lens.x + lens.y - 1);
    if (s0 == s1) return 0.5 * s0 * abs(1 - 2 * t);
    return 0.5 * (s0 + (s1 - s0) * t);
}

// The part of a pixel on the positive side of a line with heights h at its borders.
float positive_area(float2 h)
{
    if (h.x >= 0 && h.y >= 0) return 0.5 * (h.x + h.y);
    if (h.x <= 0 && h.y <= 0) return 0;
    float p = max(h.x, h.y), n = -min(h.x, h.y);
    return 0.5 * p * p / (p + n);
}

// How much of this pixel goes to its neighbour across the run of edges
// through linePix: side 1 when this pixel is on the run's first side, -1 on its second.
float neighbour_weight(float2 linePix, bool rowLine, float side)
{
    float2 along = rowLine ? float2(1, 0) : float2(0, 1);
    float4 l = lengths_at(linePix);
    float2 lens = decode_lengths(rowLine ? l.rg : l.ba);
    return positive_area(side * line_heights(linePix, along, along.yx, lens, rowLine));
}

float4 psh(MlaaOut i) : SV_Target0
{
    float2 pix = floor(i.uv / ps_pass.xy);
    const float2 RIGHT = float2(1, 0), DOWN = float2(0, 1);
    float4 e = edges_at(pix);
    float w[4] = {0, 0, 0, 0};  // toward the pixels below, above, right and left
    if (EDGE_BELOW(e)) w[0] = neighbour_weight(pix, true, 1);
    if (pix.y > 0 && EDGE_BELOW(edges_at(pix - DOWN))) w[1] = neighbour_weight(pix - DOWN, true, -1);
    if (EDGE_RIGHT(e)) w[2] = neighbour_weight(pix, false, 1);
    if (pix.x > 0 && EDGE_RIGHT(edges_at(pix - RIGHT))) w[3] = neighbour_weight(pix - RIGHT, false, -1);
    float weight = w[0] + w[1] + w[2] + w[3];
    float scale = weight > 1 ? 1 / weight : 1;
    float4 here = tex2D(samp_aper, i.uv);
    float4 blended = here * (1 - weight * scale);
    if (weight > 0) {
        blended += scale * (w[0] * scene_at(pix + DOWN) + w[1] * scene_at(pix - DOWN) + w[2] * scene_at(pix + RIGHT) +
                            w[3] * scene_at(pix - RIGHT));
    }
    return blended;
}
#endif
