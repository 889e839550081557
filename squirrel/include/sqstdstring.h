// Standard string library: format, strip, split, escape, startswith/endswith and regexp,
// registered into the table on the stack top.
#pragma once
#include <squirrel.h>

SQUIRREL_API SQRESULT sqstd_register_stringlib(HSQUIRRELVM v);
SQUIRREL_API SQRESULT sqstd_format(HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger* outlen, SQChar** output);
