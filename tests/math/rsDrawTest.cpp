// Immediate-mode batches: what each append writes into which batch, when a batch draws itself, what a flush
// asks of the render system (in order), and the shader switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "math/RecordingRenderSystem.h"
#include "math/rsDraw.h"

namespace {

// Offsets in the two vertex layouts.
constexpr int kScreenDiffuse = 16, kScreenU0 = 20, kScreenV0 = 24, kScreenU1 = 28;
// The world layout has three floats before the colour, the screen layout four, so each offset here
// is 4 less than its screen counterpart.
constexpr int kWorldDiffuse = 12, kWorldU0 = 16, kWorldU1 = 24;

// Reads one float at vertex * stride + offset. With a stride of 32, the y of vertex 3 is at byte 3
// * 32 + 4 = 100. The vertex is not checked against the count, so the caller must stay within what
// was appended.
float FloatAt(const BaseMesh& mesh, int vertex, int offset) {
  float f;
  std::memcpy(&f, static_cast<const uint8_t*>(mesh.getVertexData()) + vertex * mesh.getVertexStride() + offset, 4);
  return f;
}

// Colours are compared as integers, because read as a float 0xFFFFFFFF is a NaN and would not even
// equal itself.
uint32_t WordAt(const BaseMesh& mesh, int vertex, int offset) {
  uint32_t w;
  std::memcpy(&w, static_cast<const uint8_t*>(mesh.getVertexData()) + vertex * mesh.getVertexStride() + offset, 4);
  return w;
}

// Every batch emptied, then a fresh recording render system installed.
class RsDraw : public ::testing::Test {
 protected:
  // The batches are globals and may still hold what the test before queued. The recording system
  // is already installed when this runs, since members are built first, so the inner block puts a
  // null one in its place while the leftovers are flushed and they never appear in the recording.
  void SetUp() override {
    {
      NullRenderSystem discard;
      ScopedRenderSystem use(&discard);
      rsFlush(false);
    }
    // Set before rsEnableZ, which needs the ids to choose a shader. In the tests below 21
    // therefore means depth-tested lines and 22 lines without the depth test.
    rs.ShaderIds = {{"linesZ.fx", 21}, {"lines.fx", 22}};
    rsEnableZ(true);
    // Drops what the setup itself caused, so that a test sees only its own calls.
    rs.Calls.clear();
  }

