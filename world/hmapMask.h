#pragma once
#include <functional>

struct FloatRamp;

// A 256 x 256 scalar field of the world script, [y * 256 + x] with both
// coordinates wrapped, the layout of hmap. The array comes from the shared
// heap, zero-filled, and belongs to the mask.
struct HmapMask {
  float* data;

  HmapMask();
  explicit HmapMask(float v);
  // f(x, y) once per cell, rows y = 0..255 outer, columns inner.
  explicit HmapMask(const std::function<float(int x, int y)>& f);
  HmapMask(HmapMask&& o) : data(o.data) { o.data = nullptr; }
  HmapMask& operator=(HmapMask&& o);
  HmapMask(const HmapMask&) = delete;
  HmapMask& operator=(const HmapMask&) = delete;
  ~HmapMask();

  float getraw(int x, int y) const;
  // Bilinear between the four cells around (x, y), wrapped.
  float get(float x, float y) const;
  void calcMinMax(float& min, float& max) const;

  // Builders, each a new mask. The tile of the noise and Voronoi builders must
  // be a power of two above 0, else they throw WorldGenError.
  static HmapMask fastNoise(float amp, float persistence);
  static HmapMask fromHeight();
  // The y component of the normalised (Sx, 8, Sz), S the Sobel gradient of
  // hmap: 1 on flat ground, smaller on steeper ground.
  static HmapMask fromSlope();
  static HmapMask fromWater();  // the water depth of every cell
  // The octave sum of tiled noise, weights 1, p, p^2, ..., times amp; with a
  // ramp each octave's value n reads the ramp at (n + 1) / 2.
  static HmapMask fromSimplexNoise(float amp, int tile, int octaves, FloatRamp* ramp, float persistence);
  // What addVoronoiHills and genVoronoiFaults would add, stored instead.
  static HmapMask fromVoronoiHills(int tile, float hmin, float hmax, float radius);
  static HmapMask fromVoronoiFaults(int tile, float hmin, float hmax, float warpAmp, int warpMult, int octaves,
                                    float width);
};

// Maps each cell's value (and the mask's, 0 without a mask) to a new value;
// the script layer calls its function with one argument when there is no mask.
using MaskFunc = std::function<float(float value, float maskValue)>;

// For every cell in index order: hmap += mask without a function, else hmap =
// f(hmap, mask). Neither a mask nor a function throws WorldGenError. An
// exception from f leaves the cells before it with their new values.
void apply_height_mask(const HmapMask* mask, const MaskFunc& f);
// The same on every cell's water depth.
void apply_water_mask(const HmapMask* mask, const MaskFunc& f);
