// The VM handlers, the call-stack dump and running script files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "scripting/sqbind.h"
#include "scripting/vec4fClass.h"
#include "tests/scripting/scriptTest.h"

namespace {

// A folder of its own for the files one test writes.
std::string temp_folder() {
  // Has to be a writable array, as mkdtemp() fills in the X's in place.
  char name[] = "/tmp/quill_sqbind_XXXXXX";
  if (!mkdtemp(name)) abort();
  return name;
}

// The temporary stream closes at the end of its statement, so the file is complete before its path
// is returned.
std::string write_file(const std::string& folder, const char* name, const std::string& text) {
  std::string path = folder + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Counts matches that do not overlap. An empty piece would never let the search move on, so it
// must not be passed.
int count_of(const std::string& text, const std::string& piece) {
  int n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) n++;
  return n;
}

// Lets a script ask for a dump at a chosen line without raising an error.
void dump_here(HSQUIRRELVM vm) { sqbind::dump_callstack(vm, "here"); }

// Gives scripts a value of a type they cannot create themselves. The address is never read; only
// the type matters to the dump. The result 1 tells the VM that one return value is on the stack.
SQInteger push_user_pointer(HSQUIRRELVM vm) {
  sq_pushuserpointer(vm, (SQUserPointer)16);
  return 1;
}

SQInteger push_user_data(HSQUIRRELVM vm) {
  sq_newuserdata(vm, 8);
  return 1;
}

// Puts a function that works directly on the VM stack into the root table. sq_newslot() pops the
// key and the closure, so only the table is left to pop.
void bind_raw(HSQUIRRELVM vm, const char* name, SQFUNCTION f) {
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  sq_newclosure(vm, f, 0);
  sq_newslot(vm, -3, SQFalse);
  sq_poptop(vm);
}

class ErrorsTest : public ScriptTest {
 protected:
  // Created while the fixture is constructed, so the folder exists before SetUp() opens the VM.
  std::string folder = temp_folder();

  void SetUp() override {
    // Opens the VM, so it has to come before anything is registered in it.
    ScriptTest::SetUp();
    register_vec4f_api(vm);
    sqbind::bind_function(vm, &dump_here, "dump_here");
    bind_raw(vm, "user_pointer", &push_user_pointer);
    bind_raw(vm, "user_data", &push_user_data);
  }
  void TearDown() override {
    ScriptTest::TearDown();
    std::filesystem::remove_all(folder);
  }

  // run_file with the output captured.
  bool runFile(const std::string& path, std::string* output) {
    testing::internal::CaptureStdout();
    bool ok = sqbind::run_file(vm, path.c_str());
    *output = testing::internal::GetCapturedStdout();
    return ok;
  }
};

}  // namespace

TEST_F(ErrorsTest, DumpOfAnErrorThreeCallsDeep) {
  std::string path = write_file(folder, "deep.nut",
                                "function c(n) {\n"
                                "  local s = \"abc\";\n"
                                "  local f = 0.1;\n"
                                "  local b = false;\n"
                                "  throw \"boom\";\n"
                                "}\n"
                                "function b() {\n"
                                "  local t = {};\n"
                                "  c(5);\n"
                                "}\n"
                                "function a() {\n"
                                "  local arr = [1];\n"
                                "  b();\n"
                                "}\n"
                                "a();\n");
  SQInteger top = sq_gettop(vm);
  std::string out;
  EXPECT_FALSE(runFile(path, &out));
  EXPECT_EQ(sq_gettop(vm), top);
  const std::string src = "bin/" + path;
  // The innermost function appears only in the ERROR line, the callers follow outwards, and the
  // locals come in the same order of frames with parameters ahead of declared variables. 0.1 is
  // stored as a float, so its 14 printed digits show the rounding: 0.10000000149012.
  EXPECT_EQ(out, "\nCALLSTACK\n" + src + "(5): ERROR: boom (in c())\n" + src + "(9): function b() (CALLSTACK)\n" + src +
                     "(13): function a() (CALLSTACK)\n" + src +
                     "(15): function main() (CALLSTACK)\n"
                     "\nLOCALS\n"
                     "[this] TABLE\n"
                     "[n] 5\n"
                     "[s] \"abc\"\n"
                     "[f] 0.10000000149012\n"
                     "[b] false\n"
                     "[this] TABLE\n"
                     "[t] TABLE\n"
                     "[this] TABLE\n"
                     "[arr] ARRAY\n"
                     "[this] TABLE\n"
                     "[vargv] ARRAY\n");
}