  // Must be declared before install, which takes its address on construction and is destroyed
  // before it.
  RecordingRenderSystem rs;
  ScopedRenderSystem install{&rs};
};

TEST_F(RsDraw, SquareAroundAPointHasItsCornerRoundedUp) {
  struct Case {
    float x, y, size, cornerX, cornerY;
  } cases[] = {
      {10, 10, 5, 8, 8},       // ceil(7.5)
      {10.2f, 3, 4, 9, 1},     // ceil(8.2), ceil(1)
      {-3, -3, 3, -4, -4},     // ceil(-4.5)
      {0, 0, 2, -1, -1},
  };
  for (const Case& c : cases) {
    rsRect(c.x, c.y, c.size, 0xFF112233u);
    ASSERT_EQ(g_rsPolys2D.getNVert(), 4);
    // The size is added to the corner after rounding, so a square keeps its exact size: the first
    // case runs from 8 to 13 although 10 + 2.5 is 12.5. The order is top left, top right, bottom
    // left, bottom right.
    const float want[4][2] = {{c.cornerX, c.cornerY},
                              {c.cornerX + c.size, c.cornerY},
                              {c.cornerX, c.cornerY + c.size},
                              {c.cornerX + c.size, c.cornerY + c.size}};
    for (int v = 0; v < 4; ++v) {
      EXPECT_EQ(FloatAt(g_rsPolys2D, v, 0), want[v][0]) << c.x << " vertex " << v;
      EXPECT_EQ(FloatAt(g_rsPolys2D, v, 4), want[v][1]) << c.y << " vertex " << v;
      EXPECT_EQ(FloatAt(g_rsPolys2D, v, 8), 0.0f);
      EXPECT_EQ(FloatAt(g_rsPolys2D, v, 12), 1.0f);
      EXPECT_EQ(WordAt(g_rsPolys2D, v, kScreenDiffuse), 0xFF112233u);
    }
    // Empties the batch so that the next square starts at vertex 0 again.
    rsFlushPoly2D(false);
  }
}

TEST_F(RsDraw, TheLineThatWouldFillTheBatchFirstDrawsTheQueuedOnes) {
  // 2047 lines make 4094 vertices. One more would bring the batch to 4096, and that append draws
  // what is queued before it adds its own.
  for (int i = 0; i < 2047; ++i) rsLine(float(i), 0, float(i), 10, 0.5f, 0xFFFFFFFFu);
  EXPECT_TRUE(rs.Draws.empty());
  EXPECT_EQ(g_rsLines2D.getNVert(), 4094);
  EXPECT_EQ(g_rsLines2D.getNPri(), 2047);

  rsLine(7, 8, 9, 10, 0.25f, 0xFF00FF00u, 0xFF0000FFu);
  ASSERT_EQ(rs.Draws.size(), 1u);
  const auto& d = rs.Draws[0];
  EXPECT_EQ(d.vertexCount, 4094);
  EXPECT_EQ(d.type, 2);
  EXPECT_EQ(d.indexCount, 0);
  EXPECT_EQ(d.format, int(VertexFormat::VertexTnL2));
  EXPECT_EQ(d.shader, 21);  // drawn with its state: the depth-tested lines shader of the first append
  // Vertex 4093 is the second end of the last queued line, the one with i = 2046, so nothing was
  // lost at the end of the batch.
  EXPECT_EQ(d.Float(4093, 0), 2046.0f);

  // The new line starts the batch again.
  EXPECT_EQ(g_rsLines2D.getNVert(), 2);
  EXPECT_EQ(g_rsLines2D.getNPri(), 1);
  EXPECT_EQ(FloatAt(g_rsLines2D, 0, 0), 7.0f);
  EXPECT_EQ(FloatAt(g_rsLines2D, 1, 8), 0.25f);
  EXPECT_EQ(WordAt(g_rsLines2D, 1, kScreenDiffuse), 0xFF0000FFu);
}

TEST_F(RsDraw, BatchesHoldTheirLastItemBeforeDrawingThemselves) {
  // 1023 rectangles of 4 vertices are 4092 and 1365 triangles of 3 are 4095. A further item would
  // bring them to 4096 and 4098, so these are the largest numbers that stay queued.
  for (int i = 0; i < 1023; ++i) rsRect(Rct(0, 0, 1, 1), 0, 0xFFFFFFFFu);
  for (int i = 0; i < 1365; ++i) rsPoly(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 1, 0), 0xFFFFFFFFu);
  EXPECT_TRUE(rs.Draws.empty());
  EXPECT_EQ(g_rsPolys2D.getNVert(), 4092);
  EXPECT_EQ(g_rsPolys2D.getNPri(), 2046);
  EXPECT_EQ(g_rsPolys3D.getNVert(), 4095);
  EXPECT_EQ(g_rsPolys3D.getNPri(), 1365);
  rsRect(Rct(0, 0, 1, 1), 0, 0xFFFFFFFFu);
  rsPoly(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 1, 0), 0xFFFFFFFFu);
  ASSERT_EQ(rs.Draws.size(), 2u);
  EXPECT_EQ(rs.Draws[0].vertexCount, 4092);
  EXPECT_EQ(rs.Draws[0].type, 7);  // quads through the shared quad indices
  EXPECT_EQ(rs.Draws[1].vertexCount, 4095);
  EXPECT_EQ(rs.Draws[1].type, 4);
}

TEST_F(RsDraw, FlushingEmptyBatchesCallsNothing) {
  // Even a flush that sets state has to stay silent when nothing is queued: no shader, texture or
  // depth call may be made for an empty batch.
  rs.Calls.clear();
  rsFlush(true);
  rsFlush(false);
  rsFlushLines2D(true);
  rsFlushPoly3D(false);
  EXPECT_TRUE(rs.Calls.empty());
}

