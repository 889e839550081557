#include "world_render/landGeometry.h"

#include <limits.h>
#include <stddef.h>
#include <string.h>

#include <initializer_list>

namespace HeightmapRenderer {

using HeightmapData::Surface;
using HeightmapData::Water;

namespace {

const int LAST_QUAD = WINDOW_SIZE - 2;  // quads span window rows and columns 0-254

// Lanes (a[i], a[j], b[k], b[l]).
template <int i, int j, int k, int l>
__m128 pick(__m128 a, __m128 b) {
  return _mm_shuffle_ps(a, b, _MM_SHUFFLE(l, k, j, i));
}

uint16_t* put_quad(uint16_t* out, int v, int rowStride) {
  for (int k : {v, v + rowStride, v + 1, v + 1, v + rowStride, v + rowStride + 1}) *out++ = (uint16_t)k;
  return out;
}

// The six indices of each of n window quads from vertex v on along a row:
// four quads are three registers of offsets from v, added in 16-bit lanes
// so that they wrap as the indices do.
uint16_t* put_quads(uint16_t* out, int v, int n) {
  const int S = WINDOW_SIZE;
  const __m128i o0 = _mm_setr_epi16(0, S, 1, 1, S, S + 1, 1, S + 1);
  const __m128i o1 = _mm_setr_epi16(2, 2, S + 1, S + 2, 2, S + 2, 3, 3);
  const __m128i o2 = _mm_setr_epi16(S + 2, S + 3, 3, S + 3, 4, 4, S + 3, S + 4);
  __m128i base = _mm_set1_epi16((short)v);
  for (; n >= 4; n -= 4, out += 24) {
    _mm_storeu_si128((__m128i*)out, _mm_add_epi16(base, o0));
    _mm_storeu_si128((__m128i*)(out + 8), _mm_add_epi16(base, o1));
    _mm_storeu_si128((__m128i*)(out + 16), _mm_add_epi16(base, o2));
    base = _mm_add_epi16(base, _mm_set1_epi16(4));
  }
  // The last one to three quads: the first 6, 12 or 18 indices of four.
  if (n == 0) return out;
  const __m128i first = _mm_add_epi16(base, o0);
  if (n == 1) {
    _mm_storel_epi64((__m128i*)out, first);
    const uint32_t last = (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(first, 8));
    memcpy(out + 4, &last, 4);
    return out + 6;
  }
  _mm_storeu_si128((__m128i*)out, first);
  if (n == 2) {
    _mm_storel_epi64((__m128i*)(out + 8), _mm_add_epi16(base, o1));
    return out + 12;
  }
  _mm_storeu_si128((__m128i*)(out + 8), _mm_add_epi16(base, o1));
  const uint32_t last = (uint32_t)_mm_cvtsi128_si32(_mm_add_epi16(base, o2));
  memcpy(out + 16, &last, 4);
  return out + 18;
}

// Columns [first, last] of each quad row inside the drawing radius (the disc
// meets a row in one run).
struct RadiusSpans {
  int first[LAST_QUAD + 1], last[LAST_QUAD + 1];
  RadiusSpans() {
    for (int r = 0; r <= LAST_QUAD; r++) {
      first[r] = LAST_QUAD + 1;
      last[r] = -1;
      for (int c = 0; c <= LAST_QUAD; c++)
        if (inside_radius(r, c)) {
          if (first[r] > c) first[r] = c;
          last[r] = c;
        }
    }
  }
  // Appends quads [c0, c1) of row r.
  static uint16_t* put(uint16_t* out, int r, int c0, int c1) {
    return c1 > c0 ? put_quads(out, WINDOW_SIZE * r + c0, c1 - c0) : out;
  }
};
const RadiusSpans& radius_spans() {
  static const RadiusSpans spans;
  return spans;
}

bool is_house(const Surface& s) { return (s.flags & 15) == GT_HOUSE; }
// One bit per house cell among the four from p.
int houses4(const Surface* p) {
  const __m128 a = _mm_castsi128_ps(_mm_loadu_si128((const __m128i*)p));
  const __m128 b = _mm_castsi128_ps(_mm_loadu_si128((const __m128i*)p + 1));
  const __m128 c = _mm_castsi128_ps(_mm_loadu_si128((const __m128i*)p + 2));
  static_assert(offsetof(Surface, flags) == 8);
  const __m128i flags = _mm_castps_si128(pick<0, 2, 0, 3>(pick<2, 2, 1, 1>(a, b), c));
  const __m128i type = _mm_and_si128(flags, _mm_set1_epi32(15));
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(type, _mm_set1_epi32(GT_HOUSE))));
}
// The first window column in [c, to) of a house cell, or to; eight cells
// at a time from their flag words.
int next_house(const Surface* row, int x0, int c, int to) {
  while (c < to) {
    const int i = (x0 + c) & HMAP_MASK;
    if (c + 8 <= to && i <= HMAP_SIZE - 8) {
      const int houses = houses4(row + i) | houses4(row + i + 4) << 4;
      if (houses) return c + __builtin_ctz((unsigned)houses);
      c += 8;
      continue;
    }
    if (is_house(row[i])) return c;
    c++;
  }
  return to;
}
bool in_fine(int i) { return i >= FINE_FIRST && i <= FINE_LAST; }

