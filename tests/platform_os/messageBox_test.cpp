/*
 * Checks the two cases in which a message box is replaced by a line on stderr: the switch-off
 * variable and the lack of a display.
 */
#include "platform/os/plat.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

TEST(MessageBox, SkippedAndLoggedWhenSwitchedOff) {
  setenv("QUILLMERE_NO_MESSAGE_BOX", "1", 1);
  testing::internal::CaptureStderr();
  plat::message_box_error("Quillmere - FATAL ERROR", "can't load gameobj.dll");
  // Null title and text are printed as empty, which leaves just the colon between them.
  plat::message_box_error(nullptr, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[message box] Quillmere - FATAL ERROR: can't load gameobj.dll\n[message box] : \n");
}

TEST(MessageBox, SkippedWithoutADisplay) {
  unsetenv("QUILLMERE_NO_MESSAGE_BOX");
  const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY"};
  std::string saved[2];
  bool had[2];
  for (int i = 0; i < 2; i++) {
    const char* v = getenv(names[i]);
    had[i] = v != nullptr;
    // Copied before unsetenv, since the pointer from getenv need not stay valid after it.
    saved[i] = v ? v : "";
    unsetenv(names[i]);
  }
  testing::internal::CaptureStderr();
  plat::message_box_error("t", "x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[message box] t: x\n");
  for (int i = 0; i < 2; i++)
    if (had[i]) setenv(names[i], saved[i].c_str(), 1);
  // Puts the switch back so that later tests in this process open no box.
  setenv("QUILLMERE_NO_MESSAGE_BOX", "1", 1);
}