TEST_F(RsDraw, FlushDrawsTheFourBatchesInOrderAndKeepsTheirStorage) {
  // Appended in the reverse of the expected drawing order, so the test fails if batches are drawn
  // in the order they were filled.
  rsPoly(Vector3D(0, 0, 0), Vector3D(1, 0, 0), Vector3D(0, 1, 0), 0xFF0000FFu);
  rsRect(Rct(1, 2, 3, 4), 0, 0xFF00FF00u);
  rsLine(Vector3D(0, 0, 0), Vector3D(1, 1, 1), 0xFFFF0000u);
  rsLine(1, 2, 3, 4, 0, 0xFFFFFFFFu);
  // The address is kept to show that a flush only resets the counts. The vertex memory stays
  // allocated for the next items.
  const void* storage = g_rsLines2D.getVertexData();
  rsFlush(true);
  ASSERT_EQ(rs.Draws.size(), 4u);
  const struct {
    VertexFormat format;
    int type, vertices;
  } want[] = {{VertexFormat::VertexTnL2, 2, 2},
              {VertexFormat::Vertex2t, 2, 2},
              {VertexFormat::VertexTnL2, 7, 4},
              {VertexFormat::Vertex2t, 4, 3}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rs.Draws[i].format, int(want[i].format)) << i;
    EXPECT_EQ(rs.Draws[i].type, want[i].type) << i;
    EXPECT_EQ(rs.Draws[i].vertexCount, want[i].vertices) << i;
  }
  for (const BaseMesh* b : {&g_rsLines2D, &g_rsLines3D, &g_rsPolys2D, &g_rsPolys3D}) {
    EXPECT_EQ(b->getNVert(), 0);
    EXPECT_EQ(b->getNPri(), 0);
    EXPECT_EQ(b->getMaxVert(), kRsBatchVertices);
  }
  EXPECT_EQ(g_rsLines2D.getVertexData(), storage);
}

TEST_F(RsDraw, ABatchTheSharedBuffersCannotTakeIsEmptiedUndrawn) {
  // The render system now turns down the vertices. The batch must be emptied all the same,
  // otherwise its items would turn up in a later flush, and the append is tried only once.
  rs.RefuseAppend = true;
  rsLine(Vector3D(0, 0, 0), Vector3D(1, 1, 1), 1u);
  rsFlushLines3D(true);
  EXPECT_EQ(rs.Count("AppendVB"), 1);
  EXPECT_TRUE(rs.Draws.empty());
  EXPECT_EQ(g_rsLines3D.getNVert(), 0);
  EXPECT_EQ(g_rsLines3D.getNPri(), 0);
}

TEST_F(RsDraw, WithStateSetsTheBatchShaderAndTexturesFirstWithoutStateDrawsAsIs) {
  // The first argument is the texture and the second its stage, as the two BindTexture entries in
  // the expected calls show.
  rsSetTexture(5, 0);
  rsSetTexture(6, 1);
  rsRect(Rct(0, 0, 2, 2), 0, 0xFFFFFFFFu);
  rs.Calls.clear();
  rsFlushPoly2D(true);
  // The lines shader made current first, then the depth choice made again (ending the effect current before
  // may have put back other depth states), then the mesh's own state.
  const std::vector<std::string> withState = {
      "SetShader 21",    "EnableZ 1",       "EnableZWrite 1", "SetShader 21",
      "BindTexture 5 0", "BindTexture 6 1", "CommitShaderParams", "SetVB 4",
      "SetIB",           "AppendVB 4",      "UnlockVB",       "DrawPrimitive 4 0 7"};
  EXPECT_EQ(rs.Calls, withState);

  // A shader of the caller's own keeps the depth states its effect sets.
  rsSetShader(33);
  rsRect(Rct(0, 0, 2, 2), 0, 0xFFFFFFFFu);
  rs.Calls.clear();
  rsFlushPoly2D(true);
  rsRestoreShader();
  // Once when the shader is made current and once with the mesh's own state, as with shader 21
  // above. Only the depth calls between them are missing.
  EXPECT_EQ(rs.Count("SetShader 33"), 2);
  EXPECT_EQ(rs.Count("EnableZ"), 0);
  EXPECT_EQ(rs.Count("EnableZWrite"), 0);

  rsRect(Rct(0, 0, 2, 2), 0, 0xFFFFFFFFu);
  rs.Calls.clear();
  rsFlushPoly2D(false);
  // Without state only the buffers are filled and drawn, so whatever shader, textures and depth
  // states the caller has set stay in force.
  const std::vector<std::string> asIs = {"SetVB 4", "SetIB", "AppendVB 4", "UnlockVB", "DrawPrimitive 4 0 7"};
  EXPECT_EQ(rs.Calls, asIs);
  // The textures belong to the global batches and SetUp does not reset them, so they are taken off
  // here for the tests that follow.
  rsSetTexture(-1, 0);
  rsSetTexture(-1, 1);
}

