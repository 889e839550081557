// Distance-field fonts, icons, rounded boxes and UI images on the null
// executor: the bitmap font's program folder plus our 2-D shaders, atlases
// and descriptions that the tests write themselves, and readers of the
// vertices that items and draws hold.
#pragma once
#include <string>
#include <vector>

#include "renderer/distFont.h"
#include "renderer/icons.h"
#include "renderer/roundBox.h"
#include "renderer/uiImage.h"
#include "tests/renderer/font_fixture.h"
#include "tools/fixtures/ddsWriter.h"

inline const char* const two_d_shaders[] = {"distfont.sh", "disticon.sh", "roundedBox.sh", "uiImage.sh"};

// The vertices of a batch item, which follow its node 16-byte aligned.
template <class V>
const V* item_vertices(const RenderBatchNode* n) {
  return (const V*)((const char*)n + ((sizeof(RenderBatchNode) + 15) & ~(size_t)15));
}

template <class V>
std::vector<V> drawn_vertices(const dx9::DrawRecord& r) {
  std::vector<V> v(r.vertices.size() / sizeof(V));
  memcpy(v.data(), r.vertices.data(), v.size() * sizeof(V));
  return v;
}

class DistFontTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    for (const char* s : two_d_shaders) write(s, source_file(std::string("data/") + s));
  }

  void TearDown() override {
    // The shader records go with the device; the next test makes new ones.
    dist_font_shader = nullptr;
    dist_icon_shader = nullptr;
    ui_image_shader = nullptr;
    round_box_state = StdRenderBatchState();
    FontTest::TearDown();
  }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(folder + name, std::ios::binary) << text;
  }

  void write_atlas(const std::string& name, int w, int h) {
    std::vector<uint8_t> texels((size_t)w * h, 0);
    ASSERT_TRUE(save_bytes(folder + name, dds_file_bytes(DdsFormat::L8, w, h, 1, texels)));
  }

  // obj.load(path) with what it logged.
  template <class T>
  bool load(T& obj, const std::string& path, std::string* log = nullptr) {
    ::testing::internal::CaptureStdout();
    bool ok = obj.load(path.c_str());
    std::string out = ::testing::internal::GetCapturedStdout();
    if (log) *log = out;
    return ok;
  }

  void quiet(void (*f)()) {
    ::testing::internal::CaptureStdout();
    f();
    ::testing::internal::GetCapturedStdout();
  }
};
