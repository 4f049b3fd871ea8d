// Pen-state mirroring: the plane mirror of each copy, the topological copy through the partner face's transform,
// the bit-exact restore, and equal random draws for every copy of one application.
#include <cmath>
#include <cstring>

#include "math/Random.h"
#include "tool_framework/PenMirror.h"
#include "tools/PenFixtures.h"
#include "tools/masks/SymmFixtures.h"
#include "tool_framework/TopoSymmetry.h"

using pen_test::PenStateTest;
using pen_test::SameBits;

namespace {
void ExpectVec(const Vector3D& got, const Vector3D& want, float eps = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.z, want.z, eps);
}

Vector3D Transform(const Matrix4D& m, const Vector3D& p) {
  Vector4D q(p.x, p.y, p.z, 1.0f);
  q.mul(m);
  return Vector3D(q.x / q.w, q.y / q.w, q.z / q.w);
}

// Every value a mirror pair swaps, copied as bytes.
struct Snapshot {
  Vector3D cursor, cursorCopy, prev, before, point, centre, normal, dir, up, right, axisSign;
  float strip, stripAtSegment;
  int32_t face;
  Matrix4D wvp;
  static Snapshot Take(PolyMesh& model, pen_test::MatrixRenderSystem& rs) {
    Snapshot s{};
    s.cursor = model.CursorPoint;
    s.cursorCopy = CursorPointCopy;
    s.prev = PenPrevPoint;
    s.before = PenPointBefore;
    s.point = PenPoint;
    s.centre = PenCentre;
    s.normal = PenNormal;
    s.dir = PenViewDir;
    s.up = PenViewUp;
    s.right = PenViewRight;
    s.axisSign = PenAxisSign;
    s.strip = StripLength;
    s.stripAtSegment = StripLengthAtSegment;
    s.face = model.CursorFace;
    s.wvp = rs.WorldViewProj;
    return s;
  }
};

class PenMirrorTest : public PenStateTest {
 protected:
  void SetUp() override {
    PenStateTest::SetUp();
    PenModel = PenHitRecord = &model;
    // Awkward values everywhere, so that any rounding or missed field shows.
    model.CursorPoint = Vector3D(0.1f, -7.3f, 1e-30f);
    model.CursorFace = 11;
    CursorPointCopy = Vector3D(0.1f, -7.3f, 1e-30f);
    PenPrevPoint = Vector3D(1.1f, 2.2f, 3.3f);
    PenPointBefore = Vector3D(-0.0f, 1.0f / 3, 5.5f);
    PenPoint = Vector3D(0.1f, -7.3f, 1e-30f);
    PenCentre = Vector3D(0.6f, -2.55f, 1.65f);
    PenNormal = Vector3D(0.267f, 0.534f, 0.801f);
    PenViewDir = Vector3D(0.3f, -0.4f, 0.866f);
    PenViewUp = Vector3D(0.1f, 0.99f, -0.02f);
    PenViewRight = Vector3D(0.95f, -0.1f, 0.3f);
    StripLength = 3.75f;
    StripLengthAtSegment = 2.5f;
    for (int m = 0; m < 8; ++m) {
      const float k = float(m) + 0.5f;
      MirrorPoint[m] = Vector3D(k, -k, k * k);
      MirrorPrevPoint[m] = Vector3D(k + 1, k, 0.25f);
      MirrorPointBefore[m] = Vector3D(k + 2, k, 0.125f);
      MirrorCentre[m] = Vector3D(k + 0.5f, 0, 0.1875f);
      MirrorStripLength[m] = 10 * k;
      MirrorStripLengthAtSegment[m] = 5 * k;
      MirrorHitFace[m] = 100 + m;
    }
    rs.WorldViewProj = Matrix4D(0.9f, 0.1f, 0, 0.01f, -0.2f, 1.1f, 0.3f, 0, 0, 0.25f, 0.7f, 0.002f, 3, -4, 5, 1);
  }
};
}  // namespace

TEST_F(PenMirrorTest, CopyThreeMirrorsXAndYAboutTheCentre) {
  SymmetryCentre = Vector3D(1, 0, 0);
  rs.WorldViewProj = Matrix4D::identity;
  MirrorPenState(3);
  ExpectVec(PenAxisSign, Vector3D(-1, -1, 1), 0);
  ExpectVec(Transform(rs.WorldViewProj, Vector3D(3, 2, 5)), Vector3D(-1, -2, 5));
  ExpectVec(PenNormal, Vector3D(-0.267f, -0.534f, 0.801f), 0);
  ExpectVec(PenViewDir, Vector3D(-0.3f, 0.4f, 0.866f), 0);
  // The points are the copy's own, set by the pen hit, not mirrored here.
  EXPECT_TRUE(SameBits(PenPoint, MirrorPoint[3]));
  EXPECT_TRUE(SameBits(model.CursorPoint, MirrorPoint[3]));
  EXPECT_TRUE(SameBits(CursorPointCopy, MirrorPoint[3]));
  EXPECT_TRUE(SameBits(PenPrevPoint, MirrorPrevPoint[3]));
  EXPECT_TRUE(SameBits(PenPointBefore, MirrorPointBefore[3]));
  EXPECT_TRUE(SameBits(PenCentre, MirrorCentre[3]));
  EXPECT_EQ(StripLength, MirrorStripLength[3]);
  EXPECT_EQ(StripLengthAtSegment, MirrorStripLengthAtSegment[3]);
  EXPECT_EQ(model.CursorFace, 103);
  RestorePenState(3);
}

