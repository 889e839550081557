#include "app/winMain.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "foundation/config.h"
#include "foundation/debug.h"
#include "foundation/hooks.h"
#include "foundation/window.h"
#include "platform/dx9/dx9_layer.h"
#include "platform/window/fake_source.h"
#include "renderer/font.h"
#include "renderer/gpuLoad.h"
#include "renderer/shaderCache.h"
#include "renderer/splash.h"
#include "world/world_hooks.h"

namespace {

using namespace plat;

const std::vector<std::string> start_up_order = {
    "get_exe_path",
    "init_timer",
    "seed game_rnd_seed",
    "set update rate",
    "remember start time",
    "register_window_class",
    "read_config",
    "isFullscreen",
    "create main window",
    "init_file_watcher",
    "init_input",
    "init_d3d",
    "clip cursor",
    "create common_vb_writer",
    "init_gpu_load_query",
    "init_font",
    "show_splash",
    "log start-up time",
    "log free video memory",
    "run_main_loop",
};
const std::vector<std::string> shut_down_order = {"log closing",          "close_font", "destroy common_vb_writer",
                                                  "close_gpu_load_query", "close_d3d",  "close_file_watcher",
                                                  "clear_input",          "log closed"};

// Each run of the program's start-up happens in a fresh process (a death-test
// child), with the fake window source; the window is asked to close as the
// main loop starts.
FakeWindowSource* fake = nullptr;
std::vector<std::string> steps;
std::string fault_at;
void (*at_main_loop)() = nullptr;  // runs as the main loop starts, before the window is closed

void probe(const char* step) {
  steps.push_back(step);
  fprintf(stderr, "step %s\n", step);
  if (fault_at == step) fatal("injected at %s", step);
  if (steps.back() == "run_main_loop") {
    if (at_main_loop) at_main_loop();
    fake->push(get_main_window(), WM_CLOSE, 0, 0);
  }
}

int run_app(std::vector<const char*> args) {
  static FakeWindowSource source;
  fake = &source;
  set_window_source(fake);
  dx9::select_backend(dx9::Backend::Null);
  app_step_probe = probe;
  args.insert(args.begin(), "quillmere");
  args.push_back(nullptr);
  return app_main(int(args.size()) - 1, const_cast<char**>(args.data()));
}

class App : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(App, StartsAndShutsDownInOrderAndReturnsZero) {
  EXPECT_EXIT(
      {
        int code = run_app({});
        std::vector<std::string> expected = start_up_order;
        expected.insert(expected.end(), shut_down_order.begin(), shut_down_order.end());
        exit(code == 0 && steps == expected ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(App, FatalAtAnyStartUpStepShutsDownInOrderWithCode100) {
  for (const std::string& step : start_up_order) {
    SCOPED_TRACE(step);
    fault_at = step;
    EXPECT_EXIT(
        {
          dup2(2, 1);  // the log too, so that the shut-down lines can be matched
          run_app({});
        },
        testing::ExitedWithCode(100),
        "injected at " + step +
            ".*step log closing.*closing\\.\\.\\..*step close_font.*"
            "step destroy common_vb_writer.*step close_gpu_load_query.*"
            "step close_d3d.*close d3d.*step close_file_watcher.*step clear_input.*"
            "step log closed.*closed all systems");
  }
}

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
  auto expect = [&ok](bool cond, const char* what) {
    if (!cond) fprintf(stderr, "not so: %s\n", what);
    ok &= cond;
  };
  expect(loop_hooks.get_gpu_load == get_gpu_load, "the loop asks the GPU load");
  expect(loop_hooks.reload_changed_shaders == reload_changed_shaders, "the loop reloads changed shaders");
  expect(world_hooks.show_splash == show_splash, "world generators show the splash");
  expect(std::string(splash_text.c_str()) == "Loading..." && splash_progress < 0.0f, "the start-up splash, no bar");
  int small_scale = font_state.scale;
  expect(window_hooks.resize_d3d && window_hooks.resize_d3d(1920, 1080, false, true), "resize");
  expect(font_state.scale > small_scale, "a taller screen has a larger font");
  return ok;
}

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
