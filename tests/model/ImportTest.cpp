// Importing mesh files into the global model: refinement, centring, grids, the options dialog's answers
// and the cases that keep the open model.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "comms/cIO.h"
#include "comms/cMesh.h"
#include "comms/cMessage.h"
#include "ClassEngine/BinStream.h"
#include "engine_base/kLog.h"

#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "model/ModelFixtures.h"
#include "model/ModelOps.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "support/MeshFiles.h"
#include "support/TestSupport.h"

using namespace model_test;
using testing_support::ScratchDir;

namespace {
class RecordingHost : public ModelHost {
 public:
  void AskObjImportOptions(int32_t uvDefault, ImportOptions& options) override {
    asked = uvDefault;
    options = answer;
    if (options.UvMapping < 0) options.UvMapping = uvDefault;
  }
  void RequestInterfaceRebuild() override { ++rebuilds; }
  // The text table: a key it lacks answers with itself.
  const char* GetLocalText(const char* key) override {
    for (const auto& [k, text] : texts)
      if (k == key) return text.c_str();
    return key;
  }
  std::vector<std::pair<std::string, std::string>> texts;
  int32_t asked = -1;
  int rebuilds = 0;
  ImportOptions answer;
};

class ImportFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    old = SetModelHost(&host);
    host.answer.MeshResolution = 0.05f;
    host.answer.SmoothObject = false;
    GetPolyMesh().Clear(false);
    platform::TakeShownMessageBoxes();
  }
  void TearDown() override {
    GetPolyMesh().Clear(false);
    SetModelHost(old);
    platform::TakeShownMessageBoxes();
  }
  std::string Obj(const std::string& name, const std::string& text) {
    dir.Write(name, text);
    return dir / name;
  }
  RecordingHost host;
  ModelHost* old = nullptr;
  ScratchDir dir;
};

// Positions as a mesh file gives them: the model's y and z are the file's z and y.
const char* kQuad = "v -1 -2 5\nv 1 -2 5\nv 1 -1 7\nv -1 -1 7\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n";
}  // namespace

TEST_F(ImportFixture, ASingleQuadIsRefinedSevenTimesAndCentred) {
  PolyMesh& m = GetPolyMesh();
  host.answer.SmoothObject = true;  // a single face is refined without smoothing whatever the option says
  ASSERT_TRUE(m.ImportMesh(Obj("quad.obj", kQuad).c_str()));
  EXPECT_EQ(host.asked, 0);  // texture coordinates inside 0..1 without overlaps: keep them
  EXPECT_EQ(m.FaceRecords.GetAmount(), 16384);
  // The box spans x -1..1, y 5..7, z -2..-1: shifted by (0, 6, -1.5).
  EXPECT_FLOAT_EQ(m.Origin.x, 0.0f);
  EXPECT_FLOAT_EQ(m.Origin.y, 6.0f);
  EXPECT_FLOAT_EQ(m.Origin.z, -1.5f);
  EXPECT_EQ(m.OrigPositions.GetAmount(), 4);
  EXPECT_EQ(m.Layers.GetAmount(), 2);
  EXPECT_EQ(m.CurrentLayerID, 1);
  for (int f = 0; f < m.FaceRecords.GetAmount(); f += 997) {
    EXPECT_EQ(m.CountFaceEntries(f), 5);
    EXPECT_GE(m.FaceRecords[f].GridW, 2);
  }
  EXPECT_STREQ(m.FileName.c_str(), (dir / "quad.obj").c_str());
  EXPECT_TRUE(CurrentDocPath.empty());
  EXPECT_TRUE(RefreshPending);
  EXPECT_FALSE(HashIsEmpty(m.CellFaces));
  EXPECT_FALSE(HashIsEmpty(m.DirtyFaces));  // no device: the faces wait for the first drawing
  // The flat quad stays flat after refinement (its plane: y - 5 = 2 (z + 2) before centring).
  for (int i = 0; i < m.Vertices.GetAmount(); i += 101) {
    const Vector3D p = m.Vertices[i].Pos + m.Origin;
    EXPECT_NEAR(p.y - 5, 2 * (p.z + 2), 1e-3);
  }
}

