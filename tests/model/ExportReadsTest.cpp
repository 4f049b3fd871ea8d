// The export's reads of the painted model: texel samplers, face rasterisers, bilinear face reads and
// vertex-map values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "ModelFixtures.h"
#include "model/TexelSamplers.h"

using namespace model_test;

namespace {
// One quad (0,0)-(1,1) in the XY plane, texture 0..1, a 2 x 2 sample grid on a 16 x 16 texture.
void MakeQuad(PolyMesh& m, int tex = 16) {
  Build(m, MakeSheet(1, 1), "quad");
  m.ComputeVertexNormals();
  // One original position per vertex, in vertex order, so the same index reaches both arrays.
  for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) m.OrigPositions.Add(m.Vertices[i].Pos);
  m.RenderTexW = m.RenderTexH = tex;
  // Asking for 4 samples on the only face gives it the 2 x 2 grid that the read tests assert
  // before they index four samples.
  m.BuildTexelGrids(4, false);
}

// Sets the triangle's corner data and puts one texel.
void Put(RastPN& r, int x, int y, float s = 0, float t = 0) { r.PutTexel(x, y, 0, s, t); }
}  // namespace

TEST(ClampNonNegativeTest, ClampsToZeroAndLargeBound) {
  struct Case {
    float in, out;
  } cases[] = {{-3.0f, 0.0f},     {std::numeric_limits<float>::quiet_NaN(), 0.0f},
               {2e30f, 1e30f},    {0.0f, 0.0f},
               {0.25f, 0.25f},    {1e30f, 1e30f},
               {-0.0f, 0.0f},     {std::numeric_limits<float>::infinity(), 1e30f}};
  for (const Case& c : cases) {
    // The clamp also writes its result back through its argument, so each case works on a copy and
    // keeps its input for the failure message.
    float v = c.in;
    // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign of a zero result is not checked. The NaN
    // case would fail if NaN passed through, since NaN equals nothing.
    EXPECT_EQ(ClampNonNegative(v), c.out) << c.in;
    EXPECT_EQ(v, c.out) << c.in;
  }
}

TEST(RastPNTest, WrapsCoordinatesIntoEveryTarget) {
  std::vector<Vector3D> pos(16);
  std::vector<uint32_t> col(16, 0);
  RastPN r;
  r.width = r.height = 4;
  r.positionTarget = pos.data();
  r.colorTarget = col.data();
  // All three corners are alike, so the weights cannot change the value and only the addressing is
  // under test.
  for (auto& c : r.cornerPos) c = Vector3D(7, 8, 9);
  for (auto& c : r.cornerColor) c = Vector4D(1, 2, 3, 4);
  // Modulo 4, x = -1 becomes 3 and y = 4 becomes 0. The position goes to index 3 + 0 * 4 = 3, the
  // colour to row 4 - 1 - 0 = 3, index 15.
  Put(r, -1, 4);  // wraps to (3, 0)
  EXPECT_EQ(pos[3].x, 7);
  EXPECT_EQ(col[3 + 3 * 4], 0x04030201u);  // colour row 0 is image row 3
  // Here 5 becomes 1 and -2 becomes 2: position index 1 + 2 * 4 = 9, colour row 4 - 1 - 2 = 1,
  // index 5.
  Put(r, 5, -2);  // wraps to (1, 2)
  EXPECT_EQ(pos[1 + 2 * 4].y, 8);
  EXPECT_EQ(col[1 + 1 * 4], 0x04030201u);
}

TEST(RastPNTest, PriorityDecidesOverlapsAndTiesGoToTheLaterFace) {
  struct Case {
    float first, second;
    uint32_t winner;  // 1 or 2
  } cases[] = {{0.0f, 0.0f, 2}, {0.5f, 0.5f, 2}, {1.0f, 0.5f, 1}, {0.5f, 1.0f, 2},
               {-1.0f, 0.0f, 2} /* callers clamp; a raw negative never beats 0 */};
  for (const Case& c : cases) {
    std::vector<uint32_t> col(4, 0);
    // A new rasteriser and target for each case, so that no priority from an earlier case decides
    // this one.
    RastPN r;
    r.width = r.height = 2;
    r.colorTarget = col.data();
    for (auto& k : r.cornerColor) k = Vector4D(1, 0, 0, 0);
    // The priority belongs to the put that follows, so it has to be set before each one.
    r.priority = c.first;
    Put(r, 0, 0);
    for (auto& k : r.cornerColor) k = Vector4D(2, 0, 0, 0);
    r.priority = c.second;
    Put(r, 0, 0);
    // Texel (0, 0) lies in the last colour row of a 2 x 2 image, index 0 + 1 * 2 = 2. The red
    // value 1 or 2 in the low byte names the face that won.
    EXPECT_EQ(col[2], c.winner) << c.first << " then " << c.second;
  }
}

