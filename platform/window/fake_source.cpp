/*
 * Answers the host from plain fields instead of a windowing system, and notes the requests as
 * short lines of text in log. Messages wait in pending until pump hands them over, while focus,
 * cursor, capture and clip requests also update the field that a test reads back. No native window
 * is made, so w.native stays as the caller left it.
 */
#include "platform/window/fake_source.h"
#include <cstdio>

namespace plat {

static std::string rect_text(const Rect& r) {
  char buf[80];
  snprintf(buf, sizeof(buf), "%d %d %d %d", r.left, r.top, r.right, r.bottom);
  return buf;
}

bool FakeWindowSource::start(char* error, int error_size) {
  if (!can_start) snprintf(error, size_t(error_size), "the fake source refuses to start");
  return can_start;
}

bool FakeWindowSource::work_area(Rect& r) {
  if (has_work_area) r = area;
  return has_work_area;
}

bool FakeWindowSource::create(PlatWindow& w, const char* title) {
  log.push_back(std::string("create ") + title + " " + rect_text(w.client));
  return true;
}

void FakeWindowSource::destroy(PlatWindow& w) { log.push_back("destroy"); }

void FakeWindowSource::show(PlatWindow& w, int show_command) {
  // Maximising is mimicked by giving the client the whole work area, borders included; other
  // commands leave the rectangle alone.
  if (show_command == SW_SHOWMAXIMIZED) w.client = area;
  log.push_back("show " + std::to_string(show_command));
}

void FakeWindowSource::place(PlatWindow& w) {
  log.push_back(std::string("place ") + ((w.style & WS_POPUP) ? "popup" : "framed") +
                ((w.ex_style & WS_EX_TOPMOST) ? " topmost " : " ") + rect_text(w.client));
}

void FakeWindowSource::pump(std::vector<WindowMsg>& out) {
  // Appends after what the caller already holds, in push order; the clear then keeps a message
  // from being delivered twice.
  out.insert(out.end(), pending.begin(), pending.end());
  pending.clear();
}

void FakeWindowSource::set_focus(PlatWindow& w) {
  focus = &w;
  log.push_back("focus");
}

void FakeWindowSource::show_cursor(bool visible) {
  cursor_visible = visible;
  log.push_back(visible ? "cursor shown" : "cursor hidden");
}

void FakeWindowSource::capture_mouse(bool on) {
  captured = on;
  log.push_back(on ? "capture" : "release capture");
}

void FakeWindowSource::warp_cursor(Point p) {
  cursor = p;
  log.push_back("warp " + std::to_string(p.x) + " " + std::to_string(p.y));
}

void FakeWindowSource::clip_cursor(const Rect* r) {
  if (r)
    clip = *r;
  else
    clip.reset();
  log.push_back(r ? "clip " + rect_text(*r) : "clip none");
}

WindowHandle FakeWindowSource::window_at(Point p) {
  if (other_window_on_top) return nullptr;
  // Right and bottom edges lie outside: a client of 0 0 100 100 holds point 99 99 but not 100 100.
  for (PlatWindow& w : all_windows())
    if (w.alive && p.x >= w.client.left && p.x < w.client.right && p.y >= w.client.top && p.y < w.client.bottom)
      return &w;
  return nullptr;
}

}  // namespace plat