TEST_F(ImportFixture, MissingTextureCoordinatesPreselectTheFullUnwrap) {
  PolyMesh& m = GetPolyMesh();
  ASSERT_TRUE(m.ImportMesh(Obj("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n").c_str()));
  EXPECT_EQ(host.asked, 2);
  // A triangle forces a pass: every face is a quad when the grids are built.
  for (int f = 0; f < m.FaceRecords.GetAmount(); ++f) ASSERT_EQ(m.CountFaceEntries(f), 5);
}

TEST_F(ImportFixture, CancelAnUnreadableFileOrAMeshWithoutFacesKeepTheOpenModel) {
  PolyMesh& m = GetPolyMesh();
  ASSERT_TRUE(m.ImportMesh(Obj("quad.obj", kQuad).c_str()));
  EXPECT_EQ(host.rebuilds, 1) << "the interface is built again for the new model";
  host.rebuilds = 0;
  const int32_t faces = m.FaceRecords.GetAmount();
  host.answer.Cancel = true;
  EXPECT_FALSE(m.ImportMesh(Obj("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n").c_str()));
  EXPECT_EQ(m.FaceRecords.GetAmount(), faces);
  host.answer.Cancel = false;
  EXPECT_FALSE(m.ImportMesh((dir / "missing.obj").c_str()));
  EXPECT_EQ(m.FaceRecords.GetAmount(), faces);
  EXPECT_FALSE(m.ImportMesh(Obj("points.obj", "v 0 0 0\nv 1 0 0\n").c_str()));
  EXPECT_EQ(m.FaceRecords.GetAmount(), faces);
  EXPECT_EQ(host.rebuilds, 0) << "the open model and its interface stay";
}

TEST_F(ImportFixture, AnImportedModelSurvivesSaveAndOpen) {
  PolyMesh& m = GetPolyMesh();
  ASSERT_TRUE(m.ImportMesh(Obj("quad.obj", kQuad).c_str()));
  MemoryBinStream before;
  ASSERT_TRUE(m.WriteDocument(before, nullptr));
  const std::string path = dir / "quad.mvn";
  ASSERT_TRUE(m.SaveDocument(path.c_str()));
  m.Clear(false);
  host.rebuilds = 0;
  EXPECT_FALSE(m.LoadDocument((dir / "missing.mvn").c_str()));
  EXPECT_EQ(host.rebuilds, 0);
  platform::TakeShownMessageBoxes();
  ASSERT_TRUE(m.LoadDocument(path.c_str()));
  EXPECT_EQ(host.rebuilds, 1) << "an opened document gets the interface of a loaded model";
  MemoryBinStream after;
  ASSERT_TRUE(m.WriteDocument(after, nullptr));
  ASSERT_EQ(after.Size(), before.Size());
  EXPECT_EQ(0, std::memcmp(after.GetData(), before.GetData(), size_t(before.Size())));
  EXPECT_GT(m.CornerParents.GetAmount(), 0);
  EXPECT_EQ(m.OrigPositions.GetAmount(), 4);
}

// A model opened from its document shows at the size it was imported and painted at: the smoothing of the
// import draws the surface inside the file's positions, and the drawing scale still comes from the file's.
TEST_F(ImportFixture, AnOpenedDocumentKeepsTheImportsDrawingScale) {
  std::string plane;
  for (int j = 0; j <= 4; ++j)
    for (int i = 0; i <= 4; ++i) plane += "v " + std::to_string(i - 2) + " 0 " + std::to_string(j - 2) + "\n";
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      const int a = j * 5 + i + 1;
      plane += "f " + std::to_string(a) + " " + std::to_string(a + 5) + " " + std::to_string(a + 6) + " " +
               std::to_string(a + 1) + "\n";
    }
  for (const bool smooth : {true, false}) {
    SCOPED_TRACE(smooth ? "smoothed" : "flat");
    host.answer.SmoothObject = smooth;
    PolyMesh& m = GetPolyMesh();
    ASSERT_TRUE(m.ImportMesh(Obj("plane.obj", plane).c_str()));
    const float imported = m.ViewScale;
    EXPECT_FLOAT_EQ(imported, 1024 / std::sqrt(32.0f));
    const std::string path = dir / "plane.mvn";
    ASSERT_TRUE(m.SaveDocument(path.c_str()));
    m.Clear(false);
    ASSERT_TRUE(m.LoadDocument(path.c_str()));
    EXPECT_FLOAT_EQ(m.ViewScale, imported);
    m.Clear(false);
  }
}

