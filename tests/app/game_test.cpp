/*
 * Starts and stops the whole game in death-test children, and checks that start-up fills the loop,
 * renderer, world and scene hooks, and that faults, a resize and a hot reload take their steps in
 * order. A test sets at_main_loop, at_step or fault_at, then calls run_app, whose probe calls back
 * into the test. A gtest assertion failing in the child would not reach the parent, so checks made
 * there gather in ok, which becomes part of the exit code. EXPECT_EXIT matches its text against
 * stderr alone, so tests that look for ordinary log lines first point stdout there.
 */
#include "app/game.h"

#include "foundation/config.h"
#include "foundation/hooks.h"
#include "foundation/platform.h"
#include "game/camera.h"
#include "game/gameFrame.h"
#include "game/gameModes.h"
#include "game/gameobjDll.h"
#include "renderer/font.h"
#include "renderer/renderer_hooks.h"
#include "tests/app/app_fixture.h"
#include "tests/app/programFolder.h"
#include "world/world_hooks.h"
#include "world_render/hmRender.h"
#include "world_render/postfx.h"
#include "world_render/scene.h"
#include "world_render/sceneHooks.h"
#include "world_render/sky.h"

namespace {

using namespace app_test;

using Game = App;

// Checked as the main loop starts; failures are written to stderr.
bool ok = true;
// Goes on after a failure, so one run reports everything that is wrong; ok can only turn from true
// to false, and a later success does not hide an earlier failure.
void expect(bool cond, const char* what) {
  if (!cond) fprintf(stderr, "not so: %s\n", what);
  ok &= cond;
}

void check_started_game() {
  expect(cur_game_mode == main_menu_mode, "the game starts in the main menu");
  expect(gameobj_hooks.update_gameobj != nullptr, "the plug-in is bound");
  expect(loop_hooks.update_game_mode == update_game_mode, "the loop updates the game mode");
  expect(loop_hooks.hot_reload_tick == hot_reload_tick, "the loop ticks the hot reload");
  expect(renderer_hooks.draw_game_frame == draw_game_frame, "the renderer draws the game frame");
  expect(renderer_hooks.on_d3d_resized == on_d3d_resized, "resizes reach the game");
  // These are only checked for being set, while the hooks above are compared with the exact
  // function they must call.
  expect(world_hooks.remove_all_gameobj && world_hooks.before_world_gen && world_hooks.after_world_gen &&
             world_hooks.reset_common_fx && world_hooks.mark_land_dirty && world_hooks.bind_gameobj &&
             world_hooks.get_land_height && world_hooks.set_sky_sun_dir,
         "every world hook is filled");
  expect(scene_hooks.calc_camera_itm == calc_camera_itm && scene_hooks.render_common_fx && scene_hooks.render_gameobj &&
             scene_hooks.render_building && scene_hooks.render_gameobj_shadow && scene_hooks.render_debug_vis_gameobj &&
             scene_hooks.camera_fov_scale && scene_hooks.cur_frame_color,
         "every scene hook is filled");
  expect(scene_image != nullptr, "the scene image exists");
}

TEST_F(Game, DefaultQualityMakesTheDeferredShadersAndKeepsThePostProcess) {
  // Once app_main has returned, the scene image and both shaders must be null again, so a
  // shut-down that leaves one set makes the child exit with 1.
  EXPECT_EXIT(
      {
        at_main_loop = [] {
          check_started_game();
          expect(dr_final_shader && dr_calc_light_shader, "both deferred shaders");
          expect(use_postfx, "the post-process is on");
        };
        int code = run_app({"-360"});
        exit(code == 0 && ok && !scene_image && !dr_final_shader && !dr_calc_light_shader ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(Game, LowQualityHasNoDeferredShadersAndNoPostProcess) {
  EXPECT_EXIT(
      {
        at_main_loop = [] {
          check_started_game();
          expect(!dr_final_shader && !dr_calc_light_shader, "no deferred shaders");
          expect(!use_postfx, "the post-process is off");
        };
        dup2(2, 1);  // the log too
        int code = run_app({"-360", "-gfx-low"});
        exit(code == 0 && ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "Graphics quality: low");
}

TEST_F(Game, NoSceneImageIsFatal) {
  // Nothing follows run_app here: if start-up got past the failed texture, the statement would run
  // to its end and EXPECT_EXIT would fail.
  EXPECT_EXIT(
      {
        at_step = [](const std::string& step) {
          // Armed just before this step, so that the creation that fails is the scene image's and
          // not that of a texture made earlier.
          if (step == "create scene_image") dx9::fail_nth(dx9::Op::CreateTexture, 1);
        };
        run_app({"-360"});
      },
      testing::ExitedWithCode(100), "can't create scene image texture");
}

// A failure at any point of the game's start-up still shuts down in order,
// the plug-in's hooks only once it is bound.
TEST_F(Game, FatalInsideTheGameStartUpShutsDownInOrder) {
  for (const char* step : {"init_sky", "init_gameobj_dll", "init_shadows", "go_to_main_menu"}) {
    SCOPED_TRACE(step);
    // Set outside EXPECT_EXIT, yet the child has it too: in the threadsafe style it runs the test
    // again from the top and passes through this loop up to its own death test.
    fault_at = step;
    EXPECT_EXIT(
        {
          dup2(2, 1);
          run_app({"-360"});
        },
        testing::ExitedWithCode(100),
        std::string("injected at ") + step +
            ".*closing\\.\\.\\..*step close_game.*step remove_all_gameobj.*step close_world_script.*"
            "step close_gameobj_dll.*step close_sky.*step release scene image and shaders.*closed all systems");
  }
}

TEST_F(Game, ResizeRefreshesTheLandTheFontAndTellsThePlugIn) {
  EXPECT_EXIT(
      {
        static int told = 0;
        at_main_loop = [] {
          void (*original)() = gameobj_hooks.spells_ui_after_resize;
          // The hook is a plain function pointer, so its replacement can't capture and counts in a
          // static; the original goes back before the loop runs on.
          gameobj_hooks.spells_ui_after_resize = [] { told++; };
          // Cleared first, so that a true value below can only come from the resize.
          HeightmapRenderer::dirty = false;
          int scale = font_state.scale;
          expect(window_hooks.resize_d3d && window_hooks.resize_d3d(1920, 1080, false, true), "resize");
          expect(font_state.scale > scale, "a taller screen has a larger font");
          expect(HeightmapRenderer::dirty, "the land's textures are rebuilt");
          expect(told == 1, "the plug-in is told");
          gameobj_hooks.spells_ui_after_resize = original;
        };
        int code = run_app({"-360"});
        exit(code == 0 && ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// A tick with a rebuilt plug-in waiting swaps it in and renews its script
// bindings before the scripts are looked at for changes.
TEST_F(Game, HotReloadSwapsThenRebindsThenReloadsTheScripts) {
  // folder and order are static because the probe and the hooks take plain function pointers,
  // whose lambdas can't capture.
  EXPECT_EXIT(
      {
        static std::string folder = make_private_program_folder();
        static std::vector<std::string> order;
        at_step = [](const std::string& step) {
          // Start-up is sent to the private folder at this early step, so the edits below reach
          // the files that this run watches.
          if (step == "init_timer") snprintf(app_path, sizeof(app_path), "%s", folder.c_str());
        };
        at_main_loop = [] {
          // copy_file follows the link that gameobj.dll is in this folder, so the waiting plug-in
          // is a real file of its own.
          std::filesystem::copy_file(folder + "gameobj.dll", folder + "gameobj_new.dll");
          // The first colour's 0.25 is the marker the two hooks below look for; a float holds it
          // exactly, so comparing with == is sound.
          append_line(folder + "sky.nut",
                      "function get_sky_colors(angle) { return [[0.25, 0.5, 0.75], [0.1, 0.1, 0.1], [0.5, 0.2, 0.1], "
                      "[0, 0, 0], [1, 0, 0], [0.3, 0, 0], [0.8, 0, 0], [3, 6, 14], [2, 0, 0], [2, 0, 0]]; }");
          append_line(folder + "gen/main.nut", "// edited");
          // Only notes when it was called: a plain "bind" means the sky script had not been
          // reloaded yet.
          world_hooks.bind_gameobj = [](HSQUIRRELVM) {
            order.push_back(sky_colors[0].x == 0.25f ? "bind after the sky" : "bind");
          };
          world_hooks.after_world_gen = [] {
            order.push_back(sky_colors[0].x == 0.25f ? "world after the sky" : "world");
          };
          hot_reload_tick();
          // One tick handles all three changes. Comparing the whole vector also fails on a second
          // binding or a second world, not just on a wrong order.
          expect(order == std::vector<std::string>{"bind", "world after the sky"}, "swap, bindings, sky, world");
          expect(!std::filesystem::exists(folder + "gameobj_new.dll"), "the new plug-in took the old one's place");
          expect(cur_game_mode == main_menu_mode, "still in the main menu");
        };
        dup2(2, 1);
        int code = run_app({"-360"});
        remove_private_program_folder(folder);
        exit(code == 0 && ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "gameobj reload ok");
}

}  // namespace
