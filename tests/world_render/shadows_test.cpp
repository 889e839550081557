// Object shadow balls on the null executor: culling, binning into screen
// tiles, and the instanced tile passes.
#include <gtest/gtest.h>

#include <math.h>

#include <cstring>
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "renderer/d3d_render.h"
#include "renderer/debugDraw.h"
#include "tests/platform_d3dcompiler/compile_helpers.h"
#include "tests/world_render/postfx_fixture.h"
#include "tests/world_render/shadowCamera.h"
#include "world_render/shadows.h"

namespace {

TEST(ShadowShader, EveryVariantCompilesWithoutWarnings) {
  MemoryInclude include;
  for (const char* name : {"world_regs.sh", "shadow_balls.sh"}) include.files[name] = land_data_file(name);
  const std::string source = land_data_file("dr_shadow.sh");
  // Compiling an empty string would say nothing about the shader, so the test stops here when the
  // file could not be read.
  ASSERT_FALSE(source.empty());
  // The leading space is part of each value: init_shadows stores the same strings next to the
  // name, as the init test below reads them back.
  for (const char* n : {" 8", " 4", " 2", " 1"})
    for (bool pixel : {false, true}) {
      SCOPED_TRACE(testing::Message() << "NUMVEC" << n << (pixel ? " psh" : " vsh"));
      const CompileResult r = compile_stage(source, pixel, &include, {{"NUMVEC", n}}, RENDERER_FLAGS, "dr_shadow.sh");
      EXPECT_EQ(r.hr, S_OK) << r.errors;
      // A compile can succeed and still leave warnings in this text, so it has to be empty as
      // well.
      EXPECT_EQ(r.errors, "");
    }
}

const float Z = 10.0f;  // depth of the test balls

// Each test starts with the shadow set built at quality 1, a camera at the origin looking along
// +z, the sun overhead and a fresh target bound. The ball helpers rely on this: they undo
// `projection` and assume the sun direction that set_forward_camera puts into interp_sun_dir.
class ShadowsTest : public WorldPassTest {
 protected:
  void SetUp() override {
    WorldPassTest::SetUp();
    // Must be raised before init_shadows, which leaves the shaders and the quad null at quality 0.
    gfx_quality = 1;
    quiet([] { init_shadows(); });
    // The blend test dereferences this one-ball shader. A fatal failure in SetUp skips the test
    // body, so a failed init is reported here instead of crashing there.
    ASSERT_NE(shadow_shader[3], nullptr);
    projection = set_forward_camera((float)W / H);
    target = create_screen_rt_texture();
    set_render_target(target, 0, false);
  }
  void TearDown() override {
    // Set before the call: at quality 0 init_shadows frees the old set and builds no new one.
    gfx_quality = 0;
    quiet([] { init_shadows(); });  // releases what the test made
    interp_sun_dir = vec4f(0, 0, 0, 0);
    WorldPassTest::TearDown();
  }

  // A ball whose shadow point (3 r below it, the sun being overhead) projects to clip (cx, cy) at depth Z.
  vec4f ball_over(float cx, float cy, float r) const {
    // The projection run backwards: clip x is px * m[0][0] / Z after the divide by depth, so px is
    // cx * Z / m[0][0], and y likewise with m[1][1].
    const float px = cx * Z / projection.m[0][0], py = cy * Z / projection.m[1][1];
    return vec4f(px, py + 3.0f * r, Z, 1.0f);
  }
  // The centre of tile (tx, ty) in clip units.
  vec4f ball_in_tile(int tx, int ty, float r) {
    // Clip space is 2 wide and holds 16 by 9 tiles, hence the 8 and the 4.5. Tile (5, 3) has its
    // centre at -1 + 5.5 / 8 = -0.3125 and -1 + 3.5 / 4.5 = -0.222; row 0 is the bottom one.
    return ball_over(-1.0f + (tx + 0.5f) / 8.0f, -1.0f + (ty + 0.5f) / 4.5f, r);
  }

  // A negative lastGroup marks an empty tile. Balls are binned as render_shadow_ball takes them,
  // so the count can be read before end_render_shadows draws.
  static int tiles_holding_balls() {
    int n = 0;
    for (auto& row : shadow_tiles)
      for (const ShadowTile& t : row) n += t.lastGroup >= 0;
    return n;
  }

