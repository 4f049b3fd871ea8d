// The frame routine's own services without a window: the grouping of large numbers, the window title, the
// key-repeat time step and the held keys that change the pen, the screenshot names, the HUD message's fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "app_view/ModelEditor.h"
#include "engine_base/AppConfig.h"
#include "model/PolyMesh.h"
#include "platform/win/KeyState.h"
#include "platform/win/Time.h"
#include "support/TestSupport.h"
#include "tool_framework/PenState.h"
#include "main_window/HudMessage.h"
#include "main_window/PaintAppFrame.h"
#include "math/RecordingFontManager.h"
#include "math/TextOutput.h"
#include "simple_widgets/TextWidget.h"

namespace {

TEST(FormatThousands, GroupsAfterTheFirstAlwaysHaveThreeDigits) {
  const struct {
    int32_t value;
    const char* text;
  } cases[] = {
      {0, "0"},           {999, "999"},           {1000, "1 000"},           {1001, "1 001"},
      {999999, "999 999"}, {1000000, "1 000 000"}, {1234567, "1 234 567"}, {1000001, "1 000 001"},
      {INT_MAX, "2147 483 647"},
      {-5, "0"},  // the value is shown as a non-negative count
  };
  for (const auto& c : cases) {
    char buffer[16] = "garbage";
    FormatThousands(c.value, buffer);
    EXPECT_STREQ(buffer, c.text) << c.value;
  }
}

TEST(StatisticsLine, FreeMemoryIsWhatTheProgramCanStillBeGivenAndFitsAnInt) {
  struct Case {
    uint64_t availPageFile, availVirtual;
    int mb;
  };
  const Case cases[] = {{0, 1ull << 47, 0},
                        {(3ull << 30) + (5ull << 20) + 123, 1ull << 47, 3 * 1024 + 5},
                        {1ull << 60, 1ull << 47, INT_MAX}};
  for (const Case& c : cases) {
    platform::MemoryStatus m{};
    m.AvailPageFile = c.availPageFile;
    m.AvailVirtual = c.availVirtual;
    EXPECT_EQ(StatisticsFreeMb(m), c.mb) << c.availPageFile;
  }
}

TEST(WindowTitle, TheFileNamePartOfTheSourceElseOfTheDocument) {
  PolyMesh& m = GetPolyMesh();
  const struct {
    const char* source;
    const char* document;
    const char* title;
  } cases[] = {
      {"", "", "Morvane 1.0"},
      {"C:\\models\\head.obj", "", "head.obj - Morvane 1.0"},
      {"head.obj", "", "head.obj - Morvane 1.0"},
      {"models\\deep\\er\\head.obj", "D:\\docs\\paint.mvn", "head.obj - Morvane 1.0"},
      {"", "D:\\docs\\paint.mvn", "paint.mvn - Morvane 1.0"},
  };
  for (const auto& c : cases) {
    m.FileName = c.source;
    CurrentDocPath = c.document;
    EXPECT_EQ(MakeWindowTitle(), c.title) << c.source << " | " << c.document;
  }
  m.FileName = "";
  CurrentDocPath.clear();
}

class HeldKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearKeyState();
    ResetPenState();
    TakeFrameTimeStep(now);  // the base tick
  }
  void TearDown() override {
    platform::ClearKeyState();
    ResetPenState();
  }
  // Frames of `frameMs` for `ms` milliseconds with the keys held.
  void Hold(std::initializer_list<int> keys, int ms, int frameMs, bool shift = false) {
    for (int k : keys) platform::SetKeyDown(k, true);
    for (int t = 0; t < ms; t += frameMs) {
      now += uint32_t(frameMs);
      ApplyHeldPenKeys(TakeFrameTimeStep(now), shift);
    }
    for (int k : keys) platform::SetKeyDown(k, false);
  }
  uint32_t now = 100000;
};

