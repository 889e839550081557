/*
 * Turns key presses into switches of the display settings, the game mode and the world.
 * handle_common_keys stops at once in an inactive window, and otherwise ends in handle_dev_keys,
 * which therefore sees the mode that F9 or Escape has just set.
 */
#include "game/gameKeys.h"

#include <algorithm>

#include "foundation/config.h"
#include "foundation/input.h"
#include "foundation/mainLoop.h"
#include "foundation/window.h"
#include "game/gameModes.h"
#include "game/gameobjDll.h"
#include "platform/window/vk.h"
#include "renderer/screenshot.h"
#include "world/erosion.h"
#include "world/heightmapData.h"
#include "world/worldScript.h"
#include "world_render/hmRender.h"
#include "world_render/postfx.h"

bool show_fps = false;

const int LAND_SHADOW_QUALITIES = 3;
const unsigned ERODE_DROPLETS = 92160;

// The eroded heights become the target the land morphs towards, and the old
// target the current heights, so the erosion shows as a slow change.
static void erode_land() {
  HeightmapData::ErosionParams params;
  params.Kq = 0.1f;
  params.Kd = 0.9f;
  params.reactions.clear();
  // This must come before the swap, since it works on the current heights.
  HeightmapData::genDropletErosion(ERODE_DROPLETS, params);
  std::swap_ranges(HeightmapData::hmap, HeightmapData::hmap + HMAP_CELLS, HeightmapData::target_hmap);
  HeightmapRenderer::markDirty();
  reset_update_time();
}

void handle_common_keys() {
  if (!isAppActive) return;
  if (keyUp(VK_SNAPSHOT)) take_screenshot();
  if (keyDown(VK_F1)) show_fps = !show_fps;
  if (keyDown(VK_F5)) {
    if (getKeyState(VK_SHIFT)) {
      // A value from outside the cycle (the settings accept any number) starts it again at 0.
      bool in_cycle = land_shadow_quality >= 0 && land_shadow_quality < LAND_SHADOW_QUALITIES - 1;
      land_shadow_quality = in_cycle ? land_shadow_quality + 1 : 0;
    } else {
      use_postfx = !use_postfx;
    }
  }
  if (keyDown(VK_F6)) use_ppaa = !use_ppaa;
  // From any mode other than the developer's, menus included, F9 enters developer mode.
  if (keyDown(VK_F9)) set_game_mode(cur_game_mode == dev_mode ? play_mode : dev_mode);
  if (keyDown(VK_ESCAPE) && cur_game_mode != main_menu_mode) set_game_mode(game_menu_mode);
  handle_dev_keys();
}

void handle_dev_keys() {
  bool ctrl = getKeyState(VK_CONTROL);
  if (cur_game_mode != dev_mode && !ctrl) return;
  if (keyDown('G')) generate_world(cur_game_mode == main_menu_mode ? "main_menu" : "game");
  if (keyDown('H')) HeightmapData::addWater(1.0f);
  if (keyDown('R')) erode_land();
  // Ctrl is tested again because developer mode lets plain keys through. The hook may be null, and
  // the key then does nothing.
  if (keyDown('M') && ctrl && gameobj_hooks.toggle_monster_spawn) gameobj_hooks.toggle_monster_spawn();
  if (keyDown('N') && ctrl && gameobj_hooks.toggle_mana_cheat) gameobj_hooks.toggle_mana_cheat();
}
