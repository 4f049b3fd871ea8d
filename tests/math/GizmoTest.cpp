// Gizmo drawing: what each shape appends to the batches, the grid and the wide curve (both flushed at
// once), and the mesh markers projected through the current camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "math/FakeCamera.h"
#include "math/Gizmo.h"
#include "math/RecordingFontManager.h"
#include "math/RecordingRenderSystem.h"
#include "math/rsDraw.h"

namespace {

// The two colours differ so that a fill colour landing in the line batch, or the reverse, fails
// the colour checks.
constexpr uint32_t kFill = 0xFF00FF00u, kLine = 0xFFFF0000u;

// Reads the position from the first 12 bytes of a vertex, stepping by the mesh's own stride so
// that it works for 2D and 3D batches alike. There is no range check: the caller must keep the
// index below getNVert().
Vector3D PointAt(const BaseMesh& mesh, int vertex) {
  Vector3D p;
  std::memcpy(&p, static_cast<const uint8_t*>(mesh.getVertexData()) + vertex * mesh.getVertexStride(), 12);
  return p;
}

// The offset is in bytes from the start of the vertex. The tests find the colour at 12 in the 3D
// batches and at 16 in the 2D ones.
uint32_t WordAt(const BaseMesh& mesh, int vertex, int offset) {
  uint32_t w;
  std::memcpy(&w, static_cast<const uint8_t*>(mesh.getVertexData()) + vertex * mesh.getVertexStride() + offset, 4);
  return w;
}

::testing::AssertionResult Near(const Vector3D& got, const Vector3D& want, float eps = 1e-4f) {
  // The tolerance applies to each axis separately. A NaN coordinate fails its comparison and so
  // counts as a mismatch.
  if (std::fabs(got.x - want.x) <= eps && std::fabs(got.y - want.y) <= eps && std::fabs(got.z - want.z) <= eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") is not (" << want.x
                                       << ", " << want.y << ", " << want.z << ")";
}

// The line and polygon batches are globals that outlive a test, so the fixture has to empty them
// as well as install a recorder for the draws.
class Gizmo : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      // Geometry left by an earlier test, for instance one that stopped at a failed ASSERT, is
      // flushed into a throwaway render system so that it never shows up in this test's recording.
      NullRenderSystem discard;
      ScopedRenderSystem use(&discard);
      rsFlush(false);
    }
    // Puts the depth state at a known value, then forgets the calls made so far, so the first
    // recorded call belongs to the test body.
    rsEnableZ(true);
    rs.Calls.clear();
  }

  // The declaration order matters: members are destroyed in reverse, so the installer goes away
  // before the recorder it points to.
  RecordingRenderSystem rs;
  ScopedRenderSystem install{&rs};
  FakeCamera camera;
};

