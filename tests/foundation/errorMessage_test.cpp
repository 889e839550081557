/*
 * Checks the global error message, which can be set, extended line by line and cleared, and the
 * visual log, a capped list of short lines. Both are shared state, so the fixture clears them
 * around each test.
 */
#include "foundation/errorMessage.h"

#include <gtest/gtest.h>

#include <string>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

std::string message() { return has_error_message() ? error_message_text.data : "<none>"; }

struct ErrorMessageTest : ::testing::Test {
  void SetUp() override { set_error_message(nullptr); }
  void TearDown() override {
    set_error_message(nullptr);
    clear_visual_log();
  }
};

TEST_F(ErrorMessageTest, SetAppendAndClear) {
  struct Step {
    char op;  // 's' set, 'a' append
    const char* text;
    int length;
    const char* expect;
  };
  // The rows build on each other, so their order matters. A length of -1 appends the whole text, 0
  // nothing and 5 the first five characters; a newline goes in only when there is text before it.
  const Step steps[] = {
      {'s', nullptr, 0, "<none>"},
      {'a', "first", -1, "first"},
      {'a', "second", -1, "first\nsecond"},
      {'a', "xyz", 0, "first\nsecond"},
      {'a', "", -1, "first\nsecond"},
      {'a', nullptr, -1, "first\nsecond"},
      {'a', "third-part", 5, "first\nsecond\nthird"},
      {'a', "ab", 100, "first\nsecond\nthird\nab"},  // never read past the text
      {'s', "", 0, "<none>"},
      {'a', "a", -1, "a"},
      {'s', "replaced", 0, "replaced"},
      {'s', nullptr, 0, "<none>"},
  };
  for (const Step& s : steps) {
    if (s.op == 's')
      set_error_message(s.text);
    else
      append_error_message(s.text, s.length);
    EXPECT_EQ(message(), s.expect) << s.op << " " << (s.text ? s.text : "null");
  }
}

// Appending logs nothing, and neither does clearing with an empty string.
TEST_F(ErrorMessageTest, OnlyASetIsLogged) {
  CaptureStdout();
  set_error_message("shader failed");
  append_error_message("more", -1);
  set_error_message("");
  EXPECT_EQ(GetCapturedStdout(), "ERROR MESSAGE SET: shader failed\n");
}

TEST_F(ErrorMessageTest, ClearingKeepsTheMemory) {
  set_error_message("some text");
  char* data = error_message_text.data;
  set_error_message(nullptr);
  EXPECT_EQ(error_message_text.count, 0);
  EXPECT_EQ(error_message_text.data, data);
  EXPECT_FALSE(has_error_message());
}

// The source lies inside the buffer being changed, so it must survive both growth and overwriting.
// "line one" and the newline take 9 characters, so data + 9 points at the appended "line".
TEST_F(ErrorMessageTest, TextFromTheMessageItself) {
  set_error_message("line one");
  append_error_message(error_message_text.data, 4);
  EXPECT_EQ(message(), "line one\nline");
  set_error_message(error_message_text.data + 9);
  EXPECT_EQ(message(), "line");
}

TEST_F(ErrorMessageTest, VisualLogKeepsTheLast100Lines) {
  for (int i = 0; i < 101; i++) visual_log("line %d", i);
  ASSERT_EQ(visual_log_lines.count, 100);
  EXPECT_STREQ(visual_log_lines[0].c_str(), "line 1");
  EXPECT_STREQ(visual_log_lines[99].c_str(), "line 100");
  clear_visual_log();
  EXPECT_EQ(visual_log_lines.count, 0);
  EXPECT_EQ(visual_log_lines.data, nullptr);
}

// 127 characters and the terminator make 128 bytes.
TEST_F(ErrorMessageTest, LongVisualLogLineIsCut) {
  visual_log("%s", std::string(200, 'x').c_str());
  EXPECT_EQ(std::string(visual_log_lines[0].c_str()), std::string(127, 'x'));
}

}  // namespace
