/*
 * Runs scripts in a VM and collects what they print and how they fail. Each run registers its
 * result object under its VM, and the print, compiler-error and runtime-error callbacks find it
 * through the VM's foreign pointer and fill it in. The registration lasts just for the run, so
 * callbacks at other times drop their text. The callbacks are installed when the VM is opened, so
 * a VM needs that setup before its runs can be captured.
 */
#include "sqrun.h"

#include <sqstdmath.h>
#include <sqstdstring.h>

#include <cstdarg>
#include <cstdio>
#include <map>

namespace {

// The pointers refer to a local of sqrun_in, so each entry must be erased before that function
// returns.
std::map<HSQUIRRELVM, SqRunResult*> g_current;

// Threads inherit the foreign pointer, which names the VM whose run they belong to.
std::map<HSQUIRRELVM, SqRunResult*>::iterator current_run(HSQUIRRELVM v) {
  auto owner = static_cast<HSQUIRRELVM>(sq_getforeignptr(v));
  return g_current.find(owner ? owner : v);
}

void append(HSQUIRRELVM v, const SQChar* fmt, va_list ap) {
  // One call adds at most 4095 characters; vsnprintf cuts longer text.
  char buf[4096];
  vsnprintf(buf, sizeof buf, fmt, ap);
  auto it = current_run(v);
  if (it != g_current.end()) it->second->output += buf;
}

void print_fn(HSQUIRRELVM v, const SQChar* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  append(v, fmt, ap);
  va_end(ap);
}

void compiler_error(HSQUIRRELVM v, const SQChar* desc, const SQChar*, SQInteger line, SQInteger column) {
  auto it = current_run(v);
  if (it != g_current.end())
    it->second->compileError = std::to_string(line) + ":" + std::to_string(column) + ": " + desc;
}

SQInteger error_handler(HSQUIRRELVM v) {
  auto it = current_run(v);
  if (it == g_current.end()) return 0;
  const SQChar* s = nullptr;
  // Slot 1 is `this` and slot 2 the thrown value.
  if (sq_gettop(v) >= 2 && SQ_SUCCEEDED(sq_getstring(v, 2, &s)))
    it->second->error = s;
  else
    it->second->error = "(non-string error)";
  return 0;
}

}  // namespace

HSQUIRRELVM sqrun_open() {
  HSQUIRRELVM v = sq_open(1024);
  // The VM names itself as owner, so it and its threads share one map key.
  sq_setforeignptr(v, v);
  sq_setprintfunc(v, print_fn, print_fn);
  sq_setcompilererrorhandler(v, compiler_error);
  sq_newclosure(v, error_handler, 0);
  sq_seterrorhandler(v);
  sq_pushroottable(v);
  sqstd_register_mathlib(v);
  sqstd_register_stringlib(v);
  sq_pop(v, 1);
  return v;
}

SqRunResult sqrun_in(HSQUIRRELVM v, const std::string& script) {
  SqRunResult r;
  g_current[v] = &r;
  SQInteger top = sq_gettop(v);
  if (SQ_FAILED(sq_compilebuffer(v, script.data(), (SQInteger)script.size(), "test.nut", SQTrue))) {
    const SQChar* s = nullptr;
    sq_getlasterror(v);
    if (SQ_SUCCEEDED(sq_getstring(v, -1, &s))) r.error = s;
    sq_settop(v, top);
    g_current.erase(v);
    return r;
  }
  sq_pushroottable(v);
  if (SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue))) {
    r.ok = true;
  } else if (r.error.empty()) {
    // Fallback for a failure that left r.error empty; normally the error handler has filled it
    // during sq_call.
    sq_getlasterror(v);
    const SQChar* s = nullptr;
    r.error = SQ_SUCCEEDED(sq_getstring(v, -1, &s)) ? s : "(non-string error)";
  }
  // Drops the closure and any error value, so the caller's stack height is unchanged.
  sq_settop(v, top);
  g_current.erase(v);
  return r;
}

SqRunResult sqrun(const std::string& script) {
  HSQUIRRELVM v = sqrun_open();
  SqRunResult r = sqrun_in(v, script);
  sq_close(v);
  return r;
}