  // One instance record as drawn: its tile and the radii of its balls.
  struct Record {
    int variant, tx, ty;
    std::vector<float> radii;
  };
  // Unpacks the instance stream of each draw into one Record per tile instance, in drawing order.
  // The tests compare that order too.
  static std::vector<Record> records(const std::vector<dx9::DrawRecord>& draws) {
    std::vector<Record> out;
    for (const dx9::DrawRecord& d : draws) {
      // The variant is recognised by its vertex declaration, which works because the four
      // declarations are distinct objects; the init test checks that.
      int v = 0;
      while (v < SHADOW_VARIANTS && d.decl != shadow_decl[v]) v++;
      EXPECT_LT(v, SHADOW_VARIANTS);
      // Variants 0 to 3 carry 8, 4, 2 and 1 balls. A record is two 16-bit tile indices followed by
      // 16 bytes per ball, so the strides are 132, 68, 36 and 20 bytes.
      const int n = 8 >> v, stride = 4 + 16 * n;
      EXPECT_EQ(d.streams[1].stride, (UINT)stride);
      EXPECT_EQ(d.instanceData.size(), (size_t)d.instances * stride);
      for (size_t at = 0; at + stride <= d.instanceData.size(); at += stride) {
        Record r{v, 0, 0, {}};
        int16_t tile[2];
        memcpy(tile, &d.instanceData[at], 4);
        r.tx = tile[0];
        r.ty = tile[1];
        for (int k = 0; k < n; k++) {
          float ball[4];
          memcpy(ball, &d.instanceData[at + 4 + 16 * k], 16);
          // The fourth float is the radius, the only part of a ball the tests need to tell which
          // one it was.
          r.radii.push_back(ball[3]);
        }
        out.push_back(r);
      }
    }
    return out;
  }

  Matrix44 projection;
  Texture* target = nullptr;
};

// Radius of ball i of a test: each ball is told apart by it.
float radius(int i) { return 0.02f + 0.0001f * i; }

TEST_F(ShadowsTest, BallsOfOneTileAreDrawnInFullGroupsThenTheBinaryDigitsOfTheRest) {
  for (int count : {1, 2, 3, 7, 8, 9, 15, 16, 17}) {
    SCOPED_TRACE(count);
    start_render_shadows();
    for (int i = 0; i < count; i++) render_shadow_ball(ball_in_tile(5, 3, radius(i)), radius(i));
    ASSERT_EQ(tiles_holding_balls(), 1);
    const std::vector<Record> got = records(draws_of([] { end_render_shadows(); }));

    // Full groups of eight in order, then 4 from the last group's start, 2 from count & 4, 1 from count & 6.
    std::vector<Record> want;
    // With 15 balls, full is 1 and rest is 7: balls 0-7 go to the pass of eight, 8-11 to the pass
    // of four, 12-13 to the pass of two and 14 to the last. With 16, rest is 0 and only two full
    // records remain.
    const int full = count / 8, rest = count % 8;
    auto part = [&](int variant, int first) {
      Record r{variant, 5, 3, {}};
      // The shift binds tighter than the comparison, so this runs 8, 4, 2 or 1 times.
      for (int k = 0; k < 8 >> variant; k++) r.radii.push_back(radius(first + k));
      want.push_back(r);
    };
    for (int g = 0; g < full; g++) part(0, 8 * g);
    if (rest & 4) part(1, 8 * full);
    // The masked value doubles as an offset: rest & 4 is the number of balls the pass of four has
    // already taken, 4 or 0. The next line does the same with rest & 6.
    if (rest & 2) part(2, 8 * full + (rest & 4));
    if (rest & 1) part(3, 8 * full + (rest & 6));
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].variant, want[i].variant);
      EXPECT_EQ(got[i].tx, 5);
      EXPECT_EQ(got[i].ty, 3);
      EXPECT_EQ(got[i].radii, want[i].radii);
    }
    const ShadowTile& t = shadow_tiles[3][5];
    // The tile counts differently from the passes: its last group holds 1 to 8 balls and is never
    // empty. Eight balls are stored as 0 full groups and a last group of 8, though they are drawn
    // as a full record; nine are stored as 1 and 1.
    EXPECT_EQ(t.fullGroups, (count - 1) / 8);
    EXPECT_EQ(t.lastCount, (count - 1) % 8 + 1);
  }
}

