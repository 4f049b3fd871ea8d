// Exported maps and meshes read back by independent readers: the TIFF tools, ImageMagick and assimp.
// A reader tool that is not installed skips its test.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "app_options/OptionsShell.h"
#include "app_options/EdgeFill.h"
#include "export/DisplacementMaps.h"
#include "export/ExportDriver.h"
#include "model/LayerDisplacements.h"
#include "model/ModelFixtures.h"
#include "model/PolyMesh.h"
#include "platform/win/MessageBox.h"
#include "support/GlRenderFixture.h"
#include "support/TestSupport.h"

using namespace model_test;

namespace {
// Answers Ok, after `edit` changed the options.
class AcceptingShell : public OptionsShell {
 public:
  int ShowModalDialog(const char*, const char*, const std::vector<std::string>&, int, BaseClass* object) override {
    // The cast is unchecked, so this shell suits dialogs whose object is an ExportOpt. With a null
    // object or an empty edit nothing is changed, and the dialog still counts as accepted.
    if (object && edit) edit(static_cast<ExportOpt&>(*object));
    return 1;
  }
  std::function<void(ExportOpt&)> edit;
};

using testing_support::HaveTool;
using testing_support::RunTool;

// Tag numbers listed by tiffdump ("ImageWidth (256) SHORT (3) 1<16>").
std::set<int> DumpedTags(const std::string& dump) {
  std::set<int> tags;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) {
    // The first " (" follows the tag's name, so the sample line above gives 256 and not the 3 of
    // SHORT (3).
    const size_t open = line.find(" (");
    if (open == std::string::npos || line.rfind("Directory", 0) == 0 || line.rfind("Magic", 0) == 0) continue;
    int tag = 0;
    // Text without a number after the parenthesis makes sscanf return 0, and the line is dropped.
    if (std::sscanf(line.c_str() + open, " (%d)", &tag) == 1) tags.insert(tag);
  }
  return tags;
}

// Sets the process-wide export switches and the options shell before each test and puts fixed
// values back afterwards, so a test that stops at an ASSERT does not pass its settings on.
class OutsideReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    render_test::StartedRenderSystem();
    data = std::make_unique<render_test::ScratchData>();
    SetOptionsShell(&shell);
    GetExportOptions().SetDefaults();
    // Empties the list of recorded message boxes, so a later check for none covers this test's
    // export alone.
    platform::TakeShownMessageBoxes();
    UseSourceUV = false;
    ReuseEdgeFillAnswer = true;
    EdgeFillAnswer = true;
  }
  void TearDown() override {
    ReuseEdgeFillAnswer = false;
    SuppressDisplacementMessages = false;
    // The shell is a member of the fixture, so the global pointer has to be cleared before the
    // fixture is destroyed.
    SetOptionsShell(nullptr);
    UseSourceUV = true;
  }
  // Two quads stacked along v, material "skin", a 16 x 16 texture; the upper quad (v 0.5..1) is painted
  // `upper`, the lower one `lower`; every sample displaced by `relief` along +z on layer 1.
  static void MakeModel(PolyMesh& m, uint32_t upper, uint32_t lower, float relief) {
    Build(m, MakeSheet(1, 2), "sheet");
    m.ComputeVertexNormals();
    // One original position per vertex, in vertex order, taken before any displacement is set.
    for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) m.OrigPositions.Add(m.Vertices[i].Pos);
    m.RenderTexW = m.RenderTexH = 16;
    m.BuildTexelGrids(8, false);
    // The new material must be the sole element, since the faces below refer to it as index 0.
    m.Materials.DeleteElements();
    auto* mat = new OneMaterial;
    mat->Name = "skin";
    mat->rtSizeX = mat->rtSizeY = 16;
    m.Materials.Add(mat);
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      FaceRecord& r = m.FaceRecords[f];
      r.Material = 0;
      // Each quad lies wholly on one side of y = 1, so its first sample decides for the whole
      // grid.
      const bool top = r.Samples[0].Pos.y >= 1.0f;
      FaceLayerRef* L = m.GetFaceLayerData(f, 1, true);
      for (int i = 0; i < r.GridW * r.GridH; ++i) {
        r.Samples[i].Color = top ? upper : lower;
        r.Samples[i].Alpha = 1;
        SplitBaseNormals(r)[i] = Vector3D(0, 0, 1);
        SetDisplacementAt(r, *L, i, Vector3D(0, 0, relief));
      }
    }
    // Selects the layer that received the relief above; the two IDs have to agree.
    m.CurrentLayerID = 1;
  }
  AcceptingShell shell;
  std::unique_ptr<render_test::ScratchData> data;
};

