/*
 * Watches one folder through inotify and reports only whether anything happened since the last
 * drain.
 */
#include "platform/os/plat.h"

#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace plat {

bool dirwatch_open(DirWatch& watch, const char* folder) {
  // Closes any earlier watch first, so watch.fd must already be -1 or a valid descriptor.
  dirwatch_close(watch);
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return false;
  const uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY;
  if (!folder || inotify_add_watch(fd, folder, mask) < 0) {
    close(fd);
    return false;
  }
  watch.fd = fd;
  return true;
}

bool dirwatch_drain(DirWatch& watch) {
  if (watch.fd < 0) return false;
  // The events are discarded unread, so all watches can share this buffer.
  static char buffer[64000];
  bool any = false;
  for (;;) {
    ssize_t n = read(watch.fd, buffer, sizeof(buffer));
    if (n > 0) {
      any = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // An empty queue ends the non-blocking read here.
    return any;
  }
}

void dirwatch_close(DirWatch& watch) {
  if (watch.fd >= 0) close(watch.fd);
  watch.fd = -1;
}

}  // namespace plat
