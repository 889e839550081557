// Runs a script through the public API the way an embedding host does, and
// collects what it printed and how it failed.
#pragma once

#include <squirrel.h>

#include <string>

struct SqRunResult {
  std::string output;        // print() and error() text, in order
  std::string error;         // the runtime or compile error text, empty on success
  std::string compileError;  // "line:column: message" from the compiler-error handler
  bool ok = false;
};

// Compiles and runs `script` in a fresh VM with the math and string libraries.
SqRunResult sqrun(const std::string& script);

// The same in an existing VM (root table as `this`).
SqRunResult sqrun_in(HSQUIRRELVM v, const std::string& script);

// A VM set up like the host's: print handlers, error handler, libraries.
HSQUIRRELVM sqrun_open();