// The options dialog sizes the painted model's render textures while it asks; the import keeps that size
// with the render textures rather than the empty one of the model it was built in.
TEST_F(ImportFixture, TheRenderTextureSizeChosenWhileAskingStays) {
  struct SizingHost : RecordingHost {
    void AskObjImportOptions(int32_t uvDefault, ImportOptions& options) override {
      RecordingHost::AskObjImportOptions(uvDefault, options);
      GetPolyMesh().RenderTexW = 512;
      GetPolyMesh().RenderTexH = 4096;
    }
  } sizing;
  sizing.answer = host.answer;
  SetModelHost(&sizing);
  PolyMesh& m = GetPolyMesh();
  ASSERT_TRUE(m.ImportMesh(Obj("quad.obj", kQuad).c_str()));
  EXPECT_EQ(m.RenderTexW, 512);
  EXPECT_EQ(m.RenderTexH, 4096);
  SetModelHost(&host);
}

// The sample models offered on a fresh start face outwards as the model reads them: every sample normal
// points away from the model's centre, so the pens (which leave back faces alone) paint the side in view.
TEST_F(ImportFixture, TheSampleModelsFaceOutwards) {
  PolyMesh& m = GetPolyMesh();
  for (const char* name : {"cube", "sphere", "cylinder", "torus"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(MORVANE_SOURCE_DIR) + "/data/Samples/" + name + ".obj";
    ASSERT_TRUE(m.ImportMesh(path.c_str()));
    int outwards = 0, inwards = 0;
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      const FaceRecord& r = m.FaceRecords[f];
      for (int32_t i = 0; i < r.GridW * r.GridH; i += 3) {
        const SurfaceSample& s = r.Samples[i];
        Vector3D away = s.Pos;
        // The torus: away from its ring (radius 0.35 in the x-z plane) rather than from the centre.
        if (std::string(name) == "torus") {
          const float ring = std::sqrt(away.x * away.x + away.z * away.z);
          if (ring > 0) away = away - Vector3D(away.x, 0, away.z) * (0.35f / ring);
        }
        (BaseNormalAt(r, s).dot(away) > 0 ? outwards : inwards) += 1;
      }
    }
    EXPECT_GT(outwards, 0);
    EXPECT_EQ(inwards, 0);
  }
}

