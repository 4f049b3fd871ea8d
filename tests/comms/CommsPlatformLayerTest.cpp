// The platform pieces the comms runtime stands on: key state, the dialog layer and window handles.
#include <gtest/gtest.h>

#include <string>

#include "comms/cWin32Utils.h"
#include "platform/font/FaceLoader.h"
#include "platform/win/Dialog.h"
#include "platform/win/KeyState.h"

namespace {

// Key state is shared by the whole process, so it is cleared before a test, in case a key was left
// down, and again after it.
class KeyStateTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ClearKeyState(); }
  void TearDown() override { platform::ClearKeyState(); }
};

// The state is a signed 16-bit value whose top bit means down, so a held key reads as negative.
// Bit 0 flips when a key goes from up to down: the first press makes it 1, the repeat leaves it,
// and the next real press returns it to 0.
TEST_F(KeyStateTest, GetKeyStateHasTheDownBitAndTheToggle) {
  EXPECT_EQ(platform::GetKeyState(VK_CAPITAL), 0);
  platform::SetKeyDown(VK_CAPITAL, true);
  EXPECT_LT(platform::GetKeyState(VK_CAPITAL), 0);
  EXPECT_EQ(platform::GetKeyState(VK_CAPITAL) & 1, 1);
  platform::SetKeyDown(VK_CAPITAL, true);  // a repeat does not toggle again
  platform::SetKeyDown(VK_CAPITAL, false);
  EXPECT_EQ(platform::GetKeyState(VK_CAPITAL), 1);
  platform::SetKeyDown(VK_CAPITAL, true);
  platform::SetKeyDown(VK_CAPITAL, false);
  EXPECT_EQ(platform::GetKeyState(VK_CAPITAL), 0);
  EXPECT_EQ(platform::GetKeyState(-1), 0);
  EXPECT_EQ(platform::GetKeyState(256), 0);
}

// Here bit 0 means pressed since the last query, and the query itself clears it. That is why the
// same call gives two different results in a row.
TEST_F(KeyStateTest, AsyncStateRemembersAPressUntilAsked) {
  platform::SetKeyDown('Q', true);
  platform::SetKeyDown('Q', false);
  EXPECT_EQ(platform::GetAsyncKeyState('Q'), 1);
  EXPECT_EQ(platform::GetAsyncKeyState('Q'), 0);
  platform::SetKeyDown('Q', true);
  // Without the unsigned cast a held key's value is negative and could not equal the positive
  // 0x8001.
  EXPECT_EQ(static_cast<uint16_t>(platform::GetAsyncKeyState('Q')), 0x8001);
  EXPECT_EQ(static_cast<uint16_t>(platform::GetAsyncKeyState('Q')), 0x8000);
}

TEST_F(KeyStateTest, SidedModifiersDriveTheGenericOne) {
  platform::SetKeyDown(VK_LSHIFT, true);
  platform::SetKeyDown(VK_RSHIFT, true);
  EXPECT_LT(platform::GetKeyState(VK_SHIFT), 0);
  platform::SetKeyDown(VK_LSHIFT, false);
  // The right Shift is still held, so releasing the left must not lift VK_SHIFT.
  EXPECT_LT(platform::GetKeyState(VK_SHIFT), 0);
  platform::SetKeyDown(VK_RSHIFT, false);
  EXPECT_GE(platform::GetKeyState(VK_SHIFT), 0);
  platform::SetKeyDown(VK_RMENU, true);
  BYTE keys[256];
  ASSERT_TRUE(platform::GetKeyboardState(keys));
  EXPECT_EQ(keys[VK_RMENU] & 0x80, 0x80);
  EXPECT_EQ(keys[VK_MENU] & 0x80, 0x80);
  // Pressing one side marks that side and the generic key but leaves the other side up.
  EXPECT_EQ(keys[VK_LMENU] & 0x80, 0);
  platform::SetMouseButton('A', true);  // not a mouse button
  EXPECT_GE(platform::GetKeyState('A'), 0);
  platform::SetMouseButton(VK_MBUTTON, true);
  EXPECT_LT(platform::GetKeyState(VK_MBUTTON), 0);
  platform::ClearKeyState();
  EXPECT_GE(platform::GetKeyState(VK_MBUTTON), 0);
  EXPECT_GE(platform::GetKeyState(VK_RMENU), 0);
}

