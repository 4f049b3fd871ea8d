// The dialog layer the device settings dialog stands on: template bytes, and dialogs run by a dialog
// procedure with combo boxes, check boxes and radio buttons, driven through the answer queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/DialogProc.h"
#include "platform/win/DialogTemplate.h"

namespace {

// The expected array is laid out by hand: the header takes 36 bytes, the first item 30 more, and
// two bytes of padding bring the second item to offset 68, a multiple of four as dialog items
// require. The second item's 34 bytes end the template at 102. Numbers are little endian, so style
// 0x80C00040 starts with 0x40.
TEST(DialogTemplateBuilder, WritesTheHeaderFontAndItemsAsTemplateBytes) {
  platform::DialogTemplateBuilder b("Hi", WS_POPUP | WS_CAPTION, 1, 2, 30, 40, 8, "Ab");
  b.AddItem(DLG_CLASS_BUTTON, "OK", 1, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 5, 6, 20, 10);
  // This item covers the other encodings: a class written out as text instead of an atom, an empty
  // text that is just a terminator, and a negative x stored as 0xFFFF.
  b.AddItem("Thing", "", 7, WS_CHILD, -1, 0, 3, 4);
  const std::vector<uint8_t> expected = {
      0x40, 0x00, 0xC0, 0x80,              // style with DS_SETFONT
      0x00, 0x00, 0x00, 0x00,              // extended style
      0x02, 0x00,                          // two items
      0x01, 0x00, 0x02, 0x00, 0x1E, 0x00, 0x28, 0x00,  // x y cx cy
      0x00, 0x00, 0x00, 0x00,              // no menu, dialog class
      'H',  0x00, 'i',  0x00, 0x00, 0x00,  // title
      0x08, 0x00,                          // points
      'A',  0x00, 'b',  0x00, 0x00, 0x00,  // face
      // first item, at offset 36
      0x01, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00, 0x00,  // style, extended style
      0x05, 0x00, 0x06, 0x00, 0x14, 0x00, 0x0A, 0x00,  // x y cx cy
      0x01, 0x00,                                      // id
      0xFF, 0xFF, 0x80, 0x00,                          // class atom: button
      'O',  0x00, 'K',  0x00, 0x00, 0x00,              // text
      0x00, 0x00,                                      // no creation data
      0x00, 0x00,                                      // padding to offset 68
      0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00,  // second item
      0xFF, 0xFF, 0x00, 0x00, 0x03, 0x00, 0x04, 0x00,  // x -1
      0x07, 0x00,                                      // id
      'T',  0x00, 'h',  0x00, 'i',  0x00, 'n',  0x00, 'g', 0x00, 0x00, 0x00,  // class by name
      0x00, 0x00,                                                              // empty text
      0x00, 0x00,                                                              // no creation data
  };
  EXPECT_EQ(b.Bytes(), expected);
  EXPECT_TRUE(platform::CheckDialogTemplate(b.Bytes().data(), b.Bytes().size()));
  // Three bytes fewer leave 99 of 102, which cuts off the creation data count and half of the
  // empty text's terminator, so the check has to follow the items to their end.
  EXPECT_FALSE(platform::CheckDialogTemplate(b.Bytes().data(), b.Bytes().size() - 3));
}

constexpr int kCombo = 10;
constexpr int kCheck = 11;
// The two radio ids must stay consecutive, because CheckRadioButton takes them as a first and last
// id.
constexpr int kRadioA = 12;
constexpr int kRadioB = 13;
constexpr int kPush = 14;

// The order of the items matters: the static text directly before the combo box names its list,
// and the tests read the shown controls in this order.
std::vector<uint8_t> TestTemplate() {
  platform::DialogTemplateBuilder b("Test", WS_POPUP | WS_CAPTION, 0, 0, 200, 120, 8, "Sans");
  // The list opened from the combo box is titled "Letters", so the mnemonic mark and the colon
  // must be dropped from this text.
  b.AddItem(DLG_CLASS_STATIC, "&Letters:", -1, WS_CHILD | WS_VISIBLE, 7, 9, 40, 8);
  b.AddItem(DLG_CLASS_COMBOBOX, "", kCombo, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 50, 7, 100, 80);
  b.AddItem(DLG_CLASS_BUTTON, "Check", kCheck, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 7, 25, 60, 12);
  // WS_GROUP starts the radio group here and the next WS_GROUP, on the push button, ends it, so
  // pressing B clears A and nothing outside the pair.
  b.AddItem(DLG_CLASS_BUTTON, "A", kRadioA, WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, 7, 40, 60, 12);
  b.AddItem(DLG_CLASS_BUTTON, "B", kRadioB, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 7, 55, 60, 12);
  b.AddItem(DLG_CLASS_BUTTON, "Push", kPush, WS_CHILD | WS_VISIBLE | WS_GROUP | BS_PUSHBUTTON, 7, 70, 60, 12);
  b.AddItem(DLG_CLASS_BUTTON, "OK", IDOK, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 90, 100, 50, 14);
  b.AddItem(DLG_CLASS_BUTTON, "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 145, 100, 50, 14);
  return b.Bytes();
}

// What the test procedure saw: every message it was given (as text), and the controls' states when OK
// was pressed.
struct Seen {
  std::vector<std::string> messages;
  // -2 is neither an index nor CB_ERR (-1), so a run that ended without recording the controls can
  // be told from one with nothing selected.
  int comboSelection = -2;
  // 99 is no BST_ value and marks a state that was not recorded.
  UINT check = 99;
  UINT radioA = 99;
  UINT radioB = 99;
  // An input rather than a result: a test sets it before Run, and the procedure reads it in
  // WM_INITDIALOG.
  bool disableComboAtStart = false;
  // Kept after the dialog has ended so that a test can show the handle no longer works.
  HWND dialog = nullptr;
};
// The dialog procedure is a plain function without a context pointer, so its results go through
// this global; SetUp replaces it before each test.
Seen g_seen;

INT_PTR TestProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      g_seen.dialog = dialog;
      g_seen.messages.push_back("init " + std::to_string(lParam));
      const char* letters[] = {"alpha", "beta", "gamma"};
      for (int i = 0; i < 3; ++i) {
        // The index returned by CB_ADDSTRING is used for the item data, so the value stays with
        // its entry wherever the list puts it: alpha gets 100, beta 200, gamma 300.
        const LRESULT at = platform::SendDlgItemMessage(dialog, kCombo, CB_ADDSTRING, 0,
                                                        reinterpret_cast<LPARAM>(letters[i]));
        platform::SendDlgItemMessage(dialog, kCombo, CB_SETITEMDATA, static_cast<WPARAM>(at), 100 * (i + 1));
      }
      platform::CheckRadioButton(dialog, kRadioA, kRadioB, kRadioA);
      if (g_seen.disableComboAtStart) platform::EnableWindow(platform::GetDlgItem(dialog, kCombo), false);
      // Posted while the dialog is still being set up; both must wait until WM_INITDIALOG has
      // returned and then arrive in this order.
      platform::PostMessage(dialog, WM_USER + 1, 0, 0);
      platform::PostMessage(dialog, WM_USER + 2, 0, 0);
      return TRUE;
    }
    case WM_USER + 1:
    case WM_USER + 2:
      g_seen.messages.push_back("posted " + std::to_string(message - WM_USER));
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      // Written as control id, then notification code: pressing OK gives "command 1 0". " other"
      // is added when lParam is not the handle of the control with that id, which would make the
      // tests' comparisons fail.
      g_seen.messages.push_back("command " + std::to_string(id) + " " + std::to_string(code) +
                                (lParam == reinterpret_cast<LPARAM>(platform::GetDlgItem(dialog, id)) ? "" : " other"));
      if (id == IDOK || id == IDCANCEL) {
        // The controls are read before EndDialog, since they do not outlive the dialog.
        g_seen.comboSelection = static_cast<int>(platform::SendDlgItemMessage(dialog, kCombo, CB_GETCURSEL, 0, 0));
        g_seen.check = platform::IsDlgButtonChecked(dialog, kCheck);
        g_seen.radioA = platform::IsDlgButtonChecked(dialog, kRadioA);
        g_seen.radioB = platform::IsDlgButtonChecked(dialog, kRadioB);
        // 77 and 78 differ from IDOK (1) and IDCANCEL (2), so a matching result shows that
        // EndDialog's value came back and not the button id.
        platform::EndDialog(dialog, id == IDOK ? 77 : 78);
      }
      return TRUE;
    }
    default: return FALSE;
  }
}

