/*
 * Loads real system libraries through plat's dl calls, looks up functions in them and checks that
 * bad names and null arguments give null or false.
 */
#include "platform/os/plat.h"

#include <gtest/gtest.h>

TEST(DynLib, LoadsFindsAndReleases) {
  void* m = plat::dl_open("libm.so.6");
  ASSERT_NE(m, nullptr);
  auto cosine = (double (*)(double))plat::dl_sym(m, "cos");
  ASSERT_NE(cosine, nullptr);
  // Calling through the pointer shows that the address found really is cosine.
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(plat::dl_sym(m, "no_such_function_here"), nullptr);
  EXPECT_NE(plat::dl_error()[0], 0);
  EXPECT_TRUE(plat::dl_close(m));
}

TEST(DynLib, LoadedStateFollowsOpenAndClose) {
  const char* lib = "libBrokenLocale.so.1";  // a library this program does not use itself
  // The test needs a library not yet in the process: were it already loaded, closing our handle
  // would not unload it and the later check would fail.
  ASSERT_FALSE(plat::dl_is_loaded(lib));
  void* m = plat::dl_open(lib);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(plat::dl_is_loaded(lib));
  EXPECT_TRUE(plat::dl_close(m));
  EXPECT_FALSE(plat::dl_is_loaded(lib));
  EXPECT_TRUE(plat::dl_is_loaded("libc.so.6"));
  EXPECT_FALSE(plat::dl_is_loaded("/nonexistent/gameobj.dll"));
  EXPECT_FALSE(plat::dl_is_loaded(nullptr));
}

TEST(DynLib, FailuresAreNull) {
  EXPECT_EQ(plat::dl_open("/nonexistent/gameobj.dll"), nullptr);
  // The error text has to name the library that could not be opened.
  EXPECT_NE(strstr(plat::dl_error(), "gameobj.dll"), nullptr);
  EXPECT_EQ(plat::dl_open(nullptr), nullptr);
  EXPECT_EQ(plat::dl_sym(nullptr, "cos"), nullptr);
  EXPECT_FALSE(plat::dl_close(nullptr));
}
