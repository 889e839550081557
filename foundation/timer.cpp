/*
 * Converts ticks of a replaceable clock through a cached frequency, so init_timer must follow any
 * change of time_source that alters it.
 */
#include "foundation/timer.h"

#include "platform/os/plat.h"

TimeSource time_source = {plat::clock_now, plat::clock_freq, plat::sleep_ms};

// 1 before init_timer, so that conversions never divide by zero.
int64_t ref_freq = 1;
double ref_freq_inv = 1.0;

void init_timer() {
  ref_freq = time_source.freq();
  if (ref_freq < 1) ref_freq = 1;
  ref_freq_inv = 1.0 / (double)ref_freq;
}

int64_t get_ref_time() { return time_source.now(); }

int64_t get_ref_freq() { return ref_freq; }

// Multiplying first keeps fractions of a second: 500 ticks at 1000 per second give 500, not 0.
int get_time_msec(int64_t ticks) { return (int)(ticks * 1000 / ref_freq); }

int get_time_usec(int64_t ticks) { return (int)(ticks * 1000000 / ref_freq); }

float get_time_sec(int64_t ticks) { return (float)((double)ticks * ref_freq_inv); }
