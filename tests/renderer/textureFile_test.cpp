/*
 * Loads DDS files from a private folder and compares the resulting textures with the bytes in the
 * files. pattern_dds supplies the input, some tests patch header fields afterwards, and
 * expect_levels_match reads the result back from the null device's surfaces. The failure tests
 * make a chosen device call fail and check the message, the exit code or the number of live
 * textures. Plain reading of a whole file is covered at the end.
 */
#include "renderer/textureFile.h"

#include "renderer/dds.h"
#include "tests/renderer/ddsFiles.h"
#include "tests/renderer/fileLoading_fixture.h"
#include "tools/fixtures/ddsWriter.h"

namespace {

// Every row of every level of the texture equals the file's.
void expect_levels_match(Texture* t, const std::vector<uint8_t>& file) {
  // Rows are compared one by one because the surface and the file may use different pitches, and
  // only rowBytes count, so padding is ignored. A failed ASSERT leaves just this helper, not the
  // calling test.
  DdsImage img;
  ASSERT_TRUE(parse_dds(file.data(), (int64_t)file.size(), img));
  ASSERT_EQ((int)t->tex->GetLevelCount(), img.levels);
  for (int i = 0; i < img.levels; i++) {
    DdsLevel l = dds_level(img, i);
    const IDirect3DSurface9* s = t->tex->surfaces[i];
    for (int y = 0; y < l.rows; y++)
      ASSERT_EQ(0, memcmp(s->shadow.data() + (size_t)y * s->pitch, l.data + y * l.pitch, (size_t)l.rowBytes))
          << "level " << i << " row " << y;
  }
}

struct LoadCase {
  const char* name;
  DdsFormat format;
  int width, height, levels;
  int d3dFormat;
};

// The levels mix full and partial chains: 256 x 64 down to 1 x 1 takes 9, while 5 x 3 stops after
// 2 of its 3. The second level of the 12 x 8 case is 6 x 4, whose width is not a multiple of the
// 4-pixel block.
const LoadCase loads[] = {
    {"argb", DdsFormat::A8R8G8B8, 8, 4, 4, D3DFMT_A8R8G8B8}, {"xrgb", DdsFormat::X8R8G8B8, 4, 2, 3, D3DFMT_X8R8G8B8},
    {"l8_odd_width", DdsFormat::L8, 5, 3, 2, D3DFMT_L8},     {"dxt1_chain", DdsFormat::DXT1, 256, 64, 9, D3DFMT_DXT1},
    {"dxt3", DdsFormat::DXT3, 8, 8, 4, D3DFMT_DXT3},         {"dxt5", DdsFormat::DXT5, 12, 8, 2, D3DFMT_DXT5},
};

class LoadDds : public FileLoadingTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadDds, CopiesEveryLevelIntoAManagedTexture) {
  const LoadCase& c = GetParam();
  std::vector<uint8_t> file = pattern_dds(c.format, c.width, c.height, c.levels);
  write("tex/t.dds", file);
  testing::internal::CaptureStdout();
  Texture* t = load_dds("tex/t.dds");
  std::string log = testing::internal::GetCapturedStdout();
  // Fatal, because the checks below dereference the texture.
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, c.width);
  EXPECT_EQ(t->height, c.height);
  EXPECT_EQ(t->levels, c.levels);
  EXPECT_EQ(t->format, c.d3dFormat);
  EXPECT_EQ(t->pool, (int)D3DPOOL_MANAGED);
  EXPECT_EQ(t->usage, 0);
  expect_levels_match(t, file);
  EXPECT_NE(log.find("loaded DDS texture '" + folder + "tex/t.dds'"), std::string::npos) << log;
}

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, LoadDds, testing::ValuesIn(loads),
                         [](const auto& info) { return std::string(info.param.name); });

using LoadDdsFile = FileLoadingTest;

