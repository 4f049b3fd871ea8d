// The model-editor window in the real render window: the ground grid read back under the editor camera
// while the painting frame runs, the backdrop's sky box on and off, the toolbar built from the shipped
// script, keys and Alt-drags posted to the window travelling the real message loop to the window and its
// navigation child.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app_view/ModelEditor.h"
#include "app_view/ModelEditorServices.h"
#include "engine_root/MediaManager.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kResourceManager.h"
#include "render_dx9/d3drender.h"
#include "math/rsDraw.h"
#include "platform/win/KeyState.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "support/GlRenderFixture.h"
#include "widgets/Buttons.h"
#include "widgets/MainFrame.h"
#include "widgets/WidgetLibrary.h"
#include "engine_root/SceneLibrary.h"
#include "world/ShadowManager.h"
#include "world/SkyRenderer.h"

namespace {

using render_test::kSize;

// The data files are copied and the classes registered once per process, before the render system
// is started. The statics keep the scratch folder alive for all tests, and the function may be
// called again at no cost.
RenderSystemDX9& RS() {
  static render_test::ScratchData data;
  static bool once = [] {
    const std::filesystem::path to = data.root.path() + "/Scripts/model_editor_toolbar.ui";
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(render_test::ShippedDataFolder() / "Scripts/model_editor_toolbar.ui", to);
    // The world renderer's sky box and its gradient, loaded through the model cache.
    for (const char* file : {"Models/sky/skybox.c2m", "Textures/skygradient.dds"}) {
      // The relative path is kept, so each file is found under the scratch root where it would be
      // in the shipped data.
      const std::filesystem::path copy = data.root.path() + "/" + file;
      std::filesystem::create_directories(copy.parent_path());
      std::filesystem::copy_file(render_test::ShippedDataFolder() / file, copy);
    }
    InstallSceneLibrary();
    ForceLinkSceneClasses();
    RegisterWidgetClasses();
    RegisterModelEditor();
    InstallWidgetLibrary();
    return true;
  }();
  (void)once;
  return render_test::StartedRenderSystem();
}

// Near-black pixels: the grid's axis lines (0xFF000000) on the main frame's dark blue-grey.
int AxisPixels(const testing_support::BackBuffer& pixels) {
  int n = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const uint32_t c = pixels.At(x, y);
      // All three colour channels have to be below 8 and alpha is ignored, so 0xFF000000 counts
      // while a dark background with one channel at 8 or more does not.
      if (((c >> 16) & 0xFF) < 8 && ((c >> 8) & 0xFF) < 8 && (c & 0xFF) < 8) ++n;
    }
  return n;
}

// Links a real editor into the main frame and draws whole frames. A hook copies the back buffer
// halfway through a frame, so a test can inspect what was on screen at that point.
class ModelEditorGl : public ::testing::Test {
 protected:
  void SetUp() override {
    rs = &RS();
    ASSERT_NE(GetD3DDevice(), nullptr);
    // The render system is shared by the tests, so the flag is set again for each one.
    rs->active = true;
    platform::ClearKeyState();
    ModelEditorKeysEnabled = true;
    CameraPivot = Vector4D(0, 0, 0, 1);
    // The editor is a member of the fixture, so TearDown has to unlink it before it is destroyed.
    GetMainFrame()->LinkChild(&editor);
    self = this;
  }
  void TearDown() override {
    GetMainFrame()->UnlinkChild(&editor);
    ModelEditorServices = ModelEditorHooks{};
    platform::ClearKeyState();
    SetCurrentCamera(nullptr);
    self = nullptr;
  }
  // One complete frame over the whole window. The editor is drawn as a child of the main frame, so
  // its hooks fire inside RenderMainFrame.
  void Frame() {
    EXPECT_TRUE(IRS->BeginFrame());
    const Rct whole(0, 0, kSize, kSize);
    IRS->SetViewport(&whole, 0.0f, 1.0f, false);
    RenderMainFrame();
    IRS->EnableEngineGui(false);
    IRS->EndFrame();
  }
  // Only queues the message; nothing reaches the editor until Pump runs.
  void Post(UINT message, WPARAM w, LPARAM l) { ASSERT_TRUE(platform::PostMessage(rs->GetHWND(), message, w, l)); }
  // Handles what is queued and returns once the queue is empty, without waiting. The null window
  // takes messages for every window of this thread.
  void Pump() {
    MSG msg;
    while (platform::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      platform::TranslateMessage(&msg);
      platform::DispatchMessage(&msg);
    }
  }
  // The back buffer as the painting frame finds it.
  static void ReadAtPaintingFrame() {
    // Each frame replaces the copy, so a test that draws several frames checks it before drawing
    // the next.
    self->atPaint = std::make_unique<testing_support::BackBuffer>(GetD3DDevice());
    self->cameraAtPaint = GetCurrentCamera();
  }

