// The post-effects on the null executor: targets, shaders, the eighteen
// anti-aliasing passes and the exchange of roles.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "renderer/d3d_render.h"
#include "tests/platform_d3dcompiler/compile_helpers.h"
#include "tests/world_render/postfxSwitches.h"
#include "tests/world_render/postfx_fixture.h"
#include "world_render/postfx.h"
#include "world_render/scene.h"

namespace {

struct Variant {
  const char* file;
  const char* define;  // null: none
};
// Nine entries, as many as the distinct shaders counted in the close test. A file that serves
// several passes appears once per macro and once without any.
const Variant POSTFX_VARIANTS[] = {
    {"postfx_main.sh", nullptr}, {"postfx_none.sh", nullptr}, {"mlaa_edge.sh", nullptr},
    {"mlaa_rows.sh", "FIRST"},   {"mlaa_rows.sh", nullptr},   {"mlaa_cols.sh", "FIRST"},
    {"mlaa_cols.sh", nullptr},   {"mlaa_cols.sh", "FINAL"},   {"mlaa_combine.sh", nullptr},
};

TEST(PostfxShaders, EveryVariantCompilesWithoutWarnings) {
  // The includes are served from memory by name. Each is checked for content first, so a missing
  // one is reported by its own name and not as a compile error in a variant.
  MemoryInclude include;
  for (const char* name : {"world_regs.sh", "screen_pass.sh", "postfx_pass.sh", "mlaa_pass.sh", "mlaa_line.sh"}) {
    include.files[name] = land_data_file(name);
    ASSERT_FALSE(include.files[name].empty()) << name;
  }
  for (const Variant& v : POSTFX_VARIANTS) {
    const std::string source = land_data_file(v.file);
    ASSERT_FALSE(source.empty()) << v.file;
    for (bool pixel : {false, true}) {
      SCOPED_TRACE(testing::Message() << v.file << " " << (v.define ? v.define : "") << (pixel ? " psh" : " vsh"));
      std::vector<D3D_SHADER_MACRO> defines;
      if (v.define) defines.push_back({v.define, " 1"});
      const CompileResult r = compile_stage(source, pixel, &include, defines, RENDERER_FLAGS, v.file);
      EXPECT_EQ(r.hr, S_OK) << r.errors;
      // A compile that succeeds can still return messages, so comparing with the empty text is
      // what turns a warning into a failure.
      EXPECT_EQ(r.errors, "");
    }
  }
}

class PostfxTest : public WorldPassTest {
 protected:
  void SetUp() override {
    WorldPassTest::SetUp();
    // The switches member has already zeroed the tint. Four distinct non-zero values make a
    // dropped or swapped component visible in the final pass.
    frame_color = vec4f(0.25f, 0.5f, 0.75f, 0.125f);
  }
  // close_postfx leaves scene_image alone, so it is freed here by the name it has after any
  // exchange of roles. Tests that have already closed everything come through here too, so both
  // calls must accept an empty state.
  void TearDown() override {
    quiet([] { close_postfx(); });
    destroy_texture(scene_image);
    scene_image = nullptr;
    WorldPassTest::TearDown();
  }

  // init_postfx makes the work targets and shaders but not the scene image, which is why that one
  // is created here first.
  void start() {
    scene_image = create_screen_rt_texture();
    quiet([] { init_postfx(); });
    ASSERT_NE(mlaa_combine_shader, nullptr);
  }

  // Every stage wraps, as the land pass leaves them.
  static void wrap_every_stage() {
    // Starting from wrap, clamps() can hold only for a stage whose addressing the pass set itself.
    for (int stage = 0; stage < 4; stage++) set_texture_address(stage, 0, -1, -1);
  }

