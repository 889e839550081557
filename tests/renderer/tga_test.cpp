/*
 * Checks that images survive a save and a load, and that damaged or unsupported TGA files are
 * refused at a known position. Bad files are built in memory from a good one, written to a
 * temporary path and read twice: read_tga must throw with the expected message, then load_tga must
 * return false for the same file. The last test covers images and paths that save_tga has to
 * refuse.
 */
#include "tests/tempPath.h"
#include "renderer/tga.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/fixtures/byteWriter.h"
#include "tools/fixtures/tgaWriter.h"

namespace {

std::string temp(const char* name) { return temp_path(name); }

// A file that can't be opened gives an empty vector, so the size check in the caller fails before
// any byte is used.
std::vector<uint8_t> file_bytes(const std::string& path) {
  std::vector<uint8_t> b;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return b;
  int c;
  while ((c = fgetc(f)) != EOF) b.push_back((uint8_t)c);
  fclose(f);
  return b;
}

TEST(Tga, SaveThenLoadGivesTheRowsBottomUp) {
  // 3 x 2 top-down image whose rows are 16 bytes apart (4 bytes of padding).
  const uint32_t image[8] = {0xFF000001, 0xFF000002, 0xFF000003, 0xDEADBEEF,
                             0x80000004, 0x80000005, 0x80000006, 0xDEADBEEF};
  std::string path = temp("roundtrip.tga");
  ASSERT_TRUE(save_tga(path.c_str(), image, 3, 2, 16));

  std::vector<uint8_t> bytes = file_bytes(path);
  // 18 bytes of header and 3 * 2 * 4 = 24 bytes of pixels: the row padding is not written.
  ASSERT_EQ(bytes.size(), 18u + 24u);
  // Type 2 is uncompressed true colour, followed by width 3, height 2 and 32 bits per pixel. The
  // 0x08 declares 8 alpha bits and leaves the top-down bit clear, so the rows are stored from the
  // bottom up.
  const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 32, 0x08};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 18), std::vector<uint8_t>(header, header + 18));

  int w = 0, h = 0;
  DynArray<uint32_t> pixels;
  ASSERT_TRUE(load_tga(path.c_str(), w, h, pixels));
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  // The second row of the image comes first, and the 0xDEADBEEF padding is gone.
  const uint32_t expected[6] = {0x80000004, 0x80000005, 0x80000006, 0xFF000001, 0xFF000002, 0xFF000003};
  ASSERT_EQ(pixels.count, 6);
  for (int i = 0; i < 6; i++) EXPECT_EQ(pixels[i], expected[i]) << i;
}

struct ReadCase {
  const char* name;
  std::vector<uint8_t> file;
  const char* message;
  int position;  // -2: the end of the file
};

// Real positions are not negative, so -2 can't be confused with one.
constexpr int AT_END = -2;

// The file is taken by value, so the shared two_by_two stays intact for the other cases.
std::vector<uint8_t> with_byte(std::vector<uint8_t> f, size_t at, uint8_t v) {
  f[at] = v;
  return f;
}

std::vector<uint8_t> cut(std::vector<uint8_t> f, size_t size) {
  f.resize(size);
  return f;
}

// Must stay above reads, which copies it: globals in one file are initialised from top to bottom.
const std::vector<uint8_t> two_by_two = tga_file_bytes(2, 2, {1, 2, 3, 4});

// Files refused for what their header says stop at 18, right after it; files that are too short
// fail at their end. pixels_cut has 33 of its 34 bytes. beyond_int claims 65535 * 65535 =
// 4294836225 pixels, more than an int can count.
const ReadCase reads[] = {
    {"run_length_encoded", tga_file_bytes(2, 2, {1, 2, 3, 4}, 10), "unsupported TGA format", 18},
    {"24_bit", tga_file_bytes(2, 2, {1, 2, 3, 4}, 2, 24), "unsupported TGA format", 18},
    {"image_id", with_byte(two_by_two, 0, 5), "unsupported TGA format", 18},
    {"colour_map", with_byte(two_by_two, 1, 1), "unsupported TGA format", 18},
    {"width_0", tga_file_bytes(0, 2, {}), "zero-sized TGA image", 18},
    {"height_0", tga_file_bytes(2, 0, {}), "zero-sized TGA image", 18},
    {"pixels_cut", cut(two_by_two, 18 + 15), "error reading file", AT_END},
    {"header_cut", cut(two_by_two, 10), "error reading file", AT_END},
    // 1 GiB of pixels promised by a 22-byte file: refused by the stream
    // after a small read, not by a gigabyte allocation.
    {"huge_claim", tga_file_bytes(16384, 16384, {7}), "error reading file", AT_END},
    {"beyond_int", tga_file_bytes(65535, 65535, {7}), "TGA image too large", 18},
};

class TgaRead : public testing::TestWithParam<ReadCase> {};

TEST_P(TgaRead, ThrowsWithMessageAndPosition) {
  const ReadCase& c = GetParam();
  std::string path = temp("read.tga");
  ASSERT_TRUE(save_bytes(path, c.file));
  FileInputStream stream(path.c_str(), "rb");
  ASSERT_TRUE(stream.isOpen());
  int w = -1, h = -1;
  DynArray<uint32_t> pixels;
  try {
    read_tga(stream, w, h, pixels);
    FAIL() << "read_tga accepted the file";
  } catch (const InputStream::Exception& e) {
    EXPECT_STREQ(e.message, c.message);
    EXPECT_EQ(e.position, c.position == AT_END ? (int)c.file.size() : c.position);
  }
  // 1 << 20 bytes are 262144 pixels, and twice that is allowed. huge_claim promises 268435456, so
  // allocating by the header alone would break this bound.
  EXPECT_LE(pixels.capacity, (1 << 20) / 4 * 2);
  // load_tga turns every one of them into a quiet false.
  EXPECT_FALSE(load_tga(path.c_str(), w, h, pixels));
}

// The names become part of the test names, so they must be unique and use just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Files, TgaRead, testing::ValuesIn(reads),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Tga, MissingFileIsFalse) {
  int w, h;
  DynArray<uint32_t> pixels;
  EXPECT_FALSE(load_tga(temp("no_such_file.tga").c_str(), w, h, pixels));
}

TEST(Tga, SaveRefusesWhatItCannotWriteWhole) {
  const uint32_t px[1] = {0};
  EXPECT_FALSE(save_tga(temp("no_such_folder/x.tga").c_str(), px, 1, 1, 4));
  EXPECT_FALSE(save_tga(temp("zero.tga").c_str(), px, 0, 1, 4));
  // The header stores the width in 16 bits, at most 65535. The refusal has to come before any row
  // is read, since px holds a single pixel.
  EXPECT_FALSE(save_tga(temp("wide.tga").c_str(), px, 70000, 1, 4));
  // A full disk shows only when the buffered bytes are flushed at close.
  EXPECT_FALSE(save_tga("/dev/full", px, 1, 1, 4));
}

}  // namespace
