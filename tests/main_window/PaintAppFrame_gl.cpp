// The painting application's frame in the real render window: the first-run set-up, layout rebuilds, held
// keys, a drag whose input arrives within one slow frame, Alt, Tab and the mirror planes, the line mode's
// clicks, the title, F11, the autosave, the HUD message and the statistics bar, each through the real
// message loop.
#include "main_window/PaintFrameFixture.h"

#include "app_devices/Tablet.h"
#include "layers/LayersPanel.h"
#include "pens/PenLists.h"

namespace {

using namespace paint_frame_test;

TEST_F(PaintFrameGl, ADragOverTheViewPaintsTheModelAndUndoRestoresIt) {
  PolyMesh& m = PaintedSheet();
  int sx, sy;
  ToScreen(1500, 1500, sx, sy);
  ASSERT_GT(sx, 0);
  ASSERT_LT(sx, kWindow - ColumnWidth);
  Push(SDL_MOUSEMOTION, sx, sy);
  Frame();
  Frame();
  EXPECT_TRUE(m.CursorHit) << "the cursor ray through the mouse position hits the sheet";
  EXPECT_TRUE(CursorOnModel);
  const std::vector<uint32_t> before = Colours();
  ASSERT_EQ(before.size(), size_t(kTarget) * kTarget);

  Drag(900, 1800);
  const std::vector<uint32_t> painted = Colours();
  const int changed = Changed(before, painted);
  EXPECT_GT(changed, 20) << "the drag left red in the colour pass";
  EXPECT_EQ(UndoCounter, 1) << "the release ends the stroke with one record";
  EXPECT_FALSE(PenPressed);
  EXPECT_NEAR(CameraPivot.y, 1500.0f, 60.0f) << "the orbit centre follows the pressed pen";

  // Hovering after the release paints nothing.
  ToScreen(2500, 2500, sx, sy);
  Push(SDL_MOUSEMOTION, sx, sy);
  Frame();
  Frame();
  EXPECT_EQ(Changed(painted, Colours()), 0);

  PopUndo();
  Frame();
  EXPECT_EQ(Changed(before, Colours()), 0);
}

// The same drag with all its input arriving while one slow frame is drawn paints the same path: the stroke
// starts where the button went down and reaches where it came up.
TEST_F(PaintFrameGl, ADragWithinOneSlowFramePaintsItsWholePath) {
  PaintedSheet();
  Frame();
  Frame();
  const std::vector<uint32_t> before = Colours();
  Drag(900, 2100);
  const std::vector<uint32_t> framePerStep = Colours();
  PopUndo();
  Frame();
  ASSERT_EQ(Changed(before, Colours()), 0);

  int sx, sy;
  ToScreen(900, 1500, sx, sy);
  Push(SDL_MOUSEMOTION, sx, sy);
  Push(SDL_MOUSEBUTTONDOWN, sx, sy);
  for (int i = 1; i <= 6; ++i) {
    ToScreen(900 + 1200 * float(i) / 6.0f, 1500, sx, sy);
    Push(SDL_MOUSEMOTION, sx, sy);
  }
  Push(SDL_MOUSEBUTTONUP, sx, sy);
  SlowFrames();
  Frame();  // the last application reaches the colour pass
  const std::vector<uint32_t> slow = Colours();
  EXPECT_EQ(UndoCounter, 1) << "one stroke";
  EXPECT_FALSE(PenPressed);
  const int painted = Changed(before, framePerStep);
  ASSERT_GT(painted, 20);
  // The colour's strength differs (one long segment against six overlapping ones), not where it lies.
  int missed = 0, beside = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    const bool onPath = !render_test::NearWord(before[i], framePerStep[i], 1);
    const bool slowPainted = !render_test::NearWord(before[i], slow[i], 1);
    missed += onPath && !slowPainted;
    beside += slowPainted && !onPath;
  }
  EXPECT_LE(missed, painted / 20) << "texels of the path left unpainted, of " << painted;
  EXPECT_LE(beside, painted / 10) << "texels painted away from the path, of " << painted;
}

