// Rich text layout over a font whose glyphs are all 6 pixels wide (7 with the spacing) and 11 high: tags,
// quotes, wrapping, justification, centring and extra line spacing, read from the characters drawn.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/RichText.h"
#include "math/RecordingFontManager.h"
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
