#include "world_render/postfx.h"

#include <utility>

#include "foundation/config.h"
#include "foundation/debug.h"
#include "foundation/window.h"
#include "renderer/d3d_render.h"
#include "renderer/splash.h"
#include "renderer/world_regs.h"
#include "world_render/scene.h"

Texture* screen_rt_a = nullptr;
Texture* screen_rt_b = nullptr;
Texture* screen_rt_c = nullptr;
Texture* screen_rt_d = nullptr;
Texture* screen_rt_fp16 = nullptr;

bool use_postfx = true;

Shader* postfx_main_shader = nullptr;
Shader* postfx_none_shader = nullptr;
Shader* mlaa_edge_shader = nullptr;
Shader* mlaa_rows_first_shader = nullptr;
Shader* mlaa_rows_shader = nullptr;
Shader* mlaa_cols_first_shader = nullptr;
Shader* mlaa_cols_shader = nullptr;
Shader* mlaa_cols_final_shader = nullptr;
Shader* mlaa_combine_shader = nullptr;

namespace {

struct ShaderSpec {
  Shader** shader;
  const char* file;
  const char* defines;
};
const ShaderSpec SHADERS[] = {
    {&postfx_main_shader, "postfx_main.sh", nullptr},   {&postfx_none_shader, "postfx_none.sh", nullptr},
    {&mlaa_edge_shader, "mlaa_edge.sh", nullptr},       {&mlaa_rows_first_shader, "mlaa_rows.sh", "FIRST\0 1\0"},
    {&mlaa_rows_shader, "mlaa_rows.sh", nullptr},       {&mlaa_cols_first_shader, "mlaa_cols.sh", "FIRST\0 1\0"},
    {&mlaa_cols_shader, "mlaa_cols.sh", nullptr},       {&mlaa_cols_final_shader, "mlaa_cols.sh", "FINAL\0 1\0"},
    {&mlaa_combine_shader, "mlaa_combine.sh", nullptr},
};

const int ADDRESS_CLAMP = 1;
const int FP16_FORMAT = 5;       // A16B16G16R16F
const int LAST_LINE_STEP = 128;  // eight passes each way: s = 1, 2, ..., 128
const int WRITE_BLUE_ALPHA = D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA;
const int WRITE_ALL = 15;

void set_vs(int reg, float x, float y, float z, float w) {
  const vec4f v(x, y, z, w);
  set_vs_const(reg, &v.x, 1);
}
void set_ps(int reg, float x, float y, float z, float w) {
  const vec4f v(x, y, z, w);
  set_ps_const(reg, &v.x, 1);
}

// Screen to texture, with the half texel that puts pixel centres on texel centres.
void set_screen_map(float w, float h) { set_vs(VS_REG_PASS_MAP, 0.5f, -0.5f, 0.5f + 0.5f / w, 0.5f + 0.5f / h); }

void bind_clamped(int stage, Texture* t) {
  set_texture(stage, t);
  set_texture_address(stage, ADDRESS_CLAMP, -1, -1);
}

void release_texture(Texture*& t) {
  destroy_texture(t);
  t = nullptr;
}

// One line pass of step s into `target`; all but the first read the previous result.
void draw_line_pass(Texture* target, Shader* shader, int s, float stepX, float stepY, Texture* previous) {
  set_render_target(target, 0, false);
  if (s == 1) clear_view_color(0x00000000u);
  set_shader(shader);
  set_texture(0, screen_rt_b);
  if (s > 1) bind_clamped(1, previous);
  set_vs(VS_REG_PASS_MAP2, stepX, stepY, s * stepX, s * stepY);
  set_ps(PS_REG_PASS, s / 255.0f, 0.0f, 0.0f, 0.0f);
  draw_postfx();
}

}  // namespace