TEST_F(ShadowsTest, TilePassesDrawWithMultiplyBlendAndNoCullingThenPutTheFrameStatesBack) {
  start_render_shadows();
  render_shadow_ball(ball_in_tile(2, 7, 0.02f), 0.02f);
  set_cull_mode(1);
  const std::vector<dx9::DrawRecord> draws = draws_of([] { end_render_shadows(); });
  ASSERT_EQ(draws.size(), 1u);
  const dx9::DrawRecord& d = draws[0];
  EXPECT_EQ(d.rs[D3DRS_CULLMODE], (DWORD)D3DCULL_NONE);
  EXPECT_EQ(d.rs[D3DRS_ALPHABLENDENABLE], 1u);
  // Source times destination plus nothing: a shadow of 0.5 over a pixel of 0.8 leaves 0.4, and
  // white changes nothing. Overlapping tiles passes therefore combine in whatever order they are
  // drawn.
  EXPECT_EQ(d.rs[D3DRS_SRCBLEND], (DWORD)D3DBLEND_DESTCOLOR);
  EXPECT_EQ(d.rs[D3DRS_DESTBLEND], (DWORD)D3DBLEND_ZERO);
  EXPECT_EQ(d.vs, shadow_shader[3]->vs);
  EXPECT_EQ(d.instances, 1u);
  EXPECT_EQ(d.primCount, 2u);
  EXPECT_EQ(d.numVertices, 4u);
  EXPECT_EQ(d.streams[0].stride, 4u);
  // The tile size in clip units, 2 / 16 and about 2 / 9, then the corner where tile (0, 0) begins.
  // memcmp asks for these very floats, not for close ones.
  const float tiles[4] = {0.125f, 0.2222222f, -1.0f, -1.0f};
  EXPECT_EQ(memcmp(d.vsConst[15], tiles, 16), 0);
  // The quad: corners (0,0), (1,0), (0,1), (1,1) as SHORT2.
  ASSERT_EQ(d.vertices.size(), 16u);
  int16_t corners[8];
  memcpy(corners, d.vertices.data(), 16);
  EXPECT_EQ(std::vector<int16_t>(corners, corners + 8), (std::vector<int16_t>{0, 0, 1, 0, 0, 1, 1, 1}));

  // The draw record holds the states at the time of the draw; the device is asked here for what
  // the passes leave behind for later drawing.
  DWORD value = 0;
  d3d->GetRenderState(D3DRS_CULLMODE, &value);
  EXPECT_EQ(value, (DWORD)D3DCULL_CCW);
  d3d->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(d3d->st.streams[0].freq, 1u);  // instancing off
}

TEST_F(ShadowsTest, WithoutBallsTheShadowImageIsStillClearedToWhite) {
  // Starts from a colour that is not white, so the white read back below has to come from the
  // shadow frame itself.
  clear_view_color(0xFF203040u);
  start_render_shadows();
  EXPECT_TRUE(draws_of([] { end_render_shadows(); }).empty());
  std::vector<BYTE> px;
  dx9::read_surface(surface_of(target), px);
  ASSERT_EQ(px.size(), (size_t)W * H * 4);
  EXPECT_EQ(std::count(px.begin(), px.end(), 0xFF), (long)px.size());
}

TEST_F(ShadowsTest, ABallCoveringTheScreenLandsInEveryTileEvenWhenItsCornersAreFarOutOfRange) {
  // With a radius of 1e20 the corners lie far beyond the range of int, where converting a float
  // has no defined result. This case catches binning that converts before it limits the range.
  for (float r : {3.0f, 1e20f}) {
    SCOPED_TRACE(r);
    start_render_shadows();
    render_shadow_ball(vec4f(0.0f, 3.0f * r, Z, 1.0f), r);
    EXPECT_EQ(tiles_holding_balls(), SHADOW_TILES_X * SHADOW_TILES_Y);
    const std::vector<dx9::DrawRecord> draws = draws_of([] { end_render_shadows(); });
    ASSERT_EQ(draws.size(), 1u);
    // 16 * 9 tiles with one ball in each: all of them fall to the one-ball variant and go out in a
    // single draw.
    EXPECT_EQ(draws[0].instances, 144u);
  }
}