TEST(RastPNTest, ColourRowsFlippedPositionsNotClampedAndPitchHonoured) {
  const int W = 3, H = 2, pitchWords = 5;
  std::vector<Vector3D> pos(W * H);
  std::vector<float> scal(W * H, -1);
  // Each row has 3 texels and 2 spare words. The fill value shows up a write into the spare words
  // or the wrong row.
  std::vector<uint32_t> col(pitchWords * H, 0xDEADBEEF);
  RastPN r;
  r.width = W;
  r.height = H;
  r.colorRowWords = pitchWords;
  r.positionTarget = pos.data();
  r.scalarTarget = scal.data();
  r.colorTarget = col.data();
  r.cornerPos[0] = Vector3D(0, 0, 0);
  r.cornerPos[1] = Vector3D(10, 0, 0);
  r.cornerPos[2] = Vector3D(0, 10, 0);
  r.cornerScalar[0] = 1;
  r.cornerScalar[1] = 3;
  r.cornerScalar[2] = 5;
  r.cornerColor[0] = Vector4D(300, -5, 128, 255);
  r.cornerColor[1] = Vector4D(300, -5, 128, 255);
  r.cornerColor[2] = Vector4D(300, -5, 128, 255);
  // s weighs corner 1, t corner 2 and the remainder corner 0, here 0.5, 0.25 and 0.25. That gives
  // x = 10 * 0.5 = 5, y = 10 * 0.25 = 2.5 and a scalar of 1 + 1 + 1 = 3.
  Put(r, 2, 0, 0.5f, 0.25f);
  EXPECT_FLOAT_EQ(pos[2].x, 5);
  EXPECT_FLOAT_EQ(pos[2].y, 2.5f);
  EXPECT_FLOAT_EQ(scal[2], 1 + 2 * 0.5f + 4 * 0.25f);
  EXPECT_EQ(col[2 + (H - 1) * pitchWords], 0xFF8000FFu);  // 300 -> 255, -5 -> 0
  // Nothing else touched: the words past the row width and the other row.
  for (size_t i = 0; i < col.size(); ++i)
    if (i != size_t(2 + (H - 1) * pitchWords)) EXPECT_EQ(col[i], 0xDEADBEEFu) << i;
}

TEST(RastZTest, DepthTestHasTolerance) {
  struct Case {
    float depth;
    bool written;
  } cases[] = {{0.4f, true}, {0.5f, true}, {0.500005f, true}, {0.50002f, false}, {0.7f, false}};
  for (const Case& c : cases) {
    // The stored depth starts at 0.5 for each case. Nearer and equal depths pass, and so does one
    // farther by 0.000005, but not one farther by 0.00002.
    std::vector<float> depth(1, 0.5f);
    std::vector<uint32_t> col(1, 0);
    RastZ r;
    r.width = r.height = 1;
    r.depthBuffer = depth.data();
    r.colorTarget = col.data();
    for (auto& k : r.cornerColor) k = Vector4D(9, 0, 0, 0);
    r.PutTexel(0, 0, c.depth, 0, 0);
    EXPECT_EQ(col[0] == 9u, c.written) << c.depth;
    r.PutTexel(1, 0, c.depth, 0, 0);  // outside: ignored
  }
}

TEST(RastPTest, NearestCornerValue) {
  // The first put at 0.5 passes against 1.0. The later cases use the same depth, so they also need
  // equal depths to pass.
  std::vector<float> depth(1, 1.0f);
  std::vector<int32_t> val(1, -1);
  RastP r;
  r.width = r.height = 1;
  r.depthBuffer = depth.data();
  r.valueTarget = val.data();
  r.cornerValue[0] = 10;
  r.cornerValue[1] = 11;
  r.cornerValue[2] = 12;
  struct Case {
    float s, t;
    int32_t v;
  } cases[] = {{0.6f, 0.1f, 11}, {0.2f, 0.7f, 12}, {0.2f, 0.2f, 10}, {0.6f, 0.6f, 11}};
  for (const Case& c : cases) {
    // The largest of 1 - s - t, s and t picks the corner: (0.2, 0.2) leaves 0.6 for corner 0. In
    // the last case s and t tie at 0.6, and corner 1 is taken.
    r.PutTexel(0, 0, 0.5f, c.s, c.t);
    EXPECT_EQ(val[0], c.v);
  }
}

