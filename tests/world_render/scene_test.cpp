// The scene passes: the projection and the frame globals, the deferred
// constants that rebuild a world position from a stored depth, and on the
// null executor the order of each pass's draws, clears and hook calls and the
// states each draw sees, in both qualities and in wireframe.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "foundation/config.h"
#include "renderer/debugDraw.h"
#include "renderer/dynVBWriter.h"
#include "renderer/textureCache.h"
#include "scripting/sqVMReload.h"
#include "tests/world_render/land_fixture.h"
#include "tests/world_render/scene_targets.h"
#include "tests/world_render/scene_world.h"
#include "world_render/postfx.h"
#include "world_render/scene.h"
#include "world_render/sceneHooks.h"
#include "world_render/sceneMath.h"
#include "world_render/sky.h"

using namespace HeightmapRenderer;

namespace {

// ---- the maths ----

TEST(SceneMath, ProjectionHoldsTheStoredDepthRows) {
  const Matrix44 p = scene_projection(1.0f, 16.0f / 9.0f);
  // 1.2915436 radians is 74 degrees. f_tan is used because the comparisons below are exact and
  // another tangent could differ in the last bit.
  const float j = 1.0f / f_tan(1.2915436464758039f / 2.0f);
  EXPECT_EQ(p.m[0][0], j / (16.0f / 9.0f));
  EXPECT_EQ(p.m[1][1], j);
  // With row vectors, clip z is z * 1.000195 - 0.100020 and clip w is z itself. At z = 0.1 the
  // quotient is 0, and at z = 512 it is 512.00002 / 512, about 1.
  EXPECT_EQ(p.m[2][2], 1.000195384f);
  EXPECT_EQ(p.m[2][3], 1.0f);
  EXPECT_EQ(p.m[3][2], -0.1000195369f);
  EXPECT_EQ(p.m[3][3], 0.0f);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++)
      if (!((r == c && r < 3) || (r == 2 && c == 3) || (r == 3 && c == 2))) {
        // The condition passes over the three scales and the two depth terms, leaving eleven cells
        // that must be zero.
        EXPECT_EQ(p.m[r][c], 0.0f) << r << c;
      }
  // 74 degrees at a scale of 1; a scale below 1 widens the view.
  EXPECT_NEAR(2.0 * atan(1.0 / p.m[1][1]) * 180.0 / M_PI, 74.0, 1e-4);
  EXPECT_LT(scene_projection(0.8f, 1.0f).m[1][1], p.m[1][1]);
  // The stored rows put the near plane at depth 0 and the far one at 1.
  EXPECT_NEAR((0.1f * p.m[2][2] + p.m[3][2]) / 0.1f, 0.0f, 1e-6f);
  EXPECT_NEAR((512.0f * p.m[2][2] + p.m[3][2]) / 512.0f, 1.0f, 1e-6f);
}

// Row-vector convention: the point's components weight the rows of the matrix. A product therefore
// applies its left factor first, so inverse(itm) * projection is view and then projection.
vec4f transform(vec4f p, const Matrix44& m) {
  return vec4f(m.row[0]) * p.x + vec4f(m.row[1]) * p.y + vec4f(m.row[2]) * p.z + vec4f(m.row[3]) * p.w;
}

// Pitch is applied before yaw. The position then replaces row 3 whole, so its w has to be 1 for
// the matrix to stay affine.
Matrix44 a_camera(float yaw, float pitch, vec4f pos) {
  Matrix44 m = matrix_rot_x(pitch) * matrix_rot_y(yaw);
  m.row[3] = pos;
  return m;
}

