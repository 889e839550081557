/*
 * Files boxes into the proximity grid and checks which bin each object lands in and which bins a
 * query lists. Bins 0 to 1023 are 8-unit fine cells, 32 to an axis; 1024 to 1279 are 16-unit
 * coarse cells, 16 to an axis and shifted by 4; 1280 takes whatever fits neither. Both grids wrap
 * every 256 units. The fixture owns the objects while the global bins hold pointers to them, so
 * each test ends by removing its objects. A randomised run then compares queries with a
 * brute-force overlap test.
 */
#include "game/proximity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

namespace {

vec4f box(float x0, float z0, float x1, float z1) { return vec4f(x0, z0, x1, z1); }

// Boxes that land in a chosen bin: inside one fine cell; across a fine edge
// but inside one coarse cell; across a coarse edge.
vec4f fine_box(int cx, int cz) { return box(cx * 8.0f + 1.0f, cz * 8.0f + 1.0f, cx * 8.0f + 7.0f, cz * 8.0f + 7.0f); }
vec4f coarse_box(int cx, int cz) {
  // For cell 0 this spans 6..10: it crosses the fine edge at 8 but stays inside the coarse cell
  // -4..12.
  return box(cx * 16.0f + 6.0f, cz * 16.0f + 6.0f, cx * 16.0f + 10.0f, cz * 16.0f + 10.0f);
}
vec4f global_box() { return box(0.0f, 0.0f, 100.0f, 100.0f); }

// The bins are global; every test leaves them as it found them, empty.
struct ProximityTest : testing::Test {
  // A deque, because the bins keep pointers to these objects and emplace_back on a vector could
  // move them.
  std::deque<GameObj> objects;

  GameObj* filed(vec4f b) {
    objects.emplace_back();
    update_proximity(&objects.back(), b);
    return &objects.back();
  }

  void TearDown() override {
    for (GameObj& o : objects) remove_proximity_object(&o);
    for (int b = 0; b < PROXIMITY_BIN_COUNT; b++) ASSERT_EQ(proximity[b].count, 0) << "bin " << b;
  }

  std::vector<int> query(vec4f b, bool noGlobal = false) {
    ProximityQuery q;
    // Junk cursor values, so the checks below prove that proximityQuery itself sets them to 0 and
    // -1.
    q.binCursor = 7;
    q.objCursor = 7;
    q.proximityQuery(b, noGlobal);
    EXPECT_EQ(q.binCursor, 0);
    EXPECT_EQ(q.objCursor, -1);
    return std::vector<int>(q.bins.begin(), q.bins.end());
  }
};

std::vector<GameObj*> bin_contents(int b) { return std::vector<GameObj*>(proximity[b].begin(), proximity[b].end()); }

int occurrences(const std::vector<int>& bins, int b) {
  int n = 0;
  for (int x : bins) n += x == b;
  return n;
}

}  // namespace

