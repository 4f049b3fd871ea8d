// The sample-model pictures in the real 800 x 600 render window: the window's size for the number of
// pictures, the pictures drawn and read back, a click through the desktop queue importing the sample of the
// same name (the plane picture: the image plane), and the window going with the model when the model is
// cleared.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_options/OptionsShell.h"
#include "layers/LayersPanel.h"
#include "main_window/MainWindowShared.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "platform/win/MessageBox.h"
#include "simple_widgets/PanelWidget.h"
#include "support/GlDevice.h"
#include "tool_framework/BasicTool.h"
#include "support/GlRenderFixture.h"
#include "painting/PaintingServices.h"
#include "ui/DialogWindowFixture.h"
#include "main_window/ImagePlane.h"
#include "main_window/MainLayout.h"
#include "main_window/MainUI.h"
#include "main_window/MainWindowServices.h"
#include "main_window/ModelThumbnails.h"

namespace fs = std::filesystem;

namespace {

// The options' modal dialogs answered at once: the image plane asks through them.
std::vector<std::string> Dialogs;
int Answer = 2;
int AnsweredDialog(const char* text, const char*, const std::vector<std::string>&, int, BaseClass*) {
  Dialogs.push_back(text ? text : "");
  return Answer;
}

class SampleModels : public DialogWindowTest {
 protected:
  static void SetUpTestSuite() {
    DialogWindowTest::SetUpTestSuite();
    InstallPaintingServices();
    InstallMainWindowServices();
  }
  void SetUp() override {
    DialogWindowTest::SetUp();
    if (IsSkipped()) return;
    SetLayoutValues(600);
    EnsureMainColumn()->Rect = Rct(float(800 - ColumnWidth), 0, float(ColumnWidth), float(9 * CellSize));
    fs::remove_all("Textures/thumbnails");
    fs::remove_all("Samples");
    ThumbnailWindow = nullptr;
    savedOptions = ImportOptionDefaults();
    ImportOptionDefaults().MeshResolution = 0.05f;
    ImportOptionDefaults().SmoothObject = false;
    GetPolyMesh().Clear(false);
    platform::TakeShownMessageBoxes();
    savedDialog = OptionsModalDialog;
    OptionsModalDialog = &AnsweredDialog;
    // The import takes the option defaults set above, not the main window's dialog.
    savedAsk = ThePaintingModelHost().AskImportOptions;
    ThePaintingModelHost().AskImportOptions = nullptr;
  }
  void TearDown() override {
    OptionsModalDialog = savedDialog;
    ThePaintingModelHost().AskImportOptions = savedAsk;
    FreeModelThumbnails();
    DialogWindowTest::TearDown();
    GetPolyMesh().Clear(false);
    ImportOptionDefaults() = savedOptions;
    ThumbnailWindow = nullptr;
    MainColumn = nullptr;
    platform::TakeShownMessageBoxes();
  }
  // Copies the shipped pictures (and samples) of these names into the data folder.
  static void Pictures(const std::vector<std::string>& names, bool samples = false) {
    fs::create_directories("Textures/thumbnails");
    fs::create_directories("Samples");
    for (const std::string& n : names) {
      fs::copy_file(render_test::ShippedDataFolder() / "Textures" / "thumbnails" / (n + ".dds"),
                    "Textures/thumbnails/" + n + ".dds");
      if (samples)
        fs::copy_file(render_test::ShippedDataFolder() / "Samples" / (n + ".obj"), "Samples/" + n + ".obj");
    }
  }
  static std::vector<DrawTexRect*> Shown() {
    std::vector<DrawTexRect*> out;
    if (!ThumbnailWindow) return out;
    BaseWidget* body = ThumbnailWindow->SubWidgets.Values[ThumbnailWindow->SubWidgets.NValues - 1];
    for (int32_t i = 0; i < body->SubWidgets.NValues; ++i)
      if (auto* p = dynamic_cast<DrawTexRect*>(body->SubWidgets.Values[i])) out.push_back(p);
    return out;
  }
  // The picture showing the sample of that name.
  static DrawTexRect* PictureOf(const std::string& name) {
    for (DrawTexRect* p : Shown())
      if (std::string(IRS->GetTextureName(p->Textures[0])).find(name) != std::string::npos) return p;
    return nullptr;
  }
  static Rct OnScreen(BaseWidget* w) { return Rct(w->AbsX, w->AbsY, w->Rect.w, w->Rect.h); }
  static int Brightness(uint32_t c) { return int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF); }