TEST_F(ErrorsTest, EveryKindOfLocalHasItsLine) {
  ASSERT_EQ(run("class K {}\n"
                "function locals(arg) {\n"
                "  local n = null;\n"
                "  local i = -7;\n"
                "  local f = 2.5;\n"
                "  local t = true;\n"
                "  local s = \"a b\";\n"
                "  local up = user_pointer();\n"
                "  local tb = {};\n"
                "  local ar = [1];\n"
                "  local cl = function() {};\n"
                "  local nc = print;\n"
                "  local ud = user_data();\n"
                "  local cls = K;\n"
                "  local inst = vec4f(1);\n"
                "  local wr = tb.weakref();\n"
                "  dump_here();\n"
                "}\n"),
            "");
  std::string out;
  EXPECT_EQ(runQuiet("locals(1);", &out), "");
  // Cut where the locals of main begin, since only those of locals() matter here.
  EXPECT_EQ(out.substr(0, out.find("[this] TABLE\n[vargv]")),
            "\nCALLSTACK\n"
            "bin/test(17): ERROR: here (in locals())\n"
            "bin/test(1): function main() (CALLSTACK)\n"
            "\nLOCALS\n"
            "[this] TABLE\n"
            "[arg] 1\n"
            "[n] NULL\n"
            "[i] -7\n"
            "[f] 2.5\n"
            "[t] true\n"
            "[s] \"a b\"\n"
            "[up] USERPOINTER\n"
            "[tb] TABLE\n"
            "[ar] ARRAY\n"
            "[cl] CLOSURE\n"
            "[nc] NATIVECLOSURE\n"
            "[ud] USERDATA\n"
            "[cls] CLASS\n"
            "[inst] INSTANCE\n"
            "[wr] WEAKREF\n");
}

TEST_F(ErrorsTest, UnnamedErrorsAndFunctionsPrintUnknown) {
  std::string out;
  // A thrown value need not be a string. The dump then prints unknown, and run() reports its own
  // placeholder, as neither converts the value to text.
  EXPECT_EQ(runQuiet("throw 5;", &out), "script: (not a string)");
  EXPECT_NE(out.find("bin/test(1): ERROR: unknown (in main())"), std::string::npos) << out;
  EXPECT_EQ(runQuiet("throw {};", &out), "script: (not a string)");
  EXPECT_NE(out.find("ERROR: unknown (in main())"), std::string::npos) << out;
  // The text of the error is known this time; it is the function that has no name.
  EXPECT_EQ(runQuiet("(function() { throw \"x\"; })();", &out), "script: x");
  EXPECT_NE(out.find("ERROR: x (in unknown())"), std::string::npos) << out;
}

TEST_F(ErrorsTest, CallStackHasEveryLevelLocalsOnlyTwenty) {
  std::string out;
  // r(24) makes 25 nested calls, n = 24 down to 0. The innermost one is the ERROR line, which
  // leaves 24 lines for its callers. Level 1 has depth 0, so level 19, the last one with locals,
  // has depth 18.
  EXPECT_EQ(runQuiet("function r(n) { local depth = n; if (n == 0) throw \"deep\"; r(n - 1); }\nr(24);", &out),
            "script: deep");
  EXPECT_EQ(count_of(out, "function r() (CALLSTACK)"), 24);
  EXPECT_EQ(count_of(out, "ERROR: deep (in r())"), 1);
  EXPECT_EQ(count_of(out, "function main() (CALLSTACK)"), 1);
  // Level 0 is the handler itself; levels 1 to 19 are the innermost calls of r.
  EXPECT_EQ(count_of(out, "[depth] "), 19);
  EXPECT_NE(out.find("[depth] 18\n"), std::string::npos);
  EXPECT_EQ(out.find("[depth] 19\n"), std::string::npos);
}

