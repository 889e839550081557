/*
 * Checks the file streams against real files: exact reads, seeks, writes and the exceptions thrown
 * when one fails. Input files are made by temp_file(), and expect_failure() runs one operation and
 * compares the message and position of its exception. That position is where the file stood after
 * the failure, or -1 if the call was refused before reaching the file.
 */
#include "tests/tempPath.h"
#include "foundation/stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// The file is closed before the path is returned, so its contents are written out by the time a
// stream opens it.
static std::string temp_file(const char* name, const std::string& contents) {
  std::string path = temp_path(name);
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(contents.data(), 1, contents.size(), f);
  fclose(f);
  return path;
}

// The caller names E, the exception type, and F is deduced. An exception of another type passes
// through and fails the test.
template <class E, class F>
static void expect_failure(F op, const char* message, int position) {
  try {
    op();
    ADD_FAILURE() << "no exception, wanted \"" << message << "\"";
  } catch (const E& e) {
    EXPECT_STREQ(e.message, message);
    EXPECT_EQ(e.position, position);
  }
}

TEST(FileInputStream, ReadsExactlyAndThrowsWhereReadingStopped) {
  FileInputStream in(temp_file("ten.bin", "0123456789").c_str(), "rb");
  ASSERT_TRUE(in.isOpen());
  char buf[16] = {};
  in.read(buf, 0);
  EXPECT_EQ(in.tell(), 0);
  in.read(buf, 4);
  EXPECT_EQ(std::string(buf, 4), "0123");
  // Six bytes are left after the first four. The read uses them up before it fails, so the
  // position is 10 and not 4.
  expect_failure<InputStream::Exception>([&] { in.read(buf, 8); }, "error reading file", 10);
  // The stream stays usable after a failure.
  in.seek(2);
  in.read(buf, 2);
  EXPECT_EQ(std::string(buf, 2), "23");
}

TEST(FileInputStream, SeeksFromStartCurrentAndEnd) {
  FileInputStream in(temp_file("seek.bin", "abcdefghij").c_str(), "rb");
  in.seekEnd(0);
  EXPECT_EQ(in.tell(), 10);
  in.seekEnd(-3);
  EXPECT_EQ(in.tell(), 7);
  in.seekRel(-5);
  EXPECT_EQ(in.tell(), 2);
  in.seek(9);
  char c;
  in.read(&c, 1);
  EXPECT_EQ(c, 'j');
  // Reading 'j' at 9 moved the position to 10, and the refused seek leaves it there.
  expect_failure<InputStream::Exception>([&] { in.seek(-1); }, "file seek error", 10);
}

TEST(FileInputStream, TryReadNeverThrows) {
  FileInputStream in(temp_file("short.bin", "abc").c_str(), "rb");
  char buf[8];
  EXPECT_EQ(in.tryRead(buf, -1), 0);
  // The result is the number of bytes obtained: 3 of the 8 wanted, then 0 at the end of the file.
  EXPECT_EQ(in.tryRead(buf, 8), 3);
  EXPECT_EQ(in.tryRead(buf, 8), 0);
  in.close();
  EXPECT_EQ(in.tryRead(buf, 8), 0);
}

TEST(FileInputStream, OpeningAMissingFileFailsQuietly) {
  FileInputStream in;
  EXPECT_FALSE(in.open(temp_path("missing.bin").c_str(), "rb"));
  EXPECT_FALSE(in.isOpen());
}

TEST(Streams, EveryOperationOnAnUnopenedStreamThrows) {
  FileInputStream in;
  FileOutputStream out;
  char buf[4] = {};
  const std::vector<std::function<void()>> input_ops = {
      [&] { in.read(buf, 1); }, [&] { in.tell(); }, [&] { in.seek(0); }, [&] { in.seekRel(0); }, [&] { in.seekEnd(0); },
  };
  for (const auto& op : input_ops) expect_failure<InputStream::Exception>(op, "file not opened", -1);
  const std::vector<std::function<void()>> output_ops = {
      [&] { out.write(buf, 1); }, [&] { out.tell(); },      [&] { out.seek(0); },
      [&] { out.seekEnd(0); },    [&] { out.writeInt(1); },
  };
  for (const auto& op : output_ops) expect_failure<OutputStream::Exception>(op, "file not opened", -1);
}

TEST(Streams, NegativeSizesThrow) {
  std::string path = temp_file("neg.bin", "abc");
  FileInputStream in(path.c_str(), "rb");
  char buf[4];
  // The size is checked before the file is asked for anything, so the position is -1 although the
  // stream is open.
  expect_failure<InputStream::Exception>([&] { in.read(buf, -1); }, "negative size in read()", -1);
  FileOutputStream out(path.c_str(), "wb");
  expect_failure<OutputStream::Exception>([&] { out.write(buf, -1); }, "negative size in write()", -1);
}

TEST(FileOutputStream, WritesSeeksAndReadsBack) {
  std::string path = temp_path("out.bin");
  FileOutputStream out(path.c_str(), "wb");
  ASSERT_TRUE(out.isOpen());
  out.write("xxxxyyyy", 8);
  EXPECT_EQ(out.tell(), 8);
  out.seek(0);
  out.writeInt(0x04030201);
  out.seekEnd(0);
  out.write("z", 1);
  EXPECT_TRUE(out.close());
  EXPECT_TRUE(out.close());  // closing twice is harmless

  FileInputStream in(path.c_str(), "rb");
  char buf[9];
  in.read(buf, 9);
  // The int replaced the four x's, lowest byte first, and the z went after the last y.
  EXPECT_EQ(std::string(buf, 9), std::string("\x01\x02\x03\x04yyyyz", 9));
}

TEST(FileOutputStream, FullDiskIsAFailure) {
  // A large write fails at once; a small one stays in the buffer until close.
  std::vector<char> big(1 << 20, 'a');
  // On Linux this device opens normally but fails writes as a full disk would.
  FileOutputStream out("/dev/full", "wb");
  ASSERT_TRUE(out.isOpen());
  try {
    out.write(big.data(), (int)big.size());
    ADD_FAILURE() << "no exception";
  } catch (const OutputStream::Exception& e) {
    EXPECT_STREQ(e.message, "error writing file");
  }
  out.close();

  FileOutputStream small("/dev/full", "wb");
  small.write("abc", 3);
  // The three bytes leave the buffer in close(), so its result is the one place where this loss
  // shows.
  EXPECT_FALSE(small.close());
}

TEST(StreamIOException, KeepsAtMost511Characters) {
  // 511 characters and a terminator make 512 bytes; the other 89 are cut off.
  std::string text(600, 'm');
  StreamIOException e(text.c_str(), 42);
  EXPECT_EQ(std::string(e.message), std::string(511, 'm'));
  EXPECT_EQ(e.position, 42);
}
