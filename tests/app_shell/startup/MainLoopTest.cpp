// The main loop over a render system double: one message or one frame attempt per pass, every queued
// message before the next frame (a left-button change after pointer input waits for one), the quit
// message's code returned, a lost device drawing nothing; the start-up boxes (shader support, little
// memory) with queued answers; the triangle comparator.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app_shell/ShellServices.h"
#include "app_shell/AppMain.h"
#include "render_dx9/d3drender.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Messages.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/SimpleWidgets.h"
#include "support/NullRenderSystem.h"
#include "support/TestSupport.h"

namespace {

// Frames begin when `ready` says so; every frame attempt and drawn frame is counted.
class FrameCountingRenderSystem : public NullRenderSystem {
 public:
  std::vector<bool> ready;  // answers of BeginFrame in turn; true once they run out
  int attempts = 0, ended = 0;
  bool BeginFrame() override {
    const size_t i = size_t(attempts++);
    return i < ready.size() ? ready[i] : true;
  }
  void EndFrame() override { ++ended; }
};

// The pointer as a frame finds it.
struct PointerAtFrame {
  int x;
  bool leftDown;
  bool operator==(const PointerAtFrame&) const = default;
};
void PrintTo(const PointerAtFrame& p, std::ostream* out) { *out << "{" << p.x << (p.leftDown ? ", down}" : ", up}"); }

// What the per-frame hook sees and does; the hook runs at the end of each drawn frame.
struct FrameScript {
  int frames = 0;
  std::vector<PointerAtFrame> pointer;
  bool queueEmptyAtEveryFrame = true;
  int32_t budgetSeen = 0;
  int postOnFirstFrame = 0;
  int quitOnFrame = 1;
  int quitCode = 0;
};
FrameScript* script = nullptr;

void OnFrame() {
  FrameScript& s = *script;
  ++s.frames;
  s.pointer.push_back({MouseX, LeftButtonDown});
  MSG waiting;
  if (platform::PeekMessage(&waiting, nullptr, 0, 0, PM_NOREMOVE)) s.queueEmptyAtEveryFrame = false;
  s.budgetSeen = IRS->GetDrawBudget();
  if (s.frames == 1)
    for (int i = 0; i < s.postOnFirstFrame; ++i) platform::PostMessage(nullptr, WM_USER + 1, i, 0);
  if (s.frames == s.quitOnFrame) platform::PostQuitMessage(s.quitCode);
}

class MainLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearMessageQueue();
    previous_ = IRS;
    IRS = &renderSystem;
    script = &frames;
    ShellServices.UpdateMouseDrag = &OnFrame;
  }
  void TearDown() override {
    ShellServices = ShellHooks{};
    IRS = previous_;
    script = nullptr;
    platform::ClearMessageQueue();
  }
  FrameCountingRenderSystem renderSystem;
  FrameScript frames;
  IRenderSystem* previous_ = nullptr;
};

TEST_F(MainLoop, EveryQueuedMessageIsHandledBeforeTheNextFrame) {
  for (int i = 0; i < 40; ++i) platform::PostMessage(nullptr, WM_USER, i, 0);
  frames.postOnFirstFrame = 25;
  frames.quitOnFrame = 2;
  frames.quitCode = 5;
  EXPECT_EQ(RunMainLoop(), 5);
  EXPECT_EQ(frames.frames, 2);
  EXPECT_TRUE(frames.queueEmptyAtEveryFrame) << "a frame was drawn while messages waited";
  EXPECT_EQ(frames.budgetSeen, 100000);
}

TEST_F(MainLoop, QuitMessageEndsTheLoopWithItsCodeBeforeAnyFrame) {
  platform::PostMessage(nullptr, WM_USER, 0, 0);
  platform::PostQuitMessage(5);
  EXPECT_EQ(RunMainLoop(), 5);
  EXPECT_EQ(renderSystem.attempts, 0);
  MSG left;
  EXPECT_FALSE(platform::PeekMessage(&left, nullptr, 0, 0, PM_NOREMOVE)) << "the quit message was taken";
}

TEST_F(MainLoop, LostDeviceDrawsNothingUntilFramesCanBeginAgain) {
  renderSystem.ready = {false, false};
  frames.quitOnFrame = 1;
  EXPECT_EQ(RunMainLoop(), 0);
  EXPECT_EQ(renderSystem.attempts, 3);
  EXPECT_EQ(renderSystem.ended, 1);
  EXPECT_EQ(frames.frames, 1);
}