TEST_F(HeldKeys, TheTimeStepIsAThirdOfTheSecondsAndAtMostOneTenth) {
  const struct {
    uint32_t ms;
    float dt;
  } cases[] = {{0, 0.0f}, {30, 0.01f}, {150, 0.05f}, {300, 0.1f}, {301, 0.1f}, {5000, 0.1f}};
  for (const auto& c : cases) {
    now += c.ms;
    EXPECT_FLOAT_EQ(TakeFrameTimeStep(now), c.dt) << c.ms;
  }
}

TEST_F(HeldKeys, ARadiusKeyHeldOneSecondScalesByTheSameFactorAtAnyFrameRate) {
  const struct {
    int key;
    int frameMs;
    float factor;
  } cases[] = {
      {VK_OEM_6, 50, std::exp(4.0f)},  {VK_OEM_6, 10, std::exp(4.0f)}, {VK_OEM_6, 250, std::exp(4.0f)},
      {VK_OEM_4, 50, std::exp(-2.0f)}, {VK_OEM_4, 20, std::exp(-2.0f)},
  };
  for (const auto& c : cases) {
    PenRadius = 5.0f;
    Hold({c.key}, 1000, c.frameMs);
    EXPECT_NEAR(PenRadius / 5.0f, c.factor, c.factor * 1e-3f) << c.key << " every " << c.frameMs << " ms";
  }
  // A slow frame counts as 300 ms: one second at two frames a second is only 0.2 of the time step.
  PenRadius = 5.0f;
  Hold({VK_OEM_6}, 1000, 500);
  EXPECT_NEAR(PenRadius / 5.0f, std::exp(12.0f * 0.2f), 1e-3f);
}

TEST_F(HeldKeys, SettingsStopAtTheirLimits) {
  const struct {
    int key;
    bool shift;
    float* value;
    float start;
    float end;
  } cases[] = {
      {'P', false, &PenOpacity, 1.0f, 2.0f},         {'O', false, &PenOpacity, 1.0f, 0.0f},
      {VK_OEM_PLUS, false, &PenDepth, 0.5f, 1.0f},   {VK_OEM_MINUS, false, &PenDepth, 0.5f, 0.0f},
      {VK_OEM_PLUS, true, &PenSmooth, 0.2f, 1.0f},   {VK_OEM_MINUS, true, &PenSmooth, 0.2f, 0.0f},
      {VK_OEM_7, false, &PenSpecOpacity, 0.5f, 1.0f}, {VK_OEM_1, false, &PenSpecOpacity, 0.5f, 0.0f},
      {VK_OEM_PERIOD, false, &PenSpecular, 0.5f, 1.0f}, {VK_OEM_COMMA, false, &PenSpecular, 0.5f, 0.0f},
  };
  for (const auto& c : cases) {
    ResetPenState();
    *c.value = c.start;
    Hold({c.key}, 10000, 100, c.shift);
    EXPECT_FLOAT_EQ(*c.value, c.end) << c.key << (c.shift ? " with Shift" : "");
  }
  // Shift chooses smoothing: the depth is left alone.
  ResetPenState();
  PenDepth = 0.5f;
  Hold({VK_OEM_PLUS}, 1000, 100, true);
  EXPECT_FLOAT_EQ(PenDepth, 0.5f);
}