TEST(FaceGridReadTest, CentreOfTwoByTwoGridIsTheMeanAndBorderBlends) {
  PolyMesh m;
  MakeQuad(m);
  const FaceRecord& r = m.FaceRecords[0];
  ASSERT_EQ(r.GridW, 2);
  ASSERT_EQ(r.GridH, 2);
  Vector3D mean;
  for (int i = 0; i < 4; ++i) mean += r.Samples[i].Pos;
  mean = mean * 0.25f;
  // The sample centres lie at 0.25 and 0.75 on both axes, so the middle weighs all four samples by
  // a quarter.
  const Vector3D c = m.GetGridPoint(0, 0.5f, 0.5f);
  EXPECT_NEAR(c.x, mean.x, 1e-5);
  EXPECT_NEAR(c.y, mean.y, 1e-5);
  const Vector3D n = m.GetGridNormal(0, 0.3f, 0.7f);
  EXPECT_NEAR(n.norm(), 1.0f, 1e-5);
  // Compared exactly, not within a tolerance: both calls must give the same z for the same face
  // and coordinates.
  EXPECT_EQ(m.InterpolateNormal(0, 0.3f, 0.7f).z, n.z);
  // At u = 0 an open border takes the face's own border sample: the point stays on the face.
  const Vector3D e = m.GetGridPoint(0, 0.0f, 0.5f);
  EXPECT_NEAR(e.y, mean.y, 1e-5);
  EXPECT_LE(e.x, r.Samples[0].Pos.x + 1e-5);
}

TEST(FaceGridReadTest, NeighbourSamplesBlendAcrossAnEdge) {
  PolyMesh m;
  Build(m, MakeSheet(2, 1), "two");
  m.ComputeVertexNormals();
  for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) m.OrigPositions.Add(m.Vertices[i].Pos);
  m.RenderTexW = m.RenderTexH = 16;
  m.BuildTexelGrids(8, false);
  // The point at the shared edge is the same from both sides.
  int32_t right = -1, left = -1;
  // Tells the faces apart by where their first sample lies, so the test does not depend on the
  // order of the face records.
  for (int32_t f = 0; f < 2; ++f) (m.FaceRecords[f].Samples[0].Pos.x > 0.9f ? right : left) = f;
  ASSERT_GE(right, 0);
  ASSERT_GE(left, 0);
  // The shared edge is u = 1 on the left face and u = 0 on the right one. Blending samples equally
  // far on either side of it gives x = 1 from both; a face reading its own samples alone would
  // stop short of the edge.
  const Vector3D a = m.GetGridPoint(left, 1.0f, 0.5f), b = m.GetGridPoint(right, 0.0f, 0.5f);
  EXPECT_NEAR(a.x, 1.0f, 1e-4);
  EXPECT_NEAR(b.x, 1.0f, 1e-4);
  EXPECT_NEAR(a.y, b.y, 1e-4);
}

TEST(FaceGridReadTest, VertexMapWithoutValuesGivesZeroRecords) {
  PolyMesh m;
  MakeQuad(m);
  std::vector<VMapValue> values;
  m.GetVertexMapValues(values, 3);
  // The result has one record per vertex even when the map asked for holds no values, so callers
  // can index it by vertex.
  ASSERT_EQ(values.size(), size_t(m.Vertices.GetAmount()));
  for (const VMapValue& v : values) EXPECT_EQ(v, VMapValue());
}

TEST(FaceGridReadTest, VertexMapValuesFollowTheSubdivision) {
  PolyMesh m;
  Build(m, MakeSheet(1, 1), "quad");
  VMapValue a;
  a.Map = 2;
  a.Dimension = 1;
  a.Values[0] = 4;
  for (uint32_t v = 0; v < 4; ++v) {
    // Corners 0 to 3 get 0, 4, 8 and 12, each keyed by its vertex index.
    a.Values[0] = float(v) * 4;
    m.VertexMapValues.Add(UniKey1(v), a);
  }
  SubdividePass(m);
  std::vector<VMapValue> values;
  m.GetVertexMapValues(values, 2);
  ASSERT_EQ(values.size(), size_t(m.Vertices.GetAmount()));
  // The centre point of a quad is the mean of its four corners: (0 + 4 + 8 + 12) / 4.
  bool centre = false;
  // The search starts after the four original corners and finds the centre by position, so the
  // order in which the pass adds vertices does not matter.
  for (int32_t v = 4; v < m.Vertices.GetAmount(); ++v)
    if (std::fabs(m.Vertices[v].Pos.x - 0.5f) < 1e-4 && std::fabs(m.Vertices[v].Pos.y - 0.5f) < 1e-4) {
      EXPECT_FLOAT_EQ(values[size_t(v)].Values[0], 6.0f);
      EXPECT_EQ(values[size_t(v)].Map, 2);
      centre = true;
    }
  // Without this the test would pass even if no vertex lay at the centre.
  EXPECT_TRUE(centre);
}