TEST_F(ProximityTest, BoxGoesToItsFineCoarseOrGlobalBin) {
  const float below8 = std::nextafter(8.0f, 0.0f), below16 = std::nextafter(16.0f, 0.0f);
  const float below12 = std::nextafter(12.0f, 0.0f);
  const float inf = INFINITY, nan = NAN;
  struct Case {
    vec4f b;
    int bin;
  };
  // A fine bin is z cell * 32 + x cell, so z = 9..15 gives 1 * 32 + 0 = 32, and z cell -1 wraps to
  // 31, giving 31 * 32 = 992. The 0..256 box has both ends in fine cell 0 after wrapping, yet must
  // be global: a box's ends have to be compared before the wrap.
  const Case cases[] = {
      {box(1, 1, 7, 7), 0},
      {box(9, 1, 15, 7), 1},
      {box(1, 9, 7, 15), 32},
      {box(6, 1, 10, 7), 1024},  // across fine x = 8, inside coarse x -4..12
      {box(10, 1, 14, 7), 1},
      {box(2, 2, 14, 14), 1280},  // across the coarse edge at 12
      {box(257, 1, 263, 7), 0},   // one wrap further
      {box(-7, 1, -1, 7), 31},
      {box(1, -7, 7, -1), 992},
      {box(-12, 1, -5, 7), 1024 + 15},  // coarse cell -1 wraps to 15
      {box(12, 1, 20, 7), 1025},
      {box(8, 0, 8, 0), 1},  // a cell edge belongs to the upper cell
      {box(below8, 0, below8, 0), 0},
      {box(below16, 0, below16, 0), 2},  // within rounding of the edge: the upper cell
      {box(below12, 0, below12, 0), 1},
      {box(4, 0, below12, 0), 1024},
      {box(4, 0, 12, 0), 1280},
      {box(0, 0, 256, 0), 1280},
      {box(nan, 1, 7, 7), 1280},
      {box(-inf, 1, inf, 7), 1280},
      {box(1e12f, 1, 1e12f, 7), 1280},
  };
  for (const Case& c : cases) {
    GameObj* o = filed(c.b);
    EXPECT_EQ(o->proximityBin, c.bin) << c.b.x << "," << c.b.y << "," << c.b.z << "," << c.b.w;
    EXPECT_EQ(proximity_bin_index(c.b), c.bin);
    // A newly filed object is appended, so it must be the last in its bin.
    ASSERT_EQ(bin_contents(c.bin).back(), o);
  }
}

TEST_F(ProximityTest, MovingWithinABinKeepsTheBinsOrder) {
  GameObj* a = filed(fine_box(0, 0));
  GameObj* b = filed(fine_box(0, 0));
  GameObj* c = filed(fine_box(0, 0));
  // The new box is still in fine cell 0. Removing and refiling the object would have left c, b, a
  // instead.
  update_proximity(a, box(2, 2, 3, 3));
  EXPECT_EQ(bin_contents(0), (std::vector<GameObj*>{a, b, c}));
}

TEST_F(ProximityTest, MovingOutOfABinMovesTheLastIntoItsPlace) {
  GameObj* a = filed(fine_box(0, 0));
  GameObj* b = filed(fine_box(0, 0));
  GameObj* c = filed(fine_box(0, 0));
  update_proximity(a, fine_box(3, 4));
  // Removal fills the hole with the bin's last entry, so c takes a's place and the order of the
  // rest is not kept.
  EXPECT_EQ(bin_contents(0), (std::vector<GameObj*>{c, b}));
  EXPECT_EQ(bin_contents(4 * 32 + 3), (std::vector<GameObj*>{a}));
  EXPECT_EQ(a->proximityBin, 4 * 32 + 3);
  remove_proximity_object(b);
  EXPECT_EQ(bin_contents(0), (std::vector<GameObj*>{c}));
  EXPECT_EQ(b->proximityBin, -1);
}

TEST_F(ProximityTest, BinNumbersThatNameNoBinAreNeverUsedAsIndexes) {
  GameObj* resident = filed(fine_box(0, 0));
  // 1281 is one past the global bin, the first number too large to be an index.
  for (int bad : {-1, -7, 1281, 5000, INT_MIN}) {
    objects.emplace_back();
    GameObj* o = &objects.back();
    o->proximityBin = bad;
    remove_proximity_object(o);
    // A number that names no bin is left as it was; -1 is written only when the number was a real
    // bin, as the next test shows.
    EXPECT_EQ(o->proximityBin, bad);
    update_proximity(o, fine_box(0, 0));  // an object whose field was never set
    EXPECT_EQ(o->proximityBin, 0);
    EXPECT_EQ(bin_contents(0).back(), o);
  }
  EXPECT_EQ(bin_contents(0).front(), resident);
  // The resident plus one object for each of the five bad numbers.
  EXPECT_EQ(proximity[0].count, 6);
  remove_proximity_object(nullptr);
  update_proximity(nullptr, fine_box(0, 0));
  EXPECT_EQ(proximity[0].count, 6);
}

