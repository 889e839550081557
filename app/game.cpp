#include "app/game.h"

#include <cinttypes>

#include "app/appSteps.h"
#include "foundation/config.h"
#include "foundation/debug.h"
#include "foundation/hooks.h"
#include "foundation/input.h"
#include "foundation/mainLoop.h"
#include "foundation/rnd.h"
#include "foundation/window.h"
#include "game/camera.h"
#include "game/gameFrame.h"
#include "game/gameModes.h"
#include "game/gameobjDll.h"
#include "game/particles.h"
#include "renderer/d3d_shaders.h"
#include "renderer/debugDraw.h"
#include "renderer/font.h"
#include "renderer/renderer_hooks.h"
#include "renderer/texture.h"
#include "world/worldScript.h"
#include "world/world_hooks.h"
#include "world_render/hmRender.h"
#include "world_render/postfx.h"
#include "world_render/scene.h"
#include "world_render/sceneHooks.h"
#include "world_render/shadows.h"
#include "world_render/sky.h"

// ---- hooks into the plug-in --------------------------------------------------

// The plug-in's hooks change with every swap and are null while it is not
// bound, so each call reads the current pointer.
#define CALL_PLUGIN(hook, ...)                               \
  do {                                                       \
    if (gameobj_hooks.hook) gameobj_hooks.hook(__VA_ARGS__); \
  } while (0)

static void plugin_remove_all_gameobj() { CALL_PLUGIN(remove_all_gameobj); }
static void plugin_bind_gameobj(HSQUIRRELVM vm) { CALL_PLUGIN(bind_gameobj, vm); }
static void plugin_render_building(HeightmapData::Surface* cell, int x, int z) {
  CALL_PLUGIN(render_building, cell, x, z);
}
static void plugin_render_gameobj(float t) { CALL_PLUGIN(render_gameobj, t); }
static void plugin_render_gameobj_shadow(float t) { CALL_PLUGIN(render_gameobj_shadow, t); }
static void plugin_render_debug_vis_gameobj(float t) { CALL_PLUGIN(render_debug_vis_gameobj, t); }

// Scripts ask for land heights only while the plug-in is bound (the world VM
// lives between its start-up and shut-down hooks).
static float plugin_land_height(float x, float z) { return gameobj_hooks.get_land_height(x, z); }

static void player_before_world_gen() {
  if (local_player) local_player->onBeforeWorldGen();
}
static void player_after_world_gen() {
  if (local_player) local_player->onAfterWorldGen();
}

// ---- hooks for the scene pass --------------------------------------------------

static float current_fov_scale() { return camera_fov_scale; }
static float previous_fov_scale() { return prev_camera_fov_scale; }
static vec4f current_frame_color() { return cur_frame_color; }
static vec4f previous_frame_color() { return prev_frame_color; }

// The effects draw into the post-effect targets and composite onto the scene
// image; the roles are read now, as the anti-aliasing exchanges them.
static void scene_common_fx(float t, float alpha) {
  EffectsFrame frame;
  frame.viewItm = cur_view_itm;
  frame.sceneImage = scene_image;
  frame.rtA = screen_rt_a;
  frame.rtB = screen_rt_b;
  frame.rtFp16 = screen_rt_fp16;
  frame.width = d3d_wd;
  frame.height = d3d_ht;
  frame.wireframe = use_wireframe;
  render_common_fx(frame, t, alpha);
}

void install_game_hooks() {
  loop_hooks.update_game_mode = update_game_mode;
  loop_hooks.hot_reload_tick = hot_reload_tick;
  renderer_hooks.draw_game_frame = draw_game_frame;
  renderer_hooks.on_d3d_resized = on_d3d_resized;

  world_hooks.remove_all_gameobj = plugin_remove_all_gameobj;
  world_hooks.before_world_gen = player_before_world_gen;
  world_hooks.after_world_gen = player_after_world_gen;
  world_hooks.reset_common_fx = reset_common_fx;
  world_hooks.bind_gameobj = plugin_bind_gameobj;
  // mark_land_dirty and set_sky_sun_dir are filled by the land renderer and
  // the sky when they start; get_land_height once the plug-in is bound.

  scene_hooks.calc_camera_itm = calc_camera_itm;
  scene_hooks.camera_fov_scale = current_fov_scale;
  scene_hooks.prev_camera_fov_scale = previous_fov_scale;
  scene_hooks.cur_frame_color = current_frame_color;
  scene_hooks.prev_frame_color = previous_frame_color;
  scene_hooks.render_building = plugin_render_building;
  scene_hooks.render_gameobj = plugin_render_gameobj;
  scene_hooks.render_gameobj_shadow = plugin_render_gameobj_shadow;
  scene_hooks.render_debug_vis_gameobj = plugin_render_debug_vis_gameobj;
  scene_hooks.render_common_fx = scene_common_fx;
}

