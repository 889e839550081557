function counter(start) {
  local n = start;
  return function() { n += 1; return n; };
}
local c = counter(5);
c(); c();
assert(c() == 8);
local env = { k = 3 };
local f = function(x) { return x * k; }.bindenv(env);
assert(f(2) == 6);
local add = @(a, b = 10) a + b;
assert(add(1) == 11 && add(1, 2) == 3);
function vararg(...) { return vargv.len(); }
assert(vararg(1, 2, 3) == 3);
local info = add.getinfos();
local r = add.acall([null, 4, 5]) + add.pcall(1, 1) + add.call(null, 2, 2);
