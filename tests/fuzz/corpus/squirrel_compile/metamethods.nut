class Vec {
  x = 0; y = 0;
  constructor(a, b) { x = a; y = b; }
  function _add(o) { return Vec(x + o.x, y + o.y); }
  function _sub(o) { return Vec(x - o.x, y - o.y); }
  function _mul(s) { return Vec(x * s, y * s); }
  function _div(s) { return Vec(x / s, y / s); }
  function _unm() { return Vec(-x, -y); }
  function _cmp(o) { return x <=> o.x; }
  function _typeof() { return "Vec"; }
  function _tostring() { return "(" + x + "," + y + ")"; }
  function _call(self, k) { return x * k; }
  function _get(k) { if (k == "len2") return x * x + y * y; throw null; }
  function _cloned(orig) { x = orig.x + 1; }
}
local a = Vec(1, 2), b = Vec(3, 4);
local c = (a + b) * 2 - -a;
assert(typeof c == "Vec");
assert(a < b);
local l = a.len2;
local cl = clone a;
local called = a(5);
local str = "" + c;
