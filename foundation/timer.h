#pragma once
#include <stdint.h>

// The high-resolution clock. Times are 64-bit signed tick counts.

// Where the ticks and the sleeps come from: the OS clock by default; tests
// install a scripted clock so that loop timing runs without waiting.
struct TimeSource {
  int64_t (*now)();
  int64_t (*freq)();
  void (*sleep_ms)(int ms);
};
extern TimeSource time_source;

extern int64_t ref_freq;     // ticks per second, set by init_timer
extern double ref_freq_inv;  // 1 / ref_freq

void init_timer();
int64_t get_ref_time();
int64_t get_ref_freq();
int get_time_msec(int64_t ticks);  // truncated
int get_time_usec(int64_t ticks);  // truncated
float get_time_sec(int64_t ticks);
