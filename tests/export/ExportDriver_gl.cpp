// The export driver, displacement maps and patches on the OpenGL render system.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "comms/cIO.h"
#include "comms/cMesh.h"
#include "app_options/OptionsShell.h"
#include "app_options/EdgeFill.h"
#include "export/DisplacementMaps.h"
#include "export/ExportDriver.h"
#include "export/HeightMap.h"
#include "export/NormalMaps.h"
#include "export/TextureMaps.h"
#include "imagefiles/TiffImage.h"
#include "model/LayerDisplacements.h"
#include "model/ModelFixtures.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "platform/win/MessageBox.h"
#include "support/GlRenderFixture.h"
#include "support/MeshFiles.h"
#include "support/TestSupport.h"

using namespace model_test;

namespace {
// The dialog answers `answer` and records what it showed.
class FakeShell : public OptionsShell {
 public:
  int answer = 1;
  int calls = 0;
  int shownMembers = -1;
  int ShowModalDialog(const char*, const char*, const std::vector<std::string>& buttons, int,
                      BaseClass* object) override {
    ++calls;
    EXPECT_EQ(buttons, (std::vector<std::string>{"Ok", "Cancel"}));
    if (object) shownMembers = object->GetShownCount(AsData(object), 3);
    if (object && edit) edit(static_cast<ExportOpt&>(*object));
    return answer;
  }
  std::function<void(ExportOpt&)> edit;
};

class ExportDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    render_test::StartedRenderSystem();
    data = std::make_unique<render_test::ScratchData>();
    SetOptionsShell(&shell);
    GetExportOptions().SetDefaults();
    platform::TakeShownMessageBoxes();
    UseSourceUV = false;
  }
  void TearDown() override {
    SetOptionsShell(nullptr);
    UseSourceUV = true;
  }
  // One painted quad (0,0,0)-(1,1,0) with a material "skin" and a 16 x 16 texture.
  static void MakeModel(PolyMesh& m, int nx = 1) {
    Build(m, MakeSheet(nx, 1), "sheet");
    m.ComputeVertexNormals();
    for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) m.OrigPositions.Add(m.Vertices[i].Pos);
    m.RenderTexW = m.RenderTexH = 16;
    m.BuildTexelGrids(4 * nx, false);
    m.Materials.DeleteElements();
    auto* mat = new OneMaterial;
    mat->Name = "skin";
    mat->rtSizeX = mat->rtSizeY = 16;
    m.Materials.Add(mat);
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      m.FaceRecords[f].Material = 0;
      FaceRecord& r = m.FaceRecords[f];
      for (int i = 0; i < r.GridW * r.GridH; ++i) {
        r.Samples[i].Color = 0xFF204060u;
        r.Samples[i].Alpha = 1;
      }
    }
  }
  FakeShell shell;
  std::unique_ptr<render_test::ScratchData> data;
};
}  // namespace

TEST_F(ExportDriver, MembersShownFollowTheResolutionAndSourcePositions) {
  struct Case {
    int resolution;
    bool sourcePositions;
    int shown;
  } cases[] = {{1, false, 10}, {1, true, 10}, {0, true, 10}, {0, false, 11}};
  ExportOpt& o = GetExportOptions();
  for (const Case& c : cases) {
    o.ExportResolution = c.resolution;
    o.PickSourcePositions = c.sourcePositions;
    EXPECT_EQ(o.GetShownCount(AsData(&o), 3), c.shown) << c.resolution << " " << c.sourcePositions;
  }
}