TEST_F(HeldKeys, KeysHeldWithCtrlOrAltAreShortcutsAndLeaveThePenAlone) {
  const struct {
    std::initializer_list<int> keys;
    bool shift;
  } cases[] = {
      {{VK_CONTROL, 'O'}, false},     {{VK_CONTROL, 'O'}, true}, {{VK_CONTROL, 'P'}, false},
      {{VK_MENU, VK_OEM_6}, false},   {{VK_CONTROL, VK_OEM_MINUS}, false}, {{VK_MENU, '9'}, false},
      {{VK_CONTROL, VK_OEM_COMMA}, false},
  };
  for (const auto& c : cases) {
    ResetPenState();
    PenRadius = 5.0f, PenDepth = 0.5f, PenSmooth = 0.2f, PenAngle = 1.0f, PenSpecular = 0.5f;
    Hold(c.keys, 500, 50, c.shift);
    EXPECT_FLOAT_EQ(PenOpacity, 1.0f) << *(c.keys.begin() + 1);
    EXPECT_FLOAT_EQ(PenRadius, 5.0f) << *(c.keys.begin() + 1);
    EXPECT_FLOAT_EQ(PenDepth, 0.5f) << *(c.keys.begin() + 1);
    EXPECT_FLOAT_EQ(PenSmooth, 0.2f) << *(c.keys.begin() + 1);
    EXPECT_FLOAT_EQ(PenAngle, 1.0f) << *(c.keys.begin() + 1);
    EXPECT_FLOAT_EQ(PenSpecular, 0.5f) << *(c.keys.begin() + 1);
  }
  // The same letter alone still changes its setting.
  ResetPenState();
  Hold({'O'}, 150, 50);
  EXPECT_FLOAT_EQ(PenOpacity, 0.95f);
}

// A hand lets go of Ctrl or Alt a moment before the letter of the shortcut: the letter, still held, stays
// the shortcut's until it is released, and only a fresh press changes the setting.
TEST_F(HeldKeys, ALetterOfAShortcutLeavesThePenAloneUntilReleased) {
  const struct {
    int modifier;
    int key;
    float* value;
  } cases[] = {{VK_CONTROL, 'O', &PenOpacity}, {VK_CONTROL, 'P', &PenOpacity}, {VK_MENU, VK_OEM_MINUS, &PenDepth}};
  for (const auto& c : cases) {
    ResetPenState();
    const float start = *c.value;
    platform::SetKeyDown(c.modifier, true);
    Hold({c.key}, 100, 50);
    platform::SetKeyDown(c.key, true);
    platform::SetKeyDown(c.modifier, false);
    Hold({c.key}, 300, 50);
    EXPECT_FLOAT_EQ(*c.value, start) << c.key;
    Hold({}, 50, 50);  // a frame with the letter up
    Hold({c.key}, 150, 50);
    EXPECT_NE(*c.value, start) << c.key << " pressed again";
  }
}

TEST_F(HeldKeys, TheRotationWrapsAroundAFullTurn) {
  PenAngle = 6.2f;
  Hold({'9'}, 300, 100);  // + 2 x 0.1 rad
  EXPECT_NEAR(PenAngle, 6.4f - 6.2831853f, 1e-4f);
  PenAngle = 0.05f;
  Hold({'0'}, 300, 100);
  EXPECT_NEAR(PenAngle, 0.05f - 0.2f + 6.2831853f, 1e-4f);
}

TEST(Screenshots, TheFirstNameThatCannotBeReadIsUsedAndNoneIsOverwritten) {
  testing_support::ScratchDir dir;
  testing_support::ChangeDir here(dir.path());
  char name[128];
  ASSERT_TRUE(MakeScreenshotName(name));
  EXPECT_STREQ(name, "ScreenShots\\Screen0000.bmp");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "ScreenShots"));
  dir.Write("ScreenShots/Screen0000.bmp", "x");
  dir.Write("ScreenShots/Screen0002.bmp", "x");
  ASSERT_TRUE(MakeScreenshotName(name));
  EXPECT_STREQ(name, "ScreenShots\\Screen0001.bmp");
  dir.Write("ScreenShots/Screen0001.bmp", "x");
  ASSERT_TRUE(MakeScreenshotName(name));
  EXPECT_STREQ(name, "ScreenShots\\Screen0003.bmp");

  // Every number taken: no name, and the save writes nothing but tells the user.
  for (int i = 0; i < 9999; ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "/Screen%.4d.bmp", i);
    std::ofstream(dir.path() + "/ScreenShots" + file) << "x";
  }
  EXPECT_FALSE(MakeScreenshotName(name));
  EXPECT_STREQ(name, "");
  SaveScreenshot();
  EXPECT_FALSE(std::filesystem::exists(dir / "ScreenShots/Screen9999.bmp"));
  EXPECT_EQ(testing_support::ReadWholeFile(dir / "ScreenShots/Screen0000.bmp"), "x");
  EXPECT_FLOAT_EQ(HudMessageOpacity(platform::GetTickCount()), 1.0f) << "the user is told";
}