TEST_F(ProximityTest, RemovingAnObjectMissingFromItsBinLeavesTheBinAlone) {
  GameObj* resident = filed(fine_box(1, 0));
  objects.emplace_back();
  GameObj* stray = &objects.back();
  // Claims bin 1 without being in it, so the search through that bin finds nothing to take out.
  stray->proximityBin = 1;
  remove_proximity_object(stray);
  EXPECT_EQ(stray->proximityBin, -1);
  EXPECT_EQ(bin_contents(1), (std::vector<GameObj*>{resident}));
}

TEST_F(ProximityTest, QueryListsNonEmptyBinsFineThenCoarseThenGlobal) {
  filed(fine_box(1, 1));
  filed(fine_box(0, 0));
  filed(fine_box(5, 5));  // outside the query
  filed(coarse_box(1, 1));
  filed(coarse_box(0, 0));
  filed(global_box());
  const vec4f q = box(1, 1, 15, 15);  // fine cells 0..1, coarse cells 0..1 on both axes
  // Within each grid the order is by row: 33 is fine cell (1, 1), 1 * 32 + 1, and 1041 is coarse
  // cell (1, 1), 1024 + 16 + 1. Empty cells in the range, such as fine bin 1, are not listed.
  EXPECT_EQ(query(q), (std::vector<int>{0, 33, 1024, 1041, 1280}));
  EXPECT_EQ(query(q, true), (std::vector<int>{0, 33, 1024, 1041}));
  EXPECT_EQ(query(box(200, 200, 201, 201)), (std::vector<int>{1280}));
}

TEST_F(ProximityTest, QueryAcrossTheMapEdgeWraps) {
  for (int c : {0, 31})
    for (int r : {0, 31}) filed(fine_box(c, r));
  filed(coarse_box(0, 0));
  filed(coarse_box(15, 15));
  // Fine cells 31..32 and coarse cells 15..16 on both axes, rows first.
  const std::vector<int> expected = {1023, 992, 31, 0, 1279, 1024};
  EXPECT_EQ(query(box(250, 250, 262, 262)), expected);
  // The same place one wrap lower: fine cells -1..0 and coarse cells -1..0 wrap to the same bins
  // in the same order.
  EXPECT_EQ(query(box(-6, -6, 6, 6)), expected);
}

TEST_F(ProximityTest, QueryBoxesWiderThanTheMapAreCappedAtTwoWraps) {
  filed(fine_box(0, 0));
  filed(fine_box(17, 9));
  filed(coarse_box(3, 12));
  filed(global_box());
  // x = 0..300 covers fine cells 0..37, and cell 32 wraps to 0, so bin 0 is listed twice. Callers
  // of a wide query can therefore meet an object more than once.
  EXPECT_EQ(occurrences(query(box(0, 1, 300, 7)), 0), 2);
  const float inf = INFINITY, nan = NAN;
  for (vec4f q : {box(-1e9f, -1e9f, 1e9f, 1e9f), box(-inf, -inf, inf, inf), box(nan, nan, nan, nan),
                  box(-3e38f, -600, 3e38f, 600)}) {
    std::vector<int> bins = query(q);
    // Two wraps on each axis list each of the three filed cells 2 * 2 = 4 times, and the global
    // bin comes once: 3 * 4 + 1 = 13. A NaN box must act like an unbounded one.
    EXPECT_EQ(bins.size(), 13u) << q.x;
    EXPECT_EQ(occurrences(bins, 0), 4) << q.x;
    EXPECT_EQ(occurrences(bins, 9 * 32 + 17), 4) << q.x;
    EXPECT_EQ(occurrences(bins, 1024 + 12 * 16 + 3), 4) << q.x;
    EXPECT_EQ(bins.back(), 1280);
  }
}

