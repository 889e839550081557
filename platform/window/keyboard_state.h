#pragma once
#include <cstdint>
#include "platform/window/window_msg.h"

// The keyboard state array behind get_keyboard_state and get_key_state. It
// changes exactly when a key or button message is dispatched, so a window
// procedure sees the state as of the message it handles.
namespace plat {

void update_keyboard_state(const WindowMsg& msg);
void set_key_toggled(int vk, bool on);
void reset_keyboard_state();
const uint8_t* keyboard_state();

}  // namespace plat
