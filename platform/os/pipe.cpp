#include "platform/os/plat.h"

#include <poll.h>
#include <sys/ioctl.h>

namespace plat {

int pipe_bytes_available(int fd, bool* hung_up) {
  pollfd p = {fd, POLLIN, 0};
  if (fd < 0 || poll(&p, 1, 0) < 0) return -1;
  int n = 0;
  if (ioctl(fd, FIONREAD, &n) != 0) return -1;
  // A pipe whose writer has gone still reads its last bytes before the end.
  if (hung_up) *hung_up = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  return n;
}

int stream_buffered_bytes(FILE* stream) {
  if (!stream) return 0;
  return (int)(stream->_IO_read_end - stream->_IO_read_ptr);
}

}  // namespace plat
