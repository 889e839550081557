#include "world/worldGenScript.h"

#include <cmath>

#include "scripting/mathApi.h"
#include "scripting/rampClasses.h"
#include "scripting/vec4fClass.h"
#include "world/craters.h"
#include "world/erosionScript.h"
#include "world/faults.h"
#include "world/heightmapData.h"
#include "world/hmapMaskClass.h"
#include "world/houses.h"
#include "world/noise.h"
#include "world/noiseGen.h"
#include "world/rampBlend.h"
#include "world/voronoi.h"
#include "world/worldGenClosure.h"
#include "world/worldScript.h"
#include "world/world_hooks.h"

using namespace HeightmapData;
using sqbind::SqObject;

// ---- checks ------------------------------------------------------------------

// The generators assert these on entry, which would end the program; a script
// that breaks them gets a script error instead.
static void check_height_range(float minHt, float maxHt, const char* message) {
  if (!(minHt >= 0.0f && minHt <= maxHt)) throw WorldGenError{message};
}

static void check_tile(int tile, const char* message) {
  if (!is_tile_count(tile)) throw WorldGenError{message};
}

// ---- circles -------------------------------------------------------------------

// Past this a circle would cover cells of the torus more than once.
static constexpr float MAX_CIRCLE_RADIUS = 128.0f;

// Calls visit(cell index, squared distance) for every cell whose centre lies
// strictly inside the circle, coordinates wrapped.
template <class Visit>
static void for_circle_cells(float x, float z, float r, Visit visit) {
  r = min(r, MAX_CIRCLE_RADIUS);
  const float r2 = r * r;
  const int colLo = ceil_to_int(x - r), colHi = floor_to_int(x + r);
  const int rowLo = ceil_to_int(z - r), rowHi = floor_to_int(z + r);
  for (int row = rowLo; row <= rowHi; row++)
    for (int col = colLo; col <= colHi; col++) {
      float dx = (float)col - x, dz = (float)row - z;
      float q = dx * dx + dz * dz;
      if (q < r2) visit(hmap_index(col, row), q, r2);
    }
}

// Pulls the cells of the circle toward target, fully at the centre and not
// at all at the rim. A negative power would blow up at the centre, so it
// counts as 0, which changes nothing.
static void flatten_circle(float x, float z, float r, float target, float strength, float power) {
  if (!(r > 0.0f)) return;
  const double p = power > 0.0f ? (double)power : 0.0;
  for_circle_cells(x, z, r, [&](int i, float q, float r2) {
    float h = hmap[i];
    float k = 1.0f - (float)pow((double)(q / r2), p);
    hmap[i] = h + k * strength * (target - h);
  });
}

// The plug-in's land height, or the bilinear height of the heightmap.
static float land_height(float x, float z) {
  if (world_hooks.get_land_height) return world_hooks.get_land_height(x, z);
  const int i = floor_to_int(x), j = floor_to_int(z);
  const float fx = x - (float)i, fz = z - (float)j;
  const int i1 = (int)((unsigned)i + 1u), j1 = (int)((unsigned)j + 1u);
  float a = hmap[hmap_index(i, j)], b = hmap[hmap_index(i1, j)];
  float c = hmap[hmap_index(i, j1)], d = hmap[hmap_index(i1, j1)];
  float top = a + (b - a) * fx, bottom = c + (d - c) * fx;
  return top + (bottom - top) * fz;
}

// The mean of the land height at (x, z) and the cells inside the circle.
static float get_average_circle_height(float x, float z, float r) {
  double sum = land_height(x, z);
  double count = 1.0;
  if (r > 0.0f)
    for_circle_cells(x, z, r, [&](int i, float, float) {
      sum += hmap[i];
      count += 1.0;
    });
  return (float)(sum / count);
}

// ---- recolouring ---------------------------------------------------------------

