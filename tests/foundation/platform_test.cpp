/*
 * Checks the services built on the operating system: path building, the program's folder, file
 * times, shared libraries, pipes and the file watcher. The path and watcher tests change the
 * global app_path, the folder relative names are resolved against, so they save it first and put
 * it back at the end. They work on real files and folders under /tmp, and the pipe test on a real
 * child process.
 */
#include "foundation/platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/os/plat.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Runs with a chosen program folder and another working directory.
struct PathTest : ::testing::Test {
  // Must be at least as large as app_path, since SetUp copies sizeof(app_path) bytes into it.
  char saved_app_path[260];
  char saved_cwd[4096];
  void SetUp() override {
    memcpy(saved_app_path, app_path, sizeof(app_path));
    ASSERT_TRUE(getcwd(saved_cwd, sizeof(saved_cwd)));
    // Differs from the program folder, so a name resolved against the wrong one gives another
    // path.
    ASSERT_EQ(chdir("/tmp"), 0);
    strcpy(app_path, "/games/quill/");
  }
  void TearDown() override {
    memcpy(app_path, saved_app_path, sizeof(app_path));
    ASSERT_EQ(chdir(saved_cwd), 0);
  }
};

// Backslashes count as slashes, empty and "." parts vanish, and ".." removes the part before it
// but stops at the root. A slash at the end is kept, so "/a/b/.." and "/a/b/../" give different
// results.
TEST_F(PathTest, MakeFullPathResolvesAgainstTheProgramFolder) {
  struct Case {
    const char* name;
    const char* full;
  } cases[] = {
      {"gen/main.nut", "/games/quill/gen/main.nut"},
      {"gen\\main.nut", "/games/quill/gen/main.nut"},
      {"./gen//main.nut", "/games/quill/gen/main.nut"},
      {"../compiler/main.ls", "/games/compiler/main.ls"},
      {"shots/", "/games/quill/shots/"},
      {".", "/games/quill"},
      {"", "/games/quill/"},
      {"/a/./b/../c", "/a/c"},
      {"\\a\\b\\..\\c", "/a/c"},
      {"/../../x", "/x"},
      {"/", "/"},
      {"/a/b/..", "/a"},
      {"/a/b/../", "/a/"},
  };
  for (const Case& c : cases) EXPECT_STREQ(make_full_path(c.name).c_str(), c.full) << c.name;
  EXPECT_STREQ(make_full_path(nullptr).c_str(), "/games/quill/");
}

TEST_F(PathTest, WithoutProgramFolderRelativeNamesUseTheWorkingDirectory) {
  app_path[0] = 0;
  EXPECT_STREQ(make_full_path("gen/main.nut").c_str(), "/tmp/gen/main.nut");
  // A null name gives the empty program folder as it is, without falling back on the working
  // directory.
  EXPECT_STREQ(make_full_path(nullptr).c_str(), "");
}

TEST_F(PathTest, TooLongResultIsEmptyAndLogged) {
  const std::string base = "/games/quill/";
  // The base has 13 characters, so 246 and 247 letters make paths of 259 and 260. The first is the
  // longest that fits 260 bytes with its terminator.
  std::string fits(259 - base.size(), 'a'), over(260 - base.size(), 'a');
  EXPECT_EQ(make_full_path(fits.c_str()).c_str(), base + fits);

  CaptureStdout();
  EXPECT_STREQ(make_full_path(over.c_str()).c_str(), "");
  EXPECT_STREQ(make_full_path(std::string(300, 'b').c_str()).c_str(), "");
  EXPECT_STREQ(make_full_path(("/" + std::string(9000, 'c')).c_str()).c_str(), "");
  std::string log = GetCapturedStdout();
  EXPECT_EQ(log.rfind("!!! path too long: '", 0), 0u) << log;
  // One line for each of the three calls, so the 9000 letters are reported like the others.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);

  // A long name that normalises to a short one is fine.
  std::string detour;
  // Makes 1000 characters in which each "../" undoes the "x/" before it, so the limit has to apply
  // to the result and not to the input.
  for (int i = 0; i < 200; i++) detour += "x/../";
  EXPECT_STREQ(make_full_path((detour + "gen").c_str()).c_str(), "/games/quill/gen");
}

