/*
 * Checks the way from a presented frame to a PNG on disk: the file name, the writer and the whole
 * take_screenshot call. Files go to a scratch folder that ScreenshotFolder installs as app_path,
 * and written images are decoded again with stb_image to compare pixels. The end-to-end tests
 * present a known frame on the null device first, then read the captured log and the folder's
 * contents.
 */
#include "renderer/screenshot.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/platform.h"
#include "renderer/d3d_render.h"
#include "tests/renderer/null_renderer.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

struct Decoded {
  int width = 0, height = 0, components = 0;
  std::vector<uint8_t> rgba;
};

Decoded decode_png(const std::string& file) {
  Decoded d;
  // The 4 asks for RGBA output whatever the file holds, while `components` receives the file's own
  // channel count. A failed decode returns null and leaves `rgba` empty.
  uint8_t* pixels = stbi_load(file.c_str(), &d.width, &d.height, &d.components, 4);
  if (pixels) d.rgba.assign(pixels, pixels + (size_t)d.width * d.height * 4);
  stbi_image_free(pixels);
  return d;
}

TEST(ScreenshotFileName, IsTheLocalDateAndTimeOrPlainWithoutOne) {
  struct Case {
    bool haveTime;
    plat::LocalTime time;
    const char* name;
  };
  // Milliseconds do not appear in the name, and a year below 1000 is padded with a space, not a
  // zero. A null time gives the plain name.
  const Case cases[] = {
      {true, {2024, 3, 5, 7, 8, 9, 500}, "shots/shot2024_03_05_07_08_09.png"},
      {true, {1999, 12, 31, 23, 59, 59, 0}, "shots/shot1999_12_31_23_59_59.png"},
      {true, {987, 1, 1, 0, 0, 0, 0}, "shots/shot 987_01_01_00_00_00.png"},
      {false, {}, "shots/shot.png"},
  };
  for (const Case& c : cases) EXPECT_STREQ(screenshot_file_name(c.haveTime ? &c.time : nullptr), c.name);
}

// A scratch program folder with its shots/ folder, as app_path.
class ScreenshotFolder {
 public:
  std::string folder;  // with its trailing '/'

  ScreenshotFolder() {
    // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
    char pattern[] = "/tmp/quill_shots_XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    folder = std::string(pattern) + "/";
    std::filesystem::create_directory(folder + "shots");
    // The old path must be saved before the next line overwrites it; the destructor puts it back.
    memcpy(savedAppPath, app_path, sizeof(app_path));
    strcpy(app_path, folder.c_str());
  }
  ~ScreenshotFolder() {
    memcpy(app_path, savedAppPath, sizeof(app_path));
    std::filesystem::remove_all(folder);
  }

  // Names carry the "shots/" prefix so they compare directly with those in the log.
  std::vector<std::string> shots() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "shots"))
      names.push_back("shots/" + entry.path().filename().string());
    return names;
  }

 private:
  char savedAppPath[sizeof(app_path)];
};

TEST(WritePngFile, RoundTripsPixelsWithARowPitchWiderThanTheImage) {
  ScreenshotFolder dir;
  const int w = 3, h = 2, pitch = 20;  // 8 bytes of padding per row
  // Pixel values stay at or below 40 + 77 + 1 = 118, so the 0xEE of the padding cannot pass for a
  // pixel if the writer ignores the pitch.
  std::vector<uint8_t> pixels(pitch * h, 0xEE);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w * 4; x++) pixels[y * pitch + x] = uint8_t(y * 40 + x * 7 + 1);
  ASSERT_TRUE(write_png_file("shots/a.png", w, h, 4, pixels.data(), pitch));
  Decoded d = decode_png(dir.folder + "shots/a.png");
  ASSERT_EQ(d.width, w);
  ASSERT_EQ(d.height, h);
  EXPECT_EQ(d.components, 4);
  // Decoded rows lie 12 bytes apart and source rows 20, hence the two different steps.
  for (int y = 0; y < h; y++) EXPECT_EQ(memcmp(d.rgba.data() + y * w * 4, pixels.data() + y * pitch, w * 4), 0) << y;
}

TEST(WritePngFile, FailsWhenTheFileCannotBeOpenedOrTheDiskIsFull) {
  ScreenshotFolder dir;
  std::vector<uint8_t> pixels(16 * 16 * 4, 0x80);
  EXPECT_FALSE(write_png_file("missing/a.png", 16, 16, 4, pixels.data(), 64));
  // On Linux, /dev/full can be opened but writes to it fail as on a full disk, so this takes a
  // different path from the missing folder above.
  EXPECT_FALSE(write_png_file("/dev/full", 16, 16, 4, pixels.data(), 64));
  EXPECT_TRUE(dir.shots().empty());
}