TEST_F(PenMirrorTest, ScaleAboutCenterMirrorsPointsByTheirSigns) {
  SymmetryCentre = Vector3D(1, 0, -2);
  struct Case {
    Vector3D p, signs, want;
  };
  const Case cases[] = {{{3, 2, 5}, {-1, -1, 1}, {-1, -2, 5}},
                        {{3, 2, 5}, {1, 1, -1}, {3, 2, -9}},
                        {{1, 0, -2}, {-1, -1, -1}, {1, 0, -2}},
                        {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}}};
  for (const Case& c : cases) {
    Vector3D p = c.p;
    ScaleAboutCenter(p, c.signs);
    ExpectVec(p, c.want, 0);
  }
  Vector3D out;
  MulComponents(out, Vector3D(2, 3, 4), Vector3D(-1, 0.5f, 2));
  ExpectVec(out, Vector3D(-2, 1.5f, 8), 0);
}

// The 2 x 2 sheet (0..2 model units) with every face paired with its mirror image across x = 1; the
// topological copy's hit face has a partner.
void PairSheetHalves(PenStateTest& t, PolyMesh& model) {
  (void)t;
  ResetSymmetryModelData();
  symm_test::PairMirrorFaces(model, 1.0f);
  MirrorHitFace[1] = 0;
}

TEST_F(PenMirrorTest, RestoreGivesBackEveryValueBitForBit) {
  BuildSheet();
  PairSheetHalves(*this, model);
  model.CursorFace = 11;
  SymmetryCentre = Vector3D(0.3f, -1.7f, 2.9f);
  const Snapshot before = Snapshot::Take(model, rs);
  bool turned = false;
  for (int kind : {0, -1}) {
    SymmetryKind = kind;
    for (int m = 1; m < 8; ++m) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " copy " << m);
      MirrorPenState(m);
      if (kind == -1 && m == 1) turned = !SameBits(PenNormal, before.normal);
      StripLength += 1.25f;  // the copy lays more strip
      const float reached = StripLength;
      RestorePenState(m);
      const Snapshot after = Snapshot::Take(model, rs);
      EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
      EXPECT_EQ(MirrorStripLength[m], reached);
    }
  }
  EXPECT_TRUE(turned);
  ResetSymmetryModelData();
}

TEST_F(PenMirrorTest, TopologicalCopyTurnsDirectionsThroughThePartnersFrame) {
  BuildSheet();
  PairSheetHalves(*this, model);
  SymmetryKind = -1;
  const Matrix4D saved = rs.WorldViewProj;
  MirrorPenState(1);
  EXPECT_TRUE(SameBits(PenPoint, MirrorPoint[1]));
  ExpectVec(PenNormal, Vector3D(-0.267f, 0.534f, 0.801f));  // the partner mirrors x
  ExpectVec(PenViewUp, Vector3D(-0.1f, 0.99f, -0.02f));
  ExpectVec(PenAxisSign, Vector3D(1, 1, 1), 0);
  // The matrix maps a point as the saved one maps its mirror image.
  const Vector3D p(2, 3, 4);
  ExpectVec(Transform(rs.WorldViewProj, p), Transform(saved, Vector3D(-2, 3, 4)), 1e-4f);
  RestorePenState(1);

  // Without a partner face: the points switch, the directions and the matrix stay the pen's.
  MirrorHitFace[1] = -1;
  const Vector3D normal = PenNormal;
  MirrorPenState(1);
  EXPECT_TRUE(SameBits(PenPoint, MirrorPoint[1]));
  EXPECT_TRUE(SameBits(PenNormal, normal));
  EXPECT_EQ(std::memcmp(&rs.WorldViewProj, &saved, sizeof saved), 0);
  RestorePenState(1);
  ResetSymmetryModelData();
}

TEST_F(PenMirrorTest, EveryCopyOfOneApplicationDrawsTheSameRandomTurn) {
  // Each application reseeds from StrokeSeed: the random turn of the pen about its normal is the same
  // angle for the pen and for every copy, whatever the copy's mirror.
  PenNormal = Vector3D(0, 0, 1);
  PenViewUp = Vector3D(0, 1, 0);
  pen_test::TestPenSettings().RotationAmplitude = 180;
  StrokeSeed = 4321;
  auto turnOf = [](bool mirrored, int m) {
    Vector3D x0, n0, y0, x1, n1, y1;
    if (mirrored) MirrorPenState(m);
    GetPenFrame(x0, n0, y0, false);
    SetRandomSeed(StrokeSeed);
    GetPenFrame(x1, n1, y1, true);
    if (mirrored) RestorePenState(m);
    return std::atan2(x0.x * x1.y - x0.y * x1.x, x0.x * x1.x + x0.y * x1.y);  // about z, in the view
  };
  const float pen = turnOf(false, 0);
  EXPECT_GT(std::fabs(pen), 1e-3f);
  for (int m = 1; m < 8; ++m) EXPECT_NEAR(std::fabs(turnOf(true, m)), std::fabs(pen), 1e-4f) << "copy " << m;
}

TEST_F(PenMirrorTest, IndexOutsideTheCopiesChangesNothing) {
  const Snapshot before = Snapshot::Take(model, rs);
  MirrorPenState(8);
  MirrorPenState(-1);
  RestorePenState(9);
  const Snapshot after = Snapshot::Take(model, rs);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}
