#pragma once
#include <cstdio>

// The failure of a stream operation: a message and the file position where
// it happened (-1 when there is none).
struct StreamIOException {
  char message[512];
  int position;

  StreamIOException(const char* text, int pos);
};

// Binary readers throw InputStream::Exception on any short read or failed
// seek, so a reader needs one catch at its boundary.
class InputStream {
 public:
  struct Exception : StreamIOException {
    using StreamIOException::StreamIOException;
  };

  // Up to n bytes; 0 when nothing can be read. Never throws.
  virtual int tryRead(void* buffer, int n) = 0;
  // Exactly n bytes.
  virtual void read(void* buffer, int n) = 0;
  virtual int tell() = 0;
  virtual void seek(int position) = 0;
  virtual void seekRel(int offset) = 0;
  virtual void seekEnd(int offset) = 0;
};

class OutputStream {
 public:
  struct Exception : StreamIOException {
    using StreamIOException::StreamIOException;
  };

  // Exactly n bytes.
  virtual void write(const void* buffer, int n) = 0;
  virtual int tell() = 0;
  virtual void seek(int position) = 0;
  virtual void seekEnd(int offset) = 0;

  void writeInt(int v) { write(&v, sizeof(v)); }
};

// Opening never throws: callers test open() or isOpen() and report on their own.
class FileInputStream : public InputStream {
 public:
  FileInputStream() = default;
  FileInputStream(const char* fileName, const char* mode) { open(fileName, mode); }
  FileInputStream(const FileInputStream&) = delete;
  FileInputStream& operator=(const FileInputStream&) = delete;
  ~FileInputStream() { close(); }

  bool open(const char* fileName, const char* mode);
  void close();
  bool isOpen() const { return file != nullptr; }

  int tryRead(void* buffer, int n) override;
  void read(void* buffer, int n) override;
  int tell() override;
  void seek(int position) override;
  void seekRel(int offset) override;
  void seekEnd(int offset) override;

 private:
  void seekTo(long offset, int origin);
  FILE* file = nullptr;
};

class FileOutputStream : public OutputStream {
 public:
  FileOutputStream() = default;
  FileOutputStream(const char* fileName, const char* mode) { open(fileName, mode); }
  FileOutputStream(const FileOutputStream&) = delete;
  FileOutputStream& operator=(const FileOutputStream&) = delete;
  ~FileOutputStream() { close(); }

  bool open(const char* fileName, const char* mode);
  // False when the buffered bytes could not all reach the file (a full disk):
  // a written file counts only once close() succeeded.
  bool close();
  bool isOpen() const { return file != nullptr; }

  void write(const void* buffer, int n) override;
  int tell() override;
  void seek(int position) override;
  void seekEnd(int offset) override;

 private:
  void seekTo(long offset, int origin);
  FILE* file = nullptr;
};
