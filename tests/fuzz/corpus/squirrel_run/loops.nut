local sum = 0;
for (local i = 0; i < 10; i++) { if (i == 3) continue; sum += i; }
local j = 0;
while (j < 5) { j++; if (j == 4) break; }
do { j--; } while (j > 0);
foreach (k, v in { a = 1, b = 2 }) { sum += v; }
foreach (i, v in [1, 2, 3]) { sum += i * v; }
local abc = "abc";
foreach (c in abc) { sum += c; }
function gen(n) { for (local x = 0; x < n; x++) { yield x; } }
foreach (x in gen(4)) { sum += x; }
local fns = [];
for (local i = 0; i < 3; i++) { local k = i; fns.append(function() { return k; }); }
foreach (f in fns) { sum += f(); }
local s = "";
for (local i = 0; i < 4; i++) { s += format("%d,", i); }
local t = {};
for (local i = 0; i < 20; i++) { t[i] <- i * i; }
foreach (k, v in t) { if (k % 2) { delete t[k]; } }