TEST_F(PaintFrameGl, AltBlocksTheToolAndKeepsTheOrbitCentre) {
  PaintedSheet();
  Frame();
  const std::vector<uint32_t> before = Colours();
  CameraPivot = Vector4D(7, 8, 9, 1);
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
  BaseWidget* view = MainViewWidget;
  BaseWidget* keys = KeyWidget;
  ASSERT_TRUE(view && keys);
  const int32_t widgets = ActiveWidgets.GetAmount();
  const int32_t makers = UndoMakers.GetAmount();
  EXPECT_GT(makers, 0);
  // The main view lies under every other active widget and the key widget above them.
  EXPECT_EQ(ActiveWidgets.Values[0], view);
  EXPECT_EQ(ActiveWidgets.Values[widgets - 1], keys);
  EXPECT_EQ(view->Callbacks.GetAmount(), 9) << "the eight mouse messages and the pen press";
  EXPECT_FALSE(ModelEditorKeysEnabled);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(MainViewWidget, view);
  EXPECT_EQ(KeyWidget, keys);
  EXPECT_EQ(ActiveWidgets.GetAmount(), widgets);
  EXPECT_EQ(UndoMakers.GetAmount(), makers);
}

// The widget loop owns and deletes its widgets. When it has dropped the frame's own (every widget at once,
// or the interface's column alone), the next frame makes them again: the main view under the interface, the
// key widget last, the interface built anew; and a drag over the view paints again.
TEST_F(PaintFrameGl, WidgetsTheLoopDroppedAreMadeAgain) {
  const struct {
    const char* what;
    bool all;
  } cases[] = {{"every widget", true}, {"the interface's column", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.all)
      ClearActiveWidgets();
    else
      ActiveWidgets.DelElement(ActiveWidgets.find(MainColumn));
    Frame();
    ASSERT_TRUE(MainViewWidget && KeyWidget && MainColumn);
    const int32_t widgets = ActiveWidgets.GetAmount();
    EXPECT_EQ(ActiveWidgets.Values[0], MainViewWidget);
    EXPECT_EQ(ActiveWidgets.Values[widgets - 1], KeyWidget);
    EXPECT_GE(ActiveWidgets.find(MainColumn), 0);
    EXPECT_TRUE(SeekWInTree(MainColumn, PenControlsPanel)) << "the options bar is in the new column";
    EXPECT_EQ(MainViewWidget->Callbacks.GetAmount(), 9) << "the eight mouse messages and the pen press";
    EXPECT_EQ(KeyWidget->Callbacks.GetAmount(), 2) << "the key-down and the system key-down (F10)";
    Frame();
    EXPECT_EQ(ActiveWidgets.GetAmount(), widgets) << "made once, not at every frame";
  }
  MainColumn->Visible = false;
  PaintedSheet();
  const std::vector<uint32_t> before = Colours();
  Drag(900, 1800);
  EXPECT_GT(Changed(before, Colours()), 20);
}

TEST_F(PaintFrameGl, TheLayoutIsRebuiltOnlyWhenSomethingAsksForIt) {
  // A marker in the main column survives frames and is destroyed by the next build of the interface.
  auto placeMarker = [] {
    auto* marker = new BaseWidget();
    EnsureMainColumn()->AddSubWidget(marker);
    return marker;
  };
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
    if (what == "the small interface") AppOptions::SmallInterface = !AppOptions::SmallInterface;
    if (what == "a device reset") DeviceResetFlag = 1;
    Frame(viewport);
    EXPECT_EQ(rebuilt(marker), c.rebuilds) << what;
    EXPECT_FALSE(RebuildUIRequest);
    EXPECT_EQ(DeviceResetFlag, 0) << what;
    if (viewport) {
      Frame();  // back to the whole window: a second rebuild
      BaseWidget* again = placeMarker();
      Frame();
      EXPECT_FALSE(rebuilt(again)) << "the same size again rebuilds nothing";
    }
  }
  AppOptions::SmallInterface = false;
}

