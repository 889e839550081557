/*
 * Draws one frame of the world into scene_image. render_scene turns the time t into a blend
 * factor, publishes the camera matrices and tint in the cur_* globals and frame_color, and then
 * takes the deferred or the forward path, both of which read those globals. Each path marks scene
 * pixels in the stencil buffer, puts the sky where the stencil stayed 0, and ends with debug
 * drawing and effects tested against the scene's depth. Game code takes part through scene_hooks,
 * where a null hook means a default value or a skipped step.
 */
#include "world_render/scene.h"

#include "foundation/config.h"
#include "foundation/window.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_render.h"
#include "renderer/debugDraw.h"
#include "renderer/world_regs.h"
#include "world_render/hmRender.h"
#include "world_render/postfx.h"
#include "world_render/sceneHooks.h"
#include "world_render/sceneMath.h"
#include "world_render/shadows.h"
#include "world_render/sky.h"

Matrix44 cur_view_itm = matrix_identity();
Matrix44 cur_view_tm = matrix_identity();
Matrix44 cur_glob_tm = matrix_identity();
vec4f cur_glob_rk = vec4f(0.0f, 0.0f, 0.0f, 0.0f);
vec4f frame_color = vec4f(0.0f, 0.0f, 0.0f, 0.0f);

bool use_fog = true;
bool use_wireframe = false;

Texture* scene_image = nullptr;
Shader* dr_calc_light_shader = nullptr;
Shader* dr_final_shader = nullptr;

namespace {

const D3dColor WIREFRAME_BACKGROUND = 0xB4B4B4B4;
const int ADDRESS_CLAMP = 3;
// Separate bits, so a test can mask one and ignore the other; 0 is left for pixels that only the
// sky may fill.
const int STENCIL_SCENE = 1;    // land, objects and water
const int STENCIL_HORIZON = 2;  // the horizon where it passed the depth test

vec4f fog_flag() { return vec4f(use_fog ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f); }
vec4f sun_and_disc() { return vec4f(interp_sun_dir.x, interp_sun_dir.y, interp_sun_dir.z, sun_disc_cos); }
// The inverse view matrix holds the camera's world position in its last row.
vec4f camera_pos() { return cur_view_itm.row[3]; }

// The fog flag, the sun and the sky entries of the vertex stage.
void set_vs_lighting() {
  const vec4f fog = fog_flag(), sun = sun_and_disc();
  set_vs_const(VS_REG_FOG, &fog.x, 1);
  set_vs_const(VS_REG_SUN, &sun.x, 1);
  set_vs_const(VS_REG_SKY, &sky_params[0].x, SKY_ENTRIES);
}

void set_frustum_vectors(const Matrix44& projection, float far) {
  vec4f frustum[3];
  frustum_vectors(cur_view_itm, projection, far, frustum);
  set_vs_const(VS_REG_FRUSTUM_RIGHT, &frustum[0].x, 3);
}

// Full-screen passes: clip position to screen-size texture coordinates.
void set_screen_mapping() {
  // Clip x = -1 maps to 0.5 / width: on a 1000 pixel wide target that is 0.0005, the centre of the
  // first texel. y is negated because texture rows run downwards.
  const float mapping[4] = {0.5f, -0.5f, 0.5f + 0.5f / (float)d3d_wd, 0.5f + 0.5f / (float)d3d_ht};
  set_vs_const(VS_REG_PASS_MAP, mapping, 1);
}

void set_stencil_off() { set_stencil_test(0, 0, 0); }

// Where nothing was drawn (stencil 0), with depth off; never in wireframe.
void draw_sky_behind() {
  if (use_wireframe) return;
  // The full mask rejects horizon pixels as well as scene pixels. The test is still on at return,
  // so the caller must replace it or turn it off.
  set_stencil_test(0xFF, 0, D3DCMP_EQUAL);
  draw_sky(cur_view_itm);
}

void draw_debug_vis(float t) {
  start_draw_debug_vis();
  if (scene_hooks.render_debug_vis_gameobj) scene_hooks.render_debug_vis_gameobj(t);
  end_draw_debug_vis();
}

void render_objects(float t) {
  if (scene_hooks.render_gameobj) scene_hooks.render_gameobj(t);
}

void render_fx(float t, float alpha) {
  if (scene_hooks.render_common_fx) scene_hooks.render_common_fx(t, alpha);
}

}  // namespace

