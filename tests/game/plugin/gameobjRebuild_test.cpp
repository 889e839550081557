/*
 * Checks the watch on the plug-in's sources and the build that a change sets off. A scan follows
 * imports from the main source and records each file with its time; a later poll compares the
 * times, starts rebuild_dll.bat and then reads its output piece by piece until the script ends.
 * The tests write scripts of their own and use named pipes to hold a build at a chosen point. A
 * build counts as good only with exit code 0 and no line containing an error word. The last test
 * joins this to the library swap, which has to wait for the build.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "game/gameobjDll.h"
#include "plugin_fixture.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// ---- Error words -----------------------------------------------------------------

TEST(ContainsErrorWord, FindsErrorAndErrorsAsWholeWordsInAnyCase) {
  struct Case {
    const char* text;
    bool expected;
  };
  // A match is "error" or "errors" in any case, with no letter, digit or underscore touching it.
  // So "x.error" and "Errors-" match, while "error5", "_error" and "errorss" do not.
  const Case cases[] = {
      {"Error:", true},   {"2 errors", true},
      {"ERRORS", true},   {"no errors found", true},
      {"error", true},    {"main.ls:3:1: error: expected ';'", true},
      {"(error)", true},  {"x.error", true},
      {"Errors-", true},  {"errorlevel", false},
      {"error_x", false}, {"noerror", false},
      {"terrors", false}, {"errorss", false},
      {"error5", false},  {"_error", false},
      {"3error", false},  {"erro", false},
      {"", false},        {"warning: unused variable", false},
  };
  for (const Case& c : cases) EXPECT_EQ(contains_error_word(c.text), c.expected) << c.text;
}

// ---- Source scan -------------------------------------------------------------------

class GameobjSourcesTest : public PluginFolderTest<> {
 protected:
  // Sets the two paths that init_gameobj_dll would otherwise set, so the scan can be tested
  // without any library.
  void SetUp() override {
    PluginFolderTest<>::SetUp();
    gameobj_source_dir = "../compiler/";
    gameobj_main_source = "../compiler/main.ls";
  }
  // Names relative to the source folder, in the order of the scan. A path outside that folder is
  // kept whole, so that it stands out in a failure.
  std::vector<std::string> watched() const {
    std::vector<std::string> names;
    for (const WatchedSource& s : gameobj_sources) {
      std::string path = s.path;
      names.push_back(path.rfind(compiler, 0) == 0 ? path.substr(compiler.size()) : path);
    }
    return names;
  }
};

TEST_F(GameobjSourcesTest, ImportsAreFollowedOnceEach) {
  // A module name too long for a path. The scan has to skip it and still follow the import after
  // it.
  const std::string long_module(300, 'm');
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::vector<std::string> expected;
  };
  // The scan reads plain text and does not evaluate conditions, so imports inside #if 0 count. An
  // import must begin in the first column, in lower case, with a blank or tab behind it; dots turn
  // into folders. A file that cannot be read is left out of the list, and cyclic imports end
  // because a listed file is not added again.
  const Case cases[] = {
      {"self-import", {{"main.ls", "import main\n"}}, {"main.ls"}},
      {"mutual imports", {{"main.ls", "import a\n"}, {"a.ls", "import main\n"}}, {"main.ls", "a.ls"}},
      {"dotted module",
       {{"main.ls", "import game.objects.player\n"}, {"game/objects/player.ls", ""}},
       {"main.ls", "game/objects/player.ls"}},
      {"inside #if 0, several",
       {{"main.ls", "#if 0\nimport b\nimport a\n#endif\n#include \"a.ls\"\n"},
        {"a.ls", "import c\n"},
        {"b.ls", ""},
        {"c.ls", ""}},
       {"main.ls", "b.ls", "a.ls", "c.ls"}},
      {"blanks and tabs after import, a comment, CRLF",
       {{"main.ls", "import \t a  // why\r\n"}, {"a.ls", ""}},
       {"main.ls", "a.ls"}},
      {"leading blanks and other cases are not imports",
       {{"main.ls", "  import a\n\timport a\nImport a\nimporta\n"}, {"a.ls", ""}},
       {"main.ls"}},
      {"missing file", {{"main.ls", "import missing\nimport a\n"}, {"a.ls", ""}}, {"main.ls", "a.ls"}},
      {"too long a path", {{"main.ls", "import " + long_module + "\nimport a\n"}, {"a.ls", ""}}, {"main.ls", "a.ls"}},
      {"no main file", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Files of the previous case would otherwise still be found, for instance an a.ls that this
    // case expects to be missing.
    std::filesystem::remove_all(compiler);
    std::filesystem::create_directory(compiler);
    for (const auto& [name, text] : c.files) write(name, text);
    // The scan adds to the list, so it is emptied to hold this case's files alone.
    gameobj_sources.clear();
    scan_gameobj_sources(gameobj_main_source);
    EXPECT_EQ(watched(), c.expected);
  }
}

TEST_F(GameobjSourcesTest, FullPathsAreComparedIgnoringCase) {
  write("main.ls", "");
  scan_gameobj_sources(gameobj_main_source);
  // Only the file name is put in capitals. The answer is an index into the list, 0 for the main
  // source, or -1 when the path is not there.
  std::string upper = compiler + "MAIN.LS";
  EXPECT_EQ(find_gameobj_source(upper.c_str()), 0);
  EXPECT_EQ(find_gameobj_source((compiler + "other.ls").c_str()), -1);
}

TEST_F(GameobjSourcesTest, AChangedOrMissingFileCountsAsAChange) {
  // Explicit times, because two writes within the same second could look alike.
  write("main.ls", "import a\n", 1000);
  write("a.ls", "", 1000);
  scan_gameobj_sources(gameobj_main_source);
  EXPECT_FALSE(gameobj_sources_changed());
  touch(compiler + "a.ls", 1001);
  EXPECT_TRUE(gameobj_sources_changed());
  // Back to the recorded time and no longer a change: the check compares with the scan and does
  // not update its record.
  touch(compiler + "a.ls", 1000);
  EXPECT_FALSE(gameobj_sources_changed());
  std::filesystem::remove(compiler + "a.ls");
  EXPECT_TRUE(gameobj_sources_changed());
}

// ---- Rebuilds ---------------------------------------------------------------------

class GameobjRebuildTest : public GameobjSourcesTest {
 protected:
  // A build script of the test's own and a watched main file that has just changed.
  void prepare(const std::string& script) {
    write("rebuild_dll.bat", script);
    // The order matters: the scan records time 1000 and the touch to 1001 then makes the
    // difference. Touched before the scan, the file would count as unchanged.
    write("main.ls", "", 1000);
    // Takes the last folder name of compiler, which ends in a slash, so ".../compiler/" gives
    // "../compiler/". Tests with another source folder work through the same line.
    gameobj_source_dir = ("../" + std::filesystem::path(compiler).parent_path().filename().string() + "/").c_str();
    gameobj_main_source = (std::string(gameobj_source_dir.buf) + "main.ls").c_str();
    scan_gameobj_sources(gameobj_main_source);
    touch(compiler + "main.ls", 1001);
  }

  // Polls until the build has ended; the log of it all.
  std::string build() {
    // The first poll starts a build or carries on with one already running. The loop waits 30000
    // rounds of 1 ms at least, so a hanging script becomes a failure with its log, not an endless
    // test.
    testing::internal::CaptureStdout();
    bool running = poll_gameobj_rebuild();
    for (int i = 0; i < 30000 && running; i++) {
      plat::sleep_ms(1);
      running = poll_gameobj_rebuild();
    }
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(running) << log;
    return log;
  }
};

TEST_F(GameobjRebuildTest, AnUnchangedSourceStartsNoBuild) {
  prepare("touch \"$1/ran\"\n");
  // Undoes the touch made by prepare, so the file matches the scan again.
  touch(compiler + "main.ls", 1000);
  EXPECT_FALSE(poll_gameobj_rebuild());
  EXPECT_EQ(gameobj_rebuild_pipe, nullptr);
}

TEST_F(GameobjRebuildTest, SuccessIsTheExitCodeAndNoErrorLine) {
  struct Case {
    std::string script;
    bool ok;
    std::string logged;
    std::vector<std::string> message;  // error-message lines, in order
  };
  // 1023 + 6 = 1029 characters, longer than one piece of line. The log gets the line whole, but
  // the error message gets just the last piece, " error", since that is where the word is.
  const std::string long_line = std::string(1023, 'a') + " error";
  // Exit code and text are judged apart: "no errors found" fails despite code 0, and exit 3 fails
  // without any error line. An end by a signal has no exit code and is logged as -1. A last line
  // without a line break is still examined.
  const Case cases[] = {
      {"echo compiling\n", true, "compiling\n=== DLL rebuild done in ", {}},
      {"echo 'Error: x'\n",
       false,
       "!!! failed to rebuild gameobj DLL (code 0)",
       {"Error: x", "gameobj rebuild failed!!!"}},
      {"echo 'no errors found'\n", false, "(code 0)", {"no errors found", "gameobj rebuild failed!!!"}},
      {"echo fine; exit 3\n", false, "!!! failed to rebuild gameobj DLL (code 3)", {"gameobj rebuild failed!!!"}},
      {"printf 'a: error: last line'\n",
       false,
       "a: error: last line!!! failed",
       {"a: error: last line", "gameobj rebuild failed!!!"}},
      {"printf '%s\\n' '" + long_line + "'\n",
       false,
       long_line + "\n!!! failed",
       {" error", "gameobj rebuild failed!!!"}},
      {"kill -9 $$\n", false, "(code -1)", {"gameobj rebuild failed!!!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // A new build must clear this; the successful case expects an empty message.
    set_error_message("an older message");
    // Without this the main source would still be listed with the time from the previous case.
    gameobj_sources.clear();
    prepare(c.script);
    std::string log = build();
    EXPECT_THAT(log, HasSubstr("=== rebuilding gameobj DLL"));
    EXPECT_THAT(log, HasSubstr(c.logged));
    std::string expected;
    // Puts a line break between the lines but none after the last, as the message itself has it.
    for (const std::string& line : c.message) expected += (expected.empty() ? "" : "\n") + line;
    EXPECT_EQ(message(), expected);
  }
}

// An error line is remembered by the build itself: another system clearing
// the on-screen message while the build runs does not make it a success.
TEST_F(GameobjRebuildTest, AnErrorLineFailsTheBuildEvenWhenTheMessageWasClearedMeanwhile) {
  // Reading a named pipe blocks until a writer has opened and closed it, so the test decides when
  // the script goes on.
  const std::string fifo = root + "go";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  prepare("echo 'error: one'; cat '" + fifo + "'\n");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(poll_gameobj_rebuild());
  // Polls until the error line has arrived. The script is now stuck in cat, so the build is surely
  // still running.
  for (int i = 0; i < 5000 && message().empty(); i++) {
    plat::sleep_ms(1);
    poll_gameobj_rebuild();
  }
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(message(), "error: one");
  set_error_message(nullptr);
  // Opening waits for the reader, and closing without a write gives cat its end of file. The
  // script then ends with code 0, so only the remembered error line can fail the build.
  int fd = open(fifo.c_str(), O_WRONLY);
  close(fd);
  EXPECT_THAT(build(), HasSubstr("!!! failed to rebuild gameobj DLL (code 0)"));
}

// The game polls once a second and never waits for the build: a half line
// stays held until its end comes.
TEST_F(GameobjRebuildTest, OutputIsReadWithoutWaitingAndHalfLinesAreHeld) {
  const std::string fifo = root + "go";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  prepare("printf 'half a li'; cat '" + fifo + "'; echo done\n");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(poll_gameobj_rebuild());
  // About 100 ms of polls while the script is blocked. Each must return and report a running
  // build; one that waited for output would hang here.
  for (int i = 0; i < 50; i++) {
    EXPECT_TRUE(poll_gameobj_rebuild());
    plat::sleep_ms(2);
  }
  std::string early = testing::internal::GetCapturedStdout();
  EXPECT_THAT(early, Not(HasSubstr("half")));
  int fd = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // Completes the held text: "half a li" and "ne" make "half a line", which is logged as one line.
  ASSERT_EQ(::write(fd, "ne\n", 3), 3);
  close(fd);
  std::string log = build();
  EXPECT_THAT(log, HasSubstr("half a line\ndone\n=== DLL rebuild done in "));
}

TEST_F(GameobjRebuildTest, AQuietBuildNeverHoldsTheGameAndIsStoppedAtShutDown) {
  // Written aside and renamed, so the test never reads the file before its number is in it.
  prepare("echo $$ > \"$1/pid.tmp\"; mv \"$1/pid.tmp\" \"$1/pid\"; sleep 60; touch \"$1/late\"\n");
  EXPECT_TRUE(poll_gameobj_rebuild());
  // The script's first argument is the program folder, so its pid file turns up in bin. Waiting
  // for it proves that the script has really started.
  for (int i = 0; i < 5000 && !exists(bin + "pid"); i++) plat::sleep_ms(1);
  EXPECT_TRUE(poll_gameobj_rebuild());
  ASSERT_NE(gameobj_rebuild_pipe, nullptr);
  const int pid = std::stoi(read(bin + "pid"));
  testing::internal::CaptureStdout();
  close_gameobj_dll();
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("=== gameobj DLL rebuild stopped"));
  EXPECT_EQ(gameobj_rebuild_pipe, nullptr);
  // Signal 0 only asks whether the process exists. One that had ended but was not waited for would
  // still exist, so -1 shows that it was both stopped and collected.
  EXPECT_EQ(kill(pid, 0), -1) << "the build is reaped";
}

// The command is an argument list: a folder name that a shell would split or
// run stays one argument. The build runs in the source folder; ours stays.
TEST_F(GameobjRebuildTest, TheScriptRunsInTheSourceFolderWhateverItsName) {
  // Must come before prepare, which derives the paths from the folder. If a shell read the name,
  // it would split it at the blank and run the touch.
  useSourceFolder("source dir; touch pwned");
  char before[4096];
  ASSERT_TRUE(getcwd(before, sizeof(before)));
  prepare("pwd > \"$1/cwd\"; printf '%s' \"$0\" > \"$1/script\"\n");
  EXPECT_THAT(build(), HasSubstr("=== DLL rebuild done in "));
  // pwd prints no final slash but adds a line break, hence the trimmed folder name.
  EXPECT_EQ(read(bin + "cwd"), compiler.substr(0, compiler.size() - 1) + "\n");
  EXPECT_EQ(read(bin + "script"), compiler + "rebuild_dll.bat");
  EXPECT_FALSE(exists(root + "pwned"));
  char after[4096];
  ASSERT_TRUE(getcwd(after, sizeof(after)));
  EXPECT_STREQ(before, after);
}

TEST_F(GameobjRebuildTest, ABuildThatCannotStartIsLogged) {
  prepare("");
  // The missing main source counts as a change, so the poll tries to build and fails on the
  // folder.
  std::filesystem::remove_all(compiler);  // no folder to run the script in
  testing::internal::CaptureStdout();
  // The poll answers true although nothing runs; the null pipe is what shows that no build was
  // started.
  EXPECT_TRUE(poll_gameobj_rebuild());
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("!!! Error starting DLL rebuild"));
  EXPECT_EQ(gameobj_rebuild_pipe, nullptr);
}

// ---- Swaps after a build ------------------------------------------------------------

TEST_F(GameobjRebuildTest, ARebuiltLibraryWaitsForTheBuildAndIsSwappedInTheTickItEnds) {
  install("fixture_v1");
  write("main.ls", "");
  init_gameobj_dll("../compiler/", "main.ls");
  gameobj_hooks.init_gameobj();
  const std::string fifo = root + "go";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  write("rebuild_dll.bat", "cat '" + fifo + "'\n");
  // The new library is there before the build begins, and the poll must not take it while the
  // script may still be writing.
  install("fixture_v2", "gameobj_new.dll");
  touch(compiler + "main.ls", 1001);

  testing::internal::CaptureStdout();
  // The script is held by the pipe, so no tick may swap, and the old code goes on answering.
  for (int i = 0; i < 20; i++) EXPECT_FALSE(reload_gameobj_dll());
  EXPECT_NE(gameobj_rebuild_pipe, nullptr);
  EXPECT_STREQ(local_player->getClassName(), "FixturePlayer v1");
  int fd = open(fifo.c_str(), O_WRONLY);
  close(fd);
  bool swapped = false;
  // The loop stops at the tick that closes the pipe, so swapped is true only if the swap came in
  // that same tick and not in a later one.
  for (int i = 0; i < 30000 && gameobj_rebuild_pipe; i++) {
    plat::sleep_ms(1);
    swapped = reload_gameobj_dll();
  }
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(swapped) << log;
  EXPECT_STREQ(local_player->getClassName(), "FixturePlayer v2");
  EXPECT_THAT(log, HasSubstr("=== DLL rebuild done in "));
  EXPECT_THAT(log, HasSubstr("gameobj reload ok"));
}

}  // namespace
