// Rich text layout over a font whose glyphs are all 6 pixels wide (7 with the spacing) and 11 high: tags,
// quotes, wrapping, justification, centring and extra line spacing, read from the characters drawn.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "simple_widgets/RichText.h"
#include "math/RecordingFontManager.h"
#include "platform/win/Time.h"
#include "simple_widgets/SimpleWidgets.h"
#include "simple_widgets/UnicodeFonts.h"

namespace {

struct Glyph {
  char c;
  int x, y;
  uint32_t color;
};

class RichTextTest : public ::testing::Test {
 protected:
  RecordingFontManager& fonts = SharedTextFonts();
  ScopedFontManager use{&fonts};
  void SetUp() override { ResetUnicodeFonts(); }

  std::vector<Glyph> Draw(const char* text, int width, int align = 0, int* height = nullptr) {
    fonts.Texts.clear();
    int w = width;
    const int h = DrawRichText(100, 50, text, 12, 0xFFFFFFFF, &w, 10000, align, true);
    if (height) *height = h;
    std::vector<Glyph> out;
    for (const auto& t : fonts.Texts)
      if (t.call == "DrawChar") out.push_back({t.text[0], int(t.pos.x), int(t.pos.y), t.color});
    return out;
  }
  static std::string Chars(const std::vector<Glyph>& g) {
    std::string s;
    for (const Glyph& x : g) s += x.c;
    return s;
  }
};

TEST_F(RichTextTest, ColourTagsPushAndPop) {
  const auto g = Draw("a {C FF00FF00}b{C} c", 1000);
  ASSERT_EQ(Chars(g), "a b c");
  EXPECT_EQ(g[0].color, 0xFFFFFFFFu);
  EXPECT_EQ(g[2].color, 0xFF00FF00u);
  EXPECT_EQ(g[4].color, 0xFFFFFFFFu);
  const auto named = Draw("{CR}r{CG}g{C}{C}w", 1000);
  ASSERT_EQ(Chars(named), "rgw");
  EXPECT_EQ(named[0].color, 0xFFB83B3Fu);
  EXPECT_EQ(named[1].color, 0xFF60A05Au);
  EXPECT_EQ(named[2].color, 0xFFFFFFFFu);
}

TEST_F(RichTextTest, BracesInsideQuotesAreText) {
  EXPECT_EQ(Chars(Draw("say \"{CR}\" {CG}now", 1000)), "say \"{CR}\" now");
}

TEST_F(RichTextTest, SingleLineIsNotJustifiedAndCharactersAdvanceByWidthPlusOne) {
  const auto g = Draw("a b c", 1000);
  ASSERT_EQ(g.size(), 5u);
  EXPECT_EQ(g[0].x, 100);
  EXPECT_EQ(g[2].x, 114);
  EXPECT_EQ(g[4].x, 128);
  EXPECT_EQ(g[0].y, 50);  // top of the line: baseline minus the text height
}

TEST_F(RichTextTest, WrappedLinesBreakAtSpacesAndAreJustified) {
  int height = 0;
  // 7 pixels a character: "aaa bbb ccc" is 77 wide; 60 holds 8 characters.
  const auto g = Draw("aaa bbb ccc ddd", 60, 0, &height);
  // Line 1 is "aaa bbb", line 2 "ccc ddd": the space at the start of line 2 is skipped.
  ASSERT_EQ(Chars(g), "aaa bbbccc ddd");
  EXPECT_EQ(g[4].y, 50);
  EXPECT_EQ(g[7].y, 50 + 11 + 1);  // the next line starts a gap (height / 8) lower
  EXPECT_EQ(g[7].x, 100);
  EXPECT_EQ(height, 11 + 1 + 11);
  // Justified: the space after "aaa" grows by (width - line width) / spaces, at most 5.
  EXPECT_GT(g[4].x - g[2].x, 14);
}

TEST_F(RichTextTest, CentredLineStartsHalfTheFreeWidthIn) {
  const auto g = Draw("abc", 300, 1);
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].x, 100 + (300 - 21) / 2);
}

TEST_F(RichTextTest, DyTagEndsTheLineAndAddsSpacing) {
  const auto plain = Draw("a\nb", 1000);
  const auto spaced = Draw("a{dy10}b", 1000);
  ASSERT_EQ(Chars(spaced), "ab");
  EXPECT_EQ(plain[1].y, 50 + 11 + 1);
  EXPECT_EQ(spaced[1].y, 50 + 11 + 10);
}

