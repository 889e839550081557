// Speed of our Squirrel VM on typical script work, each beside the same work
// done in plain C++ in the same run.
#include <benchmark/benchmark.h>
#include <squirrel.h>
#include <sqstdstring.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// A VM holding the compiled script; the benchmark times calls of its `run` function.
class ScriptFixture {
 public:
  // Runs the script's top level once, which defines its functions in the root table, then keeps a
  // handle to `run`. The source must define a function of that name. Compiling happens here,
  // outside the timed loops.
  explicit ScriptFixture(const char* source) {
    v_ = sq_open(1024);
    sq_pushroottable(v_);
    // The library is registered into the table on top of the stack, here the root table. kStrings
    // needs it for format.
    sqstd_register_stringlib(v_);
    sq_pop(v_, 1);
    if (SQ_FAILED(sq_compilebuffer(v_, source, (SQInteger)strlen(source), "bench.nut", SQTrue))) {
      fprintf(stderr, "compile failed\n");
      return;
    }
    sq_pushroottable(v_);
    // The one argument is the root table, which serves as `this`. sq_call removes its arguments
    // but leaves the closure, which the next line pops.
    sq_call(v_, 1, SQFalse, SQTrue);
    sq_pop(v_, 1);
    sq_pushroottable(v_);
    sq_pushstring(v_, "run", -1);
    // Takes the key off the stack and puts the value there. The -2 is the root table, just below
    // the key.
    sq_get(v_, -2);
    sq_getstackobj(v_, -1, &run_);
    // The handle lives outside the VM's stack, so it needs its own reference, or the closure could
    // be freed once it is popped. The destructor gives it back before the VM closes.
    sq_addref(v_, &run_);
    // Two values: the closure and the root table.
    sq_pop(v_, 2);
  }
  ~ScriptFixture() {
    sq_release(v_, &run_);
    sq_close(v_);
  }
  HSQUIRRELVM vm() const { return v_; }
  // Calls `run` and returns its integer result, or 0 if the call fails. The stack must end at the
  // height it began, since a benchmark calls this many times on one VM.
  SQInteger Run() {
    sq_pushobject(v_, run_);
    sq_pushroottable(v_);
    SQInteger r = 0;
    if (SQ_SUCCEEDED(sq_call(v_, 1, SQTrue, SQTrue))) {
      sq_getinteger(v_, -1, &r);
      // A result is on the stack only after a successful call, so it is popped inside the branch;
      // the closure is popped in both cases.
      sq_pop(v_, 1);
    }
    sq_pop(v_, 1);
    return r;
  }

 private:
  HSQUIRRELVM v_ = nullptr;
  HSQOBJECT run_;
};

void RunScript(benchmark::State& state, const char* source) {
  ScriptFixture f(source);
  SQInteger r = 0;
  for (auto _ : state) benchmark::DoNotOptimize(r = f.Run());
  // The script's result, so a run that returns the wrong value shows.
  state.counters["result"] = (double)r;
}

// fib(30) is 832,040 and takes about 2.7 million calls, so this measures mostly the cost of a
// call.
const char kFib[] =
    "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) }\n"
    "function run() { return fib(30) }";

int CppFib(int n) { return n < 2 ? n : CppFib(n - 1) + CppFib(n - 2); }

void BM_Fib30_Script(benchmark::State& s) { RunScript(s, kFib); }
void BM_Fib30_Cpp(benchmark::State& s) {
  for (auto _ : s) {
    int n = 30;
    // Hides the value of n from the compiler, which could otherwise work out the result
    // beforehand.
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(CppFib(n));
  }
}

const char kLoop[] =
    "function run() { local s = 0; for (local i = 0; i < 3000000; i++) { s += i * 2 - (i & 7) } return s }";

void BM_ArithLoop3M_Script(benchmark::State& s) { RunScript(s, kLoop); }
void BM_ArithLoop3M_Cpp(benchmark::State& s) {
  for (auto _ : s) {
    // The full sum would be 8,999,986,500,000, far past 32 bits. Unsigned arithmetic wraps by
    // definition, where a signed overflow would be undefined.
    unsigned sum = 0;
    for (int i = 0; i < 3000000; i++) {
      sum += (unsigned)i * 2u - (unsigned)(i & 7);
      // Makes the sum needed at each step, so the loop cannot be replaced by a formula or done
      // several steps at a time.
      benchmark::DoNotOptimize(sum);
    }
  }
}

const char kMethods[] =
    "class Acc { v = 0; function add(x) { v += x; return v } }\n"
    "function run() { local a = Acc(); for (local i = 0; i < 300000; i++) a.add(1); return a.v }";

