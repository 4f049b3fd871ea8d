// Importing mesh files into the global model: refinement, centring, grids, the options dialog's answers
// and the cases that keep the open model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ClassEngine/BinStream.h"

#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "model/ModelFixtures.h"
#include "platform/win/MessageBox.h"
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
  int32_t asked = -1;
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

const char* kQuad = "v -1 5 -2\nv 1 5 -2\nv 1 7 -1\nv -1 7 -1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n";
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
  const int32_t faces = m.FaceRecords.GetAmount();
  host.answer.Cancel = true;
  EXPECT_FALSE(m.ImportMesh(Obj("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n").c_str()));
  EXPECT_EQ(m.FaceRecords.GetAmount(), faces);
  host.answer.Cancel = false;
  EXPECT_FALSE(m.ImportMesh((dir / "missing.obj").c_str()));
  EXPECT_EQ(m.FaceRecords.GetAmount(), faces);
  EXPECT_FALSE(m.ImportMesh(Obj("points.obj", "v 0 0 0\nv 1 0 0\n").c_str()));
  EXPECT_EQ(m.FaceRecords.GetAmount(), faces);
}

TEST_F(ImportFixture, AnImportedModelSurvivesSaveAndOpen) {
  PolyMesh& m = GetPolyMesh();
  ASSERT_TRUE(m.ImportMesh(Obj("quad.obj", kQuad).c_str()));
  MemoryBinStream before;
  ASSERT_TRUE(m.WriteDocument(before, nullptr));
  const std::string path = dir / "quad.mvn";
  ASSERT_TRUE(m.SaveDocument(path.c_str()));
  m.Clear(false);
  ASSERT_TRUE(m.LoadDocument(path.c_str()));
  MemoryBinStream after;
  ASSERT_TRUE(m.WriteDocument(after, nullptr));
  ASSERT_EQ(after.Size(), before.Size());
  EXPECT_EQ(0, std::memcmp(after.GetData(), before.GetData(), size_t(before.Size())));
  EXPECT_GT(m.CornerParents.GetAmount(), 0);
  EXPECT_EQ(m.OrigPositions.GetAmount(), 4);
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