// Counts primitives rather than vertices. A box has 12 edges and 6 faces of two triangles, giving
// 12 and 12. A plane has 4 outline lines and a normal, 5 in all, and a line colour adds the 12
// edges of its centre box to make 17.
TEST_F(Gizmo, ShapesAppendTheirLinesAndTriangles) {
  const AABoundBox box(Vector3D(0, 0, 0), Vector3D(1, 2, 3));
  const Triangle tri(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 1, 0));
  const Plane plane(0, 0, 1, -2);
  Frustum frustum;
  frustum.Create(Matrix4D::identity, 2, 4, 1, 1, 10);
  struct Case {
    const char* name;
    std::function<void()> draw;
    int lines, triangles;
  } cases[] = {
      {"box without colours", [&] { DrawAABB(box, 0, 0); }, 0, 0},
      {"box", [&] { DrawAABB(box, kFill, kLine); }, 12, 12},
      {"box wire", [&] { DrawAABB(box, 0, kLine); }, 12, 0},
      {"cube", [&] { DrawCube(Vector3D(1, 1, 1), kLine, 2); }, 12, 0},
      {"ray", [&] { DrawRay(Line3D(Vector3D(0, 0, 0), Vector3D(1, 0, 0)), kLine, 5, 0.5f); }, 13, 0},
      {"eight-segment circle, no fill", [&] { DrawCircle8(Vector3D(0, 0, 0), Vector3D::oZ, 1, 0, kLine); }, 8, 0},
      {"eight-segment disc", [&] { DrawCircle8(Vector3D(0, 0, 0), Vector3D::oZ, 1, kFill, kLine); }, 8, 8},
      // Square, outline and normal whatever the colours; the centre box only with a line colour.
      {"plane without colours", [&] { DrawPlane(plane, 0, 0, nullptr, 1, 1); }, 5, 2},
      {"plane", [&] { DrawPlane(plane, kFill, kLine, nullptr, 1, 1); }, 17, 2},
      {"triangle filled (line colour first)", [&] { DrawTriangle(tri, 0, kFill); }, 0, 1},
      {"triangle wire", [&] { DrawTriangle(tri, kLine, 0); }, 3, 0},
      {"anchor", [&] { DrawAnchor(Vector3D(0, 0, 0), 1, 0, false); }, 3, 0},
      {"point", [&] { DrawPoint(Vector3D(0, 0, 0), kLine, 1); }, 3, 0},
      {"frustum normals only", [&] { DrawFrustum(frustum, 0, 0, true); }, 6, 0},
      {"frustum", [&] { DrawFrustum(frustum, kFill, kLine, false); }, 12, 12},
      {"fat segment without colours", [&] { DrawFatSegment(Vector3D(), Vector3D(1, 0, 0), Vector3D::oZ, 1, true, 0, 0); }, 1, 2},
      {"no segments", [&] { DrawSphere(Sphere(Vector3D(), 1), kFill, kLine, 0); }, 0, 0},
  };
  for (const Case& c : cases) {
    c.draw();
    EXPECT_EQ(g_rsLines3D.getNPri(), c.lines) << c.name;
    EXPECT_EQ(g_rsPolys3D.getNPri(), c.triangles) << c.name;
    // Empties the batches so that the next row's counts start from zero.
    rsFlush(false);
  }
}

// The box sides are 1, 2 and 3, all different, so a swapped axis or corner cannot pass by
// symmetry.
TEST_F(Gizmo, BoxEdgesAndFacesFollowTheCornerNumbering) {
  DrawAABB(AABoundBox(Vector3D(0, 0, 0), Vector3D(1, 2, 3)), kFill, kLine);
  // K1 (min.x, min.y, max.z) - K2 (min.x, max.y, max.z) is the first edge, K3 - K4 the second.
  EXPECT_TRUE(Near(PointAt(g_rsLines3D, 0), Vector3D(0, 0, 3)));
  EXPECT_TRUE(Near(PointAt(g_rsLines3D, 1), Vector3D(0, 2, 3)));
  EXPECT_TRUE(Near(PointAt(g_rsLines3D, 2), Vector3D(0, 0, 0)));
  EXPECT_TRUE(Near(PointAt(g_rsLines3D, 3), Vector3D(0, 2, 0)));
  // The last edge K4 - K8.
  EXPECT_TRUE(Near(PointAt(g_rsLines3D, 22), Vector3D(0, 2, 0)));
  // Twelve edges of two vertices each put the last edge at vertices 22 and 23.
  EXPECT_TRUE(Near(PointAt(g_rsLines3D, 23), Vector3D(1, 2, 0)));
  // The first face (K1, K2, K3, K4) as the triangles (K1, K2, K3) and (K3, K2, K4).
  const Vector3D face[6] = {{0, 0, 3}, {0, 2, 3}, {0, 0, 0}, {0, 0, 0}, {0, 2, 3}, {0, 2, 0}};
  for (int v = 0; v < 6; ++v) EXPECT_TRUE(Near(PointAt(g_rsPolys3D, v), face[v])) << v;
  EXPECT_EQ(WordAt(g_rsPolys3D, 0, 12), kFill);
  EXPECT_EQ(WordAt(g_rsLines3D, 0, 12), kLine);
}

