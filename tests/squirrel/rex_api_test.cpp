// The regexp C API: compile errors, whole and partial matches, ranges and groups.
#include <sqstdstring.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// begin and end are compared only when found is true; end is one past the last matched character.
struct SearchCase {
  const char* pattern;
  const char* text;
  bool found;
  int begin;  // offsets of the whole match when found
  int end;
};

// "b+" takes the whole run at offsets 2 to 5 of "aabbbc". "x*" succeeds on "abc" with an empty
// match at the start, so both offsets are 0.
TEST(RexApi, SearchFindsTheFirstMatch) {
  const SearchCase cases[] = {
      {"b+", "aabbbc", true, 2, 5}, {"^a", "ba", false, 0, 0},           {"x*", "abc", true, 0, 0},
      {"c$", "abc", true, 2, 3},    {"[0-9]+", "ab12cd345", true, 2, 4}, {"z", "", false, 0, 0},
  };
  for (const SearchCase& c : cases) {
    const SQChar* error = nullptr;
    SQRex* exp = sqstd_rex_compile(c.pattern, &error);
    ASSERT_NE(exp, nullptr) << c.pattern;
    const SQChar* b = nullptr;
    const SQChar* e = nullptr;
    EXPECT_EQ(sqstd_rex_search(exp, c.text, &b, &e) != 0, c.found) << c.pattern << " in " << c.text;
    if (c.found) {
      EXPECT_EQ(b - c.text, c.begin) << c.pattern;
      EXPECT_EQ(e - c.text, c.end) << c.pattern;
    }
    sqstd_rex_free(exp);
  }
}

// Unlike a search, a match may leave no text over at either end: the trailing x and the leading x
// each make it fail.
TEST(RexApi, MatchNeedsTheWholeText) {
  SQRex* exp = sqstd_rex_compile("a[bc]*d", nullptr);
  ASSERT_NE(exp, nullptr);
  EXPECT_TRUE(sqstd_rex_match(exp, "abcbd"));
  EXPECT_FALSE(sqstd_rex_match(exp, "abcbdx"));
  EXPECT_FALSE(sqstd_rex_match(exp, "xabd"));
  sqstd_rex_free(exp);
}

TEST(RexApi, MalformedPatternGivesNullAndAMessage) {
  const SQChar* error = nullptr;
  EXPECT_EQ(sqstd_rex_compile("(ab", &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_FALSE(std::string(error).empty());
}

// The end pointer is exclusive. The first range covers "ab" and has no c; the second covers
// "abcc", so the match stops at 4 although another c follows.
TEST(RexApi, SearchRangeStopsAtTheGivenEnd) {
  SQRex* exp = sqstd_rex_compile("c+", nullptr);
  ASSERT_NE(exp, nullptr);
  const char* text = "abcccd";
  const SQChar* b = nullptr;
  const SQChar* e = nullptr;
  EXPECT_FALSE(sqstd_rex_searchrange(exp, text, text + 2, &b, &e));
  ASSERT_TRUE(sqstd_rex_searchrange(exp, text, text + 4, &b, &e));
  EXPECT_EQ(b - text, 2);
  EXPECT_EQ(e - text, 4);
  sqstd_rex_free(exp);
}

TEST(RexApi, SubexpressionsOfTheLastMatch) {
  SQRex* exp = sqstd_rex_compile("(\\w+)=(\\d+)|(!)", nullptr);
  ASSERT_NE(exp, nullptr);
  // The count includes the whole match as group 0 besides the three bracketed groups.
  EXPECT_EQ(sqstd_rex_getsubexpcount(exp), 4);
  const char* text = "set width=320;";
  ASSERT_TRUE(sqstd_rex_search(exp, text, nullptr, nullptr));
  SQRexMatch m;
  ASSERT_TRUE(sqstd_rex_getsubexp(exp, 0, &m));
  // A group is a start pointer into the searched text plus a length, not a terminated string, so
  // the length must be passed.
  EXPECT_EQ(std::string(m.begin, (size_t)m.len), "width=320");
  ASSERT_TRUE(sqstd_rex_getsubexp(exp, 1, &m));
  EXPECT_EQ(std::string(m.begin, (size_t)m.len), "width");
  ASSERT_TRUE(sqstd_rex_getsubexp(exp, 2, &m));
  EXPECT_EQ(std::string(m.begin, (size_t)m.len), "320");
  // Group 3 belongs to the alternative that was not taken. Its index is valid, so the call
  // succeeds with a null start and zero length, whereas indices 4 and -1 are refused.
  ASSERT_TRUE(sqstd_rex_getsubexp(exp, 3, &m));
  EXPECT_EQ(m.begin, nullptr);
  EXPECT_EQ(m.len, 0);
  EXPECT_FALSE(sqstd_rex_getsubexp(exp, 4, &m));
  EXPECT_FALSE(sqstd_rex_getsubexp(exp, -1, &m));
  // A failed search leaves no stale groups behind.
  EXPECT_FALSE(sqstd_rex_search(exp, "none here", nullptr, nullptr));
  ASSERT_TRUE(sqstd_rex_getsubexp(exp, 1, &m));
  EXPECT_EQ(m.begin, nullptr);
  sqstd_rex_free(exp);
}

}  // namespace
