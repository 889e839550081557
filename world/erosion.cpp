#include "world/erosion.h"

#include <cinttypes>
#include <climits>
#include <cmath>

#include "foundation/debug.h"
#include "foundation/rnd.h"
#include "foundation/timer.h"
#include "world/genChecks.h"
#include "world/heightmapData.h"
#include "world/world_hooks.h"

namespace HeightmapData {

ErosionReaction::ErosionReaction(vec4f from, vec4f to, float factor) : rate((to - from) * factor) {
  orders[0] = round_to_int(from.x);
  orders[1] = round_to_int(from.y);
  orders[2] = round_to_int(from.z);
  orders[3] = round_to_int(from.w);
}

ErosionParams::ErosionParams()
    : Kq(10.0f),
      Kw(0.001f),
      Kr(0.9f),
      Kd(0.02f),
      Ki(0.1f),
      minSlope(0.05f),
      g(20.0f),
      depositBlend(2.0f),
      reactionTime(100.0f) {}

ErosionParams::~ErosionParams() { reactions.free(); }

namespace {

constexpr int MAX_DROPLET_STEPS = 1024;
constexpr int MAX_REACTION_STEPS = 10;
constexpr unsigned SPLASH_INTERVAL = 16384;
constexpr float TWO_PI = 6.28318530718f;

struct ErosionStats {
  uint64_t steps = 0, cut = 0, randomDirections = 0;
};

// c^n by squaring, in a fixed multiply order, so huge orders cost 31 steps
// at most; n <= 0 gives 1.
float power(float c, int n) {
  float result = 1.0f;
  if (n <= 0) return result;
  for (unsigned e = (unsigned)n; e; e >>= 1) {
    if (e & 1u) result *= c;
    c *= c;
  }
  return result;
}

float lane(vec4f v, int k) {
  alignas(16) float f[4];
  _mm_store_ps(f, v.m);
  return f[k];
}

// Runs the reactions on colour c for the parameters' time, each sub-step as
// long as it can be while no channel goes below 0. The channel that limits a
// step lands exactly on 0 (c + (-c / l) * l need not be 0 in floats), so a
// later step never runs backwards in time.
vec4f react(vec4f c, const ErosionParams& p) {
  float T = p.reactionTime;
  for (int n = 0; n < MAX_REACTION_STEPS && T > 0.0f; n++) {
    alignas(16) float cf[4];
    _mm_store_ps(cf, c.m);
    vec4f L = v_zero();
    for (int r = 0; r < p.reactions.count; r++) {
      const ErosionReaction& rx = p.reactions[r];
      float speed = power(cf[0], rx.orders[0]) * power(cf[1], rx.orders[1]) * power(cf[2], rx.orders[2]) *
                    power(cf[3], rx.orders[3]);
      L += rx.rate * speed;
    }
    float t = T;
    int limit = -1;
    for (int k = 0; k < 4; k++) {
      float lk = lane(L, k);
      if (lk < 0.0f) {
        float tk = -cf[k] / lk;
        if (tk < t) {
          t = tk;
          limit = k;
        }
      }
    }
    t = max(t, 0.0f);
    c += L * t;
    if (limit >= 0) {
      alignas(16) float out[4];
      _mm_store_ps(out, c.m);
      out[limit] = 0.0f;
      c = _mm_load_ps(out);
    }
    T -= t;
  }
  return c;
}

// One droplet's state; the cell and the cached corner heights are those of
// the position p, read when the droplet entered the cell.
struct Droplet {
  float px, pz;
  int x, z;
  float fx, fz;
  float h00, h10, h01, h11;
  float h;
  float dx, dz;
  float v, w, s;
  vec4f sedimentColor;
};

void read_corners(int x, int z, float& h00, float& h10, float& h01, float& h11) {
  h00 = hmap[hmap_index(x, z)];
  h10 = hmap[hmap_index(x + 1, z)];
  h01 = hmap[hmap_index(x, z + 1)];
  h11 = hmap[hmap_index(x + 1, z + 1)];
}

void clear_top_layer(Surface& s) {
  s.topColor = 0;
  s.flags &= ~0xF0u;
}

// One corner's share q of a deposit. A share of nothing changes nothing: no
// top layer is lost and no reaction runs where no material lands.
void deposit_corner(int index, float q, vec4f sedimentColor, const ErosionParams& p) {
  if (!(q > 0.0f)) return;
  hmap[index] += q;
  Surface& s = surface[index];
  if (((s.flags >> 4) & 15u) != (unsigned)ST_GRASS) clear_top_layer(s);
  vec4f c = D3dColor(s.color).toVec4f();
  c += (sedimentColor - c) * (1.0f - (float)exp((double)(-q * p.depositBlend)));
  // Without reactions the run would add 0 for the whole time: skipped.
  if (p.reactionTime > 0.0f && p.reactions.count > 0) c = react(c, p);
  s.color = D3dColor::fromVec4f(c);
}

void deposit(const Droplet& d, float amount, const ErosionParams& p) {
  const float gx = 1.0f - d.fx, gz = 1.0f - d.fz;
  deposit_corner(hmap_index(d.x, d.z), amount * gx * gz, d.sedimentColor, p);
  deposit_corner(hmap_index(d.x + 1, d.z), amount * d.fx * gz, d.sedimentColor, p);
  deposit_corner(hmap_index(d.x, d.z + 1), amount * gx * d.fz, d.sedimentColor, p);
  deposit_corner(hmap_index(d.x + 1, d.z + 1), amount * d.fx * d.fz, d.sedimentColor, p);
}

// Takes r from the 4 x 4 cells around p, weighted by a paraboloid of radius 2.
// Each cell blends its colour into the sediment colour by its share a/(s + a),
// with s the sediment carried before this erosion. A row's four weights are
// formed at once, lane by lane the same operations as one at a time.
void erode(Droplet& d, float r) {
  const float s = d.s;
  const vec4f cols = v_from_int(_mm_setr_epi32(d.x - 1, d.x, d.x + 1, d.x + 2));
  const vec4f ox = cols - v_splat(d.px);
  for (int row = d.z - 1; row <= d.z + 2; row++) {
    float oz = (float)row - d.pz;
    vec4f k = v_splat(1.0f) - (ox * ox + v_splat(oz * oz)) / v_splat(4.0f);
    vec4f a4 = k * r / v_splat(TWO_PI);
    alignas(16) float kf[4], af[4];
    _mm_store_ps(kf, k.m);
    _mm_store_ps(af, a4.m);
    for (int c = 0; c < 4; c++) {
      if (!(kf[c] > 0.0f)) continue;
      const float a = af[c];
      int i = hmap_index(d.x - 1 + c, row);
      hmap[i] -= a;
      clear_top_layer(surface[i]);
      // Nothing carried and nothing taken would make the share 0/0: the colour stays.
      const float total = s + a;
      if (total == 0.0f) continue;
      const vec4f cell = D3dColor(surface[i].color).toVec4f();
      d.sedimentColor = d.sedimentColor * v_splat(s) / v_splat(total) + cell * v_splat(a) / v_splat(total);
    }
  }
}

void run_droplet(unsigned index, const ErosionParams& p, ErosionStats& stats) {
  Droplet d;
  d.x = (int)(rnd_u32() & 255u);
  d.z = (int)(rnd_u32() & 255u);
  d.px = (float)d.x;
  d.pz = (float)d.z;
  d.fx = d.fz = 0.0f;
  read_corners(d.x, d.z, d.h00, d.h10, d.h01, d.h11);
  d.h = d.h00;
  d.dx = d.dz = 0.0f;
  d.v = 0.0f;
  d.w = 1.0f;
  d.s = 0.0f;
  d.sedimentColor = v_zero();

  int steps = 0;
  for (;;) {
    float gx = d.h00 + d.h01 - d.h10 - d.h11;
    float gz = d.h00 + d.h10 - d.h01 - d.h11;
    d.dx = gx + (d.dx - gx) * p.Ki;
    d.dz = gz + (d.dz - gz) * p.Ki;
    float len = f_sqrt(d.dx * d.dx + d.dz * d.dz);
    if (len <= 1.1920929e-7f) {
      float angle = rnd_frac() * TWO_PI;
      d.dx = f_cos(angle);
      d.dz = f_sin(angle);
      stats.randomDirections++;
    } else {
      d.dx /= len;
      d.dz /= len;
    }

    const float npx = d.px + d.dx, npz = d.pz + d.dz;
    const int nx = floor_to_int(npx), nz = floor_to_int(npz);
    const float nfx = npx - (float)nx, nfz = npz - (float)nz;
    float n00, n10, n01, n11;
    read_corners(nx, nz, n00, n10, n01, n11);
    const float top = n00 + (n10 - n00) * nfx, bottom = n01 + (n11 - n01) * nfx;
    const float nh = top + (bottom - top) * nfz;

    if (nh >= d.h) {
      float fill = nh - d.h + 0.001f;
      if (fill >= d.s) {
        deposit(d, d.s, p);
        break;
      }
      deposit(d, fill, p);
      d.s -= fill;
      d.h += fill;
      d.v = 0.0f;
    }
    const float drop = d.h - nh;
    const float capacity = max(drop, p.minSlope) * d.v * d.w * p.Kq;
    float E;
    if (d.s >= capacity) {
      float a = (d.s - capacity) * p.Kd;
      deposit(d, a, p);
      d.s -= a;
      E = drop + a;
    } else {
      float r = min((capacity - d.s) * p.Kr, 0.99f * drop);
      erode(d, r);
      d.s += r;
      E = drop - r;
    }
    d.v = f_sqrt(d.v * d.v + E * 2.0f * p.g);
    d.w *= 1.0f - p.Kw;

    d.px = npx;
    d.pz = npz;
    d.x = nx;
    d.z = nz;
    d.fx = nfx;
    d.fz = nfz;
    d.h00 = n00;
    d.h10 = n10;
    d.h01 = n01;
    d.h11 = n11;
    d.h = nh;
    if (++steps == MAX_DROPLET_STEPS) {
      debug("droplet #%d path is too long!", (int)index);
      stats.cut++;
      break;
    }
  }
  stats.steps += (uint64_t)steps;
}

}  // namespace

void genDropletErosion(unsigned count, ErosionParams& params) {
  if (count > (unsigned)INT_MAX) throw WorldGenError{"negative droplet count in gen_droplet_erosion()"};
  const int64_t start = get_ref_time();
  ErosionStats stats;
  for (unsigned i = 0; i < count; i++) {
    if (i != 0 && i % SPLASH_INTERVAL == 0 && world_hooks.show_splash)
      world_hooks.show_splash("Calculating erosion", ((float)i + 0.5f) / (float)count);
    run_droplet(i, params, stats);
  }
  const int64_t elapsed = get_ref_time() - start;
  const double seconds = (double)elapsed * ref_freq_inv;
  // Nothing run or no time measured gives 0, not a division by zero.
  debug("computed %7d erosion droplets in %6u ms, %.0f droplets/s", (int)count, (unsigned)get_time_msec(elapsed),
        seconds > 0.0 ? (double)count / seconds : 0.0);
  debug("  %.2f average path length, %" PRIu64 " long paths cut, %" PRIu64 " random directions picked",
        count ? (double)stats.steps / (double)count : 0.0, stats.cut, stats.randomDirections);
}

}  // namespace HeightmapData
