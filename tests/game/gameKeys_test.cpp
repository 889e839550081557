/*
 * Sends key messages to the fake window and checks what the host's key handling does with them:
 * global switches, the current mode, hook calls in the log, and the height and water maps. Most
 * tests go through step(), which runs a whole update of the current mode. The water and erosion
 * tests also call handle_common_keys directly, so that the maps can be compared before a mode
 * update touches them. The switches are globals that outlive a test, so the fixture sets them
 * before each one.
 */
#include "game/gameKeys.h"

#include <algorithm>

#include "foundation/config.h"
#include "foundation/rnd.h"
#include "game_fixture.h"
#include "platform/window/vk.h"
#include "world/erosion.h"
#include "world_render/hmRender.h"
#include "world_render/postfx.h"

namespace {

using namespace plat;

// Starts each test with both post-effect switches on, the help off and shadow quality 0, the
// values the tests below count from. Shadow quality is left at 2 afterwards.
class GameKeys : public GameModes {
 protected:
  void SetUp() override {
    GameModes::SetUp();
    show_fps = false;
    use_postfx = true;
    use_ppaa = true;
    land_shadow_quality = 0;
  }
  void TearDown() override {
    land_shadow_quality = 2;
    use_postfx = true;
    show_fps = false;
    GameModes::TearDown();
  }

  // The step's own output (the screenshot's log line).
  std::string step_output(std::vector<int> keys, std::vector<int> held = {}) {
    // Unlike step(), this leaves the keys down during the update, so a key that acts on release
    // must stay silent here.
    for (int vk : held) press(vk);
    for (int vk : keys) press(vk);
    testing::internal::CaptureStdout();
    cur_game_mode->update(0.05f);
    std::string out = testing::internal::GetCapturedStdout();
    for (int vk : held) release(vk);
    clear_input();
    return out;
  }
};

TEST_F(GameKeys, NoHostKeyActsWhileTheWindowIsInactive) {
  enter(play_mode);
  // Sent after the mode is entered, so that only the key handling meets an inactive window.
  send(WM_ACTIVATE, WA_INACTIVE, 0);
  // Ctrl is held so that H, which needs it in play mode, would act too if the window were active.
  // Shift+F5 gets a step of its own.
  for (int vk : {VK_F1, VK_F5, VK_F6, VK_F9, VK_ESCAPE, int('H')}) step({vk}, {VK_CONTROL});
  step({VK_F5}, {VK_SHIFT});
  EXPECT_EQ(cur_game_mode, play_mode);
  EXPECT_FALSE(show_fps);
  EXPECT_TRUE(use_postfx);
  EXPECT_TRUE(use_ppaa);
  EXPECT_EQ(land_shadow_quality, 0);
  EXPECT_EQ(HeightmapData::water[0][0].depth, 0.0f);
}

TEST_F(GameKeys, ScreenshotOnReleaseOnly) {
  enter(play_mode);
  // The first update sees only the press and must print nothing; the second sees the release.
  EXPECT_EQ(step_output({VK_SNAPSHOT}).find("screenshot..."), std::string::npos);
  release(VK_SNAPSHOT);
  testing::internal::CaptureStdout();
  cur_game_mode->update(0.05f);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("screenshot..."), std::string::npos);
}

TEST_F(GameKeys, SwitchKeys) {
  enter(play_mode);
  step({VK_F1});
  EXPECT_TRUE(show_fps);
  step({VK_F1});
  EXPECT_FALSE(show_fps);
  step({VK_F6});
  EXPECT_FALSE(use_ppaa);
  step({VK_F5});
  EXPECT_FALSE(use_postfx);
  // Starting from 0, three presses go through 1 and 2 and back to 0.
  for (int expected : {1, 2, 0}) {
    step({VK_F5}, {VK_SHIFT});
    EXPECT_EQ(land_shadow_quality, expected);
  }
  EXPECT_FALSE(use_postfx) << "Shift+F5 leaves the post-effect alone";
}

TEST_F(GameKeys, ShadowCycleRecoversFromAnOutOfRangeSetting) {
  enter(play_mode);
  // A bare (q + 1) % 3 would turn 7 into 2 and 3 into 1, so expecting 0 for all three values shows
  // that the range is checked as well.
  for (int bad : {7, -1, 3}) {
    land_shadow_quality = bad;
    step({VK_F5}, {VK_SHIFT});
    EXPECT_EQ(land_shadow_quality, 0) << bad;
  }
}

// The mode is held as the address of its global pointer, which is read when the test runs and not
// when the table is built. log is the complete, ordered list of calls expected from one step.
struct DevKeyCase {
  const char* name;
  GameMode** mode;
  std::vector<int> held;
  int key;
  std::vector<std::string> log;
};