TEST_F(ShadowsTest, BallsBehindOutsideOrFarAwayAreCulledButStillListed) {
  const float r = 0.1f;
  struct Case {
    const char* what;
    vec4f shadowPoint;  // where the ball's shadow sphere is centred
    bool kept;
  };
  // Every ordered comparison with NaN is false, so a test of the form "drop if too far" would let
  // such a ball through.
  const float NaN = nanf("");
  // The distance limit is horizontal and excludes 112 itself. The point 40 up at 111.99 is about
  // 118.9 away in three dimensions and is still kept.
  const Case cases[] = {
      {"in view", vec4f(0, 0, Z, 1), true},
      {"111.99 away", vec4f(0, 0, 111.99f, 1), true},
      {"112 away", vec4f(0, 0, 112.0f, 1), false},
      {"111.99 away and high up: height does not count", vec4f(0, 40.0f, 111.99f, 1), true},
      {"behind the camera", vec4f(0, 0, -Z, 1), false},
      {"left of the view", vec4f(-10.0f * Z, 0, Z, 1), false},
      {"above the view", vec4f(0, 10.0f * Z, Z, 1), false},
      {"not a number", vec4f(NaN, 0, Z, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_render_shadows();
    const vec4f centre(c.shadowPoint.x, c.shadowPoint.y + 3.0f * r, c.shadowPoint.z, 1.0f);
    render_shadow_ball(centre, r);
    EXPECT_EQ(tiles_holding_balls() > 0, c.kept);
    // The loop never ends its frames, so a count of 1 in each case also shows that
    // start_render_shadows empties the list.
    ASSERT_EQ(shadow_balls.count, 1);
    // The list keeps the radius in w in place of the 1 passed in. Comparing bytes also works for
    // the NaN case, where == would fail.
    const vec4f listed(centre.x, centre.y, centre.z, r);
    EXPECT_EQ(memcmp(&shadow_balls[0], &listed, 16), 0);
  }
}

TEST_F(ShadowsTest, TheWriterIsFlushedWhenTheNextRecordWouldNotFit) {
  // 65,536 bytes hold 496 records of eight balls.
  start_render_shadows();
  // These make 497 full groups in one tile. At 132 bytes each, 496 records take 65,472 bytes and
  // leave 64, too few for another. Since no partial group exists, the second draw can only come
  // from the flush.
  for (int i = 0; i < 497 * 8; i++) render_shadow_ball(ball_in_tile(9, 1, 0.02f), 0.02f);
  const std::vector<dx9::DrawRecord> draws = draws_of([] { end_render_shadows(); });
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].instances, 496u);
  EXPECT_EQ(draws[1].instances, 1u);
}

TEST_F(ShadowsTest, BallsOutsideAFrameOrAtLowQualityAreDropped) {
  start_render_shadows();
  end_render_shadows();
  render_shadow_ball(ball_in_tile(4, 4, 0.02f), 0.02f);  // after the frame: not kept for the next one
  EXPECT_EQ(shadow_balls.count, 0);
  start_render_shadows();
  EXPECT_TRUE(draws_of([] { end_render_shadows(); }).empty());

  gfx_quality = 0;
  // Releases the set that SetUp made. TearDown makes the same call again, so init_shadows also has
  // to cope with a set that is already gone.
  quiet([] { init_shadows(); });
  EXPECT_EQ(shadow_shader[0], nullptr);
  EXPECT_EQ(shadow_quad_vb, nullptr);
  start_render_shadows();
  render_shadow_ball(ball_in_tile(4, 4, 0.02f), 0.02f);
  EXPECT_EQ(shadow_balls.count, 0);
  EXPECT_EQ(tiles_holding_balls(), 0);
  EXPECT_TRUE(draws_of([] { end_render_shadows(); }).empty());
}