TEST_F(RsDraw, EachAppendFillsItsBatch) {
  struct Case {
    const char* name;
    // A plain function pointer, which a lambda can become only if it captures nothing.
    void (*append)();
    const BaseMesh* batch;
    int vertices, primitives;
  };
  // Static so that the lambdas below can use the points without capturing them.
  static const Vector3D A(1, 2, 3), B(4, 5, 6), C(7, 8, 9), D(10, 11, 12);
  // The counts follow the batch and not the shape. A 2D triangle takes 4 vertices and 2 primitives
  // because its batch is drawn as quads, while a 3D quad takes 6 vertices because its batch is
  // drawn as separate triangles. A frame is 4 lines of 2 vertices.
  const Case cases[] = {
      {"2D line", [] { rsLine(0, 0, 1, 1, 0, 1u); }, &g_rsLines2D, 2, 1},
      {"2D line with depths", [] { rsLine(0, 0, 1, 1, 1, 2, 1u, 2u); }, &g_rsLines2D, 2, 1},
      {"frame", [] { rsFrame(Rct(0, 0, 10, 10), 0, 1u); }, &g_rsLines2D, 8, 4},
      {"3D line", [] { rsLine(A, B, 1u); }, &g_rsLines3D, 2, 1},
      {"rect", [] { rsRect(Rct(0, 0, 1, 1), 0, 1u, 2u, 3u, 4u); }, &g_rsPolys2D, 4, 2},
      {"2D quad", [] { rsQuad2D(A, B, C, D, 1u, 2u, 3u, 4u, Rct(0, 0, 1, 1)); }, &g_rsPolys2D, 4, 2},
      {"2D triangle", [] { rsPoly2D(A, B, C, 1u, 2u, 3u); }, &g_rsPolys2D, 4, 2},
      {"panel", [] { rsPanel(Rct(0, 0, 10, 10), 0, 1u, 2u, 3u); }, &g_rsPolys2D, 4, 2},
      {"3D triangle", [] { rsPoly(A, B, C, 1u); }, &g_rsPolys3D, 3, 1},
      {"3D quad", [] { rsQuad(A, B, C, D, 1u); }, &g_rsPolys3D, 6, 2},
  };
  for (const Case& k : cases) {
    k.append();
    EXPECT_EQ(k.batch->getNVert(), k.vertices) << k.name;
    EXPECT_EQ(k.batch->getNPri(), k.primitives) << k.name;
    rsFlush(false);
  }
}

