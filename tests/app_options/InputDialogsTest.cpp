// The small modal dialogs answered through the dialog layer's queue: the text box (Enter, "ok", Escape,
// close), the value box (OK, Cancel) and the colour chooser with its custom colours file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app_options/InputDialogs.h"
#include "platform/win/ColorChooser.h"
#include "platform/win/Dialog.h"
#include "platform/win/Time.h"
#include "support/TestSupport.h"

namespace {

class InputDialogs : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  testing_support::ChangeDir into{dir.path()};
  void SetUp() override {
    platform::SetExternalDialogsAllowed(false);
    platform::ClearDialogAnswers();
    platform::TakeShownDialogs();
  }
  void TearDown() override { platform::ClearDialogAnswers(); }
};

TEST_F(InputDialogs, TextBoxAnswers) {
  struct Case {
    int button;
    bool accepted;
  } cases[] = {
      {IDOK, true},      // Enter
      {1024, true},      // the "ok" button
      {IDCANCEL, false}, // Escape or the close box
  };
  for (const Case& c : cases) {
    char text[256] = "Preset #1";
    platform::QueueDialogAnswer(c.button, {{1028, "Rock"}});
    EXPECT_EQ(InputTextDialog(10, 20, text), c.accepted) << c.button;
    EXPECT_STREQ(text, c.accepted ? "Rock" : "Preset #1") << c.button;
  }
  const auto shown = platform::TakeShownDialogs();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0].controls[0].text, "Preset #1") << "the edit starts with the caller's text";
}

TEST_F(InputDialogs, TextBoxKeepsAtMost255Characters) {
  char text[256] = "a";
  platform::QueueDialogAnswer(IDOK, {{1028, std::string(400, 'x')}});
  ASSERT_TRUE(InputTextDialog(0, 0, text));
  EXPECT_EQ(std::strlen(text), 255u);
}

TEST_F(InputDialogs, TextBoxShowsAndReturnsTheApplicationsWindows1252Text) {
  // The layer name "Café" as the application holds it (one byte for the e acute) is shown as UTF-8, and a
  // name typed with accents comes back in the application's bytes; a character outside the set as '?'.
  char text[256] = "Caf\xE9";
  platform::QueueDialogAnswer(IDOK, {{1028, "Rouge \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xE2\x86\x92"}});
  ASSERT_TRUE(InputTextDialog(0, 0, text));
  EXPECT_STREQ(text, "Rouge \xE9t\xE9 \x80 ?");
  const auto shown = platform::TakeShownDialogs();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0].controls[0].text, "Caf\xC3\xA9");
}

TEST_F(InputDialogs, ValueBoxIsTrueOnlyForOk) {
  char value[64] = "1.000";
  platform::QueueDialogAnswer(IDCANCEL, {{1026, "9"}});
  EXPECT_FALSE(InputValueDialog("ENTER_DISP_COEF", "DISP_MAP_LOADING", value, sizeof value));
  EXPECT_STREQ(value, "1.000");
  platform::QueueDialogAnswer(IDOK, {{1026, "2.500"}});
  EXPECT_TRUE(InputValueDialog("ENTER_DISP_COEF", "DISP_MAP_LOADING", value, sizeof value));
  EXPECT_STREQ(value, "2.500");
  char small[4] = "1";
  platform::QueueDialogAnswer(IDOK, {{1026, "123456"}});
  EXPECT_TRUE(InputValueDialog("ENTER_DISP_COEF", "DISP_MAP_LOADING", small, sizeof small));
  EXPECT_STREQ(small, "123") << "cut to the caller's buffer";
}

TEST_F(InputDialogs, ColourChooserAndItsCustomColours) {
  // colors.dat: 16 little-endian COLORREFs; the first two set, the rest zero.
  std::string bytes(64, '\0');
  bytes[0] = 0x11, bytes[1] = 0x22, bytes[2] = 0x33;
  bytes[4] = 0x44;
  dir.Write("colors.dat", bytes);
  uint32_t color = 0x80FF0000;
  platform::QueueDialogAnswer(IDOK);
  ChooseColorAtCursor(&color);
  EXPECT_EQ(color, 0xFFFF0000u) << "pure red, opaque";
  EXPECT_EQ(CustomColors[0], 0x332211u);
  EXPECT_EQ(CustomColors[1], 0x44u);
  EXPECT_EQ(dir.Read("colors.dat"), bytes) << "written back whole";

  // A short file fills only the colours it holds whole; Cancel leaves colour and file.
  dir.Write("colors.dat", std::string("\x01\x02\x03\x00\x05\x06", 6));
  color = 0xFF00FF00;
  platform::QueueDialogAnswer(IDCANCEL);
  ChooseColorAtCursor(&color);
  EXPECT_EQ(color, 0xFF00FF00u);
  EXPECT_EQ(CustomColors[0], 0x030201u);
  EXPECT_EQ(CustomColors[1], 0x44u);
  EXPECT_EQ(dir.Read("colors.dat").size(), 6u);
}

}  // namespace

namespace {

TEST(ColorDialogPlacement, CentredOnTheCursorInsideTheWindow) {
  struct Case {
    POINT cursor;
    POINT expected;
  } cases[] = {
      {{500, 400}, {400, 325}},  // room everywhere: centred
      {{990, 400}, {824, 325}},  // near the right edge: kept inside the width
      {{5, 5}, {0, 0}},          // near the top-left corner
      {{500, 760}, {400, 618}},  // near the bottom
  };
  for (const Case& c : cases) {
    const POINT p = ColorDialogPosition(c.cursor, 1024, 768, 200, 150);
    EXPECT_EQ(p.x, c.expected.x) << c.cursor.x;
    EXPECT_EQ(p.y, c.expected.y) << c.cursor.y;
  }
  const POINT wide = ColorDialogPosition(POINT{50, 50}, 100, 100, 300, 50);
  EXPECT_EQ(wide.x, -200) << "wider than the window: its right edge meets the window's";
}

TEST_F(InputDialogs, ReleasingBAcceptsTheColourShown) {
  // The answerer moves the clock on and presses nothing that ends the dialog, so the dialog's timer ticks;
  // after a few rounds it gives up with Cancel.
  int rounds = 0;
  platform::SetDialogAnswerer([&rounds](const platform::ShownDialog&) {
    platform::AdvanceTestClock(20);
    return platform::DialogAnswer{++rounds < 5 ? 999 : IDCANCEL, {}};
  });
  uint32_t color = 0x8000FF00;
  platform::SetKeyDown(0x42, true);  // B still held: the chooser stays until cancelled
  ChooseColorAtCursor(&color);
  EXPECT_EQ(color, 0x8000FF00u);
  EXPECT_EQ(rounds, 5);
  rounds = 0;
  platform::SetKeyDown(0x42, false);
  ChooseColorAtCursor(&color);
  EXPECT_EQ(color, 0xFF00FF00u) << "accepted at the first tick after the release";
  // The timer runs on the real clock too: on a slow run its first tick may come before the first answer.
  EXPECT_LE(rounds, 1) << "no answer after the tick that accepted";
  platform::SetDialogAnswerer(nullptr);
  platform::ResetTestClock();
}

}  // namespace
