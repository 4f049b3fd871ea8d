// The UV-mapping tool on the real render window: mouse events pushed into the desktop queue are taken by the
// message loop and handed to the shell's input engine as the main view does; each frame the current tool
// draws the model (its cached cluster meshes with the "uv" effect, the seams, the hover) and the back buffer
// is read back. A click on a cube's edge marks it (a green line appears), and after `Unwrap` the preview
// area shows the stored layout, then the hovered cluster flattened by the worker thread. In the tool's own
// "UV preview" frame, drawn by the widget pass, the layout stays inside the frame's border.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app_shell/ToolEventEngine.h"
#include "engine_root/Camera.h"
#include "render_dx9/d3drender.h"
#include "math/rsDraw.h"
#include "model/ModelFixtures.h"
#include "model/PolyMesh.h"
#include "platform/win/KeyState.h"
#include "platform/win/Messages.h"
#include "simple_widgets/TextWidget.h"
#include "support/GlRenderFixture.h"
#include "support/RenderTargetRead.h"
#include "support/SdlMouse.h"
#include "tool_framework/BasicTool.h"
#include "painting/PaintingServices.h"
#include "tool_framework/PenState.h"
#include "tool_framework/UndoRecords.h"
#include "tool_framework/UndoStore.h"
#include "tools/StandardPenSettings.h"
#include "uv_tool/UvMapTool.h"

namespace {

using render_test::kSize;
constexpr uint32_t kBackground = 0xFF000000;

bool Green(uint32_t c) { return ((c >> 8) & 0xFF) > 150 && ((c >> 16) & 0xFF) < 90 && (c & 0xFF) < 90; }
bool White(uint32_t c) { return ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) > 200; }
bool Yellow(uint32_t c) { return ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) < 60; }

class UvToolGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static render_test::ScratchData data;
    render_test::StartedRenderSystem();
  }
  void SetUp() override {
    setenv("OPENBLAS_NUM_THREADS", "1", 1);
    window = nullptr;
    for (Uint32 i = 1; i < 256 && !window; ++i) window = SDL_GetWindowFromID(i);
    ASSERT_NE(window, nullptr);
    render_test::StartedRenderSystem().active = true;
    InstallPaintingServices();
    for (int32_t i = 0; i < UndoMakers.GetAmount(); ++i) delete UndoMakers.Values[i];
    UndoMakers.Free();
    RegisterUndoMakers();
    platform::ClearKeyState();
    SymmetryMask = 0;
    Pump();

    PolyMesh& m = GetPolyMesh();
    m.Clear(true);
    model_test::Build(m, model_test::MakeCube());
    m.ComputeVertexNormals();
    model_test::SubdividePass(m);
    m.ComputeVertexNormals();
    UV_map_Tool::UV_WorkMode = 2;  // MARK_LOOPS
    tool.Mapper.Clear();
    SelectToolByName("uv_mapper_tool");
    ASSERT_EQ(GetCurrentTool(), &tool);
    ASSERT_EQ(tool.Mapper.PolygonCount(), 6);

    // Looking along +z at the cube's z = 0 side from 2.5 in front of it.
    camera.SetViewport(Rct(0, 0, kSize, kSize));
    camera.SetPerspective(60 * 3.14159265f / 180, 0.1f, 100.0f, 1.0f);
    camera.SetAxes(Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(0, 0, 1));
    camera.SetPos(Vector3D(0.5f, 0.5f, -2.5f));
    camera.Render();
  }
  void TearDown() override {
    Pump();
    DeactivateActiveTools();
    tool.Mapper.Clear();
    ClearUndo();
    GetPolyMesh().Clear(true);
    platform::ClearKeyState();
    SetCurrentCamera(nullptr);
  }

  void Push(Uint32 type, int x, int y) {
    ASSERT_TRUE(test_support::PushLeftMouseEvent(SDL_GetWindowID(window), type, x, y));
  }
  static void Pump() {
    MSG msg;
    while (platform::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ToolEventEngine& e = TheToolEventEngine();
      switch (msg.message) {
        case WM_MOUSEMOVE: e.OnMouseMove(); break;
        case WM_LBUTTONDOWN: e.OnLButtonDown(); break;
        case WM_LBUTTONUP: e.OnLButtonUp(); break;
        default: break;
      }
    }
  }
  // One frame: the queued input, then the tool's model drawing (and the preview area when given).
  std::vector<uint32_t> Frame(FrameWidget* preview = nullptr) {
    Pump();
    return render_test::ClearedFrame(kBackground, [&] {
      camera.Render();
      GetCurrentTool()->DrawModel();
      rsFlush(true);
      rsRestoreShader();
      if (preview) {
        SetCurrentWidget(preview);
        tool.DrawPreview();
        RestoreCurrentWidget();
      }
    });
  }
  Vector3D Project(const Vector3D& p) const {
    Vector4D v(p.x, p.y, p.z, 1);
    camera.Transform(ICamera::World, ICamera::Screen, v);
    return Vector3D(v.x, v.y, v.z);
  }
  static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kSize + size_t(x)]; }
  // Pixels of a kind in a rectangle.
  template <class Kind>
  static int Count(const std::vector<uint32_t>& p, int x0, int y0, int x1, int y1, Kind kind) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += kind(At(p, x, y)) ? 1 : 0;
    return n;
  }
  // Green within two pixels of (x, y).
  static bool GreenNear(const std::vector<uint32_t>& p, int x, int y) {
    return Count(p, x - 2, y - 2, x + 3, y + 3, Green) > 0;
  }

  SDL_Window* window = nullptr;
  PerspCamera camera;
  UV_map_Tool& tool = UV_map_Tool::Instance;
};

