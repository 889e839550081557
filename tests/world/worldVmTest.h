#pragma once
// The world VM for one test: a program folder of the test's own (with gen/),
// hooks that record their calls, and short ways to run script text in the
// VM and see how it ended.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/errorMessage.h"
#include "foundation/platform.h"
#include "foundation/timer.h"
#include "scripting/sqVMReload.h"
#include "tests/scriptFolder_fixture.h"
#include "world/heightmapData.h"
#include "world/worldScript.h"
#include "world/world_hooks.h"

// What the hooks saw, in call order.
inline std::vector<std::string> hook_calls;

inline void note_call(const char* what) { hook_calls.push_back(what); }

inline const WorldHooks recording_hooks = {
    [](const char* text, float) { hook_calls.push_back(std::string("splash ") + text); },
    [] { note_call("remove_all_gameobj"); },
    [] { note_call("before_world_gen"); },
    [] { note_call("after_world_gen"); },
    [] { note_call("reset_common_fx"); },
    [] { note_call("mark_land_dirty"); },
    [](HSQUIRRELVM) { note_call("bind_gameobj"); },
    nullptr,
    nullptr,
};

class WorldVmTest : public ScriptFolderTest {
 protected:
  void SetUp() override {
    init_timer();
    makeFolder("gen");
    hook_calls.clear();
    world_hooks = recording_hooks;
    set_error_message(nullptr);
    HeightmapData::reset();
  }

  void TearDown() override {
    close_world_script();
    world_script_vm.files.clear();
    world_hooks = WorldHooks{};
    set_error_message(nullptr);
    ScriptFolderTest::TearDown();
  }

  // gen/main.nut with the given text, then the VM's start-up; its output is
  // kept in startOutput.
  void start(const std::string& mainText) {
    write("gen/main.nut", mainText, 1000);
    testing::internal::CaptureStdout();
    init_world_gen_script();
    startOutput = testing::internal::GetCapturedStdout();
  }

  // generate_world with its output captured.
  std::string generate(const char* name) {
    testing::internal::CaptureStdout();
    generate_world(name);
    return testing::internal::GetCapturedStdout();
  }

  static std::string message() { return error_message_text.count ? error_message_text.data : ""; }

  static HSQUIRRELVM vm() { return get_world_script_vm(); }

  static std::string lastError() {
    sqbind::StackRestore keep(vm());
    sq_getlasterror(vm());
    const SQChar* s;
    if (SQ_SUCCEEDED(sq_getstring(vm(), -1, &s))) return s;
    return "(not a string)";
  }

  // Runs code at top level with the root table as this: "" when it ran, else
  // "compile: ...", "script: <the VM's error>" or "host: <SquirrelError text>".
  static std::string run(const std::string& code) {
    sqbind::StackRestore keep(vm());
    if (!sqbind::compile_buffer(vm(), code.data(), (int)code.size(), "test")) return "compile: " + lastError();
    sq_pushroottable(vm());
    testing::internal::CaptureStdout();
    std::string result;
    try {
      if (SQ_FAILED(sq_call(vm(), 1, SQFalse, SQTrue))) result = "script: " + lastError();
    } catch (const sqbind::SquirrelError& e) {
      result = std::string("host: ") + e.desc;
    }
    testing::internal::GetCapturedStdout();
    return result;
  }

  // How a call ended when the script itself catches its error: "script:
  // caught <error>" for a script error, as run() reports anything else.
  static std::string caught(const std::string& call) {
    return run("try { " + call + "; } catch (e) { throw \"caught \" + e; }");
  }

  // The value of an expression, as a float (NaN with a test failure when it fails).
  static float evalFloat(const std::string& expr) {
    std::string failure = run("::test_value <- (" + expr + ");");
    EXPECT_EQ(failure, "") << expr;
    if (!failure.empty()) return NAN;
    sqbind::StackRestore keep(vm());
    sq_pushroottable(vm());
    sq_pushstring(vm(), "test_value", -1);
    sq_get(vm(), -2);
    SQFloat f = NAN;
    EXPECT_TRUE(SQ_SUCCEEDED(sq_getfloat(vm(), -1, &f))) << expr;
    return f;
  }

  std::string startOutput;
};