TEST(SceneMath, GlobRkBoundsTheClipExtentOfASphere) {
  const Matrix44 itm = a_camera(0.7f, 0.3f, vec4f(12.0f, 30.0f, -4.0f, 1.0f));
  const Matrix44 glob = matrix_inverse(itm) * scene_projection(1.1f, 1.6f);
  const vec4f rk = glob_rk(glob);
  const vec4f centre = vec4f(40.0f, 10.0f, 25.0f, 1.0f);
  const float radius = 3.5f;
  // The transform is linear apart from the translation, so subtracting the centre's clip position
  // leaves just the offset caused by the radius.
  const vec4f c = transform(centre, glob);
  float reach[4] = {};  // the largest clip offset of any surface point, per component
  // u goes once round the axis while v picks the height. 7919 shares no factor with 2000, so i *
  // 7919 % 2000 visits each of the 2000 heights once in a scattered order: i = 1 gives 1919, a
  // cosine of about -0.919. Without the scatter the points would lie on one spiral.
  for (int i = 0; i < 2000; i++) {
    const float u = (float)i / 2000.0f * 6.2831853f, v = acosf(1.0f - 2.0f * ((float)(i * 7919 % 2000) / 2000.0f));
    const vec4f p = centre + vec4f(sinf(v) * cosf(u), cosf(v), sinf(v) * sinf(u), 0.0f) * radius;
    const vec4f d = transform(p, glob) - c;
    for (int k = 0; k < 4; k++) reach[k] = fmaxf(reach[k], fabsf((&d.x)[k]));
  }
  for (int k = 0; k < 4; k++) {
    // The small factor allows for rounding. The bound has to hold for clip w as well as for x, y
    // and z, hence four components.
    EXPECT_LE(reach[k], (&rk.x)[k] * radius * 1.0001f) << k;
    EXPECT_GE(reach[k], (&rk.x)[k] * radius * 0.5f) << k;  // and not far beyond it
  }
}

