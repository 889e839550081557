// The sky's colours and the world's light, by the sun's zenith angle in
// degrees (0 overhead, 90 on the horizon, 180 straight down).
//
// get_sky_colors(angle) returns ten [r, g, b] entries:
//   0 sun (direct light) colour      5 x: fog falloff
//   1 scattered light colour         6 x: ambient intensity
//   2 extinction per channel (> 0)   7 sky tint, 16 = full
//   3 added ambient / night glow     8 x: sky gradient exponent
//   4 x: sun intensity               9 x: sun glow exponent
// The host derives the horizon colour (0 + 1 * exp(-2 / 0.2)) and the zenith
// colour (0 + 1 * exp(-2)) from the first three.
//
// Only definitions at the top level: a reload runs this file again.

// [angle, entries] from the sun at its highest to full night.
sky_keys <- [
  [0.0, [[1.0, 0.97, 0.92], [0.15, 0.13, 0.10], [0.45, 0.15, 0.06], [0.0, 0.0, 0.0], [1.0, 0, 0],
         [0.35, 0, 0], [0.9, 0, 0], [3.0, 6.0, 15.0], [2.0, 0, 0], [2.0, 0, 0]]],
  [60.0, [[1.0, 0.94, 0.85], [0.20, 0.16, 0.12], [0.50, 0.20, 0.08], [0.0, 0.0, 0.0], [1.0, 0, 0],
          [0.35, 0, 0], [0.85, 0, 0], [3.0, 6.0, 14.0], [2.0, 0, 0], [2.0, 0, 0]]],
  [80.0, [[1.0, 0.78, 0.50], [0.50, 0.28, 0.12], [0.60, 0.30, 0.15], [0.0, 0.0, 0.0], [1.0, 0, 0],
          [0.32, 0, 0], [0.75, 0, 0], [4.0, 6.0, 12.0], [3.0, 0, 0], [2.0, 0, 0]]],
  [90.0, [[1.0, 0.48, 0.22], [0.80, 0.32, 0.12], [0.80, 0.40, 0.20], [0.0, 0.0, 0.01], [0.9, 0, 0],
          [0.30, 0, 0], [0.55, 0, 0], [5.0, 5.0, 10.0], [4.0, 0, 0], [2.0, 0, 0]]],
  [100.0, [[0.45, 0.25, 0.22], [0.35, 0.15, 0.15], [1.00, 0.60, 0.40], [0.02, 0.02, 0.05], [0.3, 0, 0],
           [0.40, 0, 0], [0.30, 0, 0], [3.0, 4.0, 9.0], [3.0, 0, 0], [1.5, 0, 0]]],
  [115.0, [[0.15, 0.17, 0.25], [0.02, 0.02, 0.04], [1.00, 1.00, 1.00], [0.02, 0.03, 0.06], [0.1, 0, 0],
           [0.50, 0, 0], [0.12, 0, 0], [2.0, 3.0, 8.0], [2.0, 0, 0], [1.0, 0, 0]]]
];

function sky_smoothstep(t) {
  return t * t * (3.0 - 2.0 * t);
}

function sky_blend(a, b, t) {
  local out = [];
  foreach (i, ea in a) {
    local eb = b[i];
    out.append([ea[0] + (eb[0] - ea[0]) * t, ea[1] + (eb[1] - ea[1]) * t, ea[2] + (eb[2] - ea[2]) * t]);
  }
  return out;
}

function get_sky_colors(angle) {
  angle = angle.tofloat();
  if (angle != angle)
    angle = 90.0;
  if (angle < 0.0)
    angle = 0.0;
  if (angle > 180.0)
    angle = 180.0;
  local last = sky_keys.len() - 1;
  if (angle >= sky_keys[last][0])
    return sky_blend(sky_keys[last][1], sky_keys[last][1], 0.0);
  for (local k = 1; k <= last; k++) {
    local hi = sky_keys[k];
    if (angle < hi[0]) {
      local lo = sky_keys[k - 1];
      local t = (angle - lo[0]) / (hi[0] - lo[0]);
      return sky_blend(lo[1], hi[1], sky_smoothstep(t));
    }
  }
  return sky_blend(sky_keys[last][1], sky_keys[last][1], 0.0);
}
