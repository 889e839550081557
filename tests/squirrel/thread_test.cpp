// Cooperative threads as scripts and hosts use them: a round-robin scheduler
// written in script, and a host that suspends and wakes a VM through the API.
#include "sqrun.h"

#include <gtest/gtest.h>

namespace {

// Each task yields once per step and then returns its name with "!". With 2, 3 and 1 steps, c ends
// in the second round, a in the third and b in the fourth. The first round uses call, so the first
// wakeup passes tick 1.
TEST(Threads, ScriptSchedulerInterleavesTasksUntilAllFinish) {
  SqRunResult r = sqrun(R"(
    local tasks = [];
    function spawn(name, steps) {
      local t = newthread(function(n, k) {
        for (local i = 0; i < k; i++) {
          local tick = suspend(n + i);
          if (tick == null) throw "no tick";
        }
        return n + "!";
      });
      tasks.append({ t = t, name = name, steps = steps, started = false });
    }
    spawn("a", 2); spawn("b", 3); spawn("c", 1);
    local tick = 0;
    while (tasks.len() > 0) {
      foreach (i, task in tasks) {
        local out = task.started ? task.t.wakeup(tick) : task.t.call(task.name, task.steps);
        task.started = true;
        print(out + " ");
      }
      tasks = tasks.filter(function(i, task) { return task.t.getstatus() == "suspended"; });
      tick++;
    }
  )");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.output, "a0 b0 c0 a1 b1 c! a! b2 b! ");
}

// The suspended frame holds the one strong reference to the Res object. Clearing t drops the
// thread, which must release that frame and so empty the weak reference.
TEST(Threads, DroppedSuspendedThreadReleasesItsFrames) {
  SqRunResult r = sqrun(R"(
    class Res { }
    local w;
    {
      local t = newthread(function() { local keep = Res(); w = keep.weakref(); suspend(); });
      t.call();
      print(w.ref() != null);
      t = null;
    }
    print(w.ref() == null);
  )");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.output, "truetrue");
}

// The closure captures t, which holds the thread running that closure. Reference counts never
// reach zero in this cycle, so the object survives make() until collectgarbage breaks it.
TEST(Threads, CollectorFreesASuspendedThreadInACycle) {
  SqRunResult r = sqrun(R"(
    class Res { }
    local w;
    function make() {
      local t;
      local res = Res();
      w = res.weakref();
      t = newthread(function() { local keep = res; suspend(t) });
      t.call();
    }
    make();
    print(w.ref() != null);
    print(collectgarbage() > 0);
    print(w.ref() == null);
  )");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.output, "truetruetrue");
}

// The result of sq_suspendvm must be the native's own return value, because that is how the VM
// learns to suspend.
SQInteger host_wait(HSQUIRRELVM v) { return sq_suspendvm(v); }

// A host VM whose `wait()` suspends it, running `src` up to its first wait.
HSQUIRRELVM start_waiting(const char* src) {
  HSQUIRRELVM v = sqrun_open();
  sq_pushroottable(v);
  sq_pushstring(v, "wait", -1);
  sq_newclosure(v, host_wait, 0);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  EXPECT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, src, -1, "host.nut", SQTrue)));
  sq_pushroottable(v);
  // The call reports success when the script suspends, not just when it finishes.
  EXPECT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue)));
  return v;
}

TEST(Threads, HostSuspendsAndWakesTheVm) {
  HSQUIRRELVM v = start_waiting("local a = wait(); local b = wait(); return a * 10 + b");
  EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_SUSPENDED);
  // The value on top of the stack becomes the result of wait(). So a is 4 and b is 2, giving 42;
  // the return value is requested only on the second wakeup, which finishes the script.
  sq_pushinteger(v, 4);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(v, SQTrue, SQFalse, SQTrue, SQFalse)));
  EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_SUSPENDED);
  sq_pushinteger(v, 2);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(v, SQTrue, SQTrue, SQTrue, SQFalse)));
  EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_IDLE);
  SQInteger out = 0;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getinteger(v, -1, &out)));
  EXPECT_EQ(out, 42);
  sq_close(v);
}

TEST(Threads, WakeupWithThrowRaisesInsideTheVm) {
  HSQUIRRELVM v = start_waiting("try { wait() } catch (e) { return \"got \" + e }");
  // Sets the error that the wakeup below raises at the suspended wait(). No resume value is
  // passed, and the script's catch turns "stop" into its return value.
  sq_throwerror(v, "stop");
  ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(v, SQFalse, SQTrue, SQFalse, SQTrue)));
  const SQChar* s = nullptr;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &s)));
  EXPECT_STREQ(s, "got stop");
  sq_close(v);
}

}  // namespace
