local ex = regexp(@"(\d+)-(\w+)");
local m = ex.match("12-ab");
local r = ex.search("xx 34-cd yy");
local caps = ex.capture("56-ef");
local n = ex.subexpcount();
local ex2 = regexp("^[a-z]*(foo|bar)?$");
local ok = ex2.match("hellobar");
local bad = null;
try { bad = regexp("(unclosed"); } catch (e) { bad = e; }
