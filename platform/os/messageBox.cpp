#include "platform/os/plat.h"

#include <SDL.h>
#include <stdlib.h>

namespace plat {

static bool has_display() { return getenv("DISPLAY") || getenv("WAYLAND_DISPLAY"); }

void message_box_error(const char* title, const char* text) {
  title = title ? title : "";
  text = text ? text : "";
  // Tests and headless runs must never wait for a click.
  if (getenv("QUILLMERE_NO_MESSAGE_BOX") || !has_display() ||
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) != 0)
    fprintf(stderr, "[message box] %s: %s\n", title, text);
}

}  // namespace plat