struct Acc {
  int v = 0;
  // Kept out of line so that each turn makes a real call, as the script does.
  __attribute__((noinline)) int add(int x) { return v += x; }
};

void BM_MethodCalls300k_Script(benchmark::State& s) { RunScript(s, kMethods); }
void BM_MethodCalls300k_Cpp(benchmark::State& s) {
  for (auto _ : s) {
    Acc a;
    for (int i = 0; i < 300000; i++) benchmark::DoNotOptimize(a.add(1));
  }
}

// 7919 and 600011 share no factor and n is below 600011, so the values are all different and well
// scattered: i = 1 gives 7919, i = 76 gives 1833.
const char kSort[] =
    "function run() { local n = 600000; local a = array(n); for (local i = 0; i < n; i++) a[i] = (i * 7919) % "
    "600011; a.sort(); return a[n - 1] }";

void BM_ArraySort600k_Script(benchmark::State& s) { RunScript(s, kSort); }
void BM_ArraySort600k_Cpp(benchmark::State& s) {
  for (auto _ : s) {
    std::vector<int> a(600000);
    // The product reaches 4,751,392,081, too large for a 32-bit int, so it is formed in long long.
    for (int i = 0; i < 600000; i++) a[(size_t)i] = (int)(((long long)i * 7919) % 600011);
    std::stable_sort(a.begin(), a.end());
    benchmark::DoNotOptimize(a.back());
  }
}

// s is replaced at each turn and does not grow, so the work is making short strings. The lengths
// add up to 3,488,890.
const char kConcat[] =
    "function run() { local s = \"\"; local n = 0; for (local i = 0; i < 400000; i++) { s = \"key\" + i; n += "
    "s.len() } return n }";

void BM_Concat400k_Script(benchmark::State& s) { RunScript(s, kConcat); }
void BM_Concat400k_Cpp(benchmark::State& s) {
  for (auto _ : s) {
    size_t n = 0;
    for (int i = 0; i < 400000; i++) {
      std::string str = "key" + std::to_string(i);
      n += str.size();
      benchmark::DoNotOptimize(str.data());
    }
    benchmark::DoNotOptimize(n);
  }
}

// `<-` creates a slot, which plain `=` would not do for a missing key. The result is 200,000.
const char kTable[] = "function run() { local t = {}; for (local i = 0; i < 200000; i++) t[i] <- i; return t.len() }";

void BM_TableInsert200k_Script(benchmark::State& s) { RunScript(s, kTable); }
void BM_TableInsert200k_Cpp(benchmark::State& s) {
  for (auto _ : s) {
    // No space is reserved, so the cost of growing the map is included.
    std::unordered_map<int, int> t;
    for (int i = 0; i < 200000; i++) t[i] = i;
    benchmark::DoNotOptimize(t.size());
  }
}

// Each turn resumes the generator once. The mask keeps the sum within 16 bits, and the final
// result is 59,104.
const char kGenerator[] =
    "function count(n) { for (local i = 0; i < n; i++) yield i }\n"
    "function run() { local s = 0; foreach (x in count(1000000)) s = (s + x) & 0xffff; return s }";

// The same sequence as a hand-written resumable counter.
struct Counter {
  // The next value to hand out; together with n it is the whole state that a generator would keep
  // between yields.
  int i = 0;
  int n;
  explicit Counter(int count) : n(count) {}
  // Returns false once n values have been given, leaving out as it was.
  __attribute__((noinline)) bool Next(int& out) {
    if (i >= n) return false;
    out = i++;
    return true;
  }
};

void BM_Generator1M_Script(benchmark::State& s) { RunScript(s, kGenerator); }
void BM_Generator1M_Cpp(benchmark::State& s) {
  for (auto _ : s) {
    Counter c(1000000);
    int sum = 0;
    int x;
    while (c.Next(x)) sum = (sum + x) & 0xffff;
    benchmark::DoNotOptimize(sum);
  }
}

// Strings built piece by piece: numbers appended to a prefix, a growing text
// extended in a loop, lengths read back and a formatted line over the text.
const char kStrings[] =
    "function run() { local n = 0; for (local j = 0; j < 100; j++) { local s = \"\"; for (local i = 0; i < 500; "
    "i++) { local t = \"item\" + i; s += t; n += t.len() } s = format(\"%d:%s\", j, s); n += s.len() } return n "
    "}";