TEST_F(ExportDriver, WritesMapsBesideTheMeshAndNamesThemInItsMaterial) {
  PolyMesh m;
  MakeModel(m);
  shell.edit = [](ExportOpt& o) {
    o.ExportBump = true;
    o.ExportResolution = 0;
  };
  std::filesystem::create_directories(data->root / "out");
  const std::string path = data->root / "out/head.lwo";
  ASSERT_TRUE(ExportModel(m, path.c_str()));
  const std::string dir = data->root / "out/";
  for (const char* f : {"head_skin_color.tga", "head_skin_specular.bmp", "head_skin_bump.tif", "head_skin_nmap.bmp"})
    EXPECT_TRUE(std::filesystem::exists(dir + f)) << f;
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
  std::unique_ptr<comms::cMesh> back(comms::cIO::LoadMesh(path.c_str()));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->Materials.count, 1);
  const comms::cMaterial& mat = back->Materials.items[0];
  EXPECT_EQ(std::string(mat.Name.c_str()), "skin");
  EXPECT_NE(std::string(mat.Textures[0].Name.c_str()).find("head_skin_color.tga"), std::string::npos);
  // Quads keep four corners; (x, y, z) is written as (x, z, y).
  ASSERT_GE(back->Polygons.count, 5);
  EXPECT_EQ(back->Polygons.items[0].Degree, 4);
  ASSERT_EQ(back->Positions.count, m.Vertices.GetAmount());
  for (int i = 0; i < back->Positions.count; ++i) {
    const auto& p = back->Positions.items[i];
    const Vector3D& q = m.Vertices[i].Pos;
    EXPECT_NEAR(p.x, q.x, 1e-5);
    EXPECT_NEAR(p.y, q.z, 1e-5);
    EXPECT_NEAR(p.z, q.y, 1e-5);
  }
}

// An exported OBJ read back names its colour map where the export wrote it, so the model opens again with
// its paint (the MTL names that map by full path).
TEST_F(ExportDriver, ExportedObjReadsBackItsColourMap) {
  PolyMesh m;
  MakeModel(m);
  std::filesystem::create_directories(data->root / "out dir");
  const std::string path = data->root / "out dir/head.obj";
  ASSERT_TRUE(ExportModel(m, path.c_str()));
  std::unique_ptr<comms::cMesh> back(comms::cIO::LoadMesh(path.c_str()));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->Materials.count, 1);
  const std::string colour = back->Materials.items[0].Textures[0].Name.c_str();
  EXPECT_EQ(colour, data->root / "out dir/head_skin_color.tga");
  EXPECT_TRUE(std::filesystem::exists(colour)) << colour;
}

// An opened model holds its corner lists flat. The export (imported polygons or refined faces, with its
// maps) reads them as they are and leaves them flat, and writes the same files as from the table.
TEST_F(ExportDriver, FlatCornerListsExportAsTheTableAndStayFlat) {
  namespace fs = std::filesystem;
  for (int resolution : {0, 1}) {
    SCOPED_TRACE(resolution);
    shell.edit = [resolution](ExportOpt& o) { o.ExportResolution = resolution; };
    PolyMesh m;
    MakeModel(m, 3);
    m.FreezeCornerLists();
    ASSERT_TRUE(m.Faces.IsFlat() && m.PolyCorners.IsFlat());
    const fs::path flat = data->root / ("flat" + std::to_string(resolution)),
                   table = data->root / ("table" + std::to_string(resolution));
    fs::create_directories(flat);
    fs::create_directories(table);
    ASSERT_TRUE(ExportModel(m, (flat / "head.obj").c_str()));
    EXPECT_TRUE(m.Faces.IsFlat());
    EXPECT_TRUE(m.PolyCorners.IsFlat());
    m.Faces.Table();
    m.PolyCorners.Table();
    ASSERT_TRUE(ExportModel(m, (table / "head.obj").c_str()));
    // The materials name their maps by path: the same names once the folder is the same.
    auto read = [&](const fs::path& path) {
      std::string bytes = testing_support::ReadWholeFile(path);
      const std::string folder = path.parent_path().string();
      for (size_t at; (at = bytes.find(folder)) != std::string::npos;) bytes.replace(at, folder.size(), "<folder>");
      return bytes;
    };
    int files = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(flat)) {
      ++files;
      EXPECT_TRUE(read(e.path()) == read(table / e.path().filename())) << e.path().filename();
    }
    EXPECT_GE(files, 3) << "the mesh, its materials and maps";
  }
}

