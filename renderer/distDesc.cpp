/*
 * Reads the text descriptions of distance-field fonts and icons. Each call of line takes the next
 * line of the file, runs it through vscan and compares the number of fields stored with the number
 * expected. vscan walks format and text together and stops at the first mismatch, so fields stored
 * before it stay written. Failures go through fail, whose false the callers can return directly.
 */
#include "renderer/distDesc.h"
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include "foundation/debug.h"
#include "foundation/platform.h"

static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

static const char* skip_blanks(const char* s) {
  while (is_blank(*s)) s++;
  return s;
}

static int vscan(const char* s, const char* f, va_list args) {
  int fields = 0;
  while (*f) {
    if (is_blank(*f)) {
      s = skip_blanks(s);
      f++;
    } else if (f[0] == '%' && f[1] == 'd') {
      s = skip_blanks(s);
      char* end;
      // Where long is 32 bits wide, as on Windows, strtol clamps an oversized number to a valid
      // int and reports it only through errno, so errno must be cleared first.
      errno = 0;
      long v = strtol(s, &end, 10);
      if (end == s || errno == ERANGE || v < INT_MIN || v > INT_MAX) return fields;
      *va_arg(args, int*) = (int)v;
      s = end;
      f += 2;
      fields++;
    } else if (f[0] == '%' && f[1] == 'f') {
      s = skip_blanks(s);
      char* end;
      float v = strtof(s, &end);
      if (end == s || !std::isfinite(v)) return fields;
      *va_arg(args, float*) = v;
      s = end;
      f += 2;
      fields++;
    } else if (strncmp(f, "%[^\"]", 5) == 0) {
      size_t n = strcspn(s, "\"");
      if (n == 0 || n >= (size_t)DIST_DESC_NAME) return fields;
      char* out = va_arg(args, char*);
      memcpy(out, s, n);
      out[n] = 0;
      s += n;
      f += 5;
      fields++;
    } else {
      // At the end of the text *s is 0, which equals no format character, so a short line stops
      // the scan here.
      if (*s != *f) return fields;
      s++;
      f++;
    }
  }
  return fields;
}

int scan_dist_desc(const char* text, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vscan(text, format, args);
  va_end(args);
  return n;
}

DistDescReader::DistDescReader(const char* path) : name(path) {
  TempString<260> full = make_full_path(path);
  if (full.buf[0]) file = fopen(full, "r");
}

DistDescReader::~DistDescReader() { close(); }

void DistDescReader::close() {
  if (file) fclose(file);
  file = nullptr;
}

bool DistDescReader::fail(const char* why, const char* arg) {
  if (file)
    debug("%s line %d: %s%s", name, lineNumber, why, arg);
  else
    debug("%s: %s%s", name, why, arg);
  return false;
}

bool DistDescReader::line(const char* format, int fields, ...) {
  char text[256];
  lineNumber++;
  if (!fgets(text, sizeof(text), file)) return fail("missing, expected ", format);
  size_t len = strlen(text);
  if (len == sizeof(text) - 1 && text[len - 1] != '\n') {
    // The buffer is full without a newline: a file ending after exactly 255 characters is
    // accepted, one more character makes the line too long.
    int c = getc(file);
    if (c != EOF) return fail("longer than 255 characters");
  }
  va_list args;
  va_start(args, fields);
  int n = vscan(text, format, args);
  va_end(args);
  if (n != fields) return fail("does not match ", format);
  return true;
}

bool DistDescReader::count(const char* format, int& n) {
  if (!line(format, 1, &n)) return false;
  if (n < 0 || n > DIST_DESC_MAX_COUNT) return fail("count out of range in ", format);
  return true;
}

// The atlas named in a description: make_full_path(name) + ".dds", empty when
// it would not fit the 260-character path buffer.
TempString<260> dist_atlas_path(const char* name) {
  TempString<260> path = make_full_path(name);
  size_t n = strlen(path);
  // Leaves room for the suffix and its NUL: a path of 255 characters passes, 256 does not.
  if (n == 0 || n + 4 > 259) return TempString<260>();
  memcpy(path.buf + n, ".dds", 5);
  return path;
}
