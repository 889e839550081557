/*
 * Builds the message text of a compile one line at a time and counts errors and warnings beside
 * it. Lines of glslang's log are taken apart into file, line and text, then go through the same
 * error() and warning() as our own messages, so layout and counts agree.
 */
#include "platform/d3dcompiler/diagnostics.h"
#include <cstring>

namespace d3dc {
namespace {

// An unknown line (0 or less) drops the brackets and an empty place drops the prefix: "a.hlsl" and
// 12 give "a.hlsl(12): error: ...", while "" and 0 give "error: ...".
std::string located(const std::string& where, int line, const char* kind, const std::string& message) {
  std::string s = where;
  if (line > 0) s += "(" + std::to_string(line) + ")";
  if (!s.empty()) s += ": ";
  return s + kind + ": " + message + "\n";
}

// "file:line: text" -> file, line and text; the file name itself may hold ':'.
bool split_location(const std::string& rest, std::string* file, int* line, std::string* text) {
  // Takes the first ": " that has only digits between it and the ':' before it. In "C:/a.hlsl:12:
  // bad" that is the one after 12, so the file keeps its drive colon.
  for (size_t colon = rest.find(": "); colon != std::string::npos; colon = rest.find(": ", colon + 1)) {
    size_t start = rest.rfind(':', colon - 1);
    if (start == std::string::npos || start + 1 >= colon) continue;
    std::string digits = rest.substr(start + 1, colon - start - 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    *file = rest.substr(0, start);
    *line = std::stoi(digits);
    *text = rest.substr(colon + 2);
    return true;
  }
  return false;
}

}  // namespace

void Diagnostics::error(const std::string& where, int line, const std::string& message) {
  text += located(where, line, "error", message);
  errors++;
}

void Diagnostics::warning(const std::string& where, int line, const std::string& message) {
  text += located(where, line, "warning", message);
  warnings++;
}

void Diagnostics::add_glslang_log(const char* log) {
  const char* p = log ? log : "";
  while (*p) {
    const char* end = strchr(p, '\n');
    std::string line(p, end ? end - p : strlen(p));
    p = end ? end + 1 : p + line.size();
    bool isError = line.compare(0, 7, "ERROR: ") == 0;
    bool isWarning = line.compare(0, 9, "WARNING: ") == 0;
    if (!isError && !isWarning) continue;
    std::string rest = line.substr(isError ? 7 : 9), file, message;
    int at = 0;
    // The closing "N compilation errors." line only counts what is listed above.
    if (!split_location(rest, &file, &at, &message)) {
      if (rest.find("compilation errors") != std::string::npos) continue;
      file = "";
      message = rest;
    }
    if (isError)
      error(file, at, message);
    else
      warning(file, at, message);
  }
}

}  // namespace d3dc
