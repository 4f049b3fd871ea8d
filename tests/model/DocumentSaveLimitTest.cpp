// A save that crosses the process's file-size limit: the write fails, the program lives on and says the
// document was not saved, as for a full disk; the document on the disk and the unsaved state stay.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "model/SurfaceFixtures.h"
#include "platform/win/MessageBox.h"
#include "platform/win/ReplacementFile.h"
#include "support/TestSupport.h"

namespace {

using testing_support::ScratchDir;

TEST(DocumentSaveLimit, AFileSizeLimitIsReportedLikeAFullDisk) {
  ScratchDir dir;
  model_test::ScopedSurfaceHost host;
  PolyMesh& m = GetPolyMesh();
  model_test::BuildPaintedSheet(m, 4, 4, 4000);
  const std::string path = dir / "doc.mvn";
  ASSERT_TRUE(m.SaveDocument(path.c_str()));
  const std::string original = dir.Read("doc.mvn");
  ASSERT_GT(original.size(), 8192u);
  platform::TakeShownMessageBoxes();

  EXPECT_EXIT(
      {
        platform::IgnoreFileSizeLimitSignal();
        if (!platform::SetFileSizeLimit(4096)) std::_Exit(2);
        host.host.SetDocumentModified(true);
        const bool saved = m.SaveDocument(path.c_str());
        const auto shown = platform::TakeShownMessageBoxes();
        const bool told = shown.size() == 1 &&
                          shown[0].text == "The document could not be saved: writing the file failed.";
        std::_Exit(!saved && told && host.host.IsDocumentModified() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(dir.Read("doc.mvn"), original);
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u) << "no temporary file is left";
  m.Clear(false);
}

}  // namespace