TEST_F(Gizmo, ArrowHasAShaftAndATenSegmentConeHead) {
  const Vector3D start(1, 2, 3);
  // The last two numbers are fractions of the length 10: the head takes 0.2 of it, so its base
  // sits 8 along the shaft, and its radius is 0.05 of it, which is 0.5.
  DrawArrow(start, Vector3D(1, 0, 0), kLine, 10, 0.2f, 0.05f);
  ASSERT_EQ(g_rsLines3D.getNPri(), 1);  // the head has no line colour
  EXPECT_TRUE(Near(PointAt(g_rsLines3D, 0), start));
  EXPECT_TRUE(Near(PointAt(g_rsLines3D, 1), start + Vector3D(10, 0, 0)));
  EXPECT_EQ(g_rsPolys3D.getNPri(), 10);
  const Vector3D tip = start + Vector3D(10, 0, 0);
  for (int v = 0; v < g_rsPolys3D.getNVert(); ++v) {
    const Vector3D p = PointAt(g_rsPolys3D, v);
    // Every head triangle is two points on the base ring followed by the tip, so the remainder by
    // 3 tells which kind of vertex this is.
    if (v % 3 == 2) {
      EXPECT_TRUE(Near(p, tip)) << v;
    } else {
      EXPECT_NEAR(p.x, start.x + 8, 1e-4f) << v;
      EXPECT_NEAR(std::hypot(p.y - start.y, p.z - start.z), 0.5f, 1e-4f) << v;
    }
  }
}

// Distance from p to the segment a-b.
float SegmentDistance(const Vector3D& p, const Vector3D& a, const Vector3D& b) {
  // Projects p onto the line and clamps the parameter to the segment. With a = (1, 1, 1), b = (1,
  // 1, 5) and p = (1.5, 1, 3), t = 8 / 16 = 0.5, the nearest point is (1, 1, 3) and the distance
  // 0.5. The ends must differ, or the division is by zero.
  const Vector3D ab = b - a;
  float t = (p - a).dot(ab) / ab.norm2();
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return p.distance(a + ab * t);
}