// A fresh copy of the program (the death test runs the test again in a new
// process) holds the frame globals as they are before anything draws.
TEST(SceneStartDeathTest, FrameGlobalsStartAsIdentityAndZero) {
  // The threadsafe style starts the program anew for the child. A plain fork would inherit
  // whatever earlier tests had left in the globals.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child can report only through its exit code, so all the checks are folded into one flag: 0
  // when they hold, 1 otherwise.
  EXPECT_EXIT(
      {
        bool ok = use_fog && !use_wireframe && !scene_image && !dr_calc_light_shader && !dr_final_shader;
        for (const Matrix44* m : {&cur_view_itm, &cur_view_tm, &cur_glob_tm})
          for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) ok &= m->m[r][c] == (r == c ? 1.0f : 0.0f);
        for (int k = 0; k < 4; k++) ok &= (&frame_color.x)[k] == 0.0f && (&cur_glob_rk.x)[k] == 0.0f;
        exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// ---- the passes on the null executor ----

std::vector<std::string> events;
// Each hook notes how many draws had been made when it ran. "gameobj@2" means that two draws came
// before it, so the next draw has index 2.
void on_gameobj(float) { events.push_back("gameobj@" + std::to_string(dx9::null_draws().size())); }
void on_shadow(float) { events.push_back("shadow@" + std::to_string(dx9::null_draws().size())); }
void on_debug(float) { events.push_back("debug@" + std::to_string(dx9::null_draws().size())); }
void on_fx(float, float) { events.push_back("fx@" + std::to_string(dx9::null_draws().size())); }
// Carries no draw count, so the house test can count calls by comparing the whole string.
void on_building(HeightmapData::Surface*, int, int) { events.push_back("building"); }
// The two lens scales differ so that a blend is visible: halfway between 1 and 2 is 1.5.
float fov_prev() { return 1.0f; }
float fov_cur() { return 2.0f; }
// Halfway, x goes from 0 to 0.5, z from 0.4 to 0.2 and w from 1 to 0.5, while y stays at 0.2.
vec4f tint_prev() { return vec4f(0.0f, 0.2f, 0.4f, 1.0f); }
vec4f tint_cur() { return vec4f(1.0f, 0.2f, 0.0f, 0.0f); }

// Each test calls start_scene for a quality, adjusts hooks or switches after it, and draws with
// frame(). The hooks write to the shared events list, whose draw counts the tests match against
// indices into the returned draws.
class ScenePass : public LandTest {
 protected:
  bool savedShadows = false;

  void SetUp() override {
    LandTest::SetUp();
    for (const char* f : {"sky.sh", "sky.nut", "debug_vis.sh"}) write(f, land_data_file(f));
    sky_script_vm.files.clear();
    // The format needs its eight stencil bits: the passes mark covered pixels there, and later
    // draws test those marks.
    ASSERT_EQ(d3d->CreateDepthStencilSurface(d3d_wd, d3d_ht, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &scene_depth,
                                             nullptr),
              D3D_OK);
    savedShadows = use_obj_shadows;
    use_obj_shadows = true;
    use_fog = true;
    use_wireframe = false;
    events.clear();
  }

  // The scene's resources go first, while the device from the base fixture still exists. Hooks,
  // switches and the list of clears are global, so they are put back here to keep them from the
  // next test.
  void TearDown() override {
    stop_scene();
    dx9::null_clears().clear();
    if (scene_depth) scene_depth->Release();
    scene_depth = nullptr;
    scene_hooks = SceneHooks{};
    use_obj_shadows = savedShadows;
    use_fog = true;
    use_wireframe = false;
    LandTest::TearDown();
  }

  // Everything start_scene made but the land renderer.
  void stop_scene() {
    quiet([] {
      close_sky();
      close_debug_vis();
      common_vb_writer.destroy();
      free_scene_targets();
    });
    sky_script_vm.files.clear();
  }

  // Begins with stop_scene, so a test may call it again for another quality without leaking the
  // first scene. That also means stop_scene runs before anything was made and has to accept empty
  // globals. All the hooks are set here, so a test that wants others must replace them afterwards.
  void start_scene(int quality) {
    stop_scene();
    start(quality);
    quiet([quality] {
      common_vb_writer.create(65536);
      init_sky();
      init_debug_vis();
      make_scene_targets(quality);
    });
    make_scene_world();
    scene_hooks.calc_camera_itm = scene_camera_hook;
    scene_hooks.render_gameobj = on_gameobj;
    scene_hooks.render_gameobj_shadow = on_shadow;
    scene_hooks.render_debug_vis_gameobj = on_debug;
    scene_hooks.render_common_fx = on_fx;
    scene_hooks.render_building = on_building;
  }

  // The draws of one frame at t, with the clears it made.
  std::vector<dx9::DrawRecord> frame(float t = 0.0f) {
    // Both lists only grow, so they are emptied here to make events and null_clears() describe
    // this frame alone.
    events.clear();
    dx9::null_clears().clear();
    return draws_of([t] { render_scene(t); });
  }

  // Tells draws apart by their pixel shader. Unknown shaders give "other".
  std::string name_of(const dx9::DrawRecord& d) const {
    const struct {
      Shader* s;
      const char* name;
    } known[] = {{landInstShader, "landInst"}, {landShader, "land"},       {waterShader, "water"},
                 {sky_shader, "sky"},          {horizonShader, "horizon"}, {dr_calc_light_shader, "light"},
                 {dr_final_shader, "final"},   {interpTexShader, "blend"}};
    // The shaders of the deferred pass are null at low quality, so an entry without a shader is
    // skipped before it is read.
    for (const auto& k : known)
      if (k.s && d.ps == k.s->ps) return k.name;
    return "other";
  }

  // The scene's draws by name, leaving out the refresh of the derived textures.
  std::vector<std::string> names(const std::vector<dx9::DrawRecord>& draws) const {
    std::vector<std::string> out;
    for (const auto& d : draws) {
      const std::string n = name_of(d);
      if (n != "blend" && n != "other") out.push_back(n);
    }
    return out;
  }

  // The result points into the caller's vector, so that vector must be kept in a variable for as
  // long as the record is used. Null if no draw has the name.
  const dx9::DrawRecord* find(const std::vector<dx9::DrawRecord>& draws, const std::string& name) const {
    for (const auto& d : draws)
      if (name_of(d) == name) return &d;
    return nullptr;
  }

  // The index counts the texture refresh draws as well, as the hooks' counts do, so it may differ
  // from the place in names(). A missing name gives draws.size().
  size_t index_of(const std::vector<dx9::DrawRecord>& draws, const std::string& name) const {
    for (size_t i = 0; i < draws.size(); i++)
      if (name_of(draws[i]) == name) return i;
    return draws.size();
  }

  static IDirect3DSurface9* surface(Texture* t) {
    IDirect3DSurface9* s = nullptr;
    t->tex->GetSurfaceLevel(0, &s);
    s->Release();  // the texture keeps it alive
    return s;
  }

  static std::string at(const std::string& what, size_t draw) { return what + "@" + std::to_string(draw); }
};

TEST_F(ScenePass, ForwardPassDrawsLandObjectsWaterThenTheSky) {
  start_scene(0);
  const auto draws = frame();
  EXPECT_EQ(names(draws), (std::vector<std::string>{"landInst", "land", "water", "sky"}));
  const size_t water = index_of(draws, "water"), sky = index_of(draws, "sky");
  // A count equal to water's index puts the object hook straight before the water, after the land.
  // The other two see sky + 1 draws, so the sky was the last one before them.
  EXPECT_EQ(events, (std::vector<std::string>{at("gameobj", water), at("debug", sky + 1), at("fx", sky + 1)}));
  // Depth and stencil cleared, not the colour.
  ASSERT_EQ(dx9::null_clears().size(), 1u);
  const dx9::ClearRecord& c = dx9::null_clears()[0];
  // The flags are compared whole, so a colour clear slipped into the same call would fail here.
  EXPECT_EQ(c.flags, (DWORD)(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL));
  EXPECT_EQ(c.rt[0], surface(scene_image));
  EXPECT_EQ(c.ds, scene_depth);
  EXPECT_EQ(c.stencil, 0u);
  EXPECT_EQ(c.z, 1.0f);
}

TEST_F(ScenePass, DeferredPassOrder) {
  start_scene(1);
  const auto draws = frame();
  EXPECT_EQ(names(draws), (std::vector<std::string>{"landInst", "land", "water", "light", "horizon", "sky", "final"}));
  const size_t water = index_of(draws, "water"), light = index_of(draws, "light");
  const size_t final = index_of(draws, "final");
  // The shadow hook runs straight before the light draw, which reads the shadows. Debug and
  // effects come after the composition.
  EXPECT_EQ(events, (std::vector<std::string>{at("gameobj", water), at("shadow", light), at("debug", final + 1),
                                              at("fx", final + 1)}));
  // The G-buffer clear: far depth in target 0 alone, with depth and stencil;
  // then the shadow image, white before any ball darkens it.
  ASSERT_EQ(dx9::null_clears().size(), 2u);
  const dx9::ClearRecord& c = dx9::null_clears()[0];
  EXPECT_EQ(c.flags, (DWORD)(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL));
  EXPECT_EQ(c.color, 0x00FFFFFFu);
  EXPECT_EQ(c.rt[0], surface(screen_rt_d));
  EXPECT_EQ(c.rt[1], nullptr);
  EXPECT_EQ(c.rt[2], nullptr);
  // The clear may come at any point up to the first land draw, because refresh draws can stand
  // between the two.
  EXPECT_LT(c.drawsBefore, index_of(draws, "landInst") + 1);
  const dx9::ClearRecord& shadows = dx9::null_clears()[1];
  EXPECT_EQ(shadows.flags, (DWORD)D3DCLEAR_TARGET);
  EXPECT_EQ(shadows.color, 0xFFFFFFFFu);
  // The scene image serves as the shadow image until the light draw has read it; the horizon and
  // the composition write to it later.
  EXPECT_EQ(shadows.rt[0], surface(scene_image));
  EXPECT_EQ(shadows.drawsBefore, light);

  use_obj_shadows = false;
  frame();
  // With object shadows off the hook must not run at all.
  for (const std::string& e : events) EXPECT_EQ(e.rfind("shadow", 0), std::string::npos);
}

// One row of expected states. func, ref and mask matter only while the stencil test is on, and a
// writeMask of 0 means the draw leaves the marks as they are.
struct DrawStates {
  const char* draw;
  DWORD zenable, zwrite, stencil, func, ref, mask, writeMask;
};

void expect_states(const dx9::DrawRecord& d, const DrawStates& s) {
  SCOPED_TRACE(s.draw);
  EXPECT_EQ(d.rs[D3DRS_ZENABLE], s.zenable);
  EXPECT_EQ(d.rs[D3DRS_ZWRITEENABLE], s.zwrite);
  EXPECT_EQ(d.rs[D3DRS_STENCILENABLE], s.stencil);
  if (s.stencil) {
    EXPECT_EQ(d.rs[D3DRS_STENCILFUNC], s.func);
    EXPECT_EQ(d.rs[D3DRS_STENCILREF], s.ref);
    EXPECT_EQ(d.rs[D3DRS_STENCILMASK], s.mask);
  }
  EXPECT_EQ(d.rs[D3DRS_STENCILWRITEMASK], s.writeMask);
  if (s.writeMask) {
    // Replace stores ref under the write mask, which is how a draw leaves its mark.
    EXPECT_EQ(d.rs[D3DRS_STENCILPASS], (DWORD)D3DSTENCILOP_REPLACE);
  }
  EXPECT_EQ(d.rs[D3DRS_FILLMODE], (DWORD)D3DFILL_SOLID);
}

TEST_F(ScenePass, EachDrawSeesItsStencilAndDepthStates) {
  // Land and water set bit 1 wherever they are drawn. The sky comes last without a depth test and
  // fills just the pixels whose stencil is still 0.
  const DrawStates forward[] = {
      {"landInst", 1, 1, 1, D3DCMP_ALWAYS, 1, 1, 1},
      {"land", 1, 1, 1, D3DCMP_ALWAYS, 1, 1, 1},
      {"water", 1, 1, 1, D3DCMP_ALWAYS, 1, 1, 1},
      {"sky", 0, 0, 1, D3DCMP_EQUAL, 0, 0xFF, 0},
  };
  // Light covers the pixels that are not 0. The horizon adds bit 2 through its own write mask, so
  // a land pixel goes from 1 to 3 and an empty one from 0 to 2, and the sky then skips both. The
  // final draw compares bit 1 alone: 3 & 1 is 1, so land behind the horizon's mark is still
  // composed.
  const DrawStates deferred[] = {
      {"landInst", 1, 1, 1, D3DCMP_ALWAYS, 1, 1, 1}, {"land", 1, 1, 1, D3DCMP_ALWAYS, 1, 1, 1},
      {"water", 1, 1, 1, D3DCMP_ALWAYS, 1, 1, 1},    {"light", 0, 0, 1, D3DCMP_NOTEQUAL, 0, 0xFF, 0},
      {"horizon", 1, 0, 1, D3DCMP_ALWAYS, 2, 2, 2},  {"sky", 0, 0, 1, D3DCMP_EQUAL, 0, 0xFF, 0},
      {"final", 0, 0, 1, D3DCMP_EQUAL, 1, 1, 0},
  };
  for (int quality : {0, 1}) {
    SCOPED_TRACE(quality);
    start_scene(quality);
    const auto draws = frame();
    // The two tables differ in length and so in type; copying either into a vector gives the
    // conditional a single type.
    for (const DrawStates& s : quality ? std::vector<DrawStates>(std::begin(deferred), std::end(deferred))
                                       : std::vector<DrawStates>(std::begin(forward), std::end(forward))) {
      const dx9::DrawRecord* d = find(draws, s.draw);
      ASSERT_NE(d, nullptr) << s.draw;
      expect_states(*d, s);
    }
  }
}

TEST_F(ScenePass, DeferredTargetsAndSamplers) {
  start_scene(1);
  const auto draws = frame();
  const dx9::DrawRecord* land = find(draws, "land");
  const dx9::DrawRecord* water = find(draws, "water");
  const dx9::DrawRecord* light = find(draws, "light");
  const dx9::DrawRecord* horizon = find(draws, "horizon");
  const dx9::DrawRecord* final = find(draws, "final");
  ASSERT_TRUE(land && water && light && horizon && final);
  // The land fills three targets at once. The three textures come back as the light draw's inputs
  // further down.
  EXPECT_EQ(land->rt[0], surface(screen_rt_d));
  EXPECT_EQ(land->rt[1], surface(screen_rt_a));
  EXPECT_EQ(land->rt[2], surface(screen_rt_b));
  EXPECT_EQ(land->ds, scene_depth);
  // Water into targets 0 and 1, reading the copy of target 0.
  EXPECT_EQ(water->rt[1], surface(screen_rt_a));
  EXPECT_EQ(water->rt[2], nullptr);
  // A target cannot be sampled while it is being written, hence the copy. Once the water is done
  // the same texture is free to become the light buffer.
  EXPECT_EQ(water->textures[STAGE_GBUF0], screen_rt_c->tex);
  EXPECT_EQ(water->textures[STAGE_APER], aperTex->tex);
  EXPECT_EQ(water->textures[STAGE_DETAIL], foamTex->tex);
  // The light buffer from the G-buffer and the shadow image.
  EXPECT_EQ(light->rt[0], surface(screen_rt_c));
  EXPECT_EQ(light->rt[1], nullptr);
  EXPECT_EQ(light->textures[STAGE_GBUF0], screen_rt_d->tex);
  EXPECT_EQ(light->textures[STAGE_GBUF1], screen_rt_a->tex);
  EXPECT_EQ(light->textures[STAGE_GBUF2], screen_rt_b->tex);
  // The scene image still holds the shadows at this point.
  EXPECT_EQ(light->textures[STAGE_LIGHT], scene_image->tex);
  EXPECT_EQ(light->textures[STAGE_NORM], hmapTex->tex);  // what the water pass left
  // The horizon and the composition into the scene image.
  EXPECT_EQ(horizon->rt[0], surface(scene_image));
  EXPECT_EQ(final->rt[0], surface(scene_image));
  EXPECT_EQ(final->textures[STAGE_LIGHT], screen_rt_c->tex);
  const vec4f cam = scene_camera_itm().row[3];
  EXPECT_EQ(final->psConst[PS_REG_CAMERA_POS][0], cam.x);
  EXPECT_EQ(final->psConst[PS_REG_CAMERA_POS][2], cam.z);
  // Fog is on from SetUp, and the constant carries the switch as 1.
  EXPECT_EQ(final->psConst[PS_REG_FOG][0], 1.0f);
}

TEST_F(ScenePass, WireframeHasAGreyBackgroundAndNoSky) {
  for (int quality : {0, 1}) {
    SCOPED_TRACE(quality);
    start_scene(quality);
    // Set after start_scene, so that just the frame is drawn in wireframe.
    use_wireframe = true;
    const auto draws = frame();
    EXPECT_EQ(find(draws, "sky"), nullptr);
    EXPECT_EQ(find(draws, "land")->rs[D3DRS_FILLMODE], (DWORD)D3DFILL_WIREFRAME);
    EXPECT_EQ(find(draws, "water")->rs[D3DRS_FILLMODE], (DWORD)D3DFILL_WIREFRAME);
    if (quality) {
      EXPECT_EQ(find(draws, "horizon")->rs[D3DRS_FILLMODE], (DWORD)D3DFILL_WIREFRAME);
      // The composition covers the whole screen, and in wireframe it would reach little more than
      // the edges of its triangles.
      EXPECT_EQ(find(draws, "final")->rs[D3DRS_FILLMODE], (DWORD)D3DFILL_SOLID);
    }
    // The frame makes other clears too, so one of them has to match in colour, in clearing the
    // target and in going to the scene image.
    bool grey = false;
    for (const auto& c : dx9::null_clears())
      grey |= c.color == 0xB4B4B4B4u && (c.flags & D3DCLEAR_TARGET) && c.rt[0] == surface(scene_image);
    EXPECT_TRUE(grey);
    // The solid fill of the composition must not outlast it: the device is expected in wireframe
    // again after the frame.
    DWORD fill = 0;
    d3d->GetRenderState(D3DRS_FILLMODE, &fill);
    EXPECT_EQ(fill, (DWORD)D3DFILL_WIREFRAME);
    use_wireframe = false;
  }
}

TEST_F(ScenePass, EitherPassLeavesDepthOnAndStencilOff) {
  for (int quality : {0, 1}) {
    SCOPED_TRACE(quality);
    start_scene(quality);
    frame();
    // Each variable starts with a value the checks reject, so a query that wrote nothing could not
    // pass.
    DWORD z = 0, zw = 0, stencil = 1, fill = 0;
    d3d->GetRenderState(D3DRS_ZENABLE, &z);
    d3d->GetRenderState(D3DRS_ZWRITEENABLE, &zw);
    d3d->GetRenderState(D3DRS_STENCILENABLE, &stencil);
    d3d->GetRenderState(D3DRS_FILLMODE, &fill);
    EXPECT_EQ(z, 1u);
    EXPECT_EQ(zw, 1u);
    EXPECT_EQ(stencil, 0u);
    EXPECT_EQ(fill, (DWORD)D3DFILL_SOLID);
  }
}

TEST_F(ScenePass, ConstantsAPassReadsAreThisFramesFromItsStart) {
  for (int quality : {0, 1}) {
    for (bool fog : {true, false}) {
      // The trace number packs both loops: 3 is high quality with fog, 0 is low quality without.
      SCOPED_TRACE(quality * 2 + fog);
      start_scene(quality);
      use_fog = fog;
      // -7 matches none of the expected values. A constant set only after a draw would leave that
      // draw with the stale number, or with one from an earlier frame.
      const float stale[4] = {-7.0f, -7.0f, -7.0f, -7.0f};
      for (int reg : {VS_REG_FOG, VS_REG_SUN, VS_REG_SKY, VS_REG_DEPTH_ROW}) set_vs_const(reg, stale, 1);
      const auto draws = frame();
      for (const char* name : {"landInst", "land", "water", "horizon"}) {
        const dx9::DrawRecord* d = find(draws, name);
        if (!d) continue;  // no horizon at low quality
        SCOPED_TRACE(name);
        EXPECT_EQ(d->vsConst[VS_REG_FOG][0], fog ? 1.0f : 0.0f);
        EXPECT_EQ(d->vsConst[VS_REG_SUN][0], interp_sun_dir.x);
        EXPECT_EQ(d->vsConst[VS_REG_SUN][3], sun_disc_cos);
        EXPECT_EQ(d->vsConst[VS_REG_SKY][0], sky_params[0].x);
        if (quality) {
          // The depth row is checked at high quality, where the land writes depth into a colour
          // target.
          EXPECT_NE(d->vsConst[VS_REG_DEPTH_ROW][0], -7.0f);
        }
        // One element from each of the four registers is enough to tell rows from columns:
        // register k must hold row k of the matrix.
        for (int k = 0; k < 4; k++) EXPECT_EQ(d->vsConst[VS_REG_GLOB_TM + k][1], cur_glob_tm.m[k][1]);
      }
    }
  }
}

TEST_F(ScenePass, FrameGlobalsFollowTheCameraLensAndTint) {
  start_scene(0);
  // start_scene has set the hooks already, so these four are added after it.
  scene_hooks.prev_camera_fov_scale = fov_prev;
  scene_hooks.camera_fov_scale = fov_cur;
  scene_hooks.prev_frame_color = tint_prev;
  scene_hooks.cur_frame_color = tint_cur;
  const auto draws = frame(0.025f);  // halfway through the step
  const Matrix44 itm = scene_camera_itm();
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) EXPECT_EQ(cur_view_itm.m[r][c], itm.m[r][c]);
  const Matrix44 tm = matrix_inverse(itm);
  // The lens scale is the midpoint 1.5. The cells are compared exactly, so the product has to be
  // formed in the same order as in the frame.
  const Matrix44 glob = tm * scene_projection(1.5f, (float)d3d_wd / (float)d3d_ht);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) {
      EXPECT_EQ(cur_view_tm.m[r][c], tm.m[r][c]);
      EXPECT_EQ(cur_glob_tm.m[r][c], glob.m[r][c]);
    }
  const vec4f rk = glob_rk(glob);
  EXPECT_EQ(cur_glob_rk.x, rk.x);
  EXPECT_EQ(cur_glob_rk.w, rk.w);
  // The blend rounds, so the tint gets a tolerance of a few units in the last place.
  EXPECT_FLOAT_EQ(frame_color.x, 0.5f);
  EXPECT_FLOAT_EQ(frame_color.z, 0.2f);
  EXPECT_FLOAT_EQ(frame_color.w, 0.5f);
  const dx9::DrawRecord* land = find(draws, "land");
  ASSERT_NE(land, nullptr);
  EXPECT_EQ(land->vsConst[VS_REG_CAMERA_POS][0], itm.m[3][0]);
  EXPECT_EQ(land->vsConst[VS_REG_CAMERA_POS][1], itm.m[3][1]);
}

