// The game host's seams for its tests: the window and input of the fake
// message source, a fake local player and a plug-in hook table whose hooks
// write their names into one call log.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <filesystem>
#include <fstream>

#include "../foundation/window_fixture.h"
#include "foundation/platform.h"
#include "foundation/timer.h"
#include "scripting/sqVMReload.h"
#include "world/worldScript.h"
#include "world/world_hooks.h"
#include "game/camera.h"
#include "game/gameModes.h"
#include "world/heightmapData.h"
#include "game/gameobjDll.h"

inline std::vector<std::string> call_log;

inline void log_call(const std::string& what) { call_log.push_back(what); }

// Moves by exactly the move it is given; its eye is 1.5 above its feet.
class FakePlayer : public Player {
 public:
  vec4f pos = vec4f(10.0f, 0.0f, 20.0f, 1.0f);
  vec4f lastMove = v_zero();
  float lastSpeed = -1.0f;
  int lastDash = 99;
  Matrix44 lastCamera = matrix_identity();
  int controls = 0;

  void onBeforeWorldGen() override { log_call("onBeforeWorldGen"); }
  void applyControls(float, float speed, const vec4f* move, const Matrix44* camera, int dash) override {
    controls++;
    lastSpeed = speed;
    lastMove = *move;
    lastCamera = *camera;
    lastDash = dash;
    pos += *move;
  }
  vec4f* getCameraPos(vec4f* out) override {
    *out = pos + vec4f(0.0f, 1.5f, 0.0f, 0.0f);
    return out;
  }
  void setCameraPos(vec4f position) override {
    log_call("setCameraPos");
    pos = position - vec4f(0.0f, 1.5f, 0.0f, 0.0f);
  }
  void onAfterWorldGen() override { log_call("onAfterWorldGen"); }
};

inline bool spells_ui_wants_mouse = false;

// The world VM running a gen/main.nut of the test's own, in a program folder
// of its own.
struct TestWorldScript {
  std::string folder;
  char savedAppPath[sizeof(app_path)] = {};

  void start(const std::string& mainText) {
    char name[] = "/tmp/quill_game_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = std::string(name) + "/";
    std::filesystem::create_directory(folder + "gen");
    std::ofstream(folder + "gen/main.nut") << mainText;
    memcpy(savedAppPath, app_path, sizeof(app_path));
    snprintf(app_path, sizeof(app_path), "%s", folder.c_str());
    testing::internal::CaptureStdout();
    init_timer();
    init_world_gen_script();
    testing::internal::GetCapturedStdout();
  }

  void stop() {
    if (folder.empty()) return;
    close_world_script();
    world_script_vm.files.clear();
    memcpy(app_path, savedAppPath, sizeof(app_path));
    std::filesystem::remove_all(folder);
    folder.clear();
  }
};

// The hooks the game modes, keys and start-up call, each logging its name.
inline void fill_recording_hooks() {
  gameobj_hooks = {};
#define LOG_HOOK(name) gameobj_hooks.name = [] { log_call(#name); }
#define LOG_HOOK_F(name) gameobj_hooks.name = [](float) { log_call(#name); }
  LOG_HOOK(toggle_mana_cheat);
  LOG_HOOK(toggle_monster_spawn);
  LOG_HOOK(init_inst_render);
  LOG_HOOK(init_new_gui);
  LOG_HOOK(init_spells_ui);
  LOG_HOOK(close_spells_ui);
  LOG_HOOK(spells_ui_after_resize);
  LOG_HOOK_F(draw_spells_ui);
  LOG_HOOK_F(update_spells_ui);
  LOG_HOOK(open_game_menu);
  LOG_HOOK(open_main_menu);
  LOG_HOOK(close_game_menu);
  LOG_HOOK_F(update_game_menu);
  LOG_HOOK_F(draw_game_menu);
  LOG_HOOK_F(update_gameobj);
  LOG_HOOK(remove_all_gameobj);
  LOG_HOOK(init_gameobj);
  LOG_HOOK(close_gameobj);
#undef LOG_HOOK
#undef LOG_HOOK_F
  gameobj_hooks.update_spells_ui_mouse = [](float) {
    log_call("update_spells_ui_mouse");
    return spells_ui_wants_mouse;
  };
}

inline void reset_camera() {
  camera_pos = prev_camera_pos = vec4f(0.0f, 0.0f, 0.0f, 1.0f);
  camera_yaw = camera_pitch = camera_roll = prev_camera_roll = 0.0f;
  camera_fov_scale = prev_camera_fov_scale = 1.0f;
  camera_move_speed = prev_camera_move_speed = 0.0f;
  dash_dir = 0;
  forward_tap_timer = back_tap_timer = 0.0f;
  mouse_look_active = false;
  cur_frame_color = prev_frame_color = v_zero();
}

// An active game window with the cursor over the middle of its 1280 x 720
// client area, a fresh camera and the fake player as the local player.
class GameHost : public GameWindow {
 protected:
  FakePlayer player;

  void SetUp() override {
    GameWindow::SetUp();
    send(plat::WM_ACTIVATE, plat::WA_ACTIVE, 0);
    fake.cursor = {100 + 640, 100 + 360};
    process_window_messages();
    call_log.clear();
    fill_recording_hooks();
    spells_ui_wants_mouse = false;
    local_player = &player;
    reset_camera();
  }

  void TearDown() override {
    local_player = nullptr;
    gameobj_hooks = {};
    GameWindow::TearDown();
  }

  void press(int vk) { key(plat::WM_KEYDOWN, vk); }
  void release(int vk) { key(plat::WM_KEYUP, vk); }
  void move_mouse(int x, int y) { send(plat::WM_MOUSEMOVE, 0, plat::make_lparam(x, y)); }
};

// The game modes over a world script that only says which world it builds.
class GameModes : public GameHost {
 protected:
  void SetUp() override {
    GameHost::SetUp();
    // The script tells the world's name through the sun it sets.
    world.start(
        "function generate_world(name) { set_sun_dir(name == \"game\" ? vec4f(1, 0, 0, 0) : vec4f(0, 1, 0, 0)); }\n");
    world_hooks.set_sky_sun_dir = [](bool, vec4f d) { log_call(d.x > 0.5f ? "generate game" : "generate main_menu"); };
    world_hooks.remove_all_gameobj = [] { log_call("remove_all_gameobj"); };
    world_hooks.before_world_gen = [] { local_player->onBeforeWorldGen(); };
    world_hooks.after_world_gen = [] { local_player->onAfterWorldGen(); };
    HeightmapData::reset();
    should_close_game_menu = false;
    cur_game_mode = nullptr;
    call_log.clear();
  }

  void TearDown() override {
    cur_game_mode = nullptr;
    should_close_game_menu = false;
    world_hooks = WorldHooks{};
    world.stop();
    GameHost::TearDown();
  }

  // One update step of the current mode with the keys pressed (and
  // released) in it, while the held keys are down.
  void step(std::vector<int> keys = {}, std::vector<int> held = {}) {
    for (int vk : held) press(vk);
    for (int vk : keys) {
      press(vk);
      release(vk);
    }
    testing::internal::CaptureStdout();
    cur_game_mode->update(0.05f);
    testing::internal::GetCapturedStdout();
    for (int vk : held) release(vk);
    clear_input();
  }

  // Enters mode as the first mode and forgets what that logged.
  void enter(GameMode* mode) {
    set_game_mode(mode);
    call_log.clear();
  }

  TestWorldScript world;
};