// The sample models' faces keep apart in the texture wherever they are not joined on the surface: the
// texture-space pass pushes each face's border two pixels out across its seams, so two faces that touch in
// the texture without sharing the corners there (position and texture coordinates alike) would each write
// into the other's edge, and the view would show a crack along it. At the largest texture the import
// offers (4096), faces that share no such corner lie more than four texels apart.
TEST(SampleModels, FacesTouchInTheTextureOnlyWhereTheyAreJoined) {
  struct Face {
    std::vector<std::pair<comms::cVec3, comms::cVec2>> corners;  // position and texture coordinates
    float u0 = 1e9f, v0 = 1e9f, u1 = -1e9f, v1 = -1e9f;
  };
  for (const char* name : {"cube", "sphere", "cylinder", "torus", "plane1x1"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(MORVANE_SOURCE_DIR) + "/data/Samples/" + name + ".obj";
    const std::unique_ptr<comms::cMesh> mesh(comms::cIO::LoadMesh(path.c_str()));
    ASSERT_NE(mesh, nullptr);
    std::vector<Face> faces;
    for (int h = 0; h < mesh->Polygons.Count(); h += mesh->Polygons[h].Degree + 1) {
      Face f;
      for (int k = 1; k <= mesh->Polygons[h].Degree; ++k) {
        const comms::cPolyRecord& c = mesh->Polygons[h + k];
        ASSERT_GE(c.TexCoord, 0);
        const comms::cVec2 uv = mesh->TexCoords[c.TexCoord];
        f.corners.emplace_back(mesh->Positions[c.Position], uv);
        f.u0 = std::min(f.u0, uv.x), f.u1 = std::max(f.u1, uv.x);
        f.v0 = std::min(f.v0, uv.y), f.v1 = std::max(f.v1, uv.y);
      }
      faces.push_back(f);
    }
    ASSERT_FALSE(faces.empty());
    const float apart = 4.0f / 4096.0f;
    for (size_t a = 0; a < faces.size(); ++a)
      for (size_t b = a + 1; b < faces.size(); ++b) {
        const Face &f = faces[a], &g = faces[b];
        const float gap = std::max(std::max(g.u0 - f.u1, f.u0 - g.u1), std::max(g.v0 - f.v1, f.v0 - g.v1));
        if (gap > apart) continue;
        bool joined = false;
        for (const auto& c : f.corners) joined |= std::find(g.corners.begin(), g.corners.end(), c) != g.corners.end();
        EXPECT_TRUE(joined) << "faces " << a << " and " << b << " lie " << gap * 4096.0f
                            << " texels apart in the texture and share no corner";
      }
  }
}

// The seam flags of the face sides are not stored: an opened document flags the same sides as the import
// did (sides between texture-coordinate seams), so its texture pass and its view are the same.
TEST_F(ImportFixture, AnOpenedDocumentFlagsTheSameSeamSidesAsTheImport) {
  PolyMesh& m = GetPolyMesh();
  // Two quads sharing an edge without a seam, and a third across a seam (its own texture coordinates).
  const char* obj =
      "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\nv 3 0 0\nv 3 1 0\n"
      "vt 0 0\nvt 0.3 0\nvt 0.6 0\nvt 0 1\nvt 0.3 1\nvt 0.6 1\nvt 0.7 0\nvt 0.7 1\nvt 1 0\nvt 1 1\n"
      "f 1/1 4/4 5/5 2/2\nf 2/2 5/5 6/6 3/3\nf 3/7 6/8 8/10 7/9\n";
  ASSERT_TRUE(m.ImportMesh(Obj("seams.obj", obj).c_str()));
  std::vector<uint8_t> imported;
  int flagged = 0, clear = 0;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    imported.push_back(m.FaceRecords[f].SideMask());
    (m.FaceRecords[f].SideMask() ? flagged : clear) += 1;
  }
  EXPECT_GT(flagged, 0) << "the faces along the seam";
  EXPECT_GT(clear, 0) << "the faces away from it";
  const std::string path = dir / "seams.mvn";
  ASSERT_TRUE(m.SaveDocument(path.c_str()));
  m.Clear(false);
  ASSERT_TRUE(m.LoadDocument(path.c_str()));
  ASSERT_EQ(size_t(m.FaceRecords.GetAmount()), imported.size());
  int differing = 0;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) differing += m.FaceRecords[f].SideMask() != imported[size_t(f)];
  EXPECT_EQ(differing, 0);
}

// A polygon beyond the corner limit is refused before anything is asked or built: a message names its
// corner count, the open model stays. The count of one at the limit is read whole.
TEST_F(ImportFixture, APolygonOfTooManyCornersIsRefusedWithAMessage) {
  PolyMesh& m = GetPolyMesh();
  ASSERT_TRUE(m.ImportMesh(Obj("quad.obj", kQuad).c_str()));
  const int32_t faces = m.FaceRecords.GetAmount();
  platform::TakeShownMessageBoxes();
  auto polygon = [](int32_t n) {
    std::string text;
    for (int32_t i = 0; i < n; ++i) {
      const double a = 6.283185307179586 * i / n;
      text += "v " + std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " 0\n";
    }
    text += "f";
    for (int32_t i = 1; i <= n; ++i) text += " " + std::to_string(i);
    return text + "\n";
  };
  for (int32_t n : {kMaxImportPolygonCorners + 1, 90000}) {
    SCOPED_TRACE(n);
    host.asked = -1;
    const std::string path = Obj("disc.obj", polygon(n));
    EXPECT_FALSE(m.ImportMesh(path.c_str()));
    const auto shown = platform::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "MESH_IMPORT_CAPTION");
    EXPECT_EQ(shown[0].text, "MESH_TOO_MANY_CORNERS\n" + path + "\nMESH_LARGEST_POLYGON: " + std::to_string(n) +
                                 "\nMESH_MOST_CORNERS: 1024");
    EXPECT_EQ(host.asked, -1) << "no options are asked for a refused mesh";
    EXPECT_EQ(m.FaceRecords.GetAmount(), faces);
  }

  comms::cMesh* atLimit = comms::cIO::LoadMesh(Obj("disc.obj", polygon(kMaxImportPolygonCorners)).c_str());
  ASSERT_NE(atLimit, nullptr);
  EXPECT_EQ(LargestPolygonCorners(*atLimit), kMaxImportPolygonCorners);
  delete atLimit;
}

