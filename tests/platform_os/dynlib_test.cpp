#include "platform/os/plat.h"

#include <gtest/gtest.h>

TEST(DynLib, LoadsFindsAndReleases) {
  void* m = plat::dl_open("libm.so.6");
  ASSERT_NE(m, nullptr);
  auto cosine = (double (*)(double))plat::dl_sym(m, "cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(plat::dl_sym(m, "no_such_function_here"), nullptr);
  EXPECT_NE(plat::dl_error()[0], 0);
  EXPECT_TRUE(plat::dl_close(m));
}

TEST(DynLib, FailuresAreNull) {
  EXPECT_EQ(plat::dl_open("/nonexistent/gameobj.dll"), nullptr);
  EXPECT_NE(strstr(plat::dl_error(), "gameobj.dll"), nullptr);
  EXPECT_EQ(plat::dl_open(nullptr), nullptr);
  EXPECT_EQ(plat::dl_sym(nullptr, "cos"), nullptr);
  EXPECT_FALSE(plat::dl_close(nullptr));
}
