/*
 * Feeds generated DDS files to parse_dds() and checks the image and the levels it describes, or
 * that it refuses the file. Accepted files are walked level by level with dds_level(), comparing
 * addresses and sizes with those the file writer computes. Rejected files start out valid and get
 * one header field changed or a few bytes cut off, so that a single fault must be enough. Both
 * groups are tables run as parameterised tests, and separate tests cover small levels, padding and
 * tiny buffers.
 */
#include "renderer/dds.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/dx9/d3d9_types.h"
#include "tests/renderer/ddsFiles.h"
#include "tools/fixtures/byteWriter.h"
#include "tools/fixtures/ddsWriter.h"

namespace {

// The image points into the file's bytes and doesn't copy them, so the vector has to outlive out
// and must not be resized while it is used.
bool parse(const std::vector<uint8_t>& file, DdsImage& out) {
  return parse_dds(file.data(), (int64_t)file.size(), out);
}

struct AcceptCase {
  const char* name;
  DdsFormat format;
  int width, height, levels;
  int d3dFormat;
};

const AcceptCase accepted[] = {
    {"argb", DdsFormat::A8R8G8B8, 8, 4, 4, D3DFMT_A8R8G8B8},
    {"xrgb", DdsFormat::X8R8G8B8, 4, 2, 3, D3DFMT_X8R8G8B8},
    {"l8_odd", DdsFormat::L8, 5, 3, 1, D3DFMT_L8},
    {"dxt1_chain", DdsFormat::DXT1, 256, 64, 9, D3DFMT_DXT1},
    {"dxt3", DdsFormat::DXT3, 8, 8, 2, D3DFMT_DXT3},
    {"dxt5_not_multiple_of_4", DdsFormat::DXT5, 6, 2, 1, D3DFMT_DXT5},
    {"one_pixel", DdsFormat::A8R8G8B8, 1, 1, 1, D3DFMT_A8R8G8B8},
};

class DdsAccepted : public testing::TestWithParam<AcceptCase> {};

TEST_P(DdsAccepted, DescribesEveryLevelInsideTheFile) {
  const AcceptCase& c = GetParam();
  std::vector<uint8_t> file = pattern_dds(c.format, c.width, c.height, c.levels);
  DdsImage img;
  ASSERT_TRUE(parse(file, img));
  EXPECT_EQ(img.format, c.d3dFormat);
  EXPECT_EQ(img.width, c.width);
  EXPECT_EQ(img.height, c.height);
  EXPECT_EQ(img.levels, c.levels);
  EXPECT_EQ(img.data, file.data() + dds_field::dataOffset);
  EXPECT_EQ((uint64_t)img.level0Size, dds_level_bytes(c.format, c.width, c.height, 0));

  uint64_t offset = dds_field::dataOffset;
  for (int i = 0; i < c.levels; i++) {
    DdsLevel l = dds_level(img, i);
    EXPECT_EQ(l.data, file.data() + offset) << "level " << i;
    EXPECT_EQ((uint64_t)(l.rows * l.rowBytes), dds_level_bytes(c.format, c.width, c.height, i));
    EXPECT_EQ(l.pitch, l.rowBytes);
    offset += dds_level_bytes(c.format, c.width, c.height, i);
  }
  // Ending exactly at the file size shows that the levels follow one another without a gap and use
  // up all the data.
  EXPECT_EQ(offset, file.size());
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, DdsAccepted, testing::ValuesIn(accepted),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DdsLevels, Dxt1ChainEndsInSingleBlockRows) {
  std::vector<uint8_t> file = pattern_dds(DdsFormat::DXT1, 256, 64, 9);
  DdsImage img;
  ASSERT_TRUE(parse(file, img));
  struct {
    int w, h;
    int64_t bytes;
  } tail[] = {{8, 2, 16}, {4, 1, 8}, {2, 1, 8}, {1, 1, 8}};
  // Level 5 is 256 >> 5 = 8 by 64 >> 5 = 2 pixels, which is two blocks of 8 bytes in one row. From
  // level 7 on the height would shift to 0 and is held at 1, and a level smaller than 4 x 4 still
  // takes a whole block.
  for (int k = 0; k < 4; k++) {
    DdsLevel l = dds_level(img, 5 + k);
    EXPECT_EQ(l.width, tail[k].w);
    EXPECT_EQ(l.height, tail[k].h);
    EXPECT_EQ(l.rows, 1);
    EXPECT_EQ(l.rowBytes, tail[k].bytes);
  }
}

TEST(DdsLevels, XrgbSmallLevels) {
  std::vector<uint8_t> file = pattern_dds(DdsFormat::X8R8G8B8, 4, 2, 3);
  DdsImage img;
  ASSERT_TRUE(parse(file, img));
  DdsLevel l1 = dds_level(img, 1), l2 = dds_level(img, 2);
  EXPECT_EQ(l1.width, 2);
  EXPECT_EQ(l1.height, 1);
  EXPECT_EQ(l1.rows * l1.rowBytes, 8);
  EXPECT_EQ(l2.width, 1);
  EXPECT_EQ(l2.rows * l2.rowBytes, 4);
}

TEST(DdsLevels, MipMapCapsWithZeroCountHoldsOneLevel) {
  std::vector<uint8_t> file = pattern_dds(DdsFormat::A8R8G8B8, 4, 4, 1);
  put_u32_at(file, dds_field::caps, 0x1000 | 0x400000);
  put_u32_at(file, dds_field::mipMapCount, 0);
  DdsImage img;
  ASSERT_TRUE(parse(file, img));
  EXPECT_EQ(img.levels, 1);
}

TEST(DdsLevels, PaddedRowsOfTheLargestLevelAreSkippedByThePitch) {
  // 3 x 2 pixels with rows 16 bytes apart, then a packed 1 x 1 level.
  std::vector<uint8_t> data = pattern_bytes(16 * 2 + 4);
  std::vector<uint8_t> file = dds_file_bytes(DdsFormat::X8R8G8B8, 3, 2, 2, data);
  put_u32_at(file, dds_field::pitchOrLinearSize, 16);
  DdsImage img;
  ASSERT_TRUE(parse(file, img));
  DdsLevel l0 = dds_level(img, 0), l1 = dds_level(img, 1);
  EXPECT_EQ(l0.pitch, 16);
  EXPECT_EQ(l0.rowBytes, 12);
  // Level 1 starts after the 128 header bytes and two rows of 16. Stepping by the 3 * 4 = 12 bytes
  // a row really uses would land at 128 + 24, inside the padding. The pitch in the header applies
  // to level 0 only, so level 1 is packed.
  EXPECT_EQ(l1.data, file.data() + 128 + 32);
  EXPECT_EQ(l1.pitch, 4);
}

TEST(DdsLevels, LinearSizeLargerThanTheLevelIsSkipped) {
  std::vector<uint8_t> data = pattern_bytes(8 + 24 + 8);  // level 0 padded to 32 bytes, level 1
  std::vector<uint8_t> file = dds_file_bytes(DdsFormat::DXT1, 4, 4, 1, data);
  put_u32_at(file, dds_field::pitchOrLinearSize, 32);
  DdsImage img;
  ASSERT_TRUE(parse(file, img));
  // One 4 x 4 block needs 8 bytes, but the size in the header wins as long as it fits the file,
  // here 32 of 40 data bytes. The 8 bytes left over at the end don't make the file invalid.
  EXPECT_EQ(img.level0Size, 32);
  EXPECT_EQ(dds_level(img, 0).rowBytes, 8);  // only the block the level needs is copied
}

// ---- rejected files ----

struct RejectCase {
  const char* name;
  DdsFormat format;
  int width, height, levels;
  size_t field;  // SIZE_MAX: no field changed
  uint32_t value;
  int cut;  // bytes removed from the end
};

// 0 couldn't mean "no field", because it is the offset of the magic number.
constexpr size_t NONE = SIZE_MAX;
constexpr uint32_t REQUIRED_FLAGS = 0x1 | 0x2 | 0x4 | 0x1000;

// Several rows sit one step past a limit. A row of 4 pixels needs 16 bytes, so a pitch of 15
// fails; DXT5 at 8 x 8 needs 4 blocks of 16 = 64 bytes, so 63 fails; a 4 x 4 image has 3 levels,
// so 4 fails. Cutting 4 bytes from the 1 x 1 file leaves the bare 128-byte header, and cutting 5
// leaves 127. Values such as 0xFFFFFFFF also need 64-bit sums: four rows of that pitch would wrap
// in 32 bits.
const RejectCase rejected[] = {
    {"bad_magic", DdsFormat::A8R8G8B8, 4, 4, 1, dds_field::magic, 0x20534443, 0},
    {"header_size_123", DdsFormat::A8R8G8B8, 4, 4, 1, dds_field::size, 123, 0},
    {"no_caps_flag", DdsFormat::A8R8G8B8, 4, 4, 1, dds_field::flags, REQUIRED_FLAGS & ~0x1u, 0},
    {"no_height_flag", DdsFormat::A8R8G8B8, 4, 4, 1, dds_field::flags, REQUIRED_FLAGS & ~0x2u, 0},
    {"no_width_flag", DdsFormat::A8R8G8B8, 4, 4, 1, dds_field::flags, REQUIRED_FLAGS & ~0x4u, 0},
    {"no_pixelformat_flag", DdsFormat::A8R8G8B8, 4, 4, 1, dds_field::flags, REQUIRED_FLAGS & ~0x1000u, 0},
    {"pitch_and_linearsize", DdsFormat::A8R8G8B8, 4, 4, 1, dds_field::flags, REQUIRED_FLAGS | 0x8 | 0x80000, 0},
    {"pixelformat_size_24", DdsFormat::A8R8G8B8, 4, 4, 1, dds_field::pfSize, 24, 0},
    {"no_texture_cap", DdsFormat::A8R8G8B8, 4, 4, 1, dds_field::caps, 0x8, 0},
    {"cube_map", DdsFormat::A8R8G8B8, 4, 4, 1, dds_field::caps2, 0x200 | 0xFC00, 0},
    {"volume", DdsFormat::A8R8G8B8, 4, 4, 1, dds_field::caps2, 0x200000, 0},
    {"rgb_24_bit", DdsFormat::X8R8G8B8, 4, 4, 1, dds_field::rgbBitCount, 24, 0},
    {"bgr_masks", DdsFormat::X8R8G8B8, 4, 4, 1, dds_field::redMask, 0x000000FF, 0},
    {"alpha_mask_wrong", DdsFormat::A8R8G8B8, 4, 4, 1, dds_field::alphaMask, 0x0F000000, 0},
    {"fourcc_dxt2", DdsFormat::DXT1, 4, 4, 1, dds_field::fourCC, D3D_FOURCC('D', 'X', 'T', '2'), 0},
    {"luminance_16_bit", DdsFormat::L8, 4, 4, 1, dds_field::rgbBitCount, 16, 0},
    {"no_pixel_kind", DdsFormat::A8R8G8B8, 4, 4, 1, dds_field::pfFlags, 0, 0},
    {"width_0", DdsFormat::A8R8G8B8, 4, 4, 1, dds_field::width, 0, 0},
    {"height_0", DdsFormat::A8R8G8B8, 4, 4, 1, dds_field::height, 0, 0},
    {"width_beyond_int", DdsFormat::A8R8G8B8, 4, 4, 1, dds_field::width, 0x80000000u, 0},
    {"huge_image_small_file", DdsFormat::L8, 4, 4, 1, dds_field::width, 0x7FFFFFFF, 0},
    {"levels_beyond_chain", DdsFormat::A8R8G8B8, 4, 4, 3, dds_field::mipMapCount, 4, 0},
    {"huge_level_count", DdsFormat::A8R8G8B8, 4, 4, 3, dds_field::mipMapCount, 0xFFFFFFFF, 0},
    {"pitch_below_row", DdsFormat::A8R8G8B8, 4, 4, 1, dds_field::pitchOrLinearSize, 15, 0},
    {"linear_size_below_level", DdsFormat::DXT5, 8, 8, 1, dds_field::pitchOrLinearSize, 63, 0},
    {"linear_size_beyond_file", DdsFormat::DXT1, 8, 8, 1, dds_field::pitchOrLinearSize, 0xFFFFFFFF, 0},
    {"pitch_beyond_file", DdsFormat::A8R8G8B8, 4, 4, 1, dds_field::pitchOrLinearSize, 0xFFFFFFFF, 0},
    {"largest_level_cut", DdsFormat::A8R8G8B8, 4, 4, 1, NONE, 0, 1},
    {"last_level_cut", DdsFormat::DXT1, 256, 64, 9, NONE, 0, 1},
    {"header_only", DdsFormat::A8R8G8B8, 1, 1, 1, NONE, 0, 4},
    {"header_cut", DdsFormat::A8R8G8B8, 1, 1, 1, NONE, 0, 5},
};

class DdsRejected : public testing::TestWithParam<RejectCase> {};

TEST_P(DdsRejected, IsNotADds) {
  const RejectCase& c = GetParam();
  std::vector<uint8_t> file = pattern_dds(c.format, c.width, c.height, c.levels);
  if (c.field != NONE) put_u32_at(file, c.field, c.value);
  file.resize(file.size() - c.cut);
  // Asks for the spare capacity to be given up, so that a read past the cut leaves the allocation
  // and a memory checker can notice it.
  file.shrink_to_fit();
  DdsImage img;
  EXPECT_FALSE(parse(file, img));
}

INSTANTIATE_TEST_SUITE_P(Headers, DdsRejected, testing::ValuesIn(rejected),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DdsRejected, NullOrEmptyBuffer) {
  DdsImage img;
  EXPECT_FALSE(parse_dds(nullptr, 0, img));
  // The byte matches the start of the magic number, so the length has to be checked before the
  // other three are read.
  uint8_t one = 'D';
  EXPECT_FALSE(parse_dds(&one, 1, img));
}

}  // namespace
