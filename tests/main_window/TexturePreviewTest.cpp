// The texture preview's view arithmetic: conversions between the image square and texture coordinates, the
// zoom steps and clamps of the buttons and keys, the reset, the outline cycle and the view commands. No
// window is needed: the view is shared state read through the callbacks.
#include <gtest/gtest.h>

#include <cmath>

#include "main_window/MainWindowShared.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleWidgets.h"
#include "simple_widgets/TextWidget.h"
#include "main_window/MainLayout.h"
#include "main_window/TexturePreview.h"

namespace {

class PreviewArithmetic : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = PreviewState;
    savedW = GetPolyMesh().RenderTexW, savedH = GetPolyMesh().RenderTexH;
  }
  void TearDown() override {
    PreviewState = saved;
    GetPolyMesh().RenderTexW = savedW, GetPolyMesh().RenderTexH = savedH;
  }
  // A texture of w x h seen in an image of side p at the fit zoom, centred.
  static void View(int w, int h, float p) {
    GetPolyMesh().RenderTexW = w, GetPolyMesh().RenderTexH = h;
    PreviewState.Side = p;
    PreviewState.PanX = PreviewState.PanY = 0;
    PreviewState.Zoom = PreviewFitZoom();
  }
  static bool Key(int code) {
    CurrentKey = code;
    return GetPenInterface()->PreviewKeyDown();
  }
  PreviewView saved;
  int savedW = 0, savedH = 0;
};

TEST_F(PreviewArithmetic, ScreenAndTextureCoordinatesConvertBothWays) {
  struct Case {
    int w, h;
    float side, zoom, panX, panY, x, y;
  };
  const Case cases[] = {
      {2048, 2048, 692, 2048.0f / 692, 0, 0, 0, 0},         // fit, top-left corner
      {2048, 2048, 692, 2048.0f / 692, 0, 0, 692, 692},     // fit, bottom-right corner
      {2048, 1024, 692, 1.0f, 0.25f, -0.1f, 100, 500},      // one texel per pixel, panned, wider than high
      {256, 512, 492, 0.3f, -0.4f, 0.4f, 17.5f, 401.25f},   // zoomed in past one texel per pixel
      {1024, 1024, 100, 10.24f, 0, 0, -50, 150},            // points outside the square convert too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at (" << c.x << ", " << c.y << ")");
    View(c.w, c.h, c.side);
    PreviewState.Zoom = c.zoom;
    PreviewState.PanX = c.panX, PreviewState.PanY = c.panY;
    float u, v, x, y;
    PreviewScreenToUv(c.x, c.y, u, v);
    PreviewUvToScreen(u, v, x, y);
    EXPECT_NEAR(x, c.x, 1e-3);
    EXPECT_NEAR(y, c.y, 1e-3);
    // The image's centre is the view centre: the texture centre moved by the pan.
    PreviewScreenToUv(c.side / 2, c.side / 2, u, v);
    EXPECT_NEAR(u, 0.5f + c.panX, 1e-6);
    EXPECT_NEAR(v, 0.5f + c.panY, 1e-6);
  }
}

TEST_F(PreviewArithmetic, TheFitZoomShowsTheWholeTextureAcrossTheSquare) {
  View(2048, 2048, 692);
  EXPECT_NEAR(PreviewState.Zoom, 2.9595f, 1e-3);
  float u, v;
  PreviewScreenToUv(0, 0, u, v);
  EXPECT_NEAR(u, 0, 1e-5);
  EXPECT_NEAR(v, 0, 1e-5);
  PreviewScreenToUv(692, 692, u, v);
  EXPECT_NEAR(u, 1, 1e-5);
  EXPECT_NEAR(v, 1, 1e-5);
  // The larger side rules: a texture twice as wide as high fills the square's width.
  View(2048, 1024, 692);
  PreviewScreenToUv(692, 0, u, v);
  EXPECT_NEAR(u, 1, 1e-5);
}

TEST_F(PreviewArithmetic, ZoomButtonsAndKeysStepAndClamp) {
  View(2048, 2048, 692);
  PenInterface* pen = GetPenInterface();
  // "+" twelve times from the fit zoom goes below one texel per pixel: the button has no lower bound.
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(pen->ZoomPreview(91));
  EXPECT_NEAR(PreviewState.Zoom, 0.954f, 1e-3);
  // Any key clamps to 1 first.
  EXPECT_FALSE(Key(107));
  EXPECT_FLOAT_EQ(PreviewState.Zoom, 1.0f);
  // "-" (button) stops at the fit zoom.
  for (int i = 0; i < 20; ++i) pen->ZoomPreview(110);
  EXPECT_FLOAT_EQ(PreviewState.Zoom, PreviewFitZoom());

  struct Case {
    int key;
    float from, to;
  };
  const float fit = PreviewFitZoom();
  for (const Case& c : {Case{107, 2.0f, 2.0f / 1.1f}, Case{187, 2.0f, 2.0f / 1.1f}, Case{109, 2.0f, 2.2f},
                        Case{189, 2.0f, 2.2f}, Case{109, 2.9f, fit}, Case{187, 1.05f, 1.0f}, Case{65, 0.5f, 1.0f}}) {
    SCOPED_TRACE(c.key);
    PreviewState.Zoom = c.from;
    Key(c.key);
    EXPECT_NEAR(PreviewState.Zoom, c.to, 1e-5);
  }
}