// A small dialog: a label, a name field, OK and Cancel, and a disabled Apply.
std::vector<uint8_t> AskTemplate() {
  comms::cDialogTemplate t;
  // The ids matter to the tests: 10 is the edit field whose text is read back, 20 the disabled
  // button that must not answer.
  t.Begin("Rename", WS_POPUP | WS_CAPTION | DS_CENTER, 0, 0, 0, 200, 80, "Tahoma", 8);
  t.AddItem("Static", "New name:", WS_CHILD | WS_VISIBLE, 0, 5, 5, 60, 10, 0xFFFF);
  t.AddItem("Edit", "old", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 5, 20, 190, 12, 10);
  t.AddItem("Button", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 5, 40, 50, 14, IDOK);
  t.AddItem("Button", "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 60, 40, 50, 14, IDCANCEL);
  t.AddItem("Button", "Apply", WS_CHILD | WS_VISIBLE | WS_DISABLED, 0, 115, 40, 50, 14, 20);
  return std::vector<uint8_t>(t.Bytes(), t.Bytes() + t.Size());
}

// Queued answers, the answerer and the record of shown dialogs outlive a single test. An answer
// left queued could be taken by a later dialog, so the state is reset before and after.
class DialogLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearDialogAnswers();
    platform::SetDialogAnswerer(nullptr);
    platform::TakeShownDialogs();
  }
  void TearDown() override { SetUp(); }
};

TEST_F(DialogLayer, QueuedAnswersCarryTheButtonAndTheTypedTexts) {
  std::vector<uint8_t> t = AskTemplate();
  platform::QueueDialogAnswer(20);  // disabled: skipped like a click on a disabled button
  // The braces map a control id to the text typed there, and the result reports texts under the
  // same ids.
  platform::QueueDialogAnswer(IDOK, {{10, "new name"}});
  platform::DialogResult r = platform::DialogBoxIndirect(t.data(), t.size(), {});
  EXPECT_EQ(r.id, IDOK);
  EXPECT_EQ(r.texts.at(10), "new name");
  auto shown = platform::TakeShownDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Rename");
  ASSERT_EQ(shown[0].controls.size(), 5u);
  EXPECT_EQ(shown[0].controls[0].className, "Static");
  EXPECT_EQ(shown[0].controls[0].text, "New name:");
  EXPECT_EQ(shown[0].controls[1].text, "old");
  EXPECT_FALSE(shown[0].controls[4].enabled);
}

// The command hook gets the pressed id, and its return value says whether the dialog ends. Cancel
// returns false, so the dialog stays open and takes the next queued answer, OK, which returns
// true.
TEST_F(DialogLayer, HooksDecideWhichCommandsEndTheDialog) {
  std::vector<uint8_t> t = AskTemplate();
  platform::DialogOptions o;
  o.title = "Other title";
  o.texts[10] = "preset";
  int layoutWidth = 0;
  o.layout = [&](platform::DialogControls& c, int w, int) {
    layoutWidth = w;
    c.MoveControl(10, 1, 2, 3, 4);
  };
  std::vector<int> commands;
  o.command = [&](platform::DialogControls& c, int id) {
    commands.push_back(id);
    if (id == IDCANCEL) c.SetText(10, "cancel refused");
    return id == IDOK;
  };
  platform::QueueDialogAnswer(IDCANCEL);
  platform::QueueDialogAnswer(IDOK);
  platform::DialogResult r = platform::DialogBoxIndirect(t.data(), t.size(), o);
  EXPECT_EQ(r.id, IDOK);
  EXPECT_EQ(commands, (std::vector<int>{IDCANCEL, IDOK}));
  EXPECT_EQ(r.texts.at(10), "cancel refused");
  EXPECT_EQ(layoutWidth, 300);  // 200 dialog units at 6 pixels per 4 units
  EXPECT_EQ(platform::TakeShownDialogs().at(0).title, "Other title");
}

// With the queue empty and no answerer set, an enabled defaultId wins over the template's default
// button.
TEST_F(DialogLayer, WithoutAnAnswerTheDefaultButtonAnswers) {
  std::vector<uint8_t> t = AskTemplate();
  EXPECT_EQ(platform::DialogBoxIndirect(t.data(), t.size(), {}).id, IDOK);  // the BS_DEFPUSHBUTTON
  platform::DialogOptions o;
  o.defaultId = IDCANCEL;
  EXPECT_EQ(platform::DialogBoxIndirect(t.data(), t.size(), o).id, IDCANCEL);
  o.defaultId = 20;  // disabled: not pressable, so the template's default answers
  EXPECT_EQ(platform::DialogBoxIndirect(t.data(), t.size(), o).id, IDOK);
}

// The idle hook runs before the answerer is asked, so seen holds "tick 1" and not the template's
// "old".
TEST_F(DialogLayer, AnAnswererSeesTheDialogAsItShows) {
  std::vector<uint8_t> t = AskTemplate();
  std::string seen;
  platform::SetDialogAnswerer([&](const platform::ShownDialog& d) {
    seen = d.controls.at(1).text;
    return platform::DialogAnswer{IDCANCEL, {}};
  });
  platform::DialogOptions o;
  int ticks = 0;
  o.idle = [&](platform::DialogControls& c) {
    c.SetText(10, "tick " + std::to_string(++ticks));
    return false;
  };
  EXPECT_EQ(platform::DialogBoxIndirect(t.data(), t.size(), o).id, IDCANCEL);
  EXPECT_EQ(seen, "tick 1");
}