// Each shape brings its own distance function, and every line and triangle vertex must come out at
// zero. This holds whatever the tessellation, so no vertex order or count is fixed here. The
// circle's function also accepts the centre, which its filled triangles use.
TEST_F(Gizmo, RoundShapesLieOnTheirSurfaces) {
  const Vector3D c(1, 2, 3);
  const Vector3D a(1, 1, 1), b(1, 1, 5);
  struct Case {
    const char* name;
    std::function<void()> draw;
    std::function<float(const Vector3D&)> distance;  // 0 on the surface
  } cases[] = {
      {"sphere", [&] { DrawSphere(Sphere(c, 2), kFill, kLine, 8); }, [&](const Vector3D& p) { return p.distance(c) - 2; }},
      {"circle", [&] { DrawCircle(c, Vector3D(0, 0, 2), 3, kFill, kLine, 12); },
       [&](const Vector3D& p) { return p.distance(c) < 1e-6f ? 0.0f : std::fabs(p.distance(c) - 3) + std::fabs(p.z - c.z); }},
      {"cylinder with caps", [&] { DrawCylinder(Cylinder(Line3D(a, b - a), 0.5f), kFill, kLine, true, 6); },
       [&](const Vector3D& p) {
         // A cap is filled, so a vertex in an end plane may lie at any radius up to 0.5. A larger
         // radius is returned as it is, which is far from zero and fails. Between the caps the
         // radius must be exactly 0.5.
         const float radial = std::hypot(p.x - a.x, p.y - a.y);
         const bool onCap = std::fabs(p.z - a.z) < 1e-4f || std::fabs(p.z - b.z) < 1e-4f;
         return onCap ? (radial <= 0.5f + 1e-4f ? 0.0f : radial) : std::fabs(radial - 0.5f);
       }},
      {"capsule", [&] { DrawCapsule(Capsule(a, b - a, 0.5f), kFill, kLine, 6); },
       // The side on the cylinder, the caps on spheres around the ends (their cells may reach past the
       // hemisphere).
       [&](const Vector3D& p) {
         // Taking the smallest of the three lets a vertex pass if it lies on any one of the
         // surfaces.
         return std::min({std::fabs(SegmentDistance(p, a, b) - 0.5f), std::fabs(p.distance(a) - 0.5f),
                          std::fabs(p.distance(b) - 0.5f)});
       }},
      {"sphere patch moved by a matrix",
       [&] {
         // The patch is built around the origin and moved to c by the matrix, so measuring from c
         // shows that the matrix was applied.
         Matrix4D m = Matrix4D::identity;
         m.setTranslation(c);
         DrawSpherePatch(Sphere(Vector3D(), 1), kFill, kLine, 0, 3.14159f, 0, 1.5f, 6, &m);
       },
       [&](const Vector3D& p) { return p.distance(c) - 1; }},
  };
  for (const Case& k : cases) {
    k.draw();
    // Without these two checks a shape that drew nothing would pass, since the vertex loop would
    // have nothing to test.
    EXPECT_GT(g_rsLines3D.getNVert(), 0) << k.name;
    EXPECT_GT(g_rsPolys3D.getNVert(), 0) << k.name;
    for (const BaseMesh* batch : {&g_rsLines3D, &g_rsPolys3D})
      for (int v = 0; v < batch->getNVert(); ++v)
        ASSERT_NEAR(k.distance(PointAt(*batch, v)), 0.0f, 1e-4f) << k.name << " vertex " << v;
    rsFlush(false);
  }
}

TEST_F(Gizmo, StarRaysRunFromTheCentreColourToTheTipColour) {
  const Sphere s(Vector3D(1, 2, 3), 2);
  DrawStar(s, 0xFF111111u, 0xFF222222u, 8);
  ASSERT_GT(g_rsLines3D.getNVert(), 0);
  // Vertices come in pairs, one per ray: the even one is the centre, the odd one the tip.
  for (int v = 0; v < g_rsLines3D.getNVert(); v += 2) {
    EXPECT_TRUE(Near(PointAt(g_rsLines3D, v), s.c));
    EXPECT_EQ(WordAt(g_rsLines3D, v, 12), 0xFF111111u);
    EXPECT_NEAR(PointAt(g_rsLines3D, v + 1).distance(s.c), 2.0f, 1e-4f);
    EXPECT_EQ(WordAt(g_rsLines3D, v + 1, 12), 0xFF222222u);
  }
}

TEST_F(Gizmo, ScreenCircleGoesToTheScreenBatchesAtDepthZero) {
  DrawCircle(50.0f, 60.0f, 10.0f, kFill, kLine, 16);
  EXPECT_EQ(g_rsLines3D.getNVert(), 0);
  EXPECT_EQ(g_rsPolys3D.getNVert(), 0);
  ASSERT_GT(g_rsLines2D.getNVert(), 0);
  // A segment adds two vertices to the line batch and a four-vertex quad to the polygon batch,
  // hence the factor of 2.
  EXPECT_EQ(g_rsPolys2D.getNVert(), 2 * g_rsLines2D.getNVert());  // one triangle (a quad) per segment
  for (int v = 0; v < g_rsLines2D.getNVert(); ++v) {
    const Vector3D p = PointAt(g_rsLines2D, v);
    EXPECT_NEAR(std::hypot(p.x - 50, p.y - 60), 10.0f, 1e-3f);
    EXPECT_EQ(p.z, 0.0f);
  }
  EXPECT_TRUE(Near(PointAt(g_rsPolys2D, 2), Vector3D(50, 60, 0)));  // the fan's centre
}

