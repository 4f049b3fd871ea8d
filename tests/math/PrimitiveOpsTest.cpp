/*
 * Checks the geometry operations of Primitive: bounds, normals, format conversion, transforms,
 * colouring and ray picking. MakeMesh builds a zero-filled mesh from positions and triangles, and
 * ReadVec and ReadWord fetch fields by byte offset to show where an operation wrote. Expected
 * normals come from Plane::from3Points, so the tests tie calcNormals to that function's winding
 * convention instead of stating a sign of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "math/Cylinder.h"
#include "math/Line3D.h"
#include "math/Matrix3D.h"
#include "math/Matrix4D.h"
#include "math/Primitive.h"
#include "math/Sphere.h"

namespace {

void ExpectVec(const Vector3D& v, float x, float y, float z, float eps = 1e-5f) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

// Copies 12 bytes over the vector, which relies on Vector3D starting with its three floats in x,
// y, z order.
Vector3D ReadVec(const Primitive& m, int vertex, int offset) {
  Vector3D v;
  std::memcpy(&v, static_cast<const unsigned char*>(m.getVertexData(vertex)) + offset, 12);
  return v;
}

uint32_t ReadWord(const Primitive& m, int vertex, int offset) {
  uint32_t w;
  std::memcpy(&w, static_cast<const unsigned char*>(m.getVertexData(vertex)) + offset, 4);
  return w;
}

// A VertexN triangle list from positions and triangles.
void MakeMesh(Primitive& m, const std::vector<Vector3D>& points, const std::vector<uint16_t>& tris,
              VertexFormat format = VertexFormat::VertexN) {
  m.create(int(points.size()), int(tris.size()), format, PrimitiveType::TriangleList, false);
  // Gives the fields other than the position a known value; the colour test below relies on an
  // untouched normal reading as zero.
  std::memset(m.getVertexData(), 0, points.size() * size_t(m.getVertexStride()));
  for (size_t i = 0; i < points.size(); ++i) m.getVertexXYZ(int(i)) = points[i];
  m.setNVert(int(points.size()));
  m.setIndices(tris.data(), int(tris.size()));
}

TEST(PrimitiveOps, BoundsOfEmptyAndSingleVertexMeshes) {
  Primitive m;
  EXPECT_TRUE(m.GetAABB() == AABoundBox::null);
  // One vertex and no indices: bounds are taken from the vertices, and both corners fall on the
  // single point.
  MakeMesh(m, {{1, 2, 3}}, {});
  const AABoundBox b = m.GetAABB();
  ExpectVec(b.minv, 1, 2, 3);
  ExpectVec(b.maxv, 1, 2, 3);

  MakeMesh(m, {{1, 2, 3}, {-1, 5, 0}, {4, -2, 2}}, {0, 1, 2});
  const AABoundBox c = m.GetAABB();
  ExpectVec(c.minv, -1, -2, 0);
  ExpectVec(c.maxv, 4, 5, 3);
  Vector3D centre;
  // The centroid is the average of the vertices, not the middle of the box: x is (1 - 1 + 4) / 3 =
  // 4/3, where the box would give 1.5.
  m.GetCentroid(centre);
  ExpectVec(centre, 4.0f / 3, 5.0f / 3, 5.0f / 3);
}

TEST(PrimitiveOps, BoundSphereReachesTheFarthestDeclaredPosition) {
  Primitive m;
  MakeMesh(m, {{0, 0, 0}, {4, 0, 0}, {2, 0, 0}, {2, 3, 0}}, {});
  Sphere s;
  // The centre is the vertex average, (8/4, 3/4, 0). The radius is the distance to the farthest
  // vertex, (2, 3, 0), which is 3 - 0.75 = 2.25, so the sphere encloses the points but need not be
  // the smallest that does.
  m.GetBoundSphere(s);
  ExpectVec(s.c, 2, 0.75f, 0);
  EXPECT_NEAR(s.r, 2.25f, 1e-5f);
}

TEST(PrimitiveOps, BoundCylinderAlongAnAxis) {
  Primitive m;
  MakeMesh(m, {{0, 0, -1}, {1, 0, 3}, {-1, 0, 1}, {0, 2, 1}}, {});
  Cylinder c;
  // The axis has length 2 on purpose: the ends must come out in mesh units, so the direction has
  // to be normalised before projecting.
  m.GetBoundCylinder(Vector3D(0, 0, 2), c);
  // The centroid is (0, 0.5, 1); projections along z run from -2 to 2.
  ExpectVec(c.GetBase(), 0, 0.5f, -1);
  ExpectVec(c.GetTop(), 0, 0.5f, 3);
  // Measured from the axis through the centroid at y = 0.5: the vertex at y = 2 is 1.5 away,
  // farther than those at x = 1 and x = -1.
  EXPECT_NEAR(c.GetRadius(), 1.5f, 1e-5f);
}

TEST(PrimitiveOps, NormalsOfOneTriangle) {
  Primitive m;
  MakeMesh(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  EXPECT_TRUE(m.calcNormals());
  // (p1 - p2) x (p3 - p2) for the vertex order of the triangle.
  Plane p;
  p.from3Points(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 1, 0));
  for (int i = 0; i < 3; ++i) {
    const Vector3D n = ReadVec(m, i, 12);
    ExpectVec(n, p.a, p.b, p.c);
    // Checks unit length and direction without fixing which way the normal faces; the line above
    // compares the sign with the plane's.
    EXPECT_NEAR(std::fabs(n.z), 1.0f, 1e-6f);
  }
}

TEST(PrimitiveOps, SharedVertexGetsTheNormalisedSumOfUnitNormalsWhateverTheAreas) {
  // A small triangle in the z = 0 plane and a large one in the x = 0 plane share vertices 0 and 1.
  Primitive m;
  // The areas are 0.5 and 5, so weighting by area would pull the shared normals ten to one toward
  // the large triangle. Each triangle counts once instead.
  MakeMesh(m, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 10}}, {0, 1, 2, 1, 0, 3});
  m.calcNormals();
  Plane a, b;
  a.from3Points(Vector3D(0, 0, 0), Vector3D(0, 1, 0), Vector3D(1, 0, 0));
  b.from3Points(Vector3D(0, 1, 0), Vector3D(0, 0, 0), Vector3D(0, 0, 10));
  Vector3D sum = a.normal() + b.normal();
  sum.normalize();
  ExpectVec(ReadVec(m, 0, 12), sum.x, sum.y, sum.z);
  ExpectVec(ReadVec(m, 1, 12), sum.x, sum.y, sum.z);
  // Vertices 2 and 3 belong to one triangle each and keep that triangle's normal unchanged.
  ExpectVec(ReadVec(m, 2, 12), a.a, a.b, a.c);
  ExpectVec(ReadVec(m, 3, 12), b.a, b.b, b.c);
}

TEST(PrimitiveOps, ConvertTwoTexturedToNormalMovesTexCoordsAndComputesNormals) {
  Primitive m;
  m.createQuad(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(1, 1, 0));
  // The texture coordinates move from byte 16 to byte 24. The new normal takes bytes 12 to 23,
  // over their old place, so they have to be moved before normals are written.
  EXPECT_TRUE(m.convertVF(VertexFormat::VertexN));
  EXPECT_EQ(m.getVertexFormat(), VertexFormat::VertexN);
  float uv[2];
  std::memcpy(uv, static_cast<unsigned char*>(m.getVertexData(3)) + 24, 8);
  EXPECT_EQ(uv[0], 1.0f);
  EXPECT_EQ(uv[1], 1.0f);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(std::fabs(ReadVec(m, i, 12).z), 1.0f, 1e-6f);
}

TEST(PrimitiveOps, ConvertNormalToTwoTexturedKeepsCapacityConsistent) {
  Primitive m;
  // Room for 10 vertices but only 3 used, so that a conversion sizing the new array by the used
  // count would be caught.
  m.create(10, 3, VertexFormat::VertexN, PrimitiveType::TriangleList, false);
  for (int i = 0; i < 3; ++i) {
    unsigned char* v = static_cast<unsigned char*>(m.getVertexData(i));
    const float f[8] = {float(i), 1, 2, 0, 0, 1, 0.5f, 0.25f};
    std::memcpy(v, f, 32);
  }
  m.setNVert(3);
  EXPECT_TRUE(m.convertVF(VertexFormat::VertexN2T));
  EXPECT_EQ(m.getVertexFormat(), VertexFormat::VertexN2T);
  EXPECT_EQ(m.getMaxVert(), 10);
  EXPECT_EQ(m.getVertexStride(), 48);
  ExpectVec(m.getVertexXYZ(2), 2, 1, 2);
  ExpectVec(ReadVec(m, 2, 12), 0, 0, 1);
  float uv[2];
  // The texture coordinates move from byte 24 to byte 32, since the wider layout has its colour at
  // byte 24.
  std::memcpy(uv, static_cast<unsigned char*>(m.getVertexData(2)) + 32, 8);
  EXPECT_EQ(uv[0], 0.5f);
  EXPECT_EQ(uv[1], 0.25f);
  // The whole capacity is writable in the new layout.
  std::memset(m.getVertexData(), 0, size_t(m.getMaxVert()) * 48);
}

// These pairs are left alone, yet convertVF still returns true, so the result does not tell a
// caller that the format changed; getVertexFormat does.
TEST(PrimitiveOps, ConvertBetweenOtherFormatsChangesNothing) {
  const struct {
    VertexFormat from, to;
  } cases[] = {{VertexFormat::VertexN, VertexFormat::VertexN}, {VertexFormat::VertexT, VertexFormat::VertexN},
               {VertexFormat::VertexN2T, VertexFormat::VertexN}, {VertexFormat::Vertex2t, VertexFormat::VertexN2T}};
  for (const auto& c : cases) {
    Primitive m;
    MakeMesh(m, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {0, 1, 2}, c.from);
    const std::vector<unsigned char> before(static_cast<unsigned char*>(m.getVertexData()),
                                            static_cast<unsigned char*>(m.getVertexData()) + m.getVBufSizeBytes());
    const void* array = m.getVertexData();
    EXPECT_TRUE(m.convertVF(c.to));
    EXPECT_EQ(m.getVertexFormat(), c.from);
    // The same address as before, so not even a copy into a new array took place.
    EXPECT_EQ(m.getVertexData(), array);
    EXPECT_EQ(0, std::memcmp(before.data(), m.getVertexData(), before.size()));
  }
}

// Normals stay as they were after a rotation; a caller who needs them to match the turned mesh has
// to compute them again.
TEST(PrimitiveOps, TransformsMoveOnlyPositions) {
  Primitive m;
  MakeMesh(m, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2});
  m.calcNormals();
  const Vector3D normalBefore = ReadVec(m, 0, 12);

  m.rotate(Vector3D(0, 0, 1), float(M_PI / 2));  // +x toward +y
  ExpectVec(m.getVertexXYZ(0), 0, 1, 0);
  ExpectVec(m.getVertexXYZ(1), -1, 0, 0);
  ExpectVec(ReadVec(m, 0, 12), normalBefore.x, normalBefore.y, normalBefore.z);

  Matrix4D t = Matrix4D::identity;
  // The translation sits in row 3 of the matrix.
  t.m[3][0] = 10;
  // With arguments 1, 1 only vertex 1 moves, from x = -1 to 9; its neighbours on both sides are
  // checked to have stayed.
  m.transform(t, 1, 1);
  ExpectVec(m.getVertexXYZ(0), 0, 1, 0);
  ExpectVec(m.getVertexXYZ(1), 9, 0, 0);
  ExpectVec(m.getVertexXYZ(2), 0, 0, 1);
  m.transform(t);
  ExpectVec(m.getVertexXYZ(2), 10, 0, 1);

  Matrix3D s(2, 0, 0, 0, 2, 0, 0, 0, 2);
  // Scales by 2 on top of the earlier moves, so vertex 2 goes from (10, 0, 1) to (20, 0, 2).
  m.transform(s);
  ExpectVec(m.getVertexXYZ(2), 20, 0, 2);
}

// The colour's place depends on the format: byte 12 in Vertex2t, byte 24 in VertexN2T. In VertexN
// byte 12 belongs to the normal, which a fixed offset would overwrite.
TEST(PrimitiveOps, DiffuseColourGoesToTheDeclaredOffset) {
  Primitive a;
  a.createQuad(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(1, 1, 0));
  a.setDiffuseColor(0x80112233);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ReadWord(a, i, 12), 0x80112233u);

  Primitive b;
  MakeMesh(b, {{1, 2, 3}}, {}, VertexFormat::VertexN2T);
  b.setDiffuseColor(0xFF00FF00);
  EXPECT_EQ(ReadWord(b, 0, 24), 0xFF00FF00u);

  Primitive c;  // no diffuse colour: nothing is written
  MakeMesh(c, {{1, 2, 3}}, {}, VertexFormat::VertexN);
  c.setDiffuseColor(0xFFFFFFFF);
  ExpectVec(ReadVec(c, 0, 12), 0, 0, 0);
}

class PickPoly : public ::testing::Test {
 protected:
  // Two triangles facing -z at z = 2 and z = 5, one facing +z at z = 8; all cover (0.25, 0.25).
  void SetUp() override {
    // The index order differs from the depth order: z = 5 starts at index 0, z = 8 at 3 and z = 2
    // at 6. Stopping at the first hit would therefore give the wrong triangle.
    MakeMesh(mesh, {{0, 0, 5}, {0, 1, 5}, {1, 0, 5},
                    {0, 0, 2}, {0, 1, 2}, {1, 0, 2},
                    {0, 0, 8}, {1, 0, 8}, {0, 1, 8}},
             {0, 1, 2, 6, 7, 8, 3, 4, 5});
  }
  Primitive mesh;
};

TEST_F(PickPoly, NearestTriangleWinsWithItsFirstIndexPosition) {
  int tri = 99;
  const float t = mesh.PickPoly(Line3D(Vector3D(0.25f, 0.25f, 0), Vector3D(0, 0, 1)), tri);
  EXPECT_NEAR(t, 2.0f, 1e-5f);
  // The result is the position of the triangle's first index, 6, not its number; divide by 3 to
  // get the number GetTriangle takes.
  EXPECT_EQ(tri, 6);
}

TEST_F(PickPoly, BackFacesArePickedAndWhatLiesBehindIsNot) {
  // Between z = 5 and z = 8, going +z: only the triangle at z = 8 lies ahead, and it faces away.
  int tri = 99;
  const float t = mesh.PickPoly(Line3D(Vector3D(0.25f, 0.25f, 6), Vector3D(0, 0, 2)), tri);
  // The hit is 2 units away and the direction is 2 long, so t is 1. The hit point is the origin
  // plus t times the direction as given.
  EXPECT_NEAR(t, 1.0f, 1e-5f);  // in units of the direction's length
  EXPECT_EQ(tri, 3);
}

// A miss is told by -1 in both the return value and tri. The second ray starts at z = 20 and
// points away from all three triangles, whose hits would lie at negative t.
TEST_F(PickPoly, MissesAndTrianglesBehindTheRayGiveMinusOne) {
  int tri = 99;
  EXPECT_EQ(mesh.PickPoly(Line3D(Vector3D(5, 5, 0), Vector3D(0, 0, 1)), tri), -1.0f);
  EXPECT_EQ(tri, -1);
  tri = 99;
  EXPECT_EQ(mesh.PickPoly(Line3D(Vector3D(0.25f, 0.25f, 20), Vector3D(0, 0, 1)), tri), -1.0f);
  EXPECT_EQ(tri, -1);
}

TEST_F(PickPoly, OtherPrimitiveTypesReturnAtOnce) {
  mesh.setPriType(PrimitiveType::TriangleStrip);
  int tri = 99;
  EXPECT_EQ(mesh.PickPoly(Line3D(Vector3D(0.25f, 0.25f, 0), Vector3D(0, 0, 1)), tri), -1.0f);
  // For a type other than a triangle list, tri is not written at all, so a caller must look at the
  // returned -1 before using it.
  EXPECT_EQ(tri, 99);
}

TEST_F(PickPoly, TriangleCornersByNumber) {
  Vector3D a, b, c;
  // Takes the triangle's number and goes through the indices: triangle 2 uses indices 6 to 8,
  // which name vertices 3, 4 and 5.
  mesh.GetTriangle(2, a, b, c);
  ExpectVec(a, 0, 0, 2);
  ExpectVec(c, 1, 0, 2);
  mesh.GetTriangle(3, a, b, c);  // beyond the indices: zero
  ExpectVec(a, 0, 0, 0);
}

}  // namespace
