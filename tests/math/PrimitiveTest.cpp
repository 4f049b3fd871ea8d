/*
 * Pins down how a mesh manages its arrays, counts, flags and device state. Most tests create a
 * mesh with given capacities, fill it through the setters and check counts and pointers
 * afterwards. Capacity and count are separate: create sets the first and zeroes the second, and
 * the setters refuse counts beyond the capacity. Refusals show up in two ways, as a log line
 * caught by LogCapture or as an assertion report fetched with TakeAssertions, and in both the mesh
 * must keep its earlier state. Appending, copying and swapping are checked for what they carry
 * over and what they drop.
 */
#include "math/Primitive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/EngineLogCapture.h"
#include "support/TestSupport.h"

namespace {

using engine_test::LogCapture;

// A quad of Vertex2t: corners at (0,0,0) (1,0,0) (0,1,0) (1,1,0), indices 0 1 2 2 1 3.
void MakeQuad(Primitive& m) {
  m.createQuad(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(1, 1, 0));
}

std::vector<int> Indices(const Primitive& m) {
  // Takes only the indices in use, not the whole capacity, so spare slots with unset contents stay
  // out of the comparisons.
  return std::vector<int>(m.getIndices(), m.getIndices() + m.getNInd());
}

TEST(Primitive, DefaultMeshIsEmptyWithNoCaching) {
  Primitive m;
  EXPECT_EQ(m.getVertexData(), nullptr);
  EXPECT_EQ(m.getIndices(), nullptr);
  EXPECT_FALSE(m.isIndexed());
  EXPECT_EQ(m.getNVert(), 0);
  EXPECT_EQ(m.getMaxVert(), 0);
  EXPECT_EQ(m.getNInd(), 0);
  EXPECT_EQ(m.getMaxInd(), 0);
  EXPECT_EQ(m.getNPri(), 0);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(m.getTexture(s), -1);
  EXPECT_EQ(m.getShader(), 0);
  // -1 stands for "none" in the texture stages and buffer positions, since 0 is a usable value
  // there.
  EXPECT_EQ(m.getVBPos(), -1);
  EXPECT_EQ(m.getIBPos(), -1);
  EXPECT_EQ(m.getDevHandle(), nullptr);
  EXPECT_EQ(m.GetFlagsByte(), 0);
  EXPECT_EQ(m.getVertexFormat(), VertexFormat::Unknown);
  EXPECT_EQ(m.getPriType(), PrimitiveType::Unknown);
}

TEST(Primitive, CreateWithSameShapeKeepsArraysAndEmptiesCounts) {
  Primitive m;
  m.create(4, 6, VertexFormat::Vertex2t, PrimitiveType::TriangleList, false);
  void* v = m.getVertexData();
  uint16_t* i = m.getIndices();
  ASSERT_NE(v, nullptr);
  ASSERT_NE(i, nullptr);
  // The vertex array starts on a 32-byte boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(v) % 32, 0u);
  // Non-zero counts make the reset visible: the second create has the same arguments, so it keeps
  // both arrays but must still bring the counts back to zero.
  m.setNVert(4);
  m.setNInd(6);
  m.setNPri(2);
  m.create(4, 6, VertexFormat::Vertex2t, PrimitiveType::TriangleList, false);
  EXPECT_EQ(m.getVertexData(), v);
  EXPECT_EQ(m.getIndices(), i);
  EXPECT_EQ(m.getNVert(), 0);
  EXPECT_EQ(m.getNInd(), 0);
  EXPECT_EQ(m.getNPri(), 0);

  // Another type makes new arrays of the new sizes.
  m.create(8, 0, VertexFormat::VertexN, PrimitiveType::PointList, false);
  EXPECT_EQ(m.getMaxVert(), 8);
  EXPECT_EQ(m.getMaxInd(), 0);
  EXPECT_EQ(m.getIndices(), nullptr);
  EXPECT_NE(m.getVertexData(), nullptr);
  EXPECT_EQ(m.getVertexFormat(), VertexFormat::VertexN);
}

TEST(Primitive, ExternalCreateLeavesArraysToTheCaller) {
  Primitive m;
  // With the last argument true the capacities are recorded but nothing is allocated, so both
  // pointers stay null until the caller supplies arrays of at least that size.
  m.create(4, 6, VertexFormat::Vertex2t, PrimitiveType::TriangleList, true);
  EXPECT_EQ(m.getVertexData(), nullptr);
  EXPECT_EQ(m.getIndices(), nullptr);
  EXPECT_EQ(m.getMaxVert(), 4);
  EXPECT_EQ(m.getMaxInd(), 6);
  std::vector<unsigned char> verts(4 * 32);
  std::vector<uint16_t> idx(6);
  m.setVertexPtr(verts.data());
  m.setIndexPtr(idx.data());
  const uint16_t src[3] = {2, 1, 0};
  // The indices are copied through the supplied pointer, which is why the caller's own vector
  // shows the value 2 below.
  m.setIndices(src, 3);
  EXPECT_EQ(idx[0], 2);
  // Foreign arrays are the caller's: take them back before the mesh dies.
  m.setVertexPtr(nullptr);
  m.setIndexPtr(nullptr);
}

TEST(Primitive, OutOfRangeCapacityNeverExceedsTheArray) {
  // A capacity beyond 16 bits is recorded cut to 16 bits; the array holds at least that many vertices.
  Primitive m;
  // -1 cut to 16 bits is 0xFFFF, or 65535.
  m.create(-1, 0, VertexFormat::VertexT, PrimitiveType::PointList, false);
  EXPECT_EQ(m.getMaxVert(), 0xFFFF);
  // Touches every byte the recorded capacity promises, at 20 bytes per VertexT, so an array
  // shorter than that would be overrun here.
  std::memset(m.getVertexData(), 0, size_t(m.getMaxVert()) * 20);
}

// Seven indices divide evenly into neither lines nor triangles, so the rounding shows: 7 / 2 = 3
// lines and 7 / 3 = 2 triangles. Strips and fans share points, giving 7 - 1 = 6 lines and 7 - 2 =
// 5 triangles. For an unknown type the indices are still stored and the primitive count is 0.
TEST(Primitive, SetIndicesCountsPrimitivesByType) {
  const struct {
    PrimitiveType type;
    int primitives;
  } cases[] = {
      {PrimitiveType::PointList, 7},     {PrimitiveType::LineList, 3},      {PrimitiveType::LineStrip, 6},
      {PrimitiveType::TriangleList, 2},  {PrimitiveType::TriangleStrip, 5}, {PrimitiveType::TriangleFan, 5},
      {PrimitiveType::Unknown, 0},       {static_cast<PrimitiveType>(9), 0},
  };
  const uint16_t idx[7] = {0, 1, 2, 3, 4, 5, 6};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.type));
    Primitive m;
    m.create(8, 8, VertexFormat::Vertex2t, c.type, false);
    m.setIndices(idx, 7);
    EXPECT_EQ(m.getNInd(), 7);
    EXPECT_EQ(m.getNPri(), c.primitives);
    EXPECT_EQ(Indices(m), std::vector<int>({0, 1, 2, 3, 4, 5, 6}));
  }
}