// Uses both overloads: one colour per axis, then one colour for all three. The size is added along
// each axis, so from (1, 1, 1) with size 2 the x end is (3, 1, 1). Two-sided, the x line starts at
// 1 - 2 = -1 instead.
TEST_F(Gizmo, AnchorStartsAtThePointUnlessTwoSided) {
  const Vector3D p(1, 1, 1);
  DrawAnchor(p, 2, 1u, 2u, 3u, false);
  const Vector3D ends[3] = {{3, 1, 1}, {1, 3, 1}, {1, 1, 3}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Near(PointAt(g_rsLines3D, 2 * i), p)) << i;
    EXPECT_TRUE(Near(PointAt(g_rsLines3D, 2 * i + 1), ends[i])) << i;
    EXPECT_EQ(WordAt(g_rsLines3D, 2 * i, 12), uint32_t(i + 1));
  }
  // Clears the first anchor so that vertex 0 below belongs to the second one.
  rsFlush(false);
  DrawAnchor(p, 2, 7u, true);
  EXPECT_TRUE(Near(PointAt(g_rsLines3D, 0), Vector3D(-1, 1, 1)));
}

// The width of 2 is split evenly about the segment, which puts the edges at y = 1 and y = -1. The
// four corners become six vertices because the two triangles share a diagonal.
TEST_F(Gizmo, FatSegmentIsAStripAcrossTheUpVector) {
  DrawFatSegment(Vector3D(0, 0, 0), Vector3D(10, 0, 0), Vector3D::oZ, 2, false, kFill, kLine);
  // rsQuad(a + k side, a - k side, b + k side, b - k side) with side = up x d = +y.
  const Vector3D want[6] = {{0, 1, 0}, {0, -1, 0}, {10, 1, 0}, {10, 1, 0}, {0, -1, 0}, {10, -1, 0}};
  for (int v = 0; v < 6; ++v) EXPECT_TRUE(Near(PointAt(g_rsPolys3D, v), want[v])) << v;
}

// Size 10 in 4 cells gives a step of 2.5 from -5 to 5. Vertices 0 to 9 are the lines along y, 10
// to 19 the lines across, and 20 to 23 the two axes.
TEST_F(Gizmo, GridHasNPlusOneLinesEachWayAndTwoAxesDrawnAtOnce) {
  ScopedCamera current(&camera);
  DrawGrid(10, 4, 0xFF0000FFu, 0xFF808080u);
  ASSERT_EQ(rs.Draws.size(), 1u);
  const auto& d = rs.Draws[0];
  EXPECT_EQ(d.type, 2);
  EXPECT_EQ(d.format, int(VertexFormat::Vertex2t));
  ASSERT_EQ(d.vertexCount, 24);  // 5 + 5 grid lines, 2 axes
  const float xs[5] = {-5, -2.5f, 0, 2.5f, 5};
  // Offsets are in bytes: x at 0, y at 4 and the colour at 12.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(d.Float(2 * i, 0), xs[i]);
    EXPECT_EQ(d.Float(2 * i, 4), -5.0f);
    EXPECT_EQ(d.Float(2 * i + 1, 0), xs[i]);
    EXPECT_EQ(d.Float(2 * i + 1, 4), 5.0f);
    EXPECT_EQ(d.Float(10 + 2 * i, 4), xs[i]);  // the lines across
    EXPECT_EQ(d.Word(2 * i, 12), 0xFF808080u);
  }
  EXPECT_EQ(d.Float(20, 0), 0.0f);  // the y axis
  EXPECT_EQ(d.Float(22, 4), 0.0f);  // the x axis
  EXPECT_EQ(d.Word(20, 12), 0xFF0000FFu);
  // The two shifts cancel, so the grid leaves the camera's depth bias as it found it.
  EXPECT_EQ(camera.ZBiasShifts, (std::vector<float>{0.1f, -0.1f}));
  EXPECT_EQ(rs.Calls.front(), "EnableZ 1");
}