// The layers panel opened from its title and pinned stays open, where it was, while the window is resized
// (the interface is built anew for the new size) and back; left unpinned it closes as the pointer leaves.
TEST_F(PaintFrameGl, APinnedLayersPanelStaysOpenThroughAResize) {
  PaintedSheet();
  RebuildUIRequest = true;
  Frame();
  MainColumn->Visible = true;
  Frame();
  auto clickAt = [&](int x, int y) {
    Push(SDL_MOUSEMOTION, x, y);
    Frame();
    Push(SDL_MOUSEBUTTONDOWN, x, y);
    Frame();
    Push(SDL_MOUSEBUTTONUP, x, y);
    Frame();
  };
  auto pinOf = [](BaseWidget* panel) -> BaseWidget* {
    for (int32_t i = 0; i < panel->SubWidgets.NValues; ++i)
      if (BaseWidget* w = panel->SubWidgets.Values[i]; !w->Destroyed && w->Cursor == 10) return w;
    return nullptr;
  };
  FrameWidget* panel = TheLayersPanel().Frame();
  ASSERT_NE(panel, nullptr) << "the layers menu is built with a model";
  BaseWidget* title = panel->GetParentWidget();
  ASSERT_NE(title, nullptr);
  clickAt(int(title->AbsX + title->Rect.w / 2), int(title->AbsY + title->Rect.h / 2));
  Frame();
  ASSERT_TRUE(panel->Visible) << "the title opens the panel";
  BaseWidget* pin = pinOf(panel);
  ASSERT_NE(pin, nullptr);
  clickAt(int(pin->AbsX + 8), int(pin->AbsY + 8));
  ASSERT_TRUE(panel->Pinned);
  const float x = panel->AbsX, y = panel->AbsY;
  Push(SDL_MOUSEMOTION, kWindow / 2, kWindow - 10);
  for (int i = 0; i < 5; ++i) Frame();
  ASSERT_TRUE(panel->Visible) << "pinned, it stays open with the pointer away";

  const Rct smaller(0, 0, kWindow - 40, kWindow - 20);
  Frame(&smaller);
  Frame(&smaller);
  Frame();
  Frame();
  FrameWidget* after = TheLayersPanel().Frame();
  ASSERT_NE(after, nullptr);
  EXPECT_TRUE(after->Visible) << "open after the resize";
  EXPECT_TRUE(after->Pinned);
  EXPECT_EQ(after->AbsX, x);
  EXPECT_EQ(after->AbsY, y);
  EXPECT_NE(pinOf(after), nullptr) << "its content is built";

  // Unpinned, it is a popup again: it closes once the pointer has left it.
  BaseWidget* pinAgain = pinOf(after);
  ASSERT_NE(pinAgain, nullptr);
  clickAt(int(pinAgain->AbsX + 8), int(pinAgain->AbsY + 8));
  EXPECT_FALSE(after->Pinned);
  Push(SDL_MOUSEMOTION, kWindow / 2, kWindow - 10);
  for (int i = 0; i < 60 && after->Visible; ++i) {
    platform::AdvanceTestClock(50);
    Frame();
  }
  EXPECT_FALSE(after->Visible);
}

TEST_F(PaintFrameGl, HeldKeysChangeThePenByTheTimeStep) {
  PenRadius = 5.0f;
  PenOpacity = 1.0f;
  Frame();
  // Frames of 300 ms of the test clock (and whatever real time the frame takes): each a full step of 0.1.
  Key(SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, true);
  Key(SDL_SCANCODE_P, SDLK_p, true);
  for (int i = 0; i < 3; ++i) {
    platform::AdvanceTestClock(300);
    Frame();
  }
  Key(SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, false);
  Key(SDL_SCANCODE_P, SDLK_p, false);
  platform::AdvanceTestClock(300);
  Frame();  // the release is taken before the keys are read
  EXPECT_NEAR(PenRadius / 5.0f, std::exp(12.0f * 0.3f), std::exp(3.6f) * 1e-3f);
  EXPECT_NEAR(PenOpacity, 1.3f, 1e-5f);
  const float radius = PenRadius;
  platform::AdvanceTestClock(1000);
  Frame();
  EXPECT_EQ(PenRadius, radius) << "released keys change nothing";
  platform::ResetTestClock();
}

// Wheel notches that pile up while a frame is slow each widen the pen by one step (e^(1/16)): none is lost
// to the one after it before a frame applied it.
TEST_F(PaintFrameGl, WheelNotchesQueuedWithinOneSlowFrameEachWidenThePen) {
  PenRadius = 5.0f;
  Frame();
  int sx, sy;
  ToScreen(1500, 1500, sx, sy);
  Push(SDL_MOUSEMOTION, sx, sy);
  Frame();
  for (int notch = 0; notch < 6; ++notch) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SDL_GetWindowID(window);
    e.wheel.y = 1;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  SlowFrames();
  EXPECT_NEAR(PenRadius / 5.0f, std::exp(6.0f / 16.0f), 1e-4f);
}