TEST_F(PreviewArithmetic, ASmallTextureEndsAtItsFitZoomAfterAnyKey) {
  View(256, 256, 692);
  const float fit = 256.0f / 692.0f;
  EXPECT_NEAR(PreviewState.Zoom, fit, 1e-6);
  PreviewState.Zoom = 0.8f;
  Key(65);
  // The lower clamp to 1 runs first, then the upper clamp to the fit value.
  EXPECT_NEAR(PreviewState.Zoom, fit, 1e-6);
}

TEST_F(PreviewArithmetic, ResetAndOutlineCycle) {
  View(1024, 1024, 492);
  PenInterface* pen = GetPenInterface();
  PreviewState.Zoom = 1.0f;
  PreviewState.PanX = 0.3f, PreviewState.PanY = -0.2f;
  EXPECT_TRUE(pen->ResetPreviewView());
  EXPECT_FLOAT_EQ(PreviewState.Zoom, 1024.0f / 492.0f);
  EXPECT_EQ(PreviewState.PanX, 0.0f);
  EXPECT_EQ(PreviewState.PanY, 0.0f);
  PreviewState.Wireframe = 0;
  for (int expected : {1, 2, 0, 1}) {
    EXPECT_TRUE(pen->CyclePreviewWireframe());
    EXPECT_EQ(PreviewState.Wireframe, expected);
  }
}

TEST_F(PreviewArithmetic, WithoutATextureTheViewStaysFiniteAndTheImageEmpty) {
  View(0, 0, 492);
  EXPECT_EQ(PreviewFitZoom(), 0.0f);
  GetPenInterface()->ZoomPreview(91);
  Key(107);
  float u, v, x, y;
  PreviewScreenToUv(10, 20, u, v);
  PreviewUvToScreen(0.2f, 0.7f, x, y);
  EXPECT_TRUE(std::isfinite(u) && std::isfinite(v) && std::isfinite(x) && std::isfinite(y));
  // No room for the image (a viewport under 108 pixels) is the same.
  View(512, 512, -8);
  PreviewUvToScreen(0.2f, 0.7f, x, y);
  EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
  DrawTexRect image;
  image.Textures[0] = 5;
  SetCurrentWidget(&image);
  GetPenInterface()->PreviewTextureDraw(0);
  RestoreCurrentWidget();
  EXPECT_EQ(image.Textures[0], -1);
}

TEST_F(PreviewArithmetic, ViewCommandsShowWindowsOrChooseTheViewMode) {
  FrameWidget* saved[3] = {ColorPreviewWindow, NormalPreviewWindow, SpecularPreviewWindow};
  ModelView savedView = GetModelView();
  // The windows must be alive in the widget loop for the commands to touch them.
  auto* root = new BaseWidget;
  AddActiveWidget(root);
  for (int i = 0; i < 3; ++i) root->AddSubWidget(new FrameWidget);
  ColorPreviewWindow = static_cast<FrameWidget*>(root->SubWidgets.Values[0]);
  NormalPreviewWindow = static_cast<FrameWidget*>(root->SubWidgets.Values[1]);
  SpecularPreviewWindow = static_cast<FrameWidget*>(root->SubWidgets.Values[2]);
  FrameWidget* shown[3] = {ColorPreviewWindow, NormalPreviewWindow, SpecularPreviewWindow};
  PenInterface* pen = GetPenInterface();
  for (int n = 0; n < 3; ++n) {
    for (FrameWidget* w : shown) w->Visible = false;
    PendingViewCommand = 7;
    EXPECT_FALSE(pen->RunViewCommand(n));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(shown[k]->Visible, k == n) << n;
    EXPECT_EQ(PendingViewCommand, -1);
  }
  for (int n = 3; n <= 8; ++n) {
    GetModelView().ViewModeShading = false;
    pen->RunViewCommand(n);
    EXPECT_EQ(GetModelView().ViewMode, n - 3);
    EXPECT_TRUE(GetModelView().ViewModeShading);
  }
  // Others change nothing; the pending command runs once.
  GetModelView().ViewMode = 2;
  pen->RunViewCommand(9);
  pen->RunViewCommand(-1);
  EXPECT_EQ(GetModelView().ViewMode, 2);
  PendingViewCommand = 4;
  EXPECT_TRUE(pen->RunPendingViewCommand());
  EXPECT_EQ(GetModelView().ViewMode, 1);
  EXPECT_EQ(PendingViewCommand, -1);
  // CloseTexturePreviews hides all three.
  for (FrameWidget* w : shown) w->Visible = true;
  EXPECT_TRUE(pen->CloseTexturePreviews());
  for (FrameWidget* w : shown) EXPECT_FALSE(w->Visible);
  // A window the widget loop no longer holds (an earlier build's) is left alone.
  ClearActiveWidgets();
  pen->RunViewCommand(0);
  pen->CloseTexturePreviews();

  ColorPreviewWindow = saved[0], NormalPreviewWindow = saved[1], SpecularPreviewWindow = saved[2];
  GetModelView() = savedView;
}

}  // namespace
