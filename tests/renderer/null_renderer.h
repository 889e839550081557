// The renderer's device on the null executor: init_d3d at 64 x 32, windowed,
// with a clean fault script and the call log off until a test turns it on.
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include "foundation/config.h"
#include "foundation/window.h"
#include "platform/dx9/dx9_layer.h"
#include "renderer/d3d_misc.h"
#include "renderer/renderer_hooks.h"

class NullRenderer : public ::testing::Test {
 protected:
  void SetUp() override {
    dx9::select_backend(dx9::Backend::Null);
    dx9::reset_faults();
    dx9::faults().clientWidth = 64;
    dx9::faults().clientHeight = 32;
    dx9::set_call_log(false);
    dx9::call_log().clear();
    dx9::set_draw_recording(false);
    dx9::null_draws().clear();
    isFullscreen = false;
    app_use_vsync = false;
    renderer_hooks = RendererHooks{};
    d3d_limit_buffered_frames = true;
    ::testing::internal::CaptureStdout();
    init_d3d(nullptr, 64, 32);
    startLog = ::testing::internal::GetCapturedStdout();
  }

  void TearDown() override {
    dx9::set_call_log(false);
    ::testing::internal::CaptureStdout();
    close_d3d();
    ::testing::internal::GetCapturedStdout();
    renderer_hooks = RendererHooks{};
  }

  void logCalls() {
    dx9::call_log().clear();
    dx9::set_call_log(true);
  }

  // The calls logged since logCalls() that start with `prefix`.
  static std::vector<std::string> calls(const std::string& prefix = "") {
    std::vector<std::string> out;
    for (const std::string& c : dx9::call_log())
      if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
  }

  static bool logged(const std::string& call) {
    const auto& log = dx9::call_log();
    return std::find(log.begin(), log.end(), call) != log.end();
  }

  std::string startLog;
};
