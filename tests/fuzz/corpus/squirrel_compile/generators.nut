function gen(a) {
  yield a;
  yield a + 1;
  return a + 2;
}
local g = gen(10);
local x = resume g;
local y = resume g;
local z = resume g;
assert(x + y + z == 33);
assert(g.getstatus() == "dead");
try { resume g; } catch (e) { local m = e; }
function inner() { yield 1; return 2; }
local h = inner();
resume h;
