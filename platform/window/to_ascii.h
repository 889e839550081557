#pragma once
#include <cstdint>

namespace plat {

// The character a key gives under the keyboard state, for a US layout:
// Shift and Caps Lock for letters, Shift for digits and punctuation, Ctrl
// for the control codes, the keypad's digits and operators. Writes one
// character and returns 1, or returns 0 when the key gives none. There are
// no dead keys and no other layouts.
int to_ascii(int vk, int scan, const uint8_t state[256], uint16_t* out);

}  // namespace plat