// The two directions are not exact inverses: 5 line-list indices make 2 lines, and 2 lines need
// only 4 indices. Results are not clamped either, so a fan of 1 index counts -1 triangles. For
// negative input the halving rounds down (-3 gives -2), while the division by three rounds toward
// zero (-4 gives -1).
TEST(Primitive, CountingRulesBothWays) {
  const struct {
    PrimitiveType type;
    int n, fromIndices, forPrimitives;
  } cases[] = {
      {PrimitiveType::PointList, 5, 5, 5},    {PrimitiveType::LineList, 5, 2, 10},
      {PrimitiveType::LineList, -3, -2, -6},  // the halving is an arithmetic shift
      {PrimitiveType::LineStrip, 5, 4, 6},    {PrimitiveType::TriangleList, 8, 2, 24},
      {PrimitiveType::TriangleList, -4, -1, -12}, {PrimitiveType::TriangleStrip, 5, 3, 7},
      {PrimitiveType::TriangleFan, 1, -1, 3}, {PrimitiveType::Unknown, 5, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.type));
    EXPECT_EQ(Primitive::calcNumPri(c.type, c.n), c.fromIndices);
    EXPECT_EQ(Primitive::calcNumIdx(c.type, c.n), c.forPrimitives);
  }
  Primitive m;
  m.setPriType(PrimitiveType::LineStrip);
  // The member versions apply the same rules using the mesh's own type: a line strip of 4 indices
  // has 3 lines, and back.
  EXPECT_EQ(m.numIdxToPri(4), 3);
  EXPECT_EQ(m.numPriToIdx(3), 4);
}

