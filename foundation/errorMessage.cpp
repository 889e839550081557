#include "foundation/errorMessage.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "foundation/debug.h"

DynArray<char> error_message_text;
DynArray<TempString<128>> visual_log_lines;

static bool inside_message(const char* text) {
  return text >= error_message_text.data && text < error_message_text.data + error_message_text.count;
}

void set_error_message(const char* text) {
  DynArray<char>& m = error_message_text;
  if (!text || !text[0]) {
    m.clear();  // the memory is kept for the next message
    return;
  }
  int n = (int)strlen(text);
  if (inside_message(text)) {  // a part of the message itself: it only shrinks
    memmove(m.data, text, (size_t)n + 1);
    m.resize(n + 1);
  } else {
    m.resize(n + 1);
    memcpy(m.data, text, (size_t)n + 1);
  }
  debug("ERROR MESSAGE SET: %s", m.data);
}

void append_error_message(const char* text, int length) {
  if (!text || length == 0) return;
  // Never past the text's own end.
  int n = length < 0 ? (int)strlen(text) : (int)strnlen(text, (size_t)length);
  if (n == 0) return;
  DynArray<char>& m = error_message_text;
  if (m.count == 0) {
    m.append(n, text);
    m.push(0);
    return;
  }
  // In front of the terminator: the text, then the newline before it
  // (insert copies a source that lies inside the array before moving it).
  m.insert(m.count - 1, n, text);
  m.insert(m.count - 1 - n, 1, "\n");
}

bool has_error_message() { return error_message_text.count > 0; }

void visual_log(const char* format, ...) {
  TempString<128> line;
  va_list args;
  va_start(args, format);
  vsnprintf(line.buf, sizeof(line.buf), format, args);
  va_end(args);
  visual_log_lines.push(line);
  if (visual_log_lines.count > VISUAL_LOG_MAX_LINES)
    visual_log_lines.remove(0, visual_log_lines.count - VISUAL_LOG_MAX_LINES);
}

void clear_visual_log() { visual_log_lines.free(); }