void render_scene(float t) {
  // Blend factor between the previous and the current step: t = 0.025 gives 0.5, halfway.
  const float alpha = 20.0f * t;
  const Matrix44 itm = scene_hooks.calc_camera_itm ? scene_hooks.calc_camera_itm(t) : matrix_identity();
  cur_view_itm = itm;
  cur_view_tm = matrix_inverse(itm);

  const float fovPrev = scene_hooks.prev_camera_fov_scale ? scene_hooks.prev_camera_fov_scale() : 1.0f;
  const float fovCur = scene_hooks.camera_fov_scale ? scene_hooks.camera_fov_scale() : 1.0f;
  // With a previous scale of 1.0, a current one of 0.8 and alpha 0.5 this gives 0.9; without hooks
  // it stays 1.
  const float fovScale = fovPrev + (fovCur - fovPrev) * alpha;
  const Matrix44 projection = scene_projection(fovScale, (float)d3d_wd / (float)d3d_ht);

  interp_sky(alpha);
  HeightmapRenderer::updateFrame(t);

  const vec4f tintPrev = scene_hooks.prev_frame_color ? scene_hooks.prev_frame_color() : v_zero();
  const vec4f tintCur = scene_hooks.cur_frame_color ? scene_hooks.cur_frame_color() : v_zero();
  frame_color = tintPrev + (tintCur - tintPrev) * alpha;
  // Row vector convention: the view transform applies first, then the projection.
  cur_glob_tm = cur_view_tm * projection;
  cur_glob_rk = glob_rk(cur_glob_tm);

  set_vs_const(VS_REG_GLOB_TM, &cur_glob_tm.m[0][0], 4);
  const vec4f cam = camera_pos();
  set_vs_const(VS_REG_CAMERA_POS, &cam.x, 1);

  if (HeightmapRenderer::highQuality())
    render_scene_deferred(projection, t, alpha, SCENE_FAR);
  else
    render_scene_forward(t, alpha);
}

void render_scene_forward(float t, float alpha) {
  set_vs_lighting();
  set_render_target(scene_image, 0, true);
  set_zenable(true);
  set_zwrite(true);
  if (use_wireframe) {
    // Wireframe skips the sky, so the gaps between lines would keep an old picture unless colour
    // is cleared here; otherwise scene and sky together cover the screen.
    clear_view(WIREFRAME_BACKGROUND);
    set_wireframe(true);
  } else {
    clear_view_z();
  }
  set_stencil_test(STENCIL_SCENE, STENCIL_SCENE, D3DCMP_ALWAYS);
  set_stencil_replace_bits(STENCIL_SCENE);

  HeightmapRenderer::drawLand();
  render_objects(t);
  HeightmapRenderer::drawWater(alpha);

  set_stencil_off();
  if (use_wireframe) set_wireframe(false);
  set_zenable(false);
  set_zwrite(false);
  // With no bits to replace, the sky pass leaves the scene marks as they are.
  set_stencil_replace_bits(0);
  draw_sky_behind();

  set_stencil_off();
  set_zenable(true);
  set_zwrite(true);
  if (use_wireframe) set_wireframe(true);
  draw_debug_vis(t);
  render_fx(t, alpha);
}

