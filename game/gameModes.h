#pragma once
// The game modes: exactly one is current at a time, updated once per fixed
// step by the main loop and drawn twice per frame (scene, then interface).
// The main menu flies a camera over a generated world behind the plug-in's
// menu; play steers the local player; developer mode flies freely; the
// in-game menu freezes the world behind the plug-in's menu.

// Shared with the plug-in, which switches modes through these objects: the
// order of the virtual operations is fixed.
class GameMode {
 public:
  virtual void activate(GameMode* previous) = 0;
  virtual void deactivate(GameMode* next) = 0;
  virtual void update(float dt) = 0;
  virtual void render(float t) = 0;
  virtual void renderGui(float t) = 0;
  virtual void reserved() {}  // never called
};

class MainMenuMode : public GameMode {
 public:
  void activate(GameMode* previous) override;
  void deactivate(GameMode* next) override;
  void update(float dt) override;
  void render(float t) override;
  void renderGui(float t) override;
};

class PlayGameMode : public GameMode {
 public:
  void activate(GameMode* previous) override;
  void deactivate(GameMode*) override {}
  void update(float dt) override;
  void render(float t) override;
  void renderGui(float t) override;
};

class DevGameMode : public GameMode {
 public:
  void activate(GameMode* previous) override;
  void deactivate(GameMode*) override {}
  void update(float dt) override;
  void render(float t) override;
  void renderGui(float) override {}
};

class GameMenuMode : public GameMode {
 public:
  GameMode* returnMode = nullptr;  // the mode the menu goes back to

  void activate(GameMode* previous) override;
  void deactivate(GameMode* next) override;
  void update(float dt) override;
  void render(float t) override;
  void renderGui(float t) override;
};

// Exported.
extern GameMode* main_menu_mode;
extern GameMode* play_mode;
extern GameMode* dev_mode;
extern GameMode* game_menu_mode;
extern GameMode* cur_game_mode;  // null until the first switch

// The main menu's flight.
extern float menu_yaw, menu_prev_yaw, menu_pitch, menu_prev_pitch;  // radians
extern float menu_yaw_rate, menu_pitch_rate;                        // radians per step
extern float menu_fly_time;                                         // seconds

// Exported: the old mode's deactivate, then the new mode's activate; nothing
// when mode is already current.
void set_game_mode(GameMode* mode);
// Exported: a new "main_menu" world, then the main menu.
void go_to_main_menu();
// One step of the living world without player input: land, water, effects
// and the plug-in's objects.
void update_world_state(float dt);
// The main loop's hook: the current mode's update.
void update_game_mode(float dt);
