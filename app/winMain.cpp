/*
 * Brings the program up and down by running two tables of named steps. app_main first fills the
 * hooks through which lower layers call upward, then runs the start-up table, whose last step is
 * the main loop, so the normal shut-down begins once that loop returns. The steps take no
 * arguments and return nothing; they pass results on through globals such as isFullscreen,
 * main_window and the window size, so their order matters. quit_game runs the same shut-down, then
 * exits the process.
 */
#include "app/winMain.h"
#include <cstdlib>
#include "app/appSteps.h"
#include "app/game.h"
#include "app/startWindow.h"
#include "foundation/config.h"
#include "foundation/debug.h"
#include "foundation/hooks.h"
#include "foundation/input.h"
#include "foundation/mainLoop.h"
#include "foundation/platform.h"
#include "foundation/rnd.h"
#include "foundation/timer.h"
#include "foundation/window.h"
#include "renderer/d3d_misc.h"
#include "renderer/dynVBWriter.h"
#include "renderer/font.h"
#include "renderer/gpuLoad.h"
#include "renderer/renderer_hooks.h"
#include "renderer/shaderCache.h"
#include "renderer/splash.h"
#include "world/world_hooks.h"

void (*app_step_probe)(const char* step) = nullptr;

static int64_t start_up_time;

// The probe is read again before each step, so it can be set or cleared midway, and what it
// changes is already in place when the step runs.
void run_steps(const AppStep* steps, int count) {
  for (int i = 0; i < count; i++) {
    if (app_step_probe) app_step_probe(steps[i].name);
    steps[i].run();
  }
}

// --- Start-up ---------------------------------------------------------------

static void store_app_path() {
  if (!get_exe_path(app_path, sizeof(app_path))) app_path[0] = 0;
  debug("app path: '%s'", app_path);
}

// A probe at a later step can replace this seed, as the benchmark does to get a fixed one.
static void seed_random() { game_rnd_seed = uint64_t(get_ref_time()); }

// The same effect as set_update_rate(20, 5), set directly.
static void set_start_update_rate() {
  max_catchup_steps = 5;
  // Ticks per step at 20 steps a second: a clock of 1,000,000 ticks a second gives 50,000. One
  // slower than 20 would give 0, which the next line raises to 1.
  update_step_ticks = get_ref_freq() / 20;
  if (update_step_ticks < 1) update_step_ticks = 1;
}

static void remember_start_time() { start_up_time = get_ref_time(); }

// Has to follow read_config and precede create_main_window, which chooses the window's style by
// isFullscreen.
static void take_display_mode() { isFullscreen = config_fullscreen; }

static void create_main_window() {
  plat::Rect area;
  if (!plat::get_work_area(area)) {
    plat::Point screen = plat::get_screen_size();
    area = {0, 0, screen.x, screen.y};
  }
  plat::Rect frame = {0, 0, 0, 0};
  plat::adjust_window_rect(frame, plat::WS_OVERLAPPEDWINDOW, plat::WS_EX_APPWINDOW);
  StartWindow w = start_window(area, frame, isFullscreen, window_width, window_height);
  main_window = plat::create_window(w.ex_style, "QuillmereWindow", app_title, w.style, w.x, w.y, w.width, w.height);
  if (!main_window) fatal("can't create the main window");
  plat::show_window(main_window, w.show_command);
  // A maximised window reports its real size.
  plat::Rect client;
  plat::get_client_rect(main_window, client);
  // Only a size of 0 or less is replaced, so a configured size stays as given; start_device later
  // passes both values to init_d3d.
  if (window_width <= 0) window_width = client.right;
  if (window_height <= 0) window_height = client.bottom;
}

static void start_input() { init_input(main_window); }

// Without a device the program cannot go on; init_d3d itself ends it then.
static void start_device() { init_d3d(main_window, window_width, window_height); }

static void confine_cursor_when_fullscreen() {
  if (isFullscreen) clip_cursor_to_window(main_window);
}

static void create_common_vb_writer() { common_vb_writer.create(65536); }

// Without the driver's display library the overlay simply shows no GPU figure.
static void start_gpu_load_query() { init_gpu_load_query(); }

static void show_loading_splash() { show_splash("Loading...", -1.0f); }

static void log_start_up_time() { debug("total start-up time: %d ms", get_time_msec(get_ref_time() - start_up_time)); }

static void log_free_video_memory() { debug("free video memory: %u MB", get_free_texmem() >> 20); }

static const AppStep start_up_steps[] = {
    {"get_exe_path", store_app_path},
    {"init_timer", init_timer},
    {"seed game_rnd_seed", seed_random},
    {"set update rate", set_start_update_rate},
    {"remember start time", remember_start_time},
    {"register_window_class", register_window_class},
    {"read_config", read_config},
    {"isFullscreen", take_display_mode},
    {"create main window", create_main_window},
    {"init_file_watcher", init_file_watcher},
    {"init_input", start_input},
    {"init_d3d", start_device},
    {"clip cursor", confine_cursor_when_fullscreen},
    {"create common_vb_writer", create_common_vb_writer},
    {"init_gpu_load_query", start_gpu_load_query},
    {"init_font", init_font},
    {"show_splash", show_loading_splash},
    {"init_game", init_game},
    {"log start-up time", log_start_up_time},
    {"log free video memory", log_free_video_memory},
    {"run_main_loop", run_main_loop},
};

// --- Shut-down --------------------------------------------------------------

static void log_closing() { debug("closing..."); }

static void destroy_common_vb_writer() { common_vb_writer.destroy(); }

static void log_closed() { debug("closed all systems"); }

// The game closes first, while the font, the vertex writer and the device it was started with
// still exist; the device goes after the font and the writer.
static const AppStep shut_down_steps[] = {
    {"log closing", log_closing},
    {"close_game", close_game},
    {"close_font", close_font},
    {"destroy common_vb_writer", destroy_common_vb_writer},
    {"close_gpu_load_query", close_gpu_load_query},
    {"close_d3d", close_d3d},
    {"close_file_watcher", close_file_watcher},
    {"clear_input", clear_input},
    {"log closed", log_closed},
};

void shut_down_app() { run_steps(shut_down_steps); }

// exit does not unwind the stack, so destructors of the callers' local objects do not run.
void quit_game(int exit_code) {
  shut_down_app();
  exit(exit_code);
}

int app_main(int argc, char** argv) {
  app_argc = argc;
  app_argv = argv;
  // Filled before the first step, because a step may already need them: a fatal in
  // create_main_window shuts down through the same steps.
  app_hooks.shut_down_app = shut_down_app;
  loop_hooks.process_window_messages = process_window_messages;
  loop_hooks.clear_input = clear_input;
  loop_hooks.reload_changed_shaders = reload_changed_shaders;
  loop_hooks.get_gpu_load = get_gpu_load;
  world_hooks.show_splash = show_splash;
  install_game_hooks();
  run_steps(start_up_steps);
  shut_down_app();
  return 0;
}