class ProcDialog : public ::testing::Test {
 protected:
  // The answers, the answerer and the record of shown dialogs are shared by the whole process.
  // TakeShownDialogs is called here just to empty the record, so that counts start at zero.
  void SetUp() override {
    g_seen = Seen{};
    platform::ClearDialogAnswers();
    platform::SetDialogAnswerer(nullptr);
    platform::TakeShownDialogs();
  }
  // An answerer may hold references to a test's local variables, so it must be gone before another
  // test opens a dialog.
  void TearDown() override {
    platform::ClearDialogAnswers();
    platform::SetDialogAnswerer(nullptr);
  }
  INT_PTR Run(LPARAM init = 5) {
    const std::vector<uint8_t> t = TestTemplate();
    return platform::DialogBoxIndirectParam(nullptr, t.data(), t.size(), nullptr, &TestProc, init);
  }
};

// The push button leaves the dialog open, so the second queued answer is needed to end it. Code 0
// in both commands is BN_CLICKED.
TEST_F(ProcDialog, PostedMessagesArriveInOrderBeforeTheFirstAnswer) {
  platform::QueueDialogAnswer(kPush);
  platform::QueueDialogAnswer(IDOK);
  EXPECT_EQ(Run(), 77);
  EXPECT_EQ(g_seen.messages, (std::vector<std::string>{"init 5", "posted 1", "posted 2", "command 14 0",
                                                        "command 1 0"}));
  // The dialog and its controls are gone with it.
  EXPECT_FALSE(platform::IsWindow(g_seen.dialog));
  EXPECT_EQ(platform::GetDlgItem(g_seen.dialog, kCombo), nullptr);
  EXPECT_FALSE(platform::EndDialog(g_seen.dialog, 1));
}

