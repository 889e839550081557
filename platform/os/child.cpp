#include "platform/os/plat.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plat {

// posix_spawn instead of fork: safe in a process that already runs the
// graphics driver's threads, and the directory change happens in the child only.
bool child_start(ChildProcess& child, const char* const* argv, const char* work_dir) {
  if (!argv || !argv[0]) return false;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  if (work_dir) posix_spawn_file_actions_addchdir_np(&actions, work_dir);
  // A process group of its own, so child_kill reaches whatever it started too.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  int err = posix_spawnp(&pid, argv[0], &actions, &attributes, const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (err != 0) {
    close(fds[0]);
    return false;
  }

  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  child.output = fdopen(fds[0], "r");
  if (!child.output) close(fds[0]);
  child.pid = pid;
  child.exit_code = -1;
  return true;
}

static void store_status(ChildProcess& child, int status) {
  child.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  child.pid = -1;
}

bool child_exited(ChildProcess& child) {
  if (child.pid < 0) return true;
  int status = 0;
  pid_t r = waitpid(child.pid, &status, WNOHANG);
  if (r == 0) return false;
  if (r == child.pid)
    store_status(child, status);
  else
    child.pid = -1;  // not our child any more (already reaped elsewhere)
  return true;
}

void child_kill(const ChildProcess& child) {
  if (child.pid > 0) kill(-child.pid, SIGTERM);
}

int child_finish(ChildProcess& child) {
  if (child.output) {
    fclose(child.output);
    child.output = nullptr;
  }
  if (child.pid >= 0) {
    int status = 0;
    pid_t r;
    while ((r = waitpid(child.pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r == child.pid)
      store_status(child, status);
    else
      child.pid = -1;
  }
  return child.exit_code;
}

}  // namespace plat
