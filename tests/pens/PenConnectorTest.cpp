// A pen edited in the image editor, against the stand-in editor script: a saved PSD whose height map was
// painted changes the pen file and the pens in memory; a PSD cut short changes nothing and says so once;
// a second pen edit replaces the first one's link.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PenTestSupport.h"
#include "app_options/AppOptions.h"
#include "app_options/OptionsShell.h"
#include "export/EditorLink.h"
#include "imagefiles/psd_Image.h"
#include "pens/PenConnector.h"
#include "tool_framework/PenImage.h"
#include "support/TestSupport.h"
#include "tool_framework/PenState.h"

namespace fs = std::filesystem;

namespace {

const std::string kStandIn = std::string(MORVANE_TESTS_DIR) + "/export/fake_image_editor.sh";

DWORD FakeNow = 1000;
std::string Root;
std::vector<std::string> Shown;
DWORD Now() { return FakeNow; }
const char* RootOf() { return Root.c_str(); }



const float kHeights[6] = {0.37f, -1.25f, 0.0f, 0.001f, 2.5f, -0.8f};

class PenConnectorTest : public pen_test::PenFixture {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    Root = dir / "root folder";
    fs::create_directories(Root + "/Temp");
    ASSERT_EQ(chdir(Root.c_str()), 0);  // the root data folder is the current folder
    FakeNow = 1000;
    Shown.clear();
    EditorLinkServices s;
    s.rootFolder = &RootOf;
    s.tickCount = &Now;
    old_ = SetEditorLinkServices(s);
    ResetConnectorPolling();
    previousDialog_ = OptionsModalDialog;
    OptionsModalDialog = [](const char* text, const char*, const std::vector<std::string>&, int, BaseClass*) {
      Shown.push_back(text);
      return 1;
    };
    AppOptions::EditorPath = kStandIn.c_str();
    log = dir / "editor.log";
    setenv("FAKE_EDITOR_LOG", log.c_str(), 1);
    setenv("FAKE_EDITOR_MODE", "record", 1);
    MakePen(a, "a.mclp", 0);
    MakePen(b, "b.mclp", 1);
    PenList.Add(&a);
    PenList.Add(&b);
    currentPen = &a;  // in PenList and in use: loaded twice
  }
  void TearDown() override {
    ClearConnectors();
    PenList.Del(0, PenList.GetAmount());
    SetEditorLinkServices(old_);
    ResetConnectorPolling();
    OptionsModalDialog = previousDialog_;
    AppOptions::EditorPath = AppOptions::kDefaultEditorPath;
    for (const char* v : {"FAKE_EDITOR_LOG", "FAKE_EDITOR_MODE", "FAKE_EDITOR_SOURCE"}) unsetenv(v);
    ASSERT_EQ(chdir(oldCwd_.c_str()), 0);
  }

  // A 3 x 2 pen written to its file, with both previews made.
  void MakePen(PatternPen& pen, const char* name, int salt) {
    ASSERT_TRUE(pen.Image.Allocate(3, 2));
    for (int k = 0; k < 6; ++k)
      pen.Image.Texels[k] = {0x11223344u * uint32_t(k + 1 + salt), kHeights[k], float(k) / 5, float(5 - k) / 5};
    ASSERT_TRUE(pen.Image.SaveMclp((Root + "/" + name).c_str()));
    pen.GetReliefPreview();
    pen.GetColorPreview();
    ASSERT_NE(pen.ReliefPreviewID, -1);
  }
  // The pen's PSD with texel 2 of the height map painted white, at `path`.
  void PaintedPsd(PatternPen& pen, const std::string& path) {
    ASSERT_TRUE(pen.Image.SavePsd(path.c_str()));
    psd_Image psd;
    ASSERT_TRUE(psd.Read(path.c_str()));
    psd_Layer* heights = psd.GetLayer(2);
    for (int ch = 0; ch < 3; ++ch) heights->channelData.Values[ch][2] = 255;
    ASSERT_TRUE(psd.Write(path.c_str()));
  }
  // Opens the pen in the stand-in editor and waits until it has done its work.
  void Edit(PatternPen& pen) {
    fs::remove(log);
    ASSERT_TRUE(EditPenInImageEditor(&pen));
    ASSERT_TRUE(testing_support::WaitForFile(log));
  }
  // The editor's save as the polls see it: a later write time, then two polls 301 ms apart.
  void SaveSeen() {
    const std::string psd = Root + "/Temp/pen.psd";
    fs::last_write_time(psd, fs::last_write_time(psd) + std::chrono::seconds(1));
    PollConnectors();
    FakeNow += 301;
    PollConnectors();
  }

  testing_support::ScratchDir dir;
  std::string log;
  PatternPen a, b;
  EditorLinkServices old_;
  decltype(OptionsModalDialog) previousDialog_ = nullptr;
  std::string oldCwd_;
};

