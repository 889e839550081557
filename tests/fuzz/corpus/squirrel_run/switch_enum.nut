enum Color { Red, Green = 5, Blue }
const LIMIT = 3;
function name(c) {
  switch (c) {
    case Color.Red: return "red";
    case Color.Green: return "green";
    case LIMIT: return "limit";
    default: return "other";
  }
}
local s = name(0) + name(5) + name(3) + name(Color.Blue);
local t = typeof s + typeof 1 + typeof 1.0 + typeof null + typeof [] + typeof {};
local b = 5 & 3 | 8 ^ 2 << 1 >> 1 >>> 1;
local cond = b > 2 ? b % 3 : ~b;
local i = 0; i += 2; i -= 1; i *= 5; i /= 2; i %= 3;
local n = !i || (i && true) in { a = 1 };
