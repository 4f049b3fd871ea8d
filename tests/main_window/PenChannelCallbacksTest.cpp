// The pen-channel, popup and view callbacks of the main window's shared callback target.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "app_options/AppOptions.h"
#include "main_window/MainWindowShared.h"
#include "platform/win/KeyState.h"
#include "platform/win/Time.h"
#include "simple_widgets/PanelWidget.h"
#include "ui/PenChannels.h"

namespace {

// Drives the shared pen callbacks directly and checks what they leave in the channel switches, the
// pattern hooks and the widgets passed as callback arguments. SetUp keeps a copy of the
// program-wide switches, then replaces the hooks with lambdas that work on the static arrays here,
// so a callback's effect shows up as a flag, a save count or a browsed slot. TearDown puts the
// switches, the hooks and the test clock back. The last test needs none of this and runs without
// the fixture.
class PenChannelsTest : public ::testing::Test {
 protected:
  // The hook lambdas capture nothing, so what they touch must be static. It therefore outlives a
  // test, and SetUp has to clear it.
  static inline int saves = 0;
  static inline bool flags[4] = {};
  static inline int32_t textures[4] = {-1, -1, -1, -1};
  static inline std::vector<int> browsed;

  void SetUp() override {
    // Copying in runs over the whole switch array and copying back over the whole of kept, so both
    // must have the same length of four.
    std::copy(std::begin(AppOptions::EnableChannels), std::end(AppOptions::EnableChannels), kept);
    saves = 0;
    browsed.clear();
    for (int i = 0; i < 4; ++i) flags[i] = false, textures[i] = -1;
    PenPatterns = PenPatternHooks();
    PenPatterns.SaveAllPatterns = [] { ++saves; };
    PenPatterns.SlotFlag = [](int slot) { return flags[slot]; };
    PenPatterns.SetSlotFlag = [](int slot, bool on) { flags[slot] = on; };
    PenPatterns.SlotTexture = [](int slot) { return textures[slot]; };
    PenPatterns.BrowseImageFile = [](int slot) { browsed.push_back(slot); };
    // The two shader numbers differ so that a test can tell which one a slot chose: slot 0 takes
    // 11 and slot 2 takes 12.
    PenPatterns.PreviewShaders[0] = 11, PenPatterns.PreviewShaders[1] = 12;
    PenPatterns.PreviewTexture = 5;
    platform::ResetTestClock();
  }
  void TearDown() override {
    std::copy(std::begin(kept), std::end(kept), AppOptions::EnableChannels);
    PenPatterns = PenPatternHooks();
    platform::ResetTestClock();
  }
  uint8_t kept[4] = {};
  PenInterface* pen = GetPenInterface();
};

TEST_F(PenChannelsTest, SwitchesFlipSaveAndShowTheirWidgets) {
  uint8_t* on = AppOptions::EnableChannels;
  on[1] = 1;
  EXPECT_TRUE(pen->TogglePenChannel(1));
  EXPECT_EQ(on[1], 0);
  EXPECT_EQ(saves, 1);
  BaseWidget offNotice, withFlag, withoutFlag;
  pen->ShowIfChannelOff(1, CallbackArg(&offNotice));
  EXPECT_TRUE(offNotice.Visible);

  // Setting the pattern flag also switches the channel on, and both changes cost a single save:
  // the count goes from 1 to 2.
  EXPECT_FALSE(pen->SetPatternChannel(3, 1));
  EXPECT_TRUE(flags[3]);
  EXPECT_EQ(on[3], 1);
  EXPECT_EQ(saves, 2);
  pen->ShowIfPatternChannel(3, CallbackArg(&withFlag));
  pen->ShowIfNotPatternChannel(3, CallbackArg(&withoutFlag));
  EXPECT_TRUE(withFlag.Visible);
  EXPECT_FALSE(withoutFlag.Visible);

  EXPECT_FALSE(pen->DisablePenChannel(3));
  EXPECT_EQ(on[3], 0);
  EXPECT_EQ(saves, 3);

  on[0] = 0;
  EXPECT_FALSE(pen->LoadChannelTexture(0));
  EXPECT_EQ(browsed, std::vector<int>{0});
  EXPECT_EQ(on[0], 1);
  EXPECT_EQ(saves, 3);  // the image browser saves what it changes itself
}

TEST_F(PenChannelsTest, WithoutAPatternListNothingIsSavedAndFlagsReadZero) {
  // Default hooks stand for a program without a pattern list. The switch itself still flips, but
  // saves stays at zero calls and the flag set below has nowhere to go, so the widget is hidden.
  PenPatterns = PenPatternHooks();
  AppOptions::EnableChannels[2] = 0;
  EXPECT_TRUE(pen->TogglePenChannel(2));
  EXPECT_EQ(AppOptions::EnableChannels[2], 1);
  EXPECT_FALSE(pen->SetPatternChannel(2, 1));
  BaseWidget withFlag;
  pen->ShowIfPatternChannel(2, CallbackArg(&withFlag));
  EXPECT_FALSE(withFlag.Visible);
  EXPECT_FALSE(pen->LoadChannelTexture(2));
  // Out-of-range channels touch nothing.
  EXPECT_TRUE(pen->TogglePenChannel(4));
  // The channels are 0 to 3, so 4 and -1 lie just outside on either side. The return values are
  // the same as for a valid channel.
  EXPECT_FALSE(pen->DisablePenChannel(-1));
}

TEST_F(PenChannelsTest, AnEmptySlotShowsIconFortySevenOfTheFourBySixteenSheet) {
  DrawTexRect picture;
  EXPECT_FALSE(pen->DrawChannelPreview(2, CallbackArg(&picture)));
  // Icons count along the rows of four: 47 % 4 = 3 gives the column and 47 / 4 = 11 the row, hence
  // u = 3/4 and v = 11/16.
  EXPECT_FLOAT_EQ(picture.uv.x, 3.0f / 4);
  EXPECT_FLOAT_EQ(picture.uv.y, 11.0f / 16);
  EXPECT_FLOAT_EQ(picture.uv.w, 1.0f / 4);
  EXPECT_FLOAT_EQ(picture.uv.h, 1.0f / 16);
  EXPECT_EQ(picture.Shader, 12);
}

TEST_F(PenChannelsTest, ASlotTexturePansAndIsBackOnTheUAxisAfterTwoPiTimesEightSeconds) {
  textures[0] = 7;
  DrawTexRect picture;
  pen->DrawChannelPreview(0, CallbackArg(&picture));
  EXPECT_EQ(picture.Textures[0], 7);
  EXPECT_EQ(picture.Textures[1], 5);
  EXPECT_EQ(picture.Textures[2], 5);
  EXPECT_EQ(picture.Shader, 11);
  EXPECT_FLOAT_EQ(picture.uv.w, 0.25f);
  // A copy is needed because the next draw overwrites picture.uv.
  const Rct start = picture.uv;
  // A second later the window has moved.
  platform::AdvanceTestClock(1000);
  pen->DrawChannelPreview(0, CallbackArg(&picture));
  EXPECT_NE(picture.uv.x, start.x);
  // The window's u is periodic in 2 pi x 8 seconds (checked on the formula at exact times) and stays
  // inside the texture.
  float u0, v0, u1, v1;
  ChannelPreviewWindow(0, &u0, &v0);
  // The period is 50265.48 ms, rounded to 50265. The start, 0.75, is the furthest right a window
  // 0.25 wide can go, so u is turning there and the lost half millisecond stays within the
  // tolerance.
  ChannelPreviewWindow(uint32_t(std::lround(2 * std::numbers::pi * 8000)), &u1, &v1);
  EXPECT_NEAR(u1, u0, 1e-6);
  EXPECT_FLOAT_EQ(u0, 0.75f);
  // Sixty seconds cover more than one full period of u, and the odd step keeps the samples from
  // repeating the same phases.
  for (uint32_t ms = 0; ms < 60000; ms += 777) {
    ChannelPreviewWindow(ms, &u1, &v1);
    EXPECT_GE(u1, 0);
    EXPECT_LE(u1 + 0.25f, 1.0f + 1e-6f);
    EXPECT_GE(v1, 0);
    EXPECT_LE(v1 + 0.25f, 1.0f + 1e-6f);
  }
  // Another slot uses the second shader.
  textures[2] = 8;
  pen->DrawChannelPreview(2, CallbackArg(&picture));
  EXPECT_EQ(picture.Shader, 12);
}

TEST_F(PenChannelsTest, ACtrlKeyPopupIgnoresCtrlShiftKey) {
  BaseWidget popup;
  popup.Rect = Rct(0, 0, 100, 50);
  popup.Visible = false;
  platform::SetCursorPos(300, 200);
  struct Case {
    bool shift, ctrl, alt;
    int key;
    bool opens;
  } cases[] = {
      {false, true, false, 'S', true},
      {true, true, false, 'S', false},
      {false, true, true, 'S', false},
      {false, false, false, 'S', false},
      {false, true, false, 'T', false},
  };
  for (const Case& c : cases) {
    // The popup opened by the first case must be hidden again, or the later cases would find it
    // visible.
    popup.Visible = false;
    platform::SetKeyDown(VK_SHIFT, c.shift);
    platform::SetKeyDown(VK_CONTROL, c.ctrl);
    platform::SetKeyDown(VK_MENU, c.alt);
    CurrentKey = c.key;
    // The values 0, 1, 0 after the key ask for Shift up, Ctrl down and Alt up. Matching is exact:
    // an extra modifier blocks the popup just as a missing one does.
    EXPECT_EQ(pen->OpenPopupOnKey(CallbackArg(&popup), 'S', 0, 1, 0), c.opens) << c.shift << c.ctrl << c.alt;
    EXPECT_EQ(popup.Visible, c.opens);
  }
  // The last case leaves Ctrl down, which later tests would otherwise see.
  platform::ClearKeyState();
  // The popup opens centred on the cursor: 300 - 100 / 2 = 250 and 200 - 50 / 2 = 175.
  EXPECT_EQ(popup.AbsX, 250);
  EXPECT_EQ(popup.AbsY, 175);
}

TEST(MainWindowSharedTest, OneCallbackTargetAndTheOrthoSwitch) {
  EXPECT_EQ(GetPenInterface(), GetPenInterface());
  EXPECT_EQ(FrameTitleHeight, 16);
  const bool was = OrthoViewEnabled;
  EXPECT_TRUE(GetPenInterface()->ToggleOrthoView());
  EXPECT_NE(OrthoViewEnabled, was);
  // The second toggle undoes the first, so the global switch leaves the test as it came.
  GetPenInterface()->ToggleOrthoView();
  EXPECT_EQ(OrthoViewEnabled, was);
  // The callback record of the main window's controls: the target, the words and the guard word.
  wpcallback<PenInterface> record(GetPenInterface(), &PenInterface::OpenPopupOnKey, 1, 2, 3, 4, 5);
  EXPECT_EQ(record.CallKind, 6);
  EXPECT_EQ(record.Guard, 0xABCDEFABu);
  EXPECT_EQ(record.HotKey, 0u);
}

}  // namespace