// 256 flags of a window row as bits: column c is bit c % 64 of word c / 64.
struct RowBits {
  uint64_t word[4];
};

// The flags (0 or 1) of a map row in window order, from map column first on.
RowBits row_bits(const uint8_t* flags, int first) {
  uint64_t map[4];
  for (int k = 0; k < 4; k++) {
    map[k] = 0;
    for (int j = 0; j < 4; j++) {
      // Each flag's low bit moved to the top of its byte.
      const __m128i v = _mm_slli_epi16(_mm_loadu_si128((const __m128i*)(flags + 64 * k + 16 * j)), 7);
      map[k] |= (uint64_t)(unsigned)_mm_movemask_epi8(v) << (16 * j);
    }
  }
  const int q = first >> 6, b = first & 63;
  RowBits row;
  for (int k = 0; k < 4; k++) {
    const uint64_t lo = map[(k + q) & 3], hi = map[(k + q + 1) & 3];
    row.word[k] = b ? (lo >> b) | (hi << (64 - b)) : lo;
  }
  return row;
}

// The first column in [from, to) whose bit is `value`, or to.
int next_with(const RowBits& bits, int from, int to, bool value) {
  for (int c = from; c < to;) {
    const int k = c >> 6;
    const uint64_t word = (value ? bits.word[k] : ~bits.word[k]) & (~0ull << (c & 63));
    if (word) {
      const int at = (k << 6) + __builtin_ctzll(word);
      return at < to ? at : to;
    }
    c = (k + 1) << 6;
  }
  return to;
}

// Four values of a map row from column x on, every `step` columns, wrapping
// across the map edge.
inline __m128 row_values4(const float* row, int x, int step = 1) {
  x &= HMAP_MASK;
  if (step == 1 && x <= HMAP_SIZE - 4) return _mm_loadu_ps(row + x);
  return _mm_setr_ps(row[x], row[(x + step) & HMAP_MASK], row[(x + 2 * step) & HMAP_MASK],
                     row[(x + 3 * step) & HMAP_MASK]);
}

// The packed int16 (x, z) pairs of four vertices from (x, z) on, `step`
// columns apart, as the vertex records hold them.
__m128i packed_xz4(int x, int z, int step = 1) {
  const __m128i xs = _mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, step, 2 * step, 3 * step));
  return _mm_or_si128(_mm_and_si128(xs, _mm_set1_epi32(0xffff)), _mm_set1_epi32((int)((uint32_t)(uint16_t)z << 16)));
}

