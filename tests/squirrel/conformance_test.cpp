// The language case table: each row is a script and either the text it must
// print or the error it must end with, grouped by chapter of the manual.
#include "sqrun.h"

#include <gtest/gtest.h>

namespace {

// Rows fill this aggregate by position, and all four members have the same type. Reordering the
// members, or swapping two values in a row, therefore still compiles and only shows up as a wrong
// test. A member added at the end would be null in every row that does not set it. The struct owns
// nothing: copying a Case copies four pointers, which stay good because the rows point at string
// literals, and those live as long as the program.
struct Case {
  // This becomes the first part of the test name through case_name, so it is bound by gtest's rule
  // for parameter names: ASCII letters, digits and underscores only. A space or a hyphen here
  // would make gtest reject the name when it registers the tests. It has no effect on how the
  // script runs. Many rows share a chapter, so the text need not be unique; the row index added by
  // case_name keeps the names apart.
  const char* chapter;
  // Escapes pass through two readers, first the C++ compiler and then the script lexer, so a
  // backslash meant for the script is doubled here. The row with '\\n' hands the script '\n',
  // which prints as 10, while a single \n puts a real line break into the script. Such breaks
  // matter to rows that depend on line numbers: print(__LINE__) on two lines gives 1 and then 2,
  // hence "12". Long scripts are split into adjacent literals, which the compiler joins with
  // nothing between them, so each piece must bring its own space or semicolon.
  const char* script;
  // It is compared in full, so nothing may be left out: no newline is expected after a print, two
  // prints of 1 and 2 give "12", and trailing spaces count, as in "0:0 1:10 2:20 ". It applies to
  // failing scripts as well, where it holds what was printed before the error; "" there means that
  // nothing may have been printed. It must never be null, because comparing a std::string with a
  // null char pointer is undefined. The text ends at its first zero byte, so output containing one
  // cannot be expressed.
  const char* output;  // expected print() output
  // The null pointer is what marks success, not an empty text: "" here would demand a failure
  // whose message is empty. Compile errors such as "unfinished string" and run-time errors such as
  // "division by zero" share this member. The wording is pinned down to the operand order. Sorting
  // [1, "a"] expects "comparison between 'string' and 'integer'", although the integer comes first
  // in the array, so a change in the order in which sort hands over its operands would break that
  // row.
  const char* error;   // expected error text; nullptr when the script must succeed
};

// Every row must stand alone. Names such as A, C, f and t come back in row after row with other
// meanings, and gtest can filter, shuffle or shard the tests, so no row may count on what another
// left behind. Many expected values pin 32-bit wraparound: 0xFF00FF00 is 4278255360, and taking
// off 4294967296 leaves -16711936. Others pin how often something runs: with a limit of 3, each of
// two loops tests its condition for 0, 1, 2 and 3, so _cmp is called 8 times. Position in the
// array matters too, because it becomes part of the test name.
const Case kCases[] = {
    // Lexical structure
    {"lexical", "print(0xFF00FF00)", "-16711936", nullptr},
    {"lexical", "print(0x7fffffff + 1)", "-2147483648", nullptr},
    {"lexical", "print(0753)", "491", nullptr},
    {"lexical", "print('a' + 'b')", "195", nullptr},
    {"lexical", "print('\\n' + \" \" + '\\x41' + \" \" + '\\'')", "10 65 39", nullptr},
    {"lexical", "print(\"\\q\")", "", "unrecognised escaper char"},
    {"lexical", "print(1.5e2 + \" \" + 1.e-2 + \" \" + 2.25)", "150 0.01 2.25", nullptr},
    {"lexical", "print(\"a\\tb\\n\\\"q\\\"\\x41\\\\\")", "a\tb\n\"q\"A\\", nullptr},
    {"lexical", "print(@\"C:\\path \"\"quoted\"\"\nnext\")", "C:\\path \"quoted\"\nnext", nullptr},
    {"lexical", "// line\n# hash\n/* block\n */ print(1)", "1", nullptr},
    {"lexical", "print(__LINE__)\nprint(__LINE__)", "12", nullptr},
    {"lexical", "print(\"abc", "", "unfinished string"},
    {"lexical", "print(0x123456789)", "", "too many digits for an Hex number"},
    {"lexical", "local a = 1 local b = 2", "", "end of statement expected (; or lf)"},
    {"lexical", "local s = \"\\u00e9\\u20AC\\U0001F600\"; print(s.len() + \" \" + s[0] + \" \" + s[5])", "9 -61 -16",
     nullptr},
    // The manual is silent on \\u in a character constant: it is the code point.
    {"lexical", "print('\\u20ac' + \" \" + \"\\u41!\")", "8364 A!", nullptr},

    // Data types
    {"datatypes", "print(typeof 1 + typeof 1.0 + typeof \"\" + typeof null + typeof true)",
     "integerfloatstringnullbool", nullptr},
    {"datatypes", "print(typeof {} + typeof [] + typeof print + typeof function(){})", "tablearrayfunctionfunction",
     nullptr},
    {"datatypes", "class C {} print(typeof C + typeof C())", "classinstance", nullptr},
    {"datatypes", "print(0.1)", "0.1", nullptr},
    {"datatypes", "print(1.0)", "1", nullptr},
    {"datatypes", "print((0.1).tostring().len() > 0)", "true", nullptr},
    {"datatypes", "print(16777217.0 == 16777216.0)", "true", nullptr},

    // Arithmetic and comparison
    {"expressions", "print(7 / 2 + \" \" + -7 / 2 + \" \" + 7 % -3 + \" \" + -7 % 3)", "3 -3 1 -1", nullptr},
    {"expressions", "print(7 / 2.0)", "3.5", nullptr},
    {"expressions", "print(1 / 0)", "", "division by zero"},
    {"expressions", "print(1 % 0)", "", "modulo by zero"},
    {"expressions", "print(1.0 / 0 > 1e30)", "true", nullptr},
    {"expressions", "print(2147483647 * 2)", "-2", nullptr},
    {"expressions", "print(-2147483647 - 1 - 1)", "2147483647", nullptr},
    {"expressions", "print((-2147483647 - 1) / -1)", "-2147483648", nullptr},
    {"expressions", "print(1 + \"a\" + 2.5 + null + true)", "1a2.5nulltrue", nullptr},
    {"expressions", "print({} + 1)", "", "arith op + on between 'table' and 'integer'"},
    {"expressions", "print([] - 1)", "", "arith op - on between 'array' and 'integer'"},
    {"expressions", "print(\"abc\" - 1)", "", "arith op - on between 'string' and 'integer'"},
    {"expressions", "local s = \"abc\"; s--", "", "arith op - on between 'string' and 'integer'"},
    {"expressions",
     "class V { function _sub(o) { return \"sub \" + o } function _add(o) { return \"add \" + o } } "
     "local v = V(); print((v - 3) + \", \" + (v + 3) + \", \" + (v - -2))",
     "sub 3, add 3, sub -2", nullptr},
    {"expressions", "print(3 == 3.0)", "true", nullptr},
    {"expressions", "print(null == false)", "false", nullptr},
    {"expressions", "print(\"abc\" < \"abd\")", "true", nullptr},
    {"expressions", "print(1 < \"a\")", "", "comparison between 'integer' and 'string'"},
    {"expressions", "local v = 2.5; local r = \"\"; if (v < 3) r += \"a\"; if (v >= 3) r += \"b\"; print(r + (v > 2))",
     "atrue", nullptr},
    {"expressions", "local s = \"x\"; if (s < 1) print(1)", "", "comparison between 'string' and 'integer'"},
    {"expressions", "print((1 <=> 2) + \" \" + (2 <=> 2) + \" \" + (\"b\" <=> \"a\"))", "-1 0 1", nullptr},
    {"expressions", "print(5 & 3 | 8 ^ 1)", "9", nullptr},
    {"expressions", "print((-16 >> 2) + \" \" + (-16 >>> 28) + \" \" + (1 << 31))", "-4 15 -2147483648", nullptr},
    {"expressions", "print(1.5 & 1)", "", "bitwise op between 'float' and 'integer'"},
    {"expressions", "print(~5)", "-6", nullptr},
    {"expressions", "print(1 + 2 * 3 - 4 / 2)", "5", nullptr},
    {"expressions", "print(1 < 2 == true)", "true", nullptr},
    {"expressions", "print(null || \"x\")", "x", nullptr},
    {"expressions", "print(0 && 1)", "0", nullptr},
    {"expressions", "local n = 0; function f() { ::n <- 1; return true; } print(false && f()); print(n)", "false0",
     nullptr},
    {"expressions", "print(!0 + \" \" + !\"\" + \" \" + !null)", "true false true", nullptr},
    {"expressions", "print(1 ? \"a\" : \"b\")", "a", nullptr},
    {"expressions", "local k; local a = (k = 1, k + 2); print(a)", "3", nullptr},
    {"expressions", "local t = {a = 1}; print((\"a\" in t) + \" \" + (\"b\" in t))", "true false", nullptr},
    {"expressions", "local a = [1]; print((0 in a) + \" \" + (1 in a))", "true false", nullptr},
    {"expressions", "local x = 5; x += 2; x -= 1; x *= 3; x /= 2; x %= 5; print(x)", "4", nullptr},
    {"expressions", "local i = 1; local j = i++; local k = ++i; print(i + \" \" + j + \" \" + k)", "3 1 3", nullptr},
    {"expressions", "local t = {v = 1}; t.v++; ++t.v; t.v += 10; print(t.v)", "13", nullptr},
    {"expressions", "local a = [1, 2]; a[1] += 5; print(a[1])", "7", nullptr},

    // Tables
    {"tables", "local t = {}; t.x = 1", "", "the index 'x' does not exist"},
    {"tables", "local t = {}; t.x <- 1; t.x = 2; print(t.x)", "2", nullptr},
    {"tables", "local t = {}; print(t.y)", "", "the index 'y' does not exist"},
    // The manual leaves the iteration order open: tables keep insertion order.
    {"tables", "local t = {b = 1, a = 2, c = 3}; t.z <- 4; foreach (k, v in t) print(k + v)", "b1a2c3z4", nullptr},
    {"tables", "local t = {a = 1, b = 2}; delete t.a; t.a <- 3; foreach (k, v in t) print(k)", "ba", nullptr},
    {"tables", "local t = {[1] = \"one\", [\"k\"] = 2}; print(t[1] + t.k)", "one2", nullptr},
    {"tables", "local t = {\"id\": 1, \"name\": \"Foo\"}; print(t.name + t.id)", "Foo1", nullptr},
    {"tables", "local t = {a = 1}; print(t.len() + \" \" + t.rawget(\"a\") + \" \" + t.rawin(\"a\"))", "1 1 true",
     nullptr},
    {"tables", "local t = {}; t[null] <- 1", "", "null cannot be used as index"},
    {"tables", "local t = {a = 1}; print(delete t.a); print(t.len())", "10", nullptr},
    {"tables", "local t = {a = 1, b = 2}; print(t.keys().len() + t.values()[1])", "4", nullptr},
    {"tables", "local t = {x = 1}; local c = clone t; c.x = 2; print(t.x + \" \" + c.x)", "1 2", nullptr},

    // Arrays
    {"arrays", "local a = [1, 2, 3]; a.append(4); a.push(5); print(a.len() + \" \" + a.top())", "5 5", nullptr},
    {"arrays", "local a = [1, 2, 3]; print(a[3])", "", "the index '3' does not exist"},
    {"arrays", "local a = [1, 2, 3]; a[5] = 1", "", "the index '5' does not exist"},
    {"arrays", "local a = array(3, 0); a[1] = 5; foreach (v in a) print(v)", "050", nullptr},
    {"arrays", "local a = [3, 1, 2]; a.sort(); print(a[0] + \"\" + a[1] + a[2])", "123", nullptr},
    {"arrays", "local a = [3, 1, 2]; a.sort(@(x, y) y <=> x); print(a[0] + \"\" + a[1] + a[2])", "321", nullptr},
    {"arrays", "local a = [1, \"a\"]; a.sort()", "", "comparison between 'string' and 'integer'"},
    {"arrays", "local a = [1, 2, 3, 4]; print(a.slice(1, -1).len() + \" \" + a.slice(2)[0])", "2 3", nullptr},
    {"arrays", "local a = [1, 2, 3]; print(a.map(@(x) x * 2)[2] + \" \" + a.reduce(@(p, c) p + c))", "6 6", nullptr},
    {"arrays", "local a = [1, 2, 3, 4]; print(a.filter(@(i, v) v % 2 == 0).len() + \" \" + a.find(3))", "2 2", nullptr},
    {"arrays", "local a = [1, 2, 3]; a.insert(0, 9); a.remove(1); a.reverse(); print(a[0] + \"\" + a[2])", "39",
     nullptr},
    {"arrays", "local a = []; a.pop()", "", "pop on a empty array"},
    {"arrays", "array(2000000000)", "", "array size too big"},
    {"arrays", "[].resize(-1)", "", "negative size"},
    {"arrays", "local a = [1]; a.resize(3, 7); print(a[2] + a.len())", "10", nullptr},
    {"arrays", "local a = [[1, 2, 3], [4, 5, 6]]; print(a[1][2])", "6", nullptr},

    // Strings
    {"strings", "print(\"hello\".len() + \" \" + \"hello\".slice(1, 3) + \" \" + \"hello\".find(\"l\"))", "5 el 2",
     nullptr},
    {"strings", "print(\"AbC\".tolower() + \"AbC\".toupper())", "abcABC", nullptr},
    {"strings", "print(\"12\".tointeger() + 1 + \" \" + \"1.5\".tofloat() * 2)", "13 3", nullptr},
    {"strings", "print(\"abc\"[1])", "98", nullptr},
    {"strings", "print((1e20).tointeger() + \" \" + (-1e20).tointeger())", "2147483647 -2147483648", nullptr},
    {"strings", "print((65).tochar() + 3.7.tointeger() + (-3.7).tointeger() + (2).tofloat())", "A3-32", nullptr},
    {"strings", "local s = \"\"; foreach (c in \"ab\") s += c.tochar() + \".\"; print(s)", "a.b.", nullptr},
    {"strings", "print(\"a\" == \"a\" && \"a\" + \"b\" == \"ab\")", "true", nullptr},
    {"strings", "\"\".slice.call(1, 0)", "", "parameter 0 has an invalid type 'integer'"},
    {"strings", "(1).tofloat.call(\"x\")", "", "parameter 0 has an invalid type 'string'"},

    // Statements
    {"statements", "if (0) print(\"a\"); else if (null) print(\"b\"); else print(\"c\")", "c", nullptr},
    {"statements", "local i = 0; while (i < 3) { print(i); i++ }", "012", nullptr},
    {"statements", "local i = 5; do { print(i); } while (i < 3)", "5", nullptr},
    {"statements", "for (local i = 0; i < 5; i++) { if (i == 1) continue; if (i == 4) break; print(i) }", "023",
     nullptr},
    {"statements", "for (local i = 0, j = 10; i < j; i += 4, j--) print(i + \",\")", "0,4,", nullptr},
    {"statements", "foreach (i, v in [\"a\", \"b\"]) print(i + v)", "0a1b", nullptr},
    {"statements",
     "local f = function(x) { switch (x) { case 1: return \"one\"; case \"s\": return \"str\"; default: return "
     "\"other\"; } }; print(f(1) + f(\"s\") + f(2))",
     "onestrother", nullptr},
    {"statements", "switch (2) { case 1: print(1); case 2: print(2); case 3: print(3); break; case 4: print(4) }", "23",
     nullptr},
    {"statements", "for (local i = 0; i < 3; i++) { switch (i) { case 1: continue; } print(i) }", "02", nullptr},
    {"statements",
     "local r = 0; foreach (a in [1, 2]) foreach (b in [10, 20]) { if (b == 20) break; r += a * b; } print(r)", "30",
     nullptr},
    {"statements", "break", "", "'break' has to be in a loop block"},
    {"statements", "local x = 1; { local x = 2; print(x) } print(x)", "21", nullptr},
    {"statements", "try { throw \"e1\" } catch (e) { print(e) }", "e1", nullptr},
    {"statements", "try { throw {code = 5} } catch (e) { print(e.code) }", "5", nullptr},
    {"statements",
     "function f() { throw \"deep\" } function g() { f() } try { g() } catch (e) { print(e) } print(\"!\")", "deep!",
     nullptr},
    {"statements", "for (local i = 0; i < 3; i++) { try { if (i == 1) break; } catch (e) {} print(i) } print(\"x\")",
     "0x", nullptr},
    {"statements", "try { try { throw 1 } catch (e) { throw e + 1 } } catch (e) { print(e) }", "2", nullptr},
    {"statements", "throw \"uncaught\"", "", "uncaught"},
    {"statements", "local x = 1 2", "", "end of statement expected (; or lf)"},
    // A loop condition runs once per turn and once more to leave, wherever it is placed.
    {"statements",
     "::calls <- 0; class C { n = 0; constructor(x) { n = x } function _cmp(o) { ::calls++; return n - o.n } } "
     "local lim = C(3), c = 0; for (local i = C(0); i < lim; i = C(i.n + 1)) c++; "
     "local j = C(0); while (j < lim) j = C(j.n + 1); print(c + \" \" + ::calls)",
     "3 8", nullptr},
    {"statements", "local k = 3, s = \"\"; while (k) { s += k; k-- } print(s)", "321", nullptr},
    {"statements",
     "local s = \"\"; for (local i = 0; i < 6; i++) { if (i == 1) continue; if (i == 4) break; s += i } "
     "local n = 0; while (n < 5) { n++; if (n == 2) continue; s += n } print(s)",
     "0231345", nullptr},
    {"statements", "local s = \"\"; for (local x = 0.5; x < 2; x += 0.5) s += x + \",\"; print(s)", "0.5,1,1.5,",
     nullptr},

    // Functions
    {"functions", "function f(a, b) { return a + b } print(f(1, 2))", "3", nullptr},
    {"functions", "function f(a, b) { return a } f(1)", "", "wrong number of parameters"},
    {"functions", "function f(a) { return a } f(1, 2)", "", "wrong number of parameters"},
    {"functions", "function f(a, b = 2, c = 3) { return a + b + c } print(f(1) + \" \" + f(1, 10))", "6 14", nullptr},
    {"functions", "function f(...) { return vargv.len() } print(f() + \" \" + f(1, 2, 3))", "0 3", nullptr},
    {"functions", "function f(a, ...) { local s = a; foreach (v in vargv) s += v; return s } print(f(1, 2, 3))", "6",
     nullptr},
    {"functions", "local x = 1; local f = function() { return x }; x = 2; print(f())", "2", nullptr},
    {"functions",
     "local function counter() { local n = 0; return function() { return ++n } } local c = counter(); "
     "c(); print(c())",
     "2", nullptr},
    {"functions",
     "local fs = []; for (local i = 0; i < 3; i++) { local j = i; fs.append(function() { return j }) } "
     "print(fs[0]() + \"\" + fs[2]())",
     "02", nullptr},
    {"functions", "local x = 1; function setx() { x = 5 } setx(); print(x)", "5", nullptr},
    {"functions", "local mul = @(a, b) a * b; print(mul(3, 4))", "12", nullptr},
    {"functions", "local a = [@(v) v + 1, @(v) v * 2]; print(a.len() + \" \" + a[0](5) + \" \" + a[1](5))", "2 6 10",
     nullptr},
    {"functions", "function f(g, x) { return g(x) + x } print(f(@(x) x * 10, 1))", "11", nullptr},
    {"functions", "print([1, 2, 3].reduce(@(p, c) p + c, 10))", "16", nullptr},
    {"functions", "function twice(x) return x * 2; print(twice(4))", "8", nullptr},
    {"functions", "local t = {function half(x) return x / 2}; print(t.half(8))", "4", nullptr},
    {"functions",
     "class C { v = 0 } function C::constructor(x) { v = x } function C::get() return v; print(C(3).get())", "3",
     nullptr},
    {"functions", "function f() { return \"outer\" } local function f() { return f() + \"!\" } print(f())", "outer!",
     nullptr},
    {"functions", "local function fact(n) { return n <= 1 ? 1 : n * fact(n - 1) } fact(3)", "",
     "the index 'fact' does not exist"},
    {"functions", "function g() { return getstackinfos(2).func } function f() { local r = g(); return r } print(f())",
     "f", nullptr},
    {"functions", "function g() { return getstackinfos(2).func } function f() { return g() } print(f())", "main",
     nullptr},
    {"functions", "local env = {k = 5}; local f = function[env]() { return k }; print(f())", "5", nullptr},
    {"functions", "local env = {k = 6}; local function f[env](x) { return this.k + x } print(f(1))", "7", nullptr},
    {"functions", "local env = {k = 7}; function g[env]() { return k } print(g())", "7", nullptr},
    {"functions", "local e = {}; local f = function[e]() { return this }; e = null; print(f())", "null", nullptr},
    {"functions", "local f = (@() this).bindenv({}); print(f())", "null", nullptr},
    {"functions", "local f = function[1]() {}", "", "invalid environment"},
    {"functions", "function test(a, b) { return this.k + a + b } print(rawcall(test, {k = 1}, 2, 3))", "6", nullptr},
    {"functions", "class C { function _call(s) { return 1 } } print(C()()); rawcall(C(), null)", "1",
     "attempt to call 'instance'"},
    {"functions", "function test() { return {x = 0, y = 0} } local r = test() { x = 10, y = 20 }; print(r.x + r.y)",
     "30", nullptr},
    {"functions",
     "class V { x = 0; y = 0 } class E { pos = null; dir = null } "
     "local e = E() {\n pos = V() { x = 1, y = 2 }\n dir = V() { y = 3 }\n}; print(e.pos.x + \"\" + e.pos.y + e.dir.y)",
     "123", nullptr},
    {"functions", "function test() { return {x = 0} } test() { z = 1 }", "", "the index 'z' does not exist"},
    {"functions", "function fact(n) { return n <= 1 ? 1 : n * fact(n - 1) } print(fact(10))", "3628800", nullptr},
    {"functions", "function f(n) { return n + f(n - 1) } f(1)", "", "stack overflow"},
    {"functions", "function loopy(n) { if (n > 0) return loopy(n - 1); return \"done\" } print(loopy(100000))", "done",
     nullptr},
    {"functions",
     "function a(n) { if (n == 0) return \"even\"; return b(n - 1) } function b(n) { if (n == 0) return "
     "\"odd\"; return a(n - 1) } print(a(50001))",
     "odd", nullptr},
    {"functions", "function t(n) { try { return n > 0 ? t(n - 1) : \"x\" } catch (e) { return e } } print(t(100))", "x",
     nullptr},
    {"functions", "local t = {v = 7, get = function() { return v }}; print(t.get())", "7", nullptr},
    {"functions", "local t = {v = 7}; function t::get() { return this.v } print(t.get())", "7", nullptr},
    {"functions", "function f() { return this.k } print(f.call({k = 3}) + \" \" + f.acall([{k = 4}]))", "3 4", nullptr},
    {"functions", "function f() { return k } local env = {k = 9}; local g = f.bindenv(env); print(g())", "9", nullptr},
    {"functions", "local x = null; x()", "", "attempt to call 'null'"},
    {"functions",
     "seterrorhandler(function(e) { ::print(\"h:\" + e + \" \") }); function f() { throw \"x\" } "
     "try { f.call(this) } catch (e) { print(\"c:\" + e + \" \") } "
     "try { f.acall([this]) } catch (e) { print(\"c:\" + e + \" \") }",
     "h:x c:x h:x c:x ", nullptr},
    {"functions",
     "seterrorhandler(function(e) { ::print(\"h:\" + e + \" \") }); function f() { throw \"x\" } "
     "function g() { return [1].map(@(v) f()) } try { g.call(this) } catch (e) { print(\"c:\" + e + \" \") } "
     "function h() { try { f() } catch (e) { return \"in \" + e } } print(h.call(this))",
     "h:x c:x in x", nullptr},
    {"functions",
     "seterrorhandler(function(e) { ::print(\"h:\" + e + \" \") }); function f() { throw \"x\" } "
     "try { f.pcall(this) } catch (e) { print(\"c:\" + e + \" \") } "
     "try { f.pacall([this]) } catch (e) { print(\"c:\" + e + \" \") } try { f() } catch (e) { print(\"c:\" + e) }",
     "c:x c:x c:x", nullptr},
    // The manual is silent on callbacks and metamethods that natives call: a script trap
    // further out keeps their errors from the handler, as it does for script calls.
    {"functions",
     "seterrorhandler(function(e) { ::print(\"h:\" + e + \" \") }); class C { function _get(k) { throw \"g\" } } "
     "try { [2, 1].sort(function(a, b) { throw \"s\" }) } catch (e) { print(\"c:\" + e + \" \") } "
     "try { C().x } catch (e) { print(\"c:\" + e) }",
     "c:s c:g", nullptr},
    {"functions",
     "seterrorhandler(function(e) { ::print(\"h:\" + e + \" \") }); function f() { return [1].map(@(v) ::g()) } "
     "function g() { throw \"x\" } try { f.pcall(this) } catch (e) { print(\"c:\" + e + \" \") } "
     "try { [1].map(@(v) f.pcall(this)) } catch (e) { print(\"c:\" + e) }",
     "c:x c:x", nullptr},
    {"functions", "g <- 5; print(g); print(::g)", "55", nullptr},
    {"functions", "print(undefined_name)", "", "the index 'undefined_name' does not exist"},
    {"functions", "local c = compilestring(\"return 1 + 2\"); print(c())", "3", nullptr},

    // Classes
    {"classes", "class A { x = 1; function get() { return x } } local a = A(); a.x = 5; print(a.get())", "5", nullptr},
    {"classes", "class A { constructor(v) { x = v } x = null } print(A(3).x)", "3", nullptr},
    {"classes", "class A { static s = 10; function f() { return s } } print(A.s + A().f())", "20", nullptr},
    {"classes",
     "class A { function name() { return \"A\" } function hi() { return \"hi \" + name() } } class B extends A { "
     "function name() { return \"B\" } } print(B().hi())",
     "hi B", nullptr},
    {"classes",
     "class A { v = 0; constructor(x) { v = x } } class B extends A { constructor(x) { base.constructor(x * 2) } } "
     "print(B(4).v)",
     "8", nullptr},
    {"classes",
     "class A { function f() { return 1 } } class B extends A { function f() { return base.f() + 1 } } "
     "print(B().f())",
     "2", nullptr},
    {"classes", "class A {} class B extends A {} local b = B(); print((b instanceof A) + \" \" + (A() instanceof B))",
     "true false", nullptr},
    {"classes", "class A {} local a = A(); a.nope = 1", "", "the index 'nope' does not exist"},
    {"classes", "class A {} A.x <- 1; local a = A(); print(a.x); A.y <- 2", "1",
     "trying to modify a class that has already been instantiated"},
    {"classes", "class A { x = 1 } local a = A(); A.rawset(\"y\", 2)", "",
     "trying to modify a class that has already been instantiated"},
    {"classes",
     "class A { function f() { return 1 } } local a = A(); A.g <- function() { return 2 }; "
     "A.f <- function() { return 3 }; A.h <- @() 4; print(a.g() + \" \" + a.f() + \" \" + A().h())",
     "2 3 4", nullptr},
    {"classes", "class A { static K = 1 } print(A.K); A.K = 2", "1", "static members are read-only"},
    // The manual makes only assignment to a static an error: `<-` still redeclares it.
    {"classes", "class A { static K = 1 } local a = A(); A.K <- 2; print(A.K + a.K)", "4", nullptr},
    {"classes", "class A { static K = 1; function f() { return K } } local a = A(); print(a.f()); A.K = 2", "1",
     "static members are read-only"},
    {"classes", "class A { x = [] } local a = A(), b = A(); a.x.append(1); print(b.x.len())", "1", nullptr},
    {"classes", "class A { x = 1 } local a = A(); local b = clone a; b.x = 2; print(a.x + \" \" + b.x)", "1 2",
     nullptr},
    {"classes", "class A { x = 3 } print(A().getclass() == A)", "true", nullptr},
    {"classes",
     "class A </ tag = \"t\" /> { </ doc = \"d\" /> m = 1 } print(A.getattributes(null).tag + "
     "A.getattributes(\"m\").doc)",
     "td", nullptr},
    {"classes", "local ns = {}; class ns.K { v = 2 } print(ns.K().v)", "2", nullptr},
    {"classes", "class A {} A(1)", "", "wrong number of parameters"},
    {"classes", "local x = 5; class A extends x {}", "", "trying to inherit from a integer"},

    // Metamethods
    {"metamethods",
     "class V { x = 0; constructor(a) { x = a } function _add(o) { return V(x + o.x) } function _sub(o) { return "
     "V(x - o.x) } function _mul(o) { return V(x * o) } function _div(o) { return V(x / o) } function _unm() { "
     "return V(-x) } function _modulo(o) { return V(x % o) } } local r = -((V(3) + V(4) - V(1)) * 4 / 2 % 5); "
     "print(r.x)",
     "-2", nullptr},
    {"metamethods", "class V { function _get(k) { return k * 2 } } print(V()[21])", "42", nullptr},
    {"metamethods", "class V { function _get(k) { throw null } } V().zz", "", "the index 'zz' does not exist"},
    {"metamethods",
     "class V { last = null; function _set(k, v) { last = k + \"=\" + v } } local o = V(); o.q = 1; "
     "print(o.last)",
     "q=1", nullptr},
    {"metamethods",
     "class V { v = 1; function _get(k) { return 10 } function _set(k, x) { v = x } } local o = V(); "
     "o[0] += 5; print(o.v)",
     "15", nullptr},
    {"metamethods",
     "class C { n = 0; constructor(x) { n = x } function _cmp(o) { return n - o.n } } print((C(1) < "
     "C(2)) + \" \" + (C(3) <=> C(2)))",
     "true 1", nullptr},
    {"metamethods", "class C { function _tostring() { return \"C!\" } } print(\"\" + C())", "C!", nullptr},
    {"metamethods", "class C { function _typeof() { return \"custom\" } } print(typeof C() + \" \" + type(C()))",
     "custom instance", nullptr},
    {"metamethods", "class C { function _call(self, a) { return a + 1 } } local c = C(); print(c(41))", "42", nullptr},
    {"metamethods",
     "class C { c = 0; function _cloned(o) { c = 1 } } local a = C(); print(a.c + \" \" + (clone "
     "a).c)",
     "0 1", nullptr},
    {"metamethods",
     "class C { function _nexti(p) { return p == null ? 0 : (p < 2 ? p + 1 : null) } function _get(i) "
     "{ return i * 10 } } foreach (k, v in C()) print(k + \":\" + v + \" \")",
     "0:0 1:10 2:20 ", nullptr},
    {"metamethods", "local d = { _get = function(k) { return \"d_\" + k } }; local t = {}.setdelegate(d); print(t.foo)",
     "d_foo", nullptr},
    {"metamethods",
     "local d = { _newslot = function(k, v) { ::print(\"new \" + k) } }; local t = {}.setdelegate(d); "
     "t.a <- 1; print(t.len())",
     "new a0", nullptr},
    {"metamethods",
     "local d = { _delslot = function(k) { ::print(\"del \" + k) } }; local t = {}.setdelegate(d); "
     "delete t.q",
     "del q", nullptr},
    {"metamethods", "class B { function _inherited(attr) { ::print(\"inherited\") } } class D extends B {}",
     "inherited", nullptr},
    {"metamethods",
     "class B { function _newmember(k, v, a, s) { ::print(k + \" \") } } class D extends B { x = 1; "
     "function f() {} }",
     "x f ", nullptr},
    {"metamethods", "class R { function _tostring() { return \"\" + this } } print(\"\" + R())", "", "stack overflow"},
    {"metamethods", "class Rec { constructor() { Rec() } } Rec()", "", "stack overflow"},
    {"metamethods",
     "local a = [3, 1, 2]; a.sort(function(x, y) { a.clear(); collectgarbage(); return x <=> y }); "
     "print(a.len())",
     "3", nullptr},
    {"delegation",
     "local par = {greet = function() { return \"hi \" + name }}; local t = {name = \"t\"}; "
     "t.setdelegate(par); print(t.greet() + \" \" + (t.getdelegate() == par))",
     "hi t true", nullptr},
    {"delegation", "local d = {x = 1}; local t = {}.setdelegate(d); t.x = 5; print(d.x + \" \" + t.rawin(\"x\"))",
     "5 false", nullptr},
    {"delegation",
     "local d = {x = 1, _set = function(k, v) { ::print(\"set \" + k + \" \") }}; local t = {}.setdelegate(d); "
     "t.x = 2; t.y = 3; print(d.x)",
     "set y 2", nullptr},
    {"delegation",
     "local d = {_delslot = function(k) { ::print(\"del \" + k + \" \"); return 0 }}; "
     "local t = {a = 1}.setdelegate(d); delete t.a; print(t.len() + \" \" + t.rawdelete(\"a\") + t.len())",
     "del a 1 10", nullptr},
    {"delegation",
     "g <- \"root\"; class C { function _get(k) { if (k == \"v\") return \"got v\"; throw null } "
     "function f() { return v + \" \" + g } } print(C().f())",
     "got v root", nullptr},
    {"delegation", "class C { function _get(k) { throw \"no \" + k } function f() { return g } } C().f()", "", "no g"},
    {"delegation",
     "local d = {_get = function(k) { return \"d.\" + k }}; local t = {}.setdelegate(d); "
     "t.f <- function() { return zz }; print(t.f())",
     "d.zz", nullptr},

    // Generators
    {"generators",
     "function geny(n) { for (local i = 1; i <= n; i += 1) yield i; return null } local g = geny(3); "
     "local x; while (x = resume g) print(x)",
     "123", nullptr},
    {"generators",
     "function gen() { yield \"a\"; yield \"b\"; return \"ignored\" } foreach (i, v in gen()) print(i + v)", "0a1b",
     nullptr},
    {"generators",
     "function gen() { yield 1 } local g = gen(); print(g.getstatus()); resume g; resume g; "
     "print(g.getstatus()); resume g",
     "suspendeddead", "resuming dead generator"},
    {"generators",
     "function gen() { local k = 10; try { yield k; throw \"in\" } catch (e) { yield e + k } } "
     "local g = gen(); print(resume g); print(resume g)",
     "10in10", nullptr},
    {"generators",
     "function gen() { yield 1; throw \"boom\" } local g = gen(); resume g; try { resume g } catch "
     "(e) { print(e + g.getstatus()) }",
     "boomdead", nullptr},
    {"generators", "function gen(a, b = 5) { yield a + b } print(resume gen(1))", "6", nullptr},
    {"generators", "resume 5", "", "trying to resume a 'integer', only generators can be resumed"},
    {"generators",
     "function outer() { foreach (v in inner()) print(v) } function inner() { yield 1; yield 2 } "
     "outer(); print(typeof inner())",
     "12generator", nullptr},
    {"generators",
     "class C { function gen() { yield this } } local c = C(); local g = c.gen(); "
     "local w = c.weakref(); c = null; print(w.ref() == null); print(typeof resume g)",
     "truenull", nullptr},
    {"generators",
     "class C { v = 7; function gen() { yield v; yield v + 1 } } local c = C(); local g = c.gen(); "
     "print(resume g); print(resume g)",
     "78", nullptr},

    // Threads
    {"threads",
     "function co(a, b) { print(a + b); local r = ::suspend(\"s1\"); print(r); r = ::suspend(\"s2\"); "
     "print(r); return \"done\" } local t = ::newthread(co); print(t.getstatus()); print(t.call(\"x\", \"y\")); "
     "print(t.getstatus()); print(t.wakeup(\"w1\")); print(t.wakeup(\"w2\")); print(t.getstatus())",
     "idlexys1suspendedw1s2w2doneidle", nullptr},
    {"threads",
     "function inner(x) { return ::suspend(x) * 2 } function body() { local s = 0; "
     "for (local i = 0; i < 3; i++) s += inner(i); return s } local t = newthread(body); "
     "local v = t.call(); while (t.getstatus() == \"suspended\") v = t.wakeup(v + 1); print(v)",
     "12", nullptr},
    {"threads",
     "function s1() { suspend(1); return s2() } function s2() { suspend(2); return s1() } "
     "local t = newthread(s1); local r = \"\" + t.call(); for (local i = 0; i < 5000; i++) r = t.wakeup(); print(r)",
     "1", nullptr},
    {"threads",
     "local t = newthread(function() { suspend(); throw \"bad\" }); t.call(); "
     "try { t.wakeup() } catch (e) { print(e + t.getstatus()) }",
     "badidle", nullptr},
    {"threads",
     "local t = newthread(function() { try { suspend(1) } catch (e) { return \"caught \" + e } }); "
     "t.call(); print(t.wakeupthrow(\"x\"))",
     "caught x", nullptr},
    {"threads",
     "local t = newthread(function() { print(getroottable() == ::getroottable()); "
     "print(::t.getstatus()); ::t = null }); ::t <- t; t.call(); print(typeof t)",
     "truerunningthread", nullptr},
    {"threads",
     "function waiter(n) { local here = n * 2; suspend() } local t = newthread(waiter); t.call(4); "
     "local i = t.getstackinfos(0); print(i.func + i.line + i.locals.here + (t.getstackinfos(1) == null))",
     "waiter18true", nullptr},
    {"threads", "function nest(d) { return newthread(nest).call(d + 1) } nest(0)", "", "stack overflow"},
    {"threads", "print(newthread(print).tostring().slice(0, 9))", "(thread :", nullptr},
    {"threads",
     "local t = newthread(function() { seterrorhandler(function(e) { print(\"h:\" + e) }); suspend(); "
     "throw \"x\" }); t.call(); try { t.wakeup() } catch (e) { print(\" c:\" + e) }",
     "h:x c:x", nullptr},
    {"threads", "local t = newthread(function() { return 1 }); t.wakeup()", "", "wrong status"},
    {"threads", "local t = newthread(function() { suspend(); }); t.call(); t.call()", "", "wrong status"},
    {"threads", "local t = newthread(function() { [1].map(function(x) { suspend(x) }) }); t.call()", "",
     "cannot suspend through native calls or metamethods"},
    {"threads",
     "local t = newthread(function() { local g = function() { yield 1; suspend(\"in\"); yield 2 }(); "
     "print(resume g); return resume g }); print(t.call()); print(t.wakeup())",
     "1in2", nullptr},

    // Constants and enumerations
    {"constants", "const A = 5; const S = \"s\"; print(A + S)", "5s", nullptr},
    {"constants", "enum E { a, b, c = 10, d } print(E.a + \" \" + E.b + \" \" + E.d)", "0 1 11", nullptr},
    {"constants", "const N = -3; print(N)", "-3", nullptr},
    {"constants", "enum E { a = 2147483647, b } print(E.b)", "-2147483648", nullptr},
    {"constants", "print(getconsttable().len() >= 0)", "true", nullptr},

    // Weak references
    {"weakrefs", "local t = {}; local w = t.weakref(); print(w.ref() == t); t = null; print(w.ref())", "truenull",
     nullptr},
    {"weakrefs", "local w = (5).weakref(); print(w)", "5", nullptr},
    {"weakrefs",
     "local a = [\"first\"]; local t = {}; t.w <- a.weakref(); local l = [a.weakref()]; "
     "print(t.w[0] + typeof l[0] + typeof t.rawget(\"w\")); a = 123; print(typeof t.w + typeof l[0])",
     "firstarrayarraynullnull", nullptr},
    {"weakrefs",
     "local o = {k = 1}; local t = {w = o.weakref()}; local a = [o.weakref()]; local s = \"\"; "
     "foreach (k, v in t) s += typeof v; foreach (v in a) s += typeof v; print(s)",
     "tabletable", nullptr},
    {"weakrefs",
     "local o = {k = 2}; local a = [o.weakref(), o.weakref(), o.weakref()]; "
     "print(typeof a.top() + a.find(o) + a.map(@(v) v.k)[0] + a.reduce(@(p, c) p + c.k, 0) + a.filter(@(i, v) "
     "v.k)[1].k "
     "+ typeof a.pop() + typeof a.remove(0)); o = null; print(typeof a.top())",
     "table0262tabletablenull", nullptr},
    {"weakrefs",
     "local o = {}; class C { w = null } C.w = o.weakref(); local c = C(); print(typeof C.w + typeof c.w); "
     "c.w = [].weakref(); print(typeof c.w)",
     "tabletablenull", nullptr},
    {"memory", "local l = null; for (local i = 0; i < 300000; i++) l = {next = l}; l = null; print(\"freed\")", "freed",
     nullptr},
    {"memory",
     "local a = {}; a.self <- a; local w = a.weakref(); a = null; print(w.ref() != null); "
     "collectgarbage(); print(w.ref())",
     "truenull", nullptr},
    {"memory",
     "::keep <- {}; local b = {k = ::keep}; ::keep.back <- b; local w = b.weakref(); b = null; "
     "collectgarbage(); print(w.ref().k == ::keep)",
     "true", nullptr},
    {"memory",
     "class N { next = null } local a = N(), b = N(); a.next = b; b.next = a; local w = a.weakref(); "
     "a = b = null; collectgarbage(); print(w.ref())",
     "null", nullptr},
    {"memory", "local a = []; for (local i = 0; i < 300000; i++) a = [a]; a = null; print(\"freed\")", "freed",
     nullptr},
    // A returning frame lets go of what its registers held at once, beside the plain values.
    {"memory",
     "function f() { local n = 1; local t = {}; ::w <- t.weakref(); local x = 2.5; return n } "
     "print(f() + \" \" + ::w)",
     "1 null", nullptr},

    // Built-in functions
    {"builtins", "assert(1 == 1); assert(false, \"bad\")", "", "bad"},
    {"builtins", "assert(null)", "", "assertion failed"},
    {"builtins", "print(type(1) + type(print))", "integerfunction", nullptr},
    {"builtins", "print(getroottable().print == print)", "true", nullptr},
    {"builtins",
     "local nr = {v = \"new\"}; local old = setroottable(nr); local f = function() { return ::v + v }; "
     "::print(getroottable() == nr); setroottable(old); print(f())",
     "truenewnew", nullptr},
    {"builtins",
     "local r = {v = 5}; local f = function() { return ::v * v }; f.setroot(r); print(f() + \" \" + (f.getroot() == "
     "r))",
     "25 true", nullptr},
    // The manual is silent on a closure whose root table is gone: it sees the VM's root table.
    {"builtins", "local f = function() { return ::print }; f.setroot({}); print(f() == print)", "true", nullptr},
    {"builtins", "function f() { return getstackinfos(1).func } print(f())", "f", nullptr},
    {"builtins",
     "local ev = \"\"; function f() {\n return 1\n}\n"
     "setdebughook(function(t, src, line, fn) { ev += t.tochar() + fn + line + \" \" })\nf()\nsetdebughook(null)\n"
     "print(ev)",
     "lmain5 cf1 lf2 rf2 lmain6 ", nullptr},
    {"builtins", "setdebughook(1)", "", "parameter 1 has an invalid type 'integer'"},
    {"builtins", "print(_intsize_ + \" \" + _floatsize_ + \" \" + _charsize_)", "4 4 1", nullptr},

    // Standard libraries
    {"stdmath", "print(floor(2.7) + \" \" + ceil(2.2) + \" \" + abs(-3) + \" \" + fabs(-1.5) + \" \" + pow(2, 10))",
     "2 3 3 1.5 1024", nullptr},
    {"stdmath", "print(sqrt(2) + \" \" + sin(0) + \" \" + cos(0) + \" \" + atan2(1, 1) * 4)", "1.41421 0 1 3.14159",
     nullptr},
    {"stdmath", "srand(5); local a = rand(); srand(5); print(a == rand() && a >= 0 && a <= RAND_MAX)", "true", nullptr},
    {"stdstring", "print(format(\"%s %d 0x%02X %5.2f|%-4s|\", \"x\", 123, 10, 3.14159, \"ab\"))",
     "x 123 0x0A  3.14|ab  |", nullptr},
    {"stdstring", "print(format(\"%d%%\", 50))", "50%", nullptr},
    {"stdstring", "format(\"%0899999999999999999999d\", 1)", "", "width too long"},
    {"stdstring", "format(\"%.99999999999999999999f\", 1.0)", "", "precision too long"},
    {"stdstring", "format(\"%d\")", "", "not enough parameters for the given format string"},
    {"stdstring", "format(\"%s\", 1)", "", "string expected for the specified format"},
    {"stdstring", "print(strip(\"  a b  \") + \"|\" + lstrip(\" a \") + \"|\" + rstrip(\" a \") + \"|\")", "a b|a | a|",
     nullptr},
    {"stdstring",
     "local a = split(\"1.2-3;;4/5\", \".-/;\"); print(a.len() + \" \" + split(\"1.2-3;;4/5\", "
     "\".-/;\", true).len())",
     "6 5", nullptr},
    {"stdstring",
     "print(startswith(\"hello\", \"he\") + \" \" + endswith(\"hello\", \"lo\") + \" \" + "
     "endswith(\"lo\", \"hello\"))",
     "true true false", nullptr},
    {"stdstring", "print(escape(\"a\\n\\\"\"))", "a\\n\\\"", nullptr},
    {"stdstring", "printf(\"%d-%d\", 1, 2)", "1-2", nullptr},
    {"regexp",
     "local ex = regexp(@\"(\\d+) ([a-zA-Z]+)(\\p)\"); local s = \"stuff 123 Test;\"; "
     "foreach (v in ex.capture(s)) print(s.slice(v.begin, v.end) + \"|\")",
     "123 Test;|123|Test|;|", nullptr},
    {"regexp",
     "local ex = regexp(\"[a-zA-Z]+\"); local s = \"123 Test;\"; local r = ex.search(s); "
     "print(s.slice(r.begin, r.end) + \" \" + (ex.search(\"123\") == null))",
     "Test true", nullptr},
    {"regexp",
     "local ex = regexp(\"^a(b|c)*d$\"); print(ex.match(\"abcbd\") + \" \" + ex.match(\"abx\") + \" \" + "
     "ex.match(\"xabd\"))",
     "true false false", nullptr},
    {"regexp",
     "print(regexp(\"a{2,3}\").match(\"aaa\") + \" \" + regexp(\"a{2,3}\").match(\"aaaa\") + \" \" + "
     "regexp(\"(a*)*b\").match(\"aaab\") + \" \" + regexp(\"(?:x)(y)\").subexpcount())",
     "true false true 2", nullptr},
    {"regexp",
     "print(regexp(@\"\\bcat\\b\").search(\"a cat!\").begin + \" \" + regexp(\"[^0-9]+\").search(\"12ab3\").end)",
     "2 4", nullptr},
    {"regexp", "regexp(\"(ab\")", "", "regexp: expected ')'"},
    {"regexp", "local s = \"\"; for (local i = 0; i < 40; i++) s += \"a\"; regexp(\"(a|aa)*c\").search(s)", "",
     "regexp: the match backtracks too much"},
    {"regexp", "regexp(\"*a\")", "", "regexp: nothing to repeat"},
};

// TestWithParam<Case> supplies GetParam and is what allows TEST_P to be used with this class. The
// body is empty because a row needs no set-up beyond its own script. gtest constructs a new object
// for each row, so members added here would start afresh every time, and only statics could carry
// state from one row to the next. The class name ties the test body to the instantiation below;
// both must use it, or the rows would not reach the body.
class Conformance : public testing::TestWithParam<Case> {};

// One body serves the whole table: it fetches the row, runs the script once, compares the output,
// and then lets the error member decide which outcome is required. All checks are EXPECT rather
// than ASSERT, so a first mismatch does not hide the later ones. A script that should print "3"
// but stops early with an error, for instance, reports both the missing output and the error text.
// New behaviour is normally covered by adding a row, not by changing this body, since a change
// here alters what every row means.
TEST_P(Conformance, ScriptGivesExpectedOutputOrError) {
  // gtest keeps the parameter alive while the test runs, so a reference is enough and no copy is
  // needed. GetParam may only be called from within a parameterised test, which is why the row is
  // fetched here and not in code that could run outside one.
  const Case& c = GetParam();
  // The script runs exactly once, and all checks read this one result, so output, success flag and
  // error text belong to the same run. gtest does not isolate rows from each other: if the
  // interpreter crashed here, the whole test process would end and the remaining rows would not
  // run. That matters for the rows that nest 300000 tables or arrays and then drop them, and for
  // those that recurse until "stack overflow". They pass only if the process survives and the
  // script either goes on to print or ends with an ordinary error.
  SqRunResult r = sqrun(c.script);
  // This stands before the branch because it holds for both kinds of row. The row that runs
  // print(A.K) and then A.K = 2 must give "1" and also end with "static members are read-only"; if
  // the check were made only for successful scripts, output lost or added ahead of an error would
  // go unnoticed. The script is added to the message because gtest has no printer for Case and
  // would show the parameter as raw bytes, leaving only the test name to find the row by.
  EXPECT_EQ(r.output, c.output) << c.script;
  // The test is on the pointer, so any non-null text, even an empty one, selects the failing
  // branch. The branch also guards the text comparison below: a row that expects success has a
  // null pointer here, which must not be compared with a string.
  if (c.error) {
    // The flag is checked apart from the text so that a script which wrongly runs to its end is
    // reported as such, and not merely as one with a different message. For print(1 / 0), a result
    // that succeeded fails here, while one that stopped for another reason passes here and fails
    // on the next check.
    EXPECT_FALSE(r.ok) << c.script;
    // The match is on the whole text, not on a part of it, so the runner has to report the bare
    // message: a file name, line number or prefix such as "error:" would break each failing row.
    // For a thrown string the message is that string itself, as in throw "uncaught", which must
    // give "uncaught". Rewording a message in the interpreter means updating the rows that quote
    // it.
    EXPECT_EQ(r.error, c.error) << c.script;
  } else {
    // Only the flag is required here; what the error member holds after a successful run is not
    // checked. It is added to the message because a row that should succeed has no expected text
    // to compare it with, so this is the one place where an unexpected error becomes visible. The
    // script comes first, on its own line or lines, since some scripts contain line breaks. gtest
    // builds the message only when the check fails.
    EXPECT_TRUE(r.ok) << c.script << "\nerror: " << r.error;
  }
}

// gtest calls this once per row while registering the tests, before any script runs. The names it
// returns must be unique within the suite and may hold only ASCII letters, digits and underscores;
// otherwise gtest stops at start-up instead of failing a single test. The signature is fixed by
// INSTANTIATE_TEST_SUITE_P, which needs something callable with the TestParamInfo of the parameter
// type that returns a std::string.
std::string case_name(const testing::TestParamInfo<Case>& info) {
  // The index runs over the whole table and does not restart with each chapter. The sixteen
  // lexical rows become lexical_0 to lexical_15, so the first datatypes row is datatypes_16. A row
  // inserted in the middle therefore renames all rows after it, which matters to anyone who keeps
  // a filter or a list of known failures by name. The chapter is turned into a std::string first
  // because two plain char pointers cannot be added.
  return std::string(info.param.chapter) + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Manual, Conformance, testing::ValuesIn(kCases), case_name);

}  // namespace
