// Compiles source text straight to a function prototype for the main chunk.
#pragma once

#include "object.h"

#include <string>

struct SQVM;

struct SQCompileError {
  std::string message;
  SQInteger line = 0;
  SQInteger column = 0;
};

// Returns the prototype of the main chunk, or null with `err` filled in.
struct SQFunctionProto* sq_compile_source(SQVM* v, const SQChar* src, SQInteger len, const SQChar* sourcename,
                                          SQCompileError& err);