// The packed pairs of the next four vertices along the row: the x halves
// step by 4 in 16-bit lanes, wrapping as the records' int16 fields do.
__m128i next_xz4(__m128i xz) { return _mm_add_epi16(xz, _mm_set1_epi32(4)); }

// Four land vertices from their packed coordinates and heights.
void store_land4(LandVertex* out, __m128i xz, __m128 height) {
  _mm_storeu_ps((float*)out, _mm_unpacklo_ps(_mm_castsi128_ps(xz), height));
  _mm_storeu_ps((float*)(out + 2), _mm_unpackhi_ps(_mm_castsi128_ps(xz), height));
}

}  // namespace

LandWindow land_window(float camX, float camZ) {
  LandWindow w;
  w.cx = camera_cell(camX);
  w.cz = camera_cell(camZ);
  w.x0 = w.cx - WINDOW_SIZE / 2;
  w.z0 = w.cz - WINDOW_SIZE / 2;
  return w;
}

int build_fine_instances(const LandWindow& w, const float* curh, Surface* surface, FineInstance* out,
                         BuildingCall building) {
  int n = 0;
  for (int r = FINE_FIRST; r <= FINE_LAST; r++) {
    const int z = w.z0 + r;
    const float *row = curh + hmap_index(0, z), *next = curh + hmap_index(0, z + 1);
    Surface* cells = surface + hmap_index(0, z);
    for (int c = FINE_FIRST; c <= FINE_LAST; c += 4) {
      const int x = w.x0 + c, i = x & HMAP_MASK;
      if (i <= HMAP_SIZE - 4 && !houses4(cells + i)) {
        // Four cells without houses: their corners as four rows, turned into
        // one register of corner heights per instance.
        __m128 h0 = row_values4(row, x), h1 = row_values4(row, x + 1);
        __m128 h2 = row_values4(next, x), h3 = row_values4(next, x + 1);
        _MM_TRANSPOSE4_PS(h0, h1, h2, h3);
        const __m128 heights[4] = {h0, h1, h2, h3};
        for (int k = 0; k < 4; k++) {
          FineInstance* f = out + n + k;
          const uint32_t xz = (uint32_t)(uint16_t)(x + k) | (uint32_t)(uint16_t)z << 16;
          memcpy(f, &xz, 4);
          _mm_storeu_ps(f->heights, heights[k]);
        }
        n += 4;
        continue;
      }
      for (int k = 0; k < 4; k++) {
        Surface& s = surface[hmap_index(x + k, z)];
        if (is_house(s)) {
          if (building) building(&s, x + k, z);
          continue;
        }
        FineInstance& f = out[n++];
        f.x = (int16_t)(x + k);
        f.z = (int16_t)z;
        f.heights[0] = curh[hmap_index(x + k, z)];
        f.heights[1] = curh[hmap_index(x + k + 1, z)];
        f.heights[2] = curh[hmap_index(x + k, z + 1)];
        f.heights[3] = curh[hmap_index(x + k + 1, z + 1)];
      }
    }
  }
  return n;
}

void build_land_vertices(const LandWindow& w, const float* curh, LandVertex* out) {
  for (int r = 0; r < WINDOW_SIZE; r++) {
    const int z = w.z0 + r;
    const float* row = curh + hmap_index(0, z);
    __m128i xz = packed_xz4(w.x0, z);
    for (int c = 0; c < WINDOW_SIZE; c += 4, out += 4) {
      store_land4(out, xz, row_values4(row, w.x0 + c));
      xz = next_xz4(xz);
    }
  }
}