// A cube of the given edge length, its corners at +-edge/2, faces outwards.
std::string CubeObj(double edge) {
  const double h = edge / 2;
  char v[8][96];
  for (int i = 0; i < 8; ++i)
    std::snprintf(v[i], sizeof v[i], "v %.9g %.9g %.9g\n", i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h);
  std::string text;
  for (auto& line : v) text += line;
  return text + "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
}

// A mesh far too large or too small for the float arithmetic of the painting (it would show nothing, or
// flat grey) is refused with a message naming its size, before anything is asked; the open model stays.
// Meshes near the bounds import with a drawing scale that fits the view and shaded unit normals.
TEST_F(ImportFixture, AMeshOutsideThePaintableSizesIsRefusedWithAMessage) {
  PolyMesh& m = GetPolyMesh();
  ASSERT_TRUE(m.ImportMesh(Obj("quad.obj", kQuad).c_str()));
  int32_t faces = m.FaceRecords.GetAmount();
  platform::TakeShownMessageBoxes();
  const struct {
    double edge;
    bool imported;
    const char* across;  // the diagonal the message names
  } cases[] = {
      {2e30, false, "3.46e+30"}, {2e15, false, "3.46e+15"}, {1e11, false, "1.73e+11"}, {2e-10, false, "3.46e-10"},
      {2e-30, false, "3.46e-30"}, {1e-5, false, "1.73e-05"}, {1.0, true, ""},           {5e7, true, ""},
      {1e10, true, ""},           {1e-4, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edge);
    host.asked = -1;
    const std::string path = Obj("cube.obj", CubeObj(c.edge));
    const bool imported = m.ImportMesh(path.c_str());
    EXPECT_EQ(imported, c.imported);
    const auto shown = platform::TakeShownMessageBoxes();
    if (!c.imported) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].caption, "MESH_IMPORT_CAPTION");
      EXPECT_EQ(shown[0].text, "MESH_SIZE_NOT_PAINTABLE\n" + path + "\nMESH_SIZE_ACROSS: " + c.across +
                                   "\nMESH_PAINTABLE_SIZES: 0.0001 - 1e+11");
      EXPECT_EQ(host.asked, -1) << "no options are asked for a refused mesh";
      EXPECT_EQ(m.FaceRecords.GetAmount(), faces);
      continue;
    }
    const double diagonal = c.edge * std::sqrt(3.0);
    EXPECT_NEAR(m.ViewScale * diagonal, 1024.0, 1e-2);
    for (int32_t i = 0; i < m.Normals.GetAmount(); i += 7) ASSERT_NEAR(m.Normals[i].norm(), 1.0f, 1e-3f) << i;
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); f += 97) {
      const FaceRecord& r = m.FaceRecords[f];
      for (int32_t k = 0; k < r.GridW * r.GridH; k += 5) ASSERT_NEAR(r.Samples[k].Normal.norm(), 1.0f, 1e-3f) << f;
    }
    faces = m.FaceRecords.GetAmount();
  }
}

namespace {
// A sphere from another program, as each format carries it.
struct ForeignSphere {
  const char* name;
  bool fbx;
  testing_support::SphereFileOptions options;
};
std::string SphereFileText(const ForeignSphere& s) {
  return s.fbx ? testing_support::CounterClockwiseSphereFbx(s.options)
               : testing_support::CounterClockwiseSphereObj(s.options);
}
using Normals = testing_support::SphereFileOptions;
const ForeignSphere kForeignSpheres[] = {
    {"obj_uv", false, {16, 8, true, Normals::kNone}},
    {"obj_no_uv", false, {16, 8, false, Normals::kNone}},
    {"obj_smooth_normals", false, {16, 8, true, Normals::kSmooth}},
    {"obj_flat_normals", false, {16, 8, true, Normals::kFlat}},
    {"fbx_uv", true, {16, 8, true, Normals::kNone}},
    {"fbx_no_uv", true, {16, 8, false, Normals::kNone}},
};

class ForeignSphereImport : public ImportFixture, public ::testing::WithParamInterface<ForeignSphere> {};
}  // namespace