TEST_F(PaintFrameGl, TheWindowTitleNamesTheModelsFile) {
  char title[257] = {};
  platform::GetWindowText(IRS->GetHWND(), title, 256);
  EXPECT_STREQ(title, "Morvane 1.0");
  GetPolyMesh().FileName = "models\\head.obj";
  Frame();
  platform::GetWindowText(IRS->GetHWND(), title, 256);
  EXPECT_STREQ(title, "head.obj - Morvane 1.0");
  GetPolyMesh().FileName = "";
}

TEST_F(PaintFrameGl, F11WritesTheNextFreeScreenshotAndNeverOverwritesOne) {
  std::filesystem::remove_all(scratch + "/ScreenShots");
  Frame();
  Key(SDL_SCANCODE_F11, SDLK_F11, true);
  Key(SDL_SCANCODE_F11, SDLK_F11, false);
  Frame();
  const std::string first = scratch + "/ScreenShots/Screen0000.bmp";
  ASSERT_TRUE(std::filesystem::exists(first));
  const std::string bytes = testing_support::ReadWholeFile(first);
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
  ResetAutosaveTimer();
  Frame();
  EXPECT_FALSE(std::filesystem::exists(saved)) << "not due yet";
  platform::AdvanceTestClock(6 * 60 * 1000);
  Frame();
  ASSERT_TRUE(std::filesystem::exists(saved));
  const std::string good = testing_support::ReadWholeFile(saved);
  {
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
  SymmetryKind = 1;  // mirror across X
  int sx, sy;
  ToScreen(1200, 1500, sx, sy);
  Push(SDL_MOUSEMOTION, sx, sy);
  Frame();
  EXPECT_EQ(SymmetryMask, 1);
  const struct {
    bool ctrl, alt;
    float from, to;
  } cases[] = {{false, false, 0.0f, 1200.0f}, {true, false, 1200.0f, 0.0f}, {false, true, 500.0f, 500.0f}};
  for (const auto& c : cases) {
    SymmetryCentre = Vector3D(c.from, 0, 0);
    if (c.ctrl) Key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true);
    if (c.alt) Key(SDL_SCANCODE_LALT, SDLK_LALT, true);
    Key(SDL_SCANCODE_TAB, SDLK_TAB, true);
    Frame();
    Key(SDL_SCANCODE_TAB, SDLK_TAB, false);
    if (c.ctrl) Key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
    if (c.alt) Key(SDL_SCANCODE_LALT, SDLK_LALT, false);
    Frame();
    EXPECT_NEAR(SymmetryCentre.x, c.to, 20.0f) << "Ctrl " << c.ctrl << " Alt " << c.alt;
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
  SymmetryCentre = Vector3D(0, 0, -100);  // in front of the sheet
  const uint32_t tinted = ShownAt(1500, 1500);
  EXPECT_EQ(SymmetryMask, 4);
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
  Click(900, 1500);
  EXPECT_EQ(GuideClickCount, 1);
  EXPECT_EQ(Changed(before, Colours()), 0) << "the first click paints nothing";
  Click(1800, 1500);
  Frame();
  const std::vector<uint32_t> segment = Colours();
  EXPECT_GT(Changed(before, segment), 20) << "the second click paints the segment";
  EXPECT_EQ(GuideClickCount, 1);
  // Esc starts anew: the next click only places a point again.
  Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
  Frame();
  Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
  EXPECT_EQ(GuideClickCount, 0);
  Click(2500, 2500);
  Frame();
  EXPECT_EQ(Changed(segment, Colours()), 0);
}

TEST_F(PaintFrameGl, AHudMessageShowsItsTextOpaqueForItsTimeAndIsGoneASecondAfter) {
  PaintedSheet();
  Frame();
  const uint32_t plain = ShownAt(1500, 1500);
  ShowHudMessage("Saved WWW", 500);
  const uint32_t shownNow = ShownAt(1500, 1500);
  EXPECT_FALSE(render_test::Near(shownNow, plain, 8)) << "the plate darkens the centre";
  // Its text, white on the plate (the letters' page at the notice's size once held no glyph).
  ASSERT_TRUE(shown && shown->Valid());
  int white = 0;
  for (int y = kWindow / 2 - 20; y < kWindow / 2 + 20; ++y)
    for (int x = kWindow / 2 - 80; x < kWindow / 2 + 80; ++x) {
      const uint32_t c = shown->At(x, y);
      white += (c & 0xFF) > 200 && (c >> 8 & 0xFF) > 200 && (c >> 16 & 0xFF) > 200;
    }
  EXPECT_GT(white, 30) << "the notice's letters are drawn";
  platform::AdvanceTestClock(300);  // the frames' own time stays well within the rest of the 500 ms
  EXPECT_TRUE(render_test::Near(ShownAt(1500, 1500), shownNow)) << "still opaque";
  platform::AdvanceTestClock(1250);
  EXPECT_TRUE(render_test::Near(ShownAt(1500, 1500), plain)) << "faded out";
  platform::ResetTestClock();
}

TEST_F(PaintFrameGl, TheStatisticsBarRunsAlongTheBottomOfTheView) {
  readBack = true;
  Frame();
  readBack = false;
  ASSERT_TRUE(shown && shown->Valid());
  // The bar is 16 pixels high across the work area; the view above it shows the cleared background.
  // The work area starts right of the tool buttons.
  const int left = int(WidgetScreenRect.x);
  int bar = 0, above = 0;
  for (int x = left; x < kWindow - ColumnWidth; x += 4) {
    bar += (shown->At(x, kWindow - 8) & 0xFFFFFF) != 0;
    above += (shown->At(x, kWindow - 24) & 0xFFFFFF) != 0;
  }
  EXPECT_GT(bar, (kWindow - ColumnWidth - left) / 4 - 2);
  EXPECT_EQ(above, 0);
}

// The window is far too narrow for the whole statistics text: it stops short of the frame-rate counter's
// place at the bottom right, and what is left of the line still shows letters.
TEST_F(PaintFrameGl, TheStatisticsTextStopsShortOfTheFrameRateCounter) {
  readBack = true;
  Frame();
  readBack = false;
  ASSERT_TRUE(shown && shown->Valid());
  auto letters = [&](int x0, int x1) {
    int n = 0;
    for (int y = kWindow - 16; y < kWindow; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint32_t c = shown->At(x, y);
        n += (c & 0xFF) > 160 && (c >> 8 & 0xFF) > 160 && (c >> 16 & 0xFF) > 160;
      }
    return n;
  };
  EXPECT_EQ(letters(kWindow - kFrameRateCounterWidth, kWindow), 0) << "nothing under the counter";
  EXPECT_GT(letters(int(WidgetScreenRect.x), kWindow - kFrameRateCounterWidth), 20) << "the line's start shows";
}

TEST_F(PaintFrameGl, TabletPressureScalesThePenAndMixesTheColoursByPressure) {
  PaintedSheet();
  SecondaryColor = Vector4D(0, 0, 0, 1);
  AppOptions::PenSensivity = 0.75f;  // the curve's exponent 2 / (0.75 + 0.25) = 2
  int sx, sy;
  ToScreen(1500, 1500, sx, sy);
  Push(SDL_MOUSEMOTION, sx, sy);
  Frame();
  const struct {
    int pressure;
    float factor;
  } cases[] = {{650, 1.0f}, {325, 0.25f}, {130, 0.04f}};
  for (const auto& c : cases) {
    TabletSeen = TabletNewData = true;
    TabletPressure = c.pressure;
    ColorUsageMode = 3;
    Frame();
    EXPECT_NEAR(PenPressure, c.factor, 1e-4f) << c.pressure;
    EXPECT_NEAR(PenCurRadius, 250.0f * c.factor, 0.05f) << "the radius on the model follows the pressure";
    Frame();  // the colour of a step follows the radius the pen had on the model
    EXPECT_NEAR(StrokeColor.z, c.factor, 1e-3f) << c.pressure;
    EXPECT_NEAR(PrevStrokeColor.z, c.factor, 1e-3f) << c.pressure;
  }
  // The mouse (no tablet stroke): the full radius, and a pressure of 0 with the button up ends the stroke.
  TabletPressure = 0;
  Frame();
  EXPECT_FALSE(TabletNewData);
  Frame();
  EXPECT_EQ(PenPressure, 1.0f);
  EXPECT_NEAR(PenCurRadius, 250.0f, 0.05f);
  // In the preview pen mode the pressure is not applied.
  TabletSeen = TabletNewData = true;
  TabletPressure = 325;
  PenMode = 6;
  Frame();
  EXPECT_EQ(PenPressure, 1.0f);
  TabletSeen = TabletNewData = false;
  ColorUsageMode = 0;
}

}  // namespace
