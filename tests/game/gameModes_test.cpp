/*
 * Checks how the game modes hand over to one another and what each does in an update step. A test
 * enters a mode, sends keys or sets should_close_game_menu, runs steps of 0.05 seconds, and then
 * compares cur_game_mode and the ordered call log. Later tests look at the state the modes share
 * instead: camera, sun, height map, water and particles. A null cur_game_mode means that there is
 * no mode to leave, so the next switch only activates.
 */
#include "game/gameModes.h"

#include <cstring>

#include "game/particles.h"
#include "game_fixture.h"
#include "platform/window/vk.h"
#include "world/heightmapData.h"
#include "world_render/scene.h"
#include "world_render/sky.h"

namespace {

using namespace plat;

using GameModesTest = GameModes;
using Log = std::vector<std::string>;

TEST_F(GameModesTest, SwitchingToTheCurrentModeDoesNothing) {
  set_game_mode(main_menu_mode);
  EXPECT_EQ(call_log, Log{"open_main_menu"}) << "the first switch only activates";
  // Forgets the first activation, so that anything logged from here on comes from the repeated
  // switch.
  call_log.clear();
  set_game_mode(main_menu_mode);
  EXPECT_TRUE(call_log.empty());
}

TEST_F(GameModesTest, GoToMainMenuBuildsTheMainMenuWorldFirst) {
  testing::internal::CaptureStdout();
  go_to_main_menu();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(cur_game_mode, main_menu_mode);
  // The order matters: the menu's camera takes its starting height from the land, so the world has
  // to be there before the mode is activated.
  EXPECT_EQ(call_log,
            (Log{"remove_all_gameobj", "onBeforeWorldGen", "generate main_menu", "onAfterWorldGen", "open_main_menu"}));
}

// One step from one mode to the next. Modes are given as addresses of the global pointers, read
// only when the test runs; keys are pressed and released within the step.
struct Transition {
  const char* name;
  GameMode** from;
  GameMode** returnMode;  // for the in-game menu; null: it was the first mode
  std::vector<int> keys;
  bool closeMenu;  // the plug-in asks the menu to close
  GameMode** to;
  std::vector<std::string> log;  // the step's calls
};

// Rows that enter play from another mode end in setCameraPos, while those that enter developer
// mode never log it. A switch by Esc or F9 ends the step before the old mode's update hooks, so
// just the opening or closing of a menu is logged. Esc does nothing in either menu, and F9 leads
// to developer mode from everywhere but developer mode itself, where it leads to play.
const Transition transitions[] = {
    {"main menu, the plug-in starts a game",
     &main_menu_mode,
     nullptr,
     {},
     true,
     &play_mode,
     {"update_game_menu", "update_gameobj", "remove_all_gameobj", "onBeforeWorldGen", "generate game",
      "onAfterWorldGen", "close_game_menu", "setCameraPos"}},
    {"main menu, nothing",
     &main_menu_mode,
     nullptr,
     {},
     false,
     &main_menu_mode,
     {"update_game_menu", "update_gameobj"}},
    {"main menu, Esc does nothing",
     &main_menu_mode,
     nullptr,
     {VK_ESCAPE},
     false,
     &main_menu_mode,
     {"update_game_menu", "update_gameobj"}},
    // The closed menu's code runs no more, and its flag cannot start a game over the switch.
    {"main menu, F9", &main_menu_mode, nullptr, {VK_F9}, true, &dev_mode, {"close_game_menu"}},
    {"play, nothing", &play_mode, nullptr, {}, false, &play_mode, {"update_gameobj", "update_spells_ui"}},
    {"play, Esc", &play_mode, nullptr, {VK_ESCAPE}, false, &game_menu_mode, {"open_game_menu"}},
    {"play, F9", &play_mode, nullptr, {VK_F9}, false, &dev_mode, {}},
    {"developer, nothing", &dev_mode, nullptr, {}, false, &dev_mode, {"update_gameobj"}},
    {"developer, F9", &dev_mode, nullptr, {VK_F9}, false, &play_mode, {"setCameraPos"}},
    {"developer, Esc", &dev_mode, nullptr, {VK_ESCAPE}, false, &game_menu_mode, {"open_game_menu"}},
    {"game menu, nothing", &game_menu_mode, &play_mode, {}, false, &game_menu_mode, {"update_game_menu"}},
    {"game menu, Esc does nothing",
     &game_menu_mode,
     &play_mode,
     {VK_ESCAPE},
     false,
     &game_menu_mode,
     {"update_game_menu"}},
    {"game menu back to play",
     &game_menu_mode,
     &play_mode,
     {},
     true,
     &play_mode,
     {"update_game_menu", "close_game_menu", "setCameraPos"}},
    {"game menu back to developer",
     &game_menu_mode,
     &dev_mode,
     {},
     true,
     &dev_mode,
     {"update_game_menu", "close_game_menu"}},
    {"game menu, F9 is not undone by the menu",
     &game_menu_mode,
     &play_mode,
     {VK_F9},
     true,
     &dev_mode,
     {"close_game_menu"}},
    {"game menu that was the first mode goes to play",
     &game_menu_mode,
     nullptr,
     {},
     true,
     &play_mode,
     {"update_game_menu", "close_game_menu", "setCameraPos"}},
};

TEST_F(GameModesTest, TransitionTable) {
  for (const Transition& c : transitions) {
    SCOPED_TRACE(c.name);
    // Forgets the previous row's mode; otherwise entering the same one again would be ignored and
    // returnMode would be wrong.
    cur_game_mode = nullptr;
    // The in-game menu remembers the mode that was current when it opened, so that one has to be
    // entered first.
    if (c.returnMode) enter(*c.returnMode);
    enter(*c.from);
    if (*c.from == game_menu_mode) {
      EXPECT_EQ(static_cast<GameMenuMode*>(game_menu_mode)->returnMode, c.returnMode ? *c.returnMode : nullptr);
    }
    // Set after entering, so that it is the step which meets the request.
    should_close_game_menu = c.closeMenu;
    step(c.keys);
    EXPECT_EQ(cur_game_mode, *c.to);
    EXPECT_EQ(call_log, c.log);
  }
}

TEST_F(GameModesTest, EnteringAMenuShowsTheCursor) {
  for (GameMode* menu : {main_menu_mode, game_menu_mode}) {
    // Going back to play each time makes the next call a real switch, and setting the flag by hand
    // means that only the menu's activation can have cleared it.
    enter(play_mode);
    shouldHideMouse = true;
    set_game_mode(menu);
    EXPECT_FALSE(shouldHideMouse);
  }
}

TEST_F(GameModesTest, TheInGameMenuFreezesTheWorld) {
  enter(play_mode);
  // Land and target differ in most cells, for example 5 against 0 at index 5, so a running world
  // would morph the land. Water on uneven ground and a particle are added as further things that
  // could move.
  for (int i = 0; i < HMAP_CELLS; i++) {
    HeightmapData::hmap[i] = float(i % 7);
    HeightmapData::target_hmap[i] = float(i % 5);
  }
  HeightmapData::addWater(0.5f);
  add_blend_particle(vec4f(1, 2, 3, 1), vec4f(1, 0, 0, 0), v_zero(), 5.0f, 0.0f, 1.0f, 0xffffffff, 0, 0, 8, 0, 0,
                     nullptr, nullptr, nullptr);
  std::vector<float> hmap(HeightmapData::hmap, HeightmapData::hmap + HMAP_CELLS);
  // Copied as raw bytes, so a change in any field of any water cell shows up.
  std::vector<char> water((char*)HeightmapData::water, (char*)HeightmapData::water + sizeof(HeightmapData::water));
  vec4f particle = blend_particles.particles[blend_particles.particles.count - 1].pos;

  step({VK_ESCAPE});
  ASSERT_EQ(cur_game_mode, game_menu_mode);
  // Moved after the menu has opened, to show that the view matrix still follows the camera while
  // the world stands still.
  camera_pos = vec4f(50.0f, 5.0f, 50.0f, 1.0f);
  for (int i = 0; i < 5; i++) step();
  EXPECT_EQ(memcmp(hmap.data(), HeightmapData::hmap, sizeof(HeightmapData::hmap)), 0);
  EXPECT_EQ(memcmp(water.data(), HeightmapData::water, sizeof(HeightmapData::water)), 0);
  EXPECT_EQ(blend_particles.particles[blend_particles.particles.count - 1].pos.x, particle.x);
  EXPECT_EQ(cur_view_itm.m[3][0], 50.0f) << "the pose at the end of the step";

  should_close_game_menu = true;
  step();
  ASSERT_EQ(cur_game_mode, play_mode);
  // The step that closes the menu only switches modes; the land moves again in the first step of
  // play itself.
  step();
  EXPECT_NE(memcmp(hmap.data(), HeightmapData::hmap, sizeof(HeightmapData::hmap)), 0) << "play moves the land again";
}

TEST_F(GameModesTest, MainMenuStartsFiveAboveTheHighestSurfaceAroundTheOrigin) {
  // Land of 7 plus 1.5 of water makes a surface at 8.5, and 5 above that is 13.5. The water array
  // is indexed [z][x] and wraps at 256, so z = -4 is row 252. The peak of 50 at x = 9 must not
  // count.
  HeightmapData::hmap[hmap_index(3, -4)] = 7.0f;
  HeightmapData::hmap[hmap_index(9, 0)] = 50.0f;  // outside the square
  HeightmapData::water[252][3].depth = 1.5f;      // (3, -4): water counts
  // Non-zero angles, so that the reset to 0 can be seen.
  camera_yaw = camera_pitch = camera_roll = 1.0f;
  set_game_mode(main_menu_mode);
  EXPECT_FLOAT_EQ(camera_pos.y, 8.5f + 5.0f);
  EXPECT_EQ(camera_pos.x, 0.0f);
  EXPECT_EQ(prev_camera_pos.y, camera_pos.y);
  EXPECT_EQ(camera_yaw + camera_pitch + camera_roll + menu_yaw + menu_pitch + menu_yaw_rate + menu_pitch_rate, 0.0f);
}

TEST_F(GameModesTest, MainMenuFlightKeepsAboveTheLandOnTheMapAndBanksIntoTurns) {
  // A ridge across the flight path, rising ahead of the camera.
  for (int z = 0; z < 256; z++)
    for (int x = 0; x < 256; x++) HeightmapData::hmap[hmap_index(x, z)] = (z > 20 && z < 40) ? 12.0f : 0.0f;
  enter(main_menu_mode);
  float start_y = camera_pos.y;
  float max_pitch = 0.0f;
  // 150 steps of 0.05 seconds make 7.5 seconds of flight.
  for (int i = 0; i < 150; i++) {
    // Kept from before the step, since the limits below are on the change within one step.
    float yaw_rate = menu_yaw_rate, pitch_rate = menu_pitch_rate;
    step();
    // From rest the rate may change by at most 0.2 * 0.025 = 0.005 per step, and at the full 0.025
    // by 0.01. The 1e-6 allows for rounding.
    EXPECT_LE(f_fabs(menu_yaw_rate - yaw_rate), 0.2f * (0.025f + f_fabs(yaw_rate)) + 1e-6f);
    EXPECT_LE(f_fabs(menu_yaw_rate), 0.025f + 1e-6f);
    EXPECT_LE(f_fabs(menu_pitch_rate - pitch_rate), 0.2f * (0.025f + f_fabs(pitch_rate)) + 1e-6f);
    // With the yaw rate held to 0.025, the bank stays within 0.25 either way.
    EXPECT_FLOAT_EQ(camera_roll, menu_yaw_rate * -10.0f);
    // The position has to stay within the 256 x 256 map, the upper edge excluded.
    EXPECT_GE(camera_pos.x, 0.0f);
    EXPECT_LT(camera_pos.x, 256.0f);
    EXPECT_GE(camera_pos.z, 0.0f);
    EXPECT_LT(camera_pos.z, 256.0f);
    float ground = HeightmapData::calcSquareDepth(vec4f(camera_pos.x, 0.0f, camera_pos.z, 1.0f), 0.5f, true).y;
    EXPECT_GE(camera_pos.y, ground + 0.5f - 1e-4f);
    max_pitch = max(max_pitch, menu_pitch);
    // Stops at the first bad step, as the following ones would most likely repeat the same
    // failure.
    if (HasFailure()) break;
  }
  // The height check alone would also pass if the camera were merely pushed up by the ground; a
  // positive pitch shows that it steers upwards.
  EXPECT_GT(max_pitch, 0.05f) << "it climbs before the ridge";
  EXPECT_EQ(start_y, 5.0f);
}

TEST_F(GameModesTest, DeveloperRightMouseSetsTheSunFromTheCamera) {
  enter(dev_mode);
  camera_pitch = 0.9f;  // looking well up
  send(WM_RBUTTONDOWN, 0, make_lparam(640, 360));
  step();
  EXPECT_NEAR(sun_dir.y, f_sin(0.9f), 1e-5f);
  send(WM_RBUTTONUP, 0, make_lparam(640, 360));
  // Changed after the release: a sun still following the camera would drop from sin(0.9), about
  // 0.78, to sin(0.2), about 0.20.
  camera_pitch = 0.2f;
  step();
  EXPECT_NEAR(sun_dir.y, f_sin(0.9f), 1e-5f) << "only while the button is held";
}

}  // namespace