TEST_F(PenConnectorTest, APaintedHeightMapRewritesThePenFileAndRefreshesThePen) {
  const std::string edited = dir / "edited.psd";
  PaintedPsd(a, edited);
  const std::string bBefore = testing_support::ReadWholeFile(Root + "/b.mclp");
  setenv("FAKE_EDITOR_MODE", "replace", 1);
  setenv("FAKE_EDITOR_SOURCE", edited.c_str(), 1);
  Edit(a);
  ASSERT_EQ(ConnectorList.GetAmount(), 1);
  EXPECT_EQ(ConnectorList[0]->linkId, kPenLinkId);
  EXPECT_EQ(std::string(ConnectorList[0]->fileName.c_str()), Root + "\\Temp\\pen.psd");
  const int deletionsBefore = renderSystem.Deletions;
  SaveSeen();
  EXPECT_TRUE(Shown.empty());
  // The pen in memory: the painted texel is at the top height, the others keep theirs exactly.
  ASSERT_NE(a.Image.Texels, nullptr);
  EXPECT_FLOAT_EQ(a.Image.Texels[2].Height, (255 - 127) * 5.0f / 255);
  EXPECT_EQ(a.Image.Texels[1].Height, -1.25f);
  EXPECT_EQ(a.ReliefPreviewID, -1);
  EXPECT_EQ(a.ColorPreviewID, -1);
  EXPECT_EQ(renderSystem.Deletions, deletionsBefore + 2);
  // The pen file holds the new heights.
  PenImage back;
  back.Load((Root + "/a.mclp").c_str());
  ASSERT_NE(back.Texels, nullptr);
  EXPECT_FLOAT_EQ(back.Texels[2].Height, (255 - 127) * 5.0f / 255);
  // Another pen is left alone.
  EXPECT_NE(b.ReliefPreviewID, -1);
  EXPECT_EQ(testing_support::ReadWholeFile(Root + "/b.mclp"), bBefore);
  b.LoadImage();
  ASSERT_NE(b.Image.Texels, nullptr);
  EXPECT_EQ(b.Image.Texels[2].Height, kHeights[2]);
}

TEST_F(PenConnectorTest, ATruncatedPsdChangesNothingAndSaysSoOnce) {
  const std::string before = testing_support::ReadWholeFile(Root + "/a.mclp");
  setenv("FAKE_EDITOR_MODE", "truncate", 1);
  Edit(a);
  SaveSeen();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0], "PSD_READBACK_FAILED");
  EXPECT_EQ(testing_support::ReadWholeFile(Root + "/a.mclp"), before);
  ASSERT_NE(a.Image.Texels, nullptr);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(a.Image.Texels[k].Height, kHeights[k]) << k;
  // The pens are refreshed all the same.
  EXPECT_EQ(a.ReliefPreviewID, -1);
}

TEST_F(PenConnectorTest, EditingAThenBWatchesBOnlyAndEverySaveIsReadAgain) {
  const std::string aBefore = testing_support::ReadWholeFile(Root + "/a.mclp");
  Edit(a);
  Edit(b);
  ASSERT_EQ(ConnectorList.GetAmount(), 1);
  PaintedPsd(b, Root + "/Temp/pen.psd");
  SaveSeen();
  EXPECT_TRUE(Shown.empty());
  EXPECT_EQ(testing_support::ReadWholeFile(Root + "/a.mclp"), aBefore);
  a.LoadImage();
  ASSERT_NE(a.Image.Texels, nullptr);
  EXPECT_EQ(a.Image.Texels[2].Height, kHeights[2]);
  PenImage back;
  back.Load((Root + "/b.mclp").c_str());
  ASSERT_NE(back.Texels, nullptr);
  EXPECT_FLOAT_EQ(back.Texels[2].Height, (255 - 127) * 5.0f / 255);
  ASSERT_NE(b.Image.Texels, nullptr);
  EXPECT_FLOAT_EQ(b.Image.Texels[2].Height, (255 - 127) * 5.0f / 255);
  // A second save (texel 0 painted too) is read back again.
  psd_Image psd;
  const std::string path = Root + "/Temp/pen.psd";
  ASSERT_TRUE(psd.Read(path.c_str()));
  for (int ch = 0; ch < 3; ++ch) psd.GetLayer(2)->channelData.Values[ch][0] = 0;
  ASSERT_TRUE(psd.Write(path.c_str()));
  FakeNow += 301;
  SaveSeen();
  PenImage again;
  again.Load((Root + "/b.mclp").c_str());
  ASSERT_NE(again.Texels, nullptr);
  EXPECT_LT(again.Texels[0].Height, -1.0f);  // grey 0: the lowest height of the scale
  ASSERT_NE(b.Image.Texels, nullptr);
  EXPECT_EQ(b.Image.Texels[0].Height, again.Texels[0].Height);
}

TEST_F(PenConnectorTest, APenWithoutAnImageOpensNothing) {
  BasicPenShape plain;
  EXPECT_FALSE(EditPenInImageEditor(&plain));
  EXPECT_FALSE(EditPenInImageEditor(nullptr));
  EXPECT_EQ(ConnectorList.GetAmount(), 0);
}

}  // namespace
