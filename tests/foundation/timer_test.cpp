/*
 * Checks the conversions from clock ticks to milliseconds, microseconds and seconds, mostly with a
 * scripted clock frequency.
 */
#include "foundation/timer.h"

#include <gtest/gtest.h>

namespace {

int64_t fixed_freq;
// Takes no arguments, so the test's frequency reaches it through fixed_freq.
int64_t scripted_freq() { return fixed_freq; }

struct TimerTest : ::testing::Test {
  TimeSource saved = time_source;
  void use_freq(int64_t f) {
    fixed_freq = f;
    time_source.freq = scripted_freq;
    init_timer();
  }
  void TearDown() override {
    time_source = saved;
    init_timer();
  }
};

// Results are cut towards zero: 50000 ticks at 1000003 per second are 49999.85 microseconds, which
// gives 49999, and -1.5 ms gives -1.
TEST_F(TimerTest, ConversionsTruncateAsExactArithmetic) {
  struct Case {
    int64_t freq, ticks;
    int msec, usec;
    float sec;
  } cases[] = {
      {1000000000, 1999999, 1, 1999, 0.001999999f},
      {1000000000, -1500000, -1, -1500, -0.0015f},
      {1000003, 50000, 49, 49999, (float)(50000.0 / 1000003.0)},
  };
  for (const Case& c : cases) {
    use_freq(c.freq);
    EXPECT_EQ(get_ref_freq(), c.freq);
    EXPECT_EQ(get_time_msec(c.ticks), c.msec) << c.ticks;
    EXPECT_EQ(get_time_usec(c.ticks), c.usec) << c.ticks;
    EXPECT_EQ(get_time_sec(c.ticks), c.sec) << c.ticks;
  }
}

TEST_F(TimerTest, RealClockRunsInNanoseconds) {
  init_timer();
  EXPECT_EQ(get_ref_freq(), 1000000000);
  int64_t a = get_ref_time();
  EXPECT_GE(get_ref_time(), a);
}

}  // namespace
