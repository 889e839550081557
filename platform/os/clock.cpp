/*
 * Provides monotonic time in nanoseconds, unaffected by changes to the wall clock, and a
 * millisecond sleep.
 */
#include "platform/os/plat.h"

#include <errno.h>
#include <time.h>

namespace plat {

static const int64_t NS_PER_SEC = 1000000000;

int64_t clock_now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * NS_PER_SEC + ts.tv_nsec;
}

int64_t clock_freq() { return NS_PER_SEC; }

void sleep_ms(int ms) {
  if (ms <= 0) return;
  timespec left = {ms / 1000, (long)(ms % 1000) * 1000000L};
  // A signal leaves the unslept time in left, so the sleep resumes.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace plat