// Soil with no top layer; the house bits stay.
static void set_soil(Surface& s, unsigned color) {
  s.color = color;
  s.topColor = 0;
  s.flags = (s.flags & ~0xFFu) | (unsigned)GT_SOIL | ((unsigned)ST_NONE << 4);
}

// The ramp over the range of the mask's values (the heights without a mask);
// a flat source reads the ramp at 0.
static void recolor_by_height(ColorRamp* ramp, HmapMask* mask) {
  if (!ramp) throw WorldGenError{"null ramp in recolor_by_height()"};
  const float* v = mask ? mask->data : hmap;
  float lo = v[0], hi = v[0];
  for (int i = 1; i < HMAP_CELLS; i++) {
    if (v[i] < lo)
      lo = v[i];
    else if (v[i] > hi)
      hi = v[i];
  }
  const float range = hi - lo;
  for (int i = 0; i < HMAP_CELLS; i++) set_soil(surface[i], ramp->getColor(range > 0.0f ? (v[i] - lo) / range : 0.0f));
}

// The four channels of every cell's colour are weights of the four colours.
// A null colour repeats the one before it (black for the first).
static void recolor_land4(HSQUIRRELVM vm, SqObject c0, SqObject c1, SqObject c2, SqObject c3) {
  const SqObject* args[4] = {&c0, &c1, &c2, &c3};
  vec4f c[4];
  vec4f previous = v_zero();
  for (int k = 0; k < 4; k++) {
    c[k] = args[k]->isNull() ? previous : to_color(vm, *args[k]);
    previous = c[k];
  }
  for (int i = 0; i < HMAP_CELLS; i++) {
    Surface& s = surface[i];
    if (s.color == 0) {
      set_soil(s, 0xFFFFFFFFu);
      continue;
    }
    vec4f w = D3dColor(s.color).toVec4f();
    vec4f mixed = ((c[0] * w.x + c[1] * w.y) + c[2] * w.z) + c[3] * w.w;
    set_soil(s, pack_color(mixed / v_splat(((w.x + w.y) + w.z) + w.w)));
  }
}

// ---- generators ------------------------------------------------------------------

static void place_house(int x, int z, int variant) {
  // Wrapped first: the same cells, and no overflow for extreme coordinates.
  placeHouse(x & HMAP_MASK, z & HMAP_MASK, variant, hmap, false);
}

static void add_fast_noise(float minHt, float maxHt, ColorRamp* ramp, int groundType, int alpha, float persistence) {
  check_height_range(minHt, maxHt, "add_fast_noise(): heights must satisfy 0 <= min <= max");
  addFastNoise(minHt, maxHt, ramp, groundType, alpha, persistence);
}

static void add_simplex_noise(float minHt, float maxHt, int tile, int octaves, float persistence) {
  check_height_range(minHt, maxHt, "add_simplex_noise(): heights must satisfy 0 <= min <= max");
  check_tile(tile, "tile must be power of 2 in add_simplex_noise()");
  addSimplexNoise(minHt, maxHt, tile, octaves, persistence);
}

static void gen_fault(float px, float pz, float dx, float dz, float height, float shift, float noiseAmp,
                      ColorRamp* ramp, int groundType) {
  genFault(Point2(px, pz), Point2(dx, dz), height, shift, noiseAmp, ramp, groundType, 255, hmap);
}

static void gen_crater(float x, float z, float radius, float depth) { genCrater(Point2(x, z), radius, depth, hmap); }

static void add_voronoi_hills(int tile, float hmin, float hmax, float radius) {
  check_tile(tile, "tile must be power of 2 in add_voronoi_hills()");
  addVoronoiHills(tile, hmin, hmax, radius);
}

static void gen_voronoi_faults(int tile, float hmin, float hmax, float warpAmp, int warpMult, int octaves,
                               float width) {
  check_tile(tile, "tile must be power of 2 in gen_voronoi_faults()");
  genVoronoiFaults(tile, hmin, hmax, warpAmp, warpMult, octaves, width);
}

