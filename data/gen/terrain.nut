// Shaping the land: relief, erosion, the height range and the sea.

::ROCK_RAMP <- ColorRamp.linear(0xFF5A5550, 0xFF9A948C);
::CLIFF_RAMP <- ColorRamp.fadeInOut(0xFF6E4A32, 0xFFA8785A, 0xFF6E4A32, 0.3, 0.3);

// Continents, rock detail, plateaus, hills, then the given numbers of fault
// cliffs and craters; height sets the scale of it all.
function shape_land(height, faults, craters) {
  add_simplex_noise(0, height, 2, 6, 0.5);
  add_fast_noise(0, height * 0.06, ::ROCK_RAMP, GT_ROCK, 255, 0.5);
  gen_voronoi_faults(8, 0, height * 0.3, 0.5, 2, 1, 0.4);
  add_voronoi_hills(16, 0, height * 0.2, 0.8);
  for (local i = 0; i < faults; i++)
    gen_fault(hmfrnd(), hmfrnd(), srnd(), srnd(), height * 0.3, 0.75, 24, ::CLIFF_RAMP, GT_ROCK);
  for (local i = 0; i < craters; i++)
    gen_crater(hmfrnd(), hmfrnd(), rndf(5, 12), 0.5);
}

// Droplets carve valleys; red rock settles as brown soil where they deposit.
function erode(count) {
  gen_droplet_erosion(count, { Kq = 4, Kr = 0.3, Kd = 0.1, reactionTime = 10,
    reactions = [[[1, 0, 0, 0], [0.55, 0.35, 0.15, 0], 0.002]] });
}

// Centres the heights on 0 and scales them into [-limit, limit].
function fit_relief(limit) {
  local half = recenter_hmap();
  if (half > limit) {
    ::relief_scale <- limit / half;
    apply_height_mask(null, function(h) { return h * ::relief_scale; });
  }
}

// The height below which the given share of the land lies, from a sample
// of every 16th cell.
function sea_level(share) {
  local heights = HmapMask.fromHeight();
  local samples = [];
  for (local z = 0; z < HMAP_SIZE; z += 4)
    for (local x = 0; x < HMAP_SIZE; x += 4)
      samples.append(heights.getraw(x, z));
  samples.sort();
  return samples[(samples.len() * share).tointeger()];
}

// Still water up to the sea level wherever the ground lies below it.
function fill_sea(level) {
  ::sea <- level;
  apply_water_mask(HmapMask.fromHeight(), function(depth, h) { return h < ::sea ? ::sea - h : 0.0; });
}
