// The painting application's frame in the real render window, shared by the frame's and the tools' window
// tests: a 320 x 320 window started once per process, input pushed into the desktop queue and taken by the
// real message loop (the widget hook first, then the window), each frame drawn under an orthographic camera
// looking at a painted sheet (0..3000 world units) with the frame routine between the camera and the end of
// the frame. Pixels are read back from the model's texture-space passes or from the back buffer.
#pragma once
#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include "app_options/AppOptions.h"
#include "app_shell/ToolEventEngine.h"
#include "app_shell/AppMain.h"
#include "app_view/MayaController.h"
#include "engine_base/AppConfig.h"
#include "engine_root/Camera.h"
#include "main_window/MainWindowShared.h"
#include "render_dx9/d3dapp.h"
#include "render_dx9/d3drender.h"
#include "model/DocumentFile.h"
#include "model/PolyMesh.h"
#include "model/SurfaceFixtures.h"
#include "tool_framework/AreaSelection.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenTexels.h"
#include "platform/win/KeyState.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Messages.h"
#include "platform/win/Path.h"
#include "platform/win/Time.h"
#include "platform/win/Window.h"
#include "simple_widgets/SimpleWidgets.h"
#include "support/GlRenderFixture.h"
#include "support/RenderTargetRead.h"
#include "support/SdlMouse.h"
#include "support/TestSupport.h"
#include "tool_framework/BasicTool.h"
#include "painting/PaintingServices.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tools/StandardPenSettings.h"
#include "tool_framework/UndoRecords.h"
#include "tool_framework/UndoStore.h"
#include "app_view/ModelEditor.h"
#include "main_window/MainLayout.h"
#include "main_window/MainUI.h"
#include "main_window/MainWindowServices.h"
#include "main_window/HudMessage.h"
#include "main_window/PaintAppFrame.h"
#include "world/FontManager.h"

namespace paint_frame_test {

constexpr int kWindow = 320;
constexpr int kTarget = 64;

inline int Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += !render_test::NearWord(a[i], b[i], 1);
  return n;
}

class PaintFrameGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static FontManager fonts;
    ActiveFontManager = &fonts;
    static render_test::ScratchData data({{"config.txt", "morvane\n"}});
    scratch = data.root.path();
    std::filesystem::create_directories(scratch + "/Textures/pens");
    for (const char* file : {"Textures/pens/rock.tga", "Textures/stdbutton.dds", "Textures/grey.dds"})
      std::filesystem::copy_file(render_test::ShippedDataFolder() / file, scratch + "/" + file,
                                 std::filesystem::copy_options::overwrite_existing);
    if (!RenderSystemDX9::Get()->GetHWND()) {
      std::ofstream(platform::ResolvePath(WindowRectFilePath())) << "0 0 " << kWindow << " " << kWindow << "\n";
      IRS->Init(nullptr, nullptr);
    }
  }
  void SetUp() override {
    window = nullptr;
    for (Uint32 i = 1; i < 256 && !window; ++i) window = SDL_GetWindowFromID(i);
    ASSERT_NE(window, nullptr);
    RenderSystemDX9::Get()->active = true;
    // ctest runs every case in a process of its own; run together, an earlier suite's window may be smaller.
    if (IRS->GetViewport().w < kWindow) GTEST_SKIP() << "the render window was started smaller by another suite";
    ResetAppModeForTests();
    ASSERT_EQ(AppModeFromConfig(), 1);
    IRS->SetDrawBudget(1000000);
    InstallPaintingServices();
    InstallMainWindowServices();
    platform::ClearKeyState();
    // No pointer over a widget and no hint from an earlier case: the hint line would stand over the view.
    ResetWidgetInput();
    ResetPenState();
    camera.SetProjection(3200.0f, 10.0f, 10000.0f, 1.0f);
    camera.SetAxes(Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(0, 0, 1));
    camera.SetPos(Vector3D(1500, 1500, -5000));
    Drain();
    Frame();  // the first run builds the application
    // The cases look at the painting view of a small window, which the panels of the main interface would
    // cover: the interface is built but not shown.
    if (MainColumn) MainColumn->Visible = false;
  }
  void TearDown() override {
    if (IsSkipped()) return;
    Drain();
    CommitTouchedVertices();
    ClearUndo();
    DeactivateActiveTools();
    // The frame activates the tool the selector index names: an index left at another tool would activate
    // it in the next case's first frame (the rectangle transform tool chooses the rectangle area then).
    SelectedToolIndex = 0;
    // The pen usage (a stroke or an area shape) outlives a tool change: a case that chose an area leaves none.
    ResetAreaSelection();
    platform::ClearKeyState();
    ResetWidgetInput();
    ResetPenState();
    ResetPenTexelSettings();
    SetDocumentWriteFaultForTests(-1);
    platform::ClearMessageBoxAnswers();
  }

  static void Drain() {
    MSG m;
    while (platform::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  static void Take(MSG& m) {
    if (!HandleWidgetMessage(m)) {
      platform::TranslateMessage(&m);
      platform::DispatchMessage(&m);
    }
  }
  // One turn of the main loop: the queued input through the widget hook (else the window), then the frame.
  void Frame(const Rct* viewport = nullptr) {
    MSG m;
    while (platform::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) Take(m);
    DrawOnly(viewport);
  }
  // Input queued all at once, as it piles up while frames are slow, taken in the main loop's own order
  // (TakeMessageBeforeFrame): a frame whenever the loop draws one before the next message, and one at the end.
  void SlowFrames() {
    MSG m;
    do {
      BeginFrameInput();
      while (TakeMessageBeforeFrame(&m)) Take(m);
      DrawOnly();
    } while (platform::PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  }
  void DrawOnly(const Rct* viewport = nullptr) {
    ASSERT_TRUE(IRS->BeginFrame());
    const Rct whole(0, 0, kWindow, kWindow);
    const Rct view = viewport ? *viewport : whole;
    IRS->SetViewport(&view, 0.0f, 1.0f, false);
    IRS->ClearDevice(0xFF000000, true, true, false);
    camera.SetViewport(view);
    camera.Render();
    PaintAppFrame();
    if (readBack) shown = std::make_unique<testing_support::BackBuffer>(GetD3DDevice());
    IRS->EndFrame();
    WidgetsFrame();
  }
  void Push(Uint32 type, int x, int y) {
    ASSERT_TRUE(test_support::PushLeftMouseEvent(SDL_GetWindowID(window), type, x, y));
  }
  void Key(SDL_Scancode code, SDL_Keycode sym, bool down) {
    ASSERT_TRUE(test_support::PushKeyEvent(SDL_GetWindowID(window), code, sym, down));
  }
  // Where a world point of the view lies in the window.
  void ToScreen(float x, float y, int& sx, int& sy) {
    Vector4D p(x, y, 0, 1);
    camera.Transform(ICamera::World, ICamera::Screen, p);
    sx = int(std::lround(p.x));
    sy = int(std::lround(p.y));
  }

  // The 3 x 3 sheet (0..3000 world units) as the painted model, painted red by the standard pen.
  PolyMesh& PaintedSheet() {
    PolyMesh& m = GetPolyMesh();
    m.Clear(true);
    model_test::BuildPaintedSheet(m, 3, 3, 576);
    m.ViewScale = 1000.0f;
    m.CurrentLayerID = 1;
    m.RebuildCells();
    m.RenderTexW = m.RenderTexH = kTarget;
    EXPECT_TRUE(m.CreateRenderTargets());
    m.MarkAllFacesDirty();
    CurrentPen = &pen;
    PrimaryColor = Vector4D(0, 0, 1, 1);  // blue, green, red, opacity: red
    PenRadius = 250.0f;
    EXPECT_EQ(FindToolByName("StdPen"), &StdPenTool::Instance);
    SelectToolByName("StdPen");
    return m;
  }
  std::vector<uint32_t> Colours() { return render_test::ReadRenderTargetTexels(GetPolyMesh().ColorsRT, kTarget); }
  // A left-button drag along world y = 1500 from x0 to x1, one frame per step.
  void Drag(float x0, float x1) {
    int sx, sy;
    ToScreen(x0, 1500, sx, sy);
    Push(SDL_MOUSEMOTION, sx, sy);
    Frame();
    Push(SDL_MOUSEBUTTONDOWN, sx, sy);
    Frame();
    for (int i = 1; i <= 6; ++i) {
      ToScreen(x0 + (x1 - x0) * float(i) / 6.0f, 1500, sx, sy);
      Push(SDL_MOUSEMOTION, sx, sy);
      Frame();
    }
    Push(SDL_MOUSEBUTTONUP, sx, sy);
    Frame();
    Frame();  // the last application reaches the colour pass
  }

  // The back buffer as the frame left it, read when readBack is set.
  uint32_t ShownAt(float x, float y) {
    readBack = true;
    Frame();
    readBack = false;
    int sx, sy;
    ToScreen(x, y, sx, sy);
    return shown && shown->Valid() ? shown->At(sx, sy) : 0;
  }
  void Click(float x, float y) {
    int sx, sy;
    ToScreen(x, y, sx, sy);
    Push(SDL_MOUSEMOTION, sx, sy);
    Frame();
    Push(SDL_MOUSEBUTTONDOWN, sx, sy);
    Frame();
    Push(SDL_MOUSEBUTTONUP, sx, sy);
    Frame();
    Frame();
  }

  static std::string scratch;
  bool readBack = false;
  std::unique_ptr<testing_support::BackBuffer> shown;
  SDL_Window* window = nullptr;
  OrthoCamera camera;
  BasicPenShape pen;
};
inline std::string PaintFrameGl::scratch;

}  // namespace paint_frame_test