// Input that piles up while a frame is slow, queued all at once: the frames that follow see the pen where
// each press and release of the left button happened, so a stroke starts and ends where the button did.
TEST_F(MainLoop, ALeftButtonChangeAfterPointerInputWaitsForAFrame) {
  struct Input {
    UINT message;
    int x;
  };
  struct Case {
    const char* what;
    std::vector<Input> input;
    std::vector<PointerAtFrame> frames;
  } cases[] = {
      {"a drag: the pen rests where the press is, then runs to where the release is",
       {{WM_MOUSEMOVE, 10}, {WM_LBUTTONDOWN, 10}, {WM_MOUSEMOVE, 20}, {WM_MOUSEMOVE, 30}, {WM_LBUTTONUP, 30}},
       {{10, false}, {30, true}, {30, false}}},
      {"a click: one pressed frame", {{WM_LBUTTONDOWN, 5}, {WM_LBUTTONUP, 5}}, {{5, true}, {5, false}}},
      {"two clicks: each press waits as the first did",
       {{WM_LBUTTONDOWN, 6}, {WM_LBUTTONUP, 6}, {WM_LBUTTONDOWN, 6}, {WM_LBUTTONUP, 6}},
       {{6, true}, {6, false}, {6, true}, {6, false}}},
      {"moves alone are taken together", {{WM_MOUSEMOVE, 1}, {WM_MOUSEMOVE, 2}, {WM_MOUSEMOVE, 3}}, {{3, false}}},
      {"the right button and other messages do not wait",
       {{WM_MOUSEMOVE, 4}, {WM_RBUTTONDOWN, 4}, {WM_USER, 0}, {WM_RBUTTONUP, 4}},
       {{4, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ClearMessageQueue();
    MouseX = 0;
    LeftButtonDown = RightButtonDown = false;
    frames = FrameScript{};
    frames.quitOnFrame = int(c.frames.size());
    for (const Input& in : c.input) {
      const WPARAM buttons = in.message == WM_LBUTTONDOWN ? MK_LBUTTON : 0;
      ASSERT_TRUE(platform::PostMessage(nullptr, in.message, buttons, MAKELPARAM(in.x, 0)));
    }
    EXPECT_EQ(RunMainLoop(), 0);
    EXPECT_EQ(frames.pointer, c.frames);
    MSG left;
    EXPECT_FALSE(platform::PeekMessage(&left, nullptr, 0, 0, PM_NOREMOVE)) << "all input was taken";
  }
  LeftButtonDown = RightButtonDown = false;
}

class StartupBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearLocalTexts();
    platform::ClearMessageBoxAnswers();
    platform::TakeShownMessageBoxes();
  }
  void TearDown() override {
    ClearLocalTexts();
    platform::ClearMessageBoxAnswers();
  }
  // The table lacks the keys, so each text is its key.
  testing_support::ScratchDir dir;
  testing_support::ChangeDir into{dir.path()};
};

TEST_F(StartupBoxes, LowMemoryTextNamesEachSizeBelowItsLimit) {
  const std::string phys = "PERFORMANCE_WARNING_LOMPHYSEM\n\n", virt = "PERFORMANCE_WARNING_LOMVIRTMEM\n\n";
  struct Case {
    uint32_t physicalMB, virtualMB;
    std::string text;
  } cases[] = {
      {699, 2047, phys}, {700, 1700, ""}, {699, 1699, phys + virt}, {700, 1699, virt}, {0, 0, phys + virt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LowMemoryText(c.physicalMB, c.virtualMB), c.text) << c.physicalMB << " MB, " << c.virtualMB << " MB";
}

TEST_F(StartupBoxes, LowMemoryBoxOffersOkAloneAndStartUpGoesOn) {
  constexpr uint64_t MB = 1u << 20;
  WarnOnLowMemory(700 * MB, 1700 * MB);
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty()) << "exactly the limits raise nothing";

  WarnOnLowMemory(699 * MB + (MB - 1), 2047 * MB);
  auto shown = platform::TakeShownMessageBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "PERFORMANCE_WARNING_LOMPHYSEM\n\n");
  EXPECT_EQ(shown[0].caption, "PERFORMANCE_WARNING");
  EXPECT_EQ(shown[0].type, MB_OK | MB_ICONINFORMATION) << "an answer that changes nothing is not asked for";

  // Sizes beyond 32 bits of MB do not wrap into small ones.
  WarnOnLowMemory(uint64_t(1) << 62, uint64_t(1) << 62);
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
}

TEST_F(StartupBoxes, ShaderBoxRetryGoesOnAndCancelStops) {
  struct Case {
    int answer;
    bool goesOn;
  } cases[] = {{IDRETRY, true}, {IDCANCEL, false}};
  for (const Case& c : cases) {
    platform::QueueMessageBoxAnswer(c.answer);
    EXPECT_EQ(ConfirmShaderSupport(), c.goesOn) << c.answer;
    auto shown = platform::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "SHADERS_VER_ERROR");
    EXPECT_EQ(shown[0].caption, "LOADING_ERROR");
    EXPECT_EQ(shown[0].type, 0x15u) << "Retry and Cancel with the stop icon";
  }
}

TEST(TriangleOrder, ComparesTrianglesBySmallestIndex) {
  struct Case {
    uint16_t a[3], b[3];
    int result;
  } cases[] = {
      {{3, 9, 4}, {5, 2, 7}, 1},
      {{0, 0, 0}, {65535, 1, 2}, -1},
      {{65535, 65535, 65535}, {0, 7, 7}, 65535},
      {{4, 4, 8}, {9, 4, 5}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareTrianglesByMinIndex(c.a, c.b), c.result);
}

}  // namespace