// ---- start-up ----------------------------------------------------------------

static void set_game_update_rate() { set_update_rate(20, 5); }

static void log_graphics_quality() { debug("Graphics quality: %s", gfx_quality_name[gfx_quality]); }

static void create_scene_image() {
  scene_image = create_screen_rt_texture();
  if (!scene_image) fatal("can't create scene image texture");
}

// The deferred pass exists only at high quality; low quality also goes
// without the post-process.
static void create_quality_resources() {
  if (gfx_quality == 1) {
    dr_final_shader = create_shader("dr_final.sh", nullptr);
    dr_calc_light_shader = create_shader("dr_calc_light.sh", nullptr);
  } else {
    use_postfx = false;
  }
}

static void init_land_renderer() { HeightmapRenderer::init(); }

static void log_seed() { debug("game_rnd_seed=%" PRIu64 ";", game_rnd_seed); }

static void centre_mouse() { setMousePos(float(d3d_wd / 2), float(d3d_ht / 2)); }

static void load_plugin() {
  init_gameobj_dll("../compiler/", "main.ls");
  world_hooks.get_land_height = plugin_land_height;
}

static void plugin_init_inst_render() { CALL_PLUGIN(init_inst_render); }
static void plugin_init_gameobj() { CALL_PLUGIN(init_gameobj); }
static void plugin_init_new_gui() { CALL_PLUGIN(init_new_gui); }
static void plugin_init_spells_ui() { CALL_PLUGIN(init_spells_ui); }

// The main menu set the camera; the player's eye, when there is a player,
// takes over its position (the previous one stays as the menu set it).
static void camera_from_player() {
  if (!local_player) return;
  vec4f eye;
  camera_pos = *local_player->getCameraPos(&eye);
}

static const AppStep init_game_steps[] = {
    {"set_update_rate", set_game_update_rate},
    {"log graphics quality", log_graphics_quality},
    {"create scene_image", create_scene_image},
    {"deferred shaders or no post-process", create_quality_resources},
    {"init_sky", init_sky},
    {"HeightmapRenderer::init", init_land_renderer},
    {"init_postfx", init_postfx},
    {"init_debug_vis", init_debug_vis},
    {"log game_rnd_seed", log_seed},
    {"centre mouse", centre_mouse},
    {"init_gameobj_dll", load_plugin},
    {"init_inst_render", plugin_init_inst_render},
    {"init_common_fx", init_common_fx},
    {"init_shadows", init_shadows},
    {"init_gameobj", plugin_init_gameobj},
    {"init_new_gui", plugin_init_new_gui},
    {"init_spells_ui", plugin_init_spells_ui},
    {"init_world_gen_script", init_world_gen_script},
    {"go_to_main_menu", go_to_main_menu},
    {"camera from local_player", camera_from_player},
};

void init_game() { run_steps(init_game_steps); }

// ---- shut-down -----------------------------------------------------------------

static void plugin_close_spells_ui() { CALL_PLUGIN(close_spells_ui); }
static void plugin_close_gameobj() { CALL_PLUGIN(close_gameobj); }

static void unload_plugin() {
  world_hooks.get_land_height = nullptr;
  close_gameobj_dll();
}

static void close_land_renderer() { HeightmapRenderer::close(); }

static void release_scene_resources() {
  destroy_shader(dr_final_shader);
  dr_final_shader = nullptr;
  destroy_shader(dr_calc_light_shader);
  dr_calc_light_shader = nullptr;
  destroy_texture(scene_image);
  scene_image = nullptr;
}

// The world VM closes after the plug-in's own close hooks, which may still
// release script objects they hold in it.
static const AppStep close_game_steps[] = {
    {"remove_all_gameobj", plugin_remove_all_gameobj},
    {"close_spells_ui", plugin_close_spells_ui},
    {"close_gameobj", plugin_close_gameobj},
    {"close_world_script", close_world_script},
    {"close_gameobj_dll", unload_plugin},
    {"close_debug_vis", close_debug_vis},
    {"close_postfx", close_postfx},
    {"HeightmapRenderer::close", close_land_renderer},
    {"close_sky", close_sky},
    {"release scene image and shaders", release_scene_resources},
};

void close_game() { run_steps(close_game_steps); }

// ---- resize and hot reload -------------------------------------------------------

void on_d3d_resized() {
  update_font_scale();
  HeightmapRenderer::markDirty();
  CALL_PLUGIN(spells_ui_after_resize);
}

void hot_reload_tick() {
  if (reload_gameobj_dll()) rebind_gameobj_classes();
  reload_sky_script();
  // A script edit shows the world the player is looking at built anew.
  reload_world_script(cur_game_mode == main_menu_mode ? "main_menu" : "game");
}