  ImportOptions savedOptions;
  decltype(OptionsModalDialog) savedDialog = nullptr;
  decltype(PaintingModelHost::AskImportOptions) savedAsk = nullptr;
};

TEST_F(SampleModels, NoPicturesShowNoWindow) {
  ShowModelThumbnails();  // no folder
  EXPECT_EQ(ThumbnailWindow, nullptr);
  fs::create_directories("Textures/thumbnails/more");
  std::ofstream("Textures/thumbnails/readme.txt") << "no pictures here";
  ShowModelThumbnails();  // a folder without pictures
  EXPECT_EQ(ThumbnailWindow, nullptr);
  EXPECT_EQ(MainColumn->SubWidgets.NValues, 0);
  EXPECT_EQ(ThumbnailTextures.GetAmount(), 0);
}

TEST_F(SampleModels, PictureSizeFollowsTheViewportWidthAndTheirNumber) {
  struct Case {
    std::vector<std::string> names;
    int picture, bodyW, bodyH;
  };
  // 800 x 0.7 / n, at most 256; the body holds the row with 4 pixels round it and one more below.
  const Case cases[] = {
      {{"cube", "sphere", "torus", "cylinder", "plane1x1"}, 112, 5 * 112 + 8, 112 + 9},
      {{"cube", "sphere"}, 256, 520, 265},
      {{"torus"}, 256, 264, 265},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.size());
    fs::remove_all("Textures/thumbnails");
    MainColumn->DestroySubWidgets();
    Frame();
    Pictures(c.names);
    ShowModelThumbnails();
    ASSERT_NE(ThumbnailWindow, nullptr);
    Frame();
    const std::vector<DrawTexRect*> shown = Shown();
    ASSERT_EQ(shown.size(), c.names.size());
    EXPECT_EQ(ThumbnailTextures.GetAmount(), int32_t(c.names.size()));
    for (size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i]->Rect.w, float(c.picture));
      EXPECT_EQ(shown[i]->Rect.x, float(int(i) * c.picture + 4));
      EXPECT_EQ(shown[i]->Textures[0], ThumbnailTextures[int32_t(i)]);
    }
    BaseWidget* body = shown[0]->GetParentWidget();
    EXPECT_EQ(body->Rect.w, float(c.bodyW));
    EXPECT_EQ(body->Rect.h, float(c.bodyH));
    // Centred in the viewport: the window's column-relative x undoes the column's place.
    EXPECT_EQ(ThumbnailWindow->AbsX, float((800 - c.bodyW) / 2));
    EXPECT_EQ(body->AbsY, float((600 - c.bodyH) / 2 + 16));
    FreeModelThumbnails();
  }
}

TEST_F(SampleModels, ClickingAPictureImportsItsSampleAndHidesTheWindow) {
  Pictures({"cube", "torus"}, true);
  ShowModelThumbnails();
  Frame();
  Frame();
  DrawTexRect* cube = PictureOf("cube");
  ASSERT_NE(cube, nullptr);
  // The picture is drawn: the shaded cube in the middle, the dark backdrop in the corner.
  ASSERT_TRUE(IRS->BeginFrame());
  IRS->ClearDevice(0xFF000000, true, true, false);
  DrawActiveWidgets();
  UINT w = 0;
  const std::vector<uint32_t> pixels = render_test::ReadBackBuffer(GetD3DDevice(), &w);
  IRS->EndFrame();
  ASSERT_EQ(w, 800u);
  const Rct r = OnScreen(cube);
  const uint32_t middle = pixels[size_t(r.y + r.h / 2) * 800 + size_t(r.x + r.w / 2)];
  const uint32_t corner = pixels[size_t(r.y + 3) * 800 + size_t(r.x + 3)];
  EXPECT_GT(Brightness(corner), 40) << std::hex << corner;
  EXPECT_GT(Brightness(middle), Brightness(corner) + 60) << std::hex << middle << " " << corner;

  Click(r);
  Frame();
  EXPECT_GT(GetPolyMesh().FaceRecords.GetAmount(), 0) << "Samples\\cube.obj imported";
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
  EXPECT_EQ(ThumbnailTextures.GetAmount(), 0);
  EXPECT_FALSE(ThumbnailWindow->Visible);
}