TEST_F(RsDraw, TrianglesAndQuadsKeepTheirVertexOrder) {
  const Vector3D a(1, 2, 3), b(4, 5, 6), c(7, 8, 9), d(10, 11, 12);
  rsPoly2DUV(a, b, c, 1u, 2u, 3u, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f);
  // The fourth vertex repeats the third, texture coordinates included.
  const float xs[4] = {1, 4, 7, 7};
  // The repeated vertex carries the third colour too, so the second half of the quad has no area
  // and nothing of it is seen.
  const uint32_t colours[4] = {1, 2, 3, 3};
  const float us[4] = {0.1f, 0.3f, 0.5f, 0.5f};
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(FloatAt(g_rsPolys2D, v, 0), xs[v]);
    EXPECT_EQ(WordAt(g_rsPolys2D, v, kScreenDiffuse), colours[v]);
    EXPECT_EQ(FloatAt(g_rsPolys2D, v, kScreenU0), us[v]);
  }
  EXPECT_EQ(FloatAt(g_rsPolys2D, 3, kScreenV0), 0.6f);

  rsQuad(a, b, c, d, Rct(0.25f, 0.5f, 0.5f, 0.25f), 11u, 12u, 13u, 14u);
  // (a, b, c) then (c, b, d), each with its corner of the texture rectangle.
  const Vector3D order[6] = {a, b, c, c, b, d};
  const uint32_t cols[6] = {11, 12, 13, 13, 12, 14};
  // The rectangle is given as left, top, width and height: 0.25 + 0.5 = 0.75 on the right and 0.5
  // + 0.25 = 0.75 at the bottom.
  const float uv[6][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.25f, 0.75f}, {0.25f, 0.75f}, {0.75f, 0.5f}, {0.75f, 0.75f}};
  for (int v = 0; v < 6; ++v) {
    EXPECT_EQ(FloatAt(g_rsPolys3D, v, 0), order[v].x) << v;
    EXPECT_EQ(FloatAt(g_rsPolys3D, v, 8), order[v].z) << v;
    EXPECT_EQ(WordAt(g_rsPolys3D, v, kWorldDiffuse), cols[v]) << v;
    EXPECT_EQ(FloatAt(g_rsPolys3D, v, kWorldU0), uv[v][0]) << v;
    EXPECT_EQ(FloatAt(g_rsPolys3D, v, kWorldU0 + 4), uv[v][1]) << v;
  }
  // Without this the triangle appended next would follow the quad and not start at vertex 0, where
  // the checks look.
  rsFlush(false);

  // The first six numbers are the u, v pairs of the first texture set for the three vertices, the
  // last six those of the second. Vertex 1 of the second set reads elements 8 and 9, which are 12
  // and 13.
  const float twelve[12] = {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15};
  rsPoly(a, b, c, twelve, 1u, 2u, 3u);
  for (int v = 0; v < 3; ++v) {
    EXPECT_EQ(FloatAt(g_rsPolys3D, v, kWorldU0), twelve[2 * v]);
    EXPECT_EQ(FloatAt(g_rsPolys3D, v, kWorldU1), twelve[6 + 2 * v]);
  }
  rsQuad2D(a, b, c, d, 1u, 2u, 3u, 4u, Rct(0, 0, 1, 1), Rct(2, 2, 1, 1));
  // The second rectangle starts at 2 and is 1 wide, so the last corner has u = 3.
  EXPECT_EQ(FloatAt(g_rsPolys2D, 3, kScreenU1), 3.0f);
  EXPECT_EQ(FloatAt(g_rsPolys2D, 3, 8), 12.0f);  // depth from the point
}

TEST_F(RsDraw, FrameRunsThroughTheBorderPixelsWhileTheRectCoversTheWhole) {
  rsFrame(Rct(0, 0, 10, 10), 0, 0xFFFFFFFFu);
  // Ten pixels from 0 end at pixel 9, so the lines stop at 9 while the rectangle below reaches 10,
  // the edge just past its last pixel. Each line starts where the one before ended.
  const float ends[8][2] = {{0, 0}, {9, 0}, {9, 0}, {9, 9}, {9, 9}, {0, 9}, {0, 9}, {0, 0}};
  for (int v = 0; v < 8; ++v) {
    EXPECT_EQ(FloatAt(g_rsLines2D, v, 0), ends[v][0]) << v;
    EXPECT_EQ(FloatAt(g_rsLines2D, v, 4), ends[v][1]) << v;
  }
  rsRect(Rct(0, 0, 10, 10), 0, 0xFFFFFFFFu);
  EXPECT_EQ(FloatAt(g_rsPolys2D, 3, 0), 10.0f);
  EXPECT_EQ(FloatAt(g_rsPolys2D, 3, 4), 10.0f);
}

