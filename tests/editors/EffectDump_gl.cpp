// The effect frame dump on the OpenGL device with a stand-in effect manager whose drawing is a green
// 8 x 8 square at the render target's top-left corner: the number of frames by total time and rate, their
// names, their size and content (read by ImageMagick when it is installed), one frame for a total of 0,
// the render target and view port of the window afterwards, and the refusals of settings that cannot give
// a finite dump.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "editors/EffectClasses.h"
#include "editors/EffectEditor.h"
#include "editors/FakeEffectManager.h"
#include "math/rsDraw.h"
#include "particles/PEmitter.h"
#include "particles/ParticleLibrary.h"
#include "engine_root/SceneLibrary.h"
#include "support/GlRenderFixture.h"

namespace {

namespace fs = std::filesystem;

class SquareDrawingManager : public FakeEffectManager {
 public:
  void Render() override {
    FakeEffectManager::Render();
    rsRect(Rct(0.0f, 0.0f, 8.0f, 8.0f), 0.0f, 0xFF00FF00);
    rsFlush(true);
  }
};

class EffectDumpGl : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterEffectClassesOnce();
    render_test::StartedRenderSystem();
    previous_ = IEM;
    IEM = &manager;
    editor.LockFPS = false;
    auto* effect = new PBurstEmitter;
    editor.TreeRoot.LinkChild(effect);
    editor.ShowBackdrop = false;
    editor.Render();
    out = data.root.path() + "/out";
    fs::create_directories(out);
  }
  void TearDown() override { IEM = previous_; }

  int32_t Files() const {
    int32_t n = 0;
    for (const auto& e : fs::directory_iterator(out)) n += e.path().extension() == ".tga";
    return n;
  }

  render_test::ScratchData data;
  SquareDrawingManager manager;
  EffectEditor editor;
  std::string out;
  IEffectManager* previous_ = nullptr;
};

TEST_F(EffectDumpGl, FramesByTotalTimeAndRate) {
  struct Case {
    float total, fps;
    int32_t frames;
  };
  const Case cases[] = {{2.0f, 25.0f, 51}, {1.0f, 20.0f, 20}, {0.0f, 25.0f, 1}};
  for (const Case& c : cases) {
    fs::remove_all(out);
    fs::create_directories(out);
    manager.TotalTime = c.total;
    editor.DumpFPS = c.fps;
    editor.DumpSide = 32;
    editor.DumpSetupMode = true;
    manager.Steps.clear();
    EXPECT_EQ(editor.DumpFrames(out + "/smoke"), c.frames) << c.total;
    EXPECT_FALSE(editor.DumpSetupMode);
    EXPECT_EQ(Files(), c.frames) << c.total;
    EXPECT_TRUE(fs::exists(out + "/smoke000.tga"));
    char last[32];
    std::snprintf(last, sizeof last, "/smoke%03d.tga", c.frames - 1);
    EXPECT_TRUE(fs::exists(out + last)) << last;
    ASSERT_EQ(manager.Steps.size(), size_t(c.frames));
    EXPECT_FLOAT_EQ(manager.Steps[0], 1.0f / c.fps);
  }
  // The dump leaves the instance killed, the manager running and the instance path empty.
  EXPECT_EQ(manager.Calls.back().name, "Kill");
  EXPECT_FALSE(manager.Paused);
  EXPECT_EQ(GetInstancePath()->count, 0);
}

TEST_F(EffectDumpGl, ImagesAreSquareWithTransparentEmptyPixels) {
  manager.TotalTime = 0.0f;
  editor.DumpSide = 256;
  // As in the program: the dump runs inside the window's frame.
  ASSERT_TRUE(IRS->BeginFrame());
  const Rct before = IRS->GetViewport();
  const int32_t frames = editor.DumpFrames(out + "/f");
  const Rct after = IRS->GetViewport();
  IRS->EndFrame();
  ASSERT_EQ(frames, 1);
  EXPECT_EQ(after.w, before.w);
  EXPECT_EQ(after.h, before.h);
  const std::string file = out + "/f000.tga";
  ASSERT_TRUE(fs::exists(file));
  if (!testing_support::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  EXPECT_EQ(testing_support::RunTool("identify -format '%w %h' '" + file + "'"), "256 256");
  // The square's pixel is opaque green; a pixel far from it is transparent. The files are stored bottom
  // row first, as their header says: -auto-orient puts the top row first.
  EXPECT_EQ(testing_support::RunTool("convert '" + file + "' -auto-orient -format '%[fx:int(255*u.a)] %[fx:int(255*u.g)]' "
                                     "-crop 1x1+2+2 info:"),
            "255 255");
  EXPECT_EQ(testing_support::RunTool("convert '" + file + "' -auto-orient -format '%[fx:int(255*u.a)]' -crop 1x1+200+200 info:"),
            "0");
}

TEST_F(EffectDumpGl, SettingsThatCannotEndAreRefused) {
  struct Case {
    float total, fps;
    int32_t side;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {{1.0f, 0.0f, 32},   {1.0f, -5.0f, 32},        {1.0f, std::nanf(""), 32},
                        {1.0f, 25.0f, 0},   {1.0f, 25.0f, 1 << 20},   {inf, 25.0f, 32},
                        {1.0e7f, 25.0f, 32}};
  for (const Case& c : cases) {
    manager.TotalTime = c.total;
    editor.DumpFPS = c.fps;
    editor.DumpSide = c.side;
    const size_t calls = manager.Calls.size();
    EXPECT_EQ(editor.DumpFrames(out + "/r"), -1) << c.total << " " << c.fps << " " << c.side;
    EXPECT_EQ(manager.Calls.size(), calls);
  }
  EXPECT_EQ(Files(), 0);
}

}  // namespace