void BM_StringBuild_Script(benchmark::State& s) { RunScript(s, kStrings); }
void BM_StringBuild_Cpp(benchmark::State& s) {
  for (auto _ : s) {
    // One text has 500 pieces with 3390 characters in all, counted once by piece and once as a
    // whole with its prefix. Over the 100 texts n comes to 678,290, the script's result too.
    size_t n = 0;
    for (int j = 0; j < 100; j++) {
      std::string str;
      for (int i = 0; i < 500; i++) {
        std::string t = "item" + std::to_string(i);
        str += t;
        n += t.size();
        benchmark::DoNotOptimize(str.data());
      }
      // Builds a new string and copies the whole text into it, as the script's format call does.
      str = std::to_string(j) + ":" + str;
      n += str.size();
      benchmark::DoNotOptimize(str.data());
    }
    benchmark::DoNotOptimize(n);
  }
}

// The return value depends on f, so the float sum is part of the result and not just a side
// calculation.
const char kMixedArith[] =
    "function run() { local s = 0; local f = 0.0; for (local i = 0; i < 3000000; i++) { s = (s + i * 7) % 1000003; f "
    "+= i * 0.5 } return s + (f > 0 ? 1 : 0) }";

void BM_MixedArith3M_Script(benchmark::State& s) { RunScript(s, kMixedArith); }
void BM_MixedArith3M_Cpp(benchmark::State& s) {
  for (auto _ : s) {
    int sum = 0;
    float f = 0.0f;
    for (int i = 0; i < 3000000; i++) {
      // Before the remainder the value is at most 1,000,002 + 20,999,993, so it stays well inside
      // 32 bits.
      sum = (int)(((unsigned)sum + (unsigned)i * 7u) % 1000003u);
      f += (float)i * 0.5f;
      benchmark::DoNotOptimize(sum);
      benchmark::DoNotOptimize(f);
    }
  }
}

// Small value-like instances made, combined and queried through methods.
const char kSmallInstances[] =
    "class P { x = 0; y = 0; constructor(a, b) { x = a; y = b } function add(o) { return P(x + o.x, y + o.y) } "
    "function dot(o) { return x * o.x + y * o.y } }\n"
    "function run() { local acc = P(0, 0); local d = 0; for (local i = 0; i < 100000; i++) { acc = acc.add(P(1, "
    "2)); d = (d + acc.dot(P(1, 1))) % 100003 } return d }";

// Allocated on the heap one by one, so that the C++ side also pays for creating and freeing each
// small object.
struct Point {
  int x, y;
  // The caller owns the returned point and must delete it.
  __attribute__((noinline)) Point* add(const Point* o) const { return new Point{x + o->x, y + o->y}; }
  __attribute__((noinline)) int dot(const Point* o) const { return x * o->x + y * o->y; }
};

void BM_SmallInstances100k_Script(benchmark::State& s) { RunScript(s, kSmallInstances); }
void BM_SmallInstances100k_Cpp(benchmark::State& s) {
  for (auto _ : s) {
    Point* acc = new Point{0, 0};
    int d = 0;
    for (int i = 0; i < 100000; i++) {
      Point* one = new Point{1, 2};
      // add reads both acc and one, so they are deleted after it returns. Each turn makes three
      // points and deletes three: one, the old acc and unit.
      Point* next = acc->add(one);
      delete one;
      delete acc;
      acc = next;
      Point* unit = new Point{1, 1};
      // After turn i acc is (i + 1, 2(i + 1)), so dot adds 3(i + 1), at most 300,000. The final d
      // is 9, the result the script should show.
      d = (d + acc->dot(unit)) % 100003;
      delete unit;
    }
    delete acc;
    benchmark::DoNotOptimize(d);
  }
}

// Ten closures, each capturing its own k, called in turn.
const char kClosures[] =
    "function make(k) { return function(x) { return x * k + 1; } }\n"
    "function run() { local fs = []; for (local k = 0; k < 10; k++) fs.append(make(k)); local s = 0; for (local i = "
    "0; i < 100000; i++) for (local j = 0; j < 10; j++) s = (s + fs[j](i)) & 0xffffff; return s }";

// Plays the part of a closure: k is the captured value, and each object has its own.
struct Captured {
  int k;
  __attribute__((noinline)) int operator()(int x) const { return x * k + 1; }
};

void BM_Closures1M_Script(benchmark::State& s) { RunScript(s, kClosures); }
void BM_Closures1M_Cpp(benchmark::State& s) {
  for (auto _ : s) {
    std::vector<Captured> fs;
    for (int k = 0; k < 10; k++) fs.push_back(Captured{k});
    // The mask keeps 24 bits, so the sum cannot overflow. A round of ten calls adds 45 * i + 10,
    // and after 100,000 rounds 16,283,440 is left.
    int sum = 0;
    for (int i = 0; i < 100000; i++)
      for (int j = 0; j < 10; j++) sum = (int)(((unsigned)sum + (unsigned)fs[(size_t)j](i)) & 0xffffffu);
    benchmark::DoNotOptimize(sum);
  }
}