// With no current camera the grid must stop before it touches the render system or queues a line.
TEST_F(Gizmo, GridNeedsACamera) {
  ScopedCamera none(nullptr);
  DrawGrid(10, 4, 1u, 2u);
  EXPECT_TRUE(rs.Calls.empty());
  EXPECT_EQ(g_rsLines3D.getNVert(), 0);
}

// The quads a curve drew, four vertices each: x, y, u, v per vertex.
struct CurveVertex {
  float x, y, u, v;
};
// Joins the vertices of all recorded draws, so the tests do not depend on how the quads were split
// into draw calls. The byte offsets skip z at 8 and the colour at 16.
std::vector<CurveVertex> CurveVertices(const RecordingRenderSystem& rs) {
  std::vector<CurveVertex> out;
  for (const auto& d : rs.Draws)
    for (int i = 0; i < d.vertexCount; ++i) out.push_back({d.Float(i, 0), d.Float(i, 4), d.Float(i, 20), d.Float(i, 24)});
  return out;
}

TEST_F(Gizmo, StraightCurveIsOneQuadCutBackByHalfItsWidth) {
  const Vector3D points[2] = {{0, 0, 0}, {100, 0, 0}};
  const uint32_t colours[2] = {0xFF000001u, 0xFF000002u};
  DrawCurve(10, 2, points, colours);
  ASSERT_EQ(rs.Draws.size(), 1u);
  EXPECT_EQ(rs.Draws[0].type, 7);
  const std::vector<CurveVertex> v = CurveVertices(rs);
  ASSERT_EQ(v.size(), 4u);
  // L0, L1, R0, R1: v = 0 along y = 5, v = 1 along y = -5; u runs to 9.5 widths.
  const CurveVertex want[4] = {{0, 5, 0, 0}, {95, 5, 9.5f, 0}, {0, -5, 0, 1}, {95, -5, 9.5f, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(v[i].x, want[i].x, 1e-4f) << i;
    EXPECT_NEAR(v[i].y, want[i].y, 1e-4f) << i;
    EXPECT_NEAR(v[i].u, want[i].u, 1e-5f) << i;
    EXPECT_NEAR(v[i].v, want[i].v, 1e-5f) << i;
  }
  const uint32_t colourOrder[4] = {0xFF000001u, 0xFF000002u, 0xFF000001u, 0xFF000002u};
  // The colours alternate because the vertex order is start, end on the left edge, then start, end
  // on the right; each end takes its own point's colour.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rs.Draws[0].Word(i, 16), colourOrder[i]);
}

// Vertex 4q + k is corner k of quad q, in the order left start, left end, right start, right end.
// Quad 0 is the first segment, quads 1 to 9 the fan and quad 10 the second segment. The turn is to
// the left, so the left edge stays at the inner corner while the right edge swings round it at
// radius 10, the full width.
TEST_F(Gizmo, RightAngleTurnIsFannedAboutTheInnerCorner) {
  const Vector3D points[3] = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}};
  const uint32_t colours[3] = {1u, 2u, 3u};
  DrawCurve(10, 3, points, colours);
  const std::vector<CurveVertex> v = CurveVertices(rs);
  ASSERT_EQ(v.size(), 4u * 11);  // a straight quad, 9 fan quads of 10 degrees, a straight quad
  // Texture u advances along the middle of the strip: 10 degrees in radians times the half width
  // 5, divided by the width 10, is about 0.087 per fan quad.
  const float fanDu = 0.17453292f * 5 / 10;
  struct Golden {
    int vertex;
    CurveVertex want;
  } golden[] = {
      {1, {95, 5, 9.5f, 0}},                       // first quad ends at the inner corner (95, 5)
      {3, {95, -5, 9.5f, 1}},
      {5, {95, 5, 9.5f + fanDu, 0}},               // the inner corner stays put
      {7, {95 + 10 * std::sin(0.17453292f), 5 - 10 * std::cos(0.17453292f), 9.5f + fanDu, 1}},
      {39, {105, 5, 9.5f + 9 * fanDu, 1}},         // the outer edge swung round to (105, 5)
      {40, {95, 5, 9.5f + 9 * fanDu, 0}},          // the second segment starts where the fan ended
      {42, {105, 5, 9.5f + 9 * fanDu, 1}},
      {41, {95, 95, 9.5f + 9 * fanDu + 9, 0}},     // and ends cut back by half the width
      {43, {105, 95, 9.5f + 9 * fanDu + 9, 1}},
  };
  for (const Golden& g : golden) {
    const CurveVertex& got = v[size_t(g.vertex)];
    EXPECT_NEAR(got.x, g.want.x, 1e-3f) << g.vertex;
    EXPECT_NEAR(got.y, g.want.y, 1e-3f) << g.vertex;
    EXPECT_NEAR(got.u, g.want.u, 1e-4f) << g.vertex;
    EXPECT_NEAR(got.v, g.want.v, 1e-5f) << g.vertex;
  }
  // Vertex 4 is the first one of the fan, and the joint is the second point, whose colour is 2.
  EXPECT_EQ(rs.Draws[0].Word(4, 16), 2u);  // fan quads in the joint's colour
}

