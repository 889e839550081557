/*
 * Runs the application through run_app or quit_game in the child process of a death test and hands
 * the verdict back in the child's exit code. The names of the steps collect in steps, which is
 * compared with the expected lists; at_step and at_main_loop let a test look at the globals while
 * the program runs, and fault_at makes a chosen step fail. Globals changed inside the EXPECT_EXIT
 * braces change in the child alone, so one case does not disturb the next, and the parent sees
 * only the exit code and stderr.
 */
#include "app/winMain.h"
#include "tests/app/app_fixture.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <string>
#include <vector>
#include "foundation/config.h"
#include "foundation/debug.h"
#include "foundation/hooks.h"
#include "foundation/window.h"
#include "world/worldScript.h"
#include "renderer/dynVBWriter.h"
#include "renderer/d3d_misc.h"
#include "game/gameModes.h"
#include "foundation/timer.h"
#include "foundation/rnd.h"
#include "foundation/platform.h"
#include "foundation/mainLoop.h"
#include "platform/dx9/dx9_layer.h"
#include "platform/window/fake_source.h"
#include "renderer/font.h"
#include "renderer/gpuLoad.h"
#include "renderer/shaderCache.h"
#include "renderer/splash.h"
#include "world/world_hooks.h"

namespace {

using namespace app_test;

using namespace plat;

// Serves twice: as the expected log of a good run and as the list of places where a fatal error is
// injected. The entry "init_game" is also looked up by name in with_game_steps, so it has to keep
// that spelling.
const std::vector<std::string> start_up_order = {
    "get_exe_path",        "init_timer",
    "seed game_rnd_seed",  "set update rate",
    "remember start time", "register_window_class",
    "read_config",         "isFullscreen",
    "create main window",  "init_file_watcher",
    "init_input",          "init_d3d",
    "clip cursor",         "create common_vb_writer",
    "init_gpu_load_query", "init_font",
    "show_splash",         "init_game",
    "log start-up time",   "log free video memory",
    "run_main_loop",
};
// The pattern in the fatal test spells out these same names by hand, so a change here has to be
// made there too.
const std::vector<std::string> shut_down_order = {
    "log closing",        "close_game",  "close_font", "destroy common_vb_writer", "close_gpu_load_query", "close_d3d",
    "close_file_watcher", "clear_input", "log closed"};

// The game's own steps inside init_game and close_game.
const std::vector<std::string> init_game_order = {
    "set_update_rate",    "log graphics quality",
    "create scene_image", "deferred shaders or no post-process",
    "init_sky",           "HeightmapRenderer::init",
    "init_postfx",        "init_debug_vis",
    "log game_rnd_seed",  "centre mouse",
    "init_gameobj_dll",   "init_inst_render",
    "init_common_fx",     "init_shadows",
    "init_gameobj",       "init_new_gui",
    "init_spells_ui",     "init_world_gen_script",
    "go_to_main_menu",    "camera from local_player",
};
const std::vector<std::string> close_game_order = {"remove_all_gameobj", "close_spells_ui",
                                                   "close_gameobj",      "close_world_script",
                                                   "close_gameobj_dll",  "close_debug_vis",
                                                   "close_postfx",       "HeightmapRenderer::close",
                                                   "close_sky",          "release scene image and shaders"};

// The whole order: the game's steps inside their app steps.
std::vector<std::string> with_game_steps(std::vector<std::string> order) {
  // The pairs hold pointers, so the inner lists are not copied. A good run gives 21 start-up and 9
  // shut-down steps, then 20 more for init_game and 10 for close_game, 60 in all.
  for (auto [at, inner] : {std::pair{"init_game", &init_game_order}, std::pair{"close_game", &close_game_order}}) {
    auto i = std::find(order.begin(), order.end(), at);
    // Inserting at i + 1 keeps the app step itself in front of its inner steps. The insertion may
    // invalidate i, which is why the search starts afresh for the next pair. An order without the
    // anchor name is left as it is.
    if (i != order.end()) order.insert(i + 1, inner->begin(), inner->end());
  }
  return order;
}

// The comparison has to happen in the child, since steps is filled there. On a mismatch the steps
// that were really taken go to stderr, which is how they get out of the child.
TEST_F(App, StartsAndShutsDownInOrderAndReturnsZero) {
  EXPECT_EXIT(
      {
        int code = run_app({});
        std::vector<std::string> expected = start_up_order;
        expected.insert(expected.end(), shut_down_order.begin(), shut_down_order.end());
        expected = with_game_steps(expected);
        if (steps != expected)
          for (const std::string& s : steps) fprintf(stderr, "step: %s\n", s.c_str());
        exit(code == 0 && steps == expected ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// What each step must find done when it begins: the effect of the step before
// it (or of one further back), so the order is checked by what the steps do,
// not by their names.
struct StepPrecondition {
  // Has to equal the recorded step name exactly; a row with a misspelt name is not checked, and
  // the count in the test then falls short.
  const char* step;
  // Completes the message "at <step>, not so: ..." when the condition fails.
  const char* what;
  // A plain function pointer, so the lambdas in the table can't capture and read globals only.
  bool (*holds)();
};

// Each condition looks for the trace an earlier step leaves in a global. At 20 steps a second, for
// example, one step lasts a twentieth of the clock frequency, so a frequency of 1000000 would need
// update_step_ticks to be 50000.
const StepPrecondition step_preconditions[] = {
    {"init_timer", "the program folder is known", [] { return app_path[0] != 0; }},
    {"seed game_rnd_seed", "the clock runs", [] { return get_ref_freq() > 1; }},
    {"set update rate", "the generator is seeded from the clock", [] { return game_rnd_seed != 12345u; }},
    {"remember start time", "20 steps a second", [] { return update_step_ticks == get_ref_freq() / 20; }},
    {"init_file_watcher", "the window exists", [] { return get_main_window() != nullptr; }},
    {"clip cursor", "the device exists", [] { return d3d != nullptr; }},
    {"init_gpu_load_query", "the vertex writer holds 65536 bytes", [] { return common_vb_writer.size == 65536; }},
    {"show_splash", "the font is loaded", [] { return font_texture != nullptr; }},
    {"init_game", "the loading splash was shown", [] { return std::string(splash_text.c_str()) == "Loading..."; }},
    {"log start-up time", "the game is in a mode", [] { return cur_game_mode != nullptr; }},
    {"close_font", "the game is closed", [] { return get_world_script_vm() == nullptr; }},
    {"close_d3d", "the font and the vertex writer are gone", [] { return font_texture == nullptr; }},
    {"close_file_watcher", "the device is gone", [] { return d3d == nullptr; }},
};

// Compared with the number of rows, so that a run which skips a step can't pass merely because
// nothing failed.
int preconditions_checked = 0;
int preconditions_failed = 0;

// Goes on after a match or a failure, so several rows may name the same step and one run prints
// all the conditions that don't hold.
void check_preconditions(const std::string& step) {
  for (const StepPrecondition& p : step_preconditions) {
    if (step != p.step) continue;
    preconditions_checked++;
    if (!p.holds()) {
      preconditions_failed++;
      fprintf(stderr, "at %s, not so: %s\n", p.step, p.what);
    }
  }
}

// The return value of run_app is not used here; the verdict rests on the two counters alone.
TEST_F(App, EachStepFindsTheStepsBeforeItDone) {
  EXPECT_EXIT(
      {
        at_step = check_preconditions;
        run_app({});
        const int all = int(std::size(step_preconditions));
        exit(preconditions_failed == 0 && preconditions_checked == all ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Whichever step fails, the complete shut-down has to follow, so each closing step must cope with
// its counterpart not having run yet. If run_app returned instead of exiting, the death test would
// fail as well.
TEST_F(App, FatalAtAnyStartUpStepShutsDownInOrderWithCode100) {
  for (const std::string& step : start_up_order) {
    SCOPED_TRACE(step);
    // Set before the child starts so that the child has it too. The step name also goes unescaped
    // into the expected pattern, so a name with brackets or a plus sign would need escaping there.
    fault_at = step;
    EXPECT_EXIT(
        {
          dup2(2, 1);  // the log too, so that the shut-down lines can be matched
          run_app({});
        },
        testing::ExitedWithCode(100),
        "injected at " + step +
            ".*step log closing.*closing\\.\\.\\..*step close_game.*step close_font.*"
            "step destroy common_vb_writer.*step close_gpu_load_query.*"
            "step close_d3d.*close d3d.*step close_file_watcher.*step clear_input.*"
            "step log closed.*closed all systems");
  }
}

// Calls quit_game without run_app before it, so the shut-down runs with no start-up in this test.
// The code 7 differs from both 0 and the 100 of a fatal error, so it can only have come from the
// argument.
TEST_F(App, QuitGameShutsDownAndExitsWithItsCode) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        quit_game(7);
      },
      testing::ExitedWithCode(7), "closing\\.\\.\\..*closed all systems");
}

// What the running program has wired up: the hooks, the splash left by the
// start-up, and the font scale following a device resize.
bool check_running_program() {
  bool ok = true;
  // Collects with &= rather than returning at the first failure, so one run names all the
  // conditions that don't hold.
  auto expect = [&ok](bool cond, const char* what) {
    if (!cond) fprintf(stderr, "not so: %s\n", what);
    ok &= cond;
  };
  expect(loop_hooks.get_gpu_load == get_gpu_load, "the loop asks the GPU load");
  expect(loop_hooks.reload_changed_shaders == reload_changed_shaders, "the loop reloads changed shaders");
  expect(world_hooks.show_splash == show_splash, "world generators show the splash");
  expect(std::string(splash_text.c_str()) == "Generating new world..." && splash_progress < 0.0f,
         "the main-menu world's splash, no bar");
  // Has to be read before the resize below, which changes it.
  int small_scale = font_state.scale;
  // The null test comes first, so an unset hook is reported as a failure instead of being called.
  expect(window_hooks.resize_d3d && window_hooks.resize_d3d(1920, 1080, false, true), "resize");
  expect(font_state.scale > small_scale, "a taller screen has a larger font");
  return ok;
}

// The switch "-360" starts with a height of 360, so the resize to 1080 triples it and the font
// scale has room to grow. The flag ok is static because the lambda captures nothing, and it starts
// false, so a main loop that never calls at_main_loop fails the test.
TEST_F(App, RunningProgramHasItsHooksSplashAndFontScale) {
  EXPECT_EXIT(
      {
        static bool ok = false;
        at_main_loop = [] { ok = check_running_program(); };
        int code = run_app({"-360"});
        exit(code == 0 && ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// The rectangle in create is left, top, right, bottom of the client area. For "-720" the left edge
// is (1920 - 1280) / 2 = 320 and the top (1040 - 720) / 2 = 160, which gives 1600 and 880 for the
// other two. Without switches the window starts at 952, 489 and the frame moves the client area to
// 960, 520.
struct WindowCase {
  std::vector<const char*> args;
  std::string create;  // the fake's log line for the window: title and client rectangle
  int show_command;
  int width, height;  // window_width, window_height after start-up
  bool fullscreen;
};

// The fake desktop: work area (0, 0, 1920, 1040), frame 8/31/8/8.
const WindowCase window_cases[] = {
    {{}, "create Quillmere 0.12 DEMO 960 520 2864 1521", SW_SHOWMAXIMIZED, 1920, 1040, false},
    {{"-720"}, "create Quillmere 0.12 DEMO 320 160 1600 880", SW_SHOWNORMAL, 1280, 720, false},
    {{"-720", "-360"}, "create Quillmere 0.12 DEMO 640 340 1280 700", SW_SHOWNORMAL, 640, 360, false},
    {{"-fullscr"}, "create Quillmere 0.12 DEMO 0 0 0 0", SW_SHOW, 0, 0, true},
    {{"-fullscr", "-win", "-360"}, "create Quillmere 0.12 DEMO 640 340 1280 700", SW_SHOWNORMAL, 640, 360, false},
};

// The window must be created and then shown as the first two log lines; the size test guards the
// two index reads. A line that starts with "clip " and isn't "clip none" counts as a confined
// cursor, which is expected in fullscreen and nowhere else. The cases with several switches show
// that the later one wins.
TEST_F(App, CommandLineChoosesTheWindow) {
  for (const WindowCase& c : window_cases) {
    SCOPED_TRACE(c.create);
    EXPECT_EXIT(
        {
          run_app(c.args);
          const std::vector<std::string>& log = fake->log;
          bool created = log.size() >= 2 && log[0] == c.create && log[1] == "show " + std::to_string(c.show_command);
          bool clipped = false;
          for (const std::string& line : log) clipped |= line.rfind("clip ", 0) == 0 && line != "clip none";
          bool ok = created && window_width == c.width && window_height == c.height &&
                    config_fullscreen == c.fullscreen && clipped == c.fullscreen;
          if (!ok)
            for (const std::string& line : log) fprintf(stderr, "log: %s\n", line.c_str());
          exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}

}  // namespace
