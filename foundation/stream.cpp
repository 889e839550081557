/*
 * Reads and writes binary files through C stdio, with open() reporting failure by its result and
 * later operations by throwing. Operations that need a file check for it through need_open, while
 * tryRead returns 0 and close() accepts a closed stream. The shared templates take the exception
 * type, so each stream throws its own Exception.
 */
#include "foundation/stream.h"

#include <cstring>

StreamIOException::StreamIOException(const char* text, int pos) : position(pos) {
  // strncpy adds no terminator when the text has 511 characters or more, so the last byte is set
  // separately.
  strncpy(message, text, sizeof(message) - 1);
  message[sizeof(message) - 1] = 0;
}

static int file_pos(FILE* f) { return (int)ftell(f); }

template <class E>
static void need_open(FILE* f) {
  if (!f) throw E("file not opened", -1);
}

// Shared by both streams: the seek rule and its failure text.
template <class E>
static void seek_file(FILE* f, long offset, int origin) {
  need_open<E>(f);
  if (fseek(f, offset, origin) != 0) throw E("file seek error", file_pos(f));
}

// ---- FileInputStream -------------------------------------------------------

bool FileInputStream::open(const char* fileName, const char* mode) {
  // Releases any earlier file first, so a failed fopen leaves the stream closed.
  close();
  file = fopen(fileName, mode);
  return file != nullptr;
}

void FileInputStream::close() {
  if (file) fclose(file);
  file = nullptr;
}

int FileInputStream::tryRead(void* buffer, int n) {
  if (!file || n <= 0) return 0;
  return (int)fread(buffer, 1, (size_t)n, file);
}

void FileInputStream::read(void* buffer, int n) {
  need_open<Exception>(file);
  if (n < 0) throw Exception("negative size in read()", -1);
  // A zero-length read succeeds even at the end of the file; a short one throws with the position
  // reached, part of the buffer possibly filled.
  if (n > 0 && fread(buffer, 1, (size_t)n, file) != (size_t)n) throw Exception("error reading file", file_pos(file));
}

int FileInputStream::tell() {
  need_open<Exception>(file);
  return file_pos(file);
}

void FileInputStream::seekTo(long offset, int origin) { seek_file<Exception>(file, offset, origin); }
void FileInputStream::seek(int position) { seekTo(position, SEEK_SET); }
void FileInputStream::seekRel(int offset) { seekTo(offset, SEEK_CUR); }
void FileInputStream::seekEnd(int offset) { seekTo(offset, SEEK_END); }

// ---- FileOutputStream ------------------------------------------------------

bool FileOutputStream::open(const char* fileName, const char* mode) {
  close();
  file = fopen(fileName, mode);
  return file != nullptr;
}

bool FileOutputStream::close() {
  if (!file) return true;
  // The flush result is kept apart because fclose must run either way to release the handle.
  bool flushed = fflush(file) == 0;
  bool closed = fclose(file) == 0;
  file = nullptr;
  return flushed && closed;
}

void FileOutputStream::write(const void* buffer, int n) {
  need_open<Exception>(file);
  if (n < 0) throw Exception("negative size in write()", -1);
  if (n > 0 && fwrite(buffer, 1, (size_t)n, file) != (size_t)n) throw Exception("error writing file", file_pos(file));
}

int FileOutputStream::tell() {
  need_open<Exception>(file);
  return file_pos(file);
}

void FileOutputStream::seekTo(long offset, int origin) { seek_file<Exception>(file, offset, origin); }
void FileOutputStream::seek(int position) { seekTo(position, SEEK_SET); }
void FileOutputStream::seekEnd(int offset) { seekTo(offset, SEEK_END); }