TEST(Primitive, TooManyIndicesAreLoggedAndNothingChanges) {
  LogCapture log;
  Primitive m;
  m.create(8, 6, VertexFormat::Vertex2t, PrimitiveType::TriangleList, false);
  const uint16_t three[3] = {0, 1, 2};
  m.setIndices(three, 3);
  const uint16_t seven[7] = {7, 7, 7, 7, 7, 7, 7};
  // Seven indices do not fit the 6 slots. The call must refuse before copying anything, so the
  // three earlier indices and their single triangle survive.
  m.setIndices(seven, 7);
  EXPECT_EQ(m.getNInd(), 3);
  EXPECT_EQ(m.getNPri(), 1);
  EXPECT_EQ(Indices(m), std::vector<int>({0, 1, 2}));
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_EQ(log.Lines().back(), "Error    | Couldn't set indices: ib size 6, needed 7");
}

TEST(Primitive, TooManyVerticesAreLoggedAndNothingChanges) {
  LogCapture log;
  Primitive m;
  m.create(2, 0, VertexFormat::VertexT, PrimitiveType::PointList, false);
  // One VertexT is five floats, so the 15 floats below are three vertices against a capacity of
  // two.
  const float one[5] = {1, 2, 3, 4, 5};
  m.setVertices(one, 1);
  std::vector<float> three(15, 9.0f);
  m.setVertices(three.data(), 3);
  EXPECT_EQ(m.getNVert(), 1);
  EXPECT_EQ(m.getVertexXYZ(0).x, 1.0f);
  EXPECT_EQ(log.Lines().back(), "Error    | Couldn't set vertices: vb size 2, needed 3");
}

