#pragma once

// Operating-system services of the host: a small API of our own, one concept
// per group. Everything above platform/ reaches the OS only through these.

#include <stdint.h>
#include <stdio.h>

namespace plat {

// --- Clock ------------------------------------------------------------------
int64_t clock_now();    // monotonic ticks
int64_t clock_freq();   // ticks per second
void sleep_ms(int ms);  // ms <= 0 returns at once

// --- Local wall-clock time --------------------------------------------------
struct LocalTime {
  int year, month, day;  // month 1..12, day 1..31
  int hour, minute, second, ms;
};
bool local_time(LocalTime& out);  // false when the time zone conversion fails

// --- Files ------------------------------------------------------------------
// The running executable's full file name; false when it does not fit (cut).
bool exe_filename(char* buffer, unsigned size);
// Last modification time in nanoseconds since the epoch (so two saves within
// one second still differ); 0 when the file cannot be examined.
int64_t file_mtime(const char* path);
// Sets a file's modification time in the same unit (tests stage hot reloads with it).
bool set_file_mtime(const char* path, int64_t time);

// --- Dynamic libraries ------------------------------------------------------
void* dl_open(const char* path);               // null on failure
void* dl_sym(void* module, const char* name);  // null when absent
bool dl_close(void* module);                   // true when the library was released
bool dl_is_loaded(const char* path);           // still mapped (a swap must see false after dl_close)
const char* dl_error();                        // the reason of the last failure, or ""

// --- Child process with its output on a non-blocking pipe -------------------
struct ChildProcess {
  int pid = -1;            // -1 once reaped
  int exit_code = -1;      // set when reaped; -1 when it did not exit normally
  FILE* output = nullptr;  // stdout and stderr of the child, read end, non-blocking
};
// Runs argv[0] (searched in PATH when it has no '/') with the null-terminated
// argv, in work_dir (null: ours) with stdin from /dev/null. Our own working
// directory is left alone. False when the child cannot be started.
bool child_start(ChildProcess& child, const char* const* argv, const char* work_dir);
// True once the child has exited (it is then reaped); never blocks.
bool child_exited(ChildProcess& child);
// Asks a running child and what it started to end (SIGTERM to its process
// group); child_finish then reaps it.
void child_kill(const ChildProcess& child);
// Closes the pipe, waits for the child to exit and returns its exit code.
int child_finish(ChildProcess& child);

// Bytes readable from a pipe without blocking; sets *hung_up when the writing
// side is gone (and nothing more will come). Returns -1 when the query fails.
int pipe_bytes_available(int fd, bool* hung_up);
// Characters already read ahead into a stdio stream's buffer.
int stream_buffered_bytes(FILE* stream);

// --- Directory-change watch -------------------------------------------------
struct DirWatch {
  int fd = -1;
};
bool dirwatch_open(DirWatch& watch, const char* folder);  // changes to the folder's entries
bool dirwatch_drain(DirWatch& watch);                     // discards pending events; true when there were any
void dirwatch_close(DirWatch& watch);

// --- Settings store ---------------------------------------------------------
// Value kinds keep the numbers the registry gives them.
enum : unsigned { SETTING_SZ = 1, SETTING_DWORD = 4 };
// The settings file: $QUILLMERE_SETTINGS, else $XDG_CONFIG_HOME (default
// ~/.config) + "/Tolvane Games/Quillmere/settings". Empty when unknown.
bool settings_file(char* buffer, unsigned size);
// Reads a value (name ignoring case). On entry *size is the buffer size; on
// success it is the value's size. False when missing or larger than the buffer
// (then *size is the size needed).
bool settings_read(const char* name, unsigned* type, void* data, unsigned* size);
// Writes or replaces a value; the file is replaced as a whole by rename.
bool settings_write(const char* name, unsigned type, const void* data, unsigned size);

// --- Message box ------------------------------------------------------------
// A modal error box; skipped (written to stderr) when QUILLMERE_NO_MESSAGE_BOX
// is set or there is no display.
void message_box_error(const char* title, const char* text);

}  // namespace plat