int build_land_indices(const LandWindow& w, Surface* surface, uint16_t* out, BuildingCall building) {
  const RadiusSpans& spans = radius_spans();
  uint16_t* const begin = out;
  for (int r = 0; r <= LAST_QUAD; r++) {
    const int z = w.z0 + r;
    Surface* row = surface + hmap_index(0, z);
    // The fine region splits its rows into two runs.
    const int runs = in_fine(r) ? 2 : 1;
    for (int k = 0; k < runs; k++) {
      const int from = k == 0 ? spans.first[r] : FINE_LAST + 1;
      const int to = runs == 2 && k == 0 ? FINE_FIRST : spans.last[r] + 1;
      for (int c = from;;) {
        const int house = next_house(row, w.x0, c, to);
        out = spans.put(out, r, c, house);
        if (house == to) break;
        if (building) building(&row[(w.x0 + house) & HMAP_MASK], w.x0 + house, z);
        c = house + 1;
      }
    }
  }
  return (int)(out - begin) / 6;
}

void build_water_state(const Water* water, const Water* tmpw, float alpha, float wet, float* curw, float* foam,
                       uint8_t* wetCells) {
  const __m128 threshold = _mm_set1_ps(wet), a = _mm_set1_ps(alpha);
  for (int i = 0; i < HMAP_CELLS; i += 4) {
    // Four records turned into depth, flowX, flowZ and foam lanes.
    __m128 n0 = _mm_load_ps(&water[i].depth), n1 = _mm_load_ps(&water[i + 1].depth);
    __m128 n2 = _mm_load_ps(&water[i + 2].depth), n3 = _mm_load_ps(&water[i + 3].depth);
    __m128 b0 = _mm_load_ps(&tmpw[i].depth), b1 = _mm_load_ps(&tmpw[i + 1].depth);
    __m128 b2 = _mm_load_ps(&tmpw[i + 2].depth), b3 = _mm_load_ps(&tmpw[i + 3].depth);
    _MM_TRANSPOSE4_PS(n0, n1, n2, n3);
    _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
    _mm_storeu_ps(curw + i, _mm_add_ps(b0, _mm_mul_ps(_mm_sub_ps(n0, b0), a)));
    _mm_storeu_ps(foam + i, _mm_add_ps(b3, _mm_mul_ps(_mm_sub_ps(n3, b3), a)));
    const int bits = _mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(n0, threshold), _mm_cmpgt_ps(b0, threshold)));
    // The four mask bits spread into four bytes of 0 or 1.
    const uint32_t flags = (uint32_t)(((uint64_t)(unsigned)bits * 0x204081u) & 0x01010101u);
    memcpy(wetCells + i, &flags, 4);
  }
}

namespace {

// The water surface rule, one map row at a time. Per cell: ground plus water
// where it is wet, else 0, and whether it is wet; their sums over each cell's
// row of three are kept for the last three map rows, and a row's surface sums
// them over each 3 x 3 block. A dry cell adds nothing to its own block, so
// that is the sum over its eight neighbours. The surfaces go four cells at a
// time; the wet counts are exact small integers, so they go sixteen at a
// time in bytes and become floats only for the mean.
class WaterSurfaceRows {
 public:
  WaterSurfaceRows(const float* curh, const float* curw, bool high)
      : curh(curh), curw(curw), wet(v_splat(high ? WET_HIGH : WET_LOW)), drop(v_splat(high ? 0.0f : LOW_WATER_DROP)) {}

