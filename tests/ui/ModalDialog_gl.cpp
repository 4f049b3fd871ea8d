// The modal dialogs in the real window: input events are pushed into the desktop queue before the dialog
// starts and its own message loop takes them, as it would take the user's. Layout cases build the dialog
// without showing it.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ClassEngine/ValueTypes.h"
#include "app_options/OptionsShell.h"
#include "app_shell/ShellServices.h"
#include "render_dx9/d3drender.h"
#include "platform/win/DialogScript.h"
#include "platform/win/Messages.h"
#include "platform/win/Path.h"
#include "render_dx9/IInputDispatcher.h"
#include "simple_widgets/TextMenu.h"
#include "simple_widgets/SkinRect.h"
#include "simple_widgets/TextWidget.h"
#include "simple_widgets/VScroller.h"
#include "support/GlRenderFixture.h"
#include "support/RenderTargetRead.h"
#include "ui/DialogWindowFixture.h"
#include "ui/ModalDialog.h"
#include "ui/PropertyPanel.h"
#include "world/FontManager.h"

namespace {

// A dialog's parameter object: a flag, a number, a colour and a switch that shows one more member.
class DialogParams : public BaseClass {
 public:
  CLASS_ENGINE_CLASS(DialogParams)
  bool Flag = false;
  int32_t Count = 7;
  uint32_t Tint = 0xFF102030;
  bool ShowMore = false;
  int32_t More = 3;
  bool IsReflected() override { return true; }
  uint32_t GetMemberMask() override { return ShowMore ? 3 : 1; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterValueMember<_bool>(this, &ShowMore, "SHOW_MORE");
    RegisterValueMember<_bool>(this, &Flag, "FLAG");
    RegisterValueMember<_int>(this, &Count, "COUNT");
    RegisterValueMember<_color>(this, &Tint, "TINT");
    RegisterValueMember<_int>(this, &More, "MORE", nullptr, 2);
  }
};

class ModalDialogTest : public DialogWindowTest {
 protected:
  // The window back at the suite's 800 x 600 after a test resized it, its device reset taken.
  void RestoreWindowSize() {
    SDL_SetWindowSize(window, 800, 600);
    for (int i = 0; i < 200 && IRS->GetViewport().h != 600; ++i) {
      MSG m;
      while (platform::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) platform::DispatchMessage(&m);
      SDL_Delay(5);
    }
    IRS->TakeDeviceReset();
  }
};

TEST_F(ModalDialogTest, ButtonsAreCentredInEqualThirds) {
  // An extra widget 484 wide makes the dialog 500 wide (8 pixels of margin each side).
  auto* extra = new BaseWidget;
  extra->Rect = Rct(0, 0, 484, 10);
  FrameWidget* d = CreateDialogPanel("", "", {"A", "B", "C"}, 0, nullptr, extra);
  ASSERT_EQ(d->Rect.w, 500);
  std::vector<float> centres;
  for (int32_t i = 0; i < d->SubWidgets.NValues; ++i)
    if (auto* f = dynamic_cast<FrameWidget*>(d->SubWidgets.Values[i]); f && f->Text.c_str() && f->Text.c_str()[0])
      centres.push_back(f->Rect.x + f->Rect.w / 2);
  EXPECT_EQ(centres, (std::vector<float>{83, 250, 416}));
  delete d;
}

TEST_F(ModalDialogTest, ContentTallerThanTheViewportScrolls) {
  auto* tall = new BaseWidget;
  tall->Rect = Rct(0, 0, 100, 2000);
  FrameWidget* d = CreateDialogPanel("Text", "Caption", {"Ok"}, 0, nullptr, tall);
  const float limit = IRS->GetViewport().h - 200;
  bool scroller = false;
  for (int32_t i = 0; i < d->SubWidgets.NValues; ++i)
    for (int32_t j = 0; j < d->SubWidgets.Values[i]->SubWidgets.NValues; ++j)
      scroller |= dynamic_cast<VScroller*>(d->SubWidgets.Values[i]->SubWidgets.Values[j]) != nullptr;
  EXPECT_TRUE(scroller);
  EXPECT_LT(d->Rect.h, limit + 40);
  delete d;
}

TEST_F(ModalDialogTest, EnterPicksTheFirstButtonAndAClickTheSecond) {
  const std::vector<std::string> buttons = {"Yes", "No"};
  Enter();
  EXPECT_EQ(ShowModalDialog("Question", "Caption", buttons, 2, nullptr, nullptr), 1);
  ClearActiveWidgets();
  const Rct no = Locate(buttons, nullptr, [](BaseWidget* d) { return FindText(d, "No"); });
  Click(no);
  EXPECT_EQ(ShowModalDialog("Question", "Caption", buttons, 0, nullptr, nullptr), 2);
}

TEST_F(ModalDialogTest, AnswerFileLinesPressTheNamedButtonAndAnUnknownNameLeavesTheDialogToTheUser) {
  const std::vector<std::string> buttons = {"Ok", "Keep both", "Cancel"};
  platform::SetDialogAnswers({{false, "keep BOTH"}, {true, "cancel"}, {false, "Later"}});
  EXPECT_EQ(ShowModalDialog("Question", "Caption", buttons, 0, nullptr, nullptr), 2);
  EXPECT_EQ(ShowModalDialog("Question", "Caption", buttons, 0, nullptr, nullptr), 3);
  // "Later" names no button: the dialog waits for input as usual, and Enter presses the first.
  Enter();
  EXPECT_EQ(ShowModalDialog("Question", "Caption", buttons, 0, nullptr, nullptr), 1);
  EXPECT_FALSE(platform::ScriptedAnswerWaiting());
}

TEST_F(ModalDialogTest, ThePanelEditsTheObjectAndTheButtonAnswers) {
  DialogParams params;
  const std::vector<std::string> buttons = {"Ok", "Cancel"};
  const Rct flag = Locate(buttons, &params, [](BaseWidget* d) { return FindText(d, "FLAG"); });
  const Rct ok = Locate(buttons, &params, [](BaseWidget* d) { return FindText(d, "Ok"); });
  Click(flag);
  Click(ok);
  EXPECT_EQ(ShowModalDialog("Question", "Caption", buttons, 0, &params, nullptr), 1);
  EXPECT_TRUE(params.Flag);
}

TEST_F(ModalDialogTest, AMaskChangeRebuildsTheDialogWithTheValuesKept) {
  DialogParams params;
  params.Count = 42;
  static const std::vector<std::string> buttons = {"Ok"};
  // Ok of the rebuilt dialog: the dialog with the extra member shown, located with the same text and caption
  // as the dialog shown below (a different text places the buttons elsewhere).
  params.ShowMore = true;
  static Rct ok;
  ok = Locate(buttons, &params, [](BaseWidget* d) { return FindText(d, "Ok"); }, "");
  params.ShowMore = false;
  // The object changes its own mask after the first frame; Ok is clicked in the rebuilt dialog. Should the
  // click go astray, Enter ends the dialog after 50 frames and the frame count shows it.
  static ModalDialogTest* self;
  static DialogParams* shown;
  static void (*drawDefault)();
  static int frames;
  self = this, shown = &params, drawDefault = DrawModalFrame, frames = 0;
  DrawModalFrame = [] {
    drawDefault();
    if (shown->ShowMore && frames == 0) self->Click(ok);
    if (shown->ShowMore && ++frames == 50) self->PressEnter();
    shown->ShowMore = true;
  };
  const int answer = ShowModalDialog("", "Caption", buttons, 0, &params, nullptr);
  DrawModalFrame = drawDefault;
  EXPECT_EQ(answer, 1);
  EXPECT_LT(frames, 50);
  EXPECT_TRUE(params.ShowMore);
  EXPECT_EQ(params.Count, 42);
}

// The window resized while a dialog is up: the device is reset, and the frame after it rebuilds the
// interface behind the dialog, which takes a panel from the top level under another widget and so raises
// the tree-change notice in the middle of the frame. With no input arriving, the dialog's loop takes no
// message that would clear the notice: its frames must still draw every widget whole (frames and buttons).
// The skins of frames and buttons are put in the data folder before any widget looks them up (the looked-up
// textures are kept for the process): a suite of its own, which ctest runs in a process of its own.
class DialogResize : public ModalDialogTest {
 protected:
  static void SetUpTestSuite() {
    ModalDialogTest::SetUpTestSuite();
    std::filesystem::create_directories("Textures");
    for (const char* file : {"stdbutton.dds", "stdbutton2.dds", "grey.dds", "vista.dds", "grad2.dds"})
      std::filesystem::copy_file(render_test::ShippedDataFolder() / "Textures" / file,
                                 std::string("Textures/") + file, std::filesystem::copy_options::overwrite_existing);
  }
  void SetUp() override {
    ModalDialogTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (IRS->GetTextureWidth(SkinTextureId(-1)) == 0)
      GTEST_SKIP() << "the skins were looked up before this suite put them in the data folder (run it alone)";
  }
};

TEST_F(DialogResize, TheDialogKeepsItsFramesAndButtonsAndSoDoesTheInterfaceBehindIt) {
  static const std::vector<std::string> buttons = {"Ok"};
  static Rct ok;
  ok = Locate(buttons, nullptr, [](BaseWidget* d) { return FindText(d, "Ok"); });
  // The interface behind: a panel the rebuild moves under its holder, as the interface does with a panel it
  // takes over from the top level.
  static FrameWidget* holder;
  static FrameWidget* panel;
  holder = new FrameWidget, panel = new FrameWidget;
  holder->Rect = Rct(10, 10, 100, 40);
  panel->Rect = Rct(0, 50, 100, 40);
  AddActiveWidget(holder);
  AddActiveWidget(panel);

  static ModalDialogTest* self;
  static SDL_Window* shown;
  static void (*drawDefault)();
  static int frames, sinceReset;
  static bool resetSeen;
  static std::vector<uint32_t> before, after;
  static UINT width;
  self = this, shown = window, drawDefault = DrawModalFrame, frames = 0, sinceReset = 0, resetSeen = false;
  before.clear(), after.clear();
  DrawModalFrame = [] {
    const bool reset = IRS->TakeDeviceReset();
    if (reset && !resetSeen) {
      resetSeen = true;
      ActiveWidgets.Del(ActiveWidgets.find(panel), 1);
      holder->AddSubWidget(panel);
      WidgetTreeChanged = true;
    }
    IRS->ClearDevice(0xFF000000, true, true, false);
    drawDefault();
    ++frames;
    if (frames == 1) {
      before = render_test::ReadBackBuffer(GetD3DDevice(), &width);
      SDL_SetWindowSize(shown, 800, 640);
    } else if (resetSeen && after.empty()) {
      // A few frames after the reset: the dialog's loop has drawn on with the notice as the rebuild left it.
      if (++sinceReset == 3) {
        UINT w = 0;
        after = render_test::ReadBackBuffer(GetD3DDevice(), &w);
        if (w != width) after.assign(1, 0);
        self->PressEnter();
      }
    }
    if (frames == 400) self->PressEnter();  // no reset came: the case fails below
  };
  const int answer = ShowModalDialog("Question", "Caption", buttons, 0, nullptr, nullptr);
  DrawModalFrame = drawDefault;
  RestoreWindowSize();
  EXPECT_EQ(answer, 1);
  ASSERT_TRUE(resetSeen) << "the resize reset the device";
  ASSERT_EQ(before.size(), size_t(width) * 600);
  ASSERT_EQ(after.size(), size_t(width) * 640) << "the window grew to 800 x 640";
  // The Ok button (frame and text) and the holder behind the dialog draw as before the resize; the dialog,
  // centred again in the window 40 pixels taller, has moved 20 pixels down.
  struct Area {
    const char* what;
    Rct r;
    int down;
  } areas[] = {{"the Ok button", ok, 20}, {"the frame behind the dialog", holder->Rect, 0}};
  for (const Area& a : areas) {
    int lit = 0, differing = 0;
    for (int y = int(a.r.y); y < int(a.r.y + a.r.h); ++y)
      for (int x = int(a.r.x); x < int(a.r.x + a.r.w); ++x) {
        const uint32_t was = before[size_t(y) * width + size_t(x)];
        const uint32_t is = after[size_t(y + a.down) * width + size_t(x)];
        lit += (was & 0xFFFFFF) != 0;
        differing += !render_test::NearWord(was, is, 2);
      }
    EXPECT_GT(lit, int(a.r.w * a.r.h) / 2) << a.what << " is drawn before the resize";
    EXPECT_LT(differing, int(a.r.w * a.r.h) / 20) << a.what << " after the resize";
  }
}

// The window resized while a dialog is up: the dialog is centred in the new window and lies whole on it,
// built again with a scroller when its content no longer fits the window's height.
TEST_F(ModalDialogTest, AResizedWindowHasTheDialogCentredAndWhole) {
  struct Case {
    const char* what;
    int w, h;
    float content;  // height of a widget shown in the dialog
  };
  static const Case cases[] = {
      {"shrunk", 640, 480, 10}, {"grown", 1000, 700, 10}, {"lower than the dialog", 800, 320, 260}};
  static ModalDialogTest* self;
  static SDL_Window* shown;
  static void (*drawDefault)();
  static const Case* current;
  static int frames;
  static bool placed;
  static Rct box, extent;
  self = this, shown = window, drawDefault = DrawModalFrame;
  for (const Case& c : cases) {
    current = &c, frames = 0, placed = false;
    auto* content = new BaseWidget;
    content->Rect = Rct(0, 0, 300, c.content);
    DrawModalFrame = [] {
      drawDefault();
      if (++frames == 1) SDL_SetWindowSize(shown, current->w, current->h);
      const Rct view = IRS->GetViewport();
      if (!placed && view.w == current->w && view.h == current->h) {
        // The first frame drawn in the new window.
        placed = true;
        BaseWidget* d = FindModalWidget();
        ASSERT_NE(d, nullptr);
        float e[4];
        d->GetContentExtent(e);
        box = Rct(d->AbsX, d->AbsY, d->Rect.w, d->Rect.h);
        extent = Rct(d->AbsX + e[0], d->AbsY + e[1], e[2] - e[0], e[3] - e[1]);
        self->PressEnter();
      }
      if (frames == 400) self->PressEnter();  // the window never took the size: the case fails below
    };
    const int answer = ShowModalDialog("Question", "Caption", {"Ok"}, 0, nullptr, content);
    DrawModalFrame = drawDefault;
    RestoreWindowSize();
    ClearActiveWidgets();
    EXPECT_EQ(answer, 1) << c.what;
    ASSERT_TRUE(placed) << c.what << ": the window took the new size";
    EXPECT_NEAR(box.x + box.w / 2, c.w / 2.0f, 1.0f) << c.what;
    EXPECT_NEAR(box.y + box.h / 2, c.h / 2.0f, 1.0f) << c.what;
    EXPECT_GE(extent.x, 0) << c.what;
    EXPECT_GE(extent.y, 0) << c.what;
    EXPECT_LE(extent.x + extent.w, c.w) << c.what;
    EXPECT_LE(extent.y + extent.h, c.h) << c.what;
  }
}

// A widget whose click opens a dialog (as a menu item or a button does) and leaves the click to the
// widgets below; a second step bound to the same click runs after the dialog.
struct DialogOpener : BaseWidget {
  std::vector<std::string>* log = nullptr;
  bool raiseNotice = false;
  bool Open() {
    // A change of the widget tree made by the handler before its dialog: the click's walks must stop.
    if (raiseNotice) WidgetTreeChanged = true;
    log->push_back(ShowModalDialog("Question", "Caption", {"Ok"}, 0, nullptr, nullptr) == 1 ? "answered" : "none");
    return false;
  }
  bool Next() {
    log->push_back("next step");
    return false;
  }
  bool Below() {
    log->push_back("widget below");
    return false;
  }
};

// The click that opened a dialog is handled on after the dialog closes: with its own list of the widgets
// under the cursor (not the one the dialog's messages left), and stopped when the widget tree changed before
// the dialog or while it was up.
TEST_F(ModalDialogTest, TheClickThatOpenedADialogGoesOnWithItsOwnWidgetsAndStopsWhereTheTreeChanged) {
  using Log = std::vector<std::string>;
  struct Case {
    const char* what;
    bool before, during;
    Log expected;
  };
  const Case cases[] = {
      {"no change", false, false, {"answered", "next step", "widget below"}},
      {"changed before the dialog", true, false, {"answered"}},
      {"changed while the dialog was up", false, true, {"answered"}},
  };
  static bool raiseInFrame;
  static void (*drawDefault)();
  static ModalDialogTest* self;
  drawDefault = DrawModalFrame, self = this;
  DrawModalFrame = [] {
    // The tree changed in a frame of the dialog's loop (the interface rebuilt for a resized window); Enter
    // answers the dialog after its first frame.
    if (raiseInFrame) WidgetTreeChanged = true;
    raiseInFrame = false;
    drawDefault();
    self->PressEnter();
  };
  for (const Case& c : cases) {
    ClearActiveWidgets();
    Log log;
    auto* below = new DialogOpener;
    below->Rect = Rct(10, 10, 100, 40);
    below->log = &log;
    below->AddCallback(514, Callback<DialogOpener>(below, &DialogOpener::Below));
    AddActiveWidget(below);
    auto* opener = new DialogOpener;
    opener->Rect = Rct(10, 10, 100, 40);
    opener->log = &log;
    opener->raiseNotice = c.before;
    opener->AddCallback(514, Callback<DialogOpener>(opener, &DialogOpener::Open));
    opener->AddCallback(514, Callback<DialogOpener>(opener, &DialogOpener::Next));
    AddActiveWidget(opener);
    raiseInFrame = c.during;
    Frame();
    // The click on the opener; a mouse move for its dialog (which fills the list of the widgets under the
    // cursor with the dialog's own).
    Click(Rct(10, 10, 100, 40));
    Push(SDL_MOUSEMOTION, 400, 300);
    Frame();
    EXPECT_EQ(log, c.expected) << c.what;
  }
  DrawModalFrame = drawDefault;
}

TEST_F(ModalDialogTest, QuitEndsTheDialogWithZeroAndStillReachesTheMainLoop) {
  platform::PostQuitMessage(5);
  EXPECT_EQ(ShowModalDialog("Question", "Caption", {"Ok"}, 1, nullptr, nullptr), 0);
  MSG m{};
  ASSERT_TRUE(platform::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 5u);
}

TEST_F(ModalDialogTest, AColourDialogInsideADialogEndsOnlyItself) {
  DialogParams params;
  const std::vector<std::string> buttons = {"Ok", "Cancel"};
  const Rct tint = Locate(buttons, &params, [](BaseWidget* d) { return FindText(d, "TINT"); });
  const Rct cancel = Locate(buttons, &params, [](BaseWidget* d) { return FindText(d, "Cancel"); });
  // The colour box is the control right of the label.
  Click(Rct(tint.x + tint.w + 10, tint.y, 10, tint.h));
  Enter();  // Ok of the colour dialog
  Click(cancel);
  EXPECT_EQ(ShowModalDialog("Question", "Caption", buttons, 0, &params, nullptr), 2);
  EXPECT_EQ(params.Tint, 0xFF102030u);
}

TEST_F(ModalDialogTest, InstalledServicesAnswerTheOptionsAndTheShell) {
  InstallDialogServices();
  Enter();
  EXPECT_TRUE(ShellServices.MsgBoxYesNo("QUESTION", "CAPTION"));
  Enter();
  EXPECT_EQ(GetOptionsShell().ShowModalDialog("", "OPTIONS", {"Ok", "Cancel"}, 0, nullptr), 1);
  ShellServices.MsgBoxYesNo = nullptr;
  OptionsModalDialog = nullptr;
}

// The windows behind the dialog, as the render window's messages reach them: every key press and typed
// character they are offered.
struct KeysBehind : IInputDispatcher {
  std::vector<int> pressed, typed;
  bool key_down(int key, int) override {
    pressed.push_back(key);
    return false;
  }
  bool char_(int ch, int) override {
    typed.push_back(ch);
    return false;
  }
};

class DialogKeys : public ModalDialogTest {
 protected:
  void SetUp() override {
    ModalDialogTest::SetUp();
    InputRoot = &behind;
  }
  void TearDown() override {
    InputRoot = nullptr;
    ModalDialogTest::TearDown();
  }
  void Key(SDL_Scancode scancode, SDL_Keycode sym, bool down) {
    ASSERT_TRUE(test_support::PushKeyEvent(SDL_GetWindowID(window), scancode, sym, down));
  }
  void Tap(SDL_Scancode scancode, SDL_Keycode sym) {
    Key(scancode, sym, true);
    Key(scancode, sym, false);
  }
  KeysBehind behind;
};

TEST_F(DialogKeys, EscapeClosesTheDialogAndReachesNothingBehindIt) {
  // Escape presses Cancel; a dialog without one closes unanswered: never the "No" of a question or a
  // "Discard", which would act on the user's work.
  struct Case {
    std::vector<std::string> buttons;
    int answer;
  } cases[] = {
      {{"Ok", "Cancel"}, 2}, {{"Ok", "Keep both", "Cancel"}, 3}, {{"Yes", "No"}, 0}, {{"Ok"}, 0},
      {{"Open", "Discard"}, 0},
  };
  for (const Case& c : cases) {
    behind.pressed.clear(), behind.typed.clear();
    Tap(SDL_SCANCODE_A, SDLK_a);  // a key the dialog does not take
    Tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    EXPECT_EQ(ShowModalDialog("Question", "Caption", c.buttons, 0, nullptr, nullptr), c.answer) << c.buttons[0];
    EXPECT_EQ(FindModalWidget(), nullptr) << "the dialog is gone";
    Drain();  // the release of Escape, left for the main loop
    EXPECT_TRUE(behind.pressed.empty()) << c.buttons[0] << ": " << behind.pressed.size() << " presses behind";
    EXPECT_TRUE(behind.typed.empty()) << c.buttons[0];
  }
}

TEST_F(DialogKeys, AltF4CancelsAndAnEscapeHeldFromBeforeDoesNot) {
  const std::vector<std::string> buttons = {"Ok", "Cancel"};
  Key(SDL_SCANCODE_LALT, SDLK_LALT, true);
  Tap(SDL_SCANCODE_F4, SDLK_F4);
  Key(SDL_SCANCODE_LALT, SDLK_LALT, false);
  EXPECT_EQ(ShowModalDialog("Question", "Caption", buttons, 0, nullptr, nullptr), 2);
  Drain();

  // Escape went down before the dialog (its press taken by the window); its repeats while the dialog is
  // up are not a new press: Enter answers.
  Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
  Drain();
  Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
  Enter();
  EXPECT_EQ(ShowModalDialog("Question", "Caption", buttons, 0, nullptr, nullptr), 1);
  Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
  EXPECT_TRUE(behind.pressed.empty());
}

TEST_F(DialogKeys, MenusOpenBehindTheDialogCloseWhenItOpens) {
  // A menu bar whose list is open (its item opened the dialog) and a pinned popup the user keeps.
  auto* bar = new FrameWidget;
  bar->Rect = Rct(0, 0, 200, 20);
  auto* menu = new TextMenu(3, 1);
  bar->AddSubWidget(menu);
  menu->AddItem("Item", nullptr);
  FrameWidget* pinned = bar->CreatePopupMenu();
  AddActiveWidget(bar);
  menu->OnLeftDown();
  pinned->Visible = pinned->Modal = pinned->Pinned = true;
  ASSERT_TRUE(menu->DropList->Visible);

  static FrameWidget* list;
  static bool listShown;
  static void (*drawDefault)();
  list = menu->DropList, listShown = true, drawDefault = DrawModalFrame;
  DrawModalFrame = [] { listShown = list->Visible; };
  Tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  ShowModalDialog("Question", "Caption", {"Ok"}, 0, nullptr, nullptr);
  DrawModalFrame = drawDefault;
  EXPECT_FALSE(listShown) << "the menu's list is not drawn behind or after the dialog";
  EXPECT_TRUE(pinned->Visible);
}

// --- Property panels ---

// An object of the panel layout cases: a slider, a colour, a delimiter "3" with four numbers behind it, a
// "D" line and a text.
class PanelParams : public BaseClass {
 public:
  CLASS_ENGINE_CLASS(PanelParams)
  float Size = 1;
  uint32_t Tint = 0;
  Delimiter Separator;
  int32_t A = 1, B = 2, C = 3, E = 4;
  _str Note;
  int layout = 0;
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterSliderMember(this, &Size, "SIZE", 0.0f, 10.0f, 1.0f, 1);
    RegisterValueMember<_color>(this, &Tint, "TINT", nullptr, 1);
    ::RegisterMember<Delimiter>(this, &Separator, "3", nullptr, 2);
    RegisterValueMember<_int>(this, &A, "A", nullptr, 2);
    RegisterValueMember<_int>(this, &B, "B", nullptr, 2);
    RegisterValueMember<_int>(this, &C, "C", nullptr, 2);
    RegisterValueMember<_int>(this, &E, "E", nullptr, 2);
    ::RegisterMember<Delimiter>(this, &Separator, "D", nullptr, 4);
    ::RegisterObjectMember<_str>(this, &Note, "NOTE", nullptr, 8);
  }
  uint32_t GetMemberMask() override { return uint32_t(layout); }
};

