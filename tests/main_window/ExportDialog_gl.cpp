// The export dialog as File > Export model shows it, with the shipped English texts, drawn in the real
// render window: every option's label shows whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "export/ExportDriver.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/TextWidget.h"
#include "ui/DialogWindowFixture.h"
#include "ui/ModalDialog.h"

namespace {

class ExportDialogTest : public DialogWindowTest {
 protected:
  void SetUp() override {
    DialogWindowTest::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be tested here before
    // going on.
    if (IsSkipped()) return;
    std::filesystem::copy_file(render_test::ShippedDataFolder() / "text.xml", "text.xml",
                               std::filesystem::copy_options::overwrite_existing);
    ReloadLocalTexts();
  }
  // This runs after a skipped SetUp too, when no file may have been copied, so a failing removal
  // is ignored. The file goes before the reload, so that later tests do not keep the shipped
  // texts.
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove("text.xml", ignored);
    ReloadLocalTexts();
    DialogWindowTest::TearDown();
  }
};

TEST_F(ExportDialogTest, EveryOptionShowsItsLabelWhole) {
  ExportOpt& options = GetExportOptions();
  // The options object is shared, so it is reset to be independent of earlier tests.
  options.SetDefaults();
  int32_t answer = 0;
  FrameWidget* dialog = CreateDialogPanel("", GetLocalText("EXPORT_CAPTION"), {"Ok", "Cancel"}, 0, &options,
                                          nullptr, &answer);
  ASSERT_NE(dialog, nullptr);
  AddActiveWidget(dialog);
  Frame();
  Frame();
  for (const char* key : {"ExportResolution", "ColorFileExtension", "SpecNormExtension", "ExportColor",
                          "ExportSpecular", "ExportNormalmap", "ExportBump", "PickDepthFromLayer0", "CreatePadding"}) {
    const std::string label = GetLocalText(key);
    // The list holds the texts that were shortened when drawn, so a label that fits must not occur
    // in it.
    EXPECT_EQ(std::count(TextsCutToFit().begin(), TextsCutToFit().end(), label), 0) << key << ": " << label;
  }
  // The dialog was given the address of the local answer, so it is destroyed before the test
  // returns.
  dialog->Destroy();
  Frame();
}

}  // namespace
