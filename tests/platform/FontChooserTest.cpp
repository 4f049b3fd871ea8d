// The font dialog, answered through the dialog layer's queue.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/win/FontChooser.h"

namespace {

// Drives the font dialog without a user: a test queues answers, calls ChooseFontA, then checks the
// caller's records or the list of dialogs shown. The answers must be queued before the call,
// because the call itself uses them up. Each test starts from the first installed family at 12
// points, bold and italic, and is skipped where no font is installed. The queue and the shown list
// outlive a single test, so both are emptied during set-up.
class FontChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    families = platform::ListFontFamilies();
    if (families.empty()) GTEST_SKIP() << "no installed fonts";
    platform::ClearDialogAnswers();
    platform::TakeShownDialogs();
    cf.lStructSize = kChooseFontSize;
    cf.lpLogFont = &font;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
    std::strcpy(font.lfFaceName, families[0].c_str());
    font.lfHeight = -16;  // 12 points
    font.lfWeight = FW_BOLD;
    font.lfItalic = 1;
  }
  void TearDown() override { platform::ClearDialogAnswers(); }
  std::vector<std::string> families;
  LOGFONTA font;
  CHOOSEFONTA cf;
};

TEST_F(FontChooserTest, TheRecordIsSixtyBytesWithTheFaceAtByteTwentyEight) {
  EXPECT_EQ(sizeof(LOGFONTA), 60u);
  EXPECT_EQ(offsetof(LOGFONTA, lfFaceName), 28u);
  EXPECT_EQ(kChooseFontSize, 60u);
  EXPECT_EQ(CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS, 0x141u);
}

// A switch answer toggles its style and leaves the dialog open, so the two bold answers cancel out
// while the single italic one turns it off. Only IDOK carries the typed face and size. At 96 dots
// per inch 24 points are 24 * 96 / 72 = 32 pixels, stored negative, and iPointSize counts tenths
// of a point.
TEST_F(FontChooserTest, StartsAtTheRecordAndTakesFaceSizeAndSwitches) {
  platform::QueueDialogAnswer(platform::kFontItalicId);  // italic off
  platform::QueueDialogAnswer(platform::kFontBoldId);    // bold off
  platform::QueueDialogAnswer(platform::kFontBoldId);    // bold on again
  const std::string face = families.back();
  std::string typed = face;
  for (char& c : typed) c = char(std::toupper(static_cast<unsigned char>(c)));  // letter case aside
  platform::QueueDialogAnswer(IDOK, {{platform::kFontFaceId, typed}, {platform::kFontSizeId, "24"}});
  ASSERT_TRUE(platform::ChooseFontA(&cf));
  // The face field takes the record's last 60 - 28 = 32 bytes, which leaves 31 characters before
  // the terminator.
  EXPECT_EQ(std::string(font.lfFaceName), face.substr(0, 31));
  EXPECT_EQ(font.lfHeight, -32);
  EXPECT_EQ(font.lfWeight, FW_BOLD);
  EXPECT_EQ(font.lfItalic, 0);
  EXPECT_EQ(cf.iPointSize, 240);
}

TEST_F(FontChooserTest, TheDialogShowsTheCallersFont) {
  platform::QueueDialogAnswer(IDCANCEL);
  EXPECT_FALSE(platform::ChooseFontA(&cf));
  const auto shown = platform::TakeShownDialogs();
  ASSERT_EQ(shown.size(), 1u);
  std::map<int, std::string> texts;
  for (const auto& c : shown[0].controls) texts[c.id] = c.text;
  EXPECT_EQ(texts[platform::kFontFaceId], families[0]);
  EXPECT_EQ(texts[platform::kFontSizeId], "12");
  EXPECT_EQ(texts[platform::kFontBoldId], "Bold: on");
  EXPECT_EQ(texts[platform::kFontItalicId], "Italic: on");
  EXPECT_NE(texts[platform::kFontListId].find(families[0]), std::string::npos);
}

TEST_F(FontChooserTest, BadAnswersKeepTheDialogOpenAndCancelChangesNothing) {
  const LOGFONTA before = font;
  struct Case {
    std::string face, size;
  } cases[] = {{"No Such Face At All", "12"}, {families[0], "0"}, {families[0], "1000"}, {families[0], "12pt"},
               {"", "12"}};
  for (const Case& c : cases) {
    platform::QueueDialogAnswer(IDOK, {{platform::kFontFaceId, c.face}, {platform::kFontSizeId, c.size}});
    // Ends the dialog that the refused IDOK left open; had IDOK been accepted, the call would have
    // returned true.
    platform::QueueDialogAnswer(IDCANCEL);
    EXPECT_FALSE(platform::ChooseFontA(&cf)) << c.face << " " << c.size;
    EXPECT_EQ(std::memcmp(&font, &before, sizeof font), 0);
  }
}

TEST_F(FontChooserTest, RecordsOfAnotherSizeOrWithoutAFontAreRefused) {
  // This answer would let a dialog succeed, so the empty shown list proves that both calls were
  // refused before one opened.
  platform::QueueDialogAnswer(IDOK);
  cf.lStructSize = 88;
  EXPECT_FALSE(platform::ChooseFontA(&cf));
  cf.lStructSize = kChooseFontSize;
  cf.lpLogFont = nullptr;
  EXPECT_FALSE(platform::ChooseFontA(&cf));
  EXPECT_TRUE(platform::TakeShownDialogs().empty());
}

}  // namespace