TEST_F(RsDraw, PanelEdgesTakeTheirColoursAndAlpha) {
  rsColoredPanel(Rct(0, 0, 20, 10), 0.5f, 0x80FF0000u);
  // The fill shrunk by one pixel, then the bevel: light top and left, dark bottom and right.
  EXPECT_EQ(FloatAt(g_rsPolys2D, 0, 0), 1.0f);
  EXPECT_EQ(FloatAt(g_rsPolys2D, 3, 0), 19.0f);
  EXPECT_EQ(WordAt(g_rsPolys2D, 0, kScreenDiffuse), 0x80FF0000u);
  // Four lines of two vertices, in the order top, left, bottom, right. Their colours are fixed,
  // but the alpha of 0x80 comes from the fill, so a translucent panel has translucent edges.
  ASSERT_EQ(g_rsLines2D.getNVert(), 8);
  const struct {
    float x1, y1, x2, y2;
    uint32_t colour;
  } lines[4] = {{1, 0, 18, 0, 0x80EEEEEEu}, {0, 0, 0, 8, 0x80EEEEEEu}, {0, 9, 19, 9, 0x80848284u}, {19, 0, 19, 8, 0x80848284u}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(FloatAt(g_rsLines2D, 2 * i, 0), lines[i].x1) << i;
    EXPECT_EQ(FloatAt(g_rsLines2D, 2 * i, 4), lines[i].y1) << i;
    EXPECT_EQ(FloatAt(g_rsLines2D, 2 * i + 1, 0), lines[i].x2) << i;
    EXPECT_EQ(FloatAt(g_rsLines2D, 2 * i + 1, 4), lines[i].y2) << i;
    EXPECT_EQ(WordAt(g_rsLines2D, 2 * i, kScreenDiffuse), lines[i].colour) << i;
    EXPECT_EQ(FloatAt(g_rsLines2D, 2 * i, 8), 0.5f);
  }
  rsFlush(false);

  rsInnerPanel(Rct(0, 0, 20, 10), 0, 0x10203040u);
  // Fill shrunk by 2, a black frame (4 lines) and a bevel with opaque edges whatever the fill's alpha.
  EXPECT_EQ(FloatAt(g_rsPolys2D, 0, 0), 2.0f);
  // Four frame lines and four bevel lines give 16 vertices, so the bevel starts at vertex 8 and
  // its second pair of lines at 12. The dark pair comes first here, the reverse of the coloured
  // panel, which makes the panel look sunken.
  ASSERT_EQ(g_rsLines2D.getNVert(), 16);
  EXPECT_EQ(WordAt(g_rsLines2D, 0, kScreenDiffuse), 0xFF000000u);
  EXPECT_EQ(WordAt(g_rsLines2D, 8, kScreenDiffuse), 0xFF848284u);
  EXPECT_EQ(WordAt(g_rsLines2D, 12, kScreenDiffuse), 0xFFFFFFFFu);
  rsFlush(false);

  rsThickPanel(Rct(0, 0, 20, 10), 0, 0x40000000u);
  ASSERT_EQ(g_rsLines2D.getNVert(), 16);
  // Two bevels of four lines, each with one colour for its first two lines and one for the other
  // two. Vertex 4 * i is thus the start of each colour, and the alpha 0x40 is that of the fill.
  const uint32_t edges[4] = {0x40FFFFFFu, 0x40848284u, 0x40D6D3CEu, 0x40424142u};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(WordAt(g_rsLines2D, 4 * i, kScreenDiffuse), edges[i]) << i;
  EXPECT_EQ(FloatAt(g_rsLines2D, 0, 1 * 4), 1.0f);  // the inner bevel runs one pixel in
}

TEST_F(RsDraw, DepthSwitchPicksTheLinesShaderAndSetShaderIsUndone) {
  rsLine(0, 0, 1, 1, 0, 1u);  // first use of a batch switches the depth test on
  EXPECT_EQ(g_rsLines2D.getShader(), 21);
  rsEnableZ(false);
  EXPECT_FALSE(rsIsZEnabled());
  for (const BaseMesh* b : {&g_rsLines2D, &g_rsLines3D, &g_rsPolys2D, &g_rsPolys3D}) EXPECT_EQ(b->getShader(), 22);
  EXPECT_NE(std::find(rs.Calls.begin(), rs.Calls.end(), "EnableZ 0"), rs.Calls.end());
  EXPECT_NE(std::find(rs.Calls.begin(), rs.Calls.end(), "EnableZWrite 0"), rs.Calls.end());

  // A shader of the caller's own replaces the one in all four batches at once. Restoring gives 22
  // and not 21, because the depth test is still off at that point.
  rsSetShader(99);
  for (const BaseMesh* b : {&g_rsLines2D, &g_rsLines3D, &g_rsPolys2D, &g_rsPolys3D}) EXPECT_EQ(b->getShader(), 99);
  rsRestoreShader();
  for (const BaseMesh* b : {&g_rsLines2D, &g_rsLines3D, &g_rsPolys2D, &g_rsPolys3D}) EXPECT_EQ(b->getShader(), 22);

  rsEnableZ(true);
  EXPECT_TRUE(rsIsZEnabled());
  // The shader belongs to the batch and not to the queued item. The line appended at the start
  // would be drawn with whichever shader its batch holds when it is flushed.
  EXPECT_EQ(g_rsPolys3D.getShader(), 21);
  // Queued items are not flushed by the switch.
  EXPECT_EQ(g_rsLines2D.getNVert(), 2);
  // Each shader is looked up at most once for this render system.
  EXPECT_LE(rs.Count("GetShaderID linesZ.fx"), 1);
  // At most once and not exactly once, since a lookup made during SetUp was cleared from the
  // recording.
  EXPECT_LE(rs.Count("GetShaderID lines.fx"), 1);
}

