/*
 * Checks the byte record that a mesh is stored as, by writing meshes into memory, reading them
 * back and comparing both the bytes and the resulting state. Write and Read carry a Primitive out
 * to a byte vector and in again, so a test can compare against bytes laid out by hand or feed in a
 * record no mesh would produce. The record is a 21-byte header, then the vertices in use, then
 * 16-bit indices. Capacities, textures, shader and buffer positions stay outside it. The rejection
 * cases build their headers field by field and expect an empty mesh plus a logged error.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/EngineLogCapture.h"
#include "engine_base/kStream.h"
#include "math/Primitive.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Keeps what the stream passes down in a growing vector. OnWrite reports the full n as written, so
// the writer sees a sink that accepts everything.
class BytesOutStream : public OutStream {
 public:
  Bytes bytes;
  uint32_t OnWrite(const void* data, uint32_t n) override {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), p, p + n);
    return n;
  }
};

Bytes Write(const Primitive& m) {
  BytesOutStream out;
  out << m;
  // The stream's own running total must agree with what reached OnWrite, so each use of this
  // helper also checks the byte counter.
  EXPECT_EQ(out.GetTotalBytesWritten(), int(out.bytes.size()));
  return out.bytes;
}

// Reads the record into the mesh; returns the bytes the stream handed out.
void Read(const Bytes& b, Primitive& m) {
  MemInStream in(b.data(), int32_t(b.size()));
  in >> m;
}

// 3 vertices of VertexN and 3 indices: the 21-byte header, 96 bytes of vertices, 6 bytes of indices.
const Bytes kGolden = {
    0x03, 0x00, 0x00, 0x00,  // vertex count
    0x03, 0x00, 0x00, 0x00,  // index count
    0x01, 0x00, 0x00, 0x00,  // primitive count
    0x11,                    // flags: static, texture cached
    0x03, 0x00, 0x00, 0x00,  // VertexN
    0x04, 0x00, 0x00, 0x00,  // TriangleList
    // vertex 0: position (0, 0, 0), normal (0, 0, 1), uv (0, 0)
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // vertex 1: position (1, 0, 0), normal (0, 0, 1), uv (1, 0)
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00,
    // vertex 2: position (0, 2, 0), normal (0, 0, -1), uv (0.5, 1)
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xBF,
    0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3F,
    // indices 0 2 1
    0x00, 0x00, 0x02, 0x00, 0x01, 0x00,
};

void MakeGoldenMesh(Primitive& m) {
  // Room for 5 vertices and 9 indices is larger than the 3 and 3 filled in below, so a record that
  // stored capacities instead of counts would differ from the expected bytes.
  m.create(5, 9, VertexFormat::VertexN, PrimitiveType::TriangleList, false);
  const float v[3][8] = {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 2, 0, 0, 0, -1, 0.5f, 1}};
  m.setVertices(v, 3);
  const uint16_t idx[3] = {0, 2, 1};
  m.setIndices(idx, 3);
  m.SetFlagsByte(0x11);
  // Texture, shader and buffer position get values here although the expected record has no place
  // for them; leaking any into the output would break the byte comparison.
  m.setTexture(4, 0);
  m.setShader(6);
  m.setVBPos(100);
}

TEST(PrimitiveStore, GoldenRecordOfThreeNormalVertices) {
  Primitive m;
  MakeGoldenMesh(m);
  const Bytes b = Write(m);
  // 21 header bytes + 3 * 32 for the vertices + 3 * 2 for the indices = 123. Asserting the size
  // first stops the test before a comparison of unequal lengths.
  ASSERT_EQ(b.size(), 123u);
  EXPECT_EQ(b, kGolden);
}

TEST(PrimitiveStore, ReadingTheGoldenRecordLeavesRoomForTwoMoreVertices) {
  Primitive m;
  // Set before the read, to values other than the defaults, so that the checks at the end can tell
  // "left alone" from "reset".
  m.setTexture(8, 1);
  m.setShader(3);
  m.setVBPos(12);
  Read(kGolden, m);
  EXPECT_EQ(m.getNVert(), 3);
  // Reading allocates two vertices more than the record counts, 3 + 2 = 5, while the index array
  // gets exactly the 3 it needs.
  EXPECT_EQ(m.getMaxVert(), 5);
  EXPECT_EQ(m.getNInd(), 3);
  EXPECT_EQ(m.getMaxInd(), 3);
  EXPECT_EQ(m.getNPri(), 1);
  EXPECT_EQ(m.GetFlagsByte(), 0x11);
  EXPECT_EQ(m.getVertexFormat(), VertexFormat::VertexN);
  EXPECT_EQ(m.getPriType(), PrimitiveType::TriangleList);
  EXPECT_EQ(m.getVertexXYZ(2).y, 2.0f);
  EXPECT_EQ(m.getIndices()[1], 2);
  // What the record does not hold stays as it was.
  EXPECT_EQ(m.getTexture(1), 8);
  EXPECT_EQ(m.getShader(), 3);
  EXPECT_EQ(m.getVBPos(), 12);
  // The two spare vertices must not reach the output: writing again gives the same bytes that were
  // read.
  EXPECT_EQ(Write(m), kGolden);
}

TEST(PrimitiveStore, EmptyMeshIsOnlyTheHeader) {
  Primitive m;
  m.create(0, 0, VertexFormat::Vertex2t, PrimitiveType::LineList, false);
  const Bytes b = Write(m);
  // Thirteen zero bytes cover the three counts and the flags; then come the format (2) and the
  // primitive type (2), each as a little-endian 32-bit word.
  EXPECT_EQ(b, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0}));
  Primitive r;
  Read(b, r);
  EXPECT_EQ(r.getNVert(), 0);
  // The two spare vertices are added even to a count of zero, so the vertex array exists while the
  // index array stays null.
  EXPECT_EQ(r.getMaxVert(), 2);
  EXPECT_NE(r.getVertexData(), nullptr);
  EXPECT_EQ(r.getIndices(), nullptr);
  EXPECT_FALSE(r.isIndexed());
}

TEST(PrimitiveStore, QuadListBitAndCacheBitsAreKept) {
  Primitive m;
  m.create(4, 0, VertexFormat::VertexTnL2, PrimitiveType::TriangleList, false);
  m.setNVert(4);
  // A VertexTnL2 vertex takes 36 bytes. The fill pattern is checked at the very last byte, offset
  // 143, which shows that the whole block came through.
  std::memset(m.getVertexData(), 0x5A, 4 * 36);
  m.setNPri(2);
  // 0x0F is the quad-list bit (8) together with the three cache bits (1, 2, 4); the static bit
  // (0x10) stays clear.
  m.SetFlagsByte(0x0F);
  Primitive r;
  Read(Write(m), r);
  EXPECT_TRUE(r.isQuadList());
  EXPECT_EQ(r.GetFlagsByte(), 0x0F);
  EXPECT_EQ(r.getNPri(), 2);
  EXPECT_EQ(static_cast<unsigned char*>(r.getVertexData())[4 * 36 - 1], 0x5A);
}

TEST(PrimitiveStore, QuadListCountingMoreIndicesThanItsArrayStoresZeros) {
  Primitive m;
  m.create(4, 0, VertexFormat::VertexXYZD, PrimitiveType::TriangleList, false);
  m.setNVert(4);
  std::memset(m.getVertexData(), 0, 64);
  m.setIsQuadList();
  // The mesh was created with no index array, and a count of 6 is accepted only because the
  // quad-list flag is already set. The order of these two calls matters.
  m.setNInd(6);
  const Bytes b = Write(m);
  // 21 header bytes, 4 vertices of 16 bytes and 6 indices of 2 bytes. The indices have no array
  // behind them, so zeros are written to keep the record as long as its header says.
  ASSERT_EQ(b.size(), 21u + 64u + 12u);
  EXPECT_EQ(Bytes(b.end() - 12, b.end()), Bytes(12, 0));
}

// Builds a header by hand so that a test can state counts no mesh would hold. The index count is
// signed to let a case pass -1, which is stored as 0xFFFFFFFF.
Bytes Header(uint32_t vertices, int32_t indices, uint32_t primitives, uint32_t format, uint32_t type) {
  Bytes b(21, 0);
  const uint32_t words[5] = {vertices, uint32_t(indices), primitives, format, type};
  // Byte offsets of the five words. The jump from 8 to 13 leaves byte 12, the flags, at zero.
  const int at[5] = {0, 4, 8, 13, 17};
  for (int k = 0; k < 5; ++k)
    for (int j = 0; j < 4; ++j) b[size_t(at[k] + j)] = static_cast<unsigned char>(words[k] >> (8 * j));
  return b;
}

// The limits follow from the two spare vertices: 65534 + 2 = 65536 no longer fits 16 bits, and
// 0xFFFFFFFF + 2 would wrap round to 1 in 32-bit arithmetic. The cut-short cases miss by a single
// byte: 20 of 21 for the header, 31 of 32 for two vertices, 5 of 6 for three indices.
TEST(PrimitiveStore, RecordsTheMeshCannotHoldAreRejectedAndLeaveItEmpty) {
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"vertices beyond the 16-bit capacity", Header(65534, 0, 0, 13, 1)},
      {"vertex count that would wrap", Header(0xFFFFFFFFu, 0, 0, 13, 1)},
      {"negative index count", Header(0, -1, 0, 13, 1)},
      {"primitive count beyond 16 bits", Header(0, 0, 0x10000, 13, 1)},
      {"unknown format", Header(0, 0, 0, 26, 1)},
      {"unknown type", Header(0, 0, 0, 13, 7)},
      {"vertices without a layout", Header(1, 0, 0, 0, 1)},
      {"header cut short", Bytes(20, 0)},
      {"vertices cut short", [] { Bytes b = Header(2, 0, 0, 13, 1); b.resize(21 + 31); return b; }()},
      {"indices cut short", [] { Bytes b = Header(1, 3, 1, 13, 4); b.resize(21 + 16 + 5); return b; }()},
      {"huge index count with no data", Header(1, 0x7FFFFFFF, 1, 13, 4)},
      {"index beyond the vertices", [] {
         Bytes b = Header(1, 1, 1, 13, 1);
         b.resize(21 + 16, 0);
         b.push_back(3);  // 3 >= 1 + 2
         b.push_back(0);
         return b;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine_test::LogCapture log;
    Primitive m;
    // The mesh starts out filled, so the zero counts below show that a rejected read clears it and
    // does not merely leave an empty mesh empty.
    m.createQuad(Vector3D(), Vector3D(), Vector3D(), Vector3D());
    Read(c.bytes, m);
    EXPECT_EQ(m.getNVert(), 0);
    EXPECT_EQ(m.getNInd(), 0);
    EXPECT_EQ(m.getNPri(), 0);
    EXPECT_TRUE(m.CheckSanity());
    ASSERT_FALSE(log.Lines().empty());
    // rfind with position 0 matches only at the start of the line, so this is a prefix test; the
    // reason that follows the prefix is free to differ per case.
    EXPECT_EQ(log.Lines().back().rfind("Error    | Couldn't read mesh: ", 0), 0u) << log.Lines().back();
  }
}

TEST(PrimitiveStore, LargestRecordTheMeshCanHoldIsRead) {
  // 65533 + 2 spare vertices = 65535, the largest capacity 16 bits can hold. One vertex more is
  // the first rejected case above.
  Bytes b = Header(65533, 2, 1, 14, 2);
  b.resize(21 + size_t(65533) * 16, 0);
  b.push_back(0xFE);  // index 65534: the second spare vertex
  b.push_back(0xFF);
  b.push_back(0x00);
  b.push_back(0x00);
  Primitive m;
  Read(b, m);
  EXPECT_EQ(m.getNVert(), 65533);
  EXPECT_EQ(m.getMaxVert(), 65535);
  EXPECT_EQ(m.getNInd(), 2);
  EXPECT_EQ(m.getIndices()[0], 65534);
}

TEST(PrimitiveStore, RoundTripThroughAFile) {
  testing_support::ScratchDir dir;
  Primitive m;
  m.createPatch(3, 2, Vector3D(0, 1, 0), Vector3D(1, 1, 0), Vector3D(0, 0, 0));
  const std::string path = dir / "mesh.bin";
  {
    FOutStream out;
    ASSERT_TRUE(out.OpenFile(path.c_str()));
    out << m;
    // Closed before the same path is opened for reading, so that the input stream sees the
    // complete record.
    out.CloseFile();
  }
  FInStream in;
  ASSERT_TRUE(in.OpenFile(path.c_str()));
  Primitive r;
  in >> r;
  // Reading must consume exactly the record: stopping early would leave bytes behind.
  EXPECT_TRUE(in.IsEndOfStream());
  EXPECT_EQ(Write(r), Write(m));
  EXPECT_EQ(r.getNPri(), 12);
  EXPECT_TRUE(r.CheckSanity());
}

}  // namespace
