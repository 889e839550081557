#pragma once
#include <cstdio>
#include "foundation/utils.h"

// Reads a distance-field font or icon description, one line of at most 255
// characters at a time, each matched against a scanf-like format: a blank
// matches any run of white space (none included), %d an int, %f a finite
// float, %[^"] one to 255 characters up to the next double quote (into a
// buffer of DIST_DESC_NAME bytes); other characters match themselves and text
// after the last field is ignored. Every failure is logged once with the
// file's name and line number, so a bad file is a failed load that says why.
const int DIST_DESC_NAME = 256;
const int DIST_DESC_MAX_COUNT = 65536;  // glyphs, kernings or icons in one file

struct DistDescReader {
  FILE* file = nullptr;
  const char* name;  // as the caller gave it, for the messages
  int lineNumber = 0;

  explicit DistDescReader(const char* path);
  ~DistDescReader();
  bool opened() const { return file != nullptr; }
  void close();

  // The next line yields exactly `fields` fields of the format, written
  // through the pointers that follow it in order.
  bool line(const char* format, int fields, ...);
  // A count line: one %d field in 0..DIST_DESC_MAX_COUNT.
  bool count(const char* format, int& n);
  // Logs "<name> line <n>: <why>" (after close, "<name>: <why>") and returns false.
  bool fail(const char* why, const char* arg = "");
};

// The number of fields of `format` that match `text` (the formats above).
int scan_dist_desc(const char* text, const char* format, ...);

// The atlas a description names: make_full_path(name) + ".dds", empty when
// that would not fit a 260-character path buffer.
TempString<260> dist_atlas_path(const char* name);
