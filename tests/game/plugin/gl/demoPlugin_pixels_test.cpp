// The demo plug-in's menu and crosshair drawn for real, as built into the
// program folder, with the program's font and shaders.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/platform.h"
#include "foundation/window.h"
#include "game/gameobjDll.h"
#include "platform/dx9/dx9_layer.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_render.h"
#include "renderer/font.h"
#include "renderer/textureCache.h"
#include "tests/glProgram_fixture.h"

namespace {

class DemoPluginPixels : public GlProgramTest {
 protected:
  void SetUp() override {
    GlProgramTest::SetUp();
    quietly([] {
      init_font();
      init_gameobj_dll("../compiler/", "main.ls");
      gameobj_hooks.init_new_gui();
      gameobj_hooks.init_spells_ui();
    });
  }

  void TearDown() override {
    quietly([] {
      gameobj_hooks.close_game_menu();
      gameobj_hooks.close_spells_ui();
      close_gameobj_dll();
      close_font();
      free_all_textures();
    });
    GlProgramTest::TearDown();
  }

  // The back buffer after one draw over black, as 0xRRGGBB, top row first.
  template <class Draw>
  std::vector<uint32_t> drawn(Draw draw) {
    set_back_buffer();
    clear_view_color(0xff000000);
    draw();
    std::vector<BYTE> px;
    dx9::read_surface(d3d->backBuffer, px);
    std::vector<uint32_t> rgb((size_t)W * H);
    for (size_t i = 0; i < rgb.size(); i++) {
      memcpy(&rgb[i], px.data() + i * 4, 4);
      rgb[i] &= 0xFFFFFF;
    }
    return rgb;
  }
  static uint32_t at(const std::vector<uint32_t>& rgb, int x, int y) { return rgb[(size_t)y * W + x]; }
  static int blue(uint32_t rgb) { return (int)(rgb & 255); }
};

TEST_F(DemoPluginPixels, TheMainMenuShowsAPanelWithItsButton) {
  gameobj_hooks.open_main_menu();
  gameobj_hooks.update_game_menu(0.05f);  // styled and laid out
  std::vector<uint32_t> rgb = drawn([] { gameobj_hooks.draw_game_menu(0.0f); });
  const vec4f panel = main_menu_screen->root->rect;
  const vec4f button = main_menu_screen->root->children[0]->rect;
  EXPECT_EQ(at(rgb, 5, 5), 0u) << "outside the panel";
  const uint32_t inPanel = at(rgb, int(panel.x) + 30, int(panel.y) + 20);
  EXPECT_GT(blue(inPanel), 40) << std::hex << inPanel;
  // Left of the label, inside the button: the button's own colour, lighter than the panel.
  const uint32_t inButton = at(rgb, int(button.x) + 12, int((button.y + button.w) * 0.5f));
  EXPECT_GT(blue(inButton), blue(inPanel)) << std::hex << inButton;
  // The label is white text at the button's centre.
  int white = 0;
  for (int y = int(button.y); y < int(button.w); y++)
    for (int x = int(button.x); x < int(button.z); x++) white += at(rgb, x, y) == 0xFFFFFFu;
  EXPECT_GT(white, 10);
}

TEST_F(DemoPluginPixels, PlayShowsACrosshairAtTheCentre) {
  std::vector<uint32_t> rgb = drawn([] { gameobj_hooks.draw_spells_ui(0.0f); });
  EXPECT_GT(blue(at(rgb, W / 2, H / 2)), 150);
  EXPECT_GT(blue(at(rgb, W / 2 + 4, H / 2)), 150);
  EXPECT_EQ(at(rgb, W / 2 + 30, H / 2), 0u);
  EXPECT_EQ(at(rgb, W / 2 + 4, H / 2 + 4), 0u);
}

}  // namespace