  // The surface of map row z (unwrapped), columns 0-255, into out and, when
  // given, again into again. Rows are asked for in rising order.
  void row(int z, float* out, float* again = nullptr) {
    for (int k = z - 1 > summed ? z - 1 : summed + 1; k <= z + 1; k++) sum_row(k);
    summed = z + 1;
    const int up = slot(z - 1), mid = slot(z), down = slot(z + 1);
    // Locals, as the stores below could otherwise alias the members.
    const float *h0 = curh + hmap_index(0, z), *d0 = curw + hmap_index(0, z);
    const vec4f wet = this->wet, drop = this->drop;
    const __m128i zero = _mm_setzero_si128();
    for (int x16 = 0; x16 < HMAP_SIZE; x16 += 16) {
      // The sums of -1 per wet cell, negated: 0-9 per cell.
      const __m128i near =
          _mm_sub_epi8(zero, _mm_add_epi8(_mm_add_epi8(_mm_load_si128((const __m128i*)(wetSums[up] + x16)),
                                                       _mm_load_si128((const __m128i*)(wetSums[mid] + x16))),
                                          _mm_load_si128((const __m128i*)(wetSums[down] + x16))));
      const __m128i lo = _mm_unpacklo_epi8(near, zero), hi = _mm_unpackhi_epi8(near, zero);
      const auto four = [&](int x, __m128i wetNear) {
        const vec4f h = _mm_loadu_ps(h0 + x), d = _mm_loadu_ps(d0 + x), count = _mm_cvtepi32_ps(wetNear);
        const vec4f sum = vec4f(_mm_load_ps(surfaceSums[up] + x)) + _mm_load_ps(surfaceSums[mid] + x) +
                          _mm_load_ps(surfaceSums[down] + x);
        const vec4f dry = v_select(_mm_cmpgt_ps(count, _mm_setzero_ps()), _mm_min_ps(h, sum / count), h);
        const vec4f surface = v_select(_mm_cmpgt_ps(d, wet), h + d, dry) - drop;
        _mm_storeu_ps(out + x, surface);
        if (again) _mm_storeu_ps(again + x, surface);
      };
      four(x16, _mm_unpacklo_epi16(lo, zero));
      four(x16 + 4, _mm_unpackhi_epi16(lo, zero));
      four(x16 + 8, _mm_unpacklo_epi16(hi, zero));
      four(x16 + 12, _mm_unpackhi_epi16(hi, zero));
    }
  }

 private:
  static int slot(int z) { return (z % 3 + 3) % 3; }
  // The sums over each cell's row of three of map row z, wrapping. The
  // cells go first to a row with its last sixteen before it and its first
  // sixteen after it, each written whole and well before the shifted reads
  // that span two of them, so those reads find them in the cache.
  void sum_row(int z) {
    const float *h0 = curh + hmap_index(0, z), *d0 = curw + hmap_index(0, z);
    const vec4f wet = this->wet;
    const auto cells = [&](int x, int at) {
      const auto four = [&](int k) {
        const vec4f h = _mm_loadu_ps(h0 + x + 4 * k), d = _mm_loadu_ps(d0 + x + 4 * k);
        const __m128 mask = _mm_cmpgt_ps(d, wet);
        _mm_store_ps(cellSurface + at + 4 * k, _mm_and_ps(mask, h + d));
        return _mm_castps_si128(mask);
      };
      const __m128i w0 = four(0), w1 = four(1), w2 = four(2), w3 = four(3);
      _mm_store_si128((__m128i*)(cellWet + at), _mm_packs_epi16(_mm_packs_epi32(w0, w1), _mm_packs_epi32(w2, w3)));
    };
    cells(HMAP_SIZE - 16, 0);
    cells(0, HMAP_SIZE + 16);
    for (int x = 0; x < HMAP_SIZE; x += 16) cells(x, 16 + x);
    float* surfaces = surfaceSums[slot(z)];
    for (int x = 0; x < HMAP_SIZE; x += 4) {
      const float* s = cellSurface + 15 + x;
      _mm_store_ps(surfaces + x, vec4f(_mm_loadu_ps(s)) + _mm_load_ps(s + 1) + _mm_loadu_ps(s + 2));
    }
    int8_t* wets = wetSums[slot(z)];
    for (int x = 0; x < HMAP_SIZE; x += 16) {
      const int8_t* c = cellWet + 15 + x;
      _mm_store_si128((__m128i*)(wets + x), _mm_add_epi8(_mm_add_epi8(_mm_loadu_si128((const __m128i*)c),
                                                                      _mm_load_si128((const __m128i*)(c + 1))),
                                                         _mm_loadu_si128((const __m128i*)(c + 2))));
    }
  }