// 100,000 two-table cycles that only the collector can free.
const char kCycles[] =
    "function run() { for (local i = 0; i < 100000; i++) { local a = {}; local b = { other = a }; a.other <- b } "
    "return 0 }";

void BM_GcCycles100k_Script(benchmark::State& state) {
  // Does not use RunScript, because the collection has to run inside the timed loop, right after
  // the call that makes the garbage.
  ScriptFixture f(kCycles);
  SQInteger freed = 0;
  for (auto _ : state) {
    f.Run();
    // Each run leaves 100,000 pairs, 200,000 tables, for this call. Without it they would pile up
    // from one iteration to the next.
    freed = sq_collectgarbage(f.vm());
  }
  state.counters["freed"] = (double)freed;
}

// The C++ counterpart keeps every node in a list and frees them all at the end.
struct CycleNode {
  CycleNode* other = nullptr;
};
void BM_GcCycles100k_Cpp(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<CycleNode*> all;
    for (int i = 0; i < 100000; i++) {
      CycleNode* a = new CycleNode();
      CycleNode* b = new CycleNode();
      a->other = b;
      b->other = a;
      all.push_back(a);
      all.push_back(b);
    }
    // The nodes of a pair point at each other, so neither is the other's owner; the list owns both
    // and deletes each once.
    for (CycleNode* n : all) delete n;
    benchmark::DoNotOptimize(all.data());
  }
}

// One host-to-script call of f(x, y) returning a float, arguments pushed by the host.
void BM_HostCall_Script(benchmark::State& state) {
  // The same setup as in ScriptFixture, written out because this function takes arguments and
  // returns a float, which Run does not handle.
  HSQUIRRELVM v = sq_open(1024);
  const char src[] = "function f(x, y) { return x * y + 1.0 }";
  sq_compilebuffer(v, src, (SQInteger)strlen(src), "bench.nut", SQTrue);
  sq_pushroottable(v);
  sq_call(v, 1, SQFalse, SQTrue);
  sq_pop(v, 1);
  sq_pushroottable(v);
  sq_pushstring(v, "f", -1);
  sq_get(v, -2);
  HSQOBJECT f;
  sq_getstackobj(v, -1, &f);
  // Keeps the closure alive after the pop below; it is released before the VM is closed.
  sq_addref(v, &f);
  sq_pop(v, 2);
  SQFloat x = 1.5f;
  for (auto _ : state) {
    sq_pushobject(v, f);
    sq_pushroottable(v);
    sq_pushfloat(v, x);
    sq_pushfloat(v, 2.0f);
    SQFloat r = 0;
    // The count of 3 includes the root table as `this`, then x and y. With 1.5 and 2.0 the result
    // is 4.0.
    if (SQ_SUCCEEDED(sq_call(v, 3, SQTrue, SQTrue))) {
      sq_getfloat(v, -1, &r);
      sq_pop(v, 1);
    }
    // Removes the closure, which sq_call leaves on the stack whether or not it succeeds.
    sq_pop(v, 1);
    benchmark::DoNotOptimize(r);
  }
  sq_release(v, &f);
  sq_close(v);
}

__attribute__((noinline)) float CppMulAdd(float x, float y) { return x * y + 1.0f; }
void BM_HostCall_Cpp(benchmark::State& state) {
  // The pointer is volatile, so it is read again for each call and the compiler cannot assume
  // which function it leads to.
  float (*volatile fn)(float, float) = CppMulAdd;
  for (auto _ : state) benchmark::DoNotOptimize(fn(1.5f, 2.0f));
}

}  // namespace

// Each script benchmark is registered next to its C++ counterpart, so the two figures stand
// together in the report. The host calls keep the default time unit, being far shorter than the
// others.
BENCHMARK(BM_HostCall_Script);
BENCHMARK(BM_HostCall_Cpp);
BENCHMARK(BM_Fib30_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fib30_Cpp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArithLoop3M_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArithLoop3M_Cpp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MethodCalls300k_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MethodCalls300k_Cpp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArraySort600k_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArraySort600k_Cpp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Concat400k_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Concat400k_Cpp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableInsert200k_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableInsert200k_Cpp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringBuild_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringBuild_Cpp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedArith3M_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedArith3M_Cpp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallInstances100k_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallInstances100k_Cpp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Closures1M_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Closures1M_Cpp)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Generator1M_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generator1M_Cpp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GcCycles100k_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GcCycles100k_Cpp)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