static float recenter_hmap() { return recenterHt(); }

static void set_sun_dir(vec4f dir) {
  if (world_hooks.set_sky_sun_dir) world_hooks.set_sky_sun_dir(false, dir);
}

static float script_fractal_noise1(float x, int octaves, FloatRamp* ramp, float persistence) {
  return fractal_noise1(octaves, ramp, x, persistence);
}

static float script_tiled_fractal_noise2(float x, float y, int period, int octaves, FloatRamp* ramp,
                                         float persistence) {
  return tiled_fractal_noise2(period, octaves, x, y, ramp, persistence);
}

// The splash holds 255 characters; a longer text is cut.
static void show_splash(const char* text, float progress) {
  if (world_hooks.show_splash) world_hooks.show_splash(TempString<256>(text, 255), progress);
}

// ---- registration ------------------------------------------------------------------

void register_hmap_mask_api(HSQUIRRELVM vm) {
  register_hmap_mask_class(vm);
  bind_world_gen_function<&recolor_by_height>(vm, "recolor_by_height");
  bind_world_gen_function<&recolor_land4>(vm, "recolor_land4");
}

void register_world_gen_api(HSQUIRRELVM vm) {
  register_color_ramp_api(vm);
  register_float_ramp_api(vm);
  register_hmap_mask_api(vm);
  bind_gameobj_api(vm);
  register_math_api(vm);

  bind_world_gen_function<&place_house>(vm, "place_house");
  bind_world_gen_function<&add_fast_noise>(vm, "add_fast_noise");
  bind_world_gen_function<&add_simplex_noise>(vm, "add_simplex_noise");
  bind_world_gen_function<&gen_fault>(vm, "gen_fault");
  bind_world_gen_function<&gen_crater>(vm, "gen_crater");
  bind_world_gen_function<&gen_droplet_erosion>(vm, "gen_droplet_erosion");
  bind_world_gen_function<&add_voronoi_hills>(vm, "add_voronoi_hills");
  bind_world_gen_function<&gen_voronoi_faults>(vm, "gen_voronoi_faults");
  bind_world_gen_function<&recenter_hmap>(vm, "recenter_hmap");
  bind_world_gen_function<&set_sun_dir>(vm, "set_sun_dir");
  bind_world_gen_function<&flatten_circle>(vm, "flatten_circle");
  bind_world_gen_function<&get_average_circle_height>(vm, "get_average_circle_height");
  bind_world_gen_function<&reseed_noise>(vm, "reseed_noise");
  bind_world_gen_function<&noise1>(vm, "noise1");
  bind_world_gen_function<&script_fractal_noise1>(vm, "fractal_noise1");
  bind_world_gen_function<&tiled_noise2>(vm, "tiled_noise2");
  bind_world_gen_function<&script_tiled_fractal_noise2>(vm, "tiled_fractal_noise2");
  bind_world_gen_function<&get_noise_hash1>(vm, "get_noise_hash1");
  bind_world_gen_function<&get_noise_hash2>(vm, "get_noise_hash2");
  bind_world_gen_function<&show_splash>(vm, "show_splash");

  static const struct {
    const char* name;
    int value;
  } constants[] = {
      {"HMAP_SIZE", HMAP_SIZE}, {"HMAP_SIZE_SHIFT", HMAP_SIZE_SHIFT},
      {"GT_NONE", GT_NONE},     {"GT_HOUSE", GT_HOUSE},
      {"GT_ROCK", GT_ROCK},     {"GT_SAND", GT_SAND},
      {"GT_SOIL", GT_SOIL},     {"ST_OPEN", ST_OPEN},
      {"ST_NONE", ST_NONE},     {"ST_GRASS", ST_GRASS},
      {"ST_ASH", ST_ASH},       {"ST_SNOW", ST_SNOW},
      {"ST_ROAD", ST_ROAD},
  };
  for (const auto& c : constants) sqbind::bind_constant(vm, c.name, c.value);
}
