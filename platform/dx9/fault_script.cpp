/*
 * Holds the process-wide test controls: the chosen backend, scripted failures, the call log and
 * the null executor's records. Resetting the faults leaves the logs, records and switches alone.
 */
#include "platform/dx9/dx9_layer.h"
#include "platform/dx9/executor.h"
#include <cstdarg>
#include <cstdio>

namespace dx9 {

static Backend backend = Backend::Gl;
static FaultScript script;
static bool logging = false;
static std::vector<std::string> log_lines;
static bool recording = false;
static std::vector<DrawRecord> draws;
static std::vector<ClearRecord> clears;

void select_backend(Backend b) { backend = b; }
Backend selected_backend() { return backend; }

FaultScript& faults() { return script; }
void reset_faults() { script = FaultScript(); }

// Counts n from 1: n = 3 with count = 2 lets two calls pass, fails the third and fourth, then
// passes again. A negative count fails without end.
void fail_nth(Op op, int n, HRESULT code, int count) {
  FaultScript::Rule& r = script.rules[(int)op];
  r.skip = n - 1;
  r.fail = count;
  r.code = code;
}

// Each call uses up one step of the rule; *code is written only on true.
bool should_fail(Op op, HRESULT* code) {
  FaultScript::Rule& r = script.rules[(int)op];
  if (r.fail == 0) return false;
  if (r.skip > 0) {
    r.skip--;
    return false;
  }
  if (r.fail > 0) r.fail--;
  *code = r.code;
  return true;
}

void set_call_log(bool on) { logging = on; }
bool call_log_on() { return logging; }
std::vector<std::string>& call_log() { return log_lines; }

// Does not test the logging switch itself, and cuts text at 255 characters.
void log_call(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  log_lines.emplace_back(text);
}

void read_surface(IDirect3DSurface9* surface, std::vector<BYTE>& out) {
  surface->device->exec->readSurface(surface, out);
}

void set_draw_recording(bool on) { recording = on; }
bool draw_recording_on() { return recording; }
std::vector<DrawRecord>& null_draws() { return draws; }
std::vector<ClearRecord>& null_clears() { return clears; }

}  // namespace dx9
