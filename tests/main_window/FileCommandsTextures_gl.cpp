// The texture commands with the render system of the real window: the file written has the format of the
// chosen extension, and a batch over several materials asks the texture-edge question once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "app_options/AppOptions.h"
#include "app_options/EdgeFill.h"
#include "export/ExportDriver.h"
#include "export/ObjExport.h"
#include "export/TextureMaps.h"
#include "main_window/MainWindowShared.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "platform/win/MessageBox.h"
#include "support/TestSupport.h"
#include "ui/DialogWindowFixture.h"
#include "main_window/FileCommands.h"
#include "widgets/FileDialog.h"

namespace {

namespace fs = std::filesystem;

// Stands in for the file dialog. The backend is installed as a plain function pointer, so the path
// to return has to live in a static member. It keeps its value from one test to the next, so a
// test that opens a dialog sets it first.
struct OneAnswer {
  static inline std::string answer;
  static bool Show(const FileDialogRequest&, std::string* chosen) {
    // An empty answer acts as a dialog closed without a choice, and chosen is left untouched.
    if (answer.empty()) return false;
    *chosen = answer;
    return true;
  }
};

// Imports a small two-material model for each test and puts the process-wide settings it saved
// back afterwards.
class TextureCommands : public DialogWindowTest {
 protected:
  void SetUp() override {
    DialogWindowTest::SetUp();
    // A skip in the base SetUp leaves only that function, so it has to be checked here before
    // going on.
    if (IsSkipped()) return;
    SetFileDialogBackend(&OneAnswer::Show);
    // Taking the list empties it, so messages left from earlier do not count in the tests' checks.
    platform::TakeShownMessageBoxes();
    savedMode = AppOptions::FILL_BORDERS_MODE;
    // One texture for the whole model: no material question comes between the command and its file.
    savedSourceUV = UseSourceUV;
    UseSourceUV = false;
    ImportOptionDefaults() = ImportOptions();
    ImportOptionDefaults().MeshResolution = 0.01f;
    // Two unit squares share the edge between vertices 2 and 5, one square per material. Material
    // a covers u from 0 to 0.5 and b covers 0.5 to 1, so their areas in the texture do not
    // overlap.
    dir.Write("sheet.obj",
              "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\n"
              "vt 0 0\nvt 0.5 0\nvt 1 0\nvt 0 1\nvt 0.5 1\nvt 1 1\n"
              "usemtl a\nf 1/1 2/2 5/5 4/4\nusemtl b\nf 2/2 3/3 6/6 5/5\n");
    // A failed import ends SetUp and the test body is not run. TearDown still runs, and by now the
    // saved values it restores have been stored.
    ASSERT_TRUE(GetPolyMesh().ImportMesh((dir / "sheet.obj").c_str()));
    GetPolyMesh().RenderTexW = GetPolyMesh().RenderTexH = 64;
  }
  void TearDown() override {
    SetFileDialogBackend(nullptr);
    AppOptions::FILL_BORDERS_MODE = savedMode;
    UseSourceUV = savedSourceUV;
    platform::ClearMessageBoxAnswers();
    platform::TakeShownMessageBoxes();
    GetPolyMesh().Clear(false);
    DialogWindowTest::TearDown();
  }
  std::string Head(const std::string& path, size_t n) { return testing_support::ReadWholeFile(path).substr(0, n); }