TEST_F(ScenePass, UnsetHooksGiveACameraAtTheOrigin) {
  start_scene(0);
  // Drops the hooks that start_scene set, the camera among them. The frame must then fall back to
  // an identity camera, a lens scale of 1 and no tint.
  scene_hooks = SceneHooks{};
  frame();
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) EXPECT_EQ(cur_view_itm.m[r][c], r == c ? 1.0f : 0.0f);
  EXPECT_EQ(frame_color.x, 0.0f);
  EXPECT_EQ(cur_glob_tm.m[1][1], scene_projection(1.0f, (float)d3d_wd / (float)d3d_ht).m[1][1]);
}

// Follows a point both ways: the land's depth row gives the depth to store, and the light draw's
// camera and frustum constants turn that depth and a screen position back into the point.
TEST_F(ScenePass, DepthWrittenByTheGBufferComesBackThroughTheLightConstants) {
  start_scene(1);
  const auto draws = frame();
  const dx9::DrawRecord* light = find(draws, "light");
  const dx9::DrawRecord* land = find(draws, "land");
  ASSERT_TRUE(light && land);
  const vec4f row = vec4f(land->vsConst[VS_REG_DEPTH_ROW][0], land->vsConst[VS_REG_DEPTH_ROW][1],
                          land->vsConst[VS_REG_DEPTH_ROW][2], land->vsConst[VS_REG_DEPTH_ROW][3]);
  // Three registers in a row: the first is scaled by screen x, the second by screen y, and the
  // third is the ray through the middle of the screen.
  vec4f frustum[3];
  for (int k = 0; k < 3; k++)
    frustum[k] = vec4f(light->vsConst[VS_REG_FRUSTUM_RIGHT + k][0], light->vsConst[VS_REG_FRUSTUM_RIGHT + k][1],
                       light->vsConst[VS_REG_FRUSTUM_RIGHT + k][2], 0.0f);
  const vec4f cam = vec4f(light->vsConst[VS_REG_CAMERA_POS][0], light->vsConst[VS_REG_CAMERA_POS][1],
                          light->vsConst[VS_REG_CAMERA_POS][2], 0.0f);
  // The null executor writes no pixels, so the depth is computed here and the points need not lie
  // on anything drawn. They only have to be in front of the camera.
  const vec4f points[] = {vec4f(SCENE_LAKE_X, SCENE_WATER_LEVEL, SCENE_LAKE_Z, 1.0f), vec4f(90.0f, 3.0f, 200.0f, 1.0f),
                          vec4f(150.0f, -1.0f, 110.0f, 1.0f), vec4f(128.3f, 0.0f, 101.0f, 1.0f)};
  for (const vec4f& p : points) {
    const vec4f clip = transform(p, cur_glob_tm);
    // Behind the camera, dividing by a negative w would mirror the screen position.
    ASSERT_GT(clip.w, 0.0f);
    const float depth = p.x * row.x + p.y * row.y + p.z * row.z + p.w * row.w;
    const float sx = clip.x / clip.w, sy = clip.y / clip.w;
    // At the middle of the screen sx and sy are 0 and this shrinks to cam + frustum[2] * depth.
    // The ray is scaled by the depth itself and needs no normalising.
    const vec4f back = cam + (frustum[0] * sx + frustum[1] * sy + frustum[2]) * depth;
    EXPECT_NEAR(back.x, p.x, 1e-3f);
    EXPECT_NEAR(back.y, p.y, 1e-3f);
    EXPECT_NEAR(back.z, p.z, 1e-3f);
  }
}

TEST_F(ScenePass, HouseCellsOfTheDrawnAreaCallTheBuildingHookEachFrame) {
  start_scene(0);
  HeightmapData::surface[hmap_index(128, 110)].flags = GT_HOUSE;  // in the fine region
  HeightmapData::surface[hmap_index(128, 20)].flags = GT_HOUSE;   // 81 cells away
  // 120 cells off along both axes, about 170 in a straight line, so a test against the square
  // window alone would let it in.
  HeightmapData::surface[hmap_index(248, 221)].flags = GT_HOUSE;  // a window corner, beyond the radius
  for (int f = 0; f < 2; f++) {
    frame();
    int calls = 0;
    for (const std::string& e : events) calls += e == "building";
    // The two nearer cells, in both frames: frame() empties the events, so a hook called just once
    // per cell would give 0 the second time.
    EXPECT_EQ(calls, 2);
  }
}

}  // namespace
