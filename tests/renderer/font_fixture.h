// The bitmap font on the null executor: a private program folder holding our
// font.sh and a font.tga the test draws itself, the common vertex writer, and
// helpers that read the quads back out of the recorded draws.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/platform.h"
#include "renderer/dynVBWriter.h"
#include "renderer/font.h"
#include "tests/renderer/null_renderer.h"
#include "tools/fixtures/byteWriter.h"
#include "tools/fixtures/tgaWriter.h"

inline std::string source_file(const std::string& name) {
  std::string root = __FILE__;  // <root>/tests/renderer/font_fixture.h
  for (int i = 0; i < 3; i++) root = root.substr(0, root.find_last_of('/'));
  std::ifstream in(root + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A font picture of 16 x 16 cells, pixels in file rows (bottom row first).
struct FontPicture {
  int width, height;
  std::vector<uint32_t> pixels;

  FontPicture(int w, int h) : width(w), height(h), pixels((size_t)w * h, 0) {}
  int cellW() const { return width / 16; }
  int cellH() const { return height / 16; }
  uint32_t& at(int x, int fileRow) { return pixels[(size_t)fileRow * width + x]; }
  // Ink in columns first..last of a code's cell (cell-relative), on one of its rows.
  void ink(int code, int first, int last, uint32_t value = 0xFFFFFFFF) {
    int cx0 = (code % 16) * cellW(), row = (15 - code / 16) * cellH() + cellH() / 2;
    for (int x = first; x <= last; x++) at(cx0 + x, row) = value;
  }
};

// 'A' has ink 3 columns wide, 'B' 7; everything else is empty. Cells are 8 x 16.
inline FontPicture test_font() {
  FontPicture p(128, 256);
  p.ink('A', 2, 4);
  p.ink('B', 0, 6);
  return p;
}

struct Quad {
  int x0, y0, x1, y1, s0, t0, s1, t1;
  unsigned color;
  bool operator==(const Quad&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Quad& q) {
  return os << "(" << q.x0 << "," << q.y0 << ")-(" << q.x1 << "," << q.y1 << ") st (" << q.s0 << "," << q.t0 << ")-("
            << q.s1 << "," << q.t1 << ") 0x" << std::hex << q.color << std::dec;
}

inline std::vector<FontVertex> vertices_of(const std::vector<BYTE>& bytes) {
  std::vector<FontVertex> v(bytes.size() / sizeof(FontVertex));
  memcpy(v.data(), bytes.data(), v.size() * sizeof(FontVertex));
  return v;
}

// Every quad of the recorded draws, in order.
inline std::vector<Quad> drawn_quads() {
  std::vector<Quad> out;
  for (const dx9::DrawRecord& r : dx9::null_draws()) {
    std::vector<FontVertex> v = vertices_of(r.vertices);
    for (size_t i = 0; i + 6 <= v.size(); i += 6)
      out.push_back({v[i].x, v[i].y, v[i + 2].x, v[i + 2].y, v[i].s, v[i].t, v[i + 2].s, v[i + 2].t, v[i].color.u});
  }
  return out;
}

inline Quad solid(int x0, int y0, int x1, int y1, unsigned color) { return {x0, y0, x1, y1, -1, -1, -1, -1, color}; }

class FontTest : public NullRenderer {
 protected:
  std::string folder;
  char savedAppPath[sizeof(app_path)];
  bool fontOpen = false;

  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    NullRenderer::SetUp();
    char pattern[] = "/tmp/quill_font_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = std::string(pattern) + "/";
    memcpy(savedAppPath, app_path, sizeof(app_path));
    strcpy(app_path, folder.c_str());
    mkdir((folder + "cache").c_str(), 0755);
    std::ofstream(folder + "font.sh", std::ios::binary) << source_file("data/font.sh");
    common_vb_writer.create(65536);
    font_state = FontState{0, 0, 1};
    font_state_stack.clear();
  }

  void TearDown() override {
    ::testing::internal::CaptureStdout();
    if (fontOpen) close_font();
    set_vb(0, nullptr, 0, 0);
    common_vb_writer.destroy();
    ::testing::internal::GetCapturedStdout();
    NullRenderer::TearDown();
    memcpy(app_path, savedAppPath, sizeof(app_path));
    system(("rm -rf '" + folder + "'").c_str());
  }

  void write_font(const FontPicture& p) {
    ASSERT_TRUE(save_bytes(folder + "font.tga", tga_file_bytes(p.width, p.height, p.pixels)));
  }

  // init_font on the picture; returns what it logged.
  std::string open_font(const FontPicture& p = test_font()) {
    write_font(p);
    ::testing::internal::CaptureStdout();
    init_font();
    fontOpen = true;
    return ::testing::internal::GetCapturedStdout();
  }

  // Device size for the next draws (the null executor's back buffer follows).
  void resize(int w, int h) {
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(resize_d3d(w, h, false, true));
    ::testing::internal::GetCapturedStdout();
  }

  void record() {
    dx9::null_draws().clear();
    dx9::set_draw_recording(true);
  }
};
