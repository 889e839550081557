/*
 * Checks the life of a scratch block: alloc() and free() must alternate, and breaking that order
 * ends the process.
 */
#include "foundation/tempData.h"

#include <gtest/gtest.h>

using testing::ExitedWithCode;

TEST(TempData, ZeroFilledBlockHoldsOneHeightmapLayer) {
  TempData t(true);
  ASSERT_NE(t.data, nullptr);
  // 256 * 256 floats of 4 bytes each.
  EXPECT_EQ(TempData::BYTES, 262144);
  for (int i = 0; i < 256 * 256; i++) ASSERT_EQ(t.data[i], 0.0f) << i;
}

TEST(TempData, FreeThenAllocAgain) {
  TempData t;
  t.free();
  EXPECT_EQ(t.data, nullptr);
  t.alloc();
  EXPECT_NE(t.data, nullptr);
}

TEST(TempData, MisuseIsFatal) {
  // The constructor has already allocated, so this alloc() is the second in a row.
  EXPECT_EXIT(
      {
        TempData t;
        t.alloc();
      },
      ExitedWithCode(100), "tempData\\(46\\): failed ASSERT\\(!data\\)");
  EXPECT_EXIT(
      {
        TempData t;
        t.free();
        t.free();
      },
      ExitedWithCode(100), "tempData\\(53\\): failed ASSERT\\(data\\)");
}
