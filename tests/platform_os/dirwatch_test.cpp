/*
 * Checks that a folder watch notices a change once and that a closed or failed watch stays quiet.
 */
#include "platform/os/plat.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/platform_os/tempFolder.h"

TEST(DirWatch, SeesChangesAndDiscardsThem) {
  TempFolder folder;
  plat::DirWatch watch;
  ASSERT_TRUE(plat::dirwatch_open(watch, folder.path.c_str()));
  EXPECT_FALSE(plat::dirwatch_drain(watch));
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // drain.
  std::ofstream(folder.file("new.nut")) << "x";
  EXPECT_TRUE(plat::dirwatch_drain(watch));
  // The drain before this one used up all pending events.
  EXPECT_FALSE(plat::dirwatch_drain(watch));
  plat::dirwatch_close(watch);
  // Closing twice is allowed, and draining a closed watch gives false.
  plat::dirwatch_close(watch);
  EXPECT_FALSE(plat::dirwatch_drain(watch));
}

TEST(DirWatch, MissingFolderLeavesTheWatchIdle) {
  plat::DirWatch watch;
  EXPECT_FALSE(plat::dirwatch_open(watch, "/nonexistent/folder"));
  EXPECT_EQ(watch.fd, -1);
  EXPECT_FALSE(plat::dirwatch_drain(watch));
  EXPECT_FALSE(plat::dirwatch_open(watch, nullptr));
}
