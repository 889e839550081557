/*
 * Checks that a trivial script prints its text without an error.
 */
#include "sqrun.h"

#include <gtest/gtest.h>

TEST(Smoke, PrintsHello) {
  SqRunResult r = sqrun("print(\"hello\"); local a = 1 + 2; print(a);");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.output, "hello3");
}
