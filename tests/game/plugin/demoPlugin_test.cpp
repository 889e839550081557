// The demo plug-in in plugin/, as built for the program folder and as rebuilt
// by its own script while it is loaded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "foundation/input.h"
#include "foundation/window.h"
#include "game/gameobjDll.h"
#include "plugin_fixture.h"
#include "platform/window/vk.h"
#include "tests/foundation/window_fixture.h"
#include "world/heightmapData.h"

namespace {

using testing::HasSubstr;

// Runs against the real demo plug-in, not a fixture. A private copy of its sources lets a test
// edit and rebuild them without touching the originals.
class DemoPluginTest : public PluginFolderTest<GameWindow> {
 protected:
  // Puts the sources, the built library and its flags file in place before init_gameobj_dll, which
  // loads the one and scans the other. The hooks can be called only after that.
  void SetUp() override {
    PluginFolderTest<GameWindow>::SetUp();
    std::filesystem::copy(QUILL_PLUGIN_SOURCES, compiler, std::filesystem::copy_options::recursive);
    for (const char* name : {"gameobj.dll", "rebuild_dll.flags"})
      std::filesystem::copy_file(std::string(QUILL_PROGRAM_DIR) + name, bin + name);
    // The height map is a global that outlives a test, so it starts flat at 0 here and is zeroed
    // again in TearDown.
    memset(HeightmapData::hmap, 0, sizeof(HeightmapData::hmap));
    init_gameobj_dll("../compiler/", "main.ls");
    register_std_behaviors();  // the rest of init_new_gui needs a device
    gameobj_hooks.init_gameobj();
    gameobj_hooks.init_spells_ui();
  }
  // The spells screen is closed first, while the hook that does it is still bound; the base class
  // takes its own things down afterwards.
  void TearDown() override {
    gameobj_hooks.close_spells_ui();
    PluginFolderTest<GameWindow>::TearDown();
    memset(HeightmapData::hmap, 0, sizeof(HeightmapData::hmap));
  }

  // getCameraPos answers through a pointer, so the value is copied out before the local p goes
  // away. A player must exist.
  static vec4f eye() {
    vec4f p;
    return *local_player->getCameraPos(&p);
  }

  // Edits a source as an editor would, with a modification time of its own.
  void edit(const std::string& name, const std::string& from, const std::string& to, int64_t seconds) {
    // Replaces the first match only. A failed ASSERT_NE leaves just this function, not the calling
    // test, so a text that is not found shows up as a failure here and the source stays as it was.
    std::string text = read(compiler + name);
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    write(name, text.replace(at, from.size(), to), seconds);
  }