  const float *curh, *curw;
  const vec4f wet, drop;
  int summed = INT_MIN;  // the last row summed
  alignas(16) float surfaceSums[3][HMAP_SIZE];
  alignas(16) int8_t wetSums[3][HMAP_SIZE];  // minus the wet cells of each row of three
  alignas(16) float cellSurface[HMAP_SIZE + 32];
  alignas(16) int8_t cellWet[HMAP_SIZE + 32];  // -1 where wet
};

}  // namespace

void build_water_surface(const float* curh, const float* curw, bool high, float* out) {
  WaterSurfaceRows rows(curh, curw, high);
  for (int z = 0; z < HMAP_SIZE; z++) rows.row(z, out + hmap_index(0, z));
}

namespace {

// Walks the window row by row, four vertices at a time, handing `store` the
// packed coordinates, surfaces and foam of four vertices with the map index
// of the first and the place to write them.
template <class Vertex, class Store>
void build_water_window(const LandWindow& w, WaterSurfaceRows rows, const float* foam, Vertex* out, Store store) {
  const int first = w.x0 & HMAP_MASK;  // the map column of window column 0
  for (int r = 0; r < WINDOW_SIZE; r++) {
    const int z = w.z0 + r, row = hmap_index(0, z);
    // The row twice over, so that window columns read on across the map edge.
    alignas(16) float surface[2 * HMAP_SIZE];
    rows.row(z, surface, surface + HMAP_SIZE);
    __m128i xz = packed_xz4(w.x0, z);
    for (int c = 0; c < WINDOW_SIZE; c += 4, out += 4) {
      store(out, row, first + c, xz, _mm_loadu_ps(surface + first + c), row_values4(foam + row, first + c));
      xz = next_xz4(xz);
    }
  }
}

}  // namespace

void build_water_vertices_high(const LandWindow& w, const float* curh, const float* curw, const float* foam,
                               const vec4f* flowCur, const vec4f* flowPrev, float alpha, WaterVertexHigh* out) {
  build_water_window(w, WaterSurfaceRows(curh, curw, true), foam, out,
                     [=](WaterVertexHigh* v, int row, int x, __m128i packed, __m128 s, __m128 m) {
                       const auto blend = [&](int i) { return flowPrev[i] + (flowCur[i] - flowPrev[i]) * alpha; };
                       // The four are consecutive in the map but across its edge.
                       const int i = row | (x & HMAP_MASK);
                       vec4f f[4];
                       if ((x & HMAP_MASK) <= HMAP_SIZE - 4) {
                         f[0] = blend(i), f[1] = blend(i + 1), f[2] = blend(i + 2), f[3] = blend(i + 3);
                       } else {
                         for (int k = 0; k < 4; k++) f[k] = blend(row | ((x + k) & HMAP_MASK));
                       }
                       // Four 28-byte records are seven whole registers.
                       const __m128 xz = _mm_castsi128_ps(packed);
                       float* o = (float*)v;
                       _mm_storeu_ps(o, _mm_movelh_ps(_mm_unpacklo_ps(xz, s), f[0]));
                       _mm_storeu_ps(o + 4, pick<2, 3, 1, 2>(f[0], pick<0, 0, 1, 1>(m, xz)));
                       _mm_storeu_ps(o + 8, pick<0, 2, 1, 2>(pick<1, 1, 0, 0>(s, f[1]), f[1]));
                       _mm_storeu_ps(o + 12, pick<0, 2, 0, 2>(pick<3, 3, 1, 1>(f[1], m), pick<2, 2, 2, 2>(xz, s)));
                       _mm_storeu_ps(o + 16, f[2]);
                       _mm_storeu_ps(o + 20, pick<0, 2, 0, 2>(pick<2, 2, 3, 3>(m, xz), pick<3, 3, 0, 0>(s, f[3])));
                       _mm_storeu_ps(o + 24, pick<1, 2, 0, 2>(f[3], pick<3, 3, 3, 3>(f[3], m)));
                     });
}

