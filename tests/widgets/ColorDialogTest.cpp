// The colour dialog: the byte-order conversion, the outside choosers' argument vectors and output, and the
// in-engine chooser answered from the dialog layer's queue, with the shared custom colours.
#include <gtest/gtest.h>

#include "platform/win/ColorChooser.h"
#include "widgets/ColorDialog.h"

namespace {

// Keeps the tests inside the process by refusing outside choosers. Queued answers are cleared on
// both sides of a test and the shown dialogs are drained at the end, so one test's leftovers
// cannot answer or be counted in the next.
class ColorDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetExternalDialogsAllowed(false);
    platform::ClearDialogAnswers();
  }
  void TearDown() override {
    platform::ClearDialogAnswers();
    platform::TakeShownDialogs();
    platform::SetExternalDialogsAllowed(true);
  }
};

TEST_F(ColorDialogTest, ColorRefToArgbSwapsRedAndBlueAndIsOpaque) {
  EXPECT_EQ(ColorRefToArgb(0x00112233), 0xFF332211u);
  // The input's top byte is ignored and alpha is always FF. Converting twice therefore restores
  // the colour but not its alpha: 80ABCDEF comes back as FFABCDEF.
  EXPECT_EQ(ColorRefToArgb(0xFF332211), 0xFF112233u);
  EXPECT_EQ(ColorRefToArgb(ColorRefToArgb(0x80ABCDEF)), 0xFFABCDEFu);
}

TEST_F(ColorDialogTest, GoldenArgumentVectors) {
  const COLORREF orange = 0x000080FF;  // red FF, green 80, blue 00
  EXPECT_EQ(platform::ColorChooserArgs("zenity", orange),
            (std::vector<std::string>{"zenity", "--color-selection", "--title=Colour", "--color=#FF8000"}));
  EXPECT_EQ(platform::ColorChooserArgs("kdialog", orange),
            (std::vector<std::string>{"kdialog", "--title", "Colour", "--getcolor", "--default", "#FF8000"}));
}

TEST_F(ColorDialogTest, ChooserOutputsParsedAndJunkRefused) {
  struct Case {
    const char* text;
    bool ok;
    COLORREF expected;
  };
  // A trailing newline is accepted but any other trailing character is not. The alpha of an rgba()
  // text is dropped, and a component of 256 does not fit a byte.
  const Case cases[] = {
      {"#FF8000\n", true, 0x000080FF}, {"rgb(255,128,0)\n", true, 0x000080FF},
      {"rgba(1,2,3,0.5)", true, 0x00030201}, {"rgb(256,0,0)", false, 0},
      {"#FF80", false, 0}, {"#FF8000x", false, 0}, {"", false, 0}, {"orange", false, 0},
  };
  for (const Case& c : cases) {
    COLORREF out = 0;
    EXPECT_EQ(platform::ParseChosenColor(c.text, &out), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(out, c.expected) << c.text;
    }
  }
}

TEST_F(ColorDialogTest, InEngineChooserStartsAtTheColourAndReturnsTheTypedOne) {
  // The answer has to be queued before Show, which takes it instead of waiting for a user.
  platform::QueueDialogAnswer(IDOK, {{platform::kColorFieldId, "#102030"}});
  ColorDialog dialog(0x80AABBCC);
  EXPECT_EQ(ColorChooserRecord.rgbResult & 0xFFFFFFu, 0x00CCBBAAu);
  EXPECT_EQ(ColorChooserRecord.lpCustColors, ColorDialogCustomColors);
  EXPECT_EQ(ColorChooserRecord.Flags, 0x103u);
  ASSERT_TRUE(dialog.Show());
  // The dialog's result is opaque although it was opened with alpha 80.
  EXPECT_EQ(dialog.Result(), 0xFF102030u);
  const auto shown = platform::TakeShownDialogs();
  ASSERT_EQ(shown.size(), 1u);
  bool startShown = false;
  // The start colour must appear as text in one of the dialog's controls; which one does not
  // matter.
  for (const auto& c : shown[0].controls) startShown = startShown || c.text == "#AABBCC";
  EXPECT_TRUE(startShown);
}

TEST_F(ColorDialogTest, CancelChoosesNothingAndTheColourBoxKeepsAlpha) {
  platform::QueueDialogAnswer(IDCANCEL);
  uint32_t chosen = 0;
  EXPECT_FALSE(ChooseColorBox(0x40FFFFFF, &chosen));
  platform::QueueDialogAnswer(IDOK, {{platform::kColorFieldId, "#00FF00"}});
  EXPECT_TRUE(ChooseColorBox(0x40FFFFFF, &chosen));
  // Unlike the dialog's own result, the colour box variant carries the old alpha over: 40 from the
  // start colour plus the chosen 00FF00.
  EXPECT_EQ(chosen, 0x4000FF00u);
  EXPECT_EQ(ColorDialogCustomColors[9], 0x0032CD32u);  // the shared table's defaults (50, 205, 50)
}

}  // namespace
