/*
 * Checks that plat's clock counts nanoseconds without stepping back and that sleeps last long
 * enough.
 */
#include "platform/os/plat.h"

#include <gtest/gtest.h>

TEST(Clock, RunsInNanosecondsAndNeverGoesBack) {
  EXPECT_EQ(plat::clock_freq(), 1000000000);
  int64_t prev = plat::clock_now();
  for (int i = 0; i < 1000; i++) {
    int64_t now = plat::clock_now();
    ASSERT_GE(now, prev);
    prev = now;
  }
}

TEST(Clock, SleepWaitsAtLeastTheTimeAsked) {
  int64_t start = plat::clock_now();
  plat::sleep_ms(20);
  EXPECT_GE(plat::clock_now() - start, 20 * 1000000);
  plat::sleep_ms(0);
  // Zero and negative times just have to return.
  plat::sleep_ms(-5);
}
