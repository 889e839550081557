// The land renderer's per-frame geometry builders on plain arrays: the camera
// cell and window, quad counts on dry, wet and house worlds, the water
// surface rules of both qualities, the horizon, and the flow coordinates'
// advection, re-seeding and weights.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/config.h"
#include "foundation/rnd.h"
#include "world/heightmapData.h"
#include "world_render/hmRender.h"
#include "world_render/landGeometry.h"
#include "world_render/scene.h"

using namespace HeightmapRenderer;
using HeightmapData::Surface;
using HeightmapData::Water;

namespace {

struct BuildingCallRecord {
  Surface* cell;
  int x, z;
};
// The building hook is a plain function without a context argument, so its calls are collected in
// this global. Tests that place houses must clear it, since it outlives them.
std::vector<BuildingCallRecord> building_calls;
void record_building(Surface* cell, int x, int z) { building_calls.push_back({cell, x, z}); }

// Plain world arrays of one test, flat and dry, with soil everywhere.
struct Arrays {
  std::vector<float> curh = std::vector<float>(HMAP_CELLS, 0.0f);
  std::vector<float> curw = std::vector<float>(HMAP_CELLS, 0.0f);
  std::vector<Surface> surface = std::vector<Surface>(HMAP_CELLS, Surface{0, 0, GT_SOIL});
  std::vector<Water> water = std::vector<Water>(HMAP_CELLS, Water{0, 0, 0, 0});
  // The state of the previous step. Blends run from tmpw at weight 0 to water at weight 1.
  std::vector<Water> tmpw = std::vector<Water>(HMAP_CELLS, Water{0, 0, 0, 0});
  std::vector<FineInstance> fine = std::vector<FineInstance>(MAX_FINE);
  // Room for six indices at each of 65,536 window vertices, more than the 255 * 255 quads the
  // window can hold.
  std::vector<uint16_t> indices = std::vector<uint16_t>(6 * 65536);
};

// Water quads of the window, from the two water states of a.
int water_quads(Arrays& a, const LandWindow& w, float wet) {
  std::vector<uint8_t> wetCells(HMAP_CELLS);
  std::vector<float> foam(HMAP_CELLS);
  // The state has to be built first, because the index builder reads nothing but the wet marks it
  // leaves. The weight 0.5 has no effect on the count, as wetness is judged from the two states.
  build_water_state(a.water.data(), a.tmpw.data(), 0.5f, wet, a.curw.data(), foam.data(), wetCells.data());
  return build_water_indices(w, wetCells.data(), a.indices.data());
}

// Quads of the window that lie within the drawing radius, fine region included. Water uses this
// count.
const int QUADS_IN_RADIUS = 52748;
// The same count without the 64 x 64 fine cells: 52748 - 4096.
const int COARSE_QUADS = 48652;

TEST(LandWindow, CameraCellRoundsHalvesUp) {
  const struct {
    float coord;
    int cell;
  } cases[] = {{5.5f, 6}, {-0.5f, 0}, {-0.51f, -1}, {255.5f, 256}, {5.49f, 5}, {0.0f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coord);
    EXPECT_EQ(camera_cell(c.coord), c.cell);
    // The negated coordinate goes in as z, so one case checks both axes with opposite signs.
    const LandWindow w = land_window(c.coord, -c.coord);
    EXPECT_EQ(w.cx, c.cell);
    EXPECT_EQ(w.x0, c.cell - 128);
    EXPECT_EQ(w.cz, camera_cell(-c.coord));
  }
}

TEST(LandWindow, HorizonBaseIsAMultipleOfFourBelow) {
  // The base moves in steps of four so that the 4-cell horizon grid stays on the same cells while
  // the camera moves. The step comes at cell 3, not 4: cells 0 and 2 give -384, cell 3 gives -380.
  const struct {
    int cell, base;
  } cases[] = {{0, -384}, {2, -384}, {3, -380}, {-1, -384}, {383, 0}, {386, 0}, {387, 4}};
  for (const auto& c : cases) EXPECT_EQ(horizon_base(c.cell), c.base) << c.cell;
}

TEST(LandGeometry, QuadCountsOfADryAWetAndAHalfWetWorld) {
  Arrays a;
  // The camera cell is (10, 251), so the window starts at x -118 and runs past the map edge on
  // both axes. The counts must not depend on that.
  const LandWindow w = land_window(10.2f, 250.7f);
  EXPECT_EQ(build_fine_instances(w, a.curh.data(), a.surface.data(), a.fine.data(), record_building), MAX_FINE);
  EXPECT_EQ(build_land_indices(w, a.surface.data(), a.indices.data(), record_building), COARSE_QUADS);
  EXPECT_EQ(water_quads(a, w, WET_HIGH), 0);
  for (Water& c : a.water) c.depth = 1.0f;
  // Water has no separate fine mesh, so its count covers the fine region too and exceeds the
  // land's by 4,096.
  EXPECT_EQ(water_quads(a, w, WET_HIGH), QUADS_IN_RADIUS);
  // Wet only in the previous step: still drawn.
  std::swap(a.water, a.tmpw);
  EXPECT_EQ(water_quads(a, w, WET_HIGH), QUADS_IN_RADIUS);
  // Exactly at the threshold counts as dry, at both qualities.
  for (Water& c : a.tmpw) c.depth = WET_LOW;
  // The comparison is strict, so a depth equal to the threshold is dry.
  EXPECT_EQ(water_quads(a, w, WET_LOW), 0);
  // The same depth is wet here because the high-quality threshold is the lower of the two.
  EXPECT_EQ(water_quads(a, w, WET_HIGH), QUADS_IN_RADIUS);
  EXPECT_EQ(building_calls.size(), 0u);
}

TEST(LandGeometry, OneWetCellDrawsTheFourQuadsAroundIt) {
  Arrays a;
  const LandWindow w = land_window(0.0f, 0.0f);  // window origin (-128, -128)
  // World cell (255, 3) is window column 127 (x = -1), row 131.
  a.water[hmap_index(255, 3)].depth = 0.5f;
  // A quad is drawn when at least one of its corners is wet, and an inner cell is a corner of four
  // quads.
  ASSERT_EQ(water_quads(a, w, WET_HIGH), 4);
  // The wet cell is window column 127, row 131. The first quad in row order starts one column and
  // one row before it, and its last corner v + 257 is the wet cell.
  const int v = 256 * 130 + 126;  // the quad whose far corner is the wet cell
  const uint16_t first[6] = {(uint16_t)v,       (uint16_t)(v + 256), (uint16_t)(v + 1),
                             (uint16_t)(v + 1), (uint16_t)(v + 256), (uint16_t)(v + 257)};
  for (int k = 0; k < 6; k++) EXPECT_EQ(a.indices[k], first[k]);
  // Index 18 opens the fourth quad, which starts at the wet cell itself.
  EXPECT_EQ(a.indices[18], 256 * 131 + 127);
}

TEST(LandGeometry, HouseCellsGoToTheBuildingHookInsteadOfLand) {
  const LandWindow w = land_window(100.0f, 40.0f);  // cx 100, cz 40; origin (-28, -88)
  // Fine cells are window columns and rows 95 to 158, so x 67 (67 + 28 = 95) and z 70 (70 + 88 =
  // 158) mark a corner of that region. Row 255 has no quad of its own because a quad needs the row
  // after it.
  const struct {
    const char* name;
    int x, z;  // unwrapped cell
    bool inFine;
    int calls;
  } cases[] = {
      {"fine region", 100, 40, true, 1},
      {"fine corner", 100 - 33, 40 + 30, true, 1},
      {"coarse, inside the radius", 100 + 60, 40, false, 1},
      {"coarse, across the edge", 100 - 120, 40, false, 1},
      {"outside the radius", -28, -88, false, 0},
      {"window row 255", 100, 40 + 127, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Arrays a;
    // A reference into the array, so that the pointer compare below proves the hook receives the
    // world's own cell. For x = -20 that is the wrapped column 236, while the reported x stays
    // -20.
    Surface& house = a.surface[hmap_index(c.x, c.z)];
    // Higher bits are set beside GT_HOUSE, so the builders must recognise a house with other data
    // in the flags.
    house.flags = GT_HOUSE | 5 << 11;
    building_calls.clear();
    const int fine = build_fine_instances(w, a.curh.data(), a.surface.data(), a.fine.data(), record_building);
    const int coarse = build_land_indices(w, a.surface.data(), a.indices.data(), record_building);
    EXPECT_EQ(fine, MAX_FINE - (c.inFine ? 1 : 0));
    EXPECT_EQ(coarse, COARSE_QUADS - (!c.inFine && c.calls ? 1 : 0));
    // The count spans both builders, so a house in the fine region must not be reported a second
    // time by the coarse one.
    ASSERT_EQ((int)building_calls.size(), c.calls);
    if (c.calls) {
      EXPECT_EQ(building_calls[0].cell, &house);
      EXPECT_EQ(building_calls[0].x, c.x);
      EXPECT_EQ(building_calls[0].z, c.z);
    }
    for (int i = 0; i < fine; i++) EXPECT_FALSE(a.fine[i].x == c.x && a.fine[i].z == c.z);
  }
  // The records point into arrays that no longer exist, and another test expects an empty list
  // whatever order the tests run in.
  building_calls.clear();
}

TEST(LandGeometry, VerticesCarryUnwrappedCoordinatesAndWrappedHeights) {
  Arrays a;
  // The height of a cell is its own index, so a height names the cell it was read from. Floats
  // hold these whole numbers exactly.
  for (int i = 0; i < HMAP_CELLS; i++) a.curh[i] = (float)i;
  const LandWindow w = land_window(2.0f, 254.6f);  // origin (-126, 127)
  std::vector<LandVertex> v(65536);
  build_land_vertices(w, a.curh.data(), v.data());
  EXPECT_EQ(v[0].x, -126);
  EXPECT_EQ(v[0].z, 127);
  EXPECT_EQ(v[0].height, (float)hmap_index(-126, 127));
  // The last vertex is 255 cells from the origin on both axes: -126 + 255 = 129 and 127 + 255 =
  // 382. Its coordinates stay unwrapped while z 382 reads the height of row 126.
  EXPECT_EQ(v[65535].x, 129);
  EXPECT_EQ(v[65535].z, 382);
  EXPECT_EQ(v[65535].height, (float)hmap_index(129, 382));
  build_fine_instances(w, a.curh.data(), a.surface.data(), a.fine.data(), record_building);
  const FineInstance& f = a.fine[0];  // window (95, 95): cell (-31, 222)
  EXPECT_EQ(f.x, -31);
  EXPECT_EQ(f.z, 222);
  // The corner order is x first, then z: (x, z), (x + 1, z), (x, z + 1), (x + 1, z + 1).
  const float corners[4] = {(float)hmap_index(-31, 222), (float)hmap_index(-30, 222), (float)hmap_index(-31, 223),
                            (float)hmap_index(-30, 223)};
  for (int k = 0; k < 4; k++) EXPECT_EQ(f.heights[k], corners[k]);
}

TEST(LandGeometry, WaterSurfaceRulesOfBothQualities) {
  // The centre cell (10, 10) at ground height 2; wet neighbours listed.
  const struct {
    const char* name;
    float depth;
    float neighbourSurface[2];  // ground + water of up to two wet neighbours (0: none)
    float high, low;
  } cases[] = {
      {"wet", 0.5f, {0, 0}, 2.5f, 2.4f},
      {"dry, lower wet neighbours", 0.0f, {1.0f, 1.5f}, 1.25f, 1.15f},
      {"dry, higher wet neighbour", 0.0f, {3.0f, 0}, 2.0f, 1.9f},
      {"dry, no wet neighbour", 0.0f, {0, 0}, 2.0f, 1.9f},
      {"wet only above the high threshold", 0.05f, {0, 0}, 2.05f, 1.9f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Arrays a;
    a.curh[hmap_index(10, 10)] = 2.0f;
    a.curw[hmap_index(10, 10)] = c.depth;
    // The pairs give cells (9, 10) and (11, 11), one beside the centre and one diagonal to it, so
    // both kinds of neighbour are covered.
    const int nx[2] = {9, 11}, nz[2] = {10, 11};
    for (int k = 0; k < 2; k++) {
      if (c.neighbourSurface[k] == 0.0f) continue;
      const int i = hmap_index(nx[k], nz[k]);
      // Half a unit of water on ground 0.5 lower gives the listed surface and is wet at both
      // qualities.
      a.curh[i] = c.neighbourSurface[k] - 0.5f;
      a.curw[i] = 0.5f;
    }
    std::vector<float> surface(HMAP_CELLS);
    build_water_surface(a.curh.data(), a.curw.data(), true, surface.data());
    EXPECT_FLOAT_EQ(surface[hmap_index(10, 10)], c.high);
    build_water_surface(a.curh.data(), a.curw.data(), false, surface.data());
    EXPECT_FLOAT_EQ(surface[hmap_index(10, 10)], c.low);
  }
}

TEST(LandGeometry, WaterSurfaceNeighboursWrapAcrossTheMapEdge) {
  Arrays a;
  // Ground 1 is above the neighbours' mean, so the cap does not hide the result. Both wet cells
  // are diagonal neighbours: (-1, -1) wraps to (255, 255) and (1, -1) to (1, 255).
  a.curh[hmap_index(0, 0)] = 1.0f;
  a.curh[hmap_index(255, 255)] = -3.0f;
  a.curw[hmap_index(255, 255)] = 1.0f;
  a.curh[hmap_index(1, 255)] = -1.0f;
  a.curw[hmap_index(1, 255)] = 1.0f;
  std::vector<float> surface(HMAP_CELLS);
  build_water_surface(a.curh.data(), a.curw.data(), true, surface.data());
  EXPECT_EQ(surface[hmap_index(0, 0)], -1.0f);  // the mean of -2 and 0
  EXPECT_EQ(surface[hmap_index(2, 0)], 0.0f);   // next to (1, 255) only, whose surface is its own ground
  EXPECT_EQ(surface[hmap_index(3, 0)], 0.0f);   // no wet neighbour
}

TEST(LandGeometry, WaterVerticesCarryFoamAndBlendedFlow) {
  Arrays a;
  std::vector<vec4f> cur(HMAP_CELLS, vec4f(4.0f, 8.0f, 12.0f, 16.0f)), prev(HMAP_CELLS, v_zero());
  std::vector<float> foam(HMAP_CELLS, 0.0f);
  foam[hmap_index(0, 0)] = 0.75f;
  // With the origin at (0, 0) a vertex index equals its cell index, so vertex 257 is cell (1, 1).
  const LandWindow w = land_window(128.0f, 128.0f);  // origin (0, 0)
  std::vector<WaterVertexHigh> high(65536);
  build_water_vertices_high(w, a.curh.data(), a.curw.data(), foam.data(), cur.data(), prev.data(), 0.25f, high.data());
  EXPECT_EQ(high[0].foam, 0.75f);
  // Flow is blended from prev to cur by 0.25: 0 + (4 - 0) * 0.25 = 1, and the last element gives
  // 16 * 0.25 = 4.
  EXPECT_EQ(high[0].flow[0], 1.0f);
  EXPECT_EQ(high[0].flow[3], 4.0f);
  EXPECT_EQ(high[257].x, 1);
  EXPECT_EQ(high[257].z, 1);
  std::vector<WaterVertexLow> low(65536);
  build_water_vertices_low(w, a.curh.data(), a.curw.data(), foam.data(), low.data());
  EXPECT_EQ(low[0].foam, 0.75f);
  // Ground and water are 0 here, so what remains is the drop that low quality applies to its
  // surface.
  EXPECT_FLOAT_EQ(low[1].surface, -LOW_WATER_DROP);
}

TEST(LandGeometry, HorizonRingAndCurvatureDrop) {
  std::vector<uint16_t> indices(218886);
  // A full grid of 191 * 191 quads would be 36,481. The ring leaves out 3,024 of them, so the
  // buffer, sized for the full grid, is not filled.
  EXPECT_EQ(build_horizon_indices(indices.data()), 33457);
  Arrays a;
  std::vector<LandVertex> v(HORIZON_SIDE * HORIZON_SIDE);
  const LandWindow w = land_window(0.0f, 0.0f);
  build_horizon_vertices(w, 0.0f, 0.0f, a.curh.data(), a.curw.data(), v.data());
  // Horizon vertices are 4 cells apart from base -384, so row 96 is z = -384 + 4 * 96 = 0 and
  // column 64 is x = -128.
  const LandVertex& edge = v[96 * HORIZON_SIDE + 0];  // (-384, 0): 384 away
  EXPECT_EQ(edge.x, -384);
  EXPECT_EQ(edge.z, 0);
  EXPECT_EQ(edge.height, -128.0f);
  EXPECT_EQ(v[96 * HORIZON_SIDE + 64].height, 0.0f);  // (-128, 0): no drop yet
  a.curh[hmap_index(-128, 0)] = 3.0f;
  a.curw[hmap_index(-128, 0)] = 0.5f;
  build_horizon_vertices(w, 0.0f, 0.0f, a.curh.data(), a.curw.data(), v.data());
  // The horizon height includes the water: 3.0 + 0.5. The cell is written through its wrapped
  // index and read back at the unwrapped x -128.
  EXPECT_EQ(v[96 * HORIZON_SIDE + 64].height, 3.5f);
}

TEST(LandGeometry, WaterStateBlendsDepthAndFoamAndMarksWetCells) {
  Arrays a;
  a.tmpw[7] = Water{1.0f, 0.0f, 0.0f, 0.2f};
  a.water[7] = Water{3.0f, 9.0f, 9.0f, 0.6f};
  a.tmpw[9].depth = 0.5f;    // wet only before
  a.water[10].depth = 0.5f;  // wet only now
  a.water[11].depth = 0.1f;  // at the threshold: dry
  std::vector<float> foam(HMAP_CELLS);
  std::vector<uint8_t> wet(HMAP_CELLS);
  // Cell 7 blends from the previous step by 0.25: depth 1 + (3 - 1) * 0.25 = 1.5 and foam 0.2 +
  // 0.4 * 0.25 = 0.3.
  build_water_state(a.water.data(), a.tmpw.data(), 0.25f, 0.1f, a.curw.data(), foam.data(), wet.data());
  EXPECT_EQ(a.curw[7], 1.5f);
  EXPECT_FLOAT_EQ(foam[7], 0.3f);
  EXPECT_EQ(a.curw[8], 0.0f);
  const uint8_t expected[6] = {1, 0, 1, 1, 0, 0};  // cells 7-12
  for (int k = 0; k < 6; k++) EXPECT_EQ(wet[7 + k], expected[k]) << 7 + k;
}

// ---- flow coordinates ----

TEST(Flow, AdvectionFollowsTheCellCentredVelocity) {
  std::vector<vec4f> before(HMAP_CELLS), after(HMAP_CELLS);
  std::vector<Water> water(HMAP_CELLS, Water{0, 0, 0, 0});
  // The start value of a cell is (x, z, z, x): the first pair holds the coordinates in order, the
  // second holds them swapped.
  init_flow(before.data());
  advect_flow(before.data(), after.data(), water.data(), 0.05f);
  // The stride 997 is odd, so the samples fall on changing columns as well as rows without testing
  // all 65,536 cells.
  for (int i = 0; i < HMAP_CELLS; i += 997) {
    EXPECT_EQ(after[i].x, before[i].x);
    EXPECT_EQ(after[i].w, before[i].w);
  }
  // One cell per second toward +x: each element takes the value 0.05 cells behind.
  for (Water& w : water) w.flowX = 1.0f;
  advect_flow(before.data(), after.data(), water.data(), 0.05f);
  const vec4f e = after[hmap_index(40, 7)];
  EXPECT_FLOAT_EQ(e.x, 39.95f);
  EXPECT_FLOAT_EQ(e.y, 7.0f);
  EXPECT_FLOAT_EQ(e.w, 39.95f);
  // The velocity is the mean of the cell's two faces along z.
  for (Water& w : water) w.flowX = 0.0f;
  // Cell 7 lies between faces 6 and 7 and cell 6 between faces 5 and 6, so this one face gives
  // both a mean of (2 + 0) / 2 = 1. At 0.05 s each therefore moves by 0.05.
  water[hmap_index(40, 6)].flowZ = 2.0f;
  advect_flow(before.data(), after.data(), water.data(), 0.05f);
  EXPECT_FLOAT_EQ(after[hmap_index(40, 7)].y, 6.95f);
  EXPECT_FLOAT_EQ(after[hmap_index(40, 6)].y, 5.95f);
}

TEST(Flow, ReseedTurnsAboutTheCameraCellWithTheSeamOpposite) {
  std::vector<vec4f> flow(HMAP_CELLS);
  init_flow(flow.data());
  // The camera cell maps to 128 plus the offsets. Cell 137 is 127 further on and gives 255.5, and
  // cell 138 wraps round to 0.5, which puts the seam as far from the camera as the map allows.
  reseed_flow_pair(flow.data(), 1, 10, 20, 0.0f, 0.5f, 0.25f);
  EXPECT_EQ(flow[hmap_index(10, 20)].z, 128.5f);
  EXPECT_EQ(flow[hmap_index(10, 20)].w, 128.25f);
  EXPECT_EQ(flow[hmap_index(137, 20)].z, 255.5f);  // the seam, 128 cells away
  EXPECT_EQ(flow[hmap_index(138, 20)].z, 0.5f);
  EXPECT_EQ(flow[hmap_index(10, 20)].x, 10.0f);  // the first pair stays
  // Cell (11, 20) is (129, 128) before the turn, and a quarter turn makes it (128, -129). The
  // float angle is not exactly a right angle, hence the tolerance.
  reseed_flow_pair(flow.data(), 0, 10, 20, 1.5707963f, 0.0f, 0.0f);
  EXPECT_NEAR(flow[hmap_index(11, 20)].x, 128.0f, 1e-4f);  // c sin + r cos, turned a quarter
  EXPECT_NEAR(flow[hmap_index(11, 20)].y, -129.0f, 1e-4f);
}

TEST(Flow, WeightOfTheSecondPair) {
  const struct {
    int phase;
    float alpha, weight;
  } cases[] = {{0, 0.0f, 0.0f}, {20, 0.0f, 1.0f}, {39, 1.0f, 0.0f}, {10, 0.0f, 0.5f}, {30, 0.5f, 0.475f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(flow_weight(c.phase, c.alpha), c.weight) << c.phase;
}

class FlowSteps : public testing::Test {
 protected:
  int savedQuality = 0;
  void SetUp() override {
    savedQuality = gfx_quality;
    HeightmapData::reset();
    init_flow(flowUV[0]);
    init_flow(flowUV[1]);
    flowIndex = 0;
    cur_view_itm = matrix_identity();
  }
  void TearDown() override { gfx_quality = savedQuality; }
  static bool pair_is_start(const vec4f* flow, int pair) {
    for (int z = 0; z < HMAP_SIZE; z++)
      for (int x = 0; x < HMAP_SIZE; x++) {
        const vec4f e = flow[hmap_index(x, z)];
        // The second pair is stored swapped, z before x. Exact compares work because the start
        // values are whole numbers.
        const float a = pair ? e.z : e.x, b = pair ? e.w : e.y;
        if (a != (pair ? (float)z : (float)x) || b != (pair ? (float)x : (float)z)) return false;
      }
    return true;
  }
};

TEST_F(FlowSteps, EachPairIsReseededOnItsOwnStep) {
  gfx_quality = 1;
  const struct {
    int phaseBefore, phaseAfter;
    bool firstKept, secondKept;
  } cases[] = {{18, 19, true, true}, {19, 20, false, true}, {39, 0, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phaseBefore);
    // The previous case left moved coordinates and a flipped index, so the flow state is set up
    // again before the next one.
    SetUp();
    flowPhase = c.phaseBefore;
    const uint64_t seed = game_rnd_seed;
    update(0.05f);
    EXPECT_EQ(flowIndex, 1);
    EXPECT_EQ(flowPhase, c.phaseAfter);
    // The water is still, so advection copies the coordinates exactly and any difference from the
    // start comes from a re-seed. The index flipped from 0 to 1, which makes flowUV[1] the new
    // buffer.
    EXPECT_EQ(pair_is_start(flowUV[1], 0), c.firstKept);
    EXPECT_EQ(pair_is_start(flowUV[1], 1), c.secondKept);
    EXPECT_EQ(game_rnd_seed != seed, !(c.firstKept && c.secondKept));  // three draws per re-seed
    EXPECT_TRUE(dirty);
  }
}

TEST_F(FlowSteps, LowQualityOnlyFlipsTheIndex) {
  gfx_quality = 0;
  flowPhase = 19;
  // With advection running, this velocity would move the coordinates near cell (3, 3). Phase 19
  // would likewise bring a re-seed on the next step at high quality.
  HeightmapData::water[3][3].flowX = 5.0f;
  update(0.05f);
  update(0.05f);
  update(0.05f);
  // Three updates are an odd number, so the index ends at 1. An even number would return it to 0
  // and hide a missing flip.
  EXPECT_EQ(flowIndex, 1);
  EXPECT_EQ(flowPhase, 19);
  EXPECT_TRUE(pair_is_start(flowUV[0], 0) && pair_is_start(flowUV[0], 1));
  EXPECT_TRUE(pair_is_start(flowUV[1], 0) && pair_is_start(flowUV[1], 1));
}

}  // namespace