// Texels facing away from the centre and toward it, and the largest angle in degrees between a texel's
// normal and the direction from the centre.
struct Facing {
  int outwards = 0, inwards = 0;
  float worstDegrees = 0;
};
Facing SphereFacing(PolyMesh& m) {
  Facing out;
  float worst = 1;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const FaceRecord& r = m.FaceRecords[f];
    for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
      const SurfaceSample& sample = r.Samples[i];
      const float cosine = Normalized(BaseNormalAt(r, sample)).dot(Normalized(sample.Pos + m.Origin));
      (cosine > 0 ? out.outwards : out.inwards) += 1;
      worst = std::min(worst, cosine);
    }
  }
  out.worstDegrees = std::acos(std::clamp(worst, -1.0f, 1.0f)) * 180 / 3.14159265f;
  return out;
}

// Other programs write counter-clockwise faces with y up. The import turns them into the model's own
// convention: every texel faces away from the centre (the side the pens paint and the device draws). The
// smoothed sphere is round wherever its faces share a point, whatever normals the file gives: one normal
// per point, and every texel's normal within a few degrees of the true one (the smoothed 16 x 8 sphere is
// not quite round near its poles), where a faceted one is off by half a facet's angle (about 15 here).
TEST_P(ForeignSphereImport, FacesOutwardsAndIsSmooth) {
  const ForeignSphere& s = GetParam();
  host.answer.SmoothObject = true;
  PolyMesh& m = GetPolyMesh();
  const std::string path = Obj(std::string("sphere.") + (s.fbx ? "fbx" : "obj"), SphereFileText(s));
  ASSERT_TRUE(m.ImportMesh(path.c_str()));
  const Facing facing = SphereFacing(m);
  EXPECT_GT(facing.outwards, 1000);
  EXPECT_EQ(facing.inwards, 0);
  EXPECT_LT(facing.worstDegrees, 7.0f);
  std::vector<int32_t> normalOf(size_t(m.Vertices.GetAmount()), -1);
  int split = 0;
  for (int32_t c = 0; c < m.Corners.GetAmount(); ++c) {
    int32_t& n = normalOf[size_t(m.Corners[c].PosIndex)];
    if (n >= 0 && n != m.Corners[c].NIndex) ++split;
    n = m.Corners[c].NIndex;
  }
  EXPECT_EQ(split, 0) << "corners of one point with different normals";
  // y up in the file is z up in the model.
  EXPECT_NEAR(m.Bounds.maxv.z, 1.0f, 1e-3);
  EXPECT_NEAR(m.Bounds.minv.z, -1.0f, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Formats, ForeignSphereImport, ::testing::ValuesIn(kForeignSpheres),
                         [](const auto& info) { return std::string(info.param.name); });

// Files that cannot be imported are told in one plain message naming the file and the reason, never in the
// mesh library's log window; the log keeps the reader's own words. The open model stays.
TEST_F(ImportFixture, AFileThatCannotBeImportedIsToldInAPlainMessage) {
  struct Case {
    const char* name;
    const char* bytes;  // null: no file of that name
    const char* key;
    const char* reason;
  } cases[] = {
      {"broken.fbx", "; FBX 7.4.0 project file\nObjects:  {\n\tGeometry: 1, \"Geometry::A\", \"Mesh\" {\n\t\tVertices: *3 {",
       "MESH_NOT_READ", "Can't read file"},
      {"empty.obj", "", "MESH_NOT_READ", "is empty"},
      {"gone.obj", nullptr, "MESH_NOT_READ", "Can't open file"},
      {"zero.obj", "v 0 0 0\nf 0 1 2\n", "MESH_NOT_READ", "Zero indices not allowed"},
      {"points.obj", "# only points\nv 0 0 0\nv 1 0 0\n", "MESH_HAS_NO_FACES", ""},
  };
  PolyMesh& m = GetPolyMesh();
  ASSERT_TRUE(m.ImportMesh(Obj("quad.obj", kQuad).c_str()));
  const int32_t faces = m.FaceRecords.GetAmount();
  platform::TakeShownDialogs();
  platform::TakeShownMessageBoxes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.bytes ? Obj(c.name, c.bytes) : dir / c.name;
    const size_t logged = std::string(comms::cGetMessageLog().c_str()).size();
    EXPECT_FALSE(m.ImportMesh(path.c_str()));
    EXPECT_EQ(m.FaceRecords.GetAmount(), faces);
    EXPECT_TRUE(platform::TakeShownDialogs().empty()) << "no log window";
    const std::vector<platform::ShownMessageBox> told = platform::TakeShownMessageBoxes();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].caption, "MESH_IMPORT_CAPTION");
    EXPECT_EQ(told[0].text.rfind(std::string(c.key) + "\n" + path, 0), 0u) << told[0].text;
    EXPECT_NE(told[0].text.find(c.reason), std::string::npos) << told[0].text;
    EXPECT_EQ(told[0].text.find("::"), std::string::npos) << "no operation names: " << told[0].text;
    if (*c.reason) {
      const std::string log = std::string(comms::cGetMessageLog().c_str()).substr(logged);
      EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    }
  }
}

