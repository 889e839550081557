#include "foundation/mainLoop.h"

#include "foundation/hooks.h"
#include "foundation/platform.h"
#include "foundation/timer.h"

LoopHooks loop_hooks;

int64_t update_step_ticks = 1;
int max_catchup_steps = 5;

int64_t sim_time;
int64_t update_start_time;
int64_t last_update_duration;
int64_t frame_start_time;
int64_t frame_time_history[5];
int64_t frame_time_sum;
int64_t fps_time;
int frame_count;
int fps;

int update_time_ring[TIMING_RING_SIZE];
int update_ring_pos;
int frame_time_ring[TIMING_RING_SIZE];
int gpu_load_ring[TIMING_RING_SIZE];
int frame_ring_pos;

bool quit_requested;

void set_update_rate(int steps_per_second, int catchup_steps) {
  if (steps_per_second < 1) steps_per_second = 1;
  if (catchup_steps < 0) catchup_steps = 0;
  max_catchup_steps = catchup_steps;
  update_step_ticks = get_ref_freq() / steps_per_second;
  if (update_step_ticks < 1) update_step_ticks = 1;
}

int get_update_step_usec() { return get_time_usec(update_step_ticks); }

void reset_update_time() { update_start_time = get_ref_time(); }

void end_update_timing() { last_update_duration = get_ref_time() - update_start_time; }

void update_game(float dt) {
  if (loop_hooks.update_game_mode) loop_hooks.update_game_mode(dt);
  end_update_timing();
}

void pre_update_hook() {}

static void pump_messages() {
  if (loop_hooks.process_window_messages) loop_hooks.process_window_messages();
}

static void clear_step_input() {
  if (loop_hooks.clear_input) loop_hooks.clear_input();
}

static void present() {
  if (loop_hooks.present_frame) loop_hooks.present_frame();
}

static bool device_usable() { return !loop_hooks.check_device || loop_hooks.check_device(); }

static void ring_advance(int& pos) { pos = pos + 1 < TIMING_RING_SIZE ? pos + 1 : 0; }

// The bookkeeping of a frame that has just been presented: its duration,
// the GPU sample, the frame rate and the once-a-second reloads.
static void account_presented_frame() {
  int64_t now = get_ref_time();
  int64_t d = now - frame_start_time;
  frame_time_ring[frame_ring_pos] = get_time_usec(d);

  frame_time_sum += d - frame_time_history[0];
  for (int i = 0; i < 4; i++) frame_time_history[i] = frame_time_history[i + 1];
  frame_time_history[4] = d;

  int load = 0;
  bool have_load = loop_hooks.get_gpu_load && loop_hooks.get_gpu_load(&load);
  gpu_load_ring[frame_ring_pos] = have_load ? load : -1;
  ring_advance(frame_ring_pos);

  frame_count++;
  if (now - fps_time >= get_ref_freq()) {
    fps = frame_count;
    fps_time = now;
    frame_count = 0;
    if (loop_hooks.reload_changed_shaders) loop_hooks.reload_changed_shaders(false);
    if (loop_hooks.hot_reload_tick) loop_hooks.hot_reload_tick();
  }
}

// Game time follows real time: a step may run at most half a step early (the
// average frame time, capped), sim_time only ever advances by whole steps,
// and it is reset to the clock only when the backlog is dropped.
void run_main_loop() {
  int catchup_count = 0;
  bool frame_pending = false;

  int64_t now = get_ref_time();
  sim_time = fps_time = now;
  frame_count = 0;
  last_update_duration = 0;
  update_ring_pos = frame_ring_pos = 0;
  for (int i = 0; i < TIMING_RING_SIZE; i++) update_time_ring[i] = frame_time_ring[i] = gpu_load_ring[i] = 0;
  if (quit_requested) {
    clear_step_input();
    return;
  }

  for (;;) {
    // A: one update step.
    pre_update_hook();
    update_time_ring[update_ring_pos] = get_time_usec(last_update_duration);
    ring_advance(update_ring_pos);
    pump_messages();
    update_start_time = get_ref_time();
    update_game(get_time_sec(update_step_ticks));
    clear_step_input();
    if (quit_requested) break;

    // B and C repeat until a step is due.
    bool step_due = false;
    while (!step_due) {
      // B: frame bookkeeping.
      poll_file_watcher();
      if (frame_pending) {
        present();
        frame_pending = false;
        account_presented_frame();
      } else if (!device_usable()) {
        int64_t lag = get_ref_time() - sim_time;
        if (lag > 0) time_source.sleep_ms(get_time_msec(lag) / 2);
      }

      // C: the decision. Once the window is gone nothing more is drawn: the
      // device's surface went with it.
      pump_messages();
      if (quit_requested) break;
      now = get_ref_time();
      int64_t e = now - sim_time;
      int64_t early = frame_time_sum / 5;
      if (early > update_step_ticks / 2) early = update_step_ticks / 2;
      if (e + early >= update_step_ticks) {
        catchup_count++;
        if (catchup_count <= max_catchup_steps) {
          sim_time += update_step_ticks;
          step_due = true;
          continue;
        }
      }

      // Render with t in [0, one step]: a step may have run early, and after
      // a forced frame the undropped lag must not extrapolate the scene.
      int64_t t = e < 0 ? 0 : e < update_step_ticks ? e : update_step_ticks;
      frame_pending = loop_hooks.render_frame && loop_hooks.render_frame(get_time_sec(t));
      if (frame_pending) frame_start_time = now;

      if (catchup_count > max_catchup_steps) {
        // The frame was forced: drop the backlog and run one step at once.
        catchup_count = 0;
        sim_time = get_ref_time();
        step_due = true;
      } else {
        catchup_count = -1;
      }
      if (quit_requested) break;
    }
    if (quit_requested) break;
  }

  if (frame_pending) present();
  clear_step_input();
}