TEST_F(ProcDialog, TypingAnEntryIntoAComboBoxSelectsItAndNotifies) {
  // An answer is the control to press plus texts to enter by control id. The text "gamma" matches
  // the third entry, so index 2 is selected and the procedure gets CBN_SELCHANGE, code 1.
  platform::QueueDialogAnswer(kCombo, {{kCombo, "gamma"}});
  platform::QueueDialogAnswer(kCombo, {{kCombo, "no such entry"}});
  platform::QueueDialogAnswer(IDOK);
  EXPECT_EQ(Run(), 77);
  EXPECT_EQ(g_seen.comboSelection, 2);
  // One notification: the text that names no entry changes nothing.
  const std::vector<std::string> commands(g_seen.messages.begin() + 3, g_seen.messages.end());
  EXPECT_EQ(commands, (std::vector<std::string>{"command 10 1", "command 1 0"}));
}

TEST_F(ProcDialog, PressingAComboBoxOpensItsListUnderItsLabel) {
  platform::QueueDialogAnswer(kCombo);
  // The open list is a dialog of its own and takes the next answer; its entries have ids counting
  // from kFirstListEntryId, so +1 is "beta", index 1.
  platform::QueueDialogAnswer(platform::kFirstListEntryId + 1);
  platform::QueueDialogAnswer(kCombo);
  platform::QueueDialogAnswer(IDCANCEL);  // the list is closed without a choice
  platform::QueueDialogAnswer(IDOK);
  EXPECT_EQ(Run(), 77);
  EXPECT_EQ(g_seen.comboSelection, 1);
  const std::vector<platform::ShownDialog> shown = platform::TakeShownDialogs();
  // The main dialog is recorded once, however many answers it takes, and the list once for each
  // time it was opened.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1].title, "Letters");
  std::vector<std::string> buttons;
  for (const platform::ShownDialogControl& c : shown[1].controls) buttons.push_back(c.text);
  EXPECT_EQ(buttons, (std::vector<std::string>{"alpha", "beta", "gamma", "Cancel"}));
}

TEST_F(ProcDialog, ChecksToggleAndARadioButtonClearsTheOthersOfItsGroup) {
  std::vector<std::string> texts;
  int step = 0;
  // The answerer records four texts and then answers, so the texts show the state before that
  // press. Five calls give 5 x 4 = 20 texts, and the last four are taken just before OK.
  platform::SetDialogAnswerer([&](const platform::ShownDialog& d) {
    for (const platform::ShownDialogControl& c : d.controls)
      if (c.id == kCheck || c.id == kRadioA || c.id == kRadioB || c.id == kCombo) texts.push_back(c.text);
    // Three presses take the box from clear to checked, clear and checked again, which a box that
    // could merely be set would not distinguish from one press.
    const int order[] = {kCheck, kCheck, kCheck, kRadioB, IDOK};
    return platform::DialogAnswer{order[step++], {}};
  });
  EXPECT_EQ(Run(), 77);
  EXPECT_EQ(g_seen.check, BST_CHECKED);
  EXPECT_EQ(g_seen.radioA, BST_UNCHECKED);
  EXPECT_EQ(g_seen.radioB, BST_CHECKED);
  // As the dialog shows them: before anything is pressed, and at the end.
  ASSERT_EQ(texts.size(), 20u);
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 4),
            (std::vector<std::string>{"\u25BE", "\u2610 Check", "\u25C9 A", "\u25CB B"}));
  EXPECT_EQ(std::vector<std::string>(texts.end() - 4, texts.end()),
            (std::vector<std::string>{"\u25BE", "\u2612 Check", "\u25CB A", "\u25C9 B"}));
}