TEST_F(DialogLayer, UnreadableTemplatesAreRefused) {
  std::vector<uint8_t> t = AskTemplate();
  EXPECT_EQ(platform::DialogBoxIndirect(t.data(), 30, {}).id, -1);
  EXPECT_EQ(platform::DialogBoxIndirect(nullptr, 0, {}).id, -1);
  // The extended template form (version 1, signature 0xFFFF) is not one this layer reads.
  std::vector<uint8_t> ex = {0x01, 0x00, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(platform::CheckDialogTemplate(ex.data(), ex.size()));
  // Cuts the template at each length from 0 to one byte short, so the check has to notice an end
  // that falls in the header, a string or an item.
  for (size_t n = 0; n < t.size(); ++n) EXPECT_FALSE(platform::CheckDialogTemplate(t.data(), n)) << n;
  EXPECT_TRUE(platform::CheckDialogTemplate(t.data(), t.size()));
}

TEST(WindowHandles, SubclassingAndQueries) {
  platform::WindowDesc d;
  // Answers message + 1, so a reply of 6 to message 5 proves that the procedure ran, while the
  // removed window below gives 0.
  d.proc = [](HWND, UINT m, WPARAM, LPARAM) -> LRESULT { return static_cast<LRESULT>(m) + 1; };
  d.rect = RECT{10, 20, 110, 220};
  d.style = WS_POPUP;
  HWND w = platform::AddWindow(d);
  EXPECT_TRUE(platform::IsWindow(w));
  EXPECT_FALSE(platform::IsWindow(nullptr));
  EXPECT_EQ(platform::SendMessage(w, 5, 0, 0), 6);
  EXPECT_EQ(static_cast<DWORD>(platform::GetWindowLongPtr(w, GWL_STYLE)), WS_POPUP);
  RECT c;
  ASSERT_TRUE(platform::GetClientRect(w, &c));
  // Client coordinates start at the window's own corner: 110 - 10 = 100 wide and 220 - 20 = 200
  // high.
  EXPECT_EQ(c.right, 100);
  EXPECT_EQ(c.bottom, 200);
  POINT p{15, 25};
  ASSERT_TRUE(platform::ScreenToClient(w, &p));
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 5);
  // SWP_NOMOVE makes the two zeros ignored, so the corner stays at (10, 20) and the new size gives
  // right 10 + 50 = 60 and bottom 20 + 60 = 80.
  ASSERT_TRUE(platform::SetWindowPos(w, nullptr, 0, 0, 50, 60, SWP_NOMOVE | SWP_NOZORDER));
  platform::GetWindowRect(w, &c);
  EXPECT_EQ(c.left, 10);
  EXPECT_EQ(c.right, 60);
  EXPECT_EQ(c.bottom, 80);
  platform::RemoveWindow(w);
  EXPECT_FALSE(platform::IsWindow(w));
  EXPECT_EQ(platform::SendMessage(w, 5, 0, 0), 0);
}

// A valid sequence becomes one code point, while a byte that belongs to none is kept as a code
// point of the same value. The final 0xC3 is a lead byte with nothing after it.
TEST(FaceLoader, DecodesUtf8AndKeepsStrayBytes) {
  EXPECT_EQ(platform::DecodeUtf8("a\xC3\xA9z"), U"a\u00E9z");
  EXPECT_EQ(platform::DecodeUtf8("\xFF\xC3"), std::u32string({0xFF, 0xC3}));
  EXPECT_EQ(platform::DecodeUtf8("\xE0\x80\x80"), std::u32string({0xE0, 0x80, 0x80}));  // overlong
  EXPECT_EQ(platform::DecodeUtf8("\xF0\x9F\x98\x80"), std::u32string({0x1F600}));
}

TEST(FaceLoader, FindsAnInstalledFaceByName) {
  if (platform::FindFontFile("DejaVu Sans").empty()) GTEST_SKIP() << "no fonts installed";
  auto face = platform::FontFace::Load("Tahoma", 11);  // any family name resolves to some installed face
  ASSERT_NE(face, nullptr);
  EXPECT_GT(face->LineHeight(), 0);
  EXPECT_GT(face->TextWidth(U"Ignore"), face->TextWidth(U"I"));
  int lit = 0;
  // Counts the callback's calls and asks for at least one, as the exact shape depends on the
  // installed font.
  face->DrawGlyph(U'W', 0, face->Ascent(), [&](int, int, uint8_t) { ++lit; });
  EXPECT_GT(lit, 0);
}

}  // namespace
