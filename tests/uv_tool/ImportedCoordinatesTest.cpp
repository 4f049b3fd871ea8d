// The corners' imported texture coordinates (the second pair of a document's corner, what the exports
// write when they follow the imported layout) through every step that makes, copies, reorders or drops
// corners. The import's repack lays the islands out anew and keeps the coordinates the file had as the
// imported pair, so after it the two pairs differ; the unwrap and the layout's apply make the new layout the
// imported one too. What is compared is what the user gets: the document's bytes, the document read back
// and written again, and the meshes the exports write from the imported pair (the OBJ writers, the mesh
// writer at both resolutions). The expected values are the 64-bit FNV-1a hashes and sizes these models have
// always given, from the time each corner held its imported pair in its own record. The pairs are held
// beside the corners only while one differs from its corner's own coordinates: that is checked too.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "app_services/TexImage.h"
#include "export/ExportDriver.h"
#include "export/ObjExport.h"
#include "model/SurfaceFixtures.h"
#include "tools/UndoFixtures.h"
#include "uv_tool/UnWrapper.h"
#include "uv_tool/UvFixtures.h"
#include "uv_tool/UvMapTool.h"
#include "uv_tool/UvMapper.h"

// A namespace of its own: the suite's files compile in batches, beside helpers of the same names.
namespace imported_coordinates_test {

using model_test::BuildImportedSheet;
using model_test::BumpySheet;
using model_test::DocumentBytes;
using model_test::Fnv1a64;

uint64_t FileHash(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_FALSE(bytes.empty()) << path;
  return Fnv1a64(bytes.data(), bytes.size());
}

// Answers every modal dialog with its first button; the export's options dialog writes no map and takes
// the resolution asked for.
class ExportShell : public OptionsShell {
 public:
  int ShowModalDialog(const char*, const char*, const std::vector<std::string>&, int, BaseClass* object) override {
    if (auto* o = dynamic_cast<ExportOpt*>(object)) {
      o->ExportColor = o->ExportSpecular = o->ExportNormalmap = o->ExportBump = false;
      o->ExportResolution = resolution;
    }
    return 1;
  }
  int32_t resolution = 0;
};

// The meshes the exports write from the imported coordinates, as one hash: the plain and the refined OBJ,
// and the mesh writer's LWO of the imported polygons and of the faces.
uint64_t ExportsHash(PolyMesh& m, ExportShell& shell) {
  // The OBJ writers answer false here: the texture maps they write beside the mesh need the render
  // system, which this suite does not start. The mesh text is written whole all the same.
  uint64_t h = 0;
  WriteObj(m, "plain.obj", true, false);
  h ^= FileHash("plain.obj");
  ExportObj(m, "refined.obj", 1, true);
  h = h * 31 + FileHash("refined.obj");
  UseSourceUV = true;
  for (int32_t resolution : {0, 1}) {
    shell.resolution = resolution;
    EXPECT_TRUE(ExportModel(m, "mesh.lwo"));
    h = h * 31 + FileHash("mesh.lwo");
  }
  return h;
}


void Refine(PolyMesh& m) { model_test::RefineImportedSheet(m); }
void Repack(PolyMesh& m) {
  ClusterSet set;
  EXPECT_TRUE(set.BuildAndPack(m, true));
}
// An 8 x 8 texture of distinct opaque colours.
void MakeTexture(TexImage& image) {
  image.Free();
  image.Width = image.Height = 8;
  image.Pixels = new uint32_t[64];
  for (uint32_t k = 0; k < 64; ++k) image.Pixels[k] = 0xFF000000u | (k * 0x030507u);
}
// The refinement with the texture on the sheet's materials: the grids' second layer takes it at the
// imported coordinates.
void RefineTextured(PolyMesh& m) {
  TexImage image;
  MakeTexture(image);
  for (int32_t i = 0; i < m.Materials.GetAmount(); ++i) m.Materials.Values[i]->Image = &image;
  Refine(m);
  for (int32_t i = 0; i < m.Materials.GetAmount(); ++i) m.Materials.Values[i]->Image = nullptr;
}

struct CoordinateCase {
  const char* name;
  void (*steps)(PolyMesh& m);  // on the imported sheet
  bool held;                   // imported pairs held apart from the corners' own after the steps
  int64_t size;
  uint64_t document, exports;
};

class ImportedCoordinates : public uv_test::UvStepsFixture<ExportShell>,
                            public ::testing::WithParamInterface<CoordinateCase> {
 protected:
  void TearDown() override {
    UseSourceUV = true;
    UvStepsFixture::TearDown();
  }
};

// Imported pairs that differ from the corners' own coordinates in their bits only (a negative zero, a NaN
// of another payload) are held and written back as they were read.
TEST_F(ImportedCoordinates, PairsThatDifferInTheirBitsOnlyAreKept) {
  PolyMesh& m = GetPolyMesh();
  BuildImportedSheet(m);
  Refine(m);
  ASSERT_FALSE(m.Corners.HasOrigs());
  int32_t zero = -1;
  for (int32_t c = 0; c < m.Corners.GetAmount() && zero < 0; ++c)
    if (std::bit_cast<uint32_t>(m.Corners[c].U) == 0) zero = c;
  ASSERT_GE(zero, 0);
  const int32_t last = m.Corners.GetAmount() - 1;
  const float nan = std::bit_cast<float>(0x7fc00001u), otherNan = std::bit_cast<float>(0x7fc00002u);
  m.Corners[last].V = nan;
  m.Corners.SetOrig(last, CornerUV{m.Corners[last].U, nan});
  EXPECT_FALSE(m.Corners.HasOrigs());  // the same bits
  m.Corners.SetOrig(last, CornerUV{m.Corners[last].U, otherNan});
  m.Corners.SetOrig(zero, CornerUV{-0.0f, m.Corners[zero].V});
  ASSERT_TRUE(m.Corners.HasOrigs());
  const std::vector<uint8_t> doc = DocumentBytes(m);

  PolyMesh back;
  std::string error;
  ASSERT_TRUE(back.ReadDocument(doc.data(), int64_t(doc.size()), "sheet.mvn", &error, nullptr)) << error;
  ASSERT_TRUE(back.Corners.HasOrigs());
  EXPECT_EQ(std::bit_cast<uint32_t>(back.Corners.OrigOf(zero).U), 0x80000000u);
  EXPECT_EQ(std::bit_cast<uint32_t>(back.Corners.OrigOf(last).V), 0x7fc00002u);
  EXPECT_EQ(std::bit_cast<uint32_t>(back.Corners[last].V), 0x7fc00001u);
  EXPECT_EQ(DocumentBytes(back), doc);
}


TEST_P(ImportedCoordinates, DocumentAndExportsKeepTheirBytes) {
  const CoordinateCase& c = GetParam();
  PolyMesh& m = GetPolyMesh();
  BuildImportedSheet(m);
  c.steps(m);
  EXPECT_EQ(m.Corners.HasOrigs(), c.held);
  ASSERT_TRUE(!m.Corners.HasOrigs() || m.Corners.Origs.GetAmount() == m.Corners.GetAmount());
  const std::vector<uint8_t> doc = DocumentBytes(m);
  EXPECT_EQ(int64_t(doc.size()), c.size);
  EXPECT_EQ(Fnv1a64(doc.data(), doc.size()), c.document) << std::hex << "0x" << Fnv1a64(doc.data(), doc.size());
  const uint64_t exports = ExportsHash(m, shell);
  EXPECT_EQ(exports, c.exports) << std::hex << "0x" << exports;

  // Read back: the same coordinates, the same bytes written again and the same exports.
  PolyMesh back;
  std::string error;
  ASSERT_TRUE(back.ReadDocument(doc.data(), int64_t(doc.size()), "sheet.mvn", &error, nullptr)) << error;
  EXPECT_EQ(back.Corners.HasOrigs(), c.held);
  EXPECT_EQ(DocumentBytes(back), doc);
  EXPECT_EQ(ExportsHash(back, shell), c.exports);
}

const CoordinateCase kCoordinateCases[] = {
    {"Imported", [](PolyMesh& m) { Refine(m); }, false, 47255, 0xe9002818e86ca086ull, 0x1baa21491ecfeb79ull},
    {"Repacked",
     [](PolyMesh& m) {
       Repack(m);
       Refine(m);
     },
     true, 47255, 0x3f94ec7545a580bbull, 0x1baa21491ecfeb79ull},
    {"RepackedAndTextured",
     [](PolyMesh& m) {
       Repack(m);
       RefineTextured(m);
     },
     true, 66647, 0x9ca6467b613f5506ull, 0x1baa21491ecfeb79ull},
    // The texture painted into the base layer along the imported coordinates.
    {"RepackedThenColourImported",
     [](PolyMesh& m) {
       Repack(m);
       Refine(m);
       TexImage image;
       MakeTexture(image);
       m.CurrentLayerID = 0;
       m.CurrentMaterial = 0;
       m.ImportColorImage(image, true);
     },
     true, 47255, 0x33d5f857bed8f91dull, 0x1baa21491ecfeb79ull},
    // Every corner made anew, each keeping its imported pair.
    {"RepackedThenSmoothGroupsBuilt",
     [](PolyMesh& m) {
       Repack(m);
       m.BuildSmoothGroups(20.0f);
       Refine(m);
     },
     true, 47627, 0x28c4e9cfabeaed9dull, 0xa26d4c7c2d7906b6ull},
    // New corners between and amid the old ones, their imported pairs blended as their own are.
    {"RepackedThenSubdividedTwice",
     [](PolyMesh& m) {
       Repack(m);
       Refine(m);
       model_test::SubdividePass(m);
       m.ComputeSideMasks();
       m.BuildTexelGrids(1200, false);
     },
     true, 70517, 0xfa425445444fa30bull, 0x5c24a9e6aad17308ull},
    {"RepackedThenTessellated",
     [](PolyMesh& m) {
       Repack(m);
       Refine(m);
       m.BuildTopology(0.4f, false);
       m.BuildTexelGrids(1200, false);
     },
     true, 86309, 0xb5e4521076762f53ull, 0x51cb8f9883fa82a4ull},
    // The new coordinates written over the corners: each copy keeps the imported pair of its corner.
    {"RepackedThenCoordinatesWritten",
     [](PolyMesh& m) {
       Repack(m);
       UvMapper mapper;
       mapper.BuildFromModel(m);
       mapper.AutoEdges();
       mapper.Seams.Clear();
       mapper.ProjectionUnwrap();
       mapper.WriteUVsToModel(m);
       Refine(m);
     },
     true, 47255, 0x2030e53b42623632ull, 0x1baa21491ecfeb79ull},
    // The unwrap makes its layout the imported one.
    {"RepackedThenUnwrapped",
     [](PolyMesh& m) {
       Repack(m);
       AutoUnwrapModel(m, false);
       Refine(m);
     },
     false, 47255, 0x3d98185cbb8d1ccaull, 0xa657583d4169a224ull},
    {"Unwrapped",
     [](PolyMesh& m) {
       AutoUnwrapModel(m, false);
       Refine(m);
     },
     false, 47255, 0x3d98185cbb8d1ccaull, 0xa657583d4169a224ull},
    // The texture layout tool's apply makes its layout the imported one.
    {"RepackedThenUvApplied",
     [](PolyMesh& m) {
       Repack(m);
       Refine(m);
       UV_map_Tool& tool = UV_map_Tool::Instance;
       tool.Activate();
       UnwrapCommand(&tool);
       ApplyUVCommand(&tool);
     },
     false, 47257, 0x27f7fb84882eb669ull, 0x714d1edd655e0a9full},
};
INSTANTIATE_TEST_SUITE_P(Sheet, ImportedCoordinates, ::testing::ValuesIn(kCoordinateCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace imported_coordinates_test
