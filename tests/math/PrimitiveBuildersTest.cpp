/*
 * Builds meshes through the Primitive builder methods and compares the result with hand-worked
 * values. ExpectShape checks used counts, reserved capacity, format and primitive type together,
 * while Indices, Floats and Word copy raw data out of the mesh so that the exact layout is pinned
 * down. Offsets are byte positions within a vertex, so a change to a vertex layout breaks these
 * tests as well as a change to a builder. Calls a builder must refuse are tested by looking for a
 * mesh left as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "math/Primitive.h"

namespace {

// Copies as many indices as the mesh counts, not as many as it has room for. Indices written but
// not counted do not show up here.
std::vector<int> Indices(const Primitive& m) {
  return std::vector<int>(m.getIndices(), m.getIndices() + m.getNInd());
}

// The offset is in bytes and n in floats: offset 16 with n = 2 reads bytes 16 to 23 of the vertex.
// The vertex's start comes from getVertexData, so the mesh's own stride applies, and memcpy avoids
// reading the bytes through a pointer of another type.
std::vector<float> Floats(const Primitive& m, int vertex, int offset, int n) {
  std::vector<float> f(static_cast<size_t>(n));
  std::memcpy(f.data(), static_cast<const unsigned char*>(m.getVertexData(vertex)) + offset, size_t(n) * 4);
  return f;
}

uint32_t Word(const Primitive& m, int vertex, int offset) {
  uint32_t w;
  std::memcpy(&w, static_cast<const unsigned char*>(m.getVertexData(vertex)) + offset, 4);
  return w;
}

// Filled by position in the tests' braces, so reordering the fields would silently change what
// every expectation means. Used counts and capacities are kept apart because a builder may reserve
// more than it uses.
struct Shape {
  int vertices, maxVertices, indices, maxIndices, primitives;
  VertexFormat format;
  PrimitiveType type;
};

// The checks are non-fatal, so one mismatch still lets the others run and a single failure shows
// the whole shape.
void ExpectShape(const Primitive& m, const Shape& s) {
  EXPECT_EQ(m.getNVert(), s.vertices);
  EXPECT_EQ(m.getMaxVert(), s.maxVertices);
  EXPECT_EQ(m.getNInd(), s.indices);
  EXPECT_EQ(m.getMaxInd(), s.maxIndices);
  EXPECT_EQ(m.getNPri(), s.primitives);
  EXPECT_EQ(m.getVertexFormat(), s.format);
  EXPECT_EQ(m.getPriType(), s.type);
  EXPECT_TRUE(m.CheckSanity());
}

TEST(PrimitiveBuilders, LineNeedsRoomForTwoVertices) {
  Primitive m;
  // Room for both indices but only one vertex: the line has to be refused whole, leaving both
  // counts at zero rather than adding half a line.
  m.create(1, 2, VertexFormat::VertexXYZD, PrimitiveType::LineList, false);
  m.createLine(Vector3D(1, 2, 3), Vector3D(4, 5, 6));
  EXPECT_EQ(m.getNVert(), 0);
  EXPECT_EQ(m.getNInd(), 0);

  m.create(2, 2, VertexFormat::VertexXYZD, PrimitiveType::LineList, false);
  m.createLine(Vector3D(1, 2, 3), Vector3D(4, 5, 6));
  ExpectShape(m, {2, 2, 2, 2, 1, VertexFormat::VertexXYZD, PrimitiveType::LineList});
  EXPECT_EQ(Floats(m, 1, 0, 3), std::vector<float>({4, 5, 6}));  // at the mesh's own 16-byte stride
  EXPECT_EQ(Indices(m), std::vector<int>({0, 1}));
}

TEST(PrimitiveBuilders, QuadArrayWritesThePatternWithoutCounting) {
  Primitive m;
  m.create(8, 12, VertexFormat::Vertex2t, PrimitiveType::TriangleList, false);
  // Quad k uses the vertices from 4k on, in the pattern 0, 1, 2, 2, 1, 3, so the second quad gives
  // 4, 5, 6, 6, 5, 7. The index count stays 0, and a caller who wants the indices drawn has to set
  // it.
  m.createQuadArray(2);
  EXPECT_EQ(m.getNInd(), 0);
  // Read through the pointer over the full capacity, as Indices would return nothing while the
  // count is 0.
  EXPECT_EQ(std::vector<int>(m.getIndices(), m.getIndices() + 12),
            std::vector<int>({0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
  // A marker in the first slot. Three quads need 18 indices and there is room for 12; a partial
  // write would start by putting 0 here.
  m.getIndices()[0] = 77;
  m.createQuadArray(3);  // no room for three
  EXPECT_EQ(m.getIndices()[0], 77);
}

TEST(PrimitiveBuilders, TriangleAndQuad) {
  Primitive t;
  t.createTriangle();
  ExpectShape(t, {3, 3, 3, 3, 1, VertexFormat::Vertex2t, PrimitiveType::TriangleList});

  Primitive q;
  // The corners go in row by row, not around the outline: the two triangles share the edge between
  // vertices 1 and 2.
  q.createQuad(Vector3D(0, 0, 1), Vector3D(2, 0, 1), Vector3D(0, 3, 1), Vector3D(2, 3, 1));
  ExpectShape(q, {4, 4, 6, 6, 2, VertexFormat::Vertex2t, PrimitiveType::TriangleList});
  EXPECT_EQ(Indices(q), std::vector<int>({0, 1, 2, 2, 1, 3}));
  EXPECT_EQ(Floats(q, 1, 0, 3), std::vector<float>({2, 0, 1}));
  // Texture coordinates in the same row order as the corners; they start at byte 16, after the
  // 12-byte position and the 4-byte colour.
  const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Floats(q, i, 16, 2), std::vector<float>({uv[i][0], uv[i][1]})) << i;
}

TEST(PrimitiveBuilders, ScreenQuadAndFrames) {
  Primitive q;
  // Position, then size, then depth: the last corner is (10 + 30, 20 + 40) = (40, 60).
  q.createPrQuad(10, 20, 30, 40, 0.5f);
  ExpectShape(q, {4, 4, 6, 6, 2, VertexFormat::VertexTnL, PrimitiveType::TriangleList});
  EXPECT_EQ(Floats(q, 0, 0, 4), std::vector<float>({10, 20, 0.5f, 1}));
  EXPECT_EQ(Floats(q, 3, 0, 4), std::vector<float>({40, 60, 0.5f, 1}));
  EXPECT_EQ(Floats(q, 2, 24, 2), std::vector<float>({0, 1}));

  Primitive f;
  // Here the depth comes before the size, unlike createPrQuad. The corners run around the outline,
  // so vertex 2 is the far corner (40, 60) and vertex 3 is (10, 60); the fifth index returns to
  // vertex 0 to close the strip.
  f.createFrame(10, 20, 0.5f, 30, 40);
  ExpectShape(f, {4, 4, 5, 5, 4, VertexFormat::VertexTnL, PrimitiveType::LineStrip});
  EXPECT_EQ(Indices(f), std::vector<int>({0, 1, 2, 3, 0}));
  EXPECT_EQ(Floats(f, 2, 0, 3), std::vector<float>({40, 60, 0.5f}));
  EXPECT_EQ(Floats(f, 3, 0, 3), std::vector<float>({10, 60, 0.5f}));

  Primitive e;
  // Takes a centre and half sizes: 50 - 5 = 45 and 60 - 10 = 50 for the first corner, 55 and 70
  // for the opposite one. Its index capacity is 6 although 5 are used.
  e.createEnclosingFrame(50, 60, 0, 5, 10);
  ExpectShape(e, {4, 4, 5, 6, 4, VertexFormat::VertexTnL, PrimitiveType::LineStrip});
  EXPECT_EQ(Floats(e, 0, 0, 3), std::vector<float>({45, 50, 0}));
  EXPECT_EQ(Floats(e, 2, 0, 3), std::vector<float>({55, 70, 0}));
}

TEST(PrimitiveBuilders, GridInAQuadrilateral) {
  Primitive g;
  // Two columns and three rows need 3 column lines and 2 inner row lines, which makes 10 vertices.
  // The two outer row lines add no vertices: they join the ends of the first and last column
  // lines, 0 to 4 and 1 to 5, for 7 lines in all.
  g.createGrid(Vector3D(0, 0, 0), Vector3D(4, 0, 0), Vector3D(0, 6, 0), Vector3D(4, 6, 0), 2, 3);
  ExpectShape(g, {10, 10, 14, 14, 7, VertexFormat::Vertex2t, PrimitiveType::LineList});
  EXPECT_EQ(Indices(g), std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 4, 1, 5}));
  // Column lines at x = 0, 2, 4 from y = 0 to y = 6, then row lines at y = 2 and 4.
  const float expected[10][2] = {{0, 0}, {0, 6}, {2, 0}, {2, 6}, {4, 0}, {4, 6}, {0, 2}, {4, 2}, {0, 4}, {4, 4}};
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(Floats(g, i, 0, 3), std::vector<float>({expected[i][0], expected[i][1], 0})) << i;
}

// With one row there are no inner row lines, so the 8 vertices all belong to the 4 column lines
// and the last two lines reuse them.
TEST(PrimitiveBuilders, GridWithOneRowHasOnlyTheEdges) {
  Primitive g;
  g.createGrid(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(1, 1, 0), 3, 1);
  ExpectShape(g, {8, 8, 12, 12, 6, VertexFormat::Vertex2t, PrimitiveType::LineList});
  EXPECT_EQ(Indices(g), std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7, 0, 6, 1, 7}));
}

TEST(PrimitiveBuilders, ScreenGrid) {
  Primitive g;
  // The screen version takes a corner, a size, then columns and rows. Column lines stand 100 / 4 =
  // 25 apart, vertex 2j at the top of line j and 2j + 1 at the bottom; the single inner row line
  // at y = 25 follows as vertices 10 and 11.
  g.createGrid(0, 0, 100, 50, 4, 2);
  ExpectShape(g, {12, 12, 16, 16, 8, VertexFormat::VertexTnL, PrimitiveType::LineList});
  for (int j = 0; j <= 4; ++j) {
    EXPECT_EQ(Floats(g, 2 * j, 0, 4), std::vector<float>({25.0f * j, 0, 0, 1})) << j;
    EXPECT_EQ(Floats(g, 2 * j + 1, 0, 4), std::vector<float>({25.0f * j, 50, 0, 1})) << j;
  }
  EXPECT_EQ(Floats(g, 10, 0, 4), std::vector<float>({0, 25, 0, 1}));
  EXPECT_EQ(Floats(g, 11, 0, 4), std::vector<float>({100, 25, 0, 1}));
}

TEST(PrimitiveBuilders, GridWithoutCellsLeavesTheMeshAlone) {
  Primitive g;
  // Gives the mesh contents and a format that a grid would replace, so a refused call can be told
  // from one that cleared or relabelled the mesh.
  g.createTriangle();
  g.createGrid(0, 0, 100, 50, 0, 2);
  g.createGrid(Vector3D(), Vector3D(), Vector3D(), Vector3D(), 2, -1);
  // This patch would need 40001 x 2 = 80002 vertices, more than 16-bit indices can number.
  g.createPatch(40000, 1, Vector3D(), Vector3D(), Vector3D());
  EXPECT_EQ(g.getNVert(), 3);
  EXPECT_EQ(g.getVertexFormat(), VertexFormat::Vertex2t);
  EXPECT_EQ(g.getPriType(), PrimitiveType::TriangleList);
}

TEST(PrimitiveBuilders, PatchOfOneCell) {
  Primitive p;
  const Vector3D a(0, 1, 0), b(1, 1, 0), c(0, 0, 0);
  // The fourth corner is not passed in: it follows as c + (b - a) = (1, 0, 0) and becomes vertex
  // 1.
  p.createPatch(1, 1, a, b, c);
  ExpectShape(p, {4, 4, 6, 6, 2, VertexFormat::Vertex2t, PrimitiveType::TriangleList});
  EXPECT_EQ(Indices(p), std::vector<int>({0, 1, 2, 2, 1, 3}));
  // From c (u 0, v 0) to a (u 0, v 1) and b (u 1, v 1); texture v runs the other way.
  const float expected[4][5] = {{0, 0, 0, 0, 1}, {1, 0, 0, 1, 1}, {0, 1, 0, 0, 0}, {1, 1, 0, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Floats(p, i, 0, 3), std::vector<float>({expected[i][0], expected[i][1], expected[i][2]})) << i;
    EXPECT_EQ(Floats(p, i, 16, 2), std::vector<float>({expected[i][3], expected[i][4]})) << i;
    EXPECT_EQ(Word(p, i, 12), 0xFFFFFFFFu);
  }
}

// A row of 2 cells has 3 vertices, so a cell starting at vertex i uses i, i + 1, i + 3, i + 3, i +
// 1, i + 4. Cells start at 0, 1, 3 and 4; starting one at 2 would stretch a triangle from the end
// of one row to the beginning of the next.
TEST(PrimitiveBuilders, PatchIndicesSkipTheRowSeams) {
  Primitive p;
  p.createPatch(2, 2, Vector3D(0, 1, 0), Vector3D(1, 1, 0), Vector3D(0, 0, 0));
  ExpectShape(p, {9, 9, 24, 24, 8, VertexFormat::Vertex2t, PrimitiveType::TriangleList});
  EXPECT_EQ(Indices(p), std::vector<int>({0, 1, 3, 3, 1, 4, 1, 2, 4, 4, 2, 5,
                                          3, 4, 6, 6, 4, 7, 4, 5, 7, 7, 5, 8}));
  // Vertex 5 is row 1, column 2: u = 1, v = 0.5.
  EXPECT_EQ(Floats(p, 5, 0, 3), std::vector<float>({1, 0.5f, 0}));
}

TEST(PrimitiveBuilders, UnitCube) {
  Primitive c;
  // An argument of 2 puts the corners at plus and minus 1. The faces share the 8 corners, so a
  // corner has a single pair of texture coordinates for all the faces that meet there.
  c.createUnitCube(2);
  ExpectShape(c, {8, 8, 36, 36, 12, VertexFormat::Vertex2t, PrimitiveType::TriangleList});
  EXPECT_EQ(Floats(c, 0, 0, 3), std::vector<float>({-1, -1, -1}));
  EXPECT_EQ(Floats(c, 6, 0, 3), std::vector<float>({-1, 1, 1}));
  EXPECT_EQ(std::vector<int>(c.getIndices(), c.getIndices() + 6), std::vector<int>({0, 2, 3, 3, 1, 0}));
  EXPECT_EQ(std::vector<int>(c.getIndices() + 33, c.getIndices() + 36), std::vector<int>({4, 6, 2}));
}

TEST(PrimitiveBuilders, BoxOutline) {
  Primitive b;
  b.createAABB(AABoundBox(Vector3D(1, 2, 3), Vector3D(4, 5, 6)));
  ExpectShape(b, {8, 8, 24, 24, 12, VertexFormat::Vertex2t, PrimitiveType::LineList});
  // Twelve index pairs: the loop 0-1-2-3, the edge 0-4, the loop 4-7-6-5, then the remaining edges
  // 1-5, 2-6 and 3-7.
  EXPECT_EQ(Indices(b), std::vector<int>({0, 1, 1, 2, 2, 3, 3, 0, 0, 4, 4, 7, 7, 6, 6, 5, 5, 4, 1, 5, 2, 6, 3, 7}));
  EXPECT_EQ(Floats(b, 1, 0, 3), std::vector<float>({1, 2, 6}));
  EXPECT_EQ(Floats(b, 7, 0, 3), std::vector<float>({4, 5, 3}));
}

TEST(PrimitiveBuilders, RebuildingReusesTheArraysAndKeepsUnwrittenData) {
  Primitive q;
  q.createQuad(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(1, 1, 0));
  q.setDiffuseColor(0x12345678);
  // Addresses taken before the rebuild: a quad of the same size must fit the existing arrays, so
  // pointers held by a caller stay good.
  const void* v = q.getVertexData();
  const uint16_t* i = q.getIndices();
  q.createQuad(Vector3D(5, 0, 0), Vector3D(6, 0, 0), Vector3D(5, 1, 0), Vector3D(6, 1, 0));
  EXPECT_EQ(q.getVertexData(), v);
  EXPECT_EQ(q.getIndices(), i);
  EXPECT_EQ(Floats(q, 0, 0, 1), std::vector<float>({5}));
  // createQuad writes positions and texture coordinates but not the colour, so the one set before
  // the rebuild is still there.
  EXPECT_EQ(Word(q, 2, 12), 0x12345678u);
}

TEST(PrimitiveBuilders, FreshArraysHoldZerosWhereTheBuilderWritesNothing) {
  // Blocks of the sizes the arrays take, written over and given back, so the arrays are likely carved from
  // stale bytes.
  std::vector<void*> dirty;
  // All blocks are held until the loop ends; freeing each at once could hand the same memory back
  // every time and dirty far less of the heap.
  for (size_t bytes = 16; bytes <= 1024; bytes += 8) {
    void* p = ::operator new(bytes);
    std::memset(p, 0xAB, bytes);
    dirty.push_back(p);
  }
  for (void* p : dirty) ::operator delete(p);
  Primitive m;
  m.createPatch(3, 2, Vector3D(0, 1, 0), Vector3D(1, 1, 0), Vector3D(0, 0, 0));
  // Fatal, because with a count of 0 the loop below would pass without looking at anything.
  ASSERT_EQ(m.getNVert(), 12);
  // A Vertex2t patch sets the position, the colour and the first texture coordinates: the second pair,
  // bytes 24 to 31 of each vertex, is left to the array.
  for (int k = 0; k < m.getNVert(); ++k) EXPECT_EQ(Floats(m, k, 24, 2), std::vector<float>({0, 0})) << k;
}

}  // namespace