TEST_F(ExportDriver, CancelWritesNothingAndOptionsRoundTrip) {
  PolyMesh m;
  MakeModel(m);
  const std::string path = data->root / "c.obj";
  shell.answer = 2;
  EXPECT_FALSE(ExportModel(m, path.c_str()));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(data->root / "Export.xml"));
  EXPECT_FALSE(std::filesystem::exists(data->root / "c_skin_color.tga"));
  // Ok with changed options writes them; they come back after a reset.
  shell.answer = 1;
  shell.edit = [](ExportOpt& o) {
    o.ColorFileExtension = 2;
    o.ExportSpecular = false;
    o.CreatePadding = false;
  };
  ASSERT_TRUE(ExportModel(m, path.c_str()));
  EXPECT_TRUE(std::filesystem::exists(data->root / "c_skin_color.png"));
  EXPECT_FALSE(std::filesystem::exists(data->root / "c_skin_specular.bmp"));
  GetExportOptions().SetDefaults();
  ASSERT_TRUE(GetExportOptions().LoadFromFile("Export.xml"));
  EXPECT_EQ(GetExportOptions().ColorFileExtension, 2);
  EXPECT_FALSE(GetExportOptions().ExportSpecular);
  EXPECT_FALSE(GetExportOptions().CreatePadding);
}

TEST_F(ExportDriver, EmptyModelIsReportedAndWritesNothing) {
  PolyMesh m;
  const std::string path = data->root / "e.obj";
  EXPECT_FALSE(ExportModel(m, path.c_str()));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(platform::TakeShownMessageBoxes().size(), 1u);
}

TEST_F(ExportDriver, DisplacementEncodingsOfExtremes) {
  // One face displaced by v everywhere along the base normal; a map whose values are all +M or all -M.
  struct Case {
    const char* file;
    int bits;  // 16, 32 or 8 (image)
    float v;
    float expected;  // the sample as the TIFF reader gives it (0..1)
  } cases[] = {{"a.tif", 16, 1, 1.0f},   {"b.TIF", 16, -1, 1.0f / 65535}, {"c.tiff", 32, 1, 1.0f},
               {"d.tiff", 32, -1, 0.0f}, {"e.tif", 16, 0, 32768.0f / 65535}, {"f.bmp", 8, 1, 0},
               {"g.bmp", 8, -1, 0},      {"maps.tiff/h.tif", 16, 1, 1.0f}, {"x.tif/k.bmp", 8, 1, 0}};
  ReuseEdgeFillAnswer = true;
  EdgeFillAnswer = true;
  for (const Case& c : cases) {
    PolyMesh m;
    MakeModel(m);
    FaceRecord& r = m.FaceRecords[0];
    FaceLayerRef* L = m.GetFaceLayerData(0, 1, true);
    for (int i = 0; i < r.GridW * r.GridH; ++i) {
      SplitBaseNormals(r)[i] = Vector3D(0, 0, 1);
      SetDisplacementAt(r, *L, i, Vector3D(0, 0, c.v));
    }
    m.CurrentLayerID = 1;
    const std::string path = data->root / c.file;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());  // only the name's extension counts
    SuppressDisplacementMessages = true;
    const float coef = SaveLayerDisplacement(m, path.c_str(), false);
    SuppressDisplacementMessages = false;
    EXPECT_FLOAT_EQ(coef, 1.0f) << c.file;  // |v| = 1, or 1 / scale for an all-zero map
    // No box for a TIFF during an export; the 8-bit layer saver always shows its coefficient.
    EXPECT_EQ(platform::TakeShownMessageBoxes().size(), c.bits == 8 ? 1u : 0u) << c.file;
    if (c.bits == 8) {
      EXPECT_TRUE(std::filesystem::exists(path));
      continue;
    }
    TiffImage t;
    ASSERT_TRUE(t.Read(path.c_str())) << c.file;
    EXPECT_EQ(t.GetBitsPerSample(), c.bits);
    EXPECT_NEAR(t.GetSample(8, 8, 0), c.expected, 1e-6) << c.file;
  }
  ReuseEdgeFillAnswer = false;
}

TEST_F(ExportDriver, OnlyLayerZeroVisibleGivesNeutralMapAndCoefficientOne) {
  PolyMesh m;
  MakeModel(m);
  const std::string path = data->root / "z.tif";
  ReuseEdgeFillAnswer = true;
  EdgeFillAnswer = true;
  SuppressDisplacementMessages = true;
  EXPECT_FLOAT_EQ(SaveDisplacementMap(m, path.c_str(), false), 1.0f);
  SuppressDisplacementMessages = false;
  ReuseEdgeFillAnswer = false;
  TiffImage t;
  ASSERT_TRUE(t.Read(path.c_str()));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_NEAR(t.GetSample(x, y, 0), 32768.0f / 65535, 1e-6);
}

