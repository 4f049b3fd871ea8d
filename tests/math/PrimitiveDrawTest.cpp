/*
 * Draws meshes against a recording render system and compares the calls made, their order and the
 * bytes copied into the buffers. The fixture puts the recorder in the global IRS, and the draw
 * functions then fill indices first, vertices second, and issue the draw with the positions the
 * append calls returned. Buffer ids are remembered between draws, so the fixture makes the mesh
 * code forget them before and after each test. Distinct made-up ids and start positions make a
 * swapped argument visible in the recorded text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine_base/kStream.h"
#include "math/Primitive.h"
#include "support/NullRenderSystem.h"

namespace {

// Records the buffer and drawing calls in order, as text, and keeps what was written into the buffers.
class RecordingRenderSystem : public NullRenderSystem {
 public:
  std::vector<std::string> calls;
  std::vector<unsigned char> vertexBytes;
  // Holds the latest index append; its memory is what AppendIB hands out, so the next append
  // replaces the contents.
  std::vector<uint16_t> indexWords;
  // Makes AppendIB return null after the call is recorded, so a test can see both the attempt and
  // what follows it.
  bool failIndices = false;
  bool failVertices = false;
  int passes = 1;
  int currentShader = 7;

  // Turns a call into text such as "AppendIB(5,6)", which lets a test compare a whole sequence at
  // once and print it readably on failure.
  static std::string Call(const char* name, std::initializer_list<int> args) {
    std::string s = name;
    s += "(";
    bool first = true;
    for (int a : args) {
      s += (first ? "" : ",") + std::to_string(a);
      first = false;
    }
    return s + ")";
  }

  int FindVB(const char* name) override {
    calls.push_back(std::string("FindVB ") + name);
    return 3;
  }
  int FindIB(const char* name) override {
    calls.push_back(std::string("FindIB ") + name);
    return 5;
  }
  bool SetVB(int id, int format, int stream, int frequency) override {
    calls.push_back(Call("SetVB", {id, format, stream, frequency}));
    return true;
  }
  bool SetIB(int id) override {
    calls.push_back(Call("SetIB", {id}));
    return true;
  }
  void* AppendIB(int id, int count, int* first, int* stamp) override {
    calls.push_back(Call("AppendIB", {id, count}));
    if (failIndices) return nullptr;
    *first = 40;
    *stamp = 1;
    // Filled with a pattern first, so an index the mesh code fails to write differs from the
    // expected values.
    indexWords.assign(size_t(count), 0xEEEE);
    return indexWords.data();
  }
  void UnlockIB(int id) override { calls.push_back(Call("UnlockIB", {id})); }
  void* AppendVB(int id, int count, int* first, int* stamp) override {
    calls.push_back(Call("AppendVB", {id, count}));
    if (failVertices) return nullptr;
    *first = 20;
    *stamp = 1;
    // Room for the mesh's vertices, starting 4 bytes past a 16-byte boundary so that the copy has to reach
    // the boundary first.
    storage.assign(size_t(count) * 64 + 64, 0xCD);
    unsigned char* base = storage.data();
    // Rounds up to the next multiple of 16: an address 8 past a boundary moves by 8, and the outer
    // remainder turns a step of 16 into 0 for one already aligned. At most 15 + 4 bytes are
    // skipped, which the 64 extra bytes cover.
    base += (16 - reinterpret_cast<uintptr_t>(base) % 16) % 16;
    vertexAt = base + 4;
    vertexCount = count;
    return vertexAt;
  }
  void UnlockVB(int id) override {
    calls.push_back(Call("UnlockVB", {id}));
    // Taken at unlock, when writing is finished. It keeps 64 bytes per vertex, more than the
    // 32-byte stride of the meshes compared, so the filler after the mesh's data is kept too and
    // an overrun shows.
    vertexBytes.assign(vertexAt, vertexAt + size_t(vertexCount) * 64);
  }
  void DrawPrimitive(int firstVertex, int vertexCount, int startIndex, int indexCount, int type) override {
    calls.push_back(Call("DrawPrimitive", {firstVertex, vertexCount, startIndex, indexCount, type}));
  }
  void SetShader(int id, int pass) override { calls.push_back(Call("SetShader", {id, pass})); }
  void BindTexture(int id, int stage, int ignored) override {
    calls.push_back(Call("BindTexture", {id, stage, ignored}));
  }
  void CommitShaderParams(bool commit) override { calls.push_back(Call("CommitShaderParams", {int(commit)})); }
  int GetCurrentShader() override {
    calls.push_back("GetCurrentShader");
    return currentShader;
  }
  int GetShaderNumPasses(int id) override {
    calls.push_back(Call("GetShaderNumPasses", {id}));
    return passes;
  }

 private:
  std::vector<unsigned char> storage;
  // Points into storage, so it is good only until the next AppendVB refills that vector.
  unsigned char* vertexAt = nullptr;
  int vertexCount = 0;
};

class DrawMesh : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = IRS;
    IRS = &rs;
    // Without this, a test expecting the FindVB and FindIB calls would depend on whether an
    // earlier test had already looked the buffers up.
    ForgetSharedMeshBuffers();
  }
  void TearDown() override {
    IRS = previous;
    // The remembered ids came from this recorder and mean nothing to the render system put back.
    ForgetSharedMeshBuffers();
  }
  RecordingRenderSystem rs;
  IRenderSystem* previous = nullptr;
};

using Calls = std::vector<std::string>;

TEST_F(DrawMesh, IndexedMeshFillsBothBuffersThenDraws) {
  BaseMesh m;
  m.createQuad(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(1, 1, 0));
  // The draw's numbers are first vertex 20, 4 vertices, first index 40, 6 indices and type 4; the
  // 20 and 40 come from the append calls.
  DrawPrimBM(m);
  EXPECT_EQ(rs.calls, Calls({"FindVB SharedDynamic", "FindIB SharedDynamic", "SetVB(3,2,0,1)", "SetIB(5)",
                             "AppendIB(5,6)", "UnlockIB(5)", "AppendVB(3,4)", "UnlockVB(3)",
                             "DrawPrimitive(20,4,40,6,4)"}));
  // Indices are copied as the mesh holds them, not shifted by 20; the first vertex is passed to
  // the draw call instead.
  EXPECT_EQ(rs.indexWords, std::vector<uint16_t>({0, 1, 2, 2, 1, 3}));
  ASSERT_GE(rs.vertexBytes.size(), 128u);
  EXPECT_EQ(0, std::memcmp(rs.vertexBytes.data(), m.getVertexData(), 128));
  // Exactly vertNum x stride bytes are written.
  EXPECT_EQ(rs.vertexBytes[128], 0xCD);

  // The buffers are looked up once.
  rs.calls.clear();
  DrawPrimBM(m);
  EXPECT_EQ(rs.calls.front(), "SetVB(3,2,0,1)");
}

// Long enough for a block copy to run through its main loop. With the destination 4 bytes past a
// boundary, 12 bytes lead up to the next one, then come 161 blocks of 16 and a tail of 4.
TEST_F(DrawMesh, LargeMeshIsCopiedWhole) {
  BaseMesh m;
  m.createPatch(8, 8, Vector3D(0, 1, 0), Vector3D(1, 1, 0), Vector3D(0, 0, 0));  // 81 vertices, 2592 bytes
  DrawPrimBM(m);
  ASSERT_GE(rs.vertexBytes.size(), 2592u + 1);
  EXPECT_EQ(0, std::memcmp(rs.vertexBytes.data(), m.getVertexData(), 2592));
  EXPECT_EQ(rs.vertexBytes[2592], 0xCD);
}

TEST_F(DrawMesh, MeshWithoutIndicesDrawsWithoutAnIndexRange) {
  BaseMesh m;
  m.create(3, 0, VertexFormat::VertexXYZD, PrimitiveType::PointList, false);
  // No builder ran, so the counts are set by hand; create alone reserves room.
  m.setNVert(3);
  m.setNPri(3);
  DrawPrimBM(m);
  // The index buffer is still made current, but nothing is appended to it and the index range is
  // passed as 0, 0.
  EXPECT_EQ(rs.calls, Calls({"FindVB SharedDynamic", "FindIB SharedDynamic", "SetVB(3,13,0,1)", "SetIB(5)",
                             "AppendVB(3,3)", "UnlockVB(3)", "DrawPrimitive(20,3,0,0,1)"}));
}

TEST_F(DrawMesh, QuadListIsDrawnAsTypeSeven) {
  BaseMesh m;
  m.create(8, 0, VertexFormat::VertexTnL2, PrimitiveType::TriangleList, false);
  // The mesh keeps its triangle list type; this mark is what changes the type handed to the draw
  // call to 7.
  m.setIsQuadList();
  m.setNVert(8);
  m.setNPri(4);
  DrawPrimBM(m);
  EXPECT_EQ(rs.calls.back(), "DrawPrimitive(20,8,0,0,7)");
}

// The quad-list mark has to survive being written out and read in, or the mesh would be drawn as
// plain triangles.
TEST_F(DrawMesh, ReadBackQuadListIsDrawnAsTypeSeven) {
  BaseMesh m;
  m.create(4, 0, VertexFormat::Vertex2t, PrimitiveType::TriangleList, false);
  m.setIsQuadList();
  m.setNVert(4);
  std::memset(m.getVertexData(), 0, 128);
  MemOutStream out(1024);
  out << m;
  MemInStream in;
  BaseMesh r;
  in >> r;
  DrawPrimBM(r);
  EXPECT_EQ(rs.calls.back(), "DrawPrimitive(20,4,0,0,7)");
}

TEST_F(DrawMesh, FailedAppendDrawsNothing) {
  BaseMesh m;
  m.createTriangle();
  rs.failIndices = true;
  DrawPrimBM(m);
  // A failed append leaves nothing to unlock, so it must be the last call.
  EXPECT_EQ(rs.calls.back(), "AppendIB(5,3)");

  rs.calls.clear();
  rs.failIndices = false;
  rs.failVertices = true;
  DrawPrimBM(m);
  // The indices are unlocked before the vertices are asked for, so a failure at this point leaves
  // no buffer locked. The lookups are missing because the first draw already made them.
  EXPECT_EQ(rs.calls, Calls({"SetVB(3,2,0,1)", "SetIB(5)", "AppendIB(5,3)", "UnlockIB(5)", "AppendVB(3,3)"}));
}

TEST_F(DrawMesh, DrawWithOwnStateBindsTwoStagesOnly) {
  BaseMesh m;
  m.createTriangle();
  m.setShader(9);
  m.setTexture(11, 0);
  // A texture of -1 is still passed on for stage 1 rather than skipped, while the third texture,
  // 13, must not reach the render system.
  m.setTexture(-1, 1);
  m.setTexture(13, 2);
  DrawBM(m);
  // Fatal, since the next check forms an iterator four calls in.
  ASSERT_GE(rs.calls.size(), 4u);
  EXPECT_EQ(Calls(rs.calls.begin(), rs.calls.begin() + 4),
            Calls({"SetShader(9,0)", "BindTexture(11,0,0)", "BindTexture(-1,1,0)", "CommitShaderParams(0)"}));
  for (const std::string& c : rs.calls) EXPECT_EQ(c.find("BindTexture(13"), std::string::npos);
  EXPECT_EQ(rs.calls.back(), "DrawPrimitive(20,3,40,3,4)");
}

TEST_F(DrawMesh, MultipassDrawsOncePerPassOfTheCurrentShader) {
  BaseMesh m;
  m.createTriangle();
  rs.passes = 2;
  // The buffers are filled once and the same range is drawn for each pass. The shader is the
  // render system's current one, 7, not one taken from the mesh.
  DrawPrimBM_Multipass(m);
  EXPECT_EQ(rs.calls, Calls({"FindVB SharedDynamic", "FindIB SharedDynamic", "SetVB(3,2,0,1)", "SetIB(5)",
                             "AppendIB(5,3)", "UnlockIB(5)", "AppendVB(3,3)", "UnlockVB(3)", "GetCurrentShader",
                             "GetShaderNumPasses(7)", "SetShader(7,0)", "CommitShaderParams(0)",
                             "DrawPrimitive(20,3,40,3,4)", "SetShader(7,1)", "CommitShaderParams(0)",
                             "DrawPrimitive(20,3,40,3,4)"}));
}

// Stands outside the fixture, which would install a recorder. There is nothing to compare: the
// test passes if the three draw functions return with IRS null.
TEST(DrawMeshWithoutRenderSystem, DoesNothing) {
  IRenderSystem* previous = IRS;
  IRS = nullptr;
  BaseMesh m;
  m.createTriangle();
  DrawBM(m);
  DrawPrimBM(m);
  DrawPrimBM_Multipass(m);
  IRS = previous;
}

}  // namespace