void build_water_vertices_low(const LandWindow& w, const float* curh, const float* curw, const float* foam,
                              WaterVertexLow* out) {
  build_water_window(w, WaterSurfaceRows(curh, curw, false), foam, out,
                     [](WaterVertexLow* v, int, int, __m128i packed, __m128 s, __m128 m) {
                       // Four 12-byte records are three whole registers.
                       const __m128 xz = _mm_castsi128_ps(packed);
                       const __m128 lo = _mm_unpacklo_ps(xz, s), hi = _mm_unpackhi_ps(xz, s);
                       float* o = (float*)v;
                       _mm_storeu_ps(o, pick<0, 1, 0, 2>(lo, pick<0, 0, 2, 2>(m, lo)));
                       _mm_storeu_ps(o + 4, pick<0, 2, 0, 1>(pick<3, 3, 1, 1>(lo, m), hi));
                       _mm_storeu_ps(o + 8, pick<0, 2, 0, 2>(pick<2, 2, 2, 2>(m, hi), pick<3, 3, 3, 3>(hi, m)));
                     });
}

int build_water_indices(const LandWindow& w, const uint8_t* wetCells, uint16_t* out) {
  const RadiusSpans& spans = radius_spans();
  const int first = w.x0 & HMAP_MASK;  // the map column of window column 0
  uint16_t* const begin = out;
  RowBits next = row_bits(wetCells + hmap_index(0, w.z0), first);
  for (int r = 0; r <= LAST_QUAD; r++) {
    // A quad is drawn when one of its corners is wet: a wet cell in its own
    // or the next row, at its own or the next column.
    const RowBits cur = next;
    next = row_bits(wetCells + hmap_index(0, w.z0 + r + 1), first);
    RowBits drawn;
    for (int k = 0; k < 4; k++) drawn.word[k] = cur.word[k] | next.word[k];
    for (int k = 0; k < 4; k++) drawn.word[k] |= (drawn.word[k] >> 1) | (k < 3 ? drawn.word[k + 1] << 63 : 0);
    int c = spans.first[r];
    const int end = spans.last[r] + 1;
    while (c < end) {
      const int start = next_with(drawn, c, end, true);
      c = next_with(drawn, start, end, false);
      out = spans.put(out, r, start, c);
    }
  }
  return (int)(out - begin) / 6;
}

