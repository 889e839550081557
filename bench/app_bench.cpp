// The whole game's costs, each beside a baseline measured in the same run:
// start-up to the first main-menu frame against the main-menu world's
// generation alone, one play step against its parts, and a drawn frame on
// the GL device against a frame that draws nothing. Every measurement runs
// the real start-up in a child process of its own (the program's state is
// global), headless on SDL's offscreen driver, from the program folder.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/winMain.h"
#include "foundation/hooks.h"
#include "foundation/mainLoop.h"
#include "foundation/rnd.h"
#include "foundation/timer.h"
#include "game/gameModes.h"
#include "game/gameobjDll.h"
#include "game/particles.h"
#include "platform/dx9/dx9_layer.h"
#include "renderer/d3d_misc.h"
#include "renderer/renderer_hooks.h"
#include "world/heightmapData.h"
#include "world/worldScript.h"
#include "world_render/hmRender.h"

namespace {

int result_pipe = -1;
std::vector<double> results;
bool (*measure)() = nullptr;  // runs once in the main loop; true: the program closes now
void (*real_present)() = nullptr;
int64_t process_start = 0;
int64_t gen_start = 0;

double seconds_since(int64_t start) { return double(get_ref_time() - start) / double(get_ref_freq()); }

void measure_then_quit() {
  bool (*m)() = measure;
  measure = nullptr;
  if (!m || m()) quit_requested = true;
}

void probe(const char* step) {
  std::string s = step;
  if (s == "set update rate") {
    process_start = get_ref_time();
    game_rnd_seed = 12345;
  }
  if (s == "go_to_main_menu") gen_start = get_ref_time();
  if (s == "camera from local_player") results.push_back(seconds_since(gen_start));
  if (s == "run_main_loop") loop_hooks.process_window_messages = measure_then_quit;
}

// The game started with args in a child; what measure pushed into results.
std::vector<double> run_game(std::vector<const char*> args, bool (*what)()) {
  int fds[2];
  if (pipe(fds) != 0) abort();
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    result_pipe = fds[1];
    if (!freopen("/dev/null", "w", stdout)) abort();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("QUILLMERE_NO_MESSAGE_BOX", "1", 0);
    dx9::select_backend(dx9::Backend::Gl);
    measure = what;
    app_step_probe = probe;
    args.insert(args.begin(), "quillmere");
    args.push_back(nullptr);
    int code = app_main(int(args.size()) - 1, const_cast<char**>(args.data()));
    ssize_t bytes = ssize_t(results.size() * sizeof(double));
    if (write(result_pipe, results.data(), size_t(bytes)) != bytes) code = 1;
    _exit(code);
  }
  close(fds[1]);
  std::vector<double> out;
  double v;
  while (read(fds[0], &v, sizeof(v)) == ssize_t(sizeof(v))) out.push_back(v);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.clear();
  return out;
}

// ---- start-up ---------------------------------------------------------------

// The first frame drawn in the main menu ends the measurement.
void first_present() {
  real_present();
  results.push_back(seconds_since(process_start));
  quit_requested = true;
}

bool time_first_frame() {
  real_present = loop_hooks.present_frame;
  loop_hooks.present_frame = first_present;
  loop_hooks.process_window_messages = [] {};
  return false;
}

}  // namespace

static void BM_StartUpToFirstMainMenuFrame(benchmark::State& state) {
  run_game({"-360"}, time_first_frame);  // warms the shader cache
  for (auto _ : state) {
    std::vector<double> r = run_game({"-360"}, time_first_frame);
    if (r.size() != 2) {
      state.SkipWithError("the game did not start");
      return;
    }
    state.SetIterationTime(r[1]);
    state.counters["gen_main_menu_ms"] = r[0] * 1000.0;
    state.counters["start_up_ms"] = r[1] * 1000.0;
  }
}
BENCHMARK(BM_StartUpToFirstMainMenuFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

namespace {

// ---- one play step -----------------------------------------------------------

const int STEPS = 100;

template <class F>
double per_step(F&& f) {
  int64_t start = get_ref_time();
  for (int i = 0; i < STEPS; i++) f();
  return seconds_since(start) / STEPS;
}

// In play on the "game" world, with effects flying.
bool time_play_step() {
  generate_world("game");
  set_game_mode(play_mode);
  for (int i = 0; i < 3000; i++)
    add_blend_particle(vec4f(rnd_between(0, 256), 5.0f, rnd_between(0, 256), 1.0f), vec4f(0, 1, 0, 0), v_zero(),
                       1000.0f, 0.0f, 1.0f, 0xffffffff, 0, 0, 64, 0, 0, nullptr, nullptr, nullptr);
  const float dt = 0.05f;
  results.push_back(per_step([dt] { update_world_state(dt); }));
  results.push_back(per_step([dt] { HeightmapRenderer::update(dt); }));
  results.push_back(per_step([dt] { HeightmapData::updateHmap(dt); }));
  results.push_back(per_step([dt] { HeightmapData::simWater(dt); }));
  results.push_back(per_step([dt] { update_common_fx(dt); }));
  results.push_back(per_step([dt] { gameobj_hooks.update_gameobj(dt); }));
  return true;
}

}  // namespace

static void BM_PlayStep(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> r = run_game({"-360"}, time_play_step);
    if (r.size() != 7) {
      state.SkipWithError("the game did not start");
      return;
    }
    state.SetIterationTime(r[1]);
    const char* names[] = {"step_us", "land_renderer_us", "land_morph_us", "water_us", "effects_us", "plugin_us"};
    double parts = 0.0;
    for (int i = 0; i < 6; i++) {
      state.counters[names[i]] = r[i + 1] * 1e6;
      if (i > 0) parts += r[i + 1];
    }
    state.counters["parts_sum_us"] = parts * 1e6;
  }
}
BENCHMARK(BM_PlayStep)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

namespace {

// ---- frames --------------------------------------------------------------------

const int FRAMES = 30;

double frame_seconds() {
  for (int i = 0; i < 5; i++) {  // derived textures, caches
    render_frame(0.02f);
    present_frame();
  }
  flush_gpu();
  int64_t start = get_ref_time();
  for (int i = 0; i < FRAMES; i++) {
    if (render_frame(0.02f)) present_frame();
    flush_gpu();
  }
  return seconds_since(start) / FRAMES;
}

// The main-menu flight's frame, then the same device presenting a frame that draws nothing.
bool time_frames() {
  results.push_back(frame_seconds());
  renderer_hooks.draw_game_frame = [](float) {};
  results.push_back(frame_seconds());
  return true;
}

void frame_benchmark(benchmark::State& state, std::vector<const char*> args) {
  for (auto _ : state) {
    std::vector<double> r = run_game(args, time_frames);
    if (r.size() != 3) {
      state.SkipWithError("the game did not start");
      return;
    }
    state.SetIterationTime(r[1]);
    state.counters["frame_ms"] = r[1] * 1000.0;
    state.counters["empty_frame_ms"] = r[2] * 1000.0;
  }
}

}  // namespace

// Both sizes at both qualities.
static const bool frame_benchmarks_registered = [] {
  const struct {
    const char* name;
    std::vector<const char*> args;
  } cases[] = {
      {"BM_Frame/1280x720_high", {"-720"}},
      {"BM_Frame/1280x720_low", {"-720", "-gfx-low"}},
      {"BM_Frame/640x360_high", {"-360"}},
      {"BM_Frame/640x360_low", {"-360", "-gfx-low"}},
  };
  for (const auto& c : cases)
    benchmark::RegisterBenchmark(c.name, frame_benchmark, c.args)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  return true;
}();
