// The painted model's progress and message texts (its host's GetLocalText) come from the text table once
// the painting services are installed: the texture-size change shows "RESIZING_OBJ"'s text, not the key.
#include <gtest/gtest.h>

#include "model/ModelHost.h"
#include "simple_widgets/LocalText.h"
#include "support/TestSupport.h"
#include "painting/PaintingServices.h"

namespace {

TEST(ModelHostTexts, TheInstalledHostAnswersFromTheTextTable) {
  testing_support::ScratchDir dir;
  testing_support::ChangeDir into(dir.path());
  dir.Write("text.xml",
            "<ClassArray.TextItem>\n <TextItem>\n  <ID>RESIZING_OBJ</ID>\n  <Text>Changing the texture size...</Text>\n"
            " </TextItem>\n</ClassArray.TextItem>\n");
  ClearLocalTexts();
  InstallPaintingServices();
  EXPECT_STREQ(GetModelHost().GetLocalText("RESIZING_OBJ"), "Changing the texture size...");
  EXPECT_STREQ(GetModelHost().GetLocalText("#as it stands"), "as it stands");
  EXPECT_STREQ(GetModelHost().GetLocalText("NO_SUCH_KEY"), "NO_SUCH_KEY");
  ClearLocalTexts();
}

}  // namespace
