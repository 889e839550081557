/*
 * Runs small script files through a reloadable script VM and checks which of them run, in what
 * order and with what error. Each test writes its scripts into a temporary folder with chosen
 * modification times, includes them, edits some and calls reload(), either forced or for changed
 * files only. The scripts report back by calling note(), which appends to a global list that the
 * test compares with the expected sequence. That list has to be cleared between the phases of a
 * test, since it otherwise keeps the notes of earlier runs.
 */
#include "scripting/sqVMReload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Global because note() is bound as a plain function and has no fixture to reach. SetUp() empties
// it so that no test sees the notes of the one before.
std::vector<std::string> notes;

// note(text): how the test scripts report that they ran.
void note(const char* text) { notes.push_back(text); }

class ReloadTest : public testing::Test {
 protected:
  // Destroyed with the fixture, which is after TearDown() has already removed the folder.
  SqReloadableVM rvm;
  std::string folder;

  void SetUp() override {
    // mkdtemp() writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/quill_reload_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = name;
    notes.clear();
    start();
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // Separate from SetUp() so that a test can open the VM again after closing it. A new VM has a
  // new root table, so note has to be bound each time.
  void start() {
    ASSERT_TRUE(rvm.init(1024));
    sqbind::bind_function(rvm.vm, &note, "note");
  }

  std::string path(const char* name) { return folder + "/" + name; }

  // Writes a file and gives it a modification time of its own, so that tests
  // see changes without waiting for the clock.
  std::string write(const char* name, const std::string& text, time_t seconds) {
    std::string p = path(name);
    // The temporary stream is closed at the end of this statement. The time has to be set after
    // that, because writing out the buffered text would change it again.
    std::ofstream(p, std::ios::binary) << text;
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    return p;
  }

  // A script that notes its own name (and a version).
  std::string noting(const char* name, const char* text, time_t seconds) {
    return write(name, std::string("note(\"") + text + "\");\n", seconds);
  }

  // Returns "" on success, "failed" for a compile or script error and "host: ..." for a
  // SquirrelError. The snippet goes through run_file() and not include(), so it never enters
  // rvm.files and a reload does not repeat it. The exception is caught before the capture ends, so
  // output is filled in every case.
  std::string run(const std::string& code) {
    std::string p = write("snippet.nut", code, 1);
    testing::internal::CaptureStdout();
    std::string failure;
    try {
      if (!sqbind::run_file(rvm.vm, p.c_str())) failure = "failed";
    } catch (const sqbind::SquirrelError& e) {
      failure = std::string("host: ") + e.desc;
    }
    output = testing::internal::GetCapturedStdout();
    return failure;
  }

  std::string lastError() {
    sqbind::StackRestore keep(rvm.vm);
    sq_getlasterror(rvm.vm);
    // Stays "" when the last error is not a string. The returned std::string copies the text
    // before keep restores the stack.
    const SQChar* s = "";
    sq_getstring(rvm.vm, -1, &s);
    return s;
  }

  std::string output;
};

using Notes = std::vector<std::string>;

}  // namespace

TEST_F(ReloadTest, AFileIsRunOnceHoweverItsNameIsWritten) {
  std::string main = noting("main.nut", "main", 100);
  EXPECT_TRUE(rvm.include(main.c_str()));
  std::string upper = folder + "/MAIN.nut";
  // On Linux a backslash is an ordinary character in a file name, so this only finds main.nut if
  // include() treats it as a separator.
  std::string backslashed = folder + "\\main.nut";
  // There is no folder named sub, so the name has to be resolved as text and not by the file
  // system.
  std::string dotted = folder + "/./sub/../main.nut";
  for (const std::string& name : {main, upper, backslashed, dotted}) EXPECT_TRUE(rvm.include(name.c_str())) << name;
  EXPECT_EQ(notes, Notes{"main"});
  ASSERT_EQ(rvm.files.count, 1);
  EXPECT_STREQ(rvm.files[0].path, main.c_str());
  // The time is kept in nanoseconds: 100 seconds is 100 * 1000000000.
  EXPECT_EQ(rvm.files[0].fileTime, (int64_t)100 * 1000000000);
}