TEST_F(RsDraw, ShaderIdsAreLookedUpAgainForAnotherRenderSystem) {
  RecordingRenderSystem other;
  other.ShaderIds = {{"linesZ.fx", 31}, {"lines.fx", 32}};
  ScopedRenderSystem use(&other);
  // Switching off and on again asks for both shaders, and ends with the depth-tested one that the
  // last check expects. Ids kept from the fixture's system would leave 21 here instead of 31.
  rsEnableZ(false);
  rsEnableZ(true);
  EXPECT_EQ(other.Count("GetShaderID linesZ.fx"), 1);
  EXPECT_EQ(other.Count("GetShaderID lines.fx"), 1);
  EXPECT_EQ(g_rsLines3D.getShader(), 31);
}

TEST_F(RsDraw, NullDrawStateHasNothingSet) {
  // In this state -1 means that nothing is set, since 0 could be a real buffer, texture or shader.
  // The primitive type is 4, the same number the 3D triangle batches draw with.
  const DrawState& s = g_rsNullDrawState;
  EXPECT_EQ(s.pass, 0);
  EXPECT_EQ(s.shader, -1);
  for (int t : s.textures) EXPECT_EQ(t, -1);
  EXPECT_EQ(s.vertexBuffer, -1);
  EXPECT_EQ(s.vertexFormat, -1);
  EXPECT_EQ(s.firstVertex, -1);
  EXPECT_EQ(s.vertexCount, -1);
  EXPECT_EQ(s.textureFactor, 0u);
  EXPECT_EQ(s.indexBuffer, -1);
  EXPECT_EQ(s.startIndex, -1);
  EXPECT_EQ(s.indexCount, -1);
  EXPECT_EQ(s.primitiveType, 4);
  EXPECT_FALSE(s.hasWorld);
  EXPECT_STREQ(s.label, "");
}

TEST(Colour, LerpInterpolatesThenClampsAndTruncates) {
  // Each channel is c0 + t * (c1 - c0), then held within 0 to 255 and cut to a whole number.
  // Halfway from 0 to 255 is 127.5 and becomes 0x7F. At t = 3 the channel 0x80 gives 384 and
  // becomes 255. At t = -1 alpha 128 against 0 gives 256, also 255.
  const struct {
    uint32_t c0, c1;
    float t;
    uint32_t want;
  } cases[] = {
      {0xFF000000u, 0xFFFFFFFFu, 0.5f, 0xFF7F7F7Fu},
      {0xFF000000u, 0xFFFFFFFFu, 0.0f, 0xFF000000u},
      {0xFF000000u, 0xFFFFFFFFu, 1.0f, 0xFFFFFFFFu},
      {0xFF000000u, 0xFF808080u, 3.0f, 0xFFFFFFFFu},   // extrapolated, then clamped
      {0x80FF0000u, 0x00000000u, -1.0f, 0xFFFF0000u},  // beyond 0 the other way
  };
  for (const auto& c : cases) EXPECT_EQ(LerpColor(c.c0, c.c1, c.t), c.want) << std::hex << c.c0 << " " << c.c1;
  const ColorF f(0x80FF4000u);
  EXPECT_FLOAT_EQ(f.a, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(f.r, 1.0f);
  EXPECT_FLOAT_EQ(f.g, 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(f.b, 0.0f);
}

TEST(CurrentCamera, IsWhatWasSetLast) {
  ICamera* before = GetCurrentCamera();
  // A made-up address is enough because the pointer is only stored and handed back, and it must
  // never be dereferenced.
  auto* fake = reinterpret_cast<ICamera*>(0x1000);
  EXPECT_EQ(SetCurrentCamera(fake), fake);
  EXPECT_EQ(GetCurrentCamera(), fake);
  // The camera is global, so the earlier one is put back before the made-up pointer can reach
  // other code.
  SetCurrentCamera(before);
}

}  // namespace