TEST(ExePath, IsTheProgramFolderWithItsSeparator) {
  char file[4096], path[4096];
  ASSERT_TRUE(get_exe_filename(file, sizeof(file)));
  ASSERT_TRUE(get_exe_path(path, sizeof(path)));
  std::string f = file;
  EXPECT_EQ(path, f.substr(0, f.rfind('/') + 1));
  EXPECT_TRUE(std::string(path).ends_with("/bin/")) << path;
  char small[8];
  // A buffer too small for the path is reported as failure rather than filled with a shortened
  // one.
  EXPECT_FALSE(get_exe_path(small, sizeof(small)));
}

TEST(FileTime, MissingIsZeroAndChangesAreSeen) {
  char name[] = "/tmp/quill_ftime_XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  // File times are in nanoseconds, hence the factor of 10^9; the 1000 added below is one
  // microsecond.
  const int64_t t = 1600000000LL * 1000000000;
  ASSERT_TRUE(plat::set_file_mtime(name, t));
  EXPECT_EQ(get_file_time(name), t);
  ASSERT_TRUE(plat::set_file_mtime(name, t + 1000));  // saved again within the second
  EXPECT_NE(get_file_time(name), t);
  unlink(name);
  EXPECT_EQ(get_file_time(name), 0);
}

TEST(Dll, LoadFindFree) {
  void* m = load_dll("libm.so.6");
  ASSERT_NE(m, nullptr);
  EXPECT_NE(get_dll_func(m, "sqrt"), nullptr);
  EXPECT_EQ(get_dll_func(m, "not_a_symbol"), nullptr);
  EXPECT_TRUE(free_dll(m));
  EXPECT_EQ(load_dll("/nonexistent/gameobj.dll"), nullptr);
}

TEST(PipeBytes, NeverBlocksAndReportsTheEndAsOne) {
  EXPECT_EQ(get_pipe_bytes_available(nullptr), 0);
  // The pause gives a stretch in which the pipe is open but holds nothing.
  const char* argv[] = {"/bin/sh", "-c", "sleep 0.3; printf 'line one\\n'", nullptr};
  plat::ChildProcess child;
  ASSERT_TRUE(plat::child_start(child, argv, nullptr));
  EXPECT_EQ(get_pipe_bytes_available(child.output), 0);  // quiet child: 0, at once

  int n = 0;
  // Polls about once a millisecond, up to 3000 times, and stops at the first count that isn't 0.
  for (int i = 0; i < 3000 && n == 0; i++, plat::sleep_ms(1)) n = get_pipe_bytes_available(child.output);
  ASSERT_EQ(n, 9);
  EXPECT_EQ(fgetc(child.output), 'l');
  // fgetc() may have moved the whole line into the stream's buffer, so the count must include
  // that: 9 - 1 = 8.
  EXPECT_EQ(get_pipe_bytes_available(child.output), 8);  // what the stream has read ahead
  char line[32];
  ASSERT_TRUE(fgets(line, sizeof(line), child.output));
  EXPECT_STREQ(line, "ine one\n");

  for (int i = 0; i < 3000 && !plat::child_exited(child); i++) plat::sleep_ms(1);
  // The output has ended: 1, so that the reader goes on and meets the end.
  EXPECT_EQ(get_pipe_bytes_available(child.output), 1);
  EXPECT_EQ(fgetc(child.output), EOF);
  EXPECT_TRUE(feof(child.output));
  plat::child_finish(child);
}

TEST(FileWatcher, SafeInAnyOrderAndWithoutAFolder) {
  char saved[260];
  memcpy(saved, app_path, sizeof(app_path));
  // The watcher calls return nothing to compare. What matters is that they come back in each
  // state: before init, with a missing folder, after a change and when closed twice.
  poll_file_watcher();
  close_file_watcher();
  strcpy(app_path, "/nonexistent/folder/");
  init_file_watcher();
  poll_file_watcher();
  close_file_watcher();

  char folder[] = "/tmp/quill_watch_XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  snprintf(app_path, sizeof(app_path), "%s/", folder);
  init_file_watcher();
  std::ofstream(std::string(folder) + "/changed.nut") << "x";
  poll_file_watcher();
  poll_file_watcher();
  close_file_watcher();
  close_file_watcher();
  // rmdir removes just empty folders, so the file has to go first.
  unlink((std::string(folder) + "/changed.nut").c_str());
  rmdir(folder);
  memcpy(app_path, saved, sizeof(app_path));
}

}  // namespace
