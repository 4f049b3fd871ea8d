// The painting application's frame in the real render window: input pushed into the desktop queue and taken
// by the real message loop (the widget hook first, then the window), each frame drawn under an orthographic
// camera looking at a painted sheet, with the frame routine between the camera and the end of the frame.
// Pixels are read back from the model's texture-space colour pass.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/options/AppOptions.h"
#include "app/shell/ToolEventEngine.h"
#include "app/view/MayaController.h"
#include "engine/AppConfig.h"
#include "engine/Camera.h"
#include "engine/render_dx9/d3dapp.h"
#include "engine/render_dx9/d3drender.h"
#include "model/DocumentFile.h"
#include "model/PolyMesh.h"
#include "model/SurfaceFixtures.h"
#include "pens/PenShapes.h"
#include "pens/PenTexels.h"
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
#include "tools/BasicTool.h"
#include "tools/PaintingServices.h"
#include "tools/PenState.h"
#include "tools/RegionApplication.h"
#include "tools/StandardPenSettings.h"
#include "tools/UndoRecords.h"
#include "tools/UndoStore.h"
#include "app/view/ModelEditor.h"
#include "ui/MainWindowShared.h"
#include "ui/main/MainLayout.h"
#include "ui/main/MainUI.h"
#include "ui/main/MainWindowServices.h"
#include "ui/main/HudMessage.h"
#include "ui/main/PaintAppFrame.h"
#include "world/FontManager.h"

namespace {

// Window side in pixels. It sizes the window rectangle file, the default viewport and the pixel
// rows that the statistics test samples, so these stay in step.
constexpr int kWindow = 320;
// Side of the model's colour render target, so one Colours() readback holds 64 * 64 = 4096 texels.
// The "more than 20 changed" limits in the tests count out of that total.
constexpr int kTarget = 64;

// Counts texels that differ by more than a tolerance of 1, which keeps rounding in a redrawn pass
// from counting as paint. Only the common length of the two vectors is compared, so an empty
// readback counts as no change; the drag test asserts the size of its baseline for this reason.
int Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += !render_test::NearWord(a[i], b[i], 1);
  return n;
}

