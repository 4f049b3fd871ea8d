// A paint drag through the real message loop: mouse events pushed into the desktop queue and taken by the
// message layer (which keeps the cursor and the button state). Each frame does what the main window's
// frame routine does for a pen tool: the pen hit under the cursor (window pixels laid onto the sheet), the
// pen region, then the current tool's OnFrame with the pen-pressed flag from the left button; the release
// ends the edit. The model's texture-space colour pass is read back from the OpenGL device: the drag
// changes its pixels, and undo puts every pixel back.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app_services/ShellFunctions.h"
#include "render_dx9/d3drender.h"
#include "render_dx9/d3dtexture.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "model/SurfaceFixtures.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenTexels.h"
#include "platform/d3d/D3D9.h"
#include "platform/win/KeyState.h"
#include "platform/win/Messages.h"
#include "support/GlRenderFixture.h"
#include "support/RenderTargetRead.h"
#include "support/SdlMouse.h"
#include "tool_framework/BasicTool.h"
#include "painting/PaintingServices.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tools/StandardPenSettings.h"
#include "tool_framework/UndoRecords.h"
#include "tool_framework/UndoStore.h"

namespace {

using render_test::kSize;
constexpr int kTarget = 64;
// The 3 x 3 sheet spans 0..3000 world units; the window's pixels map onto it linearly.
constexpr float kWorldPerPixel = 3000.0f / kSize;

std::vector<uint32_t> ReadTarget(int target) { return render_test::ReadRenderTargetTexels(target, kTarget); }

bool NearWord(uint32_t a, uint32_t b, int tolerance = 1) { return render_test::NearWord(a, b, tolerance); }

class PenDragGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static render_test::ScratchData data;
    render_test::StartedRenderSystem();
  }
  void SetUp() override {
    window = nullptr;
    for (Uint32 i = 1; i < 256 && !window; ++i) window = SDL_GetWindowFromID(i);
    ASSERT_NE(window, nullptr);
    render_test::StartedRenderSystem().active = true;
    IRS->SetDrawBudget(1000000);  // every dirty face is drawn in one pass
    InstallPaintingServices();
    for (int32_t i = 0; i < UndoMakers.GetAmount(); ++i) delete UndoMakers.Values[i];
    UndoMakers.Free();
    RegisterUndoMakers();
    platform::ClearKeyState();
    ResetPenState();
    Pump();

    PolyMesh& m = GetPolyMesh();
    m.Clear(true);
    model_test::BuildPaintedSheet(m, 3, 3, 576);  // 36 faces of 4 x 4 texels
    m.ViewScale = 1000.0f;
    m.CurrentLayerID = 1;
    m.RebuildCells();
    m.RenderTexW = m.RenderTexH = kTarget;
    ASSERT_TRUE(m.CreateRenderTargets());
    m.MarkAllFacesDirty();
    CurrentPen = &pen;
    StrokeColor = Vector4D(0, 0, 1, 1);  // blue, green, red, opacity: red
    PenViewDir = Vector3D(0, 0, 1);
    PenViewUp = Vector3D(0, 1, 0);
    PenViewRight = Vector3D(1, 0, 0);
    PenNormal = Vector3D(0, 0, -1);
    // Naming the instance links the pen's object file into this test program.
    ASSERT_EQ(FindToolByName("StdPen"), &StdPenTool::Instance);
    SelectToolByName("StdPen");
    ASSERT_EQ(GetCurrentTool(), &StdPenTool::Instance);
  }
  void TearDown() override {
    Pump();
    CommitTouchedVertices();
    ClearUndo();
    PolyMesh& m = GetPolyMesh();
    m.ClearBackups();
    m.Clear(true);
    if (m.NormalsRT != -1) IRS->DeleteTexture(m.NormalsRT);
    if (m.ColorsRT != -1) IRS->DeleteTexture(m.ColorsRT);
    m.NormalsRT = m.ColorsRT = -1;
    DeactivateActiveTools();
    CursorOnModel = PenPressed = false;
    platform::ClearKeyState();
    ResetPenState();
    ResetPenTexelSettings();
  }

  void Push(Uint32 type, int x, int y) {
    ASSERT_TRUE(test_support::PushLeftMouseEvent(SDL_GetWindowID(window), type, x, y));
  }
  static void Pump() {
    MSG msg;
    while (platform::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  // One frame of a pen tool, as the frame routine runs it, then the texture-space pass read back.
  std::vector<uint32_t> Frame() {
    Pump();
    PolyMesh& m = GetPolyMesh();
    POINT p{};
    GetCursorClientPos(&p);
    const bool wasPressed = PenPressed;
    PenPressed = platform::GetKeyState(VK_LBUTTON) < 0;
    int32_t face = -1;
    m.CursorPoint = m.PickRay(Vector3D(p.x * kWorldPerPixel, p.y * kWorldPerPixel, 10.0f), Vector3D(0, 0, -1),
                              face, nullptr);
    m.CursorFace = face;
    m.CursorHit = CursorOnModel = face >= 0;
    UpdatePenHit(&m, 250.0f);
    if (CursorOnModel) {
      Vector3D n;
      CollectPenRegion(n);
    }
    GetCurrentTool()->OnFrame();
    if (wasPressed && !PenPressed) CommitTouchedVertices();  // the stroke ends with the release
    return Render();
  }
  static std::vector<uint32_t> Render() {
    PolyMesh& m = GetPolyMesh();
    m.Render(false);
    return ReadTarget(m.ColorsRT);
  }
  static int Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
      if (!NearWord(a[i], b[i])) ++n;
    return n;
  }

  SDL_Window* window = nullptr;
  BasicPenShape pen;
};

}  // namespace

TEST_F(PenDragGl, ADragPaintsTheSheetAndUndoRestoresEveryPixel) {
  Push(SDL_MOUSEMOTION, 30, 64);
  const std::vector<uint32_t> before = Frame();
  ASSERT_EQ(before.size(), size_t(kTarget) * kTarget);
  ASSERT_NE(before[size_t(kTarget / 2) * kTarget + kTarget / 2], 0u) << "the colour pass drew the sheet";

  // Hovering paints nothing.
  Push(SDL_MOUSEMOTION, 40, 64);
  EXPECT_EQ(Changed(before, Frame()), 0);

  Push(SDL_MOUSEBUTTONDOWN, 40, 64);
  Frame();
  for (int x = 50; x <= 90; x += 10) {
    Push(SDL_MOUSEMOTION, x, 64);
    Frame();
  }
  Push(SDL_MOUSEBUTTONUP, 90, 64);
  const std::vector<uint32_t> painted = Frame();
  const int changed = Changed(before, painted);
  EXPECT_GT(changed, 20) << "the drag left red in the colour pass";
  // Red paint: every changed pixel gained red and no green or blue.
  int reddened = 0;
  auto channel = [](uint32_t c, int shift) { return int((c >> shift) & 0xFF); };
  for (size_t i = 0; i < painted.size(); ++i)
    if (!NearWord(before[i], painted[i]) && channel(painted[i], 16) > channel(before[i], 16) &&
        channel(painted[i], 8) <= channel(before[i], 8) + 1 && channel(painted[i], 0) <= channel(before[i], 0) + 1)
      ++reddened;
  EXPECT_EQ(reddened, changed);
  EXPECT_EQ(UndoCounter, 1) << "one record for the stroke";

  // After the release the pen no longer paints.
  Push(SDL_MOUSEMOTION, 100, 30);
  EXPECT_EQ(Changed(painted, Frame()), 0);

  PopUndo();
  EXPECT_EQ(Changed(before, Render()), 0);
}