  // As a member it is built before SetUp and destroyed after TearDown, so the tint from SetUp
  // stands during the test and the saved switches come back last.
  PostfxSwitches switches;
};

// The roles in the order scene_image, a, b, c, d.
std::array<Texture*, 5> roles() { return {scene_image, screen_rt_a, screen_rt_b, screen_rt_c, screen_rt_d}; }

bool clamps(const dx9::DrawRecord& r, int stage) {
  return r.samplers[stage][D3DSAMP_ADDRESSU] == D3DTADDRESS_CLAMP &&
         r.samplers[stage][D3DSAMP_ADDRESSV] == D3DTADDRESS_CLAMP;
}

// Exact comparison: an expected value has to be computed in a way that rounds like the renderer's
// own.
bool same4(const float* a, vec4f b) { return a[0] == b.x && a[1] == b.y && a[2] == b.z && a[3] == b.w; }

// The textures at the start of the frame; NONE: the pass reads nothing there.
enum Role { S, A, B, C, D, NONE };

TEST_F(PostfxTest, AntiAliasingRunsEighteenPassesWithTheirTargetsShadersStagesAndConstants) {
  start();
  // The expected table names textures by the role they had before the call, so an exchange of
  // roles cannot change its meaning.
  const std::array<Texture*, 5> before = roles();
  Shader* const rowsFirst = mlaa_rows_first_shader;
  Shader* const rows = mlaa_rows_shader;
  Shader* const colsFirst = mlaa_cols_first_shader;
  Shader* const cols = mlaa_cols_shader;
  const float w = 1.0f / W, h = 1.0f / H;
  const vec4f noPs(-1.0f, -1.0f, -1.0f, -1.0f);  // a pixel c0 the pass does not set
  struct Pass {
    Role target;
    Shader* shader;
    Role stage[3];
    vec4f c17, c0;
    DWORD mask;
  };
  // The edge pass reads the scene and writes B, which the row, column and combine passes then
  // read. Mask 15 writes all four channels.
  std::vector<Pass> passes = {{B, mlaa_edge_shader, {S, NONE, NONE}, vec4f(w, h, 0, 0), noPs, 15}};
  // Eight row passes with s doubling from 1 to 128. Each reads the result of the one before, so
  // the target alternates between A and C. For k = 3, s is 8: A is read, C is written and c17.z is
  // 8/64 = 0.125. The last, k = 7, leaves the row result in C.
  for (int k = 0, s = 1; k < 8; k++, s *= 2)
    passes.push_back({k % 2 ? C : A,
                      k ? rows : rowsFirst,
                      {B,
                       k == 0  ? NONE
                       : k % 2 ? A
                               : C,
                       NONE},
                      vec4f(w, 0, s * w, 0),
                      vec4f(s / 255.0f, 0, 0, 0),
                      15});
  // Seven column passes, s from 1 to 64, alternate between A and D so that the row result in C
  // survives. The last, k = 6, writes A.
  for (int k = 0, s = 1; k < 7; k++, s *= 2)
    passes.push_back({k % 2 ? D : A,
                      k ? cols : colsFirst,
                      {B,
                       k == 0  ? NONE
                       : k % 2 ? A
                               : D,
                       NONE},
                      vec4f(0, h, 0, s * h),
                      vec4f(s / 255.0f, 0, 0, 0),
                      15});
  // The eighth column step, s = 128, reads A and writes just blue and alpha of C, so red and green
  // keep what the row passes left there.
  passes.push_back({C,
                    mlaa_cols_final_shader,
                    {B, A, NONE},
                    vec4f(0, h, 0, 128 * h),
                    vec4f(128 / 255.0f, 0, 0, 0),
                    D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA});
  // The combine pass still reads the scene image, so it has to write elsewhere: into A. That makes
  // 1 + 8 + 7 + 1 + 1 = 18 passes.
  passes.push_back({A, mlaa_combine_shader, {S, B, C}, vec4f(w, h, 0, 0), vec4f(w, h, 0, 0), 15});
  ASSERT_EQ(passes.size(), 18u);

  wrap_every_stage();
  dx9::call_log().clear();
  dx9::set_call_log(true);
  const std::vector<dx9::DrawRecord> draws = draws_of([] { render_mlaa(); });
  dx9::set_call_log(false);
  ASSERT_EQ(draws.size(), 18u);
  // Taken as scale and offset, this maps clip x = -1 to u = 0.5/64, the centre of the first texel:
  // the half-texel shift that Direct3D 9 needs for a one-to-one copy.
  const vec4f screenMap(0.5f, -0.5f, 0.5f + 0.5f / W, 0.5f + 0.5f / H);
  for (size_t i = 0; i < passes.size(); i++) {
    SCOPED_TRACE(testing::Message() << "pass " << i);
    const Pass& p = passes[i];
    const dx9::DrawRecord& r = draws[i];
    EXPECT_EQ(r.rt[0], surface_of(before[p.target]));
    EXPECT_EQ(r.rt[1], nullptr);
    EXPECT_EQ(r.ds, nullptr);
    EXPECT_EQ(r.vs, p.shader->vs);
    EXPECT_EQ(r.ps, p.shader->ps);
    for (int stage = 0; stage < 3; stage++) {
      // A stage the pass does not read may still hold an earlier texture, so it is left unchecked.
      if (p.stage[stage] == NONE) continue;
      SCOPED_TRACE(testing::Message() << "stage " << stage);
      EXPECT_EQ(r.textures[stage], before[p.stage[stage]]->tex);
      EXPECT_TRUE(clamps(r, stage));
    }
    EXPECT_TRUE(same4(r.vsConst[16], screenMap));
    EXPECT_TRUE(same4(r.vsConst[17], p.c17));
    if (p.c0.x != -1.0f) {
      EXPECT_TRUE(same4(r.psConst[0], p.c0));
    }
    // The combine pass expects 15 again, which also shows that the narrowed mask of the pass
    // before it does not carry over.
    EXPECT_EQ(r.rs[D3DRS_COLORWRITEENABLE], p.mask);
  }

  // The first row and the first column pass clear their target to transparent black, and no other pass clears.
  std::vector<std::string> events;
  for (const std::string& call : dx9::call_log())
    if (call.rfind("DrawPrimitiveUP", 0) == 0 || call.rfind("Clear(", 0) == 0) events.push_back(call);
  std::vector<size_t> clearsBefore;  // the pass each clear precedes
  // pass counts the draws met so far, so a clear is filed under the index of the draw that follows
  // it.
  for (size_t i = 0, pass = 0; i < events.size(); i++) {
    if (events[i].rfind("Clear(", 0) == 0) {
      clearsBefore.push_back(pass);
      EXPECT_EQ(events[i], "Clear(0,0x1,0x00000000)");
    } else {
      pass++;
    }
  }
  // Pass 0 finds the edges, 1 to 8 are the rows and 9 is the first column pass.
  EXPECT_EQ(clearsBefore, (std::vector<size_t>{1, 9}));
}

TEST_F(PostfxTest, AnAntiAliasedFrameMakesTheFormerWorkTargetTheSceneImageAndKeepsSixDistinctRoles) {
  start();
  Texture* const fp16 = screen_rt_fp16;
  // Three frames exchange the two textures, bring them back and exchange them again.
  for (int frame = 0; frame < 3; frame++) {
    SCOPED_TRACE(frame);
    const std::array<Texture*, 5> before = roles();
    draws_of([] { render_postfx(); });
    const std::array<Texture*, 5> after = roles();
    EXPECT_EQ(after[0], before[1]);  // scene_image is the former screen_rt_a
    EXPECT_EQ(after[1], before[0]);  // and screen_rt_a the former scene image
    EXPECT_EQ(std::vector<Texture*>(after.begin() + 2, after.end()),
              std::vector<Texture*>(before.begin() + 2, before.end()));
    // If two roles named one texture, the set would shrink below five and a pass could read the
    // target it writes.
    const std::set<Texture*> distinct(after.begin(), after.end());
    EXPECT_EQ(distinct.size(), 5u);
    for (Texture* t : after) {
      EXPECT_EQ(t->tex->width, (UINT)W);
      EXPECT_EQ(t->tex->height, (UINT)H);
      EXPECT_EQ(t->tex->format, D3DFMT_A8R8G8B8);
    }
    EXPECT_EQ(screen_rt_fp16, fp16);
    EXPECT_EQ(distinct.count(fp16), 0u);
  }
}

TEST_F(PostfxTest, FinalPassChoosesItsShaderAndDrawsTheTintedSceneImageIntoTheBackBuffer) {
  start();
  // GetBackBuffer adds a reference. It is dropped at once because the pointer is only compared,
  // and the device keeps the surface alive.
  IDirect3DSurface9* backBuffer = nullptr;
  ASSERT_EQ(d3d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
  backBuffer->Release();
  struct Case {
    bool ppaa, postfx, wireframe;
    Shader** shader;
  };
  // The main shader is expected only with postfx on and wireframe off; anti-aliasing has no say in
  // the choice.
  const Case cases[] = {
      {false, true, false, &postfx_main_shader}, {false, false, false, &postfx_none_shader},
      {false, true, true, &postfx_none_shader},  {false, false, true, &postfx_none_shader},
      {true, true, false, &postfx_main_shader},  {true, true, true, &postfx_none_shader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ppaa " << c.ppaa << " postfx " << c.postfx << " wireframe " << c.wireframe);
    use_ppaa = c.ppaa;
    use_postfx = c.postfx;
    use_wireframe = c.wireframe;
    // Puts the device itself into wireframe, so the solid fill checked below must come from the
    // passes.
    set_wireframe(c.wireframe);
    wrap_every_stage();
    Texture* const sceneBefore = scene_image;
    const std::vector<dx9::DrawRecord> draws = draws_of([] { render_postfx(); });
    // Eighteen anti-aliasing passes and the final one, or the final one alone.
    ASSERT_EQ(draws.size(), c.ppaa ? 19u : 1u);
    EXPECT_EQ(scene_image == sceneBefore, !c.ppaa);
    for (const dx9::DrawRecord& r : draws) EXPECT_EQ(r.rs[D3DRS_FILLMODE], (DWORD)D3DFILL_SOLID);
    const dx9::DrawRecord& r = draws.back();
    EXPECT_EQ(r.rt[0], backBuffer);
    EXPECT_EQ(r.ds, nullptr);
    EXPECT_EQ(r.ps, (*c.shader)->ps);
    // scene_image is read after the frame, so with anti-aliasing on this is the combined result
    // and not the texture the frame began with.
    EXPECT_EQ(r.textures[0], scene_image->tex);
    EXPECT_TRUE(clamps(r, 0));
    EXPECT_TRUE(same4(r.vsConst[16], vec4f(0.5f, -0.5f, 0.5f + 0.5f / W, 0.5f + 0.5f / H)));
    EXPECT_TRUE(same4(r.psConst[1], frame_color));
    if (*c.shader == postfx_main_shader) {
      EXPECT_TRUE(same4(r.psConst[0], vec4f(1.0f / W, 1.0f / H, W, H)));
    }
  }
}

TEST_F(PostfxTest, FloatTargetExistsOnlyWhenTheDeviceCanBlendIntoIt) {
  for (bool blending : {true, false}) {
    SCOPED_TRACE(blending);
    dx9::faults().rtBlending = blending;
    scene_image = create_screen_rt_texture();
    const std::string log = quiet([] { init_postfx(); });
    EXPECT_EQ(screen_rt_fp16 != nullptr, blending);
    EXPECT_EQ(log.find("using FP blending for effects!") != std::string::npos, blending);
    if (blending) {
      EXPECT_EQ(screen_rt_fp16->tex->format, D3DFMT_A16B16G16R16F);
      EXPECT_EQ(screen_rt_fp16->tex->width, (UINT)W);
    }
    // Without it the anti-aliasing and the final pass run as ever.
    EXPECT_EQ(draws_of([] { render_postfx(); }).size(), 19u);
    // Closed inside the loop so that the second init starts with no targets and its answer about
    // the float target is its own.
    quiet([] { close_postfx(); });
    destroy_texture(scene_image);
    scene_image = nullptr;
  }
}

TEST_F(PostfxTest, AFloatTargetThatCannotBeMadeIsNoFailure) {
  scene_image = create_screen_rt_texture();
  // Armed after the scene image is made, so that creation does not count towards the five.
  dx9::fail_nth(dx9::Op::CreateTexture, 5);  // b, a, c, d, then the float target
  const std::string log = quiet([] { init_postfx(); });
  EXPECT_EQ(screen_rt_fp16, nullptr);
  EXPECT_EQ(log.find("using FP blending"), std::string::npos);
  EXPECT_NE(mlaa_combine_shader, nullptr);
}

TEST_F(PostfxTest, CloseReleasesEveryTargetAndShaderAndClearsTheReferences) {
  start();
  // Copies of the pointers, since close_postfx nulls the globals. The records are looked at after
  // their release, so they have to outlive it.
  std::vector<Shader*> shaders = {postfx_main_shader,     postfx_none_shader,     mlaa_edge_shader,
                                  mlaa_rows_first_shader, mlaa_rows_shader,       mlaa_cols_first_shader,
                                  mlaa_cols_shader,       mlaa_cols_final_shader, mlaa_combine_shader};
  EXPECT_EQ(std::set<Shader*>(shaders.begin(), shaders.end()).size(), 9u);
  draws_of([] { render_postfx(); });  // the roles have moved; close releases what they name now
  std::vector<Texture*> made = {screen_rt_a, screen_rt_b, screen_rt_c, screen_rt_d, screen_rt_fp16};
  quiet([] { close_postfx(); });
  for (Texture* t : made) EXPECT_FALSE(t->used);
  // The scene image is not the post-effects' to free.
  EXPECT_TRUE(scene_image->used);
  for (Shader* s : shaders) EXPECT_EQ(s->refcount, 0);
  for (Texture* t : {screen_rt_a, screen_rt_b, screen_rt_c, screen_rt_d, screen_rt_fp16}) EXPECT_EQ(t, nullptr);
  for (Shader* s : {postfx_main_shader, postfx_none_shader, mlaa_edge_shader, mlaa_rows_first_shader, mlaa_rows_shader,
                    mlaa_cols_first_shader, mlaa_cols_shader, mlaa_cols_final_shader, mlaa_combine_shader})
    EXPECT_EQ(s, nullptr);
}

using PostfxDeathTest = PostfxTest;

TEST_F(PostfxDeathTest, AMissingScreenTargetIsFatal) {
  for (int n = 1; n <= 4; n++) {
    SCOPED_TRACE(n);
    // The init runs in the child process, so the parent makes no targets and its armed fault stays
    // unspent until reset_faults clears it for the next n.
    dx9::fail_nth(dx9::Op::CreateTexture, n);
    EXPECT_EXIT(quiet([] { init_postfx(); }), testing::ExitedWithCode(100), "can't create textures for post-effect");
    dx9::reset_faults();
  }
}

}  // namespace