void build_horizon_vertices(const LandWindow& w, float camX, float camZ, const float* curh, const float* curw,
                            LandVertex* out) {
  const int bx = horizon_base(w.cx), bz = horizon_base(w.cz);
  // The vertices lie on every fourth map row and column, so the 192 x 192
  // grid repeats 64 x 64 land-and-water heights: those first, each row with
  // its first four again after it so that four vertices are one read.
  const int SPAN = HMAP_SIZE / 4;
  alignas(16) float heights[SPAN][SPAN + 4];
  for (int a = 0; a < SPAN; a++) {
    const float *h = curh + hmap_index(0, 4 * a), *d = curw + hmap_index(0, 4 * a);
    for (int b = 0; b < SPAN; b += 4) {
      const float *hb = h + 4 * b, *db = d + 4 * b;
      const auto first_lanes = [](const float* p) {
        return pick<0, 2, 0, 2>(pick<0, 0, 0, 0>(_mm_load_ps(p), _mm_load_ps(p + 4)),
                                pick<0, 0, 0, 0>(_mm_load_ps(p + 8), _mm_load_ps(p + 12)));
      };
      _mm_store_ps(heights[a] + b, vec4f(first_lanes(hb)) + first_lanes(db));
    }
    _mm_store_ps(heights[a] + SPAN, _mm_load_ps(heights[a]));
  }
  // Each column's squared distance and packed x, the same in every row.
  alignas(16) float dx2[HORIZON_SIDE];
  __m128i xs[HORIZON_SIDE / 4];
  const vec4f steps = vec4f(0.0f, 4.0f, 8.0f, 12.0f);
  for (int m = 0; m < HORIZON_SIDE; m += 4) {
    const int x = bx + 4 * m;
    const vec4f dx = v_splat((float)x) + steps - v_splat(camX);
    _mm_store_ps(dx2 + m, dx * dx);
    xs[m / 4] = packed_xz4(x, 0, 4);
  }
  for (int l = 0; l < HORIZON_SIDE; l++) {
    const int z = bz + 4 * l;
    const float dz = (float)z - camZ;
    const vec4f dz2 = v_splat(dz * dz);
    const __m128i zs = _mm_set1_epi32((int)((uint32_t)(uint16_t)z << 16));
    const float* row = heights[(z >> 2) & (SPAN - 1)];
    // Four vertices of the row at a time: the drop beyond 128 cells.
    for (int m = 0; m < HORIZON_SIDE; m += 4) {
      // Multiplying by 1 / 256 is exact, as the division is.
      const vec4f e =
          (vec4f(_mm_sqrt_ps(vec4f(_mm_load_ps(dx2 + m)) + dz2)) - v_splat(128.0f)) * v_splat(1.0f / 256.0f);
      const vec4f drop = _mm_and_ps(_mm_cmpgt_ps(e, _mm_setzero_ps()), v_splat(128.0f) * (e * e));
      const vec4f height = _mm_loadu_ps(row + (((bx >> 2) + m) & (SPAN - 1)));
      store_land4(out, _mm_or_si128(xs[m / 4], zs), height - drop);
      out += 4;
    }
  }
}

int build_horizon_indices(uint16_t* out) {
  int quads = 0;
  for (int r = 0; r < HORIZON_SIDE - 1; r++)
    for (int c = 0; c < HORIZON_SIDE - 1; c++) {
      const int dr = 2 * r - 191, dc = 2 * c - 191;
      if (dr * dr + dc * dc < 3844) continue;
      out = put_quad(out, HORIZON_SIDE * r + c, HORIZON_SIDE);
      quads++;
    }
  return quads;
}

void init_flow(vec4f* flow) {
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) flow[hmap_index(x, z)] = vec4f((float)x, (float)z, (float)z, (float)x);
}

void advect_flow(const vec4f* oldFlow, vec4f* newFlow, const Water* water, float dt) {
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      const float u = (water[hmap_index(x - 1, z)].flowX + water[hmap_index(x, z)].flowX) / 2.0f;
      const float v = (water[hmap_index(x, z - 1)].flowZ + water[hmap_index(x, z)].flowZ) / 2.0f;
      const float px = (float)x - u * dt, pz = (float)z - v * dt;
      const int ix = floor_to_int(px), iz = floor_to_int(pz);
      const float fx = px - (float)ix, fz = pz - (float)iz;
      const vec4f top = v_lerp(oldFlow[hmap_index(ix, iz)], oldFlow[hmap_index(ix + 1, iz)], fx);
      const vec4f bottom = v_lerp(oldFlow[hmap_index(ix, iz + 1)], oldFlow[hmap_index(ix + 1, iz + 1)], fx);
      newFlow[hmap_index(x, z)] = v_lerp(top, bottom, fz);
    }
}

void reseed_flow_pair(vec4f* flow, int pair, int cx, int cz, float theta, float u, float v) {
  const float cs = f_cos(theta), sn = f_sin(theta);
  for (int i = 0; i < HMAP_SIZE; i++)
    for (int j = 0; j < HMAP_SIZE; j++) {
      const float r = (float)((128 - cz + i) & HMAP_MASK), c = (float)((128 - cx + j) & HMAP_MASK);
      float* e = &flow[hmap_index(j, i)].x + 2 * pair;
      e[0] = c * cs + r * sn + u;
      e[1] = -c * sn + r * cs + v;
    }
}

}  // namespace HeightmapRenderer
