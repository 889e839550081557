/*
 * Checks the log functions and the fatal-error path, including the assertions that end in it. Log
 * lines go to stdout and are captured, while fatal errors end the process and so run as death
 * tests, matched on exit code 100 and stderr. Where the order of log and error text matters,
 * stdout is first redirected to stderr in the child.
 */
#include "foundation/debug.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "foundation/hooks.h"

using testing::ExitedWithCode;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// vdebug takes a va_list, which only a variadic function can build, hence this wrapper.
static void print_through_vdebug(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vdebug(format, args);
  va_end(args);
}

// debug adds a newline of its own, so "x\n" leaves an empty line; debug_ and vdebug add none,
// which is why the last two texts run together.
TEST(Debug, OneLinePerCallAndAnEmptyLineAfterATrailingNewline) {
  CaptureStdout();
  debug("a %d", 1);
  debug("x\n");
  debug_("no %s", "newline");
  print_through_vdebug("|%s|", "vm");
  fflush(stdout);
  EXPECT_EQ(GetCapturedStdout(), "a 1\nx\n\nno newline|vm|");
}

// The death tests send stdout to stderr, so the log and the error text are
// matched together in the order they were written.
static void log_to_stderr() { dup2(2, 1); }

TEST(Fatal, WritesTheMessageLogsItRunsTheShutDownAndExits100) {
  EXPECT_EXIT(
      {
        log_to_stderr();
        app_hooks.shut_down_app = [] { fprintf(stderr, "closing...\n"); };
        debug("before");
        fatal("can't load %s", "font.tga");
      },
      ExitedWithCode(100), "before\n\n\ncan't load font.tga\nERROR: can't load font.tga\n(.|\n)*closing...\n");
}

TEST(Fatal, WithNoShutDownHookStillExits100) {
  EXPECT_EXIT(
      {
        app_hooks.shut_down_app = nullptr;
        fatal("boom");
      },
      ExitedWithCode(100), "^\n\nboom\n");
}

TEST(Fatal, BoxIsTitledWithTheWindowTitle) {
  // With boxes off (as in every test run) the platform writes the box to stderr.
  EXPECT_EXIT(
      {
        app_hooks.shut_down_app = nullptr;
        fatal("no device");
      },
      ExitedWithCode(100), "Quillmere 0.12 DEMO - FATAL ERROR(.|\n)*no device");
}

// The second fatal writes its message but neither the "ERROR:" line nor another call of the hook.
// The half line was logged first and yet comes last, because it waits in the stdout buffer until
// the exit flushes it.
TEST(Fatal, InsideTheShutDownExitsAtOnce) {
  // Without the guard this would recurse until the stack runs out.
  EXPECT_EXIT(
      {
        log_to_stderr();
        app_hooks.shut_down_app = [] {
          debug_("half a line");  // still reaches the log although the exit is immediate
          fatal("second %d", 2);
        };
        fatal("first");
      },
      ExitedWithCode(100), "first\n(.|\n)*\n\nsecond 2\nhalf a line$");
}

// The logged copy stops at 4095 characters, which with the terminator makes 4096; the prefix
// "ERROR: " is not counted in that.
TEST(Fatal, LongMessageGoesWholeToStderrAndCutToTheBoxLimit) {
  std::string text(5000, 'x');
  EXPECT_EXIT(
      {
        log_to_stderr();
        app_hooks.shut_down_app = nullptr;
        fatal("%s", text.c_str());
      },
      ExitedWithCode(100), "^\n\nx{5000}\nERROR: x{4095}\n");
}

TEST(Assert, ReportsSourceLineAndExpression) {
  int num = 0;
  // The ASSERT has to stay on the line directly below, or the number no longer fits. Its
  // expression is matched as text, so spaces inside num>0 would break the match.
  const int line = __LINE__ + 1;
  EXPECT_EXIT(ASSERT(num>0), ExitedWithCode(100),
                     "debug_test\\(" + std::to_string(line) + "\\): failed ASSERT\\(num>0\\)");
  EXPECT_EXIT(ASSERT_AT(176, num>0), ExitedWithCode(100), "debug_test\\(176\\): failed ASSERT\\(num>0\\)");
}

TEST(Assert, PassingCheckDoesNothing) {
  int count = 1;
  ASSERT(count == 1);
  ASSERT_AT(10, count > 0);
}

// Both kinds of slash end a folder name, and a name without an extension stays whole.
TEST(Assert, SourceNameDropsFolderAndExtension) {
  struct Case {
    const char* file;
    const char* name;
  };
  const Case cases[] = {{"/work/main/world/hmGen.cpp", "hmGen"},
                        {"renderer\\d3d_shaders.cpp", "d3d_shaders"},
                        {"foundation/dynArray.h", "dynArray"},
                        {"noExtension", "noExtension"}};
  for (const Case& c : cases)
    EXPECT_EXIT(assert_failed(c.file, 7, "p"), ExitedWithCode(100),
                std::string("^\n\n") + c.name + "\\(7\\): failed ASSERT\\(p\\)\n");
}

TEST(AppTitle, IsTheWindowTitle) { EXPECT_STREQ(app_title, "Quillmere 0.12 DEMO"); }
