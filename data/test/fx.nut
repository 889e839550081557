// Effect functions for the plug-in's call_fx_script(name, a, b, c, f): each
// gets three vectors and a number and emits particles through
// add_blend_particle / add_glow_particle (pos, vel, params).
//
// The atlases are 512 x 256 texels; mapU, mapV and mapSize name a sprite's
// square in texels. A particle keeps pointers to its ramps, so every ramp
// used here lives in a root slot for as long as the script is loaded.

::spark_fade <- ColorRamp.fadeInOut(0x00FFFFFF, 0xFFFFFFFF, 0x00FFFFFF, 0.05, 0.6);
::smoke_fade <- ColorRamp.fadeInOut(0x00FFFFFF, 0xB0FFFFFF, 0x00FFFFFF, 0.2, 0.5);
::smoke_grow <- FloatRamp.linear(0.5, 2.5);
::smoke_spin <- FloatRamp.linear(0.0, 1.0);

// Seconds of game time, advanced by update_fx; it turns the swirl's hue.
::fx_time <- 0.0;

function update_fx(dt) {
  ::fx_time += dt;
}

function particle(accel, life, size, color, mapU, mapV, mapSize) {
  return {
    accel = accel, life = life, delay = 0.0, size = size,
    mapU = mapU, mapV = mapV, mapSize = mapSize,
    startRoll = 0.0, rollScale = 0.0,
    colorAnim = null, sizeAnim = null, rollAnim = null,
    color = color
  };
}

// Glowing sparks thrown around dir: pos the centre, color the tint (a packed
// colour or a vector), count how many.
function spark_burst(pos, dir, color, count) {
  for (local i = 0; i < count; i++) {
    local p = particle(vec4f(0, -9.8, 0, 2.0), rndf(0.4, 0.8), 0.15, color, 0, 0, 64);
    p.colorAnim = ::spark_fade;
    p.delay = frnd() * 0.1;
    add_glow_particle(pos, dir + vec4f(srnd(), frnd(), srnd(), 0) * 3.0, p);
  }
}

// A slow grey puff rising from pos, drifting with wind; size scales it.
function smoke_puff(pos, wind, unused, size) {
  for (local i = 0; i < 4; i++) {
    local p = particle(vec4f(0, 0.5, 0, 0.5), 2.0, size, [0.6, 0.6, 0.6, 1.0], 0, 0, 128);
    p.colorAnim = ::smoke_fade;
    p.sizeAnim = ::smoke_grow;
    p.rollAnim = ::smoke_spin;
    p.startRoll = frnd() * 6.28;
    p.rollScale = srnd() * 2.0;
    p.delay = i * 0.15;
    add_blend_particle(pos + vec4f(srnd(), 0, srnd(), 0) * (size * 0.25), wind, p);
  }
}

// A ring of glow in the xz plane around centre, its hue turning with time:
// radius in axis[0], count points in the ring.
function magic_swirl(centre, axis, unused, count) {
  local color = hsv2rgba((::fx_time * 90.0) % 360.0, 0.8, 1.0, 1.0);
  for (local i = 0; i < count; i++) {
    local dir = make_dir_xz(i.tofloat() / count);
    local p = particle(vec4f(0, 1.0, 0, 1.0), 0.6, 0.2, color, 64, 0, 64);
    p.colorAnim = ::spark_fade;
    add_glow_particle(centre + dir * axis[0], dir, p);
  }
}
