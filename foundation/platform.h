#pragma once
#include <stdint.h>
#include <stdio.h>

#include "foundation/utils.h"

// The program folder with its trailing '/'; the prefix of every relative file
// name. Set at start-up from get_exe_path; empty when it cannot be determined.
extern char app_path[260];

bool get_exe_filename(char* buffer, unsigned size);
// The executable's folder with its trailing separator.
bool get_exe_path(char* buffer, unsigned size);
// The absolute, normalised name of a file with '/' separators (a '\' counts
// as '/'): relative names are taken from the program folder, never from the
// working directory; a leading '/' makes a name absolute. A result that would
// not fit is empty (logged), so the caller's open fails.
TempString<260> make_full_path(const char* name);
// Modification time (nanoseconds since the epoch); 0 when the file cannot be examined.
int64_t get_file_time(const char* path);

void* load_dll(const char* name);
void* get_dll_func(void* module, const char* name);
bool free_dll(void* module);

// Bytes that can be read from a child's output stream without blocking; 1 when
// its end has come (or the query fails), so that the reader meets the end.
int get_pipe_bytes_available(FILE* stream);

// A change watch on the program folder; its notifications are discarded (hot
// reloads compare file times instead).
void init_file_watcher();
void poll_file_watcher();
void close_file_watcher();