TEST_F(SampleModels, TheRowOfSamplesIsDrawnOverTheSidePanels) {
  // In the whole interface of an 800 x 600 window the presets panel reaches down over the torus picture;
  // the row of samples must show whole over it, as it does with the panel hidden.
  Pictures({"cube", "torus"}, true);
  BuildMainUI();
  Frame();
  Frame();
  BaseWidget* presets = nullptr;
  for (int32_t i = 0; i < MainColumn->SubWidgets.NValues && !presets; ++i)
    if (BaseWidget* w = MainColumn->SubWidgets.Values[i]; !w->Destroyed && std::string(w->Name.c_str()) == "PRESETS")
      presets = w;
  ASSERT_NE(presets, nullptr);
  DrawTexRect* torus = PictureOf("torus");
  ASSERT_NE(torus, nullptr);
  const Rct p = OnScreen(presets), t = OnScreen(torus);
  const float x0 = std::max(p.x, t.x), x1 = std::min(p.x + p.w, t.x + t.w);
  const float y0 = std::max(p.y, t.y), y1 = std::min(p.y + p.h, t.y + t.h);
  ASSERT_LT(x0 + 8, x1) << "the panel overlaps the picture";
  ASSERT_LT(y0 + 8, y1);
  auto drawn = [] {
    EXPECT_TRUE(IRS->BeginFrame());
    IRS->ClearDevice(0xFF000000, true, true, false);
    DrawActiveWidgets();
    UINT w = 0;
    std::vector<uint32_t> pixels = render_test::ReadBackBuffer(GetD3DDevice(), &w);
    IRS->EndFrame();
    EXPECT_EQ(w, 800u);
    return pixels;
  };
  const std::vector<uint32_t> shown = drawn();
  presets->Visible = false;
  const std::vector<uint32_t> alone = drawn();
  presets->Visible = true;
  int covered = 0;
  for (int y = int(y0) + 2; y < int(y1) - 2; y += 3)
    for (int x = int(x0) + 2; x < int(x1) - 2; x += 3)
      if (shown[size_t(y) * 800 + size_t(x)] != alone[size_t(y) * 800 + size_t(x)]) ++covered;
  EXPECT_EQ(covered, 0) << "pixels of the torus picture hidden under the presets panel";
  ToolParamsPanel = PenControlsPanel = nullptr;
}

TEST_F(SampleModels, ThePlanePictureMakesTheImagePlaneInsteadOfImportingAFile) {
  struct Case {
    int button;  // of the image plane's dialog: 1 Ok, 2 Cancel
    bool plane;
  };
  for (const Case& c : {Case{2, false}, Case{1, true}}) {
    SCOPED_TRACE(c.button);
    fs::remove_all("Textures/thumbnails");
    MainColumn->DestroySubWidgets();
    Frame();
    Pictures({"plane1x1", "cube"});  // no sample files at all: an import would fail with a message
    GetImagePlaneParams().ColorTexture = GetImagePlaneParams().DepthTexture = -1;
    Dialogs.clear();
    Answer = c.button;
    ShowModelThumbnails();
    Frame();
    Frame();
    DrawTexRect* plane = PictureOf("plane1x1");
    ASSERT_NE(plane, nullptr);
    Click(OnScreen(plane));
    Frame();
    EXPECT_EQ(Dialogs, std::vector<std::string>{"IMAGE_PLANE_DESC"});
    EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
    EXPECT_EQ(GetPolyMesh().FaceRecords.GetAmount() > 0, c.plane);
    // The plane made, the row is gone; cancelled, it is offered again.
    EXPECT_EQ(ThumbnailTextures.GetAmount(), c.plane ? 0 : 2);
    EXPECT_EQ(ThumbnailWindow->Visible, !c.plane);
    GetPolyMesh().Clear(false);
  }
}

