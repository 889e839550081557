#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The built program, run headless on SDL's offscreen driver.
namespace {

struct ProgramRun {
  pid_t pid = -1;
  int out = -1;  // stdout and stderr together
  std::string text;
};

ProgramRun start(const std::vector<std::string>& env) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  ProgramRun r;
  r.pid = fork();
  if (r.pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    execl(QUILLMERE_EXE, QUILLMERE_EXE, "-360", (char*)nullptr);
    _exit(127);
  }
  close(fds[1]);
  r.out = fds[0];
  return r;
}

// Reads until the text appears or the program ends; false after 60 s.
bool read_until(ProgramRun& r, const std::string& wanted) {
  for (int waited = 0; waited < 60000 && r.text.find(wanted) == std::string::npos; waited += 100) {
    pollfd p = {r.out, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = read(r.out, buf, sizeof(buf));
    if (n <= 0) break;
    r.text.append(buf, size_t(n));
  }
  return r.text.find(wanted) != std::string::npos;
}

int finish(ProgramRun& r) {
  read_until(r, "\x01never");  // drain to the end
  close(r.out);
  int status = 0;
  waitpid(r.pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Program, SignalsCloseTheWindowAndShutDownInOrder) {
  for (int sig : {SIGTERM, SIGINT}) {
    ProgramRun r = start({});
    ASSERT_TRUE(read_until(r, "total start-up time: ")) << r.text;
    kill(r.pid, sig);
    EXPECT_EQ(finish(r), 0) << r.text;
    size_t closing = r.text.find("closing...");
    size_t closed = r.text.find("closed all systems");
    EXPECT_NE(closing, std::string::npos) << r.text;
    EXPECT_NE(closed, std::string::npos) << r.text;
    EXPECT_LT(closing, closed);
  }
}

TEST(Program, NoVideoDriverIsAClearFailureWithCode100) {
  ProgramRun r = start({"SDL_VIDEODRIVER=no-such-driver", "QUILLMERE_NO_MESSAGE_BOX=1"});
  EXPECT_EQ(finish(r), 100);
  EXPECT_NE(r.text.find("can't start SDL video"), std::string::npos) << r.text;
}

// The plug-in binds to these by name, so they must be in the program's
// dynamic symbol table even where the program itself never calls them.
TEST(Program, ExportsWhatThePlugInBindsTo) {
  if (system("command -v nm >/dev/null 2>&1") != 0) GTEST_SKIP() << "nm is not installed";
  FILE* nm = popen("nm -D --defined-only -C '" QUILLMERE_EXE "'", "r");
  ASSERT_NE(nm, nullptr);
  std::string symbols;
  char line[4096];
  while (fgets(line, sizeof(line), nm)) symbols += line;
  ASSERT_EQ(pclose(nm), 0);
  for (const char* name : {" dlmalloc\n", " dlfree\n", " dlrealloc\n", " sq_open\n", " walk_map_grid(",
                           " update_proximity(", " add_trail_fx("})
    EXPECT_NE(symbols.find(name), std::string::npos) << name;
}

}  // namespace
