// The progress box on the OpenGL device: ShowProgress through the installed painting services draws the
// box and the bar into the frame, titles the window and presents; the back buffer is read back after.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "math/TextOutput.h"
#include "model/ShowProgress.h"
#include "platform/win/Path.h"
#include "platform/win/Window.h"
#include "support/GlRenderFixture.h"
#include "painting/PaintingServices.h"
#include "tool_framework/ProgressBox.h"
#include "world/FontManager.h"

namespace {

constexpr int kWidth = 400, kHeight = 300;

class ProgressBoxGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static FontManager fonts;
    ActiveFontManager = &fonts;
    static render_test::ScratchData data;
    // The skin and background the box is drawn with.
    const std::filesystem::path textures = render_test::ShippedDataFolder() / "Textures";
    std::filesystem::create_directories(data.root.path() + "/Textures");
    for (const char* name : {"stdbutton.dds", "grey.dds"})
      std::filesystem::copy_file(textures / name, data.root.path() + "/Textures/" + name,
                                 std::filesystem::copy_options::overwrite_existing);
    if (!RenderSystemDX9::Get()->GetHWND()) {
      std::ofstream(platform::ResolvePath(WindowRectFilePath())) << "0 0 " << kWidth << " " << kHeight << "\n";
      IRS->Init(nullptr, nullptr);
    }
    InstallPaintingServices();
  }
  void SetUp() override {
    if (IRS->GetViewport().w != kWidth) GTEST_SKIP() << "the render window was started at another size";
  }
  // Clears the back buffer to black, runs the call, and reads the presented frame back.
  template <class F>
  std::vector<uint32_t> Frame(F call) {
    EXPECT_TRUE(IRS->BeginFrame());
    IRS->ClearDevice(0xFF000000u, true, true, false);
    call();
    return render_test::ReadBackBuffer(GetD3DDevice());
  }
  static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kWidth + x] & 0xFFFFFF; }
  static std::string Title() {
    char title[64] = {};
    platform::GetWindowText(IRS->GetHWND(), title, int(sizeof title));
    return title;
  }
};

TEST_F(ProgressBoxGl, HalfDoneDrawsTheBoxAndHalfTheBar) {
  const std::vector<uint32_t> p = Frame([] { ShowProgress(5, 10, nullptr); });
  ASSERT_EQ(p.size(), size_t(kWidth) * kHeight);
  const ProgressBoxLayout l = LayoutProgressBox(5, 10, nullptr, kWidth, kHeight);
  ASSERT_FLOAT_EQ(l.Box.w, 260);
  ASSERT_FLOAT_EQ(l.Box.h, 21);
  EXPECT_EQ(Title(), "50%");
  const int barY = int(l.Bar.y) + 6, barX = int(l.Bar.x), boxY = int(l.Box.y) + 10;
  // The filled half of the bar is green, the empty half is the box.
  EXPECT_TRUE(render_test::Near(At(p, barX + 60, barY), 0x00FF00)) << std::hex << At(p, barX + 60, barY);
  EXPECT_NE(At(p, barX + 122 + 30, barY), 0x00FF00u);
  EXPECT_NE(At(p, barX + 122 + 30, barY), 0u);
  // The box spans 260 x 21 pixels in the middle (its skin's rounded border reaches a few pixels further);
  // around it the frame stays black.
  EXPECT_NE(At(p, int(l.Box.x) + 6, boxY), 0u);
  EXPECT_NE(At(p, int(l.Box.x + l.Box.w) - 7, boxY), 0u);
  EXPECT_EQ(At(p, int(l.Box.x) - 12, boxY), 0u);
  EXPECT_EQ(At(p, int(l.Box.x + l.Box.w) + 12, boxY), 0u);
  EXPECT_EQ(At(p, kWidth / 2, int(l.Box.y) - 12), 0u);
  EXPECT_EQ(At(p, kWidth / 2, int(l.Box.y + l.Box.h) + 12), 0u);
}

TEST_F(ProgressBoxGl, NothingToDoDrawsNothingAndKeepsTheTitle) {
  platform::SetWindowText(IRS->GetHWND(), "before");
  const std::vector<uint32_t> p = Frame([] { ShowProgress(0, 0, "SAVING"); });
  EXPECT_EQ(Title(), "before");
  int lit = 0;
  for (uint32_t c : p) lit += (c & 0xFFFFFF) != 0;
  EXPECT_EQ(lit, 0);
  IRS->EndFrame();
}

TEST_F(ProgressBoxGl, ACaptionWidensAndHeightensTheBox) {
  const char* caption = "Saving the document, please wait a moment";
  const std::vector<uint32_t> p = Frame([caption] { ShowProgress(0, 4, caption); });
  EXPECT_EQ(Title(), "0%");
  SetCurrentFont(12);
  const ProgressBoxLayout l = LayoutProgressBox(0, 4, caption, kWidth, kHeight);
  SetCurrentFont(8);
  EXPECT_GT(l.CaptionWidth, 0);
  EXPECT_FLOAT_EQ(l.Box.w, float(std::max(l.CaptionWidth + 32, 260)));
  EXPECT_GT(l.Box.h, 21);
  // The bar sits under the caption: at 0 % it is the 10-pixel stub.
  EXPECT_TRUE(render_test::Near(At(p, int(l.Bar.x) + 5, int(l.Bar.y) + 6), 0x00FF00));
  EXPECT_NE(At(p, int(l.Bar.x) + 30, int(l.Bar.y) + 6), 0x00FF00u);
  // Some white caption pixels between the box's top and the bar.
  int white = 0;
  for (int y = int(l.Box.y); y < int(l.Bar.y); ++y)
    for (int x = int(l.Box.x); x < int(l.Box.x + l.Box.w); ++x) white += At(p, x, y) == 0xFFFFFF;
  EXPECT_GT(white, 20);
}

}  // namespace