// A disk that fills up part-way through: writes past 100 bytes fail.
TEST(WritePngFile, PartWrittenFileIsRemoved) {
  ScreenshotFolder dir;
  std::vector<uint8_t> pixels(64 * 64 * 4);
  // Noise that hardly compresses, so the PNG is sure to pass the 100-byte limit.
  for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t(i * 2654435761u >> 13);
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Only the soft limit is lowered; the hard limit stays, so the old value can be restored without
  // privileges.
  small.rlim_cur = 100;
  // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write fail with an error instead.
  void (*savedSignal)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = write_png_file("shots/a.png", 64, 64, 4, pixels.data(), 256);
  // The limit is lifted before the result is checked, as it applies to the whole process and would
  // also cut test output sent to a file.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, savedSignal);
  EXPECT_FALSE(written);
  EXPECT_TRUE(dir.shots().empty());
}

TEST(UnusedScreenshotName, NumbersASecondShotWithinTheSameSecond) {
  ScreenshotFolder dir;
  const char* name = "shots/shot2024_03_05_07_08_09.png";
  EXPECT_STREQ(unused_screenshot_name(name), name);
  // An empty file is enough, because only its existence matters. The first repeat gets _2, and
  // once that is taken too, the next gets _3.
  FILE* f = fopen((dir.folder + name).c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_STREQ(unused_screenshot_name(name), "shots/shot2024_03_05_07_08_09_2.png");
  f = fopen((dir.folder + "shots/shot2024_03_05_07_08_09_2.png").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_STREQ(unused_screenshot_name(name), "shots/shot2024_03_05_07_08_09_3.png");
}

class TakeScreenshot : public NullRenderer {
 protected:
  // Clears the back buffer to `color` with its top-left pixel white and presents it.
  void showFrame(D3dColor color) {
    // The reported display has the back buffer's size, so the decoded screenshot is expected to be
    // 64 x 32.
    dx9::faults().display = {64, 32, 60, D3DFMT_X8R8G8B8};
    clear_view_color(color);
    // A clear is confined to the viewport, here one pixel. The full clear has to come first or it
    // would cover the white pixel, whose place reveals a flipped image.
    set_viewport(0, 0, 1, 1);
    clear_view_color(0xFFFFFFFF);
    set_back_buffer();
    present_frame();
  }

  static std::string logOf(void (*action)()) {
    ::testing::internal::CaptureStdout();
    action();
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(TakeScreenshot, SavesTheScreenAsAnOpaqueRgbaPng) {
  ScreenshotFolder dir;
  showFrame(0x00AABBCC);  // a transparent back buffer still gives an opaque image
  std::string log = logOf(take_screenshot);

  std::vector<std::string> shots = dir.shots();
  ASSERT_EQ(shots.size(), 1u);
  // The name depends on the clock, so only its length is compared.
  EXPECT_EQ(shots[0].size(), strlen("shots/shot2024_03_05_07_08_09.png"));
  // rfind from position 0 tests for a prefix; the time taken varies, so the end of the line is
  // checked separately.
  EXPECT_EQ(log.rfind("screenshot...\nscreenshot captured to '" + shots[0] + "' in ", 0), 0u) << log;
  EXPECT_EQ(log.substr(log.size() - 4), " ms\n");

  Decoded d = decode_png(dir.folder + shots[0]);
  ASSERT_EQ(d.width, 64);
  ASSERT_EQ(d.height, 32);
  // 0x00AABBCC has its alpha in the top byte, so red AA comes first in the file and alpha 00
  // becomes FF.
  const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF}, rgba[4] = {0xAA, 0xBB, 0xCC, 0xFF};
  EXPECT_EQ(memcmp(d.rgba.data(), white, 4), 0);
  for (int i = 1; i < 64 * 32; i++) ASSERT_EQ(memcmp(d.rgba.data() + i * 4, rgba, 4), 0) << i;
}

TEST_F(TakeScreenshot, LogsTheFailureWhenTheShotsFolderIsMissing) {
  ScreenshotFolder dir;
  // This removes a directory only when it is empty, which it is before the first shot.
  std::filesystem::remove(dir.folder + "shots");
  showFrame(0xFF102030);
  std::string log = logOf(take_screenshot);
  EXPECT_EQ(log.rfind("screenshot...\nfailed to save screenshot to 'shots/shot", 0), 0u) << log;
  EXPECT_EQ(log.find("captured"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.folder + "shots"));
}

TEST_F(TakeScreenshot, StopsQuietlyWithoutACapture) {
  ScreenshotFolder dir;
  showFrame(0xFF102030);
  // Set after the frame is presented, so only the capture meets the failure. The log then stops
  // after its first line, with no message about saving.
  dx9::faults().displayModeFails = true;
  EXPECT_EQ(logOf(take_screenshot), "screenshot...\n");
  EXPECT_TRUE(dir.shots().empty());
}

}  // namespace