TEST_F(RichTextTest, NoBreakCharacterStaysOnTheLineItOverflows) {
  // "abcdefgh." is 63 wide; at width 60 the overflowing '.' is not a place to wrap.
  const auto g = Draw("abcdefgh.", 60);
  ASSERT_EQ(Chars(g), "abcdefgh.");
  EXPECT_EQ(g[8].y, g[0].y);
}

TEST_F(RichTextTest, MeasuringDrawsNothingAndReportsTheWidestLine) {
  fonts.Texts.clear();
  int w = 1000;
  const int h = DrawRichText(0, 0, "abcd\nab", 12, 0xFFFFFFFF, &w, 10000, 0, false);
  EXPECT_EQ(w, 28);
  EXPECT_EQ(h, 11 + 1 + 11);
  for (const auto& t : fonts.Texts) EXPECT_NE(t.call, "DrawChar");
  EXPECT_EQ(DrawRichText(0, 0, nullptr, 12, 0, &w, 10000, 0, true), 0);
  EXPECT_EQ(DrawRichTextUp(10, 100, "ab", 1000, 12, 0xFFFFFFFF, 0, false), 100 - 11);
}

}  // namespace

namespace {

TEST_F(RichTextTest, SixtyFourColourPushesStopAtTheStackAndPopBackToTheDefault) {
  std::string text;
  for (int i = 1; i <= 64; ++i) {
    char tag[32];
    std::snprintf(tag, sizeof tag, "{C FF0000%02X}a", i);
    text += tag;
  }
  for (int i = 0; i < 64; ++i) text += "{C}b";
  const auto g = Draw(text.c_str(), 100000);
  ASSERT_EQ(g.size(), 128u);
  EXPECT_EQ(g[63].color, 0xFF000040u);  // the 64th colour is used though it is not pushed
  // 63 entries hold white and colours 1 to 62; the 64th push found the stack full: colour 63 is lost.
  EXPECT_EQ(g[64].color, 0xFF00003Eu);
  EXPECT_EQ(g[125].color, 0xFF000001u);
  EXPECT_EQ(g[127].color, 0xFFFFFFFFu);
}

TEST_F(RichTextTest, ALinkNameLongerThanItsTextIsCutAndTheTextGoesOn) {
  const std::string text = "{R FF00FF00 " + std::string(3000, 'n') + "}link{C} end";
  EXPECT_EQ(Chars(Draw(text.c_str(), 100000)), "link end");
}

}  // namespace

namespace {

// Lines of the drawn text, from the glyphs' tops.
std::vector<std::string> Lines(const std::vector<Glyph>& g) {
  std::vector<std::string> lines;
  int y = -1;
  for (const Glyph& x : g) {
    if (lines.empty() || x.y != y) lines.emplace_back();
    y = x.y;
    lines.back() += x.c;
  }
  return lines;
}

TEST_F(RichTextTest, WrapsAtTheLastBreakOpportunityBeforeTheWidth) {
  struct Case {
    const char* text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"aaaa-bbbb", 49, {"aaaa-", "bbbb"}},   // after a minus sign
      {"aaaa(bbbb", 49, {"aaaa", "(bbbb"}},   // before an opening parenthesis
      {"aaaaBbbb", 35, {"aaaa", "Bbbb"}},     // before a capital after a small letter
      {"aaaa12", 35, {"aaaa", "12"}},         // before a digit after a non-digit
      {"aaaa.", 28, {"aaaa."}},               // the overflowing '.' stays
      {"aaaa)", 28, {"aaaa)"}},               // so does ')'
      {"abcdefgh", 28, {"abc", "def", "gh"}},  // no opportunity: the previous character moves on too
      {"a\r\nb", 1000, {"a", "b"}},           // CR LF is one line end
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(Draw(c.text, c.width)), c.lines) << c.text;
}

TEST_F(RichTextTest, AWidthUnderTwoCharactersLeavesEveryLineEmptyAndTheLayoutStops) {
  EXPECT_TRUE(Draw("abc def", 10).empty());
}

TEST_F(RichTextTest, AlignmentTagsCentreEveryNonZeroAlignmentAndIgnoreOthers) {
  struct Case {
    const char* text;
    int align;
    int firstX;
  } cases[] = {
      {"{AC}abc", 0, 100 + (300 - 21) / 2}, {"{AR}abc", 0, 100 + (300 - 21) / 2},
      {"{AL}abc", 1, 100},                   {"{A}abc", 1, 100 + (300 - 21) / 2},
      {"{AX}abc", 0, 100},                   {"{ACX}abc", 0, 100},
  };
  for (const Case& c : cases) {
    const auto g = Draw(c.text, 300, c.align);
    ASSERT_EQ(Chars(g), "abc") << c.text;
    EXPECT_EQ(g[0].x, c.firstX) << c.text;
  }
}