void render_scene_deferred(const Matrix44& projection, float t, float alpha, float far) {
  // The G-buffer and horizon shaders read these too, so they are this
  // frame's from the start, not only for the passes that follow.
  set_vs_lighting();
  const vec4f depthRow = depth_row(cur_view_tm, far);
  set_vs_const(VS_REG_DEPTH_ROW, &depthRow.x, 1);

  // G-buffer: land and objects into all three targets, water into the first two.
  set_render_target(screen_rt_d, 0, true);
  set_zenable(true);
  set_zwrite(true);
  set_wireframe(use_wireframe);
  // Direct3D clears every bound target at once, so this comes before targets 1 and 2 are bound.
  // Those keep old contents where nothing is drawn, and the stencil test keeps the later passes
  // off such pixels.
  clear_view(D3dColor(GBUFFER_CLEAR));
  set_render_target(screen_rt_a, 1, false);
  set_render_target(screen_rt_b, 2, false);
  set_stencil_test(STENCIL_SCENE, STENCIL_SCENE, D3DCMP_ALWAYS);
  set_stencil_replace_bits(STENCIL_SCENE);

  HeightmapRenderer::drawLand();
  render_objects(t);

  // Water writes screen_rt_d and a target can't be sampled while it is being drawn to, so the
  // water pass gets a copy of the land and objects in screen_rt_c.
  copy_texture(screen_rt_d, screen_rt_c);
  set_texture(STAGE_GBUF0, screen_rt_c);
  set_texture_address(STAGE_GBUF0, ADDRESS_CLAMP, ADDRESS_CLAMP, ADDRESS_CLAMP);
  set_texture_filter(STAGE_GBUF0, false);
  set_render_target(nullptr, 2, false);
  HeightmapRenderer::drawWater(alpha);
  // Targets 1 and 2 are released before their textures are bound for reading; target 0 moves to
  // scene_image before the next draw.
  set_render_target(nullptr, 1, false);

  set_texture(STAGE_GBUF0, screen_rt_d);
  set_texture(STAGE_GBUF1, screen_rt_a);
  set_texture(STAGE_GBUF2, screen_rt_b);
  for (int stage = STAGE_GBUF0; stage <= STAGE_GBUF2; stage++)
    set_texture_address(stage, ADDRESS_CLAMP, ADDRESS_CLAMP, ADDRESS_CLAMP);
  for (int stage = STAGE_GBUF1; stage <= STAGE_LIGHT; stage++) set_texture_filter(stage, false);

  set_wireframe(false);
  set_stencil_off();
  set_zenable(false);
  set_zwrite(false);
  set_stencil_replace_bits(0);
  set_stencil_test(0xFF, 0, D3DCMP_NOTEQUAL);

  // Shadow image into scene_image, then the light buffer into screen_rt_c,
  // both only where the G-buffer was written.
  set_render_target(scene_image, 0, true);
  const vec4f sun = sun_and_disc();
  set_ps_const(PS_REG_SUN, &sun.x, 1);
  set_screen_mapping();
  set_frustum_vectors(projection, far);
  start_render_shadows();
  // Only the object shadows are optional; the start and end calls run in either case.
  if (use_obj_shadows && scene_hooks.render_gameobj_shadow) scene_hooks.render_gameobj_shadow(t);
  end_render_shadows();

  // The copy made for the water is no longer needed, as STAGE_GBUF0 now reads screen_rt_d, so
  // screen_rt_c is free to take the light.
  set_render_target(screen_rt_c, 0, true);
  set_texture(STAGE_LIGHT, scene_image);
  set_ps_const(PS_REG_SKY, &sky_params[0].x, SKY_ENTRIES);
  set_shader(dr_calc_light_shader);
  draw_postfx();

  // The horizon and the sky around the scene, then the composition over it.
  set_render_target(scene_image, 0, true);
  // scene_image still holds the shadow image. Horizon, sky and composition paint over it, but
  // wireframe has no sky and needs the clear, which is colour only because depth and stencil are
  // still in use.
  if (use_wireframe) {
    clear_view_color(WIREFRAME_BACKGROUND);
    set_wireframe(true);
  }
  // Depth writing stays off: the scene hides the horizon, but the horizon can't hide the debug
  // drawing and effects that come later.
  set_zenable(true);
  set_stencil_test(STENCIL_HORIZON, STENCIL_HORIZON, D3DCMP_ALWAYS);
  set_stencil_replace_bits(STENCIL_HORIZON);
  HeightmapRenderer::drawHorizon();
  if (use_wireframe) set_wireframe(false);
  set_zenable(false);
  set_stencil_replace_bits(0);
  draw_sky_behind();

  set_texture(STAGE_LIGHT, screen_rt_c);
  set_frustum_vectors(projection, far);
  const vec4f cam = camera_pos(), fog = fog_flag();
  set_ps_const(PS_REG_CAMERA_POS, &cam.x, 1);
  set_ps_const(PS_REG_FOG, &fog.x, 1);
  set_shader(dr_final_shader);
  // Only the scene bit is compared, so a pixel that also carries the horizon bit still passes: 3 &
  // 1 = 1.
  set_stencil_test(STENCIL_SCENE, STENCIL_SCENE, D3DCMP_EQUAL);
  draw_postfx();
  set_stencil_off();

  set_vs_lighting();
  set_zenable(true);
  set_zwrite(true);
  if (use_wireframe) set_wireframe(true);
  draw_debug_vis(t);
  render_fx(t, alpha);
}
