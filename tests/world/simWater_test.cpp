/*
 * Steps water over a 256 x 256 grid that wraps at its edges, and checks the step with small worked
 * cases, long conservation runs, a second implementation and pinned hashes. Tests fill the globals
 * water and hmap, call simWater, which updates water in place, and read the cells back, so each
 * test begins from reset, directly or through make_terrain. The second implementation,
 * reference_step, reads old values from a Snapshot, writes new flow and foam for the whole grid,
 * and only then moves depth with the new flows. Its results are compared byte for byte, so the
 * order of its float operations matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/rnd.h"
#include "tests/world/worldHash.h"
#include "world/heightmapData.h"

using namespace HeightmapData;

namespace {

// Masking wraps both coordinates, so column -1 is column 255 and callers can name neighbours
// without edge checks.
Water& cell(int x, int z) { return water[z & 255][x & 255]; }
float& ground(int x, int z) { return hmap[hmap_index(x, z)]; }

// Sums in double, because float rounding over 65536 cells could hide a small loss of water or look
// like one.
double total_water() {
  double sum = 0.0;
  for (auto& row : water)
    for (Water& w : row) sum += w.depth;
  return sum;
}

bool same_water_bits(const Water* a, const Water* b) { return memcmp(a, b, sizeof(water)) == 0; }

// ---- an independent step, written from the rules ---------------------------

struct Snapshot {
  // Flat copies of water and hmap in row order, with z in the high byte of the index and x in the
  // low byte. The reference reads old values from here while it overwrites the live grid.
  std::vector<Water> w;
  std::vector<float> h;
  const Water& at(int x, int z) const { return w[((z & 255) << 8) | (x & 255)]; }
  float ht(int x, int z) const { return h[((z & 255) << 8) | (x & 255)]; }
  float depth(int x, int z) const { return at(x, z).depth; }
  float level(int x, int z) const { return ht(x, z) + depth(x, z); }
};

// Keep this form: a * (1 - t) + b * t can round differently, and the comparison is exact to the
// bit.
float lerp(float a, float b, float t) { return a + (b - a) * t; }

template <class Field>
float bilinear(const Snapshot& s, float bx, float bz, Field f) {
  // Floor is needed for negative positions: -0.25 belongs to cell -1 with fraction 0.75, while a
  // plain cast would give cell 0 and fraction -0.25.
  float i0 = std::floor(bx), k0 = std::floor(bz);
  int i = (int)i0, k = (int)k0;
  float fx = bx - i0, fz = bz - k0;
  return lerp(lerp(f(s.at(i, k)), f(s.at(i + 1, k)), fx), lerp(f(s.at(i, k + 1)), f(s.at(i + 1, k + 1)), fx), fz);
}

// One face: the new flow from the snapshot, and whether it was blocked.
float face_flow(const Snapshot& s, int x, int z, int dx, int dz, float dt, float damp, float& pressure,
                float& foamSample, int& blocked) {
  const int nx = x + dx, nz = z + dz;
  // With dt = 0.05 the factor is 0.5, so a column of depth 1 next to dry level ground gets a
  // pressure of 0.5.
  pressure = (s.level(x, z) - s.level(nx, nz)) * (10.0f * dt);
  float bx, bz, adv;
  auto flowX = [](const Water& w) { return w.flowX; };
  auto flowZ = [](const Water& w) { return w.flowZ; };
  auto foam = [](const Water& w) { return w.foam; };
  if (dx) {
    // Traces back from the face to where its flow came from. The face's own flow gives the
    // distance along its axis; across it, the mean of the four nearest flows of the other
    // direction is used.
    bx = (float)x - s.at(x, z).flowX * dt;
    bz = (float)z -
         0.25f * (s.at(x, z - 1).flowZ + s.at(x, z).flowZ + s.at(x + 1, z - 1).flowZ + s.at(x + 1, z).flowZ) * dt;
    adv = bilinear(s, bx, bz, flowX);
  } else {
    bx = (float)x -
         0.25f * (s.at(x - 1, z).flowX + s.at(x, z).flowX + s.at(x - 1, z + 1).flowX + s.at(x, z + 1).flowX) * dt;
    bz = (float)z - s.at(x, z).flowZ * dt;
    adv = bilinear(s, bx, bz, flowZ);
  }
  foamSample = bilinear(s, bx, bz, foam);
  float u = adv * damp + pressure;
  // The giving cell can spare the smaller of its depth and the height of its surface above the
  // other cell's ground; if that is not positive, the face is blocked. A flow of exactly 0 takes
  // the first branch, so a face out of a dry cell counts as blocked even when nothing moves.
  bool stop = u >= 0.0f ? min(s.depth(x, z), s.level(x, z) - s.ht(nx, nz)) <= 0.0f
                        : u < 0.0f && min(s.depth(nx, nz), s.level(nx, nz) - s.ht(x, z)) <= 0.0f;
  if (stop) {
    blocked++;
    return 0.0f;
  }
  return u;
}

// The reference visits the flow pass in reverse order: the pass must not
// depend on it.
void reference_step(float dt) {
  Snapshot s{std::vector<Water>(&water[0][0], &water[0][0] + HMAP_CELLS), std::vector<float>(hmap, hmap + HMAP_CELLS)};
  // At dt = 0.05 these are 0.9985 and 0.75. Without the clamp, a long step would make them
  // negative and turn the old flow around.
  const float damp = max(0.0f, 1.0f - 0.03f * dt), keep = max(0.0f, 1.0f - 5.0f * dt);
  for (int z = 255; z >= 0; z--)
    for (int x = 255; x >= 0; x--) {
      int blocked = 0;
      float a, b, fa, fb;
      float u = face_flow(s, x, z, 1, 0, dt, damp, a, fa, blocked);
      float w = face_flow(s, x, z, 0, 1, dt, damp, b, fb, blocked);
      // The weights 2 + 2 + 1 + 1 + 1 + 1 add up to 8, so times 0.125 this is an average and even
      // foam stays even before keep fades it.
      float f =
          (2.0f * (fa + fb) + s.at(x, z + 1).foam + s.at(x - 1, z).foam + s.at(x + 1, z).foam + s.at(x, z - 1).foam) *
              0.125f * keep +
          3.2f * (a * a) + 3.2f * (b * b) + 0.01f * (float)blocked;
      cell(x, z).flowX = u;
      cell(x, z).flowZ = w;
      cell(x, z).foam = min(1.0f, f);
    }
  // Starts only when all flows are written, since a cell also reads the new flows of its west and
  // north neighbours. Depth is added up in the live grid, so this pass keeps its forward order:
  // another order of additions could change the last bits.
  for (int z = 0; z < 256; z++)
    for (int x = 0; x < 256; x++) {
      float d0 = s.depth(x, z);
      if (!(d0 > 0.0f)) continue;
      float s0 = s.ht(x, z) + d0;
      // A cell stores the flows through its east and south faces. The other two faces belong to
      // the neighbours, where a positive value means flow into this cell, hence the minus signs.
      struct Out {
        int x, z;
        float flow;
      } outs[4] = {{x, z + 1, cell(x, z).flowZ},
                   {x + 1, z, cell(x, z).flowX},
                   {x - 1, z, -cell(x - 1, z).flowX},
                   {x, z - 1, -cell(x, z - 1).flowZ}};
      float total = 0.0f;
      for (Out& o : outs) {
        // Drops inflow, which the giving neighbour handles on its own turn, and neighbours whose
        // ground lies above this cell's surface.
        if (o.flow < 0.0f || s.ht(o.x, o.z) > s0) o.flow = 0.0f;
        total = total + o.flow;
      }
      float amount = total * (4.0f * dt);
      // Besides skipping tiny amounts, this keeps a total of 0 away from the division below.
      if (amount <= 0.001f) continue;
      // Caps the outflow at the depth held at the start. The shared ratio r then scales all
      // directions alike, so the parts add up to what was taken.
      amount = min(amount, d0);
      float r = amount / total;
      cell(x, z).depth -= amount;
      for (const Out& o : outs) cell(o.x, o.z).depth += r * o.flow;
    }
}

// ---- terrains --------------------------------------------------------------

enum Terrain { FLAT, SLOPED, BOWL, TERRACED };

void make_terrain(Terrain t) {
  reset();
  for (int z = 0; z < 256; z++)
    for (int x = 0; x < 256; x++) {
      float dx = (float)(x - 128), dz = (float)(z - 128);
      float h = 0.0f;
      switch (t) {
        case FLAT: h = 0.0f; break;
        case SLOPED: h = 0.05f * (float)x + 0.02f * (float)z; break;  // with a cliff where it wraps
        case BOWL: h = (dx * dx + dz * dz) * 0.001f; break;
        case TERRACED: h = std::floor((float)(x + z) / 32.0f) * 1.5f; break;
      }
      ground(x, z) = h;
    }
}

// Water in about half the cells, and starting flows up to flowScale.
void random_water(uint64_t seed, float flowScale = 0.5f) {
  // The number of draws depends on the values, because a dry cell skips the depth draw. Changing
  // the order of these lines changes every later cell.
  game_rnd_seed = seed;
  for (int i = 0; i < HMAP_CELLS; i++) {
    Water& w = water[i >> 8][i & 255];
    w.depth = (rnd_u32() & 1) ? rnd_between(0.0f, 2.0f) : 0.0f;
    w.flowX = rnd_sfrac() * flowScale;
    w.flowZ = rnd_sfrac() * flowScale;
    w.foam = rnd_frac();
  }
}

void dam_break() {
  make_terrain(BOWL);
  for (int z = 96; z < 160; z++)
    for (int x = 40; x < 80; x++) cell(x, z).depth = 6.0f;
}

// Covers the snapshot, the ground and the generator state as well as the water, so a step that
// changed the terrain or drew random numbers would show.
uint64_t water_hash() {
  uint64_t h = fnv1a(water, sizeof(water));
  h = fnv1a(tmpw, sizeof(tmpw), h);
  h = fnv1a(hmap, sizeof(hmap), h);
  return fnv1a_of(game_rnd_seed, h);
}

}  // namespace

TEST(SimWater, SingleColumnSpreadsToFourNeighbours) {
  reset();
  cell(10, 10).depth = 1.0f;
  simWater(0.05f);
  EXPECT_FLOAT_EQ(cell(10, 10).flowX, 0.5f);
  EXPECT_FLOAT_EQ(cell(10, 10).flowZ, 0.5f);
  EXPECT_FLOAT_EQ(cell(9, 10).flowX, -0.5f);
  EXPECT_FLOAT_EQ(cell(10, 9).flowZ, -0.5f);
  // Four outflows of 0.5 total 2.0, times 4 * 0.05 gives 0.4 taken and 0.1 for each neighbour.
  EXPECT_FLOAT_EQ(cell(10, 10).depth, 0.6f);
  for (auto [x, z] : {std::pair{11, 10}, {9, 10}, {10, 11}, {10, 9}})
    EXPECT_FLOAT_EQ(cell(x, z).depth, 0.1f) << x << "," << z;
  // Two pressures of 0.5 give 3.2 * 0.25 * 2 = 1.6, capped at 1. The west and north neighbours
  // have one such face and one blocked face: 0.8 + 0.01 = 0.81.
  EXPECT_EQ(cell(10, 10).foam, 1.0f);
  EXPECT_FLOAT_EQ(cell(9, 10).foam, 0.81f);
  EXPECT_FLOAT_EQ(cell(10, 9).foam, 0.81f);
  int other = 0;
  for (int z = 0; z < 256; z++)
    for (int x = 0; x < 256; x++) {
      bool touched = (x == 10 && (z == 10 || z == 9)) || (x == 9 && z == 10);
      // Elsewhere both faces are blocked because the cells are dry, which leaves 2 * 0.01.
      if (!touched && cell(x, z).foam == 0.02f) other++;
    }
  EXPECT_EQ(other, HMAP_CELLS - 3);
  EXPECT_NEAR(total_water(), 1.0, 1e-6);
}

TEST(SimWater, DryFlatFoamSettlesAtTwoHundredthsOverOneMinusKeep) {
  reset();
  for (auto& row : water)
    for (Water& w : row) w.foam = 0.5f;
  float expected = 0.5f;
  for (int n = 0; n < 60; n++) {
    simWater(0.05f);
    expected = 0.75f * expected + 0.02f;
  }
  for (int i = 0; i < HMAP_CELLS; i++) {
    const Water& w = water[i >> 8][i & 255];
    ASSERT_EQ(w.depth, 0.0f);
    ASSERT_EQ(w.flowX, 0.0f);
    ASSERT_EQ(w.flowZ, 0.0f);
    ASSERT_NEAR(w.foam, expected, 1e-6);
  }
  EXPECT_NEAR(expected, 0.08f, 1e-6);
}

TEST(SimWater, WaterFlowsDownToTheLowerSurfaceAndAWallStopsIt) {
  reset();
  // A pool at x = 20 between a dry floor to the west and a wall just above
  // its surface to the east.
  cell(20, 50).depth = 1.0f;
  ground(21, 50) = 1.05f;
  simWater(0.05f);
  EXPECT_LT(cell(19, 50).flowX, 0.0f);  // toward the lower surface
  EXPECT_GT(cell(19, 50).depth, 0.0f);
  // The pressure is (1 - 1.05) * 0.5 = -0.025, directed out of the wall cell, which is dry and has
  // nothing to give.
  EXPECT_EQ(cell(20, 50).flowX, 0.0f);  // blocked by the wall
  EXPECT_EQ(cell(21, 50).depth, 0.0f);
  // The blocked east face adds 0.01 to the foam of both pressure terms.
  float a = (1.0f - 1.05f) * 0.5f, b = 1.0f * 0.5f;
  EXPECT_FLOAT_EQ(cell(20, 50).foam, 3.2f * (a * a) + 3.2f * (b * b) + 0.01f);
}

TEST(SimWater, FlowsAndTransfersWrapAcrossTheEdges) {
  reset();
  cell(255, 7).depth = 1.0f;
  cell(30, 255).depth = 1.0f;
  simWater(0.05f);
  EXPECT_FLOAT_EQ(cell(0, 7).depth, 0.1f);
  EXPECT_FLOAT_EQ(cell(30, 0).depth, 0.1f);
  EXPECT_FLOAT_EQ(cell(255, 7).flowX, 0.5f);
  EXPECT_FLOAT_EQ(cell(30, 255).flowZ, 0.5f);
}

TEST(SimWater, ConservesWaterAndNeverOverdrawsACell) {
  // Static because a grid of 65536 cells with at least four floats each takes a megabyte or more,
  // a lot for a stack frame.
  static Water before[256][256];
  for (Terrain t : {FLAT, SLOPED, BOWL, TERRACED}) {
    make_terrain(t);
    random_water(1000 + t);
    const double start = total_water();
    bool overdrawn = false, foam_in_range = true;
    for (int step = 0; step < 1000; step++) {
      memcpy(before, water, sizeof(water));
      simWater(0.05f);
      for (int i = 0; i < HMAP_CELLS; i++) {
        float d0 = before[i >> 8][i & 255].depth, d = water[i >> 8][i & 255].depth, f = water[i >> 8][i & 255].foam;
        // A cell that held water may not end below zero, and one without water may only gain.
        overdrawn = overdrawn || (d0 > 0.0f ? d < 0.0f : d < d0);
        foam_in_range = foam_in_range && f >= 0.0f && f <= 1.0f;
      }
    }
    EXPECT_FALSE(overdrawn) << "terrain " << t;
    EXPECT_TRUE(foam_in_range) << "terrain " << t;
    EXPECT_NEAR(total_water() / start, 1.0, 1e-5) << "terrain " << t;
  }
}

TEST(SimWater, HugeFlowsTakeAtMostWhatACellHolds) {
  reset();
  for (int z = 0; z < 256; z++)
    for (int x = 0; x < 256; x++) {
      // Alternates wet and dry cells, so outflows far larger than 0.25 have to be cut to the depth
      // held.
      cell(x, z).depth = (x + z) & 1 ? 0.25f : 0.0f;
      cell(x, z).flowX = (x & 2) ? 1e6f : -1e6f;
      cell(x, z).flowZ = (z & 2) ? 1e6f : -1e6f;
    }
  double start = total_water();
  simWater(0.05f);
  for (int i = 0; i < HMAP_CELLS; i++) ASSERT_GE(water[i >> 8][i & 255].depth, 0.0f);
  EXPECT_NEAR(total_water() / start, 1.0, 1e-6);
}

TEST(SimWater, CellsWithoutWaterGiveNone) {
  reset();
  // A depth of -1 fails the test for water, so only the wet cell gives, and only its four
  // neighbours change.
  addWater(-1.0f);
  cell(5, 5).depth = 2.0f;
  simWater(0.05f);
  for (int i = 0; i < HMAP_CELLS; i++) {
    int x = i & 255, z = i >> 8;
    bool neighbour = (z == 5 && (x == 4 || x == 6)) || (x == 5 && (z == 4 || z == 6));
    if (!(x == 5 && z == 5) && !neighbour) {
      ASSERT_EQ(water[z][x].depth, -1.0f) << x << "," << z;
    }
  }
  EXPECT_GT(cell(4, 5).depth, -1.0f);
}

TEST(SimWater, TinyOutflowsMoveNothing) {
  reset();
  // A difference of 0.001 gives a flow of 0.0005 and an outflow of 0.0001 per face.
  addWater(1.0f);
  cell(60, 60).depth = 1.001f;
  simWater(0.05f);
  // All four faces together would move 0.0004, below the limit of 0.001, yet the flow itself is
  // kept for later steps.
  EXPECT_EQ(cell(60, 60).depth, 1.001f);
  EXPECT_GT(cell(60, 60).flowX, 0.0f);
}

TEST(SimWater, LongStepsDiscardOldFlowAndFoam) {
  struct Case {
    float dt;
    bool flowKept, foamKept;
  };
  // Foam is gone once 5 * dt reaches 1, at dt = 0.2; flow lasts until 0.03 * dt reaches 1, and 34
  // gives 1.02.
  const Case cases[] = {{0.05f, true, true}, {0.2f, true, false}, {34.0f, false, false}};
  for (const Case& c : cases) {
    reset();
    addWater(1.0f);
    for (auto& row : water)
      for (Water& w : row) {
        w.flowX = 0.125f;
        w.foam = 0.5f;
      }
    simWater(c.dt);
    // Level water: no pressure, so the flow is the damped old flow and the
    // foam the kept old foam.
    EXPECT_EQ(cell(3, 3).flowX != 0.0f, c.flowKept) << c.dt;
    EXPECT_EQ(cell(3, 3).foam != 0.0f, c.foamKept) << c.dt;
  }
}

// A settled dam break and gentle random flows keep every back-trace beside its
// cell; strong flows (scales 20 and 75) send them past the neighbouring
// squares, through the step's far-sample and checked paths. All must give the
// reference's bits.
TEST(SimWater, MatchesAReferenceStepBitForBit) {
  static Water start[256][256], expected[256][256];
  struct Case {
    Terrain terrain;
    float flowScale;  // 0: the settled dam break
  };
  const Case cases[] = {{SLOPED, 0.5f}, {TERRACED, 0.5f}, {BOWL, 0.0f}, {SLOPED, 20.0f}, {TERRACED, 75.0f}};
  for (const Case& c : cases) {
    if (c.flowScale == 0.0f) {
      dam_break();
      for (int step = 0; step < 30; step++) simWater(0.05f);
    } else {
      make_terrain(c.terrain);
      random_water(7 + c.terrain, c.flowScale);
    }
    for (int step = 0; step < 3; step++) {
      memcpy(start, water, sizeof(water));
      reference_step(0.05f);
      memcpy(expected, water, sizeof(water));
      // Puts the starting state back so both steps begin from the same bytes. The result of
      // simWater then stays in place as the start of the next round.
      memcpy(water, start, sizeof(water));
      simWater(0.05f);
      ASSERT_TRUE(same_water_bits(&water[0][0], &expected[0][0]))
          << "terrain " << c.terrain << " flow scale " << c.flowScale << " step " << step;
    }
  }
}

TEST(SimWater, SnapshotHoldsTheStateAtTheStartOfTheStep) {
  static Water start[256][256];
  make_terrain(BOWL);
  random_water(5);
  memcpy(start, water, sizeof(water));
  simWater(0.05f);
  EXPECT_TRUE(same_water_bits(&tmpw[0][0], &start[0][0]));
}

// Pins a dam break on a bowl. Regenerate only on purpose.
TEST(SimWater, GoldenDamBreak) {
  struct Case {
    int steps;
    uint64_t hash;
  };
  const Case cases[] = {{100, 0x6e182d159a03f04eull}, {1000, 0x0d107cc3afe856dbull}};
  for (const Case& c : cases) {
    // The dam break draws no random numbers, but the hash includes the seed, so without this line
    // it would depend on the tests run before.
    game_rnd_seed = 12345;
    dam_break();
    for (int step = 0; step < c.steps; step++) simWater(0.05f);
    uint64_t h = water_hash();
    EXPECT_EQ(h, c.hash) << c.steps << " steps: " << std::hex << h;
  }
}