  // The paint hook is a static function without arguments and finds the running fixture through
  // this pointer.
  static ModelEditorGl* self;
  RenderSystemDX9* rs = nullptr;
  ModelEditor editor;
  std::unique_ptr<testing_support::BackBuffer> atPaint;
  ICamera* cameraAtPaint = nullptr;
};
ModelEditorGl* ModelEditorGl::self = nullptr;

TEST_F(ModelEditorGl, TheGridIsOnScreenUnderTheEditorCameraWhenThePaintingFrameRuns) {
  ModelEditorServices.PaintAppFrame = &ReadAtPaintingFrame;
  Frame();
  // Still null if the hook never ran; stopping here keeps the reads below from using it.
  ASSERT_TRUE(atPaint);
  EXPECT_EQ(cameraAtPaint, static_cast<ICamera*>(&editor.EditorCamera));
  // The camera covers the window: the world origin projects to its centre.
  Vector4D origin(0, 0, 0, 1);
  editor.EditorCamera.Transform(ICamera::World, ICamera::Screen, origin);
  EXPECT_NEAR(origin.x, kSize / 2.0f, 1.0f);
  EXPECT_NEAR(origin.y, kSize / 2.0f, 1.0f);
  const int withGrid = AxisPixels(*atPaint);
  EXPECT_GT(withGrid, 40);
  // The vertical axis line runs through the centre column.
  int centre = 0;
  // The middle of an even width falls between two columns, so the line may land on either side and
  // both are counted.
  for (int y = 0; y < kSize; ++y)
    for (int x = kSize / 2 - 1; x <= kSize / 2; ++x) centre += ((atPaint->At(x, y) >> 16) & 0xFF) < 8;
  EXPECT_GT(centre, 20);

  editor.ShowGrid = false;
  Frame();
  // Exactly zero shows that the dark pixels counted before came from the grid and from nothing
  // else in the frame.
  EXPECT_EQ(AxisPixels(*atPaint), 0);
}

// Pixels of the sky box's gradient: blue above red, brighter than the frame's dark background.
int SkyPixels(const testing_support::BackBuffer& pixels) {
  int n = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const uint32_t c = pixels.At(x, y);
      const int r = int((c >> 16) & 0xFF), b = int(c & 0xFF);
      // Blue has to be bright and clearly above red: red 128 with blue 208 counts, while white
      // does not, since 255 is not above 255 + 20.
      if (b > 150 && b > r + 20) ++n;
    }
  return n;
}

TEST_F(ModelEditorGl, TheBackdropDrawsTheSkyBoxAndCastsTheModelsShadowOnlyWhenShown) {
  MediaManager cache;
  IMediaManager* previous = IMM;
  IMM = &cache;
  ShadowManager shadows;
  IShadowManager* previousShadows = ActiveShadowManager;
  ActiveShadowManager = &shadows;
  // The hooks capture nothing, so they reach the local shadow manager through a static.
  static ShadowManager* active = nullptr;
  active = &shadows;
  // The hooks as the program's wiring fills them.
  ModelEditorServices.RenderSky = [] { TheSkyRenderer().Render(); };
  ModelEditorServices.SetShadowQuality = [](int32_t q) { active->SetQuality(q); };
  ModelEditorServices.AddShadowCaster = [](int32_t id, const Matrix4D& m) { return active->AddCaster(id, m); };
  ModelEditorServices.RenderShadows = [] { active->Render(); };
  ModelEditorServices.PaintAppFrame = &ReadAtPaintingFrame;
  // Forgets any sky model from an earlier cache, so it is loaded through the one installed here.
  TheSkyRenderer().Reset();

  editor.ShowGrid = false;
  editor.ShowBackdrop = false;
  Frame();
  ASSERT_TRUE(atPaint);
  EXPECT_EQ(SkyPixels(*atPaint), 0) << "no backdrop: the frame's background";

  editor.ShowBackdrop = true;
  Frame();
  ASSERT_TRUE(atPaint);
  // A third of the window is enough to tell the sky box from stray blue pixels.
  EXPECT_GT(SkyPixels(*atPaint), kSize * kSize / 3) << "the sky box fills the view behind the model";
  EXPECT_GE(TheSkyRenderer().ModelId(), 0);
  EXPECT_EQ(shadows.GetQuality(), 0) << "the model editor asks for the 1024 x 1024 map";
  EXPECT_EQ(shadows.MapWidth(), 1024);
  EXPECT_TRUE(shadows.Casters().empty()) << "the shadow pass ran and emptied its list";

  editor.ShowBackdrop = false;
  Frame();
  EXPECT_EQ(SkyPixels(*atPaint), 0);

  // The sky renderer outlives this test and must not keep an id that belongs to the local cache.
  // The globals go back to their previous values before the local managers are destroyed.
  TheSkyRenderer().Reset();
  ActiveShadowManager = previousShadows;
  IMM = previous;
}