TEST_F(ModalDialogTest, PanelRowHeightsFollowTheWidth) {
  struct Case {
    int mask;
    float width, height;
  } cases[] = {
      {1, 249, 24 + 40},  // caption inside the slider, colour box on a second line
      {1, 250, 20 + 20},  // label and control side by side
      {2, 600, 20 + 20},  // three cells in one row, the fourth number below
      {4, 600, 3},        // a separator line
  };
  for (const Case& c : cases) {
    PanelParams params;
    params.layout = c.mask;
    BaseWidget parent;
    Rct r(0, 0, c.width, 0);
    BuildPropertyPanel(&parent, &r, "", &params, nullptr, 0);
    EXPECT_EQ(r.h, c.height) << c.mask << " at " << c.width;
  }
}

TEST_F(ModalDialogTest, DelimiterThreeSharesOneRow) {
  PanelParams params;
  params.layout = 2;
  BaseWidget parent;
  Rct r(0, 0, 600, 0);
  BuildPropertyPanel(&parent, &r, "", &params, nullptr, 0);
  std::vector<std::pair<float, float>> labels;
  for (int32_t i = 0; i < parent.SubWidgets.NValues; ++i)
    if (BaseWidget* w = parent.SubWidgets.Values[i]; w && !dynamic_cast<FrameWidget*>(w))
      labels.emplace_back(w->Rect.x, w->Rect.y);
  EXPECT_EQ(labels, (std::vector<std::pair<float, float>>{{0, 0}, {200, 0}, {400, 0}, {0, 20}}));
}

TEST_F(ModalDialogTest, ValueTextsLoadOrKeepTheOldValue) {
  BaseClass* intType = GetPrototype<_int>();
  int32_t v = 12;
  EXPECT_FALSE(LoadValueText(intType, &v, nullptr, "twelve"));
  EXPECT_EQ(v, 12);
  EXPECT_TRUE(LoadValueText(intType, &v, nullptr, "30"));
  EXPECT_EQ(v, 30);
}

TEST_F(ModalDialogTest, ALongValueIsEditedWhole) {
  PanelParams params;
  const std::string text(5000, 'a');
  params.Note = text.c_str();
  WidgetShell().InputTextDialog = [](int, int, char* buffer, int size) {
    if (size < 5001) return false;
    buffer[0] = 'b';
    return true;
  };
  BaseClass* strType = GetPrototype<_str>();
  GetButtonManager().EditValueText(CallbackArg(strType), CallbackArg(&params.Note), 0);
  WidgetShell().InputTextDialog = nullptr;
  EXPECT_EQ(std::string(params.Note.c_str()), "b" + text.substr(1));
}

}  // namespace
