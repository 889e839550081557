/*
 * Checks the program's own path and file times, including buffers that are too small and files
 * that are missing.
 */
#include "platform/os/plat.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/platform_os/tempFolder.h"

TEST(ExeFilename, NamesThisTestProgram) {
  char buf[4096];
  ASSERT_TRUE(plat::exe_filename(buf, sizeof(buf)));
  EXPECT_EQ(buf[0], '/');
  // Ties the test to the name of its binary; renaming the build target means changing this too.
  EXPECT_TRUE(std::string(buf).ends_with("/platform_os_tests")) << buf;
}

TEST(ExeFilename, CutNameIsFailure) {
  char full[4096];
  ASSERT_TRUE(plat::exe_filename(full, sizeof(full)));
  // strlen leaves out the terminator: a path of 20 characters needs 21 bytes, so len fails and len
  // + 1 succeeds.
  unsigned len = (unsigned)strlen(full);
  char buf[4096];
  EXPECT_FALSE(plat::exe_filename(buf, len));  // no room for the terminator
  EXPECT_TRUE(plat::exe_filename(buf, len + 1));
  EXPECT_FALSE(plat::exe_filename(buf, 0));
}

TEST(FileMtime, MissingFileIsZeroAndSetTimeReadsBackToTheNanosecond) {
  TempFolder folder;
  std::string f = folder.file("a.txt");
  EXPECT_EQ(plat::file_mtime(f.c_str()), 0);
  EXPECT_EQ(plat::file_mtime(nullptr), 0);
  std::ofstream(f) << "x";
  EXPECT_GT(plat::file_mtime(f.c_str()), 0);
  // Whole seconds scaled to nanoseconds plus a fraction that a coarser time would lose.
  const int64_t t = 1700000000LL * 1000000000 + 123456789;
  ASSERT_TRUE(plat::set_file_mtime(f.c_str(), t));
  EXPECT_EQ(plat::file_mtime(f.c_str()), t);
  ASSERT_TRUE(plat::set_file_mtime(f.c_str(), t + 1));  // a second save within the same second
  EXPECT_NE(plat::file_mtime(f.c_str()), t);
  EXPECT_FALSE(plat::set_file_mtime(folder.file("missing").c_str(), t));
}
