/*
 * Splits the wall clock into local calendar fields; out is untouched on failure.
 */
#include "platform/os/plat.h"

#include <time.h>

namespace plat {

bool local_time(LocalTime& out) {
  timespec now;
  tm parts;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || !localtime_r(&now.tv_sec, &parts)) return false;
  // tm counts years from 1900 and months from 0.
  out.year = parts.tm_year + 1900;
  out.month = parts.tm_mon + 1;
  out.day = parts.tm_mday;
  out.hour = parts.tm_hour;
  out.minute = parts.tm_min;
  out.second = parts.tm_sec;
  out.ms = (int)(now.tv_nsec / 1000000);
  return true;
}

}  // namespace plat
