#include "foundation/debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/hooks.h"
#include "foundation/utils.h"
#include "platform/os/plat.h"

const char app_title[] = "Quillmere 0.12 DEMO";

FILE* log_stream = nullptr;

void vdebug(const char* format, va_list args) { vfprintf(log_file(), format, args); }

void debug(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vdebug(format, args);
  va_end(args);
  fputs("\n", log_file());
  fflush(log_file());
}

void debug_(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vdebug(format, args);
  va_end(args);
}

void error_message(const char* text) {
  debug("ERROR: %s", text);
  TempString<256> title;
  title.printf("%s - FATAL ERROR", app_title);
  plat::message_box_error(title, text);
}

// "\n\n", the message and "\n" on stderr, then both streams flushed so a
// piped log is complete up to the failure.
static void report_fatal(const char* format, va_list args) {
  fputs("\n\n", stderr);
  vfprintf(stderr, format, args);
  fputs("\n", stderr);
  fflush(stdout);
  fflush(stderr);
}

void fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  report_fatal(format, args);
  va_end(args);

  // A fatal error inside the shut-down (or inside the box) must not run the
  // shut-down again: it is reported and the process leaves at once.
  static bool in_fatal = false;
  if (in_fatal) _Exit(100);
  in_fatal = true;

  char text[4096];
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  error_message(text);

  if (app_hooks.shut_down_app) app_hooks.shut_down_app();
  exit(100);
}

void assert_failed(const char* file, int line, const char* expression) {
  const char* name = file;
  for (const char* p = file; *p; p++)
    if (*p == '/' || *p == '\\') name = p + 1;
  const char* dot = strrchr(name, '.');
  int length = dot ? (int)(dot - name) : (int)strlen(name);
  TempString<260> source(name, length < 259 ? length : 259);
  fatal("%s(%d): failed ASSERT(%s)", source.c_str(), line, expression);
}
