/*
 * Checks the walk over a 256 by 256 map in square cells and the visitor that scatters random
 * points in a cell. walk_map_grid reports cells to an IWalkMapGrid; GenMapCellPoints is such a
 * visitor and passes its points on to a sink, and recording classes stand in at both ends. The
 * random numbers come from the global state game_rnd_seed, which the tests set before a visit,
 * while a local copy of the generator predicts or reverses that state.
 */
#include "game/mapGridWalk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/rnd.h"

namespace {

struct Cell {
  float x, z, size;
  // Exact comparison works because the coordinates and sizes here are multiples of powers of two
  // that a float holds without rounding.
  bool operator==(const Cell& o) const { return x == o.x && z == o.z && size == o.size; }
};

std::ostream& operator<<(std::ostream& os, const Cell& c) {
  return os << "(" << c.x << ", " << c.z << ", " << c.size << ")";
}

struct RecordingWalker : IWalkMapGrid {
  std::vector<Cell> cells;
  void on_map_grid_walk(float x, float z, float size) override { cells.push_back({x, z, size}); }
};

struct Point {
  float x, z;
};

struct RecordingSink : IMapPointSink {
  std::vector<Point> points;
  void addPoint(float x, float z) override { points.push_back({x, z}); }
};

const uint64_t LCG_MUL = 6364136223846793005ull, LCG_ADD = 1442695040888963407ull;

uint64_t lcg_next(uint64_t s) { return s * LCG_MUL + LCG_ADD; }

// The state one step before s (the multiplier is odd, so it has an inverse).
uint64_t lcg_prev(uint64_t s) {
  uint64_t inv = LCG_MUL;
  // An odd number is its own inverse modulo 8, so the start has 3 correct bits and each round
  // doubles them: 6, 12, 24, 48, 96. Five rounds cover 64 bits and the sixth changes nothing.
  for (int i = 0; i < 6; i++) inv *= 2 - LCG_MUL * inv;
  return (s - LCG_ADD) * inv;
}

}  // namespace

TEST(WalkMapGrid, VisitsTheCellsOfALevelRowByRow) {
  struct Case {
    int level;
    size_t calls;
    std::vector<Cell> first;
  };
  // A cell's edge is 2 to the power of the level, capped at 256, so level 3 gives edge 8 and 32
  // cells per side. Far below zero, as with -9, nothing is visited.
  const Case cases[] = {
      {8, 1, {{0, 0, 256}}},
      {100, 1, {{0, 0, 256}}},
      {7, 4, {{0, 0, 128}, {128, 0, 128}, {0, 128, 128}, {128, 128, 128}}},
      {3, 32 * 32, {{0, 0, 8}, {8, 0, 8}}},
      {0, 65536, {{0, 0, 1}, {1, 0, 1}}},
      {-1, 262144, {{0, 0, 0.5f}, {0.5f, 0, 0.5f}}},
      {-2, 1024 * 1024, {{0, 0, 0.25f}, {0.25f, 0, 0.25f}}},
      {-9, 0, {}},
      {INT_MIN, 0, {}},
  };
  for (const Case& c : cases) {
    RecordingWalker w;
    walk_map_grid(c.level, w);
    ASSERT_EQ(w.cells.size(), c.calls) << "level " << c.level;
    for (size_t i = 0; i < c.first.size(); i++)
      EXPECT_EQ(w.cells[i], c.first[i]) << "level " << c.level << " call " << i;
    if (c.calls == 0) continue;
    // Every cell in order: z in the outer loop, x increasing within a row.
    const int perSide = (int)std::lround(std::sqrt((double)c.calls));
    const float edge = 256.0f / (float)perSide;
    for (size_t i = 0; i < c.calls; i++) {
      const Cell expected = {(float)(i % perSide) * edge, (float)(i / perSide) * edge, edge};
      ASSERT_EQ(w.cells[i], expected) << "level " << c.level << " call " << i;
    }
  }
}

TEST(GenMapCellPoints, DrawsTwoNumbersPerPointAndRepeatsFromTheSameState) {
  for (int count : {-1, 0, 1, 3}) {
    RecordingSink first, second;
    game_rnd_seed = 99;
    GenMapCellPoints gen(&first, count);
    IWalkMapGrid& visitor = gen;
    visitor.on_map_grid_walk(16.0f, 32.0f, 8.0f);
    uint64_t expectedState = 99;
    // Count 3 advances the state six times; a count of 0 or -1 skips this loop and must leave the
    // seed at 99.
    for (int i = 0; i < 2 * count; i++) expectedState = lcg_next(expectedState);
    EXPECT_EQ(game_rnd_seed, expectedState) << count;
    ASSERT_EQ(first.points.size(), (size_t)(count > 0 ? count : 0));
    for (const Point& p : first.points) {
      EXPECT_TRUE(p.x >= 16.0f && p.x <= 24.0f) << p.x;
      EXPECT_TRUE(p.z >= 32.0f && p.z <= 40.0f) << p.z;
    }
    game_rnd_seed = 99;
    gen.sink = &second;
    visitor.on_map_grid_walk(16.0f, 32.0f, 8.0f);
    ASSERT_EQ(second.points.size(), first.points.size());
    for (size_t i = 0; i < first.points.size(); i++) {
      EXPECT_EQ(second.points[i].x, first.points[i].x);
      EXPECT_EQ(second.points[i].z, first.points[i].z);
    }
  }
}

// Each point is the exact corner + size * draw / 2^32, rounded to float once.
TEST(GenMapCellPoints, PointsAreRoundedOnceFromTheExactValue) {
  struct Case {
    int draw;  // 0: the x draw, 1: the z draw
    uint32_t u;
    float corner, size, expected;
  };
  // With u = 0x80000101 the exact value is 1.5 + 257/2^32. Floats there are 512/2^32 apart, so it
  // lies just past the midpoint and goes up. Rounding u to float first would leave 256/2^32, a tie
  // that goes to 1.5.
  const Case cases[] = {
      {0, 0xFFFFFFFFu, 255.0f, 1.0f, 256.0f},  // rounds up onto the cell's far edge
      {1, 0xFFFFFFFFu, 255.0f, 1.0f, 256.0f},
      {0, 0x80000101u, 1.0f, 1.0f, std::nextafter(1.5f, 2.0f)},  // two roundings would give 1.5
      {1, 0x80000101u, 1.0f, 1.0f, std::nextafter(1.5f, 2.0f)},
      {0, 1u, 0.0f, 256.0f, 0x1p-24f},
      {0, 0u, 37.0f, 0.5f, 37.0f},
  };
  for (const Case& c : cases) {
    // The state whose draw number c.draw has c.u as its high bits.
    uint64_t state = (uint64_t)c.u << 32;
    // The generator steps the state before taking a number, so the x draw needs one step back and
    // the z draw two.
    for (int i = 0; i <= c.draw; i++) state = lcg_prev(state);
    game_rnd_seed = state;
    RecordingSink sink;
    GenMapCellPoints gen(&sink, 1);
    gen.on_map_grid_walk(c.corner, c.corner, c.size);
    ASSERT_EQ(sink.points.size(), 1u);
    const float got = c.draw == 0 ? sink.points[0].x : sink.points[0].z;
    EXPECT_EQ(got, c.expected) << "draw " << c.draw << " u " << c.u;
  }
}