TEST_F(ErrorsTest, SyntaxErrorPrintsOneLineAndRunsNothing) {
  // The first line is valid, but a file is compiled as a whole before any of it runs, so ::ran
  // must not exist afterwards.
  std::string path = write_file(folder, "bad.nut", "::ran <- true;\nlocal x = ;\n");
  std::string out;
  EXPECT_FALSE(runFile(path, &out));
  EXPECT_EQ(count_of(out, "\n"), 1) << out;
  EXPECT_EQ(out.rfind("bin/" + path + "(2,", 0), 0u) << out;
  EXPECT_NE(out.find("): error: "), std::string::npos);
  EXPECT_EQ(show("\"ran\" in getroottable()"), "bool false");
}

TEST_F(ErrorsTest, FilesThatCannotBeReadFailSilently) {
  std::string out;
  EXPECT_FALSE(runFile(folder + "/missing.nut", &out));
  EXPECT_EQ(out, "");
  // A folder can be opened on Linux but not read as a file, so this takes a different route to
  // failure than a missing name.
  EXPECT_FALSE(runFile(folder, &out));  // a folder is not a script
  EXPECT_EQ(out, "");
}

TEST_F(ErrorsTest, EmptyFileIsAnEmptyScript) {
  std::string out;
  EXPECT_TRUE(runFile(write_file(folder, "empty.nut", ""), &out));
  EXPECT_EQ(out, "");
}

TEST_F(ErrorsTest, RunFileRunsWithTheRootTableAndLeavesTheStack) {
  SQInteger top = sq_gettop(vm);
  std::string out;
  // The value has to land in the root table, where show() looks it up later through a separate
  // script.
  EXPECT_TRUE(runFile(write_file(folder, "ok.nut", "::value <- 3; print(\"printed\\n\");"), &out));
  EXPECT_EQ(out, "printed\n");
  EXPECT_EQ(sq_gettop(vm), top);
  EXPECT_EQ(show("value"), "int 3");
}

TEST_F(ErrorsTest, CompileFileLeavesTheFunctionOnTheStack) {
  SQInteger top = sq_gettop(vm);
  // On success the compiled function is left on the stack without being called, and the caller has
  // to remove it. run_file() in contrast leaves the stack as it found it.
  ASSERT_TRUE(sqbind::compile_file(vm, write_file(folder, "f.nut", "return 6;").c_str()));
  EXPECT_EQ(sq_gettop(vm), top + 1);
  EXPECT_EQ(sq_gettype(vm, -1), OT_CLOSURE);
  sq_settop(vm, top);
}

TEST_F(ErrorsTest, ErrorHandlerNeedsTheErrorArgument) {
  // The handler is called directly and not by the VM, so the stack is set up by hand. Normally
  // this is at index 1 and the error value at index 2; with only one value it returns 0 and prints
  // nothing.
  sq_settop(vm, 0);
  sq_pushroottable(vm);  // only this: no error value to read
  testing::internal::CaptureStdout();
  EXPECT_EQ(sqbind::error_handler(vm), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  sq_settop(vm, 0);
}

TEST_F(ErrorsTest, NoPrintFunctionNoOutput) {
  // Without a print function there is nowhere to write, yet the error still has to reach the
  // caller. The calls below cover a script error, a compile error and a direct dump, and none of
  // them may call the null pointer.
  sq_setprintfunc(vm, nullptr, nullptr);
  std::string out;
  EXPECT_EQ(runQuiet("throw \"quiet\";", &out), "script: quiet");
  EXPECT_EQ(out, "");
  EXPECT_FALSE(sqbind::compile_buffer(vm, "local = ;", 9, "x"));
  sqbind::dump_callstack(vm, "x");
}

TEST_F(ErrorsTest, LongErrorTextsArePrintedWhole) {
  std::string out;
  // The result is the 8 characters of "script: " and then 300 pieces of 10.
  EXPECT_EQ(runQuiet("local s = \"\"; for (local i = 0; i < 300; i++) s += \"0123456789\"; throw s;", &out).size(),
            8u + 3000u);
  // The last piece right before the function name shows that the end of the text was not cut off.
  EXPECT_NE(out.find("0123456789 (in main())"), std::string::npos);
  // At least 300 and not exactly, because s is also a local of main and the dump lists it again.
  EXPECT_GE(count_of(out, "0123456789"), 300);
}

TEST(SqbindVm, CloseOfNullIsIgnored) { sqbind::close_vm(nullptr); }
