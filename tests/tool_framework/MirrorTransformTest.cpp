// The topological mirror transform: corners go to the partner's matching corners, centres to centres,
// directions keep their lengths, planar faces (also turned off the axes) map their normals onto the
// partner's, the pen region's positions are followed, and a face without a partner leaves the record alone.
#include <gtest/gtest.h>

#include <cstring>

#include "tool_framework/RegionCollection.h"
#include "tool_framework/MirrorTransform.h"
#include "tools/masks/SymmFixtures.h"
#include "tool_framework/TopoSymmetry.h"

using namespace symm_test;

namespace {

class MirrorTransformTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ResetSymmetryModelData();
    PickedPairList.NValues = 0;
    VertexSnapshots.Reset();
    GetPolyMesh().Clear(true);
  }
  void BuildAndMatch(const MeshOptions& o) {
    PolyMesh& m = GetPolyMesh();
    m.Clear(true);
    BuildSymmetricModel(m, o);
    m.ViewScale = 10.0f;
    PolyMesh ref;
    MeshOptions plain = o;
    plain.Tilt = plain.Posed = false;
    BuildSymmetricModel(ref, plain);
    PickedPairList.NValues = 0;
    PickedPairList.Add(PickedPair{PolygonAt(ref, 0.5f, 1.5f), PolygonAt(ref, -0.5f, 1.5f)});
    ResetSymmetryModelData();
    MatchSymmetricHalves(m);
    ASSERT_GT(RedFaceList.GetAmount(), 0);
  }
  Vector3D Display(int32_t face, int k) {
    PolyMesh& m = GetPolyMesh();
    return m.Vertices[FaceVertices(m, face)[size_t(k)]].Pos * m.ViewScale;
  }
  Vector3D UnitNormal(int32_t face) {
    const Vector3D a = Display(face, 1) - Display(face, 0), b = Display(face, 3) - Display(face, 0);
    Vector3D n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    n.normalize();
    return n;
  }
};

void ExpectNear(const Vector3D& a, const Vector3D& b, float eps) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(MirrorTransformTest, CornersGoToPartnerCornersAndLengthsAreKept) {
  struct Case {
    const char* name;
    MeshOptions options;
  };
  const Case cases[] = {{"curved", MeshOptions{.N = 5}},
                        {"curved posed", MeshOptions{.N = 5, .Seed = 4, .Posed = true}},
                        {"planar", MeshOptions{.N = 5, .Flat = true}},
                        {"planar turned", MeshOptions{.N = 5, .Seed = 9, .Flat = true, .Tilt = true}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuildAndMatch(c.options);
    for (int32_t k = 0; k < RedFaceList.GetAmount(); ++k) {
      const int32_t f = RedFaceList[k];
      const SymmetryPartner* p = FindSymmetryPartner(f);
      MirrorTransform t;
      ASSERT_TRUE(t.FromTopoFace(f));
      Vector3D centre, partnerCentre;
      for (int i = 0; i < 4; ++i) {
        ExpectNear(t.Point(Display(f, i)), Display(p->Face, (p->Rotation - i - 1 + 8) % 4), 2e-3f);
        centre += Display(f, i) * 0.25f;
        partnerCentre += Display(p->Face, i) * 0.25f;
      }
      if (!c.options.Posed) ExpectNear(t.Point(centre), partnerCentre, 2e-3f);
      for (const Vector3D& d : {Vector3D(3, 0, 0), Vector3D(0.2f, -1, 4), Vector3D(0, 0, 0.01f)})
        EXPECT_NEAR(t.Direction(centre, d).norm(), d.norm(), 1e-4f * d.norm());
      EXPECT_EQ(t.Direction(centre, Vector3D()).norm(), 0.0f);
      // A face's normal goes onto the partner's normal: for a mirror image the normals are mirror images.
      if (!c.options.Posed) ExpectNear(t.Direction(centre, UnitNormal(f)), UnitNormal(p->Face), 0.05f);
      const Matrix3D F = t.Frame(centre);
      for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(Vector3D(F.m[r][0], F.m[r][1], F.m[r][2]).norm(), 1.0f, 1e-4f);
    }
  }
}

TEST_F(MirrorTransformTest, NoPartnerLeavesTheRecordUntouched) {
  BuildAndMatch(MeshOptions{.N = 3});
  MirrorTransform t;
  t.Origin = Vector3D(1, 2, 3);
  t.Matrix.m[1][2] = 7;
  MirrorTransform before = t;
  EXPECT_FALSE(t.FromTopoFace(-1));
  EXPECT_FALSE(t.FromTopoFace(GetPolyMesh().FaceRecords.GetAmount() + 3));
  // A partner that is no face of the model (a map left from another model).
  SymmetryFaceMap.Add(UniKey1(100000), SymmetryPartner{100001, 0});
  EXPECT_FALSE(t.FromTopoFace(100000));
  EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);
  Vector3D p(1, 1, 1);
  EXPECT_FALSE(MirrorPenPoint(p, Vector3D(), -1));
  EXPECT_EQ(p.x, 1.0f);
}

TEST_F(MirrorTransformTest, PenRegionPositionsAreFollowedAndTheOverlayPointUsesTheModel) {
  BuildAndMatch(MeshOptions{.N = 3});
  PolyMesh& m = GetPolyMesh();
  const int32_t f = RedFaceList[0];
  const SymmetryPartner* p = FindSymmetryPartner(f);
  // The partner's first corner as the pen region found it: 2 units further along z.
  const int32_t v = FaceVertices(m, p->Face)[0];
  VertexSnapshot s;
  s.Position = m.Vertices[v].Pos + Vector3D(0, 0, 2);
  VertexSnapshots.Add(UniKey1(uint32_t(v)), s);
  MirrorTransform t;
  ASSERT_TRUE(t.FromTopoFace(f));
  const int k = (p->Rotation - 0 - 1 + 8) % 4;  // the face corner that meets the partner's corner 0
  ExpectNear(t.Point(Display(f, k)), s.Position * m.ViewScale, 2e-3f);
  // The overlay's point reads the plain positions.
  Vector3D q = Display(f, k);
  ASSERT_TRUE(MirrorPenPoint(q, Vector3D(), f));
  ExpectNear(q, m.Vertices[v].Pos * m.ViewScale, 2e-3f);
}

}  // namespace
