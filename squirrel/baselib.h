// Registration helpers shared by the base library, the default delegates and the std libraries.
#pragma once

#include "vm.h"

// Adds native functions to the table on the stack top.
void sq_register_natives(HSQUIRRELVM v, const SQRegFunction* fns);
// A table filled with the given natives, for use as a default delegate.
SQObjectPtr sq_make_delegate(HSQUIRRELVM v, const SQRegFunction* fns);
// Calls `fn` with the given `this` and arguments through the VM; throws SQRaise on error.
void sq_call_values(HSQUIRRELVM v, const SQObject& fn, std::initializer_list<SQObject> args, SQObjectPtr& result);
void sq_register_delegates(HSQUIRRELVM v);
// Pushes on v a table describing frame `level` of `of` (func, src, line, locals), or null.
SQInteger sq_push_stackinfos(HSQUIRRELVM v, HSQUIRRELVM of, SQInteger level);
