// Interned strings: long texts are hashed by a sample, yet two strings are one
// object exactly when their texts are equal; concatenation writes numbers as
// print does.
#include "sqrun.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* name;
  const char* script;
  const char* output;
};

const Case kCases[] = {
    // Every one-character change of a 300-character text is a key of its own,
    // whichever position the hash sample skips.
    {"OneCharacterChangesAreDistinctKeys",
     "local text = \"\"; for (local i = 0; i < 300; i++) text += \"a\"; local t = {}; t[text] <- -1; "
     "for (local p = 0; p < 300; p++) { local v = text.slice(0, p) + \"b\" + text.slice(p + 1); "
     "if (v == text) print(\"same \" + p); t[v] <- p } "
     "local ok = 0; for (local p = 0; p < 300; p++) if (t[text.slice(0, p) + \"b\" + text.slice(p + 1)] == p) ok++; "
     "print(t.len() + \" \" + ok)",
     "301 300"},
    // The same long text reached by different routes is the same key.
    {"EqualTextsBuiltApartAreOneKey",
     "local a = \"\"; for (local i = 0; i < 100; i++) a += \"xy\"; local b = \"\"; for (local i = 0; i < 50; i++) "
     "b += \"xyxy\"; local t = {}; t[a] <- 1; t[b] <- 2; print(t.len() + \" \" + t[a] + \" \" + (a == b) + \" \" + "
     "(format(\"%s\", a) in t))",
     "1 2 true true"},
    // Lengths at the edge of whole-text hashing.
    {"TextsAroundTheSampleLengthCompareByContent",
     "local r = \"\"; foreach (n in [31, 32, 33, 64, 65]) { local a = \"\"; local b = \"\"; "
     "for (local i = 0; i < n; i++) { a += \"q\"; b += i == n / 2 ? \"r\" : \"q\" } "
     "r += (a == b) + \",\" + ({[a] = 1, [b] = 2}.len()) + \" \" } print(r)",
     "false,2 false,2 false,2 false,2 false,2 "},
    {"IntegersConcatenateAsDecimal",
     "print(\"\" + 0 + \" \" + 7 + \" \" + -45 + \" \" + 2147483647 + \" \" + (-2147483647 - 1) + \" \" + (1000000 + "
     "\"\"))",
     "0 7 -45 2147483647 -2147483648 1000000"},
};

class StringTable : public testing::TestWithParam<Case> {};

TEST_P(StringTable, ScriptPrintsExpectedText) {
  const Case& c = GetParam();
  SqRunResult r = sqrun(c.script);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.output, c.output);
}

INSTANTIATE_TEST_SUITE_P(Strings, StringTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
