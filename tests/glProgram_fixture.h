#pragma once
// The program's own device on the GL executor with an offscreen back buffer,
// the common vertex writer, and the program folder as app_path: the start of
// every pixel test of what the program draws from its data files.
#include <gtest/gtest.h>

#include "foundation/platform.h"
#include "foundation/window.h"
#include "platform/dx9/dx9_layer.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_vbuf.h"
#include "renderer/dynVBWriter.h"

class GlProgramTest : public ::testing::Test {
 protected:
  static constexpr int W = 640, H = 480;  // what a device without a window gets

  void SetUp() override {
    ASSERT_TRUE(get_exe_path(app_path, sizeof(app_path)));
    dx9::select_backend(dx9::Backend::Gl);
    dx9::reset_faults();
    isFullscreen = false;
    quietly([] {
      init_d3d(nullptr, W, H);
      common_vb_writer.create(65536);
    });
  }

  void TearDown() override {
    quietly([] {
      set_vb(0, nullptr, 0, 0);
      common_vb_writer.destroy();
      close_d3d();
    });
    dx9::select_backend(dx9::Backend::Null);
  }

  // Runs f with the log it writes captured and dropped.
  template <class F>
  static void quietly(F&& f) {
    ::testing::internal::CaptureStdout();
    f();
    ::testing::internal::GetCapturedStdout();
  }
};
