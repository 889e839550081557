#pragma once
// The program's start-up run in a test: each run happens in a fresh process
// (a death-test child) on the fake window source and the null device, with
// every start-up and shut-down step logged, and faults injected by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/winMain.h"
#include "foundation/debug.h"
#include "foundation/window.h"
#include "platform/dx9/dx9_layer.h"
#include "platform/window/fake_source.h"

namespace app_test {

using namespace plat;

// Each run of the program's start-up happens in a fresh process (a death-test
// child), with the fake window source; the window is asked to close as the
// main loop starts.
inline FakeWindowSource* fake = nullptr;
inline std::vector<std::string> steps;
inline std::string fault_at;
inline void (*at_main_loop)() = nullptr;  // runs as the main loop starts, before the window is closed

inline void (*at_step)(const std::string& step) = nullptr;  // runs just before each step

inline void probe(const char* step) {
  steps.push_back(step);
  fprintf(stderr, "step %s\n", step);
  if (fault_at == step) fatal("injected at %s", step);
  if (at_step) at_step(step);
  if (steps.back() == "run_main_loop") {
    if (at_main_loop) at_main_loop();
    fake->push(get_main_window(), WM_CLOSE, 0, 0);
  }
}

inline int run_app(std::vector<const char*> args) {
  static FakeWindowSource source;
  fake = &source;
  set_window_source(fake);
  dx9::select_backend(dx9::Backend::Null);
  app_step_probe = probe;
  args.insert(args.begin(), "quillmere");
  args.push_back(nullptr);
  return app_main(int(args.size()) - 1, const_cast<char**>(args.data()));
}

class App : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

}  // namespace app_test