TEST_F(ProcDialog, DisabledControlsCannotBePressed) {
  // Must come after SetUp, which resets g_seen, and before Run.
  g_seen.disableComboAtStart = true;
  platform::QueueDialogAnswer(kCombo, {{kCombo, "beta"}});
  platform::QueueDialogAnswer(IDOK);
  EXPECT_EQ(Run(), 77);
  // CB_ERR rather than -2: the state was read, and nothing was selected. The four messages are
  // init, two posted and the OK command, so the disabled combo box sent none.
  EXPECT_EQ(g_seen.comboSelection, CB_ERR);
  EXPECT_EQ(g_seen.messages.back(), "command 1 0");
  EXPECT_EQ(g_seen.messages.size(), 4u);
}

// With neither a queue nor an answerer, the layer falls back on the BS_DEFPUSHBUTTON item, here
// OK, so a run without input still ends.
TEST_F(ProcDialog, WithoutAnswersTheDefaultButtonAnswers) {
  EXPECT_EQ(Run(), 77);
  EXPECT_EQ(g_seen.messages.back(), "command 1 0");
}

TEST_F(ProcDialog, AnUnreadableTemplateIsRefusedWithoutCallingTheProcedure) {
  const std::vector<uint8_t> t = TestTemplate();
  // 20 bytes end inside the header, after the menu word and before the dialog class. The next call
  // has a whole template but no procedure; both return -1.
  EXPECT_EQ(platform::DialogBoxIndirectParam(nullptr, t.data(), 20, nullptr, &TestProc, 0), -1);
  EXPECT_EQ(platform::DialogBoxIndirectParam(nullptr, t.data(), t.size(), nullptr, nullptr, 0), -1);
  EXPECT_TRUE(g_seen.messages.empty());
}

// The list messages of a combo box, with indexes inside and outside the list.
struct ComboResults {
  std::vector<LRESULT> values;
  std::string text;
};
ComboResults g_combo;

// All the messages are sent within WM_INITDIALOG and the dialog ends there too, so no answer is
// needed. The results are stored in sending order, which the test's expected list must follow.
INT_PTR ComboProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return FALSE;
  auto send = [&](UINT m, WPARAM w, LPARAM l) { return platform::SendDlgItemMessage(dialog, kCombo, m, w, l); };
  std::vector<LRESULT>& v = g_combo.values;
  v.push_back(send(CB_GETCURSEL, 0, 0));                                        // nothing selected
  v.push_back(send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one")));          // 0
  v.push_back(send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("three")));        // 1
  v.push_back(send(CB_ADDSTRING, 0, 0));                                        // no text
  v.push_back(send(CB_SETITEMDATA, 1, 33));                                     // ok
  v.push_back(send(CB_SETITEMDATA, 2, 44));                                     // past the end
  v.push_back(send(CB_GETITEMDATA, 1, 0));                                      // 33
  v.push_back(send(CB_GETITEMDATA, static_cast<WPARAM>(-1), 0));                // bad index
  v.push_back(send(CB_SETCURSEL, 1, 0));                                        // 1
  v.push_back(send(CB_SETCURSEL, 5, 0));                                        // past the end clears
  v.push_back(send(CB_GETCURSEL, 0, 0));
  v.push_back(send(CB_GETLBTEXTLEN, 1, 0));                                     // 5
  char buffer[8] = {};
  v.push_back(send(CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(buffer)));         // 5
  // Copied before the next CB_GETLBTEXT, which is given the same buffer with a bad index.
  g_combo.text = buffer;
  v.push_back(send(CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(buffer)));         // bad index
  v.push_back(send(CB_GETCOUNT, 0, 0));                                         // 2
  v.push_back(send(CB_RESETCONTENT, 0, 0));
  v.push_back(send(CB_GETCOUNT, 0, 0));                                         // 0
  platform::EndDialog(dialog, 9);
  return TRUE;
}

TEST_F(ProcDialog, ComboMessagesAnswerErrorsForIndexesOutsideTheList) {
  // SetUp does not reset g_combo, so the test does it itself.
  g_combo = ComboResults{};
  const std::vector<uint8_t> t = TestTemplate();
  EXPECT_EQ(platform::DialogBoxIndirectParam(nullptr, t.data(), t.size(), nullptr, &ComboProc, 0), 9);
  // CB_SETCURSEL with index 5 returns CB_ERR and also drops the selection made just before, hence
  // the second CB_ERR from CB_GETCURSEL. CB_OKAY equals 0.
  EXPECT_EQ(g_combo.values, (std::vector<LRESULT>{CB_ERR, 0, 1, CB_ERR, CB_OKAY, CB_ERR, 33, CB_ERR, 1, CB_ERR,
                                                  CB_ERR, 5, 5, CB_ERR, 2, CB_OKAY, 0}));
  EXPECT_EQ(g_combo.text, "three");
}

}  // namespace
