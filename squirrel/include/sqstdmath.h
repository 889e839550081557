// Standard math library: registers its functions and constants into the table on the stack top.
#pragma once
#include <squirrel.h>

SQUIRREL_API SQRESULT sqstd_register_mathlib(HSQUIRRELVM v);
