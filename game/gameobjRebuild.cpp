#include <cstdio>
#include <cstring>
#include <strings.h>

#include "foundation/debug.h"
#include "foundation/errorMessage.h"
#include "foundation/platform.h"
#include "foundation/timer.h"
#include "game/gameobjDll.h"
#include "platform/os/plat.h"

TempString<260> gameobj_source_dir;
TempString<260> gameobj_main_source;
DynArray<WatchedSource> gameobj_sources;
FILE* gameobj_rebuild_pipe = nullptr;
int64_t gameobj_rebuild_start = 0;

static int rebuild_pid = -1;
// Whether the running build printed an error line. The on-screen message
// cannot tell: other systems set and clear it while a build runs.
static bool rebuild_saw_error = false;
// The build's output line read so far; a line is taken once its newline has
// come, so a build that stops in mid-line never holds the game up.
static const int BUILD_LINE_MAX = 1023;
static char rebuild_line[BUILD_LINE_MAX + 1];
static int rebuild_line_length = 0;

// ---- Sources -------------------------------------------------------------------

int find_gameobj_source(const char* fullPath) {
  for (int i = 0; i < gameobj_sources.count; i++)
    if (strcasecmp(gameobj_sources[i].path, fullPath) == 0) return i;
  return -1;
}

bool gameobj_sources_changed() {
  for (const WatchedSource& s : gameobj_sources)
    if (get_file_time(s.path) != s.fileTime) return true;
  return false;
}

// "import a.b" names <source folder>a/b.ls. False when that does not fit.
static bool import_path(const char* module, size_t length, char (&out)[260]) {
  size_t dir = strlen(gameobj_source_dir);
  if (dir + length + 3 >= sizeof(out)) return false;
  memcpy(out, gameobj_source_dir, dir);
  for (size_t i = 0; i < length; i++) out[dir + i] = module[i] == '.' ? '/' : module[i];
  memcpy(out + dir + length, ".ls", 4);
  return true;
}

void scan_gameobj_sources(const char* path) {
  TempString<260> full = make_full_path(path);
  if (!full[0] || find_gameobj_source(full) >= 0) return;  // listed once, which also ends import cycles
  FILE* file = fopen(full, "rt");
  if (!file) return;  // looked for again at the next build
  WatchedSource source;
  memcpy(source.path, full.buf, sizeof(source.path));
  source.fileTime = get_file_time(full);
  gameobj_sources.push(source);

  char line[256];  // a longer line comes in pieces, each taken as a line
  while (fgets(line, sizeof(line), file)) {
    if (strncmp(line, "import ", 7) != 0) continue;
    const char* module = line + 7;
    while (*module == ' ' || *module == '\t') module++;
    size_t length = strcspn(module, " \t\n\r");
    char dependency[260];
    if (import_path(module, length, dependency))
      scan_gameobj_sources(dependency);
    else
      debug("!!! import path too long in '%s': %.*s", full.buf, int(length), module);
  }
  fclose(file);
}

bool contains_error_word(const char* text) {
  auto word_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (const char* p = text; *p; p++) {
    if (p != text && word_char(p[-1])) continue;
    if (strncasecmp(p, "error", 5) != 0) continue;
    char after = p[5];
    if (!word_char(after)) return true;
    if ((after == 's' || after == 'S') && !word_char(p[6])) return true;
  }
  return false;
}

// ---- The running build ---------------------------------------------------------

static void take_rebuild_line() {
  rebuild_line[rebuild_line_length] = 0;
  rebuild_line_length = 0;
  printf("%s", rebuild_line);
  fflush(stdout);
  if (!contains_error_word(rebuild_line)) return;
  rebuild_saw_error = true;
  append_error_message(rebuild_line, int(strcspn(rebuild_line, "\r\n")));
}

static int finish_rebuild() {
  plat::ChildProcess child;
  child.pid = rebuild_pid;
  child.output = gameobj_rebuild_pipe;
  int code = plat::child_finish(child);
  gameobj_rebuild_pipe = nullptr;
  rebuild_pid = -1;
  rebuild_line_length = 0;
  return code;
}

// Takes what the build has written so far; true while it is not finished.
static bool follow_rebuild() {
  FILE* pipe = gameobj_rebuild_pipe;
  while (get_pipe_bytes_available(pipe) > 0) {
    int c = getc(pipe);
    if (c == EOF) {
      if (!feof(pipe)) clearerr(pipe);  // nothing more for now after all
      break;
    }
    rebuild_line[rebuild_line_length++] = char(c);
    if (c == '\n' || rebuild_line_length == BUILD_LINE_MAX) take_rebuild_line();
  }
  if (!feof(pipe)) return true;
  if (rebuild_line_length > 0) take_rebuild_line();  // the last line, without its newline

  int code = finish_rebuild();
  if (code == 0 && !rebuild_saw_error) {
    debug("=== DLL rebuild done in %d ms", get_time_msec(get_ref_time() - gameobj_rebuild_start));
  } else {
    append_error_message("gameobj rebuild failed!!!", -1);
    debug("!!! failed to rebuild gameobj DLL (code %d)", code);
  }
  return false;
}

static bool start_rebuild() {
  TempString<260> folder = make_full_path(gameobj_source_dir);
  TempString<2 * 260> script_name;
  script_name.printf("%srebuild_dll.bat", gameobj_source_dir.buf);
  TempString<260> script = make_full_path(script_name);
  // An argument list, not a command line, so no folder name is ever parsed
  // by a shell. The script learns the program folder from its argument and
  // runs in the source folder; our own working directory stays.
  const char* argv[] = {"/bin/sh", script.buf, app_path, nullptr};
  plat::ChildProcess child;
  if (!folder[0] || !script[0] || !plat::child_start(child, argv, folder)) return false;
  if (!child.output) {
    plat::child_finish(child);
    return false;
  }
  rebuild_pid = child.pid;
  gameobj_rebuild_pipe = child.output;
  rebuild_saw_error = false;
  rebuild_line_length = 0;
  return true;
}

bool poll_gameobj_rebuild() {
  if (gameobj_rebuild_pipe) return follow_rebuild();
  if (!gameobj_sources_changed()) return false;

  gameobj_sources.clear();
  scan_gameobj_sources(gameobj_main_source);  // new imports are picked up, times refreshed
  set_error_message(nullptr);
  debug("=== rebuilding gameobj DLL");
  gameobj_rebuild_start = get_ref_time();
  if (!start_rebuild()) {
    debug("!!! Error starting DLL rebuild");
    return true;
  }
  follow_rebuild();
  return true;
}

void stop_gameobj_rebuild() {
  if (!gameobj_rebuild_pipe) return;
  plat::ChildProcess child;
  child.pid = rebuild_pid;
  plat::child_kill(child);
  finish_rebuild();
  debug("=== gameobj DLL rebuild stopped");
}