TEST_F(ExportDriver, DeclinedEdgeFillStillLeavesNeutralTexels) {
  PolyMesh m;
  MakeModel(m);
  // Only the left half of the texture belongs to the face.
  for (int32_t c = 0; c < m.Corners.GetAmount(); ++c) m.Corners[c].U *= 0.5f;
  FaceLayerRef* L = m.GetFaceLayerData(0, 1, true);
  FaceRecord& r = m.FaceRecords[0];
  for (int i = 0; i < r.GridW * r.GridH; ++i) {
    SplitBaseNormals(r)[i] = Vector3D(0, 0, 1);
    SetDisplacementAt(r, *L, i, Vector3D(0, 0, 0.5f));
  }
  m.CurrentLayerID = 1;
  ReuseEdgeFillAnswer = true;
  EdgeFillAnswer = false;
  SuppressDisplacementMessages = true;
  const std::string path = data->root / "n.tif";
  EXPECT_GT(SaveLayerDisplacement(m, path.c_str(), false), 0.0f);
  SuppressDisplacementMessages = false;
  ReuseEdgeFillAnswer = false;
  TiffImage t;
  ASSERT_TRUE(t.Read(path.c_str()));
  for (int y = 0; y < 16; ++y) {
    const float far = t.GetSample(12, y, 0) * 65535;
    EXPECT_NEAR(far, 32768, 0.5) << y;  // never the key 1872
  }
}

TEST_F(ExportDriver, DisplacementSavedAndLoadedBack) {
  struct Case {
    const char* file;
    float v, tolerance;  // the 16-bit quantum; for the 8-bit image one step of the coefficient / 127
  } cases[] = {{"r.tif", 0.25f, 1e-4f},  {"s.tif", -0.25f, 1e-4f},        {"t.tiff", -0.25f, 1e-6f},
               {"u.bmp", 0.25f, 1e-6f}, {"w.bmp", -0.25f, 0.25f / 127}};
  for (const Case& c : cases) {
    PolyMesh m;
    MakeModel(m);
    FaceRecord& r = m.FaceRecords[0];
    FaceLayerRef* L = m.GetFaceLayerData(0, 1, true);
    for (int i = 0; i < 4; ++i) {
      SplitBaseNormals(r)[i] = Vector3D(0, 0, 1);
      SetDisplacementAt(r, *L, i, Vector3D(0, 0, c.v));
    }
    m.CurrentLayerID = 1;
    ReuseEdgeFillAnswer = true;
    EdgeFillAnswer = true;
    SuppressDisplacementMessages = true;
    const std::string path = data->root / c.file;
    const float coef = SaveLayerDisplacement(m, path.c_str(), false);
    SuppressDisplacementMessages = false;
    ReuseEdgeFillAnswer = false;
    platform::TakeShownMessageBoxes();
    ASSERT_FLOAT_EQ(coef, 0.25f) << c.file;
    for (int i = 0; i < 4; ++i) SetDisplacementAt(r, *L, i, Vector3D());
    // An image map is read as a texture: the resource manager searches while a folder is registered, as the
    // render system's start-up registers its own.
    IRM->RegisterPath("Textures", "Textures", 1);
    LoadDisplacementMap(m, c.file, coef, false);  // relative to the data folder, as textures are named
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(DisplacementAt(r, *L, i).z, c.v, c.tolerance) << c.file << " " << i;
  }
}

