local sum = 0;
for (local i = 0; i < 10; i++) { if (i == 3) continue; sum += i; }
local j = 0;
while (j < 5) { j++; if (j == 4) break; }
do { j--; } while (j > 0);
foreach (k, v in { a = 1, b = 2 }) sum += v;
foreach (v in [1, 2, 3]) sum += v;
function gen() { for (local n = 0; n < 3; n++) yield n; }
foreach (x in gen()) sum += x;