  testing_support::ScratchDir dir;
  int savedMode = 0;
  bool savedSourceUV = true;
};

TEST_F(TextureCommands, TheSavedFileHasTheFormatOfItsExtension) {
  AppOptions::FILL_BORDERS_MODE = 2;  // no edge question
  PenInterface* pi = GetPenInterface();
  struct Case {
    const char* name;
    bool (PenInterface::*command)();
    const char* file;
    // The bytes expected in the file, starting at offset at.
    std::string magic;
    size_t at;
  } cases[] = {
      {"colour as PNG", &PenInterface::SaveTextureCommand, "color.png", "\x89PNG", 0},
      {"colour as DDS", &PenInterface::SaveTextureCommand, "color.dds", "DDS ", 0},
      {"specular as PNG", &PenInterface::SaveSpecularCommand, "spec.png", "\x89PNG", 0},
      {"normals as DDS", &PenInterface::SaveNormalMapCommand, "normals.dds", "DDS ", 0},
      // TGA: image type 2 (uncompressed true colour) at byte 2.
      {"colour as TGA", &PenInterface::SaveTextureCommand, "color.tga", std::string("\x02", 1), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneAnswer::answer = dir / c.file;
    // The commands return false here even though they write the file, so success is judged by the
    // file itself.
    EXPECT_FALSE((pi->*c.command)());
    ASSERT_TRUE(fs::exists(dir / c.file));
    // For the TGA case this reads 2 + 1 = 3 bytes and drops the first 2, leaving the single type
    // byte to compare.
    EXPECT_EQ(Head(dir / c.file, c.at + c.magic.size()).substr(c.at), c.magic);
  }
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
}

// The maps made against a reference mesh (the imported polygons or the refined faces) read an opened
// model's flat corner lists as they are: the lists stay flat, and the files are those made from the table.
TEST_F(TextureCommands, ReferenceMapsReadFlatCornerListsAsTheTable) {
  AppOptions::FILL_BORDERS_MODE = 2;  // no edge question
  PolyMesh& m = GetPolyMesh();
  ASSERT_TRUE(m.Faces.IsFlat() && m.PolyCorners.IsFlat()) << "an opened model";
  PenInterface* pi = GetPenInterface();
  struct Case {
    const char* name;
    bool (PenInterface::*command)();
  } cases[] = {{"tangent_low", &PenInterface::SaveLowPolyTangentCommand},
               {"tangent_mid", &PenInterface::SaveMidPolyTangentCommand},
               {"height_low", &PenInterface::SaveLowPolyHeightCommand},
               {"height_mid", &PenInterface::SaveMidPolyHeightCommand}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneAnswer::answer = dir / (std::string("flat_") + c.name + ".tga");
    EXPECT_FALSE((pi->*c.command)());
    // Checked after every command, because one that switched the storage would leave the later
    // ones running on tables.
    EXPECT_TRUE(m.Faces.IsFlat());
    EXPECT_TRUE(m.PolyCorners.IsFlat());
  }
  // Called for the side effect of switching the storage. The second pass then differs from the
  // first only in how the corner lists are held.
  m.Faces.Table();
  m.PolyCorners.Table();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneAnswer::answer = dir / (std::string("table_") + c.name + ".tga");
    EXPECT_FALSE((pi->*c.command)());
    const std::string flat = testing_support::ReadWholeFile(dir / (std::string("flat_") + c.name + ".tga"));
    // A TGA header takes 18 bytes, so a larger file holds more than its header. This also keeps
    // two empty reads from passing as equal.
    EXPECT_GT(flat.size(), 18u);
    // Compared inside EXPECT_TRUE so that a failure does not print the binary contents.
    EXPECT_TRUE(flat == testing_support::ReadWholeFile(OneAnswer::answer));
  }
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
}

TEST_F(TextureCommands, ABatchAsksTheEdgeQuestionOnce) {
  PolyMesh& m = GetPolyMesh();
  // With a single material, one question would prove nothing about the batch.
  ASSERT_GE(m.Materials.GetAmount(), 2);
  for (int i = 0; i < m.Materials.GetAmount(); ++i) m.Materials[i]->TexName = "t.png";
  AppOptions::FILL_BORDERS_MODE = 0;  // ask
  // More answers than the one expected, so a repeated question would still be answered and show up
  // in the count below. TearDown clears the unused ones.
  for (int i = 0; i < 4; ++i) platform::QueueMessageBoxAnswer(IDYES);
  SaveFileDialog dialog;
  std::snprintf(dialog.FileName, sizeof dialog.FileName, "%s", (dir / "out.tga").c_str());
  m.CurrentMaterial = -2;
  // The lambda captures nothing, so it can be passed as a plain callback, and its context pointer
  // stays null.
  WriteFilePerMaterial(&dialog, true, [](const char* path, void*) { SaveColorTexture(GetPolyMesh(), path, true); },
                       nullptr);
  for (int i = 0; i < m.Materials.GetAmount(); ++i) {
    // The material's name goes between stem and extension: for a safe name of a, out.tga becomes
    // out_a.tga.
    const std::string name = std::string("out_") + SafeExportName(m.Materials[i]->Name.c_str()) + ".tga";
    EXPECT_TRUE(fs::exists(dir / name)) << name;
  }
  EXPECT_EQ(platform::TakeShownMessageBoxes().size(), 1u);
}

// An image that loads goes into the current layer: the document changes and nothing is reported.
TEST_F(TextureCommands, ALoadedImageColoursTheModel) {
  // Opaque red, with alpha in the top byte.
  std::vector<uint32_t> red(32 * 32, 0xFFFF0000u);
  ASSERT_TRUE(SaveArgbImage((dir / "red.png").c_str(), red.data(), 32, 32));
  // Serialises the whole document, so a change anywhere in what is stored shows up as different
  // bytes.
  auto bytes = [] {
    MemoryBinStream out;
    std::string error;
    EXPECT_TRUE(GetPolyMesh().WriteDocument(out, &error)) << error;
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.Size());
  };
  // Has to be taken before the command runs, as the model is changed in place.
  const std::vector<uint8_t> before = bytes();
  OneAnswer::answer = dir / "red.png";
  EXPECT_FALSE(GetPenInterface()->LoadTextureCommand());
  // Shows only that the document changed, not which colours it received.
  EXPECT_NE(bytes(), before);
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
}

}  // namespace
