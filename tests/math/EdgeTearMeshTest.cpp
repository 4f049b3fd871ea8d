/*
 * Checks CreateEdgeTearMesh, which turns a triangle mesh into a coloured line list of the edges
 * that belong to one triangle only. Each case fills a source mesh, mostly from an index list
 * through MakeTriangles, runs the function and reads the result back with Lines. Positions encode
 * the vertex number, so comparing lines with P(i) checks which edges came out, their direction and
 * their order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "math/Primitive.h"

namespace {

using Line = std::pair<std::vector<float>, std::vector<float>>;

// Every output line as its two positions; checks the colour of both ends.
std::vector<Line> Lines(const BaseMesh& m, uint32_t color) {
  // Vertices are taken in pairs; each starts with 12 bytes of position followed by 4 bytes of
  // colour. A wrong colour fails the test but does not stop the reading.
  std::vector<Line> lines;
  for (int k = 0; k + 1 < m.getNVert(); k += 2) {
    Line l;
    for (int j = 0; j < 2; ++j) {
      const unsigned char* v = static_cast<const unsigned char*>(m.getVertexData(k + j));
      std::vector<float> p(3);
      std::memcpy(p.data(), v, 12);
      uint32_t c;
      std::memcpy(&c, v + 12, 4);
      EXPECT_EQ(c, color);
      (j == 0 ? l.first : l.second) = p;
    }
    lines.push_back(l);
  }
  return lines;
}

// Vertex i at (i, 10 i, 0) so each line names its vertices.
void MakeTriangles(BaseMesh& m, int vertices, const std::vector<uint16_t>& tris,
                   PrimitiveType type = PrimitiveType::TriangleList) {
  // The type is only a label here: indices are copied as 16-bit values and the primitive count is
  // a third of them, even for a strip.
  m.create(vertices, int(tris.size()), VertexFormat::VertexN, type, false);
  for (int i = 0; i < vertices; ++i) m.getVertexXYZ(i) = Vector3D(float(i), 10.0f * i, 0);
  m.setNVert(vertices);
  m.setNInd(int(tris.size()));
  std::memcpy(m.getIndices(), tris.data(), tris.size() * 2);
  m.setNPri(int(tris.size() / 3));
}

// Must stay the same formula as in MakeTriangles, since the positions are compared exactly.
std::vector<float> P(int i) { return {float(i), 10.0f * i, 0}; }

TEST(EdgeTearMesh, SingleTriangleGivesItsThreeEdgesInOrder) {
  BaseMesh src, out;
  MakeTriangles(src, 3, {0, 1, 2});
  CreateEdgeTearMesh(src, out, 0xFFFF0000);
  EXPECT_EQ(out.getVertexFormat(), VertexFormat::Vertex2t);
  EXPECT_EQ(out.getPriType(), PrimitiveType::LineList);
  EXPECT_EQ(out.getNVert(), 6);
  EXPECT_EQ(out.getNInd(), 0);
  EXPECT_EQ(out.getNPri(), 3);
  EXPECT_EQ(Lines(out, 0xFFFF0000),
            std::vector<Line>({{P(0), P(1)}, {P(1), P(2)}, {P(2), P(0)}}));
}

TEST(EdgeTearMesh, QuadLosesItsSharedDiagonal) {
  BaseMesh src, out;
  // The diagonal runs 1-2 in the first triangle and 2-1 in the second, so edges match whatever
  // their direction.
  MakeTriangles(src, 4, {0, 1, 2, 2, 1, 3});
  CreateEdgeTearMesh(src, out, 0x80FFFFFF);
  EXPECT_EQ(out.getNPri(), 4);
  EXPECT_EQ(Lines(out, 0x80FFFFFF),
            std::vector<Line>({{P(0), P(1)}, {P(2), P(0)}, {P(1), P(3)}, {P(3), P(2)}}));
}

TEST(EdgeTearMesh, ClosedCubeHasNoTears) {
  BaseMesh cube, out;
  cube.createUnitCube(1);
  CreateEdgeTearMesh(cube, out, 0xFFFF0000);
  EXPECT_EQ(out.getNVert(), 0);
  EXPECT_EQ(out.getNPri(), 0);

  // Without its last two triangles (the -x face) the cube has a square hole.
  cube.setNPri(10);
  // The hole shows its four sides; the removed face's diagonal belonged only to the two dropped
  // triangles and is gone with them.
  CreateEdgeTearMesh(cube, out, 0xFFFF0000);
  EXPECT_EQ(out.getNPri(), 4);
}

TEST(EdgeTearMesh, EdgeOfThreeTrianglesIsNotOpen) {
  BaseMesh src, out;
  // Edge 0-1 is used three times, once reversed. Each triangle keeps its two other edges: 3 * 2 =
  // 6.
  MakeTriangles(src, 5, {0, 1, 2, 1, 0, 3, 0, 1, 4});
  CreateEdgeTearMesh(src, out, 1);
  EXPECT_EQ(out.getNPri(), 6);
  for (const Line& l : Lines(out, 1)) {
    const bool isShared = (l.first == P(0) && l.second == P(1)) || (l.first == P(1) && l.second == P(0));
    EXPECT_FALSE(isShared);
  }
}

TEST(EdgeTearMesh, TypeIsIgnoredAndOnlyNumPriTrianglesAreRead) {
  BaseMesh src, out;
  MakeTriangles(src, 4, {0, 1, 2, 2, 1, 3}, PrimitiveType::TriangleStrip);
  // Six indices remain but one triangle counts, so edge 1-2 is open again.
  src.setNPri(1);
  CreateEdgeTearMesh(src, out, 2);
  EXPECT_EQ(Lines(out, 2), std::vector<Line>({{P(0), P(1)}, {P(1), P(2)}, {P(2), P(0)}}));
}

TEST(EdgeTearMesh, ManyEdgesGrowTheTable) {
  // 6000 separate triangles: 18000 open edges, more than the table's first pool.
  const int n = 6000;
  // The indices end at 17999, so they fit 16 bits and the modulo changes nothing.
  std::vector<uint16_t> tris;
  for (int t = 0; t < n; ++t)
    for (int k = 0; k < 3; ++k) tris.push_back(uint16_t((3 * t + k) % 60000));
  BaseMesh src, out;
  MakeTriangles(src, 18000, tris);
  CreateEdgeTearMesh(src, out, 3);
  EXPECT_EQ(out.getNPri(), 3 * n);
  EXPECT_EQ(out.getNVert(), 6 * n);
  const auto lines = Lines(out, 3);
  // The last triangle is 17997, 17998, 17999, and its closing edge comes last.
  EXPECT_EQ(lines.back(), Line(P(17999), P(17997)));
}

TEST(EdgeTearMesh, SourceMayBeTheResult) {
  BaseMesh m;
  MakeTriangles(m, 3, {0, 1, 2});
  // With one mesh as source and result, the triangles must be read before the lines replace them.
  CreateEdgeTearMesh(m, m, 5);
  EXPECT_EQ(m.getNPri(), 3);
  EXPECT_EQ(m.getVertexFormat(), VertexFormat::Vertex2t);
}

}  // namespace
