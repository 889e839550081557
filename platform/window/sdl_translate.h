#pragma once
#include <SDL.h>
#include <vector>
#include "platform/window/window_msg.h"

// SDL events as window messages. Keys carry Windows virtual-key codes (from
// the key's position, so letters and digits do not follow the layout), the
// SDL scancode as their scan code, the extended bit for right-hand
// modifiers, the keypad Enter and the navigation keys, and the repeat bit.
// Alt held without Ctrl, or F10, makes a key message a system one.
namespace plat {

struct SdlTranslateContext {
  WindowHandle window;  // the window the event belongs to
  Point client_size;    // its client size, for the WM_SETCURSOR hit test
  Point cursor_screen;  // where the cursor is on screen (wheel messages carry it)
  bool minimised;
  bool maximised;
};

int vk_from_scancode(SDL_Scancode scancode, bool num_lock);

void translate_sdl_event(const SDL_Event& e, const SdlTranslateContext& c, std::vector<WindowMsg>& out);

}  // namespace plat
