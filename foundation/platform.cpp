#include "foundation/platform.h"

#include <string.h>
#include <unistd.h>

#include "foundation/debug.h"
#include "platform/os/plat.h"

char app_path[260];

bool get_exe_filename(char* buffer, unsigned size) { return plat::exe_filename(buffer, size); }

bool get_exe_path(char* buffer, unsigned size) {
  if (!get_exe_filename(buffer, size)) return false;
  char* cut = buffer;
  for (char* p = buffer; *p; p++)
    if (*p == '/' || *p == '\\') cut = p + 1;
  *cut = 0;
  return true;
}

// Resolves "." and ".." and repeated separators of an absolute '/' path in
// place, without asking the file system (the file need not exist, and links
// are kept as named). ".." at the root stays at the root.
static void normalise_path(char* path) {
  size_t len = strlen(path);
  bool trailing = len > 1 && path[len - 1] == '/';
  char* out = path + 1;  // past the root '/'
  const char* p = path + 1;
  while (*p) {
    const char* end = strchr(p, '/');
    size_t n = end ? (size_t)(end - p) : strlen(p);
    if (n == 0 || (n == 1 && p[0] == '.')) {
      // nothing to keep
    } else if (n == 2 && p[0] == '.' && p[1] == '.') {
      if (out > path + 1) {
        out--;  // the '/' after the last kept part
        while (out > path + 1 && out[-1] != '/') out--;
      }
    } else {
      memmove(out, p, n);
      out += n;
      *out++ = '/';
    }
    if (!end) break;  // the '/' just written may stand on the text's own terminator
    p = end + 1;
  }
  if (out > path + 1 && !trailing) out--;
  *out = 0;
}

TempString<260> make_full_path(const char* name) {
  if (!name) return TempString<260>(app_path);

  // Long enough for any joined name; what does not fit here cannot fit 260 either.
  char full[4096 + 260];
  size_t base = 0;
  if (name[0] != '/' && name[0] != '\\') {
    if (app_path[0]) {
      base = strlen(app_path);
      memcpy(full, app_path, base);
    } else if (getcwd(full, 4096)) {  // no program folder: the working directory
      base = strlen(full);
      full[base++] = '/';
    }
  }
  size_t n = strlen(name);
  if (base + n + 2 > sizeof(full)) {
    debug("!!! path too long: '%s'", name);
    return TempString<260>();
  }
  memcpy(full + base, name, n + 1);
  for (char* p = full; *p; p++)
    if (*p == '\\') *p = '/';
  if (full[0] != '/') {  // an unusable working directory
    memmove(full + 1, full, strlen(full) + 1);
    full[0] = '/';
  }
  normalise_path(full);
  if (strlen(full) >= 260) {
    debug("!!! path too long: '%s'", name);
    return TempString<260>();
  }
  return TempString<260>(full);
}

int64_t get_file_time(const char* path) { return plat::file_mtime(path); }

void* load_dll(const char* name) { return plat::dl_open(name); }

void* get_dll_func(void* module, const char* name) { return plat::dl_sym(module, name); }

bool free_dll(void* module) { return plat::dl_close(module); }

int get_pipe_bytes_available(FILE* stream) {
  if (!stream) return 0;
  int buffered = plat::stream_buffered_bytes(stream);
  if (buffered > 0) return buffered;
  bool hung_up = false;
  int n = plat::pipe_bytes_available(fileno(stream), &hung_up);
  // The writer gone (or a failed query) reads as 1, so the caller goes on to
  // read and meets the end of the output.
  if (n < 0 || (n == 0 && hung_up)) return 1;
  return n;
}

static plat::DirWatch file_watch;

void init_file_watcher() {
  plat::dirwatch_open(file_watch, app_path);
  poll_file_watcher();
}

void poll_file_watcher() { plat::dirwatch_drain(file_watch); }

void close_file_watcher() { plat::dirwatch_close(file_watch); }
