/*
 * Drives the camera globals one step at a time and checks the matrix and values that result.
 * save_camera_state copies the current values to their prev_ twins, and calc_camera_itm blends the
 * two by the time since the step, where 0.05 s is a whole step. The key and mouse functions change
 * the same globals, by way of the player in play and directly for the developer camera. Mouse look
 * needs one call to centre the cursor before offsets turn the view.
 */
#include "game/camera.h"

#include "game_fixture.h"
#include "platform/window/vk.h"

namespace {

using namespace plat;

using Camera = GameHost;

TEST(CameraItm, InterpolatesAcrossTheMapEdgeTheShortWay) {
  // The difference is brought above -128 and up to 128 before blending, and the result is not
  // wrapped back: from 255.5 to 0.5 is -255, taken as +1, so halfway gives 256.0 rather than 0.
  const struct {
    float prev, cur, a, x;
  } cases[] = {
      {255.5f, 0.5f, 0.5f, 256.0f},  // +1 across the edge, not -255
      {0.5f, 255.5f, 0.5f, 0.0f},    // -1 across the edge
      {0.0f, 128.0f, 1.0f, 128.0f},  // a difference of 128 stays 128
      {128.0f, 0.0f, 1.0f, 256.0f},  // -128 becomes +128
      {10.0f, 30.0f, 0.25f, 15.0f}, {10.0f, 30.0f, 0.0f, 10.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prev);
    reset_camera();
    prev_camera_pos = vec4f(c.prev, 7.0f, c.prev, 1.0f);
    camera_pos = vec4f(c.cur, 9.0f, c.cur, 1.0f);
    Matrix44 m = calc_camera_itm(c.a / 20.0f);
    EXPECT_FLOAT_EQ(m.m[3][0], c.x);
    EXPECT_FLOAT_EQ(m.m[3][2], c.x);
    EXPECT_FLOAT_EQ(m.m[3][1], 7.0f + 2.0f * c.a);  // y is never wrapped
    EXPECT_EQ(m.m[3][3], 1.0f);
  }
}

// The plug-in hands the player's eye back as a direction-like vector (w 0).
TEST(CameraItm, ThePositionRowIsAPointWhateverWTheCameraPositionHas) {
  reset_camera();
  prev_camera_pos = camera_pos = vec4f(10.0f, 2.0f, 30.0f, 0.0f);
  Matrix44 m = calc_camera_itm(0.025f);
  EXPECT_EQ(m.m[3][3], 1.0f);
  // A w of 0 in the position row would lose the translation in the inverse; with w 1 the unrotated
  // camera at x = 10 gives -10.
  Matrix44 inverse = matrix_inverse(m);
  EXPECT_FLOAT_EQ(inverse.m[3][0], -10.0f);
}

TEST(CameraItm, RollIsInterpolatedAndTurnsOnlyAboutTheViewAxis) {
  reset_camera();
  camera_yaw = 0.7f;
  camera_pitch = -0.3f;
  prev_camera_roll = 0.0f;
  camera_roll = 0.8f;
  // Rows 0, 1 and 2 are the right, up and view axes. Yaw and pitch are used as they stand, without
  // blending, so this one matrix serves as the reference for each time tested.
  Matrix44 level = matrix_rot_x(camera_pitch) * matrix_rot_y(camera_yaw);
  const struct { float t, roll; } cases[] = {{0.0f, 0.0f}, {0.025f, 0.4f}, {0.05f, 0.8f}};
  for (const auto& c : cases) {
    Matrix44 m = calc_camera_itm(c.t);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(m.m[2][i], level.m[2][i], 1e-6f) << "the view axis keeps its direction";
    // right and up are the level camera's turned by the roll in their plane
    float cos_r = f_cos(c.roll), sin_r = f_sin(c.roll);
    for (int i = 0; i < 3; i++) {
      EXPECT_NEAR(m.m[0][i], cos_r * level.m[0][i] - sin_r * level.m[1][i], 1e-6f);
      EXPECT_NEAR(m.m[1][i], sin_r * level.m[0][i] + cos_r * level.m[1][i], 1e-6f);
    }
  }
  camera_pitch = 0.5f;
  camera_yaw = 0.0f;
  EXPECT_GT(calc_camera_itm(0.05f).m[2][1], 0.4f) << "a positive pitch looks up";
}

TEST(CameraState, SaveCopiesTheStepAndFadesTheTintToZero) {
  reset_camera();
  camera_pos = vec4f(1.0f, 2.0f, 3.0f, 1.0f);
  camera_roll = 0.5f;
  camera_fov_scale = 3.0f;
  camera_move_speed = 0.4f;
  cur_frame_color = vec4f(0.2f, 0.4f, 0.6f, 1.0f);
  save_camera_state(0.05f);
  EXPECT_EQ(prev_camera_pos.x, 1.0f);
  EXPECT_EQ(prev_camera_pos.z, 3.0f);
  EXPECT_EQ(prev_camera_roll, 0.5f);
  EXPECT_EQ(prev_camera_fov_scale, 3.0f);
  EXPECT_EQ(prev_camera_move_speed, 0.4f);
  EXPECT_EQ(prev_frame_color.w, 1.0f);
  // Fading multiplies w by 0.975 and takes off 0.025, so w + 1 shrinks by the factor 0.975 a step:
  // starting at 2, it is below 1 after 28 saves, within the limit of 30. The product alone would
  // only creep towards 0.
  EXPECT_FLOAT_EQ(cur_frame_color.w, 1.0f * 0.975f - 0.025f);
  int steps = 1;
  while (cur_frame_color.w > 0.0f && steps < 100) {
    float before = cur_frame_color.w;
    save_camera_state(0.05f);
    EXPECT_LT(cur_frame_color.w, before);
    steps++;
  }
  EXPECT_EQ(cur_frame_color.w, 0.0f) << "never negative";
  EXPECT_LT(steps, 30);
  EXPECT_EQ(cur_frame_color.x, 0.2f);
  EXPECT_EQ(cur_frame_color.y, 0.4f);
  EXPECT_EQ(cur_frame_color.z, 0.6f);
}

TEST_F(Camera, SetCameraPosJumpsWithoutInterpolating) {
  set_camera_pos(vec4f(40.0f, 5.0f, 60.0f, 1.0f));
  // Time 0 shows the previous position, so the jump is complete only if prev_camera_pos was set as
  // well.
  Matrix44 m = calc_camera_itm(0.0f);
  EXPECT_EQ(m.m[3][0], 40.0f);
  EXPECT_EQ(m.m[3][2], 60.0f);
}

TEST_F(Camera, ResetFlyControlClearsMovementAndPutsThePlayerAtTheCamera) {
  camera_pos = vec4f(30.0f, 11.5f, 40.0f, 1.0f);
  camera_fov_scale = 5.0f;
  dash_dir = 1;
  forward_tap_timer = back_tap_timer = 0.1f;
  camera_move_speed = prev_camera_move_speed = 0.3f;
  mouse_look_active = true;
  reset_fly_control();
  EXPECT_EQ(camera_fov_scale, 1.0f);
  EXPECT_EQ(dash_dir, 0);
  EXPECT_EQ(forward_tap_timer + back_tap_timer + camera_move_speed + prev_camera_move_speed, 0.0f);
  EXPECT_FALSE(mouse_look_active);
  EXPECT_EQ(call_log, std::vector<std::string>{"setCameraPos"});
  EXPECT_EQ(player.pos.x, 30.0f);
  // The eye sits 1.5 above the player's position: 11.5 - 1.5 = 10.
  EXPECT_EQ(player.pos.y, 10.0f);
}

// One play step: the keys pressed in it are pressed (and, unless held,
// released) before play_move_keys runs.
struct PlayStep {
  std::vector<int> pressed;  // fresh presses released again within the step
  std::vector<int> held;     // down during the step, released after it
};

TEST_F(Camera, DoubleTapDashesUntilTheNextForwardOrBackPress) {
  const float dt = 0.05f;
  // The time between two presses decides: three steps, 0.15 s, still give a dash and five steps,
  // 0.25 s, do not. Different keys for one direction pair up, such as Up and Z. In the row where a
  // single W stops the dash, the empty steps first let the tap window run out, or that W would
  // count as a second tap.
  const struct {
    const char* name;
    std::vector<PlayStep> steps;
    int dash;     // dash_dir after the last step
    float speed;  // the speed passed in the last step, in units of 8 * dt
  } cases[] = {
      {"one W", {{{'W'}, {}}}, 0, 1.0f},
      {"W, W next step", {{{'W'}, {}}, {{'W'}, {}}}, 1, 2.0f},
      {"W, W three steps on", {{{'W'}, {}}, {}, {}, {{'W'}, {}}}, 1, 2.0f},
      {"W, W after 0.25 s", {{{'W'}, {}}, {}, {}, {}, {}, {{'W'}, {}}}, 0, 1.0f},
      {"Up, Z", {{{VK_UP}, {}}, {{'Z'}, {}}}, 1, 2.0f},
      {"S, Down", {{{'S'}, {}}, {{VK_DOWN}, {}}}, -1, 2.0f},
      {"dash goes on without keys", {{{'W'}, {}}, {{'W'}, {}}, {}, {}, {}, {}, {}}, 1, 2.0f},
      {"sideways keys do not stop it", {{{'W'}, {}}, {{'W'}, {}}, {{'A'}, {}}, {{}, {'D'}}}, 1, 2.0f},
      {"a single W stops it", {{{'W'}, {}}, {{'W'}, {}}, {}, {}, {}, {}, {}, {{'W'}, {}}}, 0, 1.0f},
      {"a single S stops a forward dash", {{{'W'}, {}}, {{'W'}, {}}, {}, {}, {}, {}, {{'S'}, {}}}, 0, 1.0f},
      {"Shift doubles", {{{}, {VK_SHIFT, 'W'}}}, 0, 2.0f},
      {"dash with Shift is still double", {{{'W'}, {}}, {{'W'}, {VK_SHIFT}}}, 1, 2.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_camera();
    for (const PlayStep& s : c.steps) {
      for (int vk : s.held) press(vk);
      for (int vk : s.pressed) {
        press(vk);
        release(vk);
      }
      play_move_keys(dt);
      for (int vk : s.held) release(vk);
      // Ends this step's fresh presses, so that the next step does not take them for another tap.
      clear_input();
    }
    EXPECT_EQ(dash_dir, c.dash);
    EXPECT_FLOAT_EQ(player.lastSpeed, c.speed * 8.0f * dt);
    EXPECT_EQ(player.lastDash, c.dash);
  }
}

// Four steps of 0.05 s take 0.2f down to a float residue just above 0, so
// a second tap exactly the tap window later still dashes.
TEST_F(Camera, ASecondTapFourStepsLaterStillDashes) {
  for (int step = 0; step < 5; step++) {
    if (step == 0 || step == 4) {
      press('W');
      release('W');
    }
    play_move_keys(0.05f);
    clear_input();
  }
  EXPECT_EQ(dash_dir, 1);
}

TEST_F(Camera, MoveIsTheNormalisedKeyDirectionTimesTheSpeedAndMovesTheCamera) {
  camera_yaw = 0.6f;  // the keys steer relative to the camera
  const struct {
    std::vector<int> held;
    // W with D gives 1 and 1, which normalise to 0.707 each, so at speed 0.4 the move is 0.283
    // along either axis. Opposite keys cancel to a zero direction and no move.
    float right, forward, up;  // expected direction in camera terms before normalising
  } cases[] = {
      {{'W', 'S'}, 0, 0, 0},           {{'W'}, 0, 1, 0},        {{'W', 'D'}, 1, 1, 0},
      {{VK_LEFT, VK_SPACE}, -1, 0, 1}, {{'Q', 'X'}, -1, 0, -1}, {{'A', 'D', 'C', VK_PRIOR}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held.size());
    player.pos = vec4f(10.0f, 0.0f, 20.0f, 1.0f);
    for (int vk : c.held) press(vk);
    play_move_keys(0.05f);
    for (int vk : c.held) release(vk);
    clear_input();
    // The cases follow one another a single step apart and several press W, so without this reset
    // the next W would be a double tap and double the speed.
    dash_dir = 0;
    forward_tap_timer = back_tap_timer = 0.0f;

    Matrix44 m = calc_camera_itm(0.0f);
    vec4f dir = c.right * vec4f(m.row[0]) + c.forward * vec4f(m.row[2]) + vec4f(0.0f, c.up, 0.0f, 0.0f);
    float len = f_sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    float speed = 8.0f * 0.05f;
    for (int i = 0; i < 3; i++) {
      float want = len > 0.0f ? (&dir.x)[i] / len * speed : 0.0f;
      EXPECT_NEAR((&player.lastMove.x)[i], want, 1e-6f);
    }
    EXPECT_EQ(camera_pos.x, player.pos.x);
    EXPECT_EQ(camera_pos.y, player.pos.y + 1.5f) << "the camera takes the player's eye";
    // The stored speed leaves out height: for Left with Space it is 0.283, not the full 0.4.
    EXPECT_NEAR(camera_move_speed,
                f_sqrt(player.lastMove.x * player.lastMove.x + player.lastMove.z * player.lastMove.z), 1e-7f);
  }
}

TEST_F(Camera, AnInactiveWindowGivesNoControlsAndShowsTheCursor) {
  camera_roll = 1.0f;
  shouldHideMouse = true;
  mouse_look_active = true;
  send(WM_ACTIVATE, WA_INACTIVE, 0);
  press('W');
  play_move_keys(0.05f);
  EXPECT_EQ(player.controls, 0);
  EXPECT_FALSE(shouldHideMouse);
  EXPECT_FALSE(mouse_look_active);
  EXPECT_FLOAT_EQ(camera_roll, 0.8f) << "the roll still decays";
  play_mouse_look(0.0f);
  EXPECT_FALSE(shouldHideMouse);
}

TEST_F(Camera, FirstMouseLookFrameOnlyRecentresThenOffsetsTurn) {
  move_mouse(640 + 100, 360 - 50);
  play_mouse_look(0.0f);
  EXPECT_EQ(camera_yaw, 0.0f);
  EXPECT_EQ(camera_pitch, 0.0f);
  EXPECT_TRUE(mouse_look_active);
  EXPECT_TRUE(shouldHideMouse);
  // The warp is in screen coordinates: the window centre 640, 360 plus a client origin of 100,
  // 100.
  EXPECT_EQ(fake.log.back(), "warp 740 460");

  move_mouse(640 + 100, 360 - 50);
  prev_camera_move_speed = camera_move_speed = 0.4f;
  play_mouse_look(0.0f);
  // One pixel turns the view by 0.002: 100 to the right gives -0.2 and 50 up gives +0.1.
  EXPECT_FLOAT_EQ(camera_yaw, -0.2f);
  EXPECT_FLOAT_EQ(camera_pitch, 0.1f);
  EXPECT_FLOAT_EQ(camera_roll, 0.2f * 0.4f * 0.2f) << "turning while moving banks";
}

// The warp reaches the stored mouse position only with its move event; a
// frame drawn before that must not turn by the same offset again.
TEST_F(Camera, ACursorWarpIsAppliedOnce) {
  play_mouse_look(0.0f);
  move_mouse(640 + 100, 360);
  play_mouse_look(0.0f);
  EXPECT_FLOAT_EQ(camera_yaw, -0.2f);
  play_mouse_look(0.0f);
  EXPECT_FLOAT_EQ(camera_yaw, -0.2f);
}

TEST_F(Camera, YawWrapsAtAFullTurnAndPitchStopsAtStraightUpOrDown) {
  // Yaw -6.2 - 0.2 = -6.4 gains a full turn and becomes about -0.117. Pitch 1.5 + 0.4 = 1.9 is cut
  // to a quarter turn, about 1.571.
  const struct {
    float yaw, pitch;
    int dx, dy;
    float wantYaw, wantPitch;
  } cases[] = {
      {-6.2f, 1.5f, 100, -200, -6.2f - 0.2f + 6.28318531f, 1.57079633f},
      {6.2f, -1.5f, -100, 200, 6.2f + 0.2f - 6.28318531f, -1.57079633f},
      {1.0f, 0.0f, 100, 0, 0.8f, 0.0f},
  };
  for (const auto& c : cases) {
    play_mouse_look(0.0f);
    camera_yaw = c.yaw;
    camera_pitch = c.pitch;
    move_mouse(640 + c.dx, 360 + c.dy);
    play_mouse_look(0.0f);
    EXPECT_FLOAT_EQ(camera_yaw, c.wantYaw);
    EXPECT_FLOAT_EQ(camera_pitch, c.wantPitch);
  }
}

TEST_F(Camera, TheSpellInterfaceKeepsTheMouse) {
  play_mouse_look(0.0f);
  shouldHideMouse = false;
  spells_ui_wants_mouse = true;
  move_mouse(640 + 100, 360);
  play_mouse_look(0.0f);
  EXPECT_EQ(camera_yaw, 0.0f);
  EXPECT_FALSE(mouse_look_active);
  EXPECT_FALSE(shouldHideMouse) << "left as it was";
  EXPECT_EQ(call_log.back(), "update_spells_ui_mouse");
}

TEST_F(Camera, NoMouseLookWhileTheCursorIsOutsideTheWindow) {
  play_mouse_look(0.0f);
  // Screen position 5, 5 lies above and to the left of the client area, which starts at 100, 100.
  fake.cursor = {5, 5};
  process_window_messages();
  play_mouse_look(0.0f);
  EXPECT_FALSE(mouse_look_active);
  EXPECT_FALSE(shouldHideMouse);
  dev_mouse_look(0.0f);
  EXPECT_FALSE(shouldHideMouse);
}

TEST_F(Camera, DeveloperMouseLookIsSlowerWhenZoomedAndNeverRolls) {
  dev_mouse_look(0.0f);
  prev_camera_fov_scale = 2.0f;
  camera_fov_scale = 6.0f;
  move_mouse(640 + 100, 360);
  camera_move_speed = 1.0f;
  dev_mouse_look(0.025f);  // zoom 4 halfway through the step
  // Zoom goes from 2 to 6, so halfway it is 4, and 100 pixels turn the view by 0.05 instead of
  // 0.2.
  EXPECT_FLOAT_EQ(camera_yaw, -0.002f / 4.0f * 100.0f);
  EXPECT_EQ(camera_roll, 0.0f);
}

TEST_F(Camera, DeveloperFlightMovesTheCameraNotThePlayerAndStaysOnTheMap) {
  camera_pos = vec4f(255.9f, 10.0f, 0.05f, 1.0f);
  camera_yaw = 0.0f;
  press('D');  // right is +x at yaw 0
  press('S');  // back is -z
  dev_fly_keys(0.05f);
  // One step covers 5.55 * 0.05 = 0.2775 on each axis, as two keys at once are not normalised
  // here. x reaches 256.1775 and wraps to 0.1775; z reaches -0.2275 and wraps to 255.7725.
  EXPECT_NEAR(camera_pos.x, 255.9f + 5.55f * 0.05f - 256.0f, 1e-3f);
  EXPECT_NEAR(camera_pos.z, 0.05f - 5.55f * 0.05f + 256.0f, 1e-3f);
  EXPECT_EQ(camera_pos.y, 10.0f);
  EXPECT_EQ(player.controls, 0);
  EXPECT_TRUE(call_log.empty());
  release('D');
  release('S');

  camera_pos = vec4f(100.0f, 10.0f, 100.0f, 1.0f);
  press(VK_SHIFT);
  press('Q');  // world up
  dev_fly_keys(0.05f);
  // Shift makes the step six times as long: 0.2775 * 6 = 1.665.
  EXPECT_FLOAT_EQ(camera_pos.y, 10.0f + 5.55f * 0.05f * 6.0f);
}

TEST_F(Camera, MiddleButtonZoomsToEightAndBack) {
  send(WM_MBUTTONDOWN, 0, make_lparam(640, 360));
  // The zoom changes by 1 a step, so seven steps take it from 1 to 8 and an eighth shows that it
  // stops there. After the release six steps bring it to 2, the seventh to 1, and one more leaves
  // it at 1.
  for (int i = 0; i < 7; i++) dev_fly_keys(0.05f);
  EXPECT_EQ(camera_fov_scale, 8.0f);
  dev_fly_keys(0.05f);
  EXPECT_EQ(camera_fov_scale, 8.0f);
  send(WM_MBUTTONUP, 0, make_lparam(640, 360));
  for (int i = 0; i < 6; i++) dev_fly_keys(0.05f);
  EXPECT_EQ(camera_fov_scale, 2.0f);
  dev_fly_keys(0.05f);
  dev_fly_keys(0.05f);
  EXPECT_EQ(camera_fov_scale, 1.0f);
}

}  // namespace