TEST(FaceRasterTest, OneQuadCoversItsWholeTextureRegionAndEncodesNormals) {
  PolyMesh m;
  MakeQuad(m, 8);
  const int N = 8 * 8;
  // The quad lies at z = 0, so a z still at -9 marks a texel that was never written.
  std::vector<Vector3D> pos(N, Vector3D(-9, -9, -9));
  std::vector<uint32_t> nm(N, 0x80808080);
  RastPN r;
  r.normalColorTarget = nm.data();
  m.RasterizeFaceTexels(0, pos.data(), nullptr, r, false, false);
  // Every texel of the face's region is covered; inside the outer sample centres (0.25 .. 0.75) positions are
  // the bilinear blend of the samples, in row y.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const Vector3D& p = pos[size_t(x + y * 8)];
      EXPECT_NE(p.z, -9.0f) << x << "," << y;
      // Texel 2 has its centre at 2.5 / 8 = 0.3125 and texel 5 at 0.6875, both between the sample
      // centres. Texel 1, at 0.1875, falls in the border, where the plain blend does not hold.
      if (x >= 2 && x <= 5 && y >= 2 && y <= 5) {
        EXPECT_NEAR(p.x, (x + 0.5f) / 8, 1e-4) << x << "," << y;
        EXPECT_NEAR(p.y, (y + 0.5f) / 8, 1e-4) << x << "," << y;
      }
    }
  // Object space, normal (0, 0, +-1): blue and green 128, red 128 +- 127.
  const uint32_t w = nm[0];
  EXPECT_EQ(w & 0xFF, 128u);
  EXPECT_EQ((w >> 8) & 0xFF, 128u);
  // Either sign of z is accepted: 128 + 127 = 255 or 128 - 127 = 1.
  EXPECT_TRUE(((w >> 16) & 0xFF) == 255u || ((w >> 16) & 0xFF) == 1u) << std::hex << w;
}

TEST(FaceRasterTest, NormalMapConventionsDifferOnlyInGreen) {
  PolyMesh m;
  MakeQuad(m, 8);
  // Give the corners a tangent frame and tilt the sample normals so that every component is non-zero.
  CornerFrame* frames = m.Corners.HoldFrames();
  for (int32_t c = 0; c < m.Corners.GetAmount(); ++c) frames[c] = {Vector3D(1, 0, 0), Vector3D(0, 1, 0)};
  FaceRecord& f = m.FaceRecords[0];
  // Normalised, y is 0.4 / 1.118 = 0.358, far enough from zero for the green sign to show.
  for (int i = 0; i < f.GridW * f.GridH; ++i) f.Samples[i].Normal = Normalized(Vector3D(0.3f, 0.4f, 1));
  std::vector<uint32_t> a(64, 0), b(64, 0);
  for (int pass = 0; pass < 2; ++pass) {
    RastPN r;
    r.normalColorTarget = pass ? b.data() : a.data();
    r.greenSign = pass ? -1.0f : 1.0f;
    m.RasterizeFaceTexels(0, nullptr, nullptr, r, false, true);
  }
  for (int i = 0; i < 64; ++i) {
    // The mask drops bits 8 to 15, the green byte, and compares the rest exactly.
    EXPECT_EQ(a[i] & 0xFFFF00FFu, b[i] & 0xFFFF00FFu) << i;
    const int ga = int((a[i] >> 8) & 0xFF), gb = int((b[i] >> 8) & 0xFF);
    // Also proves that every texel was written, since an untouched one would be 0 in both images.
    EXPECT_NE(ga, gb);
    // Green is about 128 + 45.4 in one image and 128 - 45.4 in the other. Reducing each to a whole
    // number can leave the two offsets one apart, hence the tolerance of 1.
    EXPECT_LE(std::abs((ga - 128) + (gb - 128)), 1) << i;  // mirrored about 128
  }
}
