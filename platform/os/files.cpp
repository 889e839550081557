/*
 * Finds the running executable and reads or sets modification times as nanoseconds since the
 * epoch.
 */
#include "platform/os/plat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

bool exe_filename(char* buffer, unsigned size) {
  if (size == 0) return false;
  ssize_t n = readlink("/proc/self/exe", buffer, size);
  // A name that fills the whole buffer may have been cut.
  if (n <= 0 || (size_t)n >= size) {
    buffer[0] = 0;
    return false;
  }
  // readlink adds no terminator.
  buffer[n] = 0;
  return true;
}

// Returns 0 when the file cannot be read, the same value as the epoch itself.
int64_t file_mtime(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return 0;
  return (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
}

bool set_file_mtime(const char* path, int64_t time) {
  timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time as it is.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = (time_t)(time / 1000000000);
  times[1].tv_nsec = (long)(time % 1000000000);
  return path && time >= 0 && utimensat(AT_FDCWD, path, times, 0) == 0;
}

}  // namespace plat
