/*
 * Exercises a fixed pool of trails, first its bookkeeping and then the vertices it draws. A trail
 * is named by its slot index, free slots are chained from the global trail_free_head, and each
 * slot keeps a 16-point ring with the newest point at head. Points are added, update_trails moves
 * them one step and shortens stopped trails, and draw_trails interpolates between prevPos and pos.
 * The pool is global, so the pool tests reset it before and after each run. The drawing tests
 * capture what the common vertex writer flushes.
 */
#include "game/trailFx.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "tests/game/fx_fixture.h"

namespace {

const vec4f ZERO = vec4f(0.0f, 0.0f, 0.0f, 0.0f);
// Offset from a point to one edge of the ribbon; drawing uses both signs, so a segment at y 0
// spans -0.5 to 0.5.
const vec4f SIDE = vec4f(0.0f, 0.5f, 0.0f, 0.0f);

vec4f at(float x, float y = 0.0f, float z = 0.0f) { return vec4f(x, y, z, 1.0f); }

class TrailPool : public ::testing::Test {
 protected:
  // Resetting on both sides keeps slot numbers predictable here and leaves no live trail for other
  // tests that share the pool.
  void SetUp() override { reset_trails(); }
  void TearDown() override { reset_trails(); }

  static int add(D3dColor c = 0xFFFFFFFFu, vec4f pos = at(10.0f)) { return add_trail_fx(pos, ZERO, SIDE, 1.0f, c); }
};

TEST(TrailPoolBeforeReset, AddTrailGivesMinusOne) {
  // The pool is built by the first reset; a trail asked for earlier has no slot.
  const int saved = trail_free_head;
  // An empty free list imitates the state before the first reset, whichever tests ran earlier.
  // EXPECT rather than ASSERT below lets the test go on to restore the head.
  trail_free_head = -1;
  EXPECT_EQ(add_trail_fx(at(1.0f), ZERO, SIDE, 1.0f, 0u), -1);
  trail_free_head = saved;
}

TEST_F(TrailPool, FullPoolGivesMinusOneAndAKilledSlotIsReusedFirst) {
  for (int i = 0; i < MAX_TRAILS; i++) ASSERT_EQ(add(), i);
  EXPECT_EQ(add(), -1);
  kill_trail_fx(7);
  EXPECT_EQ(add(), 7);
  kill_trail_fx(3);
  kill_trail_fx(9);
  EXPECT_EQ(add(), 9);  // last killed, first reused
  EXPECT_EQ(add(), 3);
  EXPECT_EQ(add(), -1);
}

TEST_F(TrailPool, BadAndStaleHandlesAreIgnoredByEveryOperation) {
  const int live = add(0xFF0000FFu);
  const int dead = add();
  kill_trail_fx(dead);
  const int freeHead = trail_free_head;
  // -1 and MAX_TRAILS sit just outside the valid range, the INT values are its extremes, and dead
  // is in range but names a free slot.
  for (int h : {-1, MAX_TRAILS, INT_MAX, INT_MIN, dead}) {
    SCOPED_TRACE(h);
    add_trail_point(h, at(5.0f), ZERO, SIDE);
    set_trail_color(h, 0x12345678u);
    stop_trail_fx(h);
    kill_trail_fx(h);
  }
  EXPECT_EQ(trail_free_head, freeHead);
  EXPECT_EQ(trails[dead].count, 0);
  EXPECT_EQ(trails[live].count, 1);
  EXPECT_FALSE(trails[live].stopped);
  // The stale handle did not revive its slot, so taking it again works.
  EXPECT_EQ(add(), dead);
}

TEST_F(TrailPool, SeventeenthPointOverwritesTheOldest) {
  const int t = add(0xFF000000u, at(0.0f));
  for (int i = 1; i <= 16; i++) {
    // The colour is set before the point is added because a point keeps the trail's colour at that
    // moment. The low byte equals x, so position and colour can be checked against the same
    // number.
    set_trail_color(t, 0xFF000000u + (unsigned)i);
    add_trail_point(t, at((float)i), ZERO, SIDE);
  }
  const Trail& tr = trails[t];
  EXPECT_EQ(tr.count, 16);
  // Newest first: 16, 15, ..., 1; the first point (0) is gone.
  for (int k = 0; k < 16; k++) {
    // Older points follow the head at rising indices, and the mask wraps them round the ring: with
    // head 14, k = 3 reads slot 17 & 15 = 1.
    const TrailPoint& p = tr.points[(tr.head + k) & 15];
    EXPECT_EQ(p.pos.x, (float)(16 - k)) << k;
    EXPECT_EQ(p.colour.u, 0xFF000000u + (unsigned)(16 - k)) << k;
  }
}

TEST_F(TrailPool, PointAcrossTheWorldEdgeStaysBesideThePreviousOneAndTheUpdateShiftsTheTrailBack) {
  const int t = add(0xFFFFFFFFu, at(255.0f, 3.0f, 100.0f));
  // The raw step is 1 - 255 = -254, which wraps to +2 on a 256-unit map, so the point is stored at
  // 255 + 2 = 257 and the ribbon does not stretch across the world.
  add_trail_point(t, at(1.0f, 3.0f, 100.0f), ZERO, SIDE);
  const Trail& tr = trails[t];
  EXPECT_EQ(tr.points[tr.head].pos.x, 257.0f);
  EXPECT_EQ(tr.points[tr.head].prevPos.x, 255.0f);  // the previous head's prevPos

  // With zero velocity the shift is the only change. It follows the newest point, 257 to 1, and
  // takes the older one from 255 to -1, outside the map but still 2 units away.
  update_trails(0.05f);
  const TrailPoint& newest = tr.points[tr.head];
  const TrailPoint& oldest = tr.points[(tr.head + 1) & 15];
  EXPECT_EQ(newest.pos.x, 1.0f);
  EXPECT_EQ(oldest.pos.x, -1.0f);  // the whole trail moved by the same -256
  EXPECT_EQ(newest.pos.z, 100.0f);
}

TEST_F(TrailPool, UpdateShiftsThenDriftsEveryPoint) {
  const vec4f vel = vec4f(2.0f, -1.0f, 4.0f, 0.0f);
  // Starts outside the map on both horizontal axes: x 300 shifts by -256 to 44 and z -10 by +256
  // to 246, while y has no wrap. prevPos holds the shifted place before the drift, so
  // interpolation never sweeps across the map.
  const int t = add_trail_fx(at(300.0f, 5.0f, -10.0f), vel, SIDE, 1.0f, 0u);
  update_trails(0.05f);
  const TrailPoint& p = trails[t].points[trails[t].head];
  EXPECT_EQ(p.prevPos.x, 44.0f);
  EXPECT_EQ(p.prevPos.z, 246.0f);
  EXPECT_EQ(p.prevPos.y, 5.0f);
  EXPECT_EQ(p.pos.x, 44.0f + 2.0f * 0.05f);
  EXPECT_EQ(p.pos.y, 5.0f + -1.0f * 0.05f);
  EXPECT_EQ(p.pos.z, 246.0f + 4.0f * 0.05f);
}

TEST_F(TrailPool, StoppedTrailFadesOnePointPerStepAndReturnsToThePool) {
  const int t = add();
  // Four more points make five, so five updates after the stop bring the count to 0 and free the
  // slot.
  for (int i = 0; i < 4; i++) add_trail_point(t, at(10.0f + (float)i), ZERO, SIDE);
  stop_trail_fx(t);
  for (int step = 1; step <= 5; step++) {
    update_trails(0.05f);
    EXPECT_EQ(trails[t].count, 5 - step) << step;
  }
  // Stopping or killing it again is ignored.
  stop_trail_fx(t);
  kill_trail_fx(t);
  EXPECT_EQ(trails[t].count, 0);
  // Its slot comes back after every other free one, so the stale handle of
  // whoever stopped it does not steer the next trail.
  const int next = add();
  EXPECT_NE(next, t);
  add_trail_point(t, at(50.0f), ZERO, SIDE);
  set_trail_color(t, 0x12345678u);
  stop_trail_fx(t);
  kill_trail_fx(t);
  EXPECT_EQ(trails[next].count, 1);
  EXPECT_FALSE(trails[next].stopped);
  EXPECT_EQ(trails[next].colour.u, 0xFFFFFFFFu);
  // One slot went to next and t waits at the end of the free list, so the MAX_TRAILS - 2 others
  // must all come out before t does.
  for (int i = 2; i < MAX_TRAILS; i++) ASSERT_NE(add(), t) << i;
  EXPECT_EQ(add(), t);
  EXPECT_FALSE(trails[t].stopped);
  EXPECT_EQ(trails[t].count, 1);
  EXPECT_EQ(add(), -1);
}

TEST_F(TrailPool, KilledAndFadedSlotsJoinAFullPoolAtItsTwoEnds) {
  for (int i = 0; i < MAX_TRAILS; i++) ASSERT_EQ(add(), i);
  stop_trail_fx(5);
  // Slot 5 holds a single point, so one update frees it into an empty list. Slot 8 then joins
  // behind it and the killed slot 7 goes in front, which gives the order 7, 5, 8.
  update_trails(0.05f);
  stop_trail_fx(8);
  update_trails(0.05f);
  kill_trail_fx(7);
  EXPECT_EQ(add(), 7);
  EXPECT_EQ(add(), 5);
  EXPECT_EQ(add(), 8);
  EXPECT_EQ(add(), -1);
}

TEST_F(TrailPool, StoppingEveryTrailDoesNotDrainThePool) {
  for (int round = 0; round < 3; round++) {
    // Each trail has one point, so the single update after this loop returns every slot, and the
    // next round can take them all again.
    for (int i = 0; i < MAX_TRAILS; i++) stop_trail_fx(add());
    update_trails(0.05f);
  }
  EXPECT_NE(add(), -1);
}

TEST_F(TrailPool, FirstPointOfAReusedSlotTakesTheNewColour) {
  const int t = add(0xFF00FF00u);
  // Leaves a different colour in both the slot and its ring, so a leftover value would show up
  // after the reuse.
  set_trail_color(t, 0xFFFF0000u);
  add_trail_point(t, at(11.0f), ZERO, SIDE);
  kill_trail_fx(t);
  ASSERT_EQ(add(0x800000FFu), t);
  EXPECT_EQ(trails[t].points[trails[t].head].colour.u, 0x800000FFu);
  EXPECT_EQ(trails[t].colour.u, 0x800000FFu);
}

// The range is above -128 up to and including 128, so -128 becomes 128. Larger distances lose
// whole map widths: 600 - 2 * 256 = 88.
TEST(TrailWrap, DifferencesFoldIntoTheHalfOpenRange) {
  struct Case {
    float d, expected;
  } const cases[] = {
      {0.0f, 0.0f},    {128.0f, 128.0f}, {-128.0f, 128.0f}, {128.5f, -127.5f},
      {-254.0f, 2.0f}, {256.0f, 0.0f},   {-245.0f, 11.0f},  {600.0f, 88.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(wrap_map_delta(c.d), c.expected) << c.d;
}

// ---- drawing ------------------------------------------------------------------

// Every flush of the writer, read back as trail vertices.
class TrailDraw : public FxDevice {
 protected:
  struct Flush {
    int count;
    std::vector<TrailVertex> vertices;
  };
  // Static because the flush callback has no fixture instance to store into; SetUp must therefore
  // clear what the previous test left.
  static std::vector<Flush>& flushes() {
    static std::vector<Flush> f;
    return f;
  }
  // The count is in triangles, hence three vertices for each.
  static void capture(int count, int) { flushes().push_back({count, read_writer<TrailVertex>(count * 3)}); }

  void SetUp() override {
    FxDevice::SetUp();
    flushes().clear();
    view = matrix_identity();
  }
  void draw(float f) {
    common_vb_writer.begin(capture, 0);
    draw_trails(view, f);
    // Pushes out the vertices still waiting in the writer so that capture sees them.
    common_vb_writer.flush(true);
  }

  Matrix44 view;
};

void expect_vertex(const TrailVertex& v, float x, float y, float z, unsigned c, float u, float tv) {
  EXPECT_EQ(v.x, x);
  EXPECT_EQ(v.y, y);
  EXPECT_EQ(v.z, z);
  EXPECT_EQ(v.colour, c);
  EXPECT_EQ(v.u, u);
  EXPECT_EQ(v.v, tv);
}

TEST_F(TrailDraw, OnePointDrawsOnlyTheHeadSquare) {
  // Camera at the origin looking down z: right = x, up = y.
  add_trail_fx(at(10.0f, 2.0f, 20.0f), ZERO, SIDE, 0.5f, 0xFF112233u);
  draw(0.0f);
  ASSERT_EQ(flushes().size(), 1u);
  ASSERT_EQ(flushes()[0].count, 2);
  const std::vector<TrailVertex>& v = flushes()[0].vertices;
  const unsigned c = 0xFF112233u;
  // The corners are the centre (10, 2) plus and minus the size 0.5, split into two triangles that
  // share the diagonal from bottom left to top right.
  expect_vertex(v[0], 9.5f, 2.5f, 20.0f, c, 0.0f, 0.25f);
  expect_vertex(v[1], 9.5f, 1.5f, 20.0f, c, 0.0f, 0.5f);
  expect_vertex(v[2], 10.5f, 2.5f, 20.0f, c, 0.125f, 0.25f);
  expect_vertex(v[3], 9.5f, 1.5f, 20.0f, c, 0.0f, 0.5f);
  expect_vertex(v[4], 10.5f, 1.5f, 20.0f, c, 0.125f, 0.5f);
  expect_vertex(v[5], 10.5f, 2.5f, 20.0f, c, 0.125f, 0.25f);
}

TEST_F(TrailDraw, SegmentsInterpolateAndSlideTheirTextureWithTheFraction) {
  const vec4f vel = vec4f(0.0f, 0.0f, 20.0f, 0.0f);  // 1 unit per step
  const int t = add_trail_fx(at(10.0f), vel, SIDE, 1.0f, 0xFF0000FFu);
  update_trails(0.05f);
  set_trail_color(t, 0xFF00FF00u);
  add_trail_point(t, at(12.0f, 0.0f, 1.0f), vel, SIDE);
  update_trails(0.05f);
  draw(0.5f);
  ASSERT_EQ(flushes().size(), 1u);
  ASSERT_EQ(flushes()[0].count, 4);
  const std::vector<TrailVertex>& v = flushes()[0].vertices;
  ASSERT_EQ(v.size(), 12u);
  // Head (the newest point) interpolated half way: z 1.5 (prevPos 1, pos 2).
  const unsigned head = 0xFF00FF00u, old = 0xFF0000FFu;
  EXPECT_EQ(v[0].z, 1.5f);
  // The segment from the head (12) to the oldest point (10), both half way.
  expect_vertex(v[6], 12.0f, 0.5f, 1.5f, head, 0.03125f, 0.0f);
  expect_vertex(v[7], 12.0f, -0.5f, 1.5f, head, 0.03125f, 0.25f);
  expect_vertex(v[8], 10.0f, 0.5f, 1.5f, old, 0.09375f, 0.0f);
  expect_vertex(v[9], 12.0f, -0.5f, 1.5f, head, 0.03125f, 0.25f);
  expect_vertex(v[10], 10.0f, -0.5f, 1.5f, old, 0.09375f, 0.25f);
  expect_vertex(v[11], 10.0f, 0.5f, 1.5f, old, 0.09375f, 0.0f);
}

TEST_F(TrailDraw, TrailIsDrawnAtItsImageNearestTheCamera) {
  view.m[3][0] = 250.0f;
  const int t = add_trail_fx(at(5.0f), ZERO, SIDE, 1.0f, 0xFFFFFFFFu);
  add_trail_point(t, at(7.0f), ZERO, SIDE);
  // Fraction 1 draws the points at pos. No update has run, so the head's prevPos is still the 5
  // taken from the point before it, and a smaller fraction would pull it back from 7.
  draw(1.0f);
  const std::vector<TrailVertex>& v = flushes()[0].vertices;
  EXPECT_EQ(v[0].x, 262.0f);  // the head at 7 drawn at 263, minus right
  EXPECT_EQ(v[6].x, 263.0f);  // the segment starts at the head
  EXPECT_EQ(v[8].x, 261.0f);  // the older point moved by the same 256
}

TEST_F(TrailDraw, FullPoolFlushesWholeTrailsOnly) {
  for (int i = 0; i < MAX_TRAILS; i++) {
    const int t = add_trail_fx(at(1.0f), ZERO, SIDE, 1.0f, 0u);
    for (int k = 0; k < 15; k++) add_trail_point(t, at(1.0f), ZERO, SIDE);
  }
  draw(0.0f);
  // A full trail is a head square plus 15 segments, 32 triangles in all, or six vertices per
  // point. Counts divisible by 32 show that no trail is split between two buffers.
  const int perBuffer = 65536 / (16 * TRAIL_POINT_BYTES);  // 28 trails
  ASSERT_EQ(flushes().size(), (size_t)((MAX_TRAILS + perBuffer - 1) / perBuffer));
  for (const Flush& f : flushes()) EXPECT_EQ(f.count % 32, 0);
  EXPECT_EQ(flushes()[0].count, perBuffer * 32);
}

}  // namespace
