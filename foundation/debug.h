#pragma once
#include <cstdarg>
#include <cstdio>

// The window title, also the start of the fatal-error box title.
extern const char app_title[];

// Where the log goes: standard output unless set. Programs whose standard
// output carries machine-readable reports (the benchmarks) set standard error.
extern FILE* log_stream;
inline FILE* log_file() { return log_stream ? log_stream : stdout; }

// One formatted line on the log, flushed. A line the reader no longer takes
// (a closed pipe) is lost, nothing more.
void debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formatted text on the log, no newline and no flush (a line built in pieces).
void debug_(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The print function of the script VMs, which supply their own newlines.
void vdebug(const char* format, va_list args);

// Logs "ERROR: <text>" and shows the text in the fatal-error box.
void error_message(const char* text);

// Reports the message on stderr and in a message box, runs the orderly
// shut-down and exits with code 100. A fatal error raised while this is
// already under way only writes to stderr and exits at once.
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// fatal("%s(%d): failed ASSERT(%s)") with the file name stripped of folder and extension.
[[noreturn]] void assert_failed(const char* file, int line, const char* expression);

// Always-on assertions. ASSERT_AT reports a fixed line instead of the one it
// stands on, for checks whose message text is pinned by the log readers.
#define ASSERT(expression) ((expression) ? (void)0 : assert_failed(__FILE__, __LINE__, #expression))
#define ASSERT_AT(line, expression) ((expression) ? (void)0 : assert_failed(__FILE__, line, #expression))
