/*
 * Runs the host's window on SDL2: it starts the video driver, creates and moves the window, and
 * turns polled SDL events into window messages. The SDL_Window lives in PlatWindow::native from
 * create to destroy, and w.client is a copy of SDL's position and size that refresh_client renews.
 * pump finds the window an event belongs to, gathers the state the event lacks and leaves the
 * conversion to translate_sdl_event. start has to succeed before the other calls are of use.
 */
#include "platform/window/sdl_source.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/window/keyboard_state.h"
#include "platform/window/sdl_translate.h"
#include "platform/window/vk.h"
#include "platform/window/window_source.h"

namespace plat {

SDL_Window* sdl_window(WindowHandle window) {
  // The source is compared before the cast because native holds an SDL_Window only when this
  // source made the window.
  return window && window->alive && &window_source() == &sdl_window_source() ? static_cast<SDL_Window*>(window->native)
                                                                             : nullptr;
}

static bool has_display() {
  const char* x11 = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no display.
  return (x11 && *x11) || (wayland && *wayland);
}

class SdlWindowSource : public WindowSource {
 public:
  bool start(char* error, int error_size) override {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // Without a display the offscreen driver still gives windows and a GL context.
    bool chosen = getenv("SDL_VIDEODRIVER") != nullptr;
    // The hint has to be set before SDL_InitSubSystem, which is where SDL picks its driver. A
    // driver named in SDL_VIDEODRIVER is left alone, and then the second attempt below is skipped
    // too.
    if (!chosen && !has_display()) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) return true;
    // A display variable can name a server that does not answer, so a failed first attempt is
    // repeated offscreen.
    if (!chosen && has_display()) {
      printf("!!! can't open the display (%s), running offscreen\n", SDL_GetError());
      fflush(stdout);
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
      if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) return true;
    }
    snprintf(error, size_t(error_size), "can't start SDL video: %s", SDL_GetError());
    return false;
  }

  bool work_area(Rect& area) override {
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) != 0) return false;
    // SDL gives a corner and a size while Rect holds edges: x 0, y 40, 1920 by 1040 becomes 0 40
    // 1920 1080.
    area = {r.x, r.y, r.x + r.w, r.y + r.h};
    return true;
  }

  Point screen_size() override {
    SDL_Rect r = {0, 0, 0, 0};
    SDL_GetDisplayBounds(0, &r);
    return {r.w, r.h};
  }

  // SDL places the client area; the window manager's frame lies outside it.
  Rect frame_borders() override { return {0, 0, 0, 0}; }

  bool create(PlatWindow& w, const char* title) override {
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | mode_flags(w);
    int width = w.client.right - w.client.left, height = w.client.bottom - w.client.top;
    // An empty or inverted client rectangle still asks for at least one pixel each way.
    SDL_Window* sw =
        SDL_CreateWindow(title, w.client.left, w.client.top, width > 0 ? width : 1, height > 0 ? height : 1, flags);
    if (!sw) return false;
    w.native = sw;
    // The window may not get the place or size asked for, so the real values are read back.
    refresh_client(w);
    SDL_Keymod mods = SDL_GetModState();
    // The lock keys may have been switched on before the window could see a key message, so their
    // toggles start from SDL's state.
    set_key_toggled(VK_CAPITAL, (mods & KMOD_CAPS) != 0);
    set_key_toggled(VK_NUMLOCK, (mods & KMOD_NUM) != 0);
    set_key_toggled(VK_SCROLL, (mods & KMOD_SCROLL) != 0);
    return true;
  }

  void destroy(PlatWindow& w) override {
    SDL_DestroyWindow(native(w));
    w.native = nullptr;
  }

  // The offscreen activation is only queued here; the host receives it from the next pump.
  void show(PlatWindow& w, int show_command) override {
    SDL_ShowWindow(native(w));
    if (show_command == SW_SHOWMAXIMIZED) SDL_MaximizeWindow(native(w));
    refresh_client(w);
    // No window manager hands out focus offscreen: the one window is the active one.
    if (strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0) synthetic.push_back({&w, WM_ACTIVATE, WA_ACTIVE, 0});
  }

  void place(PlatWindow& w) override {
    SDL_Window* sw = native(w);
    if (w.style & WS_POPUP) {
      // Desktop fullscreen takes its size from the display, so w.client is not used in this
      // branch.
      SDL_SetWindowFullscreen(sw, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
      // Fullscreen is left first so that the border, size and position below apply to an ordinary
      // window.
      SDL_SetWindowFullscreen(sw, 0);
      SDL_SetWindowBordered(sw, SDL_TRUE);
      SDL_SetWindowSize(sw, w.client.right - w.client.left, w.client.bottom - w.client.top);
      SDL_SetWindowPosition(sw, w.client.left, w.client.top);
    }
    SDL_SetWindowAlwaysOnTop(sw, (w.ex_style & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
  }

  void refresh_client(PlatWindow& w) override {
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(native(w), &x, &y);
    SDL_GetWindowSize(native(w), &width, &height);
    w.client = {x, y, x + width, y + height};
  }

  void pump(std::vector<WindowMsg>& out) override {
    // Queued messages go out ahead of whatever SDL has waiting, so the activation from show
    // precedes the events polled here.
    out.insert(out.end(), synthetic.begin(), synthetic.end());
    synthetic.clear();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      PlatWindow* w = target_of(e);
      // An event that names a window no longer alive is dropped.
      if (!w) continue;
      // The rectangle is renewed before translating, so that the client size in the context is the
      // current one.
      refresh_client(*w);
      Uint32 flags = SDL_GetWindowFlags(native(*w));
      SdlTranslateContext c;
      c.window = w;
      c.client_size = {w->client.right - w->client.left, w->client.bottom - w->client.top};
      c.cursor_screen = e.type == SDL_MOUSEWHEEL ? cursor_pos() : Point{0, 0};  // a server round trip on X11
      c.minimised = (flags & SDL_WINDOW_MINIMIZED) != 0;
      c.maximised = (flags & SDL_WINDOW_MAXIMIZED) != 0;
      translate_sdl_event(e, c, out);
    }
  }

  void set_focus(PlatWindow& w) override {
    if (!(SDL_GetWindowFlags(native(w)) & SDL_WINDOW_INPUT_FOCUS)) SDL_SetWindowInputFocus(native(w));
  }

  void show_cursor(bool visible) override {
    int want = visible ? SDL_ENABLE : SDL_DISABLE;
    if (SDL_ShowCursor(SDL_QUERY) != want) SDL_ShowCursor(want);
  }

  void capture_mouse(bool on) override { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }

  Point cursor_pos() override {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    return {x, y};
  }

  void warp_cursor(Point p) override {
    if (SDL_WarpMouseGlobal(p.x, p.y) == 0) return;
    // The fallback for when SDL cannot move the cursor globally takes client coordinates: screen
    // point 500 300 with the client at 100 50 becomes 400 250.
    if (PlatWindow* w = first_live()) SDL_WarpMouseInWindow(native(*w), p.x - w->client.left, p.y - w->client.top);
  }

  // SDL confines the cursor to a window, not to a rectangle: the window is
  // the rectangle the host ever asks for.
  void clip_cursor(const Rect* rect) override {
    if (PlatWindow* w = first_live()) SDL_SetWindowMouseGrab(native(*w), rect ? SDL_TRUE : SDL_FALSE);
  }

  WindowHandle window_at(Point p) override {
    // SDL only tells which of its own windows has the mouse, so p is tested against that window
    // alone.
    SDL_Window* focus = SDL_GetMouseFocus();
    for (PlatWindow& w : all_windows())
      if (w.alive && native(w) == focus && p.x >= w.client.left && p.x < w.client.right && p.y >= w.client.top &&
          p.y < w.client.bottom)
        return &w;
    return nullptr;
  }

 private:
  std::vector<WindowMsg> synthetic;

  static SDL_Window* native(PlatWindow& w) { return static_cast<SDL_Window*>(w.native); }

  static Uint32 mode_flags(const PlatWindow& w) {
    // Creation uses the same two modes as place: a popup covers the desktop without a border,
    // anything else is a framed window that can be resized.
    Uint32 flags = (w.style & WS_POPUP) ? SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS : SDL_WINDOW_RESIZABLE;
    if (w.ex_style & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    return flags;
  }

  static PlatWindow* first_live() {
    for (PlatWindow& w : all_windows())
      if (w.alive) return &w;
    return nullptr;
  }

  static Uint32 window_id_of(const SDL_Event& e) {
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: return e.key.windowID;
      case SDL_MOUSEMOTION: return e.motion.windowID;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: return e.button.windowID;
      case SDL_MOUSEWHEEL: return e.wheel.windowID;
      case SDL_WINDOWEVENT: return e.window.windowID;
      // Event types not listed also yield 0 and so reach the first live window, where
      // translate_sdl_event ignores those it has no case for.
      default: return 0;
    }
  }

  // Events without a window (quit, a key while SDL knows no focus) go to the first live window.
  static PlatWindow* target_of(const SDL_Event& e) {
    Uint32 id = window_id_of(e);
    for (PlatWindow& w : all_windows())
      if (w.alive && (id == 0 || SDL_GetWindowID(native(w)) == id)) return &w;
    return nullptr;
  }
};

WindowSource& sdl_window_source() {
  // Built on the first call and the same object ever after, which is what lets sdl_window compare
  // addresses.
  static SdlWindowSource source;
  return source;
}

}  // namespace plat