TEST_F(UvToolGl, AClickOnAnEdgeMarksItAsAGreenSeam) {
  // The cube's z = 0 side: its bottom edge runs from vertex 0 (0, 0, 0) to vertex 1 (1, 0, 0).
  const Vector3D a = Project(Vector3D(0, 0, 0)), b = Project(Vector3D(1, 0, 0));
  const Vector3D mid = Project(Vector3D(0.5f, 0.02f, 0));
  const Vector3D centre = Project(Vector3D(0.5f, 0.5f, 0));
  ClearEdgesCommand(&tool);  // the cube's own texture islands made every edge a seam
  Push(SDL_MOUSEMOTION, int(mid.x), int(mid.y));
  std::vector<uint32_t> before = Frame();
  EXPECT_FALSE(render_test::Near(At(before, int(centre.x), int(centre.y)), kBackground))
      << "the cluster meshes drew the side";
  const int edgeY = int(std::lround((a.y + b.y) / 2));
  ASSERT_EQ(tool.Mapper.PickRecord.EdgeLow, 0);
  ASSERT_EQ(tool.Mapper.PickRecord.EdgeHigh, 1);
  // Before the click the hovered edge shows yellow, not green.
  for (float t : {0.3f, 0.5f, 0.7f}) EXPECT_FALSE(GreenNear(before, int(a.x + (b.x - a.x) * t), edgeY)) << t;

  Push(SDL_MOUSEBUTTONDOWN, int(mid.x), int(mid.y));
  Push(SDL_MOUSEBUTTONUP, int(mid.x), int(mid.y));
  Frame();  // the release reaches the tool
  EXPECT_TRUE(tool.Mapper.IsSeam(0, 1));
  Push(SDL_MOUSEMOTION, 2, 2);  // away from the model: no hover over the seam
  const std::vector<uint32_t> after = Frame();
  for (float t : {0.3f, 0.5f, 0.7f}) EXPECT_TRUE(GreenNear(after, int(a.x + (b.x - a.x) * t), edgeY)) << t;
  EXPECT_FALSE(GreenNear(after, int(centre.x), int(centre.y)));
}