TEST_F(ModelEditorGl, TheToolbarScriptMakesButtonsThatRunTheWindowsCommands) {
  // The toolbar is filled by the first frame, so its children exist only after this.
  Frame();
  const char* names[] = {"LoadModel", "SaveModel", "LoadAnimation", "Play", "Pause", "Stop", "ResetModel"};
  ASSERT_EQ(editor.Toolbar.GetNChildren(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(editor.Toolbar.GetChild(i)->GetName(), names[i]);
  auto* play = dynamic_cast<Button*>(editor.Toolbar.GetChild(3));
  auto* pause = dynamic_cast<Button*>(editor.Toolbar.GetChild(4));
  ASSERT_TRUE(play && pause);
  // Fires the button's own event without a mouse click, so only the link from the script to the
  // command is tested. Play comes first because Pause does nothing while no animation is playing.
  play->Pressed.Fire();
  EXPECT_TRUE(editor.AnimPlayed);
  pause->Pressed.Fire();
  EXPECT_TRUE(editor.AnimPaused);
}

TEST_F(ModelEditorGl, KeysThroughTheMessageLoopHonourTheKeyFlagButHomeAlwaysResets) {
  Frame();
  ModelEditorKeysEnabled = false;
  const bool leftShown = editor.LeftTree.IsVisible();
  editor.EditorCamera.SetPos(Vector3D(1, 2, 3));
  // Both keys are queued before the pump, so they pass through the same loop with the flag
  // cleared: F1 must change nothing, while Home moves the camera back.
  Post(WM_KEYDOWN, VK_F1, 0);
  Post(WM_KEYDOWN, VK_HOME, 0);
  Pump();
  EXPECT_EQ(editor.LeftTree.IsVisible(), leftShown);
  EXPECT_NEAR(editor.EditorCamera.GetPos().z, 1337.18f, 0.01f);
  ModelEditorKeysEnabled = true;
  // The same key with the flag set now acts, which shows that the first one was held back by the
  // flag and not lost on the way.
  Post(WM_KEYDOWN, VK_F1, 0);
  Pump();
  EXPECT_NE(editor.LeftTree.IsVisible(), leftShown);
}

TEST_F(ModelEditorGl, AnAltLeftDragOverTheWindowOrbitsTheEditorCameraAboutThePivot) {
  Frame();
  ASSERT_EQ(GetCurrentCamera(), static_cast<ICamera*>(&editor.EditorCamera));
  const Vector3D before = editor.EditorCamera.GetPos();
  platform::SetKeyDown(VK_LMENU, true);
  // Puts the pointer at the starting point before the button goes down, so the drag is measured
  // from there: 12 pixels to the right.
  Post(WM_MOUSEMOVE, 0, MAKELPARAM(64, 64));
  Post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(64, 64));
  Post(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(76, 64));
  Pump();
  const Vector3D after = editor.EditorCamera.GetPos();
  const auto length = [](const Vector3D& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); };
  // The pivot is the origin, so an orbit keeps the distance from it.
  EXPECT_NEAR(length(after), length(before), 0.1f);
  // The camera starts 772 units from the vertical axis, so moving 100 sideways takes a turn of
  // about 7.4 degrees; rounding alone cannot pass for an orbit.
  EXPECT_GT(std::fabs(after.x - before.x), 100.0f);
  EXPECT_NEAR(after.z, before.z, 0.1f);  // about the vertical axis only
  // Alt and the button are both released, so no drag is left open when the test ends.
  platform::SetKeyDown(VK_LMENU, false);
  Post(WM_LBUTTONUP, 0, MAKELPARAM(76, 64));
  Pump();
}

}  // namespace