// "w h depth" and the pixel at (x, y), row 0 at the top, as ImageMagick reports them. ImageMagick keeps a
// TGA's rows in stored order and only notes the origin corner: -auto-orient turns them upright.
std::string Identify(const std::string& file) { return RunTool("identify -format '%w %h %z' '" + file + "'"); }
// The colour comes back as hex digits, six or, with alpha, eight. The path stands in single quotes
// on a command line, so it must not contain one itself.
std::string PixelHex(const std::string& file, int x, int y) {
  return RunTool("convert '" + file + "' -auto-orient -format '%[hex:p{" + std::to_string(x) + "," + std::to_string(y) + "}]' info:");
}
}  // namespace

TEST_F(OutsideReaders, TiffToolsSeeEveryTagAsWritten) {
  if (!HaveTool("tiffinfo") || !HaveTool("tiffdump")) GTEST_SKIP() << "libtiff tools not installed";
  struct Case {
    const char* file;
    const char* bits;
    bool floating;
  } cases[] = {{"d16.tif", "16", false}, {"d32.tiff", "32", true}};
  // Both passes make the same call and differ in the path alone, so the file name has to select
  // the sample format: 16 bits for d16.tif, 32-bit floating point for d32.tiff.
  for (const Case& c : cases) {
    PolyMesh m;
    MakeModel(m, 0xFF204060u, 0xFF204060u, 0.5f);
    const std::string path = (data->root / c.file);
    SuppressDisplacementMessages = true;
    ASSERT_GT(SaveLayerDisplacement(m, path.c_str(), false), 0.0f) << c.file;
    const std::string info = RunTool("tiffinfo '" + path + "' 2>&1");
    for (const std::string& want :
         {std::string("Image Width: 16 Image Length: 16"), "Bits/Sample: " + std::string(c.bits),
          std::string("Compression Scheme: None"), std::string("Photometric Interpretation: min-is-black"),
          std::string("Samples/Pixel: 1"), std::string("Rows/Strip: 1"),
          std::string("Planar Configuration: single image plane")})
      EXPECT_NE(info.find(want), std::string::npos) << c.file << " lacks \"" << want << "\" in\n" << info;
    // Compares two booleans: the text must appear for the 32-bit file and must be missing for the
    // 16-bit one.
    EXPECT_EQ(info.find("IEEE floating point") != std::string::npos, c.floating) << info;
    // The command joined standard error to the output, so a warning printed there is caught too.
    EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
    // Exactly the tags the writer sets, plus the strip tables libtiff adds.
    std::set<int> expected = {256, 257, 258, 259, 262, 273, 277, 278, 279, 284};
    // Tag 339 is SampleFormat. Its default in TIFF is unsigned integer, so the 16-bit file can do
    // without it and the floating-point file cannot.
    if (c.floating) expected.insert(339);
    EXPECT_EQ(DumpedTags(RunTool("tiffdump '" + path + "' 2>&1")), expected) << c.file;
  }
}

