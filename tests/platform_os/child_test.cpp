/*
 * Runs real programs through plat's child process calls and checks their output, exit codes and
 * clean-up. A started child is read through the pipe behind child.output and then handed to
 * child_finish, which gives the exit code. The tests wait in polling loops with a fixed number of
 * turns, so output that fails to arrive ends in a failed check.
 */
#include "platform/os/plat.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/platform_os/tempFolder.h"

namespace {

// Everything the child wrote, read without blocking until its pipe hangs up.
std::string read_all(plat::ChildProcess& child) {
  // Reads the descriptor directly, past the stream's own buffer, so it should not be mixed with
  // fread or fgetc on the same child.
  std::string out;
  int fd = fileno(child.output);
  for (int spins = 0; spins < 5000; spins++) {
    bool hung_up = false;
    int n = plat::pipe_bytes_available(fd, &hung_up);
    // Waiting bytes are taken before the hang-up is looked at; otherwise the last output of a
    // child that has already exited would be lost.
    if (n > 0) {
      char buf[256];
      ssize_t got = read(fd, buf, sizeof(buf));
      if (got > 0) out.append(buf, got);
    } else if (hung_up) {
      break;
    } else {
      // A silent child gets 5000 turns of 2 ms, about 10 seconds, before the loop gives up.
      plat::sleep_ms(2);
    }
  }
  return out;
}

TEST(Child, RunsInItsOwnFolderWithStdinClosedAndOutputOnThePipe) {
  TempFolder folder;
  char before[4096];
  ASSERT_TRUE(getcwd(before, sizeof(before)));
  const char* argv[] = {"/bin/sh", "-c", "pwd; cat; echo err >&2; exit 3", nullptr};
  plat::ChildProcess child;
  ASSERT_TRUE(plat::child_start(child, argv, folder.path.c_str()));
  char after[4096];
  ASSERT_TRUE(getcwd(after, sizeof(after)));
  // The folder change must happen in the child alone; the test program's own folder stays as it
  // was.
  EXPECT_STREQ(before, after);
  EXPECT_EQ(read_all(child), folder.path + "\nerr\n");  // cat met the end of /dev/null at once
  EXPECT_EQ(plat::child_finish(child), 3);
  EXPECT_EQ(child.output, nullptr);
}

TEST(Child, ArgumentsReachTheChildUnsplit) {
  // No shell is involved, so the space, the semicolon and $HOME arrive as written. printf repeats
  // its format for each argument, which puts brackets round both and shows where one ends.
  const char* argv[] = {"printf", "[%s]", "a b;c", "$HOME", nullptr};
  plat::ChildProcess child;
  ASSERT_TRUE(plat::child_start(child, argv, nullptr));
  EXPECT_EQ(read_all(child), "[a b;c][$HOME]");
  EXPECT_EQ(plat::child_finish(child), 0);
}

// Both a program that can't be run and a folder that can't be entered are reported by child_start
// itself, which leaves pid at -1 and output null.
TEST(Child, UnknownProgramOrFolderFailsToStart) {
  plat::ChildProcess child;
  const char* missing[] = {"/nonexistent/program", nullptr};
  EXPECT_FALSE(plat::child_start(child, missing, nullptr));
  const char* sh[] = {"/bin/sh", "-c", "true", nullptr};
  EXPECT_FALSE(plat::child_start(child, sh, "/nonexistent/folder"));
  EXPECT_EQ(child.pid, -1);
  EXPECT_EQ(child.output, nullptr);
}

TEST(Pipe, ReportsNothingWhileTheChildIsQuietThenBytesThenHangUp) {
  const char* argv[] = {"/bin/sh", "-c", "sleep 0.3; printf abc; sleep 0.3", nullptr};
  plat::ChildProcess child;
  ASSERT_TRUE(plat::child_start(child, argv, nullptr));
  int fd = fileno(child.output);
  // Starts as true so that the check below proves the call wrote false.
  bool hung_up = true;
  EXPECT_EQ(plat::pipe_bytes_available(fd, &hung_up), 0);
  EXPECT_FALSE(hung_up);
  EXPECT_FALSE(plat::child_exited(child));

  int n = 0;
  for (int i = 0; i < 2000 && n == 0; i++, plat::sleep_ms(1)) n = plat::pipe_bytes_available(fd, &hung_up);
  EXPECT_EQ(n, 3);
  char buf[8];
  // Takes the three bytes out of the pipe, so the next loop can reach a hang-up with a count of 0.
  EXPECT_EQ(fread(buf, 1, 3, child.output), 3u);

  for (int i = 0; i < 2000 && !hung_up; i++, plat::sleep_ms(1)) n = plat::pipe_bytes_available(fd, &hung_up);
  EXPECT_TRUE(hung_up);
  EXPECT_EQ(n, 0);
  // Once child_exited sees the end it sets pid to -1 and keeps the code in exit_code, and
  // child_finish can still return that code afterwards.
  for (int i = 0; i < 2000 && !plat::child_exited(child); i++) plat::sleep_ms(1);
  EXPECT_EQ(child.pid, -1);
  EXPECT_EQ(child.exit_code, 0);
  EXPECT_EQ(plat::child_finish(child), 0);
}

TEST(Pipe, BufferedBytesOfAStream) {
  const char* argv[] = {"printf", "hello", nullptr};
  plat::ChildProcess child;
  ASSERT_TRUE(plat::child_start(child, argv, nullptr));
  EXPECT_EQ(plat::stream_buffered_bytes(nullptr), 0);
  int c = EOF;
  for (int i = 0; i < 2000 && c == EOF; i++, plat::sleep_ms(1)) {
    // Clears the end or error mark left by an fgetc that found nothing yet, so the next turn tries
    // the pipe again.
    clearerr(child.output);
    c = fgetc(child.output);
  }
  EXPECT_EQ(c, 'h');
  // The first fgetc pulled all five bytes into the stream's buffer and handed out the 'h', leaving
  // "ello".
  EXPECT_EQ(plat::stream_buffered_bytes(child.output), 4);
  plat::child_finish(child);
  EXPECT_EQ(plat::pipe_bytes_available(-1, nullptr), -1);
}

}  // namespace

TEST(Child, KillEndsTheChildAndWhatItStarted) {
  // The grandchild holds the output pipe open for as long as it lives.
  const char* argv[] = {"/bin/sh", "-c", "sleep 30 & echo started; wait", nullptr};
  plat::ChildProcess child;
  ASSERT_TRUE(plat::child_start(child, argv, nullptr));
  std::string out;
  char buf[64];
  // Waits for the line from the shell, which shows that the background sleep was launched before
  // the kill.
  for (int i = 0; i < 5000 && out.find('\n') == std::string::npos; i++) {
    size_t n = fread(buf, 1, sizeof(buf), child.output);
    if (n) out.append(buf, n);
    clearerr(child.output);
    plat::sleep_ms(1);
  }
  ASSERT_EQ(out, "started\n");
  plat::child_kill(child);
  bool ended = false;
  for (int i = 0; i < 5000 && !ended; i++) {
    // A pipe reports its end only when each holder of the write side has closed it. Reaching it
    // here, well before the 30 seconds are over, shows the grandchild died too.
    if (fread(buf, 1, sizeof(buf), child.output) == 0) ended = feof(child.output);
    clearerr(child.output);
    if (!ended) plat::sleep_ms(1);
  }
  EXPECT_TRUE(ended) << "the grandchild still holds the pipe";
  EXPECT_EQ(plat::child_finish(child), -1);  // ended by the signal
}
