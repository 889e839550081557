class Shape {
  name = "shape";
  static count = 0;
  constructor(n) { name = n; Shape.count++; }
  function area() { return 0; }
  function _tostring() { return name + ":" + area(); }
}
class Rect extends Shape {
  w = 0; h = 0;
  constructor(w, h) { base.constructor("rect"); this.w = w; this.h = h; }
  function area() { return w * h; }
}
Rect.newmember <- function() { return 1; }
local r = Rect(3, 4);
assert(r.area() == 12);
assert(r instanceof Shape);
local s = r.tostring();
local c = clone r;
c.w = 10;
assert(c.area() == 40 && r.area() == 12);