// The appended indices are raised by the number of vertices already present, so b's 0 1 2 2 1 3
// becomes 4 5 6 6 5 7 behind a's four vertices. The new capacities are exactly the summed counts.
TEST(Primitive, AppendingRaisesTheOtherMeshIndices) {
  BaseMesh a;
  MakeQuad(a);
  a.setVBPos(10);
  a.setIBPos(20);
  BaseMesh b(a);
  // Makes b's first vertex differ from a's, so vertex 4 of the result can be recognised as coming
  // from b.
  b.getVertexXYZ(0) = Vector3D(5, 5, 5);
  a += b;
  EXPECT_EQ(a.getNVert(), 8);
  EXPECT_EQ(a.getNInd(), 12);
  EXPECT_EQ(a.getNPri(), 4);
  EXPECT_EQ(a.getMaxVert(), 8);
  EXPECT_EQ(a.getMaxInd(), 12);
  EXPECT_EQ(Indices(a), std::vector<int>({0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
  EXPECT_EQ(a.getVertexXYZ(3).x, 1.0f);
  EXPECT_EQ(a.getVertexXYZ(4).x, 5.0f);
  // The buffer positions set above described the old contents, so appending must drop them.
  EXPECT_EQ(a.getVBPos(), -1);
  EXPECT_EQ(a.getIBPos(), -1);
  EXPECT_EQ(a.getDevHandle(), nullptr);
  EXPECT_TRUE(a.CheckSanity());

  // Appending a mesh to itself doubles it.
  a += a;
  EXPECT_EQ(a.getNVert(), 16);
  EXPECT_EQ(a.getNInd(), 24);
  // The last index was 7 and is raised by the 8 vertices present before the append, giving 15.
  // Likewise vertex 12 is the second copy of vertex 4, with x = 5.
  EXPECT_EQ(a.getIndices()[23], 15);
  EXPECT_EQ(a.getVertexXYZ(12).x, 5.0f);
  EXPECT_TRUE(a.CheckSanity());
}

TEST(Primitive, AppendBeyondSixteenBitVerticesIsRefused) {
  LogCapture log;
  BaseMesh a, b;
  a.create(40000, 0, VertexFormat::VertexT, PrimitiveType::PointList, false);
  // Only the count matters here, so the vertices need no contents. 40000 + 40000 = 80000 exceeds
  // what a 16-bit index can address, and the append must leave a as it was.
  a.setNVert(40000);
  b.copy(a);
  a += b;
  EXPECT_EQ(a.getNVert(), 40000);
  EXPECT_EQ(a.getMaxVert(), 40000);
  EXPECT_NE(log.Lines().back().find("Couldn't append mesh"), std::string::npos);
}

TEST(Primitive, AppendOfAnotherFormatIsReportedAndIgnored) {
  BaseMesh a, b;
  MakeQuad(a);
  b.createPrQuad(0, 0, 1, 1, 0);
  // Empties the list of reports first, so that the single assertion counted below is the one
  // raised by the append.
  testing_support::TakeAssertions();
  a += b;
  EXPECT_EQ(a.getNVert(), 4);
  ASSERT_EQ(testing_support::TakeAssertions().size(), 1u);
}

TEST(Primitive, CopyShrinksToTheDataInUse) {
  Primitive m;
  m.create(100, 60, VertexFormat::VertexN, PrimitiveType::TriangleList, false);
  for (int i = 0; i < 10; ++i) m.getVertexXYZ(i) = Vector3D(float(i), 0, 0);
  const uint16_t idx[6] = {0, 1, 2, 7, 8, 9};
  m.setIndices(idx, 6);
  m.setNVert(10);
  m.setTexture(3, 0);
  m.setTexture(4, 2);
  m.setShader(9);
  m.setIsStatic();
  // Any non-null pointer will do; it is there to show that the copy starts without a device
  // handle.
  m.setDevHandle(&m);
  Primitive c(m);
  // Capacities follow the counts in use, not the source's capacities: 100 becomes 10 and 60
  // becomes 6.
  EXPECT_EQ(c.getMaxVert(), 10);
  EXPECT_EQ(c.getMaxInd(), 6);
  EXPECT_EQ(c.getNVert(), 10);
  EXPECT_EQ(c.getNPri(), 2);
  EXPECT_NE(c.getVertexData(), m.getVertexData());
  EXPECT_EQ(c.getVertexXYZ(9).x, 9.0f);
  EXPECT_EQ(Indices(c), Indices(m));
  EXPECT_EQ(c.getTexture(0), 3);
  EXPECT_EQ(c.getTexture(2), 4);
  EXPECT_EQ(c.getShader(), 9);
  EXPECT_TRUE(c.isStatic());
  EXPECT_EQ(c.getDevHandle(), nullptr);

  c = c;  // self-assignment keeps the data
  EXPECT_EQ(c.getVertexXYZ(9).x, 9.0f);
}

TEST(Primitive, SwapExchangesEverythingButTheDeviceHandle) {
  Primitive a, b;
  MakeQuad(a);
  a.setDevHandle(&a);
  b.create(3, 0, VertexFormat::VertexT, PrimitiveType::PointList, false);
  b.setShader(5);
  // Remembers the array's address: after the swap the other mesh must own this very array, which
  // shows that pointers change hands and vertices are not copied.
  void* av = a.getVertexData();
  a.Swap(b);
  EXPECT_EQ(b.getVertexData(), av);
  EXPECT_EQ(b.getNVert(), 4);
  EXPECT_EQ(a.getMaxVert(), 3);
  EXPECT_EQ(a.getShader(), 5);
  EXPECT_EQ(a.getVertexFormat(), VertexFormat::VertexT);
  // The device handle stays with its object, so a keeps its own and b still has none.
  EXPECT_EQ(a.getDevHandle(), &a);
  EXPECT_EQ(b.getDevHandle(), nullptr);
}

TEST(Primitive, SanityFailsForAnIndexEqualToTheVertexCount) {
  Primitive m;
  MakeQuad(m);
  EXPECT_TRUE(m.CheckSanity());
  // Four vertices allow the indices 0 to 3, so 4 is the first value out of range.
  m.getIndices()[5] = 4;
  EXPECT_FALSE(m.CheckSanity());
  // Repairs the index first, so that the second failure can come only from the capacity.
  m.getIndices()[5] = 3;
  m.setMaxVert(3);  // more vertices in use than room for them
  EXPECT_FALSE(m.CheckSanity());
}

TEST(Primitive, RawSettersReportCountsBeyondCapacity) {
  Primitive m;
  m.create(4, 6, VertexFormat::Vertex2t, PrimitiveType::TriangleList, false);
  // Discards earlier reports; the four indexed below must come from the four calls that follow, in
  // that order.
  testing_support::TakeAssertions();
  m.setNVert(5);
  m.setNInd(7);
  // The second argument is the stage, and 3 is just past the last valid one, 2. Reading stage -1
  // is reported as well and yields -1.
  m.setTexture(1, 3);
  EXPECT_EQ(m.getTexture(-1), -1);
  const auto reports = testing_support::TakeAssertions();
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0].expression, "n <= maxVertNum");
  EXPECT_EQ(reports[1].expression, "n <= maxIndNum || isQuadList()");
  EXPECT_EQ(reports[2].expression, "stage >= 0 && stage < 3");
  EXPECT_EQ(m.getNVert(), 0);
  EXPECT_EQ(m.getNInd(), 0);

  // A quad list may count more indices than its array holds.
  m.setIsQuadList();
  // With the flag set, the same setter that refused 7 takes 60 against a capacity of 6, without a
  // report.
  m.setNInd(60);
  EXPECT_EQ(m.getNInd(), 60);
  EXPECT_TRUE(testing_support::TakeAssertions().empty());
}

// The flags byte is the sum of its bits: texture cached 1 and quad list 8 make 0x9, all five make
// 0x1F, and clearing the quad list leaves 0x17.
TEST(Primitive, FlagBitsAndAccessors) {
  Primitive m;
  m.setTexCached();
  m.setIsQuadList();
  EXPECT_EQ(m.GetFlagsByte(), 0x9);
  m.setIBCached();
  m.setVBCached();
  m.setIsStatic();
  EXPECT_EQ(m.GetFlagsByte(), 0x1F);
  m.setIsQuadList(false);
  EXPECT_FALSE(m.isQuadList());
  EXPECT_EQ(m.GetFlagsByte(), 0x17);

  MakeQuad(m);
  EXPECT_EQ(m.getVertexStride(), 32);
  EXPECT_EQ(m.getVBufSizeBytes(), 128);
  // Vertex 2 starts at 2 * 32 = 64 bytes. In the next check the normal of vertex 1 lies at 32 + 12
  // = 44, behind a position of three floats.
  EXPECT_EQ(static_cast<unsigned char*>(m.getVertexData(2)) - static_cast<unsigned char*>(m.getVertexData()), 64);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(m.getVNormalData(1)) - static_cast<unsigned char*>(m.getVertexData()),
            44);
  // The total is the object itself, 6 indices of 2 bytes = 12, and 4 vertices of 32 bytes = 128.
  EXPECT_EQ(m.getSizeBytes(), int(sizeof(Primitive)) + 12 + 128);
  m.setVBPos(3);
  m.setIBPos(4);
  m.setDevHandle(&m);
  // A device reset invalidates what was cached on the device, so both positions and the handle
  // return to their initial values.
  m.OnResetDevice();
  EXPECT_EQ(m.getVBPos(), -1);
  EXPECT_EQ(m.getIBPos(), -1);
  EXPECT_EQ(m.getDevHandle(), nullptr);
}

TEST(Primitive, DumpLogsCountsAndIndices) {
  LogCapture log;
  Primitive m;
  m.createTriangle();
  m.setTexture(7);
  m.dump();
  const auto lines = log.Lines();
  // One summary line, then one line for each of the three indices.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "numPri 1, indNum 3, vertNum 3, texID 7");
  EXPECT_EQ(lines[1], "0");
  EXPECT_EQ(lines[3], "2");
}

// Both are globals defined elsewhere; using them here shows that they link and are constructed in
// the empty state.
TEST(Primitive, EngineWideMeshesExist) {
  EXPECT_EQ(g_FrameRateCursorMesh.getNVert(), 0);
  EXPECT_EQ(g_LensFlareMesh.getTexture(0), -1);
}

}  // namespace