// Each test queues input with Push or Key and then calls Frame, which is what delivers it; nothing
// reacts to an event before the next Frame. The application keeps its state in process-wide
// globals, so SetUp and TearDown both reset what a case may have touched.
class PaintFrameGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static, because the global keeps a bare pointer to it and is still used after this function
    // returns.
    static FontManager fonts;
    ActiveFontManager = &fonts;
    static render_test::ScratchData data({{"config.txt", "morvane\n"}});
    scratch = data.root.path();
    // copy_file does not create parent folders. This one call makes both Textures and
    // Textures/pens, which the three copies below need.
    std::filesystem::create_directories(scratch + "/Textures/pens");
    for (const char* file : {"Textures/pens/rock.tga", "Textures/stdbutton.dds", "Textures/grey.dds"})
      std::filesystem::copy_file(render_test::ShippedDataFolder() / file, scratch + "/" + file,
                                 std::filesystem::copy_options::overwrite_existing);
    // The window is created once per process. When another suite has already made it, it is reused
    // at whatever size it has, which SetUp checks.
    if (!RenderSystemDX9::Get()->GetHWND()) {
      // The rectangle must be on disk before Init runs for the window to start at 320 x 320. The
      // temporary stream closes at the end of this statement, so the text is flushed by then.
      std::ofstream(platform::ResolvePath(WindowRectFilePath())) << "0 0 " << kWindow << " " << kWindow << "\n";
      IRS->Init(nullptr, nullptr);
    }
  }
  void SetUp() override {
    window = nullptr;
    // The renderer owns the window and the fixture has no pointer to it, so the SDL ids are tried
    // in turn. SDL_GetWindowFromID returns null for an id that is not in use, and the first live
    // window is taken.
    for (Uint32 i = 1; i < 256 && !window; ++i) window = SDL_GetWindowFromID(i);
    ASSERT_NE(window, nullptr);
    RenderSystemDX9::Get()->active = true;
    // ctest runs every case in a process of its own; run together, an earlier suite's window may be smaller.
    if (IRS->GetViewport().w < kWindow) GTEST_SKIP() << "the render window was started smaller by another suite";
    // The reset comes before the query so that the mode is worked out again from this suite's
    // config.txt and not kept from an earlier suite in the same process.
    ResetAppModeForTests();
    ASSERT_EQ(AppModeFromConfig(), 1);
    DrawBudget = 1000000;
    InstallPaintingServices();
    InstallMainWindowServices();
    platform::ClearKeyState();
    ResetPenState();
    // An orthographic view centred on the middle of the 0..3000 sheet. The camera stands at z =
    // -5000 and looks along +Z, so the sheet at z = 0 lies at depth 5000, inside the 10..10000
    // range.
    camera.SetProjection(3200.0f, 10.0f, 10000.0f, 1.0f);
    camera.SetAxes(Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(0, 0, 1));
    camera.SetPos(Vector3D(1500, 1500, -5000));
    // Events left over from opening the window or from an earlier case are thrown away, so the
    // building frame sees no input.
    Drain();
    Frame();  // the first run builds the application
  }
  void TearDown() override {
    // Google Test calls TearDown even when SetUp skipped. In that case SetUp stopped before it
    // installed the services or built the application, so there is nothing to undo.
    if (IsSkipped()) return;
    Drain();
    CommitTouchedVertices();
    ClearUndo();
    DeactivateActiveTools();
    platform::ClearKeyState();
    ResetPenState();
    ResetPenTexelSettings();
    // The autosave test leaves its write fault set at 64 and relies on this line to put it back to
    // -1.
    SetDocumentWriteFaultForTests(-1);
    platform::ClearMessageBoxAnswers();
  }

  // Removes queued messages without dispatching them, so neither the widgets nor the window ever
  // see them.
  static void Drain() {
    MSG m;
    while (platform::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // One turn of the main loop: the queued input through the widget hook (else the window), then the frame.
  void Frame(const Rct* viewport = nullptr) {
    MSG m;
    while (platform::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
      if (!HandleWidgetMessage(m)) {
        platform::TranslateMessage(&m);
        platform::DispatchMessage(&m);
      }
    // A failed ASSERT leaves only this helper and not the calling test. It also needs a void
    // function, which is why the helpers that return values use EXPECT.
    ASSERT_TRUE(IRS->BeginFrame());
    const Rct whole(0, 0, kWindow, kWindow);
    const Rct view = viewport ? *viewport : whole;
    IRS->SetViewport(&view, 0.0f, 1.0f, false);
    IRS->ClearDevice(0xFF000000, true, true, false);
    // The camera gets the same rectangle as the device, so the coordinates ToScreen computes match
    // the pixels that are drawn and read back.
    camera.SetViewport(view);
    camera.Render();
    PaintAppFrame();
    // The copy is taken after the frame routine has drawn and before the frame is ended, so it
    // holds this turn's finished picture.
    if (readBack) shown = std::make_unique<testing_support::BackBuffer>(GetD3DDevice());
    IRS->EndFrame();
    // Widgets run after the frame has ended, so what they change cannot be in this turn's back
    // buffer copy. Tests that need such an effect run one more Frame.
    WidgetsFrame();
  }
  // Coordinates are window pixels, normally from ToScreen. The event is only queued here.
  void Push(Uint32 type, int x, int y) {
    ASSERT_TRUE(test_support::PushLeftMouseEvent(SDL_GetWindowID(window), type, x, y));
  }
  // The event starts zeroed, so it carries no modifier flags and no repeat count. Ctrl and Alt
  // therefore reach the application only as key events of their own, which must be queued before
  // the key they modify. SDL_PushEvent returns 1 only when the event was really queued.
  void Key(SDL_Scancode code, SDL_Keycode sym, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(window);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = sym;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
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
    // The sheet is built 3 units wide, and the scale of 1000 makes that the 3000 world units that
    // test positions are given in.
    m.ViewScale = 1000.0f;
    m.CurrentLayerID = 1;
    m.RebuildCells();
    // The size has to be set before CreateRenderTargets. The faces are marked dirty afterwards so
    // that the next frame draws the whole sheet into the new targets.
    m.RenderTexW = m.RenderTexH = kTarget;
    EXPECT_TRUE(m.CreateRenderTargets());
    m.MarkAllFacesDirty();
    // The global points at a member of this fixture, so it may be used only while the test object
    // lives.
    CurrentPen = &pen;
    PrimaryColor = Vector4D(0, 0, 1, 1);  // blue, green, red, opacity: red
    PenRadius = 250.0f;
    EXPECT_EQ(FindToolByName("StdPen"), &StdPenTool::Instance);
    SelectToolByName("StdPen");
    return m;
  }
  // Returns 4096 texels in texture space. It shows what the last frame put into the target, so a
  // change to the model needs a Frame before it can be seen here.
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
    // sx and sy still hold the last step, so the release adds no movement to the stroke.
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
  // Button down and button up go into separate frames, so the press is seen as held for one frame
  // before it ends. The last Frame lets the result of the release reach the colour pass.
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

  // Static because SetUpTestSuite, which fills it, has no fixture object.
  static std::string scratch;
  bool readBack = false;
  // The latest back buffer copy. It is replaced on every frame run with readBack set and otherwise
  // keeps the older picture.
  std::unique_ptr<testing_support::BackBuffer> shown;
  SDL_Window* window = nullptr;
  OrthoCamera camera;
  BasicPenShape pen;
};
std::string PaintFrameGl::scratch;

TEST_F(PaintFrameGl, ADragOverTheViewPaintsTheModelAndUndoRestoresIt) {
  PolyMesh& m = PaintedSheet();
  int sx, sy;
  ToScreen(1500, 1500, sx, sy);
  ASSERT_GT(sx, 0);
  // The main column takes the right edge of the window. The point must lie to the left of it, or
  // the column and not the view would be under the mouse.
  ASSERT_LT(sx, kWindow - ColumnWidth);
  Push(SDL_MOUSEMOTION, sx, sy);
  Frame();
  Frame();
  EXPECT_TRUE(m.CursorHit) << "the cursor ray through the mouse position hits the sheet";
  EXPECT_TRUE(CursorOnModel);
  const std::vector<uint32_t> before = Colours();
  // A full-size baseline makes sure that the later comparisons cover the whole target.
  ASSERT_EQ(before.size(), size_t(kTarget) * kTarget);

  Drag(900, 1800);
  const std::vector<uint32_t> painted = Colours();
  const int changed = Changed(before, painted);
  EXPECT_GT(changed, 20) << "the drag left red in the colour pass";
  EXPECT_EQ(UndoCounter, 1) << "the release ends the stroke with one record";
  EXPECT_FALSE(PenPressed);
  // The drag runs along y = 1500 throughout, so the height of the pivot is known whichever step
  // set it last. The margin covers pixel rounding.
  EXPECT_NEAR(CameraPivot.y, 1500.0f, 60.0f) << "the orbit centre follows the pressed pen";

  // Hovering after the release paints nothing.
  ToScreen(2500, 2500, sx, sy);
  Push(SDL_MOUSEMOTION, sx, sy);
  Frame();
  Frame();
  EXPECT_EQ(Changed(painted, Colours()), 0);

  PopUndo();
  // The undo changes the model, and this frame redraws the colour pass before it is read.
  Frame();
  EXPECT_EQ(Changed(before, Colours()), 0);
}

TEST_F(PaintFrameGl, AltBlocksTheToolAndKeepsTheOrbitCentre) {
  PaintedSheet();
  Frame();
  const std::vector<uint32_t> before = Colours();
  // Marker values far from the drag, which runs through x = 900..1800 at y = 1500. If the pivot
  // followed the pen in spite of Alt, x could not still be 7.
  CameraPivot = Vector4D(7, 8, 9, 1);
  // Queued ahead of the first event of the drag, so Alt is already down when the mouse moves and
  // presses.
  Key(SDL_SCANCODE_LALT, SDLK_LALT, true);
  Drag(900, 1800);
  EXPECT_EQ(TheToolEventEngine().Blocked, 1);
  EXPECT_TRUE(AltHeld);
  EXPECT_EQ(Changed(before, Colours()), 0) << "no paint while Alt is held";
  EXPECT_EQ(UndoCounter, 0);
  EXPECT_EQ(CameraPivot.x, 7.0f);
  Key(SDL_SCANCODE_LALT, SDLK_LALT, false);
  Frame();
  EXPECT_EQ(TheToolEventEngine().Blocked, 0);
}

TEST_F(PaintFrameGl, TheFirstRunBuildsTheApplicationOnce) {
  // SetUp's frame has already built everything. The test records the pointers and list sizes and
  // then expects five more frames to leave them as they are.
  BaseWidget* view = MainViewWidget;
  BaseWidget* keys = KeyWidget;
  ASSERT_TRUE(view && keys);
  const int32_t widgets = ActiveWidgets.GetAmount();
  const int32_t makers = UndoMakers.GetAmount();
  EXPECT_GT(makers, 0);
  // The main view lies under every other active widget and the key widget above them.
  EXPECT_EQ(ActiveWidgets.Values[0], view);
  EXPECT_EQ(ActiveWidgets.Values[widgets - 1], keys);
  EXPECT_EQ(view->Callbacks.GetAmount(), 8);
  EXPECT_FALSE(ModelEditorKeysEnabled);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(MainViewWidget, view);
  EXPECT_EQ(KeyWidget, keys);
  EXPECT_EQ(ActiveWidgets.GetAmount(), widgets);
  EXPECT_EQ(UndoMakers.GetAmount(), makers);
}

TEST_F(PaintFrameGl, TheLayoutIsRebuiltOnlyWhenSomethingAsksForIt) {
  // A marker in the main column survives frames and is destroyed by the next build of the interface.
  auto placeMarker = [] {
    auto* marker = new BaseWidget();
    // The column takes the marker in, so the test never deletes it; the next rebuild does away
    // with it.
    EnsureMainColumn()->AddSubWidget(marker);
    return marker;
  };
  // Looks the marker up by address before reading it. If it is no longer in the column it may have
  // been freed, so the answer is true without touching it; if it is still listed, its Destroyed
  // flag decides. The column is fetched again because a rebuild may have replaced it.
  auto rebuilt = [](BaseWidget* marker) {
    BaseWidget* column = EnsureMainColumn();
    for (int32_t i = 0; i < column->SubWidgets.GetAmount(); ++i)
      if (column->SubWidgets.Values[i] == marker) return marker->Destroyed;
    return true;
  };
  const Rct smaller(0, 0, kWindow - 40, kWindow - 20);
  const struct {
    const char* what;
    bool rebuilds;
  } cases[] = {{"nothing", false}, {"a request", true}, {"a smaller viewport", true},
               {"the small interface", true}, {"a device reset", true}};
  for (const auto& c : cases) {
    BaseWidget* marker = placeMarker();
    const std::string what = c.what;
    const Rct* viewport = nullptr;
    if (what == "a request") RebuildUIRequest = true;
    if (what == "a smaller viewport") viewport = &smaller;
    // This case flips the option once and leaves it flipped for the device reset case, so that
    // case sees only its own trigger. The option is put back after the loop.
    if (what == "the small interface") AppOptions::SmallInterface = !AppOptions::SmallInterface;
    if (what == "a device reset") DeviceResetFlag = 1;
    Frame(viewport);
    EXPECT_EQ(rebuilt(marker), c.rebuilds) << what;
    EXPECT_FALSE(RebuildUIRequest);
    EXPECT_EQ(DeviceResetFlag, 0) << what;
    if (viewport) {
      // Going back from 280 x 300 to the full window is itself a change of size. It has to be used
      // up here so that the next marker tests an unchanged size and the next case starts from the
      // full window.
      Frame();  // back to the whole window: a second rebuild
      BaseWidget* again = placeMarker();
      Frame();
      EXPECT_FALSE(rebuilt(again)) << "the same size again rebuilds nothing";
    }
  }
  AppOptions::SmallInterface = false;
}

TEST_F(PaintFrameGl, HeldKeysChangeThePenByTheTimeStep) {
  PenRadius = 5.0f;
  PenOpacity = 1.0f;
  // Uses up the time that passed before the keys go down, so it does not count as held time.
  Frame();
  const auto start = std::chrono::steady_clock::now();
  Key(SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, true);
  Key(SDL_SCANCODE_P, SDLK_p, true);
  // Twenty steps of 50 ms make one second of held keys. The radius grows by e^4 in that second,
  // about 54.6 times, so 5 becomes roughly 273, while the opacity rises by a third.
  for (int i = 0; i < 20; ++i) {
    platform::AdvanceTestClock(50);
    Frame();
  }
  Key(SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, false);
  Key(SDL_SCANCODE_P, SDLK_p, false);
  Frame();
  // The frames' own time adds to the 50 ms steps: at least e^4, and at most what the real time spent in
  // the frames adds (a loaded machine makes frames slow).
  const float realSeconds =
      std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(PenRadius / 5.0f, std::exp(4.0f) * 0.999f);
  EXPECT_LE(PenRadius / 5.0f, std::exp(4.0f * (1.0f + realSeconds)) * 1.001f);
  EXPECT_GE(PenOpacity, 1.0f + 1.0f / 3.0f - 1e-4f);
  const float radius = PenRadius;
  // A full second with the keys up. A key still taken as held would multiply the radius by more
  // than 50 here, so exact equality is a fair test.
  platform::AdvanceTestClock(1000);
  Frame();
  EXPECT_EQ(PenRadius, radius) << "released keys change nothing";
  platform::ResetTestClock();
}

TEST_F(PaintFrameGl, TheWindowTitleNamesTheModelsFile) {
  char title[257] = {};
  platform::GetWindowText(IRS->GetHWND(), title, 256);
  EXPECT_STREQ(title, "Morvane 1.0");
  // Only the part after the last backslash may appear in the title, followed by the program's own
  // title. The model is shared by the whole process, so the name is cleared again at the end.
  GetPolyMesh().FileName = "models\\head.obj";
  Frame();
  platform::GetWindowText(IRS->GetHWND(), title, 256);
  EXPECT_STREQ(title, "head.obj - Morvane 1.0");
  GetPolyMesh().FileName = "";
}

TEST_F(PaintFrameGl, F11WritesTheNextFreeScreenshotAndNeverOverwritesOne) {
  // The numbering looks for a free name, so the folder has to be gone for the first file to be
  // number 0000.
  std::filesystem::remove_all(scratch + "/ScreenShots");
  Frame();
  // Press and release are queued together and handled in the same Frame. The screenshot therefore
  // has to come from the key event, because the key is already up when the frame is drawn.
  Key(SDL_SCANCODE_F11, SDLK_F11, true);
  Key(SDL_SCANCODE_F11, SDLK_F11, false);
  Frame();
  const std::string first = scratch + "/ScreenShots/Screen0000.bmp";
  ASSERT_TRUE(std::filesystem::exists(first));
  const std::string bytes = testing_support::ReadWholeFile(first);
  // Windows bitmap files begin with the two letters BM. The second check runs only where the
  // external tool is installed.
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  if (testing_support::HaveTool("identify"))
    EXPECT_NE(testing_support::RunTool("identify " + first).find("BMP"), std::string::npos);
  Key(SDL_SCANCODE_F11, SDLK_F11, true);
  Key(SDL_SCANCODE_F11, SDLK_F11, false);
  Frame();
  EXPECT_TRUE(std::filesystem::exists(scratch + "/ScreenShots/Screen0001.bmp"));
  EXPECT_EQ(testing_support::ReadWholeFile(first), bytes);
}

TEST_F(PaintFrameGl, TheAutosaveWritesTheModelWhenDueAndKeepsTheLastOneOnAFailedWrite) {
  PaintedSheet();
  const std::string saved = scratch + "/UserData/autosave.mvn";
  std::filesystem::remove(saved);
  AppOptions::Autosave = true;
  AppOptions::AutosaveTime = 5;
  // The timer restarts after the interval is set, so the first Frame is measured from now.
  ResetAutosaveTimer();
  Frame();
  EXPECT_FALSE(std::filesystem::exists(saved)) << "not due yet";
  // Six minutes, 360000 ms, is past the five-minute interval by a clear margin.
  platform::AdvanceTestClock(6 * 60 * 1000);
  Frame();
  ASSERT_TRUE(std::filesystem::exists(saved));
  const std::string good = testing_support::ReadWholeFile(saved);
  {
    // The file is read into a second model so that the live one stays untouched for the
    // comparison. Equal face counts show that the document is complete enough to load.
    PolyMesh copy;
    std::string error;
    ASSERT_TRUE(copy.ReadDocument(reinterpret_cast<const uint8_t*>(good.data()), int64_t(good.size()), saved.c_str(),
                                  &error, nullptr))
        << error;
    EXPECT_EQ(copy.FaceRecords.GetAmount(), GetPolyMesh().FaceRecords.GetAmount());
  }
  Frame();
  EXPECT_EQ(testing_support::ReadWholeFile(saved), good) << "the timer restarted";

  // The next autosave fails half way: the last one stays whole.
  SetDocumentWriteFaultForTests(64);
  // The answer must be waiting before the failing save, because the report opens a message box and
  // no user is there to close it.
  platform::QueueMessageBoxAnswer(IDOK);
  platform::AdvanceTestClock(6 * 60 * 1000);
  Frame();
  EXPECT_EQ(testing_support::ReadWholeFile(saved), good);
  EXPECT_FALSE(platform::TakeShownMessageBoxes().empty()) << "the failure is reported";
  AppOptions::Autosave = false;
  platform::ResetTestClock();
}

TEST_F(PaintFrameGl, TabMovesTheMirrorPlaneToTheHitAndCtrlTabBackToZero) {
  PaintedSheet();
  // The mask has one bit per axis: kind 1 gives mask 1 here, kind 3 gives mask 4 in the tint test
  // and kind 0 gives no bits.
  SymmetryKind = 1;  // mirror across X
  int sx, sy;
  ToScreen(1200, 1500, sx, sy);
  Push(SDL_MOUSEMOTION, sx, sy);
  Frame();
  EXPECT_EQ(SymmetryMask, 1);
  const struct {
    bool ctrl, alt;
    // Each case starts from a value that shows what happened: 0 must become the hit at 1200, 1200
    // must return to 0, and 500 must stay, since it is neither the hit nor zero.
    float from, to;
  } cases[] = {{false, false, 0.0f, 1200.0f}, {true, false, 1200.0f, 0.0f}, {false, true, 500.0f, 500.0f}};
  for (const auto& c : cases) {
    SymmetryCentre = Vector3D(c.from, 0, 0);
    // The modifier goes into the queue before Tab and comes out after it, so it is held during the
    // whole Tab press.
    if (c.ctrl) Key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true);
    if (c.alt) Key(SDL_SCANCODE_LALT, SDLK_LALT, true);
    Key(SDL_SCANCODE_TAB, SDLK_TAB, true);
    Frame();
    Key(SDL_SCANCODE_TAB, SDLK_TAB, false);
    if (c.ctrl) Key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
    if (c.alt) Key(SDL_SCANCODE_LALT, SDLK_LALT, false);
    Frame();
    EXPECT_NEAR(SymmetryCentre.x, c.to, 20.0f) << "Ctrl " << c.ctrl << " Alt " << c.alt;
    // The hit lies at y = 1500, so a move of the whole centre to the hit would show up here.
    EXPECT_EQ(SymmetryCentre.y, 0.0f) << "only the mirrored axis moves";
  }
  SymmetryCentre = Vector3D(1200, 0, 0);
  // Symmetry off: the centre keeps its last value.
  SymmetryKind = 0;
  Key(SDL_SCANCODE_TAB, SDLK_TAB, true);
  Frame();
  Key(SDL_SCANCODE_TAB, SDLK_TAB, false);
  EXPECT_EQ(SymmetryMask, 0);
  EXPECT_NEAR(SymmetryCentre.x, 1200.0f, 20.0f);
}

TEST_F(PaintFrameGl, TheMirrorPlaneFacingTheViewTintsTheModelOnlyWhileShown) {
  PaintedSheet();
  Frame();
  const uint32_t plain = ShownAt(1500, 1500);
  SymmetryKind = 3;  // mirror across Z: the plane faces the camera
  // The plane is 4900 units from the camera and the sheet 5000, so the plane is drawn over the
  // sheet.
  SymmetryCentre = Vector3D(0, 0, -100);  // in front of the sheet
  const uint32_t tinted = ShownAt(1500, 1500);
  EXPECT_EQ(SymmetryMask, 4);
  // Compares only the low byte of the pixel and asks for a rise of more than 8, well above
  // rounding differences.
  EXPECT_GT(int(tinted & 0xFF), int(plain & 0xFF) + 8) << std::hex << plain << " " << tinted;
  ShowSymmetryPlanes = false;
  EXPECT_TRUE(render_test::Near(ShownAt(1500, 1500), plain));
  ShowSymmetryPlanes = true;
  SymmetryKind = 0;
  EXPECT_TRUE(render_test::Near(ShownAt(1500, 1500), plain)) << "no symmetry, no planes";
}

TEST_F(PaintFrameGl, InTheLineModeTheFirstClickPlacesAPointAndEachLaterClickPaintsASegment) {
  PaintedSheet();
  PenMode = 4;
  Frame();
  const std::vector<uint32_t> before = Colours();
  // The first click sets the count to 1 and leaves the colour pass as it was, because a segment
  // needs a start point.
  Click(900, 1500);
  EXPECT_EQ(GuideClickCount, 1);
  EXPECT_EQ(Changed(before, Colours()), 0) << "the first click paints nothing";
  Click(1800, 1500);
  Frame();
  const std::vector<uint32_t> segment = Colours();
  EXPECT_GT(Changed(before, segment), 20) << "the second click paints the segment";
  // The count stays at 1 after a segment: its end serves as the start of the next one.
  EXPECT_EQ(GuideClickCount, 1);
  // Esc starts anew: the next click only places a point again.
  Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
  Frame();
  Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
  EXPECT_EQ(GuideClickCount, 0);
  // Without the reset this click would paint a segment from the last point, (1800, 1500), to
  // (2500, 2500).
  Click(2500, 2500);
  Frame();
  EXPECT_EQ(Changed(segment, Colours()), 0);
}

TEST_F(PaintFrameGl, AHudMessageIsOpaqueForItsTimeAndGoneASecondAfter) {
  PaintedSheet();
  Frame();
  const uint32_t plain = ShownAt(1500, 1500);
  ShowHudMessage("Saved", 500);
  const uint32_t shownNow = ShownAt(1500, 1500);
  EXPECT_FALSE(render_test::Near(shownNow, plain, 8)) << "the plate darkens the centre";
  // 450 ms is still inside the 500 ms display time and leaves 50 ms for the frames' own running
  // time. A further 1100 ms makes 1550, past the end of the one-second fade at 1500.
  platform::AdvanceTestClock(450);
  EXPECT_TRUE(render_test::Near(ShownAt(1500, 1500), shownNow)) << "still opaque";
  platform::AdvanceTestClock(1100);
  EXPECT_TRUE(render_test::Near(ShownAt(1500, 1500), plain)) << "faded out";
  platform::ResetTestClock();
}

TEST_F(PaintFrameGl, TheStatisticsBarRunsAlongTheBottomOfTheView) {
  // The readback is switched by hand because many pixels of one frame are needed, while ShownAt
  // runs a new frame for each pixel.
  readBack = true;
  Frame();
  readBack = false;
  ASSERT_TRUE(shown && shown->Valid());
  // The bar is 16 pixels high across the work area; the view above it shows the cleared background.
  int bar = 0, above = 0;
  for (int x = 0; x < kWindow - ColumnWidth; x += 4) {
    // Row 312 lies in the middle of the bar's rows 304..319, and row 296 is 8 pixels above its top
    // edge. The mask drops the alpha byte, which the clear colour sets to 0xFF. No sheet is built
    // in this test, so the upper row stays black.
    bar += (shown->At(x, kWindow - 8) & 0xFFFFFF) != 0;
    above += (shown->At(x, kWindow - 24) & 0xFFFFFF) != 0;
  }
  EXPECT_GT(bar, (kWindow - ColumnWidth) / 4 - 2);
  EXPECT_EQ(above, 0);
}

}  // namespace