TEST_F(ReloadTest, MissingFileIsListedAndRunOnceItAppears) {
  std::string late = path("late.nut");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(rvm.include(late.c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(rvm.files.count, 1);
  // Time 0 marks a listed file that was not found. While it stays missing nothing differs from the
  // list, so isModified() is false; any real time then counts as a change.
  EXPECT_EQ(rvm.files[0].fileTime, 0);
  EXPECT_FALSE(rvm.isModified());

  noting("late.nut", "late", 200);
  EXPECT_TRUE(rvm.isModified());
  EXPECT_TRUE(rvm.reload(false));
  EXPECT_EQ(notes, Notes{"late"});
  EXPECT_FALSE(rvm.isModified());
}

TEST_F(ReloadTest, IncludingFileIsReRunBeforeTheFilesItIncludes) {
  noting("lib1.nut", "lib1", 100);
  noting("lib2.nut", "lib2", 100);
  std::string main = write("main.nut",
                           "note(\"main-start\");\n"
                           "include(\"" +
                               path("lib1.nut") +
                               "\");\n"
                               "include(\"" +
                               path("lib2.nut") +
                               "\");\n"
                               "note(\"main-end\");\n",
                           100);
  EXPECT_TRUE(rvm.include(main.c_str()));
  // On the first run an include runs the library on the spot, between the two notes of main.
  EXPECT_EQ(notes, (Notes{"main-start", "lib1", "lib2", "main-end"}));
  EXPECT_FALSE(rvm.isModified());

  notes.clear();
  EXPECT_TRUE(rvm.reload(true));  // forced: every file, in list order
  // main is listed ahead of its libraries, although they finished first. When it runs again its
  // include() calls do nothing, as both names are already listed, and each library waits for its
  // own turn.
  EXPECT_EQ(notes, (Notes{"main-start", "main-end", "lib1", "lib2"}));

  notes.clear();
  noting("lib2.nut", "lib2-v2", 101);
  EXPECT_TRUE(rvm.isModified());
  EXPECT_TRUE(rvm.reload(false));  // only what changed
  EXPECT_EQ(notes, Notes{"lib2-v2"});
  EXPECT_FALSE(rvm.isModified());

  notes.clear();
  // The pass before recorded the new time of lib2, so this one finds nothing to do and still
  // succeeds.
  EXPECT_TRUE(rvm.reload(false));
  EXPECT_EQ(notes, Notes{});
}

TEST_F(ReloadTest, FileFirstIncludedDuringAPassRunsOnceInIt) {
  std::string main = write("main.nut", "note(\"main\");\n", 100);
  noting("lib1.nut", "lib1", 100);
  EXPECT_TRUE(rvm.include(main.c_str()));
  EXPECT_TRUE(rvm.include(path("lib1.nut").c_str()));
  noting("new.nut", "new", 100);
  write("main.nut", "note(\"main-v2\");\ninclude(\"" + path("new.nut") + "\");\n", 101);
  notes.clear();
  EXPECT_TRUE(rvm.reload(true));
  // new.nut runs inside main-v2, at the point of its include, and is added to the end of the list.
  // The pass reaches that end after lib1 but does not run it a second time.
  EXPECT_EQ(notes, (Notes{"main-v2", "new", "lib1"}));
  ASSERT_EQ(rvm.files.count, 3);
  EXPECT_STREQ(rvm.files[2].path, path("new.nut").c_str());
  EXPECT_FALSE(rvm.isModified());
}

TEST_F(ReloadTest, BrokenFileIsReloadedOncePerEditAndDoesNotHoldBackTheOthers) {
  noting("a.nut", "a", 100);
  noting("b.nut", "b", 100);
  noting("c.nut", "c", 100);
  for (const char* name : {"a.nut", "b.nut", "c.nut"}) EXPECT_TRUE(rvm.include(path(name).c_str()));
  notes.clear();

  // The throw stands between two definitions, so the root table later shows how far the file got.
  write("b.nut", "::before <- 1;\nthrow \"b is broken\";\n::after <- 1;\n", 101);
  noting("c.nut", "c-v2", 101);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(rvm.reload(false));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ERROR: b is broken"), std::string::npos) << out;  // reported by the handler
  EXPECT_EQ(lastError(), "b is broken");                                // and left for the owner
  EXPECT_EQ(notes, Notes{"c-v2"});
  // The time of the broken file is recorded even though it failed. Otherwise it would count as
  // modified and fail again on every pass until edited.
  EXPECT_FALSE(rvm.isModified());
  // What the broken file's top level defined before the failure stays.
  EXPECT_EQ(run("note(\"before\" in getroottable() ? \"before\" : \"-\");"
                "note(\"after\" in getroottable() ? \"after\" : \"-\");"),
            "");
  EXPECT_EQ(notes, (Notes{"c-v2", "before", "-"}));

  notes.clear();
  EXPECT_TRUE(rvm.reload(false));  // nothing changed since: nothing runs, no error again
  EXPECT_EQ(notes, Notes{});

  // A new time is enough to have the file tried again; the earlier failure leaves nothing to
  // reset.
  noting("b.nut", "b-fixed", 102);
  EXPECT_TRUE(rvm.isModified());
  EXPECT_TRUE(rvm.reload(false));
  EXPECT_EQ(notes, Notes{"b-fixed"});
}

TEST_F(ReloadTest, FileSavedWithALibraryItNewlyNeedsReloadsInOnePass) {
  noting("lib.nut", "lib", 100);
  std::string main = write("main.nut", "include(\"" + path("lib.nut") + "\");\n", 100);
  EXPECT_TRUE(rvm.include(main.c_str()));
  write("lib.nut", "function helper() { return \"helped\"; }\n", 101);
  // The include does nothing for a listed file, so helper() does not exist yet when main gets its
  // first turn. The call fails before note() is reached, which is why only the second attempt
  // leaves a note.
  write("main.nut", "include(\"" + path("lib.nut") + "\");\nnote(helper());\n", 101);
  notes.clear();
  for (bool force : {false, true}) {
    SCOPED_TRACE(force ? "forced" : "changed files only");
    testing::internal::CaptureStdout();
    // The pass succeeds although main failed at first: only the outcome of the second attempt
    // counts.
    EXPECT_TRUE(rvm.reload(force));  // main meets the old lib first, then runs again after it
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(notes, Notes{"helped"});
    EXPECT_FALSE(rvm.isModified());
    notes.clear();
    // Prepares the forced round: later times mark both files as changed again, and deleting helper
    // makes main fail on its first attempt once more. With helper still defined main would succeed
    // at once and the retry would go untested.
    write("lib.nut", "function helper() { return \"helped\"; }\n", 102);
    write("main.nut", "include(\"" + path("lib.nut") + "\");\nnote(helper());\n", 102);
    run("delete ::helper;");
  }
}

TEST_F(ReloadTest, FileThatStillFailsAfterItsLibrariesRanReportsItsOwnError) {
  noting("main.nut", "main", 100);
  noting("lib.nut", "lib", 100);
  noting("last.nut", "last", 100);
  for (const char* name : {"main.nut", "lib.nut", "last.nut"}) EXPECT_TRUE(rvm.include(path(name).c_str()));
  write("main.nut", "note(\"main\");\nthrow \"main is broken\";\n", 101);
  // Throws before any note, so this file shows only through the last error, where the text of main
  // has to win.
  write("last.nut", "throw \"last is broken\";\n", 101);
  notes.clear();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(rvm.reload(true));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(lastError(), "main is broken");
  // main runs again after the others; the last file has nothing after it to wait for.
  EXPECT_EQ(notes, (Notes{"main", "lib", "main"}));
}

TEST_F(ReloadTest, HostErrorInAFileFailsThePassWithItsText) {
  noting("a.nut", "a", 100);
  noting("b.nut", "b", 100);
  EXPECT_TRUE(rvm.include(path("a.nut").c_str()));
  EXPECT_TRUE(rvm.include(path("b.nut").c_str()));
  notes.clear();
  // note() takes text, so the number makes the binding throw a SquirrelError, a C++ exception. It
  // bypasses the VM's error handler, hence no call stack is printed, yet reload() catches it,
  // leaves its text as the last error and goes on to b.nut.
  write("a.nut", "note(5);\n", 101);
  noting("b.nut", "b-v2", 101);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(rvm.reload(false));
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("CALLSTACK"), std::string::npos);
  EXPECT_EQ(lastError(), "sq_get*() failed (type error)");
  EXPECT_EQ(notes, Notes{"b-v2"});
}

TEST_F(ReloadTest, ReloadKeepsTheVmAndItsGlobals) {
  std::string main = write("main.nut", "if (!(\"runs\" in getroottable())) ::runs <- 0;\n::runs++;\n", 100);
  EXPECT_TRUE(rvm.include(main.c_str()));
  EXPECT_EQ(run("::kept <- \"yes\";"), "");
  HSQUIRRELVM before = rvm.vm;
  EXPECT_TRUE(rvm.reload(true));
  EXPECT_TRUE(rvm.reload(true));
  EXPECT_EQ(rvm.vm, before);
  EXPECT_EQ(run("note(runs + \" \" + kept);"), "");
  // The counter goes from 0 to 1 on the include and up by one on each forced reload, giving 3.
  // kept was set once by a snippet and survives both passes.
  EXPECT_EQ(notes, Notes{"3 yes"});
}

TEST_F(ReloadTest, CloseAndInitKeepTheList) {
  std::string main = noting("main.nut", "main", 100);
  EXPECT_TRUE(rvm.include(main.c_str()));
  rvm.close();
  EXPECT_EQ(rvm.vm, nullptr);
  rvm.close();  // a second close does nothing
  start();
  // The name is still listed, so include() reports success without running the file: the new VM
  // has not run main.nut.
  EXPECT_TRUE(rvm.include(main.c_str()));
  EXPECT_EQ(notes, Notes{"main"});
  EXPECT_EQ(rvm.files.count, 1);
}

TEST_F(ReloadTest, IncludeFromScripts) {
  noting("lib.nut", "lib", 100);
  EXPECT_EQ(run("local r = include(\"" + path("lib.nut") + "\"); note(r == null ? \"null\" : \"value\");"), "");
  // A script gets null for a missing file too, so it cannot tell the cases apart by the result.
  // The missing name is listed all the same, which makes the count 2.
  EXPECT_EQ(run("local r = include(\"" + path("nothing.nut") + "\"); note(r == null ? \"null\" : \"value\");"), "");
  EXPECT_EQ(notes, (Notes{"lib", "null", "null"}));
  EXPECT_EQ(rvm.files.count, 2);

  // A number is a host error, not a script error: no dump, the script cannot catch it.
  EXPECT_EQ(run("try { include(5); } catch (e) { note(\"caught\"); }"), "host: sq_get*() failed (type error)");
  EXPECT_EQ(output.find("CALLSTACK"), std::string::npos);
  EXPECT_EQ(notes.size(), 3u);

  // A name too long for a path is refused, not fatal, and not listed.
  EXPECT_EQ(run("include(\"" + std::string(300, 'x') + ".nut\"); note(\"went on\");"), "");
  EXPECT_EQ(notes.back(), "went on");
  EXPECT_EQ(rvm.files.count, 2);
}

TEST_F(ReloadTest, IncludeWithoutTheRegistryEntryFails) {
  sq_pushregistrytable(rvm.vm);
  sq_pushstring(rvm.vm, "SqReloadableVM", -1);
  // The script-side include() finds its SqReloadableVM through this registry slot. Deleting pops
  // the key, and the pop that follows removes the table.
  sq_deleteslot(rvm.vm, -2, SQFalse);
  sq_poptop(rvm.vm);
  EXPECT_EQ(run("include(\"x.nut\");"), "host: the index 'SqReloadableVM' does not exist");
  EXPECT_NE(output.find("getReg 'SqReloadableVM' failed"), std::string::npos);
}

using ReloadDeathTest = ReloadTest;

// gtest runs suites whose names end in DeathTest before the others. EXPECT_EXIT runs the call in a
// child process, so the exit with code 100 does not end the test program.
TEST_F(ReloadDeathTest, IncludeWithANullRegistryEntryIsFatal) {
  sq_pushregistrytable(rvm.vm);
  sq_pushstring(rvm.vm, "SqReloadableVM", -1);
  sq_pushuserpointer(rvm.vm, nullptr);
  // Replaces the existing slot and pops the key and the value. The entry is now present but null,
  // which ends the process, while a missing entry only raises a host error.
  sq_newslot(rvm.vm, -3, SQFalse);
  sq_poptop(rvm.vm);
  EXPECT_EXIT(run("include(\"x.nut\");"), testing::ExitedWithCode(100), "sqVMReload\\(93\\): failed ASSERT\\(rvm\\)");
}

TEST(ScriptVms, StartClosed) {
  for (SqReloadableVM* v : {&world_script_vm, &sky_script_vm, &fx_script_vm}) {
    EXPECT_EQ(v->vm, nullptr);
    EXPECT_EQ(v->files.count, 0);
  }
}