TEST_F(UvToolGl, UnwrapFillsThePreviewAndTheHoveredClusterIsFlattenedOnTheWorker) {
  auto* preview = new FrameWidget;
  preview->Rect = Rct(0, 0, 48, 48);
  preview->AbsX = 4;
  preview->AbsY = 4;
  Push(SDL_MOUSEMOTION, 2, 120);  // off the model
  std::vector<uint32_t> p = Frame(preview);
  EXPECT_EQ(Count(p, 4, 4, 52, 52, White), 0) << "no layout before the first unwrap";

  AutoEdgesCommand(&tool);
  UnwrapCommand(&tool);
  p = Frame(preview);
  EXPECT_GT(Count(p, 4, 4, 52, 52, White), 40) << "the stored layout's outlines";

  // Hovering the z = 0 side starts the worker for its cluster; once it is done the next frame hands the
  // result over and draws the hovered polygon opaque yellow.
  const Vector3D centre = Project(Vector3D(0.5f, 0.5f, 0));
  Push(SDL_MOUSEMOTION, int(centre.x), int(centre.y));
  Frame(preview);
  const int32_t c = tool.Mapper.Faces[tool.Mapper.PickRecord.RayPolygon].Cluster;
  for (int i = 0; i < 20000 && tool.Job.Busy.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Frame(preview);  // collected here
  ASSERT_NE(tool.Mapper.Clusters[c - 1].Result, nullptr);
  p = Frame(preview);
  EXPECT_GT(Count(p, 4, 4, 52, 52, Yellow), 200) << "the hovered polygon fills the area";
  delete preview;
}

class UvPreviewFrameGl : public UvToolGl {
 protected:
  // The frame as the tool's panel builds it, in an empty column of its own (the frame 16 pixels below the
  // column's top).
  FrameWidget* BuildPreviewColumn(BaseWidget& column) {
    BaseWidget* savedPanel = ToolParamsPanel;
    auto* savedCreate = CreateToolPanel;
    ToolParamsPanel = &column;
    CreateToolPanel = nullptr;
    tool.AddPenControls();
    ToolParamsPanel = savedPanel;
    CreateToolPanel = savedCreate;
    return tool.PreviewFrame;
  }
  // The column drawn by the widget pass with its top-left corner at (x, y), no cluster hovered.
  std::vector<uint32_t> DrawPreviewFrame(BaseWidget& column, float x, float y) {
    Push(SDL_MOUSEMOTION, 2, 120);
    Pump();
    return render_test::ClearedFrame(kBackground, [&] {
      column.AbsX = x;
      column.AbsY = y;
      column.UpdateLayout();
      column.DrawTree();
      rsFlush(true);
    });
  }
};

TEST_F(UvPreviewFrameGl, TheStoredLayoutStaysInsideThePreviewFramesBorder) {
  auto* column = new BaseWidget;
  FrameWidget* frame = BuildPreviewColumn(*column);
  ASSERT_NE(frame, nullptr);
  // The frame's bottom-left corner in the window: its left edge at x = 4, its bottom edge at y = 120. The
  // frame's skin draws its border inside the frame's rectangle, which the preview area shares at the left,
  // right and bottom.
  const float left = 4, top = float(kSize) - 8 - frame->Rect.h;
  const std::vector<uint32_t> empty = DrawPreviewFrame(*column, left, top - 16);
  const int bottom = int(top + frame->Rect.h) - 1, edge = int(left);
  AutoEdgesCommand(&tool);
  UnwrapCommand(&tool);
  const std::vector<uint32_t> drawn = DrawPreviewFrame(*column, left, top - 16);
  int inside = 0, nearBottom = 0, nearLeft = 0, outside = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      if (render_test::NearWord(At(empty, x, y), At(drawn, x, y), 1)) continue;
      // Inside the border: not on the frame's outermost three pixels, nor past them.
      if (y > bottom - 3 || x < edge + 3) {
        ++outside;
        continue;
      }
      ++inside;
      nearBottom += y > bottom - 12;
      nearLeft += x < edge + 12;
    }
  EXPECT_GT(inside, 200) << "the layout's outlines";
  EXPECT_EQ(outside, 0) << "layout pixels on or past the frame's border";
  EXPECT_GT(nearBottom, 0) << "the layout fills the frame down to its border";
  EXPECT_GT(nearLeft, 0) << "and across to its left border";
  tool.PreviewFrame = nullptr;
  delete column;
}

}  // namespace