TEST_F(ExportDriver, FlatGridPatchDistancesEqualTheRelief) {
  PolyMesh m;
  MakeModel(m, 2);
  std::vector<Vector3D> positions;
  for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) positions.push_back(m.Vertices[i].Pos);
  for (int32_t f = 0; f < 2; ++f) {
    FaceRecord& r = m.FaceRecords[f];
    for (int i = 0; i < r.GridW * r.GridH; ++i) {
      SplitBaseNormals(r)[i] = Vector3D(0, 0, 1);
      r.Samples[i].Pos.z = 0.125f * float(i);
    }
  }
  ComputePatchDisplacement(m, positions);
  const auto& d = PatchDistances();
  ASSERT_EQ(d.size(), 2u);
  ReuseEdgeFillAnswer = true;
  EdgeFillAnswer = true;
  for (int32_t f = 0; f < 2; ++f)
    for (size_t i = 0; i < d[size_t(f)].size(); ++i) EXPECT_NEAR(std::fabs(d[size_t(f)][i]), 0.125f * float(i), 1e-4);
  // The map holds the distances; the coverage of the samples is kept.
  const float alpha = m.FaceRecords[0].Samples[0].Alpha;
  SuppressDisplacementMessages = true;
  EXPECT_GT(SavePatchDisplacementMap(m, (data->root / "p.tif").c_str(), false), 0.0f);
  SuppressDisplacementMessages = false;
  EXPECT_EQ(m.FaceRecords[0].Samples[0].Alpha, alpha);
}

TEST_F(ExportDriver, PlanarQuadFramesFollowTheTextureAxes) {
  PolyMesh m;
  MakeModel(m);
  RebuildCornerFrames(m, false);
  for (int32_t c = 0; c < 4; ++c) {
    const CornerFrame r = m.Corners.FrameOf(c);
    EXPECT_NEAR(r.Tangent.x, 1, 1e-4) << c;
    EXPECT_NEAR(r.Binormal.y, 1, 1e-4) << c;
  }
  // Exporting as many faces as the model keeps the sample frames off; the image has every texel set.
  std::vector<std::vector<int32_t>> same(1, {0, 1, 2, 3, 0});
  uint32_t* image = MakeNormalMapImage(m, same, false);
  ASSERT_NE(image, nullptr);
  EXPECT_FALSE(UseBaseNormal);
  for (int i = 0; i < 256; ++i) EXPECT_NE(image[i], kEmptyTexel) << i;
  delete[] image;
}

TEST(CoefficientTextTest, NumberReplacesThePlaceholderAndTheTextIsNoFormat) {
  struct Case {
    const char* text;
    float c;
    const char* out;
  } cases[] = {{"Coefficient: %f", 0.25f, "Coefficient: 0.250000"},
               {"Coefficient %.3f here", 2.0f, "Coefficient 2.000000 here"},
               {"%s %n %f", 1.0f, "%s %n 1.000000"},
               {"No number", 1.5f, "No number 1.500000"}};
  for (const Case& c : cases) EXPECT_EQ(FormatCoefficientText(c.text, c.c), c.out) << c.text;
}

TEST_F(ExportDriver, HeightMapAgainstTheBaseMesh) {
  struct Case {
    float relief;  // painted height of every sample over the flat base
    bool normalise;
    float expected;
  } cases[] = {{0.0f, false, 0.0f}, {0.5f, false, 0.5f}, {-0.2f, true, -1.0f}, {0.0f, true, 0.0f}};
  for (const Case& c : cases) {
    PolyMesh m;
    MakeModel(m);
    // The base is the imported quad itself (its corners), flat at z = 0 with normals +z.
    for (int32_t i = 0; i < m.Normals.GetAmount(); ++i) m.Normals[i] = Vector3D(0, 0, 1);
    for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) m.Vertices[i].Pos.z = 0;
    FaceRecord& r = m.FaceRecords[0];
    for (int i = 0; i < r.GridW * r.GridH; ++i) r.Samples[i].Pos.z = c.relief;
    std::vector<std::vector<int32_t>> base(1);
    ForEachOfKey(m.Faces, UniKey1(0u), [&](auto& el) {
      base[0].push_back(el.value);
      return true;
    });
    ReuseEdgeFillAnswer = true;
    EdgeFillAnswer = true;
    float* h = BakeHeightMap(m, base, c.normalise, false);
    ReuseEdgeFillAnswer = false;
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 256; ++i) EXPECT_NEAR(h[i], c.expected, 1e-5) << i << " relief " << c.relief;
    delete[] h;
  }
}

