/*
 * Exercises the free functions on plain C strings: comparing, searching, splitting, parsing
 * numbers, and measuring text that contains colour codes, along with the colour and glyph tables.
 * The expected values fix the behaviour at the edges: null or empty text, ranges that end early,
 * and numbers too large for their type. The tests do not depend on each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "comms/cText.h"

using namespace comms;

namespace {

TEST(CommsText, Comparisons) {
  EXPECT_TRUE(cStrEqual("abc", "abc"));
  EXPECT_FALSE(cStrEqual("abc", "ab"));
  EXPECT_TRUE(cStrEqualN("abc", "abd", 2));
  // The shorter text ends inside the compared range, so the two differ. A count of 0 compares
  // nothing and is equal.
  EXPECT_FALSE(cStrEqualN("ab", "abc", 5));
  EXPECT_TRUE(cStrEqualN("ab", "ab", 5));
  EXPECT_TRUE(cStrEqualN("x", "y", 0));
  EXPECT_TRUE(cStrEqualNoCase("OBJ", "obj"));
  // In ASCII these two differ by 32, just like the two cases of a letter, so folding by that bit
  // alone would make them equal.
  EXPECT_FALSE(cStrEqualNoCase("[", "{"));  // only letters fold
  EXPECT_FALSE(cStrEqualNoCase("obj", "obj2"));
  EXPECT_EQ(cStrCompare("a", "a"), 0);
  // Any difference gives 1, in both directions. The result says only equal or not equal and cannot
  // be used for sorting.
  EXPECT_EQ(cStrCompare("a", "b"), 1);
  EXPECT_EQ(cStrCompare("b", "a"), 1);
}

TEST(CommsText, Search) {
  // The last two arguments are the first and last index to search, with -1 for the end of the
  // text. The result counts from the start of the text, not of the range.
  EXPECT_EQ(cStrFindChar("a.b.c", '.', 0, -1), 1);
  EXPECT_EQ(cStrFindChar("a.b.c", '.', 2, -1), 3);
  // The range from 2 to 2 holds just the 'b'.
  EXPECT_EQ(cStrFindChar("a.b.c", '.', 2, 2), -1);
  EXPECT_EQ(cStrFindChar("abc", 'x', 0, -1), -1);
  EXPECT_EQ(cStrFindChar(nullptr, 'x', 0, -1), -1);
  EXPECT_EQ(cStrFindChar("abc", 'c', 0, 100), 2);  // never reads past the end
  // The flag set to true ignores case.
  EXPECT_EQ(cStrFind("Hello", "LL", true, 0, -1), 2);
  EXPECT_EQ(cStrFind("Hello", "LL", false, 0, -1), -1);
  EXPECT_EQ(cStrFind("abcabc", "bc", false, 2, -1), 4);
  EXPECT_EQ(cStrFind("abcabc", "bc", false, 0, 1), -1);  // the match must end at or before index `to`
  // The match covers indices 1 and 2, so a limit of 2 admits it where 1 did not.
  EXPECT_EQ(cStrFind("abcabc", "bc", false, 0, 2), 1);
  EXPECT_EQ(cStrFind("", "a", false, 0, -1), -1);
  EXPECT_EQ(cStrFind("a", "", false, 0, -1), -1);
  EXPECT_EQ(cStrFind(nullptr, "a", false, 0, -1), -1);
}

std::vector<std::string> Split(const char* text, const char* separators) {
  cList<cStr> list(32);
  // An entry from before, which must not turn up in the results: cStrSplit has to empty the list
  // first.
  list.Add(cStr("stale"));
  cStrSplit(text, list, separators);
  std::vector<std::string> out;
  for (const cStr& s : list) out.push_back(s.c_str());
  return out;
}

TEST(CommsText, SplitDropsEmptyTokens) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Split(",a,,b,", ","), (V{"a", "b"}));
  EXPECT_EQ(Split(" a b", " ,"), (V{"a", "b"}));
  // The empty field in "4//6" disappears, so a caller cannot tell from the tokens that a middle
  // field was left out.
  EXPECT_EQ(Split("f 1/2/3 4//6", " /"), (V{"f", "1", "2", "3", "4", "6"}));
  // Without separators the whole text is one token.
  EXPECT_EQ(Split("abc", nullptr), (V{"abc"}));
  EXPECT_EQ(Split("abc", ""), (V{"abc"}));
  EXPECT_EQ(Split("", ","), V{});
  EXPECT_EQ(Split(",,,", ","), V{});
}

TEST(CommsText, IntegerParsing) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Leading blanks and tabs are skipped and parsing stops at the first other character. A sign
  // must be followed directly by a digit, so "- 7" gives 0.
  const Case cases[] = {
      {"  -42x", -42},
      {"+7", 7},
      {"- 7", 0},
      {"x1", 0},
      {"\t12", 12},
      {"", 0},
      {"-", 0},
      {"007", 7},
      // Out of the 32-bit range: saturated, never wrapped into a wrong index.
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"-2147483649", std::numeric_limits<int32_t>::min()},
      {"4294967297", 2147483647},
      {"99999999999999999999999", 2147483647},
      {"-99999999999999999999999", std::numeric_limits<int32_t>::min()},
  };
  for (const Case& c : cases) EXPECT_EQ(cStrToInt(c.text), c.value) << c.text;
  EXPECT_EQ(cStrToInt(nullptr), 0);
}

TEST(CommsText, FloatParsing) {
  struct Case {
    const char* text;
    float value;
  };
  // A comma serves as decimal point, and d marks an exponent as e does: "-1.25d2" is -1.25 x 100.
  // An exponent mark without digits is ignored, and a text without digits before it gives 0.
  const Case cases[] = {
      {"1.5", 1.5f},
      {"-,25", -0.25f},
      {"3.", 3.0f},
      {".", 0.0f},
      {"2e3", 2000.0f},
      {"2.5E-1", 0.25f},
      {"1e", 1.0f},
      {"e5", 0.0f},
      {" +0.5 x", 0.5f},
      {"-1.25d2", -125.0f},
      {".5", 0.5f},
      {"12 34", 12.0f},
      // Integer parts past 2^31 keep their value instead of wrapping negative.
      {"3000000000", 3e9f},
      {"-3000000000.5", -3e9f},
      {"12345678901234567890", 1.2345679e19f},
      {"0e999999999999", 0.0f},
      {"1e-60", 0.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(cStrToFloat(c.text), c.value) << c.text;
  // Values too large for a float become infinite, while those too small, such as 1e-60 above,
  // become 0.
  EXPECT_TRUE(std::isinf(cStrToFloat("1e40")));
  EXPECT_TRUE(std::isinf(cStrToFloat("5e99999999999")));
  // Zero times an infinite power of ten would be NaN, so a zero mantissa has to stay zero whatever
  // the exponent.
  EXPECT_FALSE(std::isnan(cStrToFloat("0.0e99999999999")));
  // The fraction is accumulated from its last digit: every digit counts, however many there are.
  std::string longFraction = "0." + std::string(300, '3');
  // Ten to the power of 300 is beyond the range of a float, so the digits cannot simply be
  // gathered and divided by it.
  EXPECT_FLOAT_EQ(cStrToFloat(longFraction.c_str()), 1.0f / 3.0f);
  EXPECT_EQ(cStrToFloat(nullptr), 0.0f);
}

TEST(CommsText, ColourCodesAreSkippedWhenMeasuring) {
  // A caret and its letter take no width. A caret before a space, or at the end of the text, is
  // not a code and counts as a normal character.
  EXPECT_EQ(cStrVisibleLength("^Lab"), 2);
  EXPECT_EQ(cStrVisibleLength("^ ab"), 4);
  EXPECT_EQ(cStrVisibleLength("a^"), 2);
  EXPECT_EQ(cStrVisibleLength(nullptr), 0);
  EXPECT_EQ(cStrWidestLine("ab\ncde"), 3);
  // Neither the code nor the '\r' adds to the width.
  EXPECT_EQ(cStrWidestLine("^Gabc\r\nde"), 3);
  EXPECT_EQ(cStrWidestLine(nullptr), 0);
  // '\r' and '\n' each start a new line here, so a Windows line end counts twice.
  EXPECT_EQ(cStrLineCount("a\r\nb"), 3);
  EXPECT_EQ(cStrLineCount("a\vb"), 2);
  // An empty text still has one line; a null one has none.
  EXPECT_EQ(cStrLineCount(""), 1);
  EXPECT_EQ(cStrLineCount(nullptr), 0);
}

TEST(CommsText, CodesSelectTheColourTable) {
  EXPECT_STREQ(cColorCodeA.c_str(), "^A");
  EXPECT_STREQ(cColorCodeL.c_str(), "^L");
  EXPECT_STREQ(cColorCodeP.c_str(), "^P");
  struct Case {
    char code;
    float r, g, b;
  };
  // The index is the letter's distance from 'A'. 'Q' is 16, one past the sixteen colours, and
  // comes back to the black of 'A'.
  const Case cases[] = {{'A', 0, 0, 0}, {'L', 1, 1, 0}, {'P', 0.6f, 0, 0.6f}, {'Q', 0, 0, 0},
                        {'N', 0.73f, 0.4f, 0.48f}, {'F', 1, 1, 1}};
  for (const Case& c : cases) {
    const cColor* color = cGetCodeColor(c.code - 'A');
    EXPECT_FLOAT_EQ(color->r, c.r) << c.code;
    EXPECT_FLOAT_EQ(color->g, c.g) << c.code;
    EXPECT_FLOAT_EQ(color->b, c.b) << c.code;
    EXPECT_FLOAT_EQ(color->a, 1.0f) << c.code;
  }
  // The index wraps downwards too: -1 selects the last entry, 15.
  EXPECT_EQ(cGetCodeColor(-1), &cCodeColors[15]);
}

TEST(CommsText, GlyphTablesStartEmpty) {
  EXPECT_EQ(cFontGlyphPoints[0].count, 0);
  // The last element is checked to show that the whole table is set up, not just its beginning.
  EXPECT_EQ(cFontGlyphPoints[kFontGlyphCount - 1].growStep, 32);
  EXPECT_EQ(cFontGlyphIndices[10].count, 0);
}

}  // namespace
