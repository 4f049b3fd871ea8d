// Edge filling of saved textures: how far a fill grows per pass, which texels seeding and passes reach, the
// save-time question and its reuse over a series, and the 16-bit variant.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app_options/AppOptions.h"
#include "app_options/EdgeFill.h"
#include "platform/win/MessageBox.h"

namespace {

constexpr uint32_t kKey = 0x80808080;

class EdgeFill : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearMessageBoxAnswers();
    platform::TakeShownMessageBoxes();
    ReuseEdgeFillAnswer = false;
    EdgeFillAnswer = false;
    AppOptions::FILL_BORDERS_MODE = 0;
    AppOptions::BorderEdgesWidth = 64;
  }
  void TearDown() override {
    platform::ClearMessageBoxAnswers();
    ReuseEdgeFillAnswer = false;
  }
};

// Rows of a small map: '.' the key, any other letter a colour.
std::vector<uint32_t> Map(const std::vector<const char*>& rows) {
  std::vector<uint32_t> t;
  for (const char* r : rows)
    for (const char* c = r; *c; ++c) t.push_back(*c == '.' ? kKey : uint32_t(*c));
  return t;
}

TEST_F(EdgeFill, OnePassReachesCityBlockDistanceTwo) {
  std::vector<uint32_t> t = Map({".....", ".....", "..A..", ".....", "....."});
  FillTextureEdges(t.data(), 5, 5, 5 * 4, kKey, 1, 0);
  EXPECT_EQ(t, Map({"..A..", ".AAA.", "AAAAA", ".AAA.", "..A.."}));
}

TEST_F(EdgeFill, BorderTexelsAreFilledOnlyByPasses) {
  // Passes grow from the seeded texels only: the border texel left of A is never seeded and no seeded texel
  // touches it, so it stays empty; the one right of the seed is filled by the first pass.
  std::vector<uint32_t> t = Map({"....", ".A..", "...."});
  std::vector<uint32_t> seeded = t;
  FillTextureEdges(seeded.data(), 4, 3, 16, kKey, 0, 0);
  EXPECT_EQ(seeded, Map({"....", ".AA.", "...."}));
  FillTextureEdges(t.data(), 4, 3, 16, kKey, 1, 0);
  EXPECT_EQ(t, Map({"..A.", ".AAA", "..A."}));
}

TEST_F(EdgeFill, FinalValueReplacesWhatStaysEmptyAndZeroLeavesIt) {
  std::vector<uint32_t> t = Map({"......", ".A....", "......", "......"});
  std::vector<uint32_t> kept = t;
  FillTextureEdges(t.data(), 6, 4, 24, kKey, 0, 'z');
  EXPECT_EQ(t, Map({"zzzzzz", "zAAzzz", "zAzzzz", "zzzzzz"}));
  FillTextureEdges(kept.data(), 6, 4, 24, kKey, 0, 0);
  EXPECT_EQ(kept, Map({"......", ".AA...", ".A....", "......"}));
}

TEST_F(EdgeFill, PitchWiderThanTheRowLeavesThePaddingAlone) {
  // Rows of 4 texels 5 apart: the fifth of each row is padding holding the key.
  std::vector<uint32_t> t = Map({".....", ".A...", "....."});
  FillTextureEdges(t.data(), 4, 3, 20, kKey, 8, 'z');
  EXPECT_EQ(t, Map({"AAAA.", "AAAA.", "AAAA."}));
}

TEST_F(EdgeFill, SixteenBitTexels) {
  std::vector<uint16_t> t(25, 0x0750);
  t[12] = 7;
  FillTextureEdges16(t.data(), 5, 5, 10, 0x0750, 1, 0);
  int filled = 0;
  for (uint16_t v : t) filled += v == 7;
  EXPECT_EQ(filled, 13);
  EXPECT_EQ(t[0], 0x0750);
}

TEST_F(EdgeFill, TheSaveQuestion) {
  struct Case {
    int mode;
    int answer;  // 0: no box expected
    int passes;
    bool filled;
  } cases[] = {
      {0, 0, 10, true},       // ten passes or fewer never ask
      {2, 0, 10, true},
      {0, IDYES, 11, true},   // ask: yes fills with BorderEdgesWidth passes
      {0, IDNO, 11, false},
      {1, 0, 11, true},       // always
      {2, 0, 11, false},      // never
  };
  for (const Case& c : cases) {
    SetUp();
    AppOptions::FILL_BORDERS_MODE = c.mode;
    AppOptions::BorderEdgesWidth = 2;
    if (c.answer) platform::QueueMessageBoxAnswer(c.answer);
    // Seeds beside A; the second pass reaches the row's ends, the third the corners.
    std::vector<uint32_t> t = Map({".......", "...A...", "......."});
    FillTextureEdges(t.data(), 7, 3, 28, kKey, c.passes, 0);
    EXPECT_EQ(platform::TakeShownMessageBoxes().size(), c.answer ? 1u : 0u) << c.mode << " " << c.passes;
    EXPECT_EQ(t[7] == 'A', c.filled) << c.mode << " " << c.passes;
    if (c.filled) {
      EXPECT_EQ(t[0] == 'A', c.passes == 10) << "more than 10 passes become BorderEdgesWidth (2)";
    }
  }
}

TEST_F(EdgeFill, ASeriesAsksOnceAndKeepsTheAnswer) {
  for (int answer : {IDNO, IDYES}) {
    SetUp();
    platform::QueueMessageBoxAnswer(answer);
    for (int i = 0; i < 3; ++i) {
      std::vector<uint32_t> t = Map({".....", ".....", "..A..", ".....", "....."});
      FillTextureEdges(t.data(), 5, 5, 20, kKey, 64, 0);
      EXPECT_EQ(t[0] == 'A', answer == IDYES) << i;
      ReuseEdgeFillAnswer = true;
    }
    EXPECT_EQ(platform::TakeShownMessageBoxes().size(), 1u);
  }
}

}  // namespace