TEST_F(ProximityTest, InvertedQueryBoxListsOnlyTheGlobalBin) {
  filed(fine_box(0, 0));
  filed(coarse_box(0, 0));
  filed(global_box());
  // Inverted within one cell as well as across cells.
  EXPECT_EQ(query(box(7, 1, 1, 7)), (std::vector<int>{1280}));
  EXPECT_EQ(query(box(15, 1, 1, 7)), (std::vector<int>{1280}));
  EXPECT_EQ(query(box(1, 7, 7, 1), true), (std::vector<int>{}));
}

namespace {

bool overlaps_on_torus(vec4f a, vec4f b) {
  // Three wraps either way are enough for the ranges used below: boxes start at -300 or more and
  // queries end at 700 or less, and -300 + 4 * 256 = 724 is already past that.
  auto axis = [](float a0, float a1, float b0, float b1) {
    for (int k = -3; k <= 3; k++)
      if (a0 + 256.0f * k <= b1 && b0 <= a1 + 256.0f * k) return true;
    return false;
  };
  return axis(a.x, a.z, b.x, b.z) && axis(a.y, a.w, b.y, b.w);
}

}  // namespace

// Objects moving about and leaving, checked against what the bins must hold
// and against every query finding each object whose box overlaps it.
TEST_F(ProximityTest, FilingStaysConsistentAndQueriesFindEveryOverlap) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> pos(-300.0f, 600.0f), objSize(0.0f, 20.0f), querySize(0.0f, 100.0f);
  std::uniform_int_distribution<int> pick(0, 199);
  std::vector<vec4f> boxes(200);
  auto random_box = [&](float size) {
    float x = pos(rng), z = pos(rng);
    return box(x, z, x + size, z + size * 0.5f);
  };
  for (int i = 0; i < 200; i++) {
    // boxes[i] belongs to objects[i]; the two must stay in step for the overlap check.
    boxes[i] = random_box(objSize(rng));
    filed(boxes[i]);
  }
  for (int step = 0; step < 400; step++) {
    int i = pick(rng);
    GameObj* o = &objects[i];
    if (step % 7 == 0) {
      // The object may be out already, which does nothing. Its entry in boxes goes stale until a
      // later step files it again, so the checks look at proximityBin first.
      remove_proximity_object(o);
    } else {
      boxes[i] = random_box(objSize(rng));
      update_proximity(o, boxes[i]);
    }
    if (step % 20 != 0) continue;
    std::vector<int> seen(200, 0);
    for (int b = 0; b < PROXIMITY_BIN_COUNT; b++)
      for (GameObj* p : proximity[b]) {
        int k =
            (int)(std::find_if(objects.begin(), objects.end(), [&](GameObj& x) { return &x == p; }) - objects.begin());
        ASSERT_EQ(p->proximityBin, b);
        seen[k]++;
      }
    // A filed object is in exactly one bin, once; a removed one is in none.
    for (int k = 0; k < 200; k++) ASSERT_EQ(seen[k], objects[k].proximityBin >= 0 ? 1 : 0) << k;
    for (int n = 0; n < 20; n++) {
      vec4f q = random_box(querySize(rng));
      std::vector<int> bins = query(q);
      std::vector<bool> found(200, false);
      for (int b : bins) {
        ASSERT_GT(proximity[b].count, 0);
        for (GameObj* p : proximity[b])
          found[std::find_if(objects.begin(), objects.end(), [&](GameObj& x) { return &x == p; }) - objects.begin()] =
              true;
      }
      // Checked one way only: a query may list bins whose objects do not overlap the box, but it
      // may not miss one that does.
      for (int k = 0; k < 200; k++) {
        if (objects[k].proximityBin >= 0 && overlaps_on_torus(boxes[k], q)) {
          ASSERT_TRUE(found[k]) << "object " << k << " missed by query " << step << "/" << n;
        }
      }
    }
  }
}