// The log line of an import that did not happen says it in the table's words, not by the text's key.
TEST_F(ImportFixture, TheLogOfARefusedImportHoldsTheTextNotItsKey) {
  host.texts = {{"MESH_HAS_NO_FACES", "The file holds no faces."}};
  const std::string path = Obj("points.obj", "v 0 0 0\nv 1 0 0\n");
  std::string file = Logger::GetPath();
  std::replace(file.begin(), file.end(), '\\', '/');
  std::error_code error;
  const std::uintmax_t logged = std::filesystem::file_size(file, error);
  EXPECT_FALSE(GetPolyMesh().ImportMesh(path.c_str()));
  platform::TakeShownMessageBoxes();
  std::ifstream in(file, std::ios::binary);
  in.seekg(std::streamoff(error ? 0 : logged));
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(log.find("The file holds no faces."), std::string::npos) << log;
  EXPECT_EQ(log.find("MESH_HAS_NO_FACES"), std::string::npos) << log;
}

// The resolution the import proposes: one sample per 2 x 2 texels of the render textures, capped where the
// view stays interactive, never below the 2 x 2 samples every refined face holds, within the options' range.
TEST(DefaultMeshResolution, FollowsTheTextureAndTheModelsSize) {
  struct Case {
    const char* name;
    int quads;     // an n x n grid of quads, imported as n * n faces
    int polygons;  // or this many polygons of `corners` corners side by side
    int corners;
    int32_t texW, texH;
    float resolution;
  } cases[] = {
      {"1k faces, 2048 textures: capped for the view", 32, 0, 0, 2048, 2048, 1.0f},
      {"1k faces, 4096 textures: the same cap", 32, 0, 0, 4096, 4096, 1.0f},
      {"1k faces, 1024 x 512 textures: the options' least", 32, 0, 0, 1024, 512, 0.3f},
      {"1k faces, 2048 x 1024 textures: a sample per 2 x 2 texels", 32, 0, 0, 2048, 1024, 0.524288f},
      // 200 x 200 quads need no pass: 40000 faces hold 160000 samples at least, below the cap.
      {"40k faces: the cap still", 200, 0, 0, 2048, 2048, 1.0f},
      // Six passes to the proposed 3906 faces: 256 quads from the first, 4^5 times as many after the last,
      // 2 x 2 samples each.
      {"two 128-gons: what the refined faces hold anyway", 0, 2, 128, 2048, 2048, 1.048576f},
      // Five passes: 8192 quads from the first, 4^4 times as many after the last.
      {"eight 1024-gons: what the refined faces hold", 0, 8, 1024, 2048, 2048, 8.388608f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PolyMesh m;
    comms::cMesh* mesh = new comms::cMesh;
    const int n = c.quads;
    for (int y = 0; y <= n && n > 0; ++y)
      for (int x = 0; x <= n; ++x) mesh->Positions.Add(comms::cVec3(float(x), float(y), 0));
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const int a = y * (n + 1) + x;
        mesh->Polygons.Add(comms::cPolyRecord(4, 0, 0));
        for (int q : {a, a + 1, a + n + 2, a + n + 1}) mesh->Polygons.Add(comms::cPolyRecord(q, -1, -1));
      }
    for (int p = 0; p < c.polygons; ++p) {
      mesh->Polygons.Add(comms::cPolyRecord(c.corners, 0, 0));
      for (int k = 0; k < c.corners; ++k) {
        const double a = 6.283185307179586 * k / c.corners;
        mesh->Polygons.Add(comms::cPolyRecord(mesh->Positions.count, -1, -1));
        mesh->Positions.Add(comms::cVec3(float(3 * p + std::cos(a)), float(std::sin(a)), 0));
      }
    }
    bool missing = false;
    m.ImportMaterials(*mesh, "grid", &missing);
    delete mesh;
    EXPECT_NEAR(DefaultMeshResolution(m, c.texW, c.texH), c.resolution, 1e-6);
  }
}

