// Text output over the font manager: the default face per size, the spacing, formatting and its bounds,
// and which fonts a flush reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "math/FakeCamera.h"
#include "math/RecordingFontManager.h"
#include "math/TextOutput.h"

namespace {

// Every test leaves the current size at its start-up value 8.
class TextOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fonts stays filled on purpose: the text output remembers its handles for the whole process,
    // and they are indices into that list.
    fonts.Texts.clear();
    fonts.Flushes.clear();
  }
  // The current size outlives a test, and TearDown also runs after a failed ASSERT.
  void TearDown() override { SetCurrentFont(8); }

  // The fonts of the default face at a size made so far.
  int FontsOfSize(int size) const {
    int n = 0;
    for (const auto& f : fonts.Fonts) n += f.face == "Tahoma" && f.size == size;
    return n;
  }

  // Must be declared before the scoped manager below, whose initialiser takes its address.
  RecordingFontManager& fonts = SharedTextFonts();
  ScopedFontManager use{&fonts};
};

TEST_F(TextOutput, TextUsesTahomaAtTheCurrentSizeWithTheDefaultCharacterSet) {
  DrawTextA(10, 20, 0xFFFFFFFFu, "%s", "hello");
  ASSERT_EQ(fonts.Texts.size(), 1u);
  const auto& t = fonts.Texts[0];
  EXPECT_EQ(t.call, "DrawString");
  EXPECT_EQ(t.text, "hello");
  EXPECT_EQ(t.pos.x, 10.0f);
  EXPECT_EQ(t.pos.y, 20.0f);
  EXPECT_EQ(t.pos.z, 0.0f);
  EXPECT_EQ(t.spacing, 1);
  const auto& f = fonts.Fonts.at(size_t(t.font));
  EXPECT_EQ(f.face, "Tahoma");
  EXPECT_EQ(f.size, 8);
  EXPECT_EQ(f.charSet, 1);
  EXPECT_FALSE(f.bold);
  EXPECT_FALSE(f.italic);
}

TEST_F(TextOutput, EachSizeGetsOneFontMadeOnItsFirstUse) {
  SetCurrentFont(12);
  DrawTextA(0, 0, 1u, "a");
  DrawTextA(0, 0, 1u, "b");
  SetCurrentFont(8);
  DrawTextA(0, 0, 1u, "c");
  SetCurrentFont(12);
  DrawTextA(0, 0, 1u, "d");
  // The count is 1 whether the font was made here or by an earlier test, because the shared
  // manager keeps its list.
  EXPECT_EQ(FontsOfSize(12), 1);
  EXPECT_EQ(FontsOfSize(8), 1);
  ASSERT_EQ(fonts.Texts.size(), 4u);
  EXPECT_EQ(fonts.Texts[0].font, fonts.Texts[3].font);
  EXPECT_NE(fonts.Texts[0].font, fonts.Texts[2].font);
  EXPECT_EQ(fonts.Fonts[size_t(fonts.Texts[2].font)].size, 8);
}

TEST_F(TextOutput, WidthOfTwoCharactersIsTheirWidthsPlusTwo) {
  fonts.CharWidth = 5;
  // The format is expanded to "ab" first; the manager then answers 2 * (5 + 1) = 12.
  EXPECT_EQ(GetTextWidth("%c%c", 'a', 'b'), 5 + 5 + 2);
  EXPECT_EQ(fonts.Texts.back().text, "ab");
  EXPECT_EQ(fonts.Texts.back().spacing, 1);
  int width = -1;
  // The recording manager gives a height for 'p' alone and 0 for other characters, so 11 shows
  // which one was measured.
  EXPECT_EQ(GetTextHeightEx("whatever", width, 0), 11);  // the height of 'p'
  EXPECT_EQ(width, 8 * 6);
  EXPECT_EQ(GetTextHeight(), 11);
  // The manager is shared, so the usual width has to be put back for the tests that follow. The
  // checks above are EXPECTs, so a failed one still reaches this line.
  fonts.CharWidth = 6;
}

TEST_F(TextOutput, LongFormattedTextsAreCutToTheirBuffers) {
  const std::string longText(3000, 'x');
  DrawTextA(0, 0, 1u, "%s", longText.c_str());
  GetTextWidth("%s", longText.c_str());
  {
    FakeCamera camera;
    // The drawing at a world point runs with a current camera, installed just for this block.
    ScopedCamera current(&camera);
    DrawTextA(Vector3D(1, 2, 3), 1u, "%s", longText.c_str());
  }
  ASSERT_EQ(fonts.Texts.size(), 3u);
  // A text too long is cut rather than dropped: 1023 characters plus the terminator fill 1024
  // bytes. Measuring and world-space drawing stop at 2047.
  EXPECT_EQ(fonts.Texts[0].text.size(), 1023u);
  EXPECT_EQ(fonts.Texts[1].text.size(), 2047u);
  EXPECT_EQ(fonts.Texts[2].call, "DrawString3D");
  EXPECT_EQ(fonts.Texts[2].text.size(), 2047u);
  EXPECT_EQ(fonts.Texts[2].pos.z, 3.0f);  // the world point goes to the manager unprojected
}

TEST_F(TextOutput, UnformattedTextAndCharactersGoAsTheyAre) {
  // The "%d" must arrive untouched, which shows that this call does no formatting.
  DrawTextExA(3, 4, 7u, "100%d\n", 1, 2);
  DrawChar(5, 6, 'p', 9u);
  ASSERT_EQ(fonts.Texts.size(), 2u);
  EXPECT_EQ(fonts.Texts[0].text, "100%d\n");  // a line feed is just another glyph
  EXPECT_EQ(fonts.Texts[1].call, "DrawChar");
  EXPECT_EQ(fonts.Texts[1].text, "p");
  EXPECT_EQ(fonts.Texts[1].pos.x, 5.0f);
  EXPECT_EQ(GetCharWidthA('x'), 6);
  EXPECT_EQ(GetCharHeight('p'), 11);
}

TEST_F(TextOutput, FlushReachesEveryDefaultFontInSizeOrderButNotTheIcons) {
  // The larger size is used first, so an ascending flush can't come merely from the order of use
  // in this test.
  SetCurrentFont(20);
  DrawTextA(0, 0, 1u, "a");
  SetCurrentFont(9);
  DrawTextA(0, 0, 1u, "b");
  const int icons = GetIconFont();
  EXPECT_EQ(GetIconFont(), icons);
  FlushText();
  // Every size ever used in this process, ascending; 9 before 20.
  ASSERT_GE(fonts.Flushes.size(), 2u);
  std::vector<int> sizes;
  // The checked at() matters: grid font handles start at 100, so an icon handle among the flushes
  // would throw here instead of reading past the list.
  for (int id : fonts.Flushes) sizes.push_back(fonts.Fonts.at(size_t(id)).size);
  EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end()));
  EXPECT_NE(std::find(sizes.begin(), sizes.end(), 9), sizes.end());
  EXPECT_NE(std::find(sizes.begin(), sizes.end(), 20), sizes.end());
  for (int id : fonts.Flushes) EXPECT_NE(id, icons);
  // Grids is not cleared between tests, so this bound covers the whole process: the icon font is
  // requested at most once.
  EXPECT_LE(fonts.Grids.size(), 1u);
  if (!fonts.Grids.empty()) {
    EXPECT_EQ(fonts.Grids[0], "sgIcons.tga");
  }
}

}  // namespace