namespace {
// Every polygon's corners as (position, texture coordinate), in corner order.
using CornerList = std::vector<std::vector<std::array<float, 5>>>;
CornerList CornersOf(const comms::cMesh& mesh) {
  CornerList out;
  for (int h = 0; h < mesh.Polygons.count; h += mesh.Polygons.items[h].Degree + 1) {
    out.emplace_back();
    for (int k = 1; k <= mesh.Polygons.items[h].Degree; ++k) {
      const comms::cPolyRecord& c = mesh.Polygons.items[h + k];
      const comms::cVec3& p = mesh.Positions.items[c.Position];
      const comms::cVec2 t = c.TexCoord >= 0 ? mesh.TexCoords.items[c.TexCoord] : comms::cVec2{};
      out.back().push_back({p.x, p.y, p.z, t.x, t.y});
    }
  }
  return out;
}

// Texels of the painted model that face toward its centre (a sphere about the origin).
int InwardTexels(PolyMesh& m) {
  int inwards = 0;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
    for (int32_t i = 0; i < m.FaceRecords[f].GridW * m.FaceRecords[f].GridH; ++i)
      inwards += BaseNormalAt(m.FaceRecords[f], i).dot(m.FaceRecords[f].Samples[i].Pos + m.Origin) <= 0;
  return inwards;
}
}  // namespace

// A model from another program (counter-clockwise faces, y up) exported with its imported polygons, source
// positions and coordinates is the file it came from: the same faces with the same corners in the same
// order and the same texture coordinates; imported again it is the same model. Its refined faces export
// with the same winding, and read back they face outwards too.
TEST_F(ExportDriver, AnImportedModelExportsAsTheFileItCameFrom) {
  const ImportOptions savedOptions = ImportOptionDefaults();
  ImportOptionDefaults().MeshResolution = 0.05f;
  UseSourceUV = true;
  const std::string original = data->root / "ball.obj", exported = data->root / "ball_out.obj",
                    refined = data->root / "ball_mid.obj";
  {
    std::ofstream(original) << testing_support::CounterClockwiseSphereObj();
  }
  PolyMesh& m = GetPolyMesh();
  ASSERT_TRUE(m.ImportMesh(original.c_str()));
  const int32_t faces = m.FaceRecords.GetAmount();
  const int32_t samples = m.TotalSamples;
  shell.edit = [](ExportOpt& o) {
    o.ExportResolution = 0;
    o.PickSourcePositions = true;
    o.ExportColor = o.ExportSpecular = o.ExportNormalmap = o.ExportBump = false;
  };
  ASSERT_TRUE(ExportModel(m, exported.c_str()));

  std::unique_ptr<comms::cMesh> before(comms::cIO::LoadMesh(original.c_str())),
      after(comms::cIO::LoadMesh(exported.c_str()));
  ASSERT_TRUE(before && after);
  const CornerList a = CornersOf(*before), b = CornersOf(*after);
  ASSERT_EQ(a.size(), b.size());
  int differing = 0;
  for (size_t p = 0; p < a.size(); ++p) {
    ASSERT_EQ(a[p].size(), b[p].size()) << "polygon " << p;
    for (size_t k = 0; k < a[p].size(); ++k)
      for (int i = 0; i < 5; ++i) differing += std::fabs(a[p][k][size_t(i)] - b[p][k][size_t(i)]) > 1e-5f;
  }
  EXPECT_EQ(differing, 0);

  ASSERT_TRUE(m.ImportMesh(exported.c_str()));
  EXPECT_EQ(m.FaceRecords.GetAmount(), faces);
  EXPECT_EQ(m.TotalSamples, samples);
  EXPECT_EQ(InwardTexels(m), 0);

  shell.edit = [](ExportOpt& o) {
    o.ExportResolution = 1;
    o.PickSourcePositions = false;
    o.ExportColor = o.ExportSpecular = o.ExportNormalmap = o.ExportBump = false;
  };
  ASSERT_TRUE(ExportModel(m, refined.c_str()));
  ASSERT_TRUE(m.ImportMesh(refined.c_str()));
  EXPECT_GE(m.FaceRecords.GetAmount(), faces);
  EXPECT_EQ(InwardTexels(m), 0);
  m.Clear(false);
  ImportOptionDefaults() = savedOptions;
}