TEST_F(OutsideReaders, ImageMagickSeesEachMapWithVOneOnTop) {
  if (!HaveTool("identify") || !HaveTool("convert")) GTEST_SKIP() << "ImageMagick not installed";
  PolyMesh m;
  // The low three bytes become the colour map and the top byte the specular grey: 0x4000FF00 gives
  // 00FF00 and 404040 for the upper quad, 0xC0FF0000 gives FF0000 and C0C0C0 for the lower.
  MakeModel(m, 0x4000FF00u, 0xC0FF0000u, 0.0f);
  // shell.edit is still empty here, so a dialog is accepted with the default options.
  ASSERT_TRUE(ExportModel(m, (data->root / "head.obj").c_str()));
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
  const std::string dir = data->root / "";
  struct Case {
    const char* file;
    const char* top;     // the pixel at (8, 2) as #RRGGBB[AA]
    const char* bottom;  // the pixel at (8, 13)
  } cases[] = {{"head_skin_color.tga", "00FF00", "FF0000"},
               {"head_skin_specular.bmp", "404040", "C0C0C0"},
               {"head_skin_nmap.bmp", nullptr, nullptr}};
  for (const Case& c : cases) {
    const std::string file = dir + c.file;
    ASSERT_TRUE(std::filesystem::exists(file)) << c.file;
    EXPECT_EQ(Identify(file), "16 16 8") << c.file;
    // A null top marks the normal map, which is compared with a tolerance instead of as exact
    // text.
    if (!c.top) {
      // A flat sheet: the normal points straight out of the surface in both halves.
      for (int y : {2, 13}) {
        unsigned r = 0, g = 0, b = 0;
        // A component from -1 to 1 is stored as a byte from 0 to 255, so (0, 0, 1) comes out near
        // (128, 128, 255); the tolerance of 2 allows for rounding.
        ASSERT_EQ(std::sscanf(PixelHex(file, 8, y).c_str(), "%02X%02X%02X", &r, &g, &b), 3) << c.file;
        EXPECT_NEAR(int(r), 128, 2);
        EXPECT_NEAR(int(g), 128, 2);
        EXPECT_GE(b, 253u);
      }
      continue;
    }
    // Rows 0 to 7 show the upper quad and rows 8 to 15 the lower, so y = 2 and y = 13 stay clear
    // of the seam. Six digits are compared because an alpha pair may follow.
    EXPECT_EQ(PixelHex(file, 8, 2).substr(0, 6), c.top) << c.file;
    EXPECT_EQ(PixelHex(file, 8, 13).substr(0, 6), c.bottom) << c.file;
  }
}

TEST_F(OutsideReaders, AssimpReadsEachExportedMesh) {
  // Two quads at low resolution; the maps each format's material carries, all files beside the mesh.
  struct Case {
    const char* file;
    std::set<std::string> maps;
  } cases[] = {{"head.obj", {"head_skin_color.tga"}}, {"head.lwo", {"head_skin_color.tga", "head_skin_specular.bmp"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PolyMesh m;
    MakeModel(m, 0xFF204060u, 0xFF204060u, 0.0f);
    // The options are global and edit changes them, so without this the second format would start
    // from the first one's settings.
    GetExportOptions().SetDefaults();
    shell.edit = [](ExportOpt& o) {
      o.ExportResolution = 0;
      o.ExportBump = true;
    };
    const std::string path = data->root / c.file;
    ASSERT_TRUE(ExportModel(m, path.c_str()));
    Assimp::Importer importer;
    // Flags of 0 ask for no post-processing: assimp neither triangulates nor joins equal corners,
    // which the counts of 2 quads and 8 vertices rely on. The importer owns the scene, so the
    // scene is valid only while the importer lives.
    const aiScene* scene = importer.ReadFile(path, 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    // The totals run over all meshes, so they hold however the reader divides the sheet.
    unsigned faces = 0, quads = 0, vertices = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
      const aiMesh* mesh = scene->mMeshes[i];
      faces += mesh->mNumFaces;
      vertices += mesh->mNumVertices;
      for (unsigned f = 0; f < mesh->mNumFaces; ++f) quads += mesh->mFaces[f].mNumIndices == 4;
    }
    EXPECT_EQ(faces, 2u);
    EXPECT_EQ(quads, 2u) << "quads keep four corners";
    EXPECT_EQ(vertices, 8u);  // the reader gives each face its own corners
    int skins = 0;
    for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
      const aiMaterial* mat = scene->mMaterials[i];
      aiString name;
      mat->Get(AI_MATKEY_NAME, name);
      // Other materials the reader may list, such as a default one, are passed over.
      if (std::string(name.C_Str()) != "skin") continue;
      ++skins;
      std::set<std::string> named;
      // Searches the texture types from diffuse to unknown, because the type a map is filed under
      // may differ between formats. The set counts a map once even if several types name it.
      for (int type = aiTextureType_DIFFUSE; type <= aiTextureType_UNKNOWN; ++type)
        for (unsigned k = 0; k < mat->GetTextureCount(aiTextureType(type)); ++k) {
          aiString tex;
          ASSERT_EQ(mat->GetTexture(aiTextureType(type), k, &tex), AI_SUCCESS);
          std::filesystem::path map(tex.C_Str());
          named.insert(map.filename().string());
          // A relative name is resolved against the mesh's folder, not the test's working
          // directory.
          if (map.is_relative()) map = std::filesystem::path(data->root / "") / map;
          EXPECT_TRUE(std::filesystem::exists(map)) << map;
        }
      // The sets must be equal, so an extra map fails just as a missing one does.
      EXPECT_EQ(named, c.maps);
    }
    EXPECT_EQ(skins, 1);
  }
}
