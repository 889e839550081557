// Messages of one compile, in the compiler library's layout
// ("file(line): error: text", one per line).
#pragma once
#include <string>

namespace d3dc {

struct Diagnostics {
  std::string text;
  int errors = 0;
  int warnings = 0;

  void error(const std::string& where, int line, const std::string& message);
  void warning(const std::string& where, int line, const std::string& message);
  // Takes glslang's info log ("ERROR: file:line: text" lines) into ours.
  void add_glslang_log(const char* log);
};

}  // namespace d3dc