// The refinement proposed with a resolution: about 256 samples a face, within 1 .. the import's limit.
TEST(ProposedRefinementLimit, GivesEachFaceAboutSixteenBySixteenSamples) {
  struct Case {
    int faces;
    float resolution;
    int32_t limit;
  } cases[] = {
      {1024, 1.0f, 3906}, {1024, 0.3f, 1171}, {1024, 20.0f, 35000}, {1, 20.0f, 30000}, {1, 1.0f, 3906},
      {1024, 0.0f, 1},
  };
  for (const Case& c : cases) {
    PolyMesh m;
    for (int f = 0; f < c.faces; ++f)
      for (int k = 0; k <= 4; ++k) m.AddFaceCorner(f, 0);
    EXPECT_EQ(ProposedRefinementLimit(m, c.resolution), c.limit) << c.faces << " faces at " << c.resolution;
  }
}

// A mesh of about a thousand faces: with nothing chosen it gets the proposed resolution, about a million
// samples (the count the status line shows as polygons), and the refinement proposed with it, one pass to
// 4,096 faces that the view draws at interactive rates; a resolution the user chose keeps the full
// refinement of 35,000 faces (three passes).
struct SmallMeshCase {
  const char* name;
  float resolution;  // 0: the proposal
  int32_t faces;
  int32_t samples;
};
void PrintTo(const SmallMeshCase& c, std::ostream* os) { *os << c.name; }
class SmallMeshImport : public ImportFixture, public ::testing::WithParamInterface<SmallMeshCase> {};

TEST_P(SmallMeshImport, RefinesAsTheResolutionWasChosen) {
  const SmallMeshCase& c = GetParam();
  SetModelHost(nullptr);
  const ImportOptions saved = ImportOptionDefaults();
  ImportOptionDefaults() = ImportOptions();
  ImportOptionDefaults().SmoothObject = false;
  ImportOptionDefaults().MeshResolution = c.resolution;
  std::string obj;
  const int n = 32;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x)
      obj += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\nvt " + std::to_string(double(x) / n) + " " +
             std::to_string(double(y) / n) + "\n";
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x + 1;
      obj += "f";
      for (int q : {a, a + 1, a + n + 2, a + n + 1}) obj += " " + std::to_string(q) + "/" + std::to_string(q);
      obj += "\n";
    }
  PolyMesh& m = GetPolyMesh();
  m.RenderTexW = m.RenderTexH = 2048;
  const bool imported = m.ImportMesh(Obj("grid.obj", obj).c_str());
  ImportOptionDefaults() = saved;
  SetModelHost(&host);
  ASSERT_TRUE(imported);
  EXPECT_EQ(m.FaceRecords.GetAmount(), c.faces);
  EXPECT_EQ(m.TotalSamples, c.samples);
}

INSTANTIATE_TEST_SUITE_P(
    Grid, SmallMeshImport,
    ::testing::Values(
        // 4096 refined quads share the million: 15 x 15 samples each (the grid sides are truncated).
        SmallMeshCase{"Proposed", 0.0f, 1024 * 4, 1024 * 4 * 225},
        // 65536 quads share 1.5 million samples: 4 x 4 each.
        SmallMeshCase{"Chosen", 1.5f, 1024 * 64, 1024 * 64 * 16}),
    [](const auto& info) { return std::string(info.param.name); });
