/*
 * Turns a virtual key and a key state into one character by taking one of four paths: Ctrl
 * combinations, letters, keypad digits, or a table of plain and shifted pairs. Zero stands for no
 * character on each path, so out is written only for a nonzero result. Nothing is kept between
 * calls, and the scan code is not consulted.
 */
#include "platform/window/to_ascii.h"
#include "platform/window/vk.h"

namespace plat {

struct ShiftPair {
  int vk;
  char plain, shifted;
};

// Digits are found by their character codes, which are also their virtual-key codes.
static const ShiftPair us_keys[] = {
    {'0', '0', ')'},          {'1', '1', '!'},          {'2', '2', '@'},           {'3', '3', '#'},
    {'4', '4', '$'},          {'5', '5', '%'},          {'6', '6', '^'},           {'7', '7', '&'},
    {'8', '8', '*'},          {'9', '9', '('},          {VK_OEM_1, ';', ':'},      {VK_OEM_PLUS, '=', '+'},
    {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
    {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},     {VK_OEM_5, '\\', '|'},     {VK_OEM_6, ']', '}'},
    {VK_OEM_7, '\'', '"'},    {VK_SPACE, ' ', ' '},     {VK_RETURN, '\r', '\r'},   {VK_BACK, '\b', '\b'},
    {VK_TAB, '\t', '\t'},     {VK_ESCAPE, 27, 27},      {VK_MULTIPLY, '*', '*'},   {VK_ADD, '+', '+'},
    {VK_SUBTRACT, '-', '-'},  {VK_DECIMAL, '.', '.'},   {VK_DIVIDE, '/', '/'},
};

static int control_char(int vk) {
  // A letter gives its place in the alphabet: Ctrl+C is 'C' - 'A' + 1 = 3.
  if (vk >= 'A' && vk <= 'Z') return vk - 'A' + 1;
  switch (vk) {
    case VK_OEM_4: return 27;
    case VK_OEM_5: return 28;
    case VK_OEM_6: return 29;
    case VK_RETURN: return '\n';
    case VK_BACK: return 127;
    case VK_SPACE: return ' ';
    case VK_ESCAPE: return 27;
    default: return 0;
  }
}

int to_ascii(int vk, int scan, const uint8_t state[256], uint16_t* out) {
  bool shift = (state[VK_SHIFT] & 0x80) != 0;
  bool ctrl = (state[VK_CONTROL] & 0x80) != 0;
  bool alt = (state[VK_MENU] & 0x80) != 0;
  // Caps Lock counts by its toggle bit, not by whether the key is held.
  bool caps = (state[VK_CAPITAL] & 0x01) != 0;
  int ch = 0;
  if (ctrl) {
    // Ctrl+Alt is AltGr, which gives nothing on a US layout.
    ch = alt ? 0 : control_char(vk);
  } else if (vk >= 'A' && vk <= 'Z') {
    // Shift and Caps Lock cancel out: with both on, 'A' (65) becomes 65 - 65 + 97 = 97, 'a'.
    ch = shift != caps ? vk : vk - 'A' + 'a';
  } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
    ch = '0' + vk - VK_NUMPAD0;
  } else {
    for (const ShiftPair& k : us_keys)
      if (k.vk == vk) {
        ch = shift ? k.shifted : k.plain;
        break;
      }
  }
  if (!ch) return 0;
  *out = uint16_t(ch);
  return 1;
}

}  // namespace plat
