#include "app/startWindow.h"
#include <gtest/gtest.h>

namespace {

using namespace plat;

struct Case {
  Rect area;
  bool fullscreen;
  int width, height;
  StartWindow expected;
};

const Rect frame = {-8, -31, 8, 8};
const Rect no_frame = {0, 0, 0, 0};

const Case cases[] = {
    // "-720": a 1280 x 720 client area centred in the work area, the window larger by the frame.
    {{0, 0, 1920, 1040}, false, 1280, 720, {WS_EX_APPWINDOW, WS_OVERLAPPEDWINDOW, 312, 129, 1296, 759, SW_SHOWNORMAL}},
    {{0, 0, 1920, 1040}, false, 640, 360, {WS_EX_APPWINDOW, WS_OVERLAPPEDWINDOW, 632, 309, 656, 399, SW_SHOWNORMAL}},
    // A work area that does not start at the origin (a task bar on the left or top).
    {{100, 40, 1920, 1080},
     false,
     1280,
     720,
     {WS_EX_APPWINDOW, WS_OVERLAPPEDWINDOW, 362, 169, 1296, 759, SW_SHOWNORMAL}},
    // Odd leftovers: integer halves towards zero, also when the area is smaller than the window.
    {{0, 0, 1281, 721}, false, 1280, 720, {WS_EX_APPWINDOW, WS_OVERLAPPEDWINDOW, -8, -31, 1296, 759, SW_SHOWNORMAL}},
    {{0, 0, 1024, 768}, false, 1281, 721, {WS_EX_APPWINDOW, WS_OVERLAPPEDWINDOW, -136, -8, 1297, 760, SW_SHOWNORMAL}},
    // Size 0: a default-sized window, maximised.
    {{0, 0, 1920, 1040},
     false,
     0,
     0,
     {WS_EX_APPWINDOW, WS_OVERLAPPEDWINDOW, 952, 489, CW_USEDEFAULT, CW_USEDEFAULT, SW_SHOWMAXIMIZED}},
    // Fullscreen: a topmost 0 x 0 popup, whatever the size asked for.
    {{0, 0, 1920, 1040}, true, 0, 0, {WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, SW_SHOW}},
    {{0, 0, 1920, 1040}, true, 1280, 720, {WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, SW_SHOW}},
};

TEST(StartWindow, RectangleRule) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " fullscreen " << c.fullscreen << " area "
                                    << c.area.left << "," << c.area.top);
    StartWindow w = start_window(c.area, frame, c.fullscreen, c.width, c.height);
    EXPECT_EQ(w.ex_style, c.expected.ex_style);
    EXPECT_EQ(w.style, c.expected.style);
    EXPECT_EQ(w.x, c.expected.x);
    EXPECT_EQ(w.y, c.expected.y);
    EXPECT_EQ(w.width, c.expected.width);
    EXPECT_EQ(w.height, c.expected.height);
    EXPECT_EQ(w.show_command, c.expected.show_command);
  }
}

TEST(StartWindow, WithoutAFrameTheWindowIsTheCentredClientArea) {
  StartWindow w = start_window({0, 0, 1024, 768}, no_frame, false, 640, 360);
  EXPECT_EQ(w.x, 192);
  EXPECT_EQ(w.y, 204);
  EXPECT_EQ(w.width, 640);
  EXPECT_EQ(w.height, 360);
}

}  // namespace