// The import of a chosen sample asks its options with the row hidden: an interface built anew while the
// question is up (the window resized) offers no row behind it. Cancelled, or failed, the import leaves no
// model, and the row is offered again.
bool RowShownDuringTheQuestion = false;
bool CancelImport = true;
void AskWhileTheInterfaceIsBuiltAnew(int32_t, ImportOptions& options) {
  ShowModelThumbnails();  // as the interface built without a model does
  RowShownDuringTheQuestion = ThumbnailWindow && ThumbnailWindow->Visible;
  options.Cancel = CancelImport;
}

TEST_F(SampleModels, TheRowStaysHiddenWhileTheChosenSampleAsksAndComesBackWhenNoModelIsMade) {
  struct Case {
    const char* what;
    const char* picture;
    bool cancel;
    bool model;  // made
  };
  const Case cases[] = {
      {"cancelled", "cube", true, false},
      {"accepted", "cube", false, true},
      {"the sample unreadable", "torus", false, false},
  };
  Pictures({"cube", "torus"}, true);
  std::ofstream("Samples/torus.obj", std::ios::trunc) << "not a mesh\n";
  ThePaintingModelHost().AskImportOptions = &AskWhileTheInterfaceIsBuiltAnew;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GetPolyMesh().Clear(false);
    MainColumn->DestroySubWidgets();
    Frame();
    ShowModelThumbnails();
    Frame();
    Frame();
    DrawTexRect* picture = PictureOf(c.picture);
    ASSERT_NE(picture, nullptr);
    RowShownDuringTheQuestion = false;
    CancelImport = c.cancel;
    Click(OnScreen(picture));
    Frame();
    platform::TakeShownMessageBoxes();
    EXPECT_FALSE(RowShownDuringTheQuestion);
    EXPECT_EQ(GetPolyMesh().FaceRecords.GetAmount() > 0, c.model);
    ASSERT_NE(ThumbnailWindow, nullptr);
    EXPECT_EQ(ThumbnailWindow->Visible, !c.model);
    EXPECT_EQ(ThumbnailTextures.GetAmount(), c.model ? 0 : 2);
  }
}

TEST_F(SampleModels, ClearingTheModelReleasesThePicturesAndALaterCallMakesANewWindow) {
  Pictures({"cube", "sphere"});
  ShowModelThumbnails();
  FrameWidget* first = ThumbnailWindow;
  const int32_t texture = ThumbnailTextures[0];
  ASSERT_NE(first, nullptr);
  ASSERT_STRNE(IRS->GetTextureName(texture), "");
  Frame();
  EXPECT_TRUE(first->Visible);
  GetPolyMesh().Clear(false);
  EXPECT_FALSE(first->Visible);
  EXPECT_EQ(ThumbnailTextures.GetAmount(), 0);
  EXPECT_STREQ(IRS->GetTextureName(texture), "") << "the texture was released";
  ShowModelThumbnails();
  EXPECT_NE(ThumbnailWindow, first);
  EXPECT_TRUE(ThumbnailWindow->Visible);
  EXPECT_EQ(ThumbnailTextures.GetAmount(), 2);
  // A rebuild of the interface deletes the window: clearing the model afterwards leaves the stale pointer alone.
  MainColumn->DestroySubWidgets();
  Frame();
  GetPolyMesh().Clear(false);
  EXPECT_EQ(ThumbnailTextures.GetAmount(), 0);
}

}  // namespace
