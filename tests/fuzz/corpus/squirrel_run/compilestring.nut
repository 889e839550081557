local f = compilestring("return 1 + 2;");
assert(f() == 3);
local g = compilestring("local x = vargv[0]; return x * 2;", "named");
local bad = null;
try { compilestring("local = ;"); } catch (e) { bad = e; }
local root = getroottable();
root.newglobal <- 5;
::other <- ::newglobal + 1;
collectgarbage();