  // The game's once-a-second tick until the build has ended; true when it swapped.
  bool rebuildAndSwap() {
    // The first tick notices the edit and starts the build. The loop ends when the pipe is gone,
    // so swapped holds the answer of the tick in which the build ended; 120000 rounds of 1 ms
    // allow it at least two minutes.
    bool swapped = reload_gameobj_dll();
    for (int i = 0; i < 120000 && gameobj_rebuild_pipe; i++) {
      plat::sleep_ms(1);
      swapped = reload_gameobj_dll();
    }
    return swapped;
  }
};

TEST_F(DemoPluginTest, WatchesEverySourceItImports) {
  std::vector<std::string> names;
  // The recorded paths are full ones; cutting off the length of the folder leaves names relative
  // to it.
  for (const WatchedSource& s : gameobj_sources) names.push_back(std::string(s.path).substr(compiler.size()));
  EXPECT_EQ(names, (std::vector<std::string>{"main.ls", "common.ls", "objects/player.ls", "gui/menu.ls"}));
}

TEST_F(DemoPluginTest, ThePlayerWalksOnTheLandWithItsEyeAbove) {
  ASSERT_NE(local_player, nullptr);
  EXPECT_STREQ(local_player->getClassName(), "LocalPlayer v1");
  EXPECT_EQ(GameObj_list.count, 1);
  EXPECT_EQ(Player_list.count, 1);
  // The four corners of one cell. Its middle, (10.5, 10.5), is their mean: (0 + 2 + 4 + 6) / 4 =
  // 3.
  HeightmapData::hmap[hmap_index(10, 10)] = 0.0f;
  HeightmapData::hmap[hmap_index(11, 10)] = 2.0f;
  HeightmapData::hmap[hmap_index(10, 11)] = 4.0f;
  HeightmapData::hmap[hmap_index(11, 11)] = 6.0f;
  EXPECT_EQ(gameobj_hooks.get_land_height(10.5f, 10.5f), 3.0f);
  // The map repeats every 256 units: 266.5 - 256 = 10.5 and -245.5 + 256 = 10.5, the same spot as
  // above.
  EXPECT_EQ(gameobj_hooks.get_land_height(266.5f, -245.5f), 3.0f) << "wraps";

  local_player->setCameraPos(vec4f(10.0f, 50.0f, 10.0f, 0.0f));
  // The requested height of 50 is dropped: the land at (10, 10) is 0 and the eye is 1.7 above it.
  EXPECT_EQ(eye().y, 1.7f);
  const vec4f move(0.5f, 3.0f, 0.5f, 0.0f);
  Matrix44 camera = matrix_identity();
  local_player->applyControls(0.05f, 0.4f, &move, &camera, 0);
  vec4f p = eye();
  EXPECT_EQ(p.x, 10.5f);
  EXPECT_EQ(p.z, 10.5f);
  EXPECT_EQ(p.y, 3.0f + 1.7f) << "on the ground, not where the move's height would take it";

  // Positions wrap as well: -0.5 becomes 255.5 and 256.5 becomes 0.5.
  local_player->setCameraPos(vec4f(-0.5f, 0.0f, 256.5f, 0.0f));
  p = eye();
  EXPECT_EQ(p.x, 255.5f);
  EXPECT_EQ(p.z, 0.5f);

  gameobj_hooks.remove_all_gameobj();
  EXPECT_NE(local_player, nullptr) << "a new world keeps the player";
  gameobj_hooks.close_gameobj();
  EXPECT_EQ(local_player, nullptr);
  EXPECT_EQ(GameObj_list.count + Player_list.count + deleted_gameobjs.count, 0);
}

TEST_F(DemoPluginTest, HooksTheHostNeverCallsSayWhoCalledThem) {
  testing::internal::CaptureStdout();
  // These hooks are bound like the others but do nothing here except log their own name, so a call
  // to one can be traced.
  gameobj_hooks.spawn_monster();
  gameobj_hooks.delete_gameobj();
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_THAT(log, HasSubstr("unexpected hook spawn_monster\n"));
  EXPECT_THAT(log, HasSubstr("unexpected hook delete_gameobj\n"));
}

TEST_F(DemoPluginTest, AMenuClosesOnAClickOfItsButtonOrOnEnter) {
  // Set first, so that the EXPECT_FALSE below proves that opening the menu shows the mouse.
  shouldHideMouse = true;
  gameobj_hooks.open_main_menu();
  ASSERT_NE(main_menu_screen, nullptr);
  EXPECT_EQ(cur_game_screen, main_menu_screen);
  EXPECT_FALSE(shouldHideMouse);
  gameobj_hooks.update_game_menu(0.05f);  // styled and laid out over 1280 x 720
  EXPECT_FALSE(should_close_game_menu);
  // The rectangle holds edges, not a size: half of x + z and half of y + w give the centre. It is
  // valid only after the update above has laid the menu out.
  GuiElement* button = static_cast<GuiElement*>(main_menu_screen->root->children[0]);
  const int x = round_to_int((button->rect.x + button->rect.z) * 0.5f);
  const int y = round_to_int((button->rect.y + button->rect.w) * 0.5f);
  send(plat::WM_MOUSEMOVE, 0, plat::make_lparam(x, y));
  send(plat::WM_LBUTTONDOWN, 0, plat::make_lparam(x, y));
  send(plat::WM_LBUTTONUP, 0, plat::make_lparam(x, y));
  // The messages are only collected; the click takes effect in the next update.
  gameobj_hooks.update_game_menu(0.05f);
  EXPECT_TRUE(should_close_game_menu);
  gameobj_hooks.close_game_menu();
  EXPECT_FALSE(should_close_game_menu);
  EXPECT_EQ(cur_game_screen, nullptr);
  gameobj_hooks.update_game_menu(0.05f);  // after the close, in the same step: nothing
  EXPECT_FALSE(should_close_game_menu);

  // Drops what the click left behind, so that Enter alone closes the second menu.
  clear_input();
  gameobj_hooks.open_game_menu();
  ASSERT_NE(game_menu_screen, nullptr);
  EXPECT_EQ(cur_game_screen, game_menu_screen);
  key(plat::WM_KEYDOWN, VK_RETURN);
  gameobj_hooks.update_game_menu(0.05f);
  EXPECT_TRUE(should_close_game_menu);
  gameobj_hooks.close_game_menu();
}

TEST_F(DemoPluginTest, SavingASourceRebuildsItAndSwapsItInWithTheObjectsKept) {
  gameobj_hooks.open_main_menu();
  Player* player = local_player;
  // The build name is part of the class name, so the text "v2" below can come only from rebuilt
  // code. The new time is what makes the watcher see a change.
  edit("common.ls", "#define GAMEOBJ_BUILD \"v1\"", "#define GAMEOBJ_BUILD \"v2\"", 2000000000);
  testing::internal::CaptureStdout();
  const bool swapped = rebuildAndSwap();
  std::string log = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(swapped) << log;
  EXPECT_THAT(log, HasSubstr("=== rebuilding gameobj DLL"));
  EXPECT_THAT(log, HasSubstr("=== DLL rebuild done in "));
  EXPECT_THAT(log, HasSubstr("gameobj reload ok"));
  // The same address with a new class name: the object was kept and its code replaced.
  EXPECT_EQ(local_player, player);
  EXPECT_STREQ(local_player->getClassName(), "LocalPlayer v2");
  // The menu that was open comes back, made by the new build.
  EXPECT_EQ(main_menu_screen, nullptr);
  // The swap took the old screen down; this update makes it again.
  gameobj_hooks.update_game_menu(0.05f);
  ASSERT_NE(main_menu_screen, nullptr);
  EXPECT_EQ(cur_game_screen, main_menu_screen);

  // A broken source: the working plug-in stays and the errors stay on screen.
  void* library = gameobj_dll;
  // A misspelt keyword stops the compiler. The time differs from that of the first edit, or the
  // change would go unnoticed.
  edit("objects/player.ls", "class LocalPlayer", "clas LocalPlayer", 2000000001);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(rebuildAndSwap());
  log = testing::internal::GetCapturedStdout();
  EXPECT_THAT(log, HasSubstr("!!! failed to rebuild gameobj DLL (code 1)"));
  EXPECT_THAT(message(), HasSubstr("player.ls"));
  EXPECT_THAT(message(), HasSubstr("error"));
  EXPECT_THAT(message(), testing::EndsWith("\ngameobj rebuild failed!!!"));
  // rfind with position 0 tests for a prefix, so names that merely begin with gameobj_new.dll
  // count as leftovers too.
  for (const auto& entry : std::filesystem::directory_iterator(bin))
    EXPECT_EQ(entry.path().filename().string().rfind("gameobj_new.dll", 0), std::string::npos) << entry.path();
  EXPECT_EQ(gameobj_dll, library);
  EXPECT_STREQ(local_player->getClassName(), "LocalPlayer v2");
  gameobj_hooks.close_game_menu();
}

}  // namespace