// The table fits one quad per full 10 degrees of turn, whichever the direction, with at least one
// for any turn that is not zero: 25 gives 2, 45 gives 4, -3 still gives 1. The 2 added below
// stands for the two straight quads.
TEST_F(Gizmo, FanQuadsPerTurnAngle) {
  const struct {
    float degrees;
    int fanQuads;
  } cases[] = {{90, 9}, {25, 2}, {-25, 2}, {9, 1}, {-3, 1}, {0, 0}, {45, 4}};  // a small turn: one quad, no gap
  for (const auto& c : cases) {
    // The recorder keeps adding to its list, so the previous angle's draws must go first.
    rs.Draws.clear();
    const float a = c.degrees * 3.14159265f / 180;
    // The third point lies 100 from the joint, turned by the angle, so both segments are long
    // enough to keep their straight quads.
    const Vector3D points[3] = {{0, 0, 0}, {100, 0, 0}, {100 + 100 * std::cos(a), 100 * std::sin(a), 0}};
    const uint32_t colours[3] = {1u, 2u, 3u};
    DrawCurve(10, 3, points, colours);
    EXPECT_EQ(CurveVertices(rs).size(), 4u * (2 + c.fanQuads)) << c.degrees;
  }
}

TEST_F(Gizmo, CurveOfOnePointOnlyFlushes) {
  // Queues a rectangle first so that the flush leaves something to observe; a single point has no
  // segment to draw.
  rsRect(Rct(0, 0, 1, 1), 0, 1u);
  const Vector3D p(5, 5, 0);
  const uint32_t c = 1u;
  DrawCurve(10, 1, &p, &c);
  ASSERT_EQ(rs.Draws.size(), 1u);
  EXPECT_EQ(rs.Draws[0].vertexCount, 4);  // what was queued before
}

// Adds a one-triangle mesh and a recording font manager, so that both the dots and the number
// labels of the markers can be checked.
class GizmoMarkers : public Gizmo {
 protected:
  void SetUp() override {
    // The base SetUp has to be called explicitly, because overriding it would otherwise skip
    // emptying the batches.
    Gizmo::SetUp();
    mesh.create(3, 3, VertexFormat::Vertex2t, PrimitiveType::TriangleList);
    // Coordinates of 0 and 3 give the triangle a whole-number centre, (1, 1, 0), and exact screen
    // positions.
    const float positions[3][3] = {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}};
    for (int i = 0; i < 3; ++i) std::memcpy(mesh.getVertexData(i), positions[i], 12);
    const uint16_t idx[3] = {0, 1, 2};
    mesh.setNVert(3);
    mesh.setIndices(idx, 3);
    // The font manager is shared between tests, so older texts are dropped. Doing it last also
    // drops whatever the base SetUp may have caused to be recorded.
    fonts.Texts.clear();
  }

  BaseMesh mesh;
  RecordingFontManager& fonts = SharedTextFonts();
  ScopedFontManager useFonts{&fonts};
};

