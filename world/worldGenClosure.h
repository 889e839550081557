#pragma once
// Host functions of the world VM. Their refusals (WorldGenError) become script
// errors of the running call: a script can catch them, and an uncaught one
// prints the call-stack dump and fails the host's call like any script error.
#include "scripting/sqbind.h"
#include "world/genChecks.h"

template <auto F>
SQInteger world_gen_closure(HSQUIRRELVM vm) {
  try {
    return sqbind::call_function(F, vm);
  } catch (const WorldGenError& e) {
    return sq_throwerror(vm, e.message);
  }
}

// Slot name = F in the table on the stack top (which stays there).
template <auto F>
void bind_world_gen_to_top(HSQUIRRELVM vm, const char* name) {
  sq_pushstring(vm, name, -1);
  sq_newclosure(vm, &world_gen_closure<F>, 0);
  sq_setnativeclosurename(vm, -1, name);
  sq_newslot(vm, -3, SQFalse);
}

template <auto F>
void bind_world_gen_function(HSQUIRRELVM vm, const char* name) {
  sq_pushroottable(vm);
  bind_world_gen_to_top<F>(vm, name);
  sq_poptop(vm);
}