void init_postfx() {
  show_splash("Creating post-effect textures", -1.0f);
  screen_rt_b = create_screen_rt_texture();
  screen_rt_a = create_screen_rt_texture();
  screen_rt_c = create_screen_rt_texture();
  screen_rt_d = create_screen_rt_texture();
  if (!screen_rt_a || !screen_rt_b || !screen_rt_c || !screen_rt_d) fatal("can't create textures for post-effect");
  if (supports_rt_blending(FP16_FORMAT)) {
    screen_rt_fp16 = create_rt_texture(0, 0, FP16_FORMAT);
    if (screen_rt_fp16) debug("using FP blending for effects!");
  }
  show_splash("Compiling post-effect shaders", -1.0f);
  for (const ShaderSpec& s : SHADERS) *s.shader = create_shader(s.file, s.defines);
}

void close_postfx() {
  for (const ShaderSpec& s : SHADERS) {
    destroy_shader(*s.shader);
    *s.shader = nullptr;
  }
  release_texture(screen_rt_fp16);
  release_texture(screen_rt_b);
  release_texture(screen_rt_c);
  release_texture(screen_rt_d);
  release_texture(screen_rt_a);
}

void render_mlaa() {
  const float w = (float)d3d_wd, h = (float)d3d_ht;
  set_screen_map(w, h);

  // Edges of the scene image into b.
  set_render_target(screen_rt_b, 0, false);
  set_shader(mlaa_edge_shader);
  bind_clamped(0, scene_image);
  set_vs(VS_REG_PASS_MAP2, 1.0f / w, 1.0f / h, 0.0f, 0.0f);
  draw_postfx();

  // Run lengths along rows: each pass writes a, and the exchange leaves the
  // latest result in c.
  for (int s = 1; s <= LAST_LINE_STEP; s *= 2) {
    draw_line_pass(screen_rt_a, s == 1 ? mlaa_rows_first_shader : mlaa_rows_shader, s, 1.0f / w, 0.0f, screen_rt_c);
    std::swap(screen_rt_a, screen_rt_c);
  }
  // Along columns, the latest result in d; the last pass writes only blue and
  // alpha of c, beside the row lengths.
  for (int s = 1; s <= LAST_LINE_STEP; s *= 2) {
    const bool last = s == LAST_LINE_STEP;
    if (last) set_color_write_mask(WRITE_BLUE_ALPHA);
    draw_line_pass(last ? screen_rt_c : screen_rt_a,
                   s == 1 ? mlaa_cols_first_shader
                   : last ? mlaa_cols_final_shader
                          : mlaa_cols_shader,
                   s, 0.0f, 1.0f / h, screen_rt_d);
    std::swap(screen_rt_a, screen_rt_d);
  }

  // The blend into a, which becomes the scene image.
  set_render_target(screen_rt_a, 0, false);
  set_color_write_mask(WRITE_ALL);
  set_shader(mlaa_combine_shader);
  set_texture(0, scene_image);
  bind_clamped(1, screen_rt_b);
  bind_clamped(2, screen_rt_c);
  set_vs(VS_REG_PASS_MAP2, 1.0f / w, 1.0f / h, 0.0f, 0.0f);
  set_ps(PS_REG_PASS, 1.0f / w, 1.0f / h, 0.0f, 0.0f);
  draw_postfx();
  std::swap(scene_image, screen_rt_a);
}

void render_postfx() {
  set_wireframe(false);
  if (use_ppaa) render_mlaa();
  const float w = (float)d3d_wd, h = (float)d3d_ht;
  set_back_buffer();
  if (use_postfx && !use_wireframe) {
    set_shader(postfx_main_shader);
    set_ps(PS_REG_PASS, 1.0f / w, 1.0f / h, w, h);
  } else {
    set_shader(postfx_none_shader);
  }
  // Whatever the scene passes left on stage 0, the picture must not wrap at
  // the screen's edges. Pixels meet texel centres one to one, and point
  // sampling keeps the copy exact where a rasteriser rounds its linear
  // weights; the other passes expect linear filtering back.
  bind_clamped(0, scene_image);
  set_texture_filter(0, false);
  set_screen_map(w, h);
  set_ps_const(PS_REG_FRAME_COLOR, &frame_color.x, 1);
  draw_postfx();
  set_texture_filter(0, true);
}