TEST_F(GizmoMarkers, FacesAreMarkedAtTheirProjectedCentres) {
  ScopedCamera current(&camera);
  DrawFaces(mesh, true);
  // Centre (1, 1, 0) -> screen (110, 190).
  ASSERT_EQ(g_rsPolys2D.getNVert(), 4);
  EXPECT_TRUE(Near(PointAt(g_rsPolys2D, 0), Vector3D(110, 190, 0)));
  // The dot is a 2 by 2 square starting at the projected point, and the label sits 3 to the right
  // and 3 down from that point, at (113, 193).
  EXPECT_TRUE(Near(PointAt(g_rsPolys2D, 3), Vector3D(112, 192, 0)));
  EXPECT_EQ(WordAt(g_rsPolys2D, 0, 16), 0xFFFFFF00u);
  ASSERT_EQ(fonts.Texts.size(), 1u);
  EXPECT_EQ(fonts.Texts[0].text, "0");
  EXPECT_EQ(fonts.Texts[0].pos.x, 113.0f);
  EXPECT_EQ(fonts.Texts[0].pos.y, 193.0f);
  EXPECT_EQ(fonts.Texts[0].color, 0xFFFFFFFFu);
}

// The first flag asks for numbers and the second for dots, each tested alone. Three vertices make
// three quads, 12 vertices, and quad 1 starts at vertex 4: mesh point (3, 0, 0) lands on (130,
// 200).
TEST_F(GizmoMarkers, VerticesGetDotsAndNumbersAsAsked) {
  ScopedCamera current(&camera);
  DrawVertices(mesh, false, true);
  EXPECT_EQ(g_rsPolys2D.getNVert(), 12);
  EXPECT_TRUE(fonts.Texts.empty());
  EXPECT_TRUE(Near(PointAt(g_rsPolys2D, 4), Vector3D(130, 200, 0)));
  EXPECT_EQ(WordAt(g_rsPolys2D, 4, 16), 0xFFCC33CCu);
  // Removes the dots of the first call, so the zero count below speaks for the second call alone.
  rsFlush(false);

  DrawVertices(mesh, true, false);
  EXPECT_EQ(g_rsPolys2D.getNVert(), 0);
  ASSERT_EQ(fonts.Texts.size(), 3u);
  EXPECT_EQ(fonts.Texts[2].text, "2");
  // Mesh point (0, 3, 0) projects to (100, 170), and the label offset of 3 makes it (103, 173).
  EXPECT_EQ(fonts.Texts[2].pos.x, 103.0f);
  EXPECT_EQ(fonts.Texts[2].pos.y, 173.0f);
  EXPECT_EQ(fonts.Texts[2].color, 0xFFFF99FFu);
}

TEST_F(GizmoMarkers, NothingWithoutACameraAndNoReadsPastTheIndices) {
  ScopedCamera none(nullptr);
  DrawFaces(mesh, true);
  DrawVertices(mesh, true, true);
  EXPECT_EQ(g_rsPolys2D.getNVert(), 0);
  EXPECT_TRUE(fonts.Texts.empty());

  // Nested over the null camera: the scopes end in reverse order, so the camera from before the
  // test is the one finally put back.
  ScopedCamera current(&camera);
  mesh.setNPri(5);  // claims more triangles than its indices hold
  DrawFaces(mesh, false);
  // Three indices hold one triangle, so a single quad is drawn despite the claimed count of 5.
  EXPECT_EQ(g_rsPolys2D.getNVert(), 4);
}

}  // namespace
