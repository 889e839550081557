#pragma once
#include <optional>
#include <string>
#include <vector>
#include "platform/window/window_source.h"

namespace plat {

// A scripted message source for tests: the messages it delivers are the ones
// pushed into it, the desktop is whatever its fields say, and every call that
// would change the window or the cursor is written to `log`.
class FakeWindowSource : public WindowSource {
 public:
  bool can_start = true;
  bool has_work_area = true;
  Rect area = {0, 0, 1920, 1040};
  Point screen = {1920, 1080};
  Rect borders = {8, 31, 8, 8};
  Point cursor = {0, 0};
  bool cursor_visible = true;
  bool captured = false;
  std::optional<Rect> clip;
  WindowHandle focus = nullptr;
  bool other_window_on_top = false;  // window_at finds none of ours
  std::vector<WindowMsg> pending;
  std::vector<std::string> log;

  void push(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam) {
    pending.push_back({window, message, wParam, lParam});
  }

  bool start(char* error, int error_size) override;
  bool work_area(Rect& r) override;
  Point screen_size() override { return screen; }
  Rect frame_borders() override { return borders; }
  bool create(PlatWindow& w, const char* title) override;
  void destroy(PlatWindow& w) override;
  void show(PlatWindow& w, int show_command) override;
  void place(PlatWindow& w) override;
  void refresh_client(PlatWindow&) override {}
  void pump(std::vector<WindowMsg>& out) override;
  void set_focus(PlatWindow& w) override;
  void show_cursor(bool visible) override;
  void capture_mouse(bool on) override;
  Point cursor_pos() override { return cursor; }
  void warp_cursor(Point p) override;
  void clip_cursor(const Rect* r) override;
  WindowHandle window_at(Point p) override;
};

}  // namespace plat