TEST_F(RichTextTest, FramesFloatBesideTheTextAndNarrowIt) {
  // A left frame: its text at the left edge, the line after it.
  const auto left = Draw("{lframe LL}aaa", 1000);
  ASSERT_EQ(Chars(left), "LLaaa");
  EXPECT_EQ(left[0].x, 100);
  EXPECT_EQ(left[0].y, 50);
  EXPECT_EQ(left[2].x, 100 + 14);
  // A right frame stands at the right edge and takes its width from the lines beside it: "aaa bbb" (49)
  // fits 56 but not 56 - 14.
  const auto right = Draw("{rframe RR}aaa bbb", 56);
  ASSERT_EQ(Chars(right), "RRaaabbb");
  EXPECT_EQ(right[0].x, 100 + 56 - 14);
  EXPECT_EQ(Lines(std::vector<Glyph>(right.begin() + 2, right.end())),
            (std::vector<std::string>{"aaa", "bbb"}));
}

TEST_F(RichTextTest, AQuoteInsideATagCountsOnItsOwnLineAsOnLaterLines) {
  // The tag's quote and the next one make two: the braces after them open a tag again.
  EXPECT_EQ(Chars(Draw("{CG \"}a \"{CR}\" b", 1000)), "a \"\" b");
  EXPECT_EQ(Lines(Draw("{CG \"}a\n\"{CR}\" b", 1000)), (std::vector<std::string>{"a", "\"\" b"}));
}

}  // namespace

namespace {

TEST_F(RichTextTest, OnlyASingleLineTextIsLeftUnjustified) {
  // "a b c" is 35 wide: at width 45 each of its two spaces may grow by (45 - 35) / 2 = 5.
  struct Case {
    const char* text;
    int width;
    int cX;
  } cases[] = {
      {"a b c", 45, 128},     // a single line
      {"x\na b c", 45, 138},  // the last line of several
      {"x\na b c", 43, 136},  // (43 - 35) / 2 = 4
      {"x\na b c", 49, 128},  // 7 would exceed 5: none
  };
  for (const Case& c : cases) {
    const auto g = Draw(c.text, c.width);
    ASSERT_FALSE(g.empty());
    EXPECT_EQ(g.back().c, 'c');
    EXPECT_EQ(g.back().x, c.cX) << c.text << " at " << c.width;
  }
}

}  // namespace

namespace {

TEST_F(RichTextTest, AHoveredLinkTakesItsColourAndKeepsItForAFifthOfASecondAfterThePointerLeaves) {
  const char* text = "{R FF00FF00 home}go{C} x";
  const auto colours = [&] {
    const auto g = Draw(text, 1000);
    std::string s;
    for (const Glyph& x : g) s += x.color == 0xFF00FF00u ? 'G' : x.color == 0xFFFFFFFFu ? 'w' : '?';
    return s;
  };
  MouseX = -1000;
  MouseY = -1000;
  EXPECT_EQ(colours(), "wwww");  // away from the link; no link hovered before
  // The pointer over 'g' (x 100..107 of the line 50..61): from the hovered character on in this draw ...
  MouseX = 103;
  MouseY = 55;
  EXPECT_EQ(colours(), "wGww");
  // ... and the whole link in the next, which remembers the link by name.
  EXPECT_EQ(colours(), "GGww");
  // The pointer leaves: the name is kept until more than 200 ms have passed without a hovered link.
  MouseX = -1000;
  EXPECT_EQ(colours(), "GGww");
  platform::AdvanceTestClock(150);
  EXPECT_EQ(colours(), "GGww");
  platform::AdvanceTestClock(100);
  colours();  // this draw finds the time passed and forgets the name
  EXPECT_EQ(colours(), "wwww");
  platform::ResetTestClock();
}

}  // namespace

namespace {

TEST_F(RichTextTest, AFrameTextLongerThanALinkNameIsLaidOutWhole) {
  const std::string text = "{lframe " + std::string(300, 'L') + "}a";
  const auto g = Draw(text.c_str(), 100000);
  ASSERT_EQ(Chars(g), std::string(300, 'L') + "a");
  EXPECT_EQ(g.back().x, 100 + 300 * 7);
}

}  // namespace
