#pragma once
#include <SDL.h>
#include "platform/window/window_msg.h"

namespace plat {

// The SDL window behind a window handle (made with SDL_WINDOW_OPENGL, so the
// device can create its context on it); null for windows of other sources.
SDL_Window* sdl_window(WindowHandle window);

}  // namespace plat