// A rebuild always logs the same four calls, ahead of the mode's own update calls, so the key is
// handled first and the update already meets the new world. The main menu rebuilds its own world;
// the in-game menu rebuilds the game's.
const DevKeyCase dev_key_cases[] = {
    {"G alone in play does nothing", &play_mode, {}, 'G', {"update_gameobj", "update_spells_ui"}},
    {"Ctrl+G in play builds a game world",
     &play_mode,
     {VK_CONTROL},
     'G',
     {"remove_all_gameobj", "onBeforeWorldGen", "generate game", "onAfterWorldGen", "update_gameobj",
      "update_spells_ui"}},
    {"G in developer mode",
     &dev_mode,
     {},
     'G',
     {"remove_all_gameobj", "onBeforeWorldGen", "generate game", "onAfterWorldGen", "update_gameobj"}},
    {"Ctrl+G in the main menu rebuilds the main-menu world",
     &main_menu_mode,
     {VK_CONTROL},
     'G',
     {"remove_all_gameobj", "onBeforeWorldGen", "generate main_menu", "onAfterWorldGen", "update_game_menu",
      "update_gameobj"}},
    {"Ctrl+G in the game menu",
     &game_menu_mode,
     {VK_CONTROL},
     'G',
     {"remove_all_gameobj", "onBeforeWorldGen", "generate game", "onAfterWorldGen", "update_game_menu"}},
    {"M in developer mode needs Ctrl", &dev_mode, {}, 'M', {"update_gameobj"}},
    {"Ctrl+M", &dev_mode, {VK_CONTROL}, 'M', {"toggle_monster_spawn", "update_gameobj"}},
    {"Ctrl+N in play", &play_mode, {VK_CONTROL}, 'N', {"toggle_mana_cheat", "update_gameobj", "update_spells_ui"}},
};

TEST_F(GameKeys, DeveloperKeysPerMode) {
  for (const DevKeyCase& c : dev_key_cases) {
    SCOPED_TRACE(c.name);
    // With no current mode, enter() only activates, even when two rows in a row use the same mode.
    cur_game_mode = nullptr;
    enter(*c.mode);
    step({c.key}, c.held);
    EXPECT_EQ(call_log, c.log);
  }
}

TEST_F(GameKeys, HAddsWaterEverywhere) {
  enter(play_mode);
  step({'H'});
  // Without Ctrl, H does nothing in play mode.
  EXPECT_EQ(HeightmapData::water[7][9].depth, 0.0f);
  enter(dev_mode);
  HeightmapRenderer::dirty = false;
  press('H');
  release('H');
  // Only the key handler runs, so the depth is still exactly the 1.0 that was added. Two cells far
  // apart stand for the whole map.
  handle_common_keys();
  clear_input();
  EXPECT_EQ(HeightmapData::water[7][9].depth, 1.0f);
  EXPECT_EQ(HeightmapData::water[200][3].depth, 1.0f);
}

// R erodes the current heights into the target, and the old target becomes
// the current land, which then morphs towards the eroded one.
TEST_F(GameKeys, ErosionBecomesTheTargetTheLandMorphsTowards) {
  for (int z = 0; z < 256; z++)
    for (int x = 0; x < 256; x++) {
      // Hills of up to 20 against a flat target of 1 make it plain afterwards which map ended up
      // where.
      HeightmapData::hmap[hmap_index(x, z)] = 20.0f * f_sin(x * 0.1f) * f_cos(z * 0.07f);
      HeightmapData::target_hmap[hmap_index(x, z)] = 1.0f;
    }
  std::vector<float> land(HeightmapData::hmap, HeightmapData::hmap + HMAP_CELLS);

  // The same erosion on a copy, from the same random state.
  uint64_t seed = game_rnd_seed;
  // These settings and the droplet count must equal those behind the R key, because the results
  // are compared bit for bit.
  HeightmapData::ErosionParams params;
  params.Kq = 0.1f;
  params.Kd = 0.9f;
  HeightmapData::genDropletErosion(92160, params);
  std::vector<float> eroded(HeightmapData::hmap, HeightmapData::hmap + HMAP_CELLS);
  // The trial run eroded the map in place, so both land and seed go back before the key does the
  // same work.
  std::copy(land.begin(), land.end(), HeightmapData::hmap);
  game_rnd_seed = seed;

  enter(dev_mode);
  HeightmapRenderer::dirty = false;
  press('R');
  release('R');
  handle_common_keys();
  clear_input();
  EXPECT_TRUE(std::equal(eroded.begin(), eroded.end(), HeightmapData::target_hmap));
  // The old target was 1 everywhere, and no update has run yet that could have begun the morph.
  EXPECT_TRUE(std::all_of(HeightmapData::hmap, HeightmapData::hmap + HMAP_CELLS, [](float h) { return h == 1.0f; }));
  EXPECT_TRUE(HeightmapRenderer::dirty);
  // Guards the comparison above: an erosion that changed nothing would pass it too.
  EXPECT_FALSE(std::equal(eroded.begin(), eroded.end(), land.begin())) << "the erosion changed the land";
}

}  // namespace