TEST(HudMessage, OpaqueForItsTimeThenFadingOverASecond) {
  ShowHudMessage("Saved", 500);
  const uint32_t t0 = platform::GetTickCount();
  const struct {
    uint32_t after;
    float opacity;
  } cases[] = {{0, 1.0f}, {499, 1.0f}, {500, 1.0f}, {750, 0.75f}, {1000, 0.5f}, {1499, 0.001f}, {1500, 0.0f},
               {4000, 0.0f}};
  for (const auto& c : cases) EXPECT_NEAR(HudMessageOpacity(t0 + c.after), c.opacity, 0.002f) << c.after;
  ShowHudMessage(nullptr, 500);
  EXPECT_EQ(HudMessageOpacity(t0), 0.0f);
  ShowHudMessage("Negative", -20);
  EXPECT_EQ(HudMessageOpacity(platform::GetTickCount() + 1001), 0.0f);
}

TEST(PaintAppFrameGate, AnotherModeWordLeavesThePaintingApplicationUnbuilt) {
  const char* configs[] = {"TreesGenerator\n", "Morvane\n", "", nullptr};
  for (const char* config : configs) {
    testing_support::ScratchDir dir;
    testing_support::ChangeDir here(dir.path());
    if (config) dir.Write("config.txt", config);
    ResetAppModeForTests();
    ASSERT_NE(AppModeFromConfig(), 1) << (config ? config : "no file");
    ModelEditorKeysEnabled = true;
    PaintAppFrame();
    EXPECT_EQ(MainViewWidget, nullptr) << "no set-up";
    EXPECT_EQ(KeyWidget, nullptr);
    EXPECT_TRUE(ModelEditorKeysEnabled) << "the model editor keeps its keys";
    EXPECT_FALSE(std::filesystem::exists(dir / "UserData")) << "nothing written";
  }
  ResetAppModeForTests();
}

}  // namespace

// Glyphs of no width, so that each character (and the ellipsis byte 0x85) takes its one pixel of spacing:
// the cases read as character counts. The shown text is never wider than the room, the case that keeps the
// statistics line off the frame-rate counter.
TEST(StatisticsTextShown, CutsTheEndWithTheEllipsisAndNeverRunsPastTheRoom) {
  RecordingFontManager& fonts = SharedTextFonts();
  ScopedFontManager use{&fonts};
  const int charWidth = fonts.CharWidth;
  fonts.CharWidth = 0;
  SetCurrentFont(12);
  const size_t cutBefore = TextsCutToFit().size();
  const struct {
    const char* text;
    int room;
    const char* shown;
  } cases[] = {
      {"pixrate: 10", 11, "pixrate: 10"},  // fits exactly
      {"pixrate: 10", 10, "pixrate: \x85"},
      {"pixrate: 10", 3, "pi\x85"},
      {"pixrate: 10", 1, "\x85"},
      {"pixrate: 10", 0, ""},   // not even the ellipsis fits
      {"pixrate: 10", -5, ""},  // a window narrower than the line's start
      {"ab", 1, ""},            // too short to cut, and too wide
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    const std::string shown = StatisticsTextShown(c.text, c.room);
    EXPECT_EQ(shown, c.shown) << c.text << " in " << c.room;
    EXPECT_LE(GetTextWidth("%s", shown.c_str()), std::max(c.room, 0)) << c.text << " in " << c.room;
  }
  EXPECT_EQ(TextsCutToFit().size(), cutBefore) << "the statistics line logs no cut";
  fonts.CharWidth = charWidth;
}