TEST_F(LoadDdsFile, PaddedRowsOfTheLargestLevelAreReadAtTheFilePitch) {
  // 3 x 2 pixels, rows 16 bytes apart in the file, then the 1 x 1 level.
  std::vector<uint8_t> file = dds_file_bytes(DdsFormat::X8R8G8B8, 3, 2, 2, pattern_bytes(32 + 4));
  // A row holds 3 x 4 = 12 bytes of pixels but takes 16 in the file. The second row therefore
  // starts at 16 and the next level at 2 x 16 = 32; a reader going by the pixel width would look
  // at 12 and 24.
  put_u32_at(file, dds_field::pitchOrLinearSize, 16);
  write("padded.dds", file);
  Texture* t = load_dds("padded.dds");
  const IDirect3DSurface9* s0 = t->tex->surfaces[0];
  const uint8_t* data = file.data() + 128;
  EXPECT_EQ(0, memcmp(s0->shadow.data(), data, 12));
  EXPECT_EQ(0, memcmp(s0->shadow.data() + s0->pitch, data + 16, 12));
  EXPECT_EQ(0, memcmp(t->tex->surfaces[1]->shadow.data(), data + 32, 4));
}

// The caps word announces mip maps while the count is 0, and the file has data for one level only.
// The loader must settle on that one level.
TEST_F(LoadDdsFile, MipMappedFileWithoutALevelCountMakesOneLevel) {
  std::vector<uint8_t> file = pattern_dds(DdsFormat::A8R8G8B8, 4, 4, 1);
  put_u32_at(file, dds_field::caps, 0x1000 | 0x8 | 0x400000);
  put_u32_at(file, dds_field::mipMapCount, 0);
  write("nocount.dds", file);
  Texture* t = load_dds("nocount.dds");
  EXPECT_EQ(t->levels, 1);
  expect_levels_match(t, file);
}

// A death test's child makes its own program folder, so the messages are
// matched on the file's own name.
TEST_F(LoadDdsFile, FailuresEndTheProgramNamingTheFile) {
  // 200 bytes are more than the 128 of the header, so the message is about the content and not a
  // short file.
  write("bad.dds", std::vector<uint8_t>(200, 0));
  write("good.dds", pattern_dds(DdsFormat::A8R8G8B8, 4, 4, 3));
  EXPECT_EXIT(load_dds("missing.dds"), testing::ExitedWithCode(100), "Error loading file '/.*/missing.dds'");
  EXPECT_EXIT(load_dds("bad.dds"), testing::ExitedWithCode(100), "Texture '/.*/bad.dds' is not a DDS");
  EXPECT_EXIT(
      {
        dx9::fail_nth(dx9::Op::CreateTexture, 1);
        load_dds("good.dds");
      },
      testing::ExitedWithCode(100), "Error creating texture from '/.*/good.dds'");
  // The failure is set up inside the statement, so it acts in the child process only. The second
  // lock is the one for the 2 x 2 level.
  EXPECT_EXIT(
      {
        dx9::fail_nth(dx9::Op::LockRect, 2);
        load_dds("good.dds");
      },
      testing::ExitedWithCode(100), "error loading texture '/.*/good.dds' \\(code 0x8876017C\\)");
}

TEST_F(LoadDdsFile, WithoutMustLoadAFailedLockLeavesNoTextureBehind) {
  write("good.dds", pattern_dds(DdsFormat::A8R8G8B8, 4, 4, 3));
  int before = live_textures();
  // The file has three levels, so the last lock fails after two levels have been copied. The
  // half-filled texture has to be destroyed before null is returned.
  dx9::fail_nth(dx9::Op::LockRect, 3);
  testing::internal::CaptureStdout();
  EXPECT_EQ(load_dds_file((folder + "good.dds").c_str(), false), nullptr);
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(live_textures(), before);
  EXPECT_NE(log.find("error loading texture '" + folder + "good.dds' (code 0x8876017C)"), std::string::npos) << log;
}

TEST_F(LoadDdsFile, ReadWholeFile) {
  std::vector<uint8_t> bytes = pattern_bytes(1000);
  std::string path = write("whole.bin", bytes);
  DynArray<char> out;
  ASSERT_TRUE(read_whole_file(path.c_str(), out));
  ASSERT_EQ(out.count, 1000);
  EXPECT_EQ(0, memcmp(out.data, bytes.data(), 1000));

  // The same array is used again, so the count of 0 also shows that the earlier 1000 bytes were
  // dropped. An empty file is a success, a missing one is not.
  path = write("empty.bin", {});
  ASSERT_TRUE(read_whole_file(path.c_str(), out));
  EXPECT_EQ(out.count, 0);

  EXPECT_FALSE(read_whole_file((folder + "missing.bin").c_str(), out));
}

}  // namespace