TEST_F(ShadowsTest, InitMakesTheQuadFourLayoutsAndFourShadersOnce) {
  const Shader* first = shadow_shader[0];
  quiet([] { init_shadows(); });  // again: the earlier set is released, not leaked
  EXPECT_EQ(shadow_shader[0], first);
  // A count of 2 would mean the second init took a new reference without dropping the earlier one.
  EXPECT_EQ(first->refcount, 1);
  const char* const values[] = {" 8", " 4", " 2", " 1"};
  for (int v = 0; v < SHADOW_VARIANTS; v++) {
    SCOPED_TRACE(v);
    EXPECT_STREQ(shadow_shader[v]->file.buf, "dr_shadow.sh");
    EXPECT_STREQ(shadow_shader[v]->defines, "NUMVEC");
    // Name and value are stored one after the other, each with its terminator: NUMVEC takes six
    // characters and a zero, so the value starts at 7.
    EXPECT_STREQ(shadow_shader[v]->defines + 7, values[v]);
    ASSERT_NE(shadow_decl[v], nullptr);
  }
  EXPECT_EQ(std::set<IDirect3DVertexDeclaration9*>(shadow_decl, shadow_decl + 4).size(), 4u);
}

TEST_F(ShadowsTest, DebugViewMarksEveryQueuedBallAndItsShadowSphereCulledOrNot) {
  write("debug_vis.sh", land_data_file("debug_vis.sh"));
  quiet([] { init_debug_vis(); });
  // A tilted sun of length 1 moves the shadow sphere in both x and y; the overhead sun of SetUp
  // would leave the x offset at 0 and untested.
  interp_sun_dir = vec4f(0.6f, 0.8f, 0.0f, 0.0f);
  const float r = 0.5f;
  const vec4f balls[2] = {vec4f(0.0f, 0.0f, Z, 1.0f), vec4f(0.0f, 0.0f, -Z, 1.0f)};  // the second behind the camera
  start_render_shadows();
  for (vec4f b : balls) render_shadow_ball(b, r);
  const std::vector<dx9::DrawRecord> draws = draws_of([] {
    start_draw_debug_vis();
    render_shadows_debug();
    end_draw_debug_vis();
  });
  std::vector<DebugVisVertex> v;
  // Joins the vertices of all draws, so the checks below do not depend on how the debug view
  // splits its lines into draws.
  for (const dx9::DrawRecord& d : draws) {
    const size_t at = v.size();
    v.resize(at + d.vertices.size() / sizeof(DebugVisVertex));
    memcpy((void*)(v.data() + at), d.vertices.data(),
           d.vertices.size() / sizeof(DebugVisVertex) * sizeof(DebugVisVertex));
  }
  // Two balls, two crosses each, three lines of two ends per cross: 24 vertices. Ball b starts at
  // 12 * b and its shadow cross six vertices later.
  ASSERT_EQ(v.size(), 2u * 2 * 6);
  for (int b = 0; b < 2; b++) {
    SCOPED_TRACE(b);
    // A cross of size r in black at the centre, then one of size 5 r in green at the shadow sphere.
    const DebugVisVertex& ball = v[12 * b];
    EXPECT_EQ(ball.color.u, 0xFF000000u);
    EXPECT_FLOAT_EQ(ball.x, balls[b].x - r);
    EXPECT_FLOAT_EQ(ball.z, balls[b].z);
    const DebugVisVertex& shadow = v[12 * b + 6];
    EXPECT_EQ(shadow.color.u, 0xFF00FF00u);
    // The first vertex is the low x end of the cross. The sphere's centre is the ball minus 3 r
    // along the sun, here -0.9 and -1.2, so x is -0.9 - 2.5 = -3.4.
    EXPECT_FLOAT_EQ(shadow.x, balls[b].x - 3.0f * r * 0.6f - 5.0f * r);
    EXPECT_FLOAT_EQ(shadow.y, balls[b].y - 3.0f * r * 0.8f);
  }
  quiet([] { close_debug_vis(); });
}

using ShadowsDeathTest = ShadowsTest;

// googletest runs suites whose names end in DeathTest ahead of the others, which is what the alias
// is for.
TEST_F(ShadowsDeathTest, QuadBuffersThatCannotBeMadeAreFatal) {
  for (dx9::Op op : {dx9::Op::CreateVertexBuffer, dx9::Op::CreateIndexBuffer}) {
    dx9::fail_nth(op, 1);
    EXPECT_EXIT(quiet([] { init_shadows(); }), testing::ExitedWithCode(100), "Can't create shadows VB");
    // The failing call runs in the child process, so in the parent the fault is still armed and
    // must be cleared before the next round.
    dx9::reset_faults();
  }
}

}  // namespace
