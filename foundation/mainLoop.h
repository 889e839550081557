#pragma once
#include <stdint.h>

// The fixed-step main loop: update steps of update_step_ticks, frames drawn
// as often as the device allows between them, and the timing samples the
// stats overlay draws. Calls into higher layers go through loop_hooks.

// Update rate.
extern int64_t update_step_ticks;  // 1 before start-up
extern int max_catchup_steps;      // 5 before start-up

// Loop state.
extern int64_t sim_time;  // clock time up to which update steps have been consumed
extern int64_t update_start_time;
extern int64_t last_update_duration;
extern int64_t frame_start_time;       // just before the last drawn frame was rendered
extern int64_t frame_time_history[5];  // oldest first
extern int64_t frame_time_sum;
extern int64_t fps_time;
extern int frame_count;
extern int fps;

const int TIMING_RING_SIZE = 200;
extern int update_time_ring[TIMING_RING_SIZE];  // microseconds
extern int update_ring_pos;
extern int frame_time_ring[TIMING_RING_SIZE];  // microseconds
extern int gpu_load_ring[TIMING_RING_SIZE];    // percent, -1 without a figure
extern int frame_ring_pos;

extern bool quit_requested;  // set by the message pump on quit

void set_update_rate(int steps_per_second, int catchup_steps);
int get_update_step_usec();
// Long operations inside an update step call this so the step's recorded
// duration leaves their time out.
void reset_update_time();
void end_update_timing();
void update_game(float dt);
void pre_update_hook();
void run_main_loop();
