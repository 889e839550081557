/*
 * Compares plat's local time with the C library's, using UTC as the zone.
 */
#include "platform/os/plat.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

TEST(LocalTime, GivesCalendarFieldsInTheLocalZone) {
  // With the zone set to UTC, gmtime_r gives the values local_time should give; tzset makes the C
  // library take up the change.
  setenv("TZ", "UTC", 1);
  tzset();
  time_t before = time(nullptr);
  plat::LocalTime t;
  ASSERT_TRUE(plat::local_time(t));
  tm utc;
  gmtime_r(&before, &utc);
  EXPECT_EQ(t.year, utc.tm_year + 1900);
  EXPECT_EQ(t.month, utc.tm_mon + 1);
  EXPECT_GE(t.day, 1);
  EXPECT_LE(t.day, 31);
  EXPECT_LT(t.hour, 24);
  EXPECT_LT(t.minute, 60);
  EXPECT_LT(t.ms, 1000);
  unsetenv("TZ");
  tzset();
}
