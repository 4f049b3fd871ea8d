// The draw-call queue and DrawPrimitive on the OpenGL device: what a flush draws (read back from the back
// buffer), the order of a full queue, the per-frame budget, stages left as they were, passes, the reset
// state of every record handed out, and the primitive counts of each draw type.
//
// Effects are written into "Shaders" under the resource manager's root (the test process's own folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ObservedDevice.h"
#include "engine_base/kResourceManager.h"
#include "render_dx9/d3dIndexBuffer.h"
#include "render_dx9/d3drender.h"
#include "render_dx9/d3dtexture.h"
#include "math/VertexFormat.h"
#include "support/GlRenderFixture.h"

namespace {

namespace fs = std::filesystem;
using render_test::Near;
using render_test::TnLVertex;

constexpr int kVertexTnL = int(VertexFormat::VertexTnL);
constexpr int kVertexT = int(VertexFormat::VertexT);

void WriteEffect(const std::string& name, const std::string& text) {
  const fs::path path = fs::path(IRM->GetRootDir()) / "Shaders" / name;
  fs::create_directories(path.parent_path());
  // The stream is a temporary, closed at the end of this statement, so the text is complete on
  // disk before Effect asks for the shader. Truncation keeps nothing of a file from an earlier
  // run.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Pre-transformed vertices coloured by the texture of one stage, times the vector Tint; `passes` passes.
std::string ScreenEffect(int stage, int passes = 1) {
  // The stage number goes into the sampler's declaration, so ScreenEffect(1) takes its colour from
  // stage 1 and ignores what is bound to stage 0.
  std::string text =
      "sampler2D Base : stage " + std::to_string(stage) +
      ";\nvec4 Tint = {1, 1, 1, 1};\n"
      "vertex VS {\n  in vec4 POSITIONT0;\n  in vec2 TEXCOORD0;\n  out vec2 uv;\n"
      "  void main() { gl_Position = mv_ScreenToClip(POSITIONT0); uv = TEXCOORD0; }\n}\n"
      "fragment FS {\n  in vec2 uv;\n  void main() { gl_FragColor = texture(Base, uv) * Tint; }\n}\n"
      "technique Main {\n";
  // The passes differ only in name: with passes = 2 the technique holds P0 and P1, which draw the
  // same picture twice.
  for (int p = 0; p < passes; ++p)
    text += "  pass P" + std::to_string(p) +
            " { VertexShader = VS; FragmentShader = FS; ZEnable = false; CullMode = None; "
            "AlphaBlendEnable = false; }\n";
  return text + "}\n";
}

// Object-space vertices through the engine's world x view x projection, coloured by the stage-0 texture.
const char* const kWorldEffect =
    "mat4 WorldViewProjTM;\nsampler2D Base : stage 0;\n"
    "vertex VS {\n  in vec4 POSITION0;\n  in vec2 TEXCOORD0;\n  out vec2 uv;\n"
    "  void main() { gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM; uv = TEXCOORD0; }\n}\n"
    "fragment FS {\n  in vec2 uv;\n  void main() { gl_FragColor = texture(Base, uv); }\n}\n"
    "technique Main {\n  pass P0 { VertexShader = VS; FragmentShader = FS; ZEnable = false; CullMode = None; "
    "AlphaBlendEnable = false; }\n}\n";

// The render system, its queue and the draw budget outlive a single test. SetUp therefore empties
// the queue and refills the budget, and TearDown undoes what tests change most often. Effects and
// textures stay in their tables, so each test uses names of its own.
class DrawQueueGl : public ::testing::Test {
 protected:
  void SetUp() override {
    rs = &render_test::StartedRenderSystem();
    ASSERT_NE(GetD3DDevice(), nullptr);
    device = GetD3DDevice();
    rs->active = true;
    // Records left in the queue are drawn now, before the budget is refilled, so they neither mix
    // with this test's draws nor count against its budget.
    IRS->FlushDrawCalls();
    DrawBudget = 1000000;
  }
  void TearDown() override {
    IRS->SetShader(-1, 0);
    DrawBudget = 1000000;
  }

  // An effect of the table, written first.
  int Effect(const std::string& name, const std::string& text) {
    WriteEffect(name + ".fx", text);
    // The name is looked up without the ".fx" ending that the file has on disk.
    const int id = IRS->GetShaderID(name.c_str());
    EXPECT_GE(id, 0) << name;
    return id;
  }

  // A 1 x 1 texture of one colour.
  int SolidTexture(const char* name, uint32_t color) {
    const int id = IRS->CreateTexture(name, 1, 1, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false);
    // The helpers that return a value use EXPECT, because a failing ASSERT can only leave a
    // function that returns void.
    EXPECT_GE(id, 0);
    int pitch = 0;
    // The colour is written as one 32-bit ARGB texel, so 0xFFFF0000 is opaque red. The texture is
    // unlocked only if the lock gave memory.
    auto* texel = static_cast<uint32_t*>(IRS->LockTexture(id, &pitch, 0));
    if (texel) {
      *texel = color;
      IRS->UnlockTexture(id, 0);
    }
    return id;
  }

  // Appends quads (pixel rectangles {x0, y0, x1, y1}) to the shared dynamic buffer; the first vertex.
  int AppendQuads(std::initializer_list<std::array<float, 4>> rects) {
    // The shared buffer is filled by appending, so a batch starts wherever the last one ended. The
    // returned index is where these vertices begin, and callers must add it to their own offsets;
    // -1 means nothing was written.
    const int vb = IRS->FindVB("SharedDynamic");
    EXPECT_TRUE(IRS->SetVB(vb, kVertexTnL, 0, 1));
    int first = -1, stamp = 0;
    auto* v = static_cast<TnLVertex*>(IRS->AppendVB(vb, int(rects.size()) * 4, &first, &stamp));
    EXPECT_NE(v, nullptr);
    if (!v) return -1;
    for (const auto& r : rects) {
      render_test::QuadCorners(v, r[0], r[1], r[2], r[3], 0xFFFFFFFFu);
      v += 4;
    }
    // The buffer has to be unlocked before anything is drawn from it.
    IRS->UnlockVB(vb);
    return first;
  }

  // Queues quad number `quad` of the vertices starting at `first`.
  DrawCall* QueueQuad(int first, int quad, int shader, int texture0) {
    // Only the fields a plain quad needs are set; the others keep the reset state AllocDrawCall
    // gives them. The record is returned so that a test can add to it before the flush.
    DrawCall* rec = IRS->AllocDrawCall();
    rec->shader = shader;
    rec->textures[0] = texture0;
    rec->vertexBuffer = IRS->FindVB("SharedDynamic");
    rec->vertexFormat = kVertexTnL;
    // Four vertices per quad: with first = 100, quad 3 starts at vertex 112.
    rec->firstVertex = first + 4 * quad;
    rec->vertexCount = 4;
    // Type 7 is a quad list. With no indices of its own it is drawn through the shared "Quads"
    // index buffer, two triangles per quad.
    rec->indexCount = 0;
    rec->primitiveType = 7;
    return rec;
  }

  void BeginClearedFrame() {
    // A failure here leaves only this helper, not the test that called it. The black clear below
    // is what the tests later read as "nothing drawn".
    ASSERT_TRUE(IRS->BeginFrame());
    IRS->ClearDevice(0xFF000000u, true, true, false);
    render_test::PlainColourStates(device);
  }

  RenderSystemDX9* rs = nullptr;
  IDirect3DDevice9* device = nullptr;
};

// ---- What a flush draws ----

TEST_F(DrawQueueGl, WhatIsDrawnIsWhatWasQueued) {
  const int screen = Effect("queue_screen", ScreenEffect(0));
  const int world = Effect("queue_world", kWorldEffect);
  const int red = SolidTexture("queue_red", 0xFFFF0000u);
  const int green = SolidTexture("queue_green", 0xFF00FF00u);
  const int blue = SolidTexture("queue_blue", 0xFF0000FFu);
  const int white = SolidTexture("queue_white", 0xFFFFFFFFu);

  // A small quad in object space, drawn twice with two world transforms.
  const int objectVB = IRS->CreateVB("queue_object", 4 * 20, kVertexT, false);
  ASSERT_GE(objectVB, 0);
  int stamp = 0;
  auto* object = static_cast<float*>(IRS->LockVB(objectVB, 0, 4, &stamp));
  ASSERT_NE(object, nullptr);
  // Each row is x, y, z, u, v: five floats, matching the 20 bytes per vertex the buffer was
  // created with.
  const float corners[4][5] = {{-0.1f, 0.1f, 0.5f, 0, 0}, {0.1f, 0.1f, 0.5f, 1, 0},
                               {-0.1f, -0.1f, 0.5f, 0, 1}, {0.1f, -0.1f, 0.5f, 1, 1}};
  std::memcpy(object, corners, sizeof(corners));
  IRS->UnlockVB(objectVB);
  // With view and projection both identity, the world transform alone decides where the object
  // lands in clip space.
  IRS->SetViewTM(Matrix4D::identity);
  IRS->SetProjTM(Matrix4D::identity);

  BeginClearedFrame();
  // One append holds all five quads, so quad n starts at first + 4 * n. The fifth is used by the
  // record without an effect.
  const int first = AppendQuads({{8, 8, 24, 24}, {40, 8, 56, 24}, {8, 40, 24, 56}, {40, 40, 56, 56}, {72, 8, 88, 24}});
  ASSERT_GE(first, 0);
  QueueQuad(first, 0, screen, red);
  QueueQuad(first, 1, screen, green);
  QueueQuad(first, 2, screen, blue);
  DrawCall* tinted = QueueQuad(first, 3, screen, white);
  // The vector applies only with this flag set. White times (0, 0.5, 1) gives 0x0080FF; the other
  // quads keep the effect's default Tint of ones.
  tinted->hasShaderVector = true;
  tinted->shaderVectorParam = IRS->FindShaderParam(screen, "Tint");
  tinted->shaderVector = Vector4D(0.0f, 0.5f, 1.0f, 1.0f);
  QueueQuad(first, 4, -1, red);  // no effect: not drawn
  for (float x : {-0.5f, 0.5f}) {
    DrawCall* rec = IRS->AllocDrawCall();
    rec->shader = world;
    rec->textures[0] = green;
    rec->vertexBuffer = objectVB;
    rec->vertexFormat = kVertexT;
    rec->firstVertex = 0;
    rec->vertexCount = 4;
    rec->indexCount = 0;
    rec->primitiveType = 7;
    rec->hasWorld = true;
    // The record's world starts as identity, so setting the x translation in row 3 is enough to
    // move the quad. Both records share the same four vertices.
    rec->world.m[3][0] = x;
  }
  IRS->FlushDrawCalls();

  render_test::BackBuffer pixels(device);
  ASSERT_TRUE(pixels.Valid());
  EXPECT_TRUE(Near(pixels.At(8, 8), 0xFF0000));
  // A quad from 8 to 24 covers pixels 8 to 23: its right and bottom edges are exclusive.
  EXPECT_TRUE(Near(pixels.At(23, 23), 0xFF0000));
  EXPECT_TRUE(Near(pixels.At(47, 15), 0x00FF00));
  EXPECT_TRUE(Near(pixels.At(15, 47), 0x0000FF));
  EXPECT_TRUE(Near(pixels.At(47, 47), 0x0080FF));
  // Inside the fifth quad, whose record named no effect.
  EXPECT_TRUE(Near(pixels.At(80, 15), 0x000000));
  EXPECT_TRUE(Near(pixels.At(30, 30), 0x000000));
  // Clip x -0.5 and 0.5 are pixel columns 32 and 96, clip y 0 is row 64.
  EXPECT_TRUE(Near(pixels.At(32, 64), 0x00FF00));
  EXPECT_TRUE(Near(pixels.At(96, 64), 0x00FF00));
  // Between the two objects: 0.1 in clip space is 6.4 pixels, so they reach from about 26 to 38
  // and from about 90 to 102.
  EXPECT_TRUE(Near(pixels.At(64, 64), 0x000000));
  // The flush leaves the transform of the last object drawn. The two records have equal shader and
  // texture, so they must have kept their queued order.
  EXPECT_EQ(IRS->GetWorldTM().m[3][0], 0.5f);
  IRS->EndFrame();
  IRS->DeleteVB(objectVB);
}

TEST_F(DrawQueueGl, AStageWithoutTextureKeepsWhatTheRecordBeforeBoundAndTheTableKnowsIt) {
  // The effect samples stage 1 only. The textures of stage 0 never show and serve to decide the
  // order of the two records.
  const int stage1 = Effect("queue_stage1", ScreenEffect(1));
  const int a = SolidTexture("queue_stage_a", 0xFF101010u);
  const int b = SolidTexture("queue_stage_b", 0xFF202020u);
  const int yellow = SolidTexture("queue_stage_yellow", 0xFFFFFF00u);
  // Records of one shader are drawn by ascending stage-0 texture. If b came first, its quad would
  // be drawn before yellow is bound.
  ASSERT_LT(a, b);

  BeginClearedFrame();
  const int first = AppendQuads({{8, 8, 24, 24}, {40, 8, 56, 24}});
  DrawCall* withStage1 = QueueQuad(first, 0, stage1, a);
  withStage1->textures[1] = yellow;
  QueueQuad(first, 1, stage1, b);  // stage 1 left as it is (-1), drawn after the record above
  IRS->FlushDrawCalls();

  render_test::BackBuffer pixels(device);
  ASSERT_TRUE(pixels.Valid());
  EXPECT_TRUE(Near(pixels.At(15, 15), 0xFFFF00));
  EXPECT_TRUE(Near(pixels.At(47, 15), 0xFFFF00));
  // The render system's own note of what is bound must agree with the device, or a later request
  // could be skipped as already done.
  EXPECT_EQ(IRS->GetBoundTexture(0), b);
  EXPECT_EQ(IRS->GetBoundTexture(1), yellow);
  IRS->EndFrame();
}

// ---- Order, budget, passes ----

TEST_F(DrawQueueGl, AFullQueueIsDrawnSortedByShaderThenFirstTextureOnceEach) {
  const int shaders[3] = {Effect("queue_sort_a", ScreenEffect(0)), Effect("queue_sort_b", ScreenEffect(0)),
                          Effect("queue_sort_c", ScreenEffect(0))};
  int textures[5];
  // The picture does not matter here, since the draws are observed on the device; the textures
  // only need different ids.
  for (int t = 0; t < 5; ++t) textures[t] = SolidTexture(("queue_sort_" + std::to_string(t)).c_str(), 0xFF000000u);
  // One point per record, each its own vertex.
  const int points = IRS->CreateVB("queue_points", RenderSystemDX9::kMaxDrawCalls * 32, kVertexTnL, false);
  ASSERT_GE(points, 0);
  int stamp = 0;
  auto* v = static_cast<TnLVertex*>(IRS->LockVB(points, 0, RenderSystemDX9::kMaxDrawCalls, &stamp));
  ASSERT_NE(v, nullptr);
  // Record i draws vertex i alone, so the base vertex of an observed draw tells which record it
  // came from, even after sorting.
  for (int i = 0; i < RenderSystemDX9::kMaxDrawCalls; ++i)
    v[i] = {float(i % 128), float(i / 128), 0.5f, 1.0f, 0xFFFFFFFFu, 0, 0, 0};
  IRS->UnlockVB(points);

  struct Key {
    int shader, texture;
  };
  // What record i asked for, kept in queue order so that a sorted draw can be looked up by its
  // base vertex.
  std::vector<Key> keys;
  uint32_t random = 12345;
  ASSERT_TRUE(IRS->BeginFrame());
  {
    observed::ObservedDevice observedDevice(rs);
    IRS->SetTextureFactor(0x80402010u);  // every record takes it
    for (int i = 0; i < RenderSystemDX9::kMaxDrawCalls; ++i) {
      // A fixed seed and unsigned wraparound give the same sequence in every run. The keys come
      // from higher bits because the low bits of such a generator repeat after short periods.
      random = random * 1664525u + 1013904223u;
      const Key key{shaders[(random >> 8) % 3], textures[(random >> 16) % 5]};
      keys.push_back(key);
      DrawCall* rec = IRS->AllocDrawCall();
      rec->shader = key.shader;
      rec->textures[0] = key.texture;
      rec->vertexBuffer = points;
      rec->vertexFormat = kVertexTnL;
      rec->firstVertex = i;
      rec->vertexCount = 1;
      rec->indexCount = 0;
      rec->primitiveType = 1;
      rec->label = "queue";
    }
    // Filling the queue to its last place draws nothing yet; the flush comes with the request for
    // one record more.
    ASSERT_TRUE(observedDevice.draws.empty());

    // The next record flushes the full queue first and is the first record again, in its reset state.
    IRS->SetTextureFactor(0xFFFFFFFFu);
    DrawCall* again = IRS->AllocDrawCall();
    ASSERT_EQ(observedDevice.draws.size(), size_t(RenderSystemDX9::kMaxDrawCalls));
    EXPECT_EQ(again->shader, -1);
    EXPECT_EQ(again->textures[0], -1);
    EXPECT_EQ(again->vertexBuffer, -1);
    EXPECT_EQ(again->firstVertex, -1);
    EXPECT_EQ(again->vertexCount, -1);
    EXPECT_EQ(again->primitiveType, 4);
    EXPECT_STREQ(again->label, "");
    // The flush runs before the new record is reset. Its records set their own factor and so
    // replace the 0xFFFFFFFF set just before the call, and the new record takes what is current
    // after that.
    EXPECT_EQ(again->textureFactor, 0x80402010u);  // the factor the flushed records set
    EXPECT_EQ(observedDevice.scenesBegun, RenderSystemDX9::kMaxDrawCalls);
    EXPECT_EQ(observedDevice.scenesEnded, RenderSystemDX9::kMaxDrawCalls);

    std::vector<int> drawn(RenderSystemDX9::kMaxDrawCalls, 0);
    for (size_t n = 0; n < observedDevice.draws.size(); ++n) {
      const observed::Draw& d = observedDevice.draws[n];
      ASSERT_FALSE(d.indexed);
      ASSERT_EQ(d.type, D3DPT_POINTLIST);
      ASSERT_EQ(d.primitives, 1u);
      // These bounds are checked before the base vertex is used as an index into drawn and keys.
      ASSERT_GE(d.baseVertex, 0);
      ASSERT_LT(d.baseVertex, RenderSystemDX9::kMaxDrawCalls);
      ++drawn[size_t(d.baseVertex)];
      // Each record is drawn with its own shader and texture ...
      ASSERT_EQ(d.shader, keys[size_t(d.baseVertex)].shader) << n;
      ASSERT_EQ(d.texture0, keys[size_t(d.baseVertex)].texture) << n;
      // ... in ascending (shader, texture) order.
      if (n > 0) {
        // Comparing each draw with the one before it is enough to prove the whole sequence sorted.
        // Equal keys are allowed.
        const observed::Draw& p = observedDevice.draws[n - 1];
        ASSERT_TRUE(p.shader < d.shader || (p.shader == d.shader && p.texture0 <= d.texture0)) << n;
      }
    }
    // Every count must be exactly 1, so no record is missing and none is drawn twice.
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 1), RenderSystemDX9::kMaxDrawCalls);
    // Takes the one record handed out after the full flush off the queue before the point buffer
    // is deleted. It names no effect, so it draws nothing.
    IRS->FlushDrawCalls();
  }
  IRS->EndFrame();
  IRS->DeleteVB(points);
}

TEST_F(DrawQueueGl, TheBudgetStopsDrawingButNotTheRestOfTheFlush) {
  const int screen = Effect("queue_budget", ScreenEffect(0));
  int textures[8];
  for (int t = 0; t < 8; ++t) textures[t] = SolidTexture(("queue_budget_" + std::to_string(t)).c_str(), 0xFF808080u);
  ASSERT_TRUE(IRS->BeginFrame());
  const int first = AppendQuads({{0, 0, 4, 4}});
  observed::ObservedDevice observedDevice(rs);
  // Each draw takes one from the budget. Eight records against a budget of five leave three
  // undrawn.
  DrawBudget = 5;
  for (int t = 0; t < 8; ++t) QueueQuad(first, 0, screen, textures[t]);
  IRS->FlushDrawCalls();
  EXPECT_EQ(observedDevice.draws.size(), 5u);
  EXPECT_EQ(DrawBudget, 0);
  EXPECT_EQ(IRS->GetBoundTexture(0), textures[7]);  // the last record's states were still set

  // A direct DrawPrimitive obeys the same budget: at zero it neither draws nor opens a scene, so
  // both counts stay at 5.
  IRS->DrawPrimitive(first, 4, 0, 0, 7);
  EXPECT_EQ(observedDevice.draws.size(), 5u);
  EXPECT_EQ(observedDevice.scenesBegun, 5);
  DrawBudget = 1;
  IRS->DrawPrimitive(first, 4, 0, 0, 7);
  // The call before used the last unit, so this one is refused. The total goes from 5 to 6 and the
  // budget stops at 0 instead of turning negative.
  IRS->DrawPrimitive(first, 4, 0, 0, 7);
  EXPECT_EQ(observedDevice.draws.size(), 6u);
  EXPECT_EQ(DrawBudget, 0);
  IRS->EndFrame();
}

TEST_F(DrawQueueGl, AnEffectOfTwoPassesDrawsTheRecordOncePerPass) {
  const int twoPasses = Effect("queue_two_passes", ScreenEffect(0, 2));
  const int texture = SolidTexture("queue_two_passes_texture", 0xFFFFFFFFu);
  ASSERT_EQ(IRS->GetShaderNumPasses(twoPasses), 2);
  ASSERT_TRUE(IRS->BeginFrame());
  const int first = AppendQuads({{0, 0, 4, 4}});
  observed::ObservedDevice observedDevice(rs);
  QueueQuad(first, 0, twoPasses, texture);
  IRS->FlushDrawCalls();
  // One record with two passes becomes two device draws.
  ASSERT_EQ(observedDevice.draws.size(), 2u);
  EXPECT_EQ(observedDevice.draws[0].shader, twoPasses);
  EXPECT_EQ(observedDevice.draws[1].shader, twoPasses);
  IRS->EndFrame();
}

TEST_F(DrawQueueGl, AfterQuadsWithoutIndicesTheNextRecordBindsItsOwnIndicesAgain) {
  const int screen = Effect("queue_indices", ScreenEffect(0));
  const int a = SolidTexture("queue_indices_a", 0xFFFFFFFFu);
  const int b = SolidTexture("queue_indices_b", 0xFFFFFFFFu);
  // The quads must be drawn first, and the order follows the stage-0 texture ids. The other way
  // round the test would not show the index buffer being bound again.
  ASSERT_LT(a, b);
  const int ib = IRS->CreateIB("queue_own_indices", 12, 0, false);
  ASSERT_GE(ib, 0);
  int stamp = 0;
  auto* indices = static_cast<uint16_t*>(IRS->LockIB(ib, 0, 6, &stamp));
  ASSERT_NE(indices, nullptr);
  // Two triangles that share the diagonal between corners 1 and 2. The indices count from the
  // record's first vertex, so they also fit the quad at first + 4.
  const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
  std::memcpy(indices, quad, sizeof(quad));
  IRS->UnlockIB(ib);

  ASSERT_TRUE(IRS->BeginFrame());
  const int first = AppendQuads({{0, 0, 4, 4}, {8, 0, 12, 4}});
  observed::ObservedDevice observedDevice(rs);
  DrawCall* quads = QueueQuad(first, 0, screen, a);
  quads->indexBuffer = ib;  // named, but drawn through the shared quad indices
  DrawCall* indexed = QueueQuad(first, 1, screen, b);
  indexed->indexBuffer = ib;
  indexed->startIndex = 0;
  indexed->indexCount = 6;
  indexed->primitiveType = 4;
  IRS->FlushDrawCalls();
  ASSERT_EQ(observedDevice.draws.size(), 2u);
  auto* shared = dynamic_cast<IndexBufferDX9*>(rs->IndexBufferAt(IRS->FindIB("Quads")))->GetD3DBuffer();
  auto* own = dynamic_cast<IndexBufferDX9*>(rs->IndexBufferAt(ib))->GetD3DBuffer();
  EXPECT_EQ(observedDevice.draws[0].indices, shared);
  // The quads before switched the device to the shared buffer. If the flush still took ib as
  // bound, the shared indices would appear here too.
  EXPECT_EQ(observedDevice.draws[1].indices, own);
  IRS->EndFrame();
  IRS->DeleteIB(ib);
}

// ---- Records ----

TEST_F(DrawQueueGl, EveryRecordHandedOutStartsFromItsResetState) {
  IRS->SetTextureFactor(0x11223344u);
  DrawCall* rec = IRS->AllocDrawCall();
  rec->pass = 3;
  rec->shader = 100000;  // names no effect: nothing is drawn
  // 100000 lies far outside the small ids used here. Together with the lines around it, it gives
  // the fields values unlike their reset ones, so a field missed by the reset shows up below.
  for (int32_t& t : rec->textures) t = 100000;
  rec->vertexBuffer = rec->vertexFormat = rec->indexBuffer = 100000;
  rec->firstVertex = rec->vertexCount = rec->startIndex = rec->indexCount = 9;
  rec->primitiveType = 2;
  rec->hasWorld = rec->callerFlag = rec->hasShaderVector = true;
  rec->shaderVector = Vector4D(1, 2, 3, 4);
  rec->shaderVectorParam = 7;
  rec->world.m[3][1] = 5.0f;
  rec->label = "Terrain";
  IRS->FlushDrawCalls();

  // Changed after the flush, so the check of textureFactor tells the current factor from the
  // 0x11223344 the first record took.
  IRS->SetTextureFactor(0xFFFFFFFFu);
  DrawCall* again = IRS->AllocDrawCall();
  // The checks below mean something only if this is the same record; a different one might never
  // have been changed.
  ASSERT_EQ(again, rec);
  EXPECT_EQ(again->pass, 0);
  EXPECT_EQ(again->shader, -1);
  for (int32_t t : again->textures) EXPECT_EQ(t, -1);
  EXPECT_EQ(again->vertexBuffer, -1);
  EXPECT_EQ(again->vertexFormat, -1);
  EXPECT_EQ(again->firstVertex, -1);
  EXPECT_EQ(again->vertexCount, -1);
  EXPECT_EQ(again->textureFactor, 0xFFFFFFFFu);
  EXPECT_EQ(again->indexBuffer, -1);
  EXPECT_EQ(again->startIndex, -1);
  EXPECT_EQ(again->indexCount, -1);
  EXPECT_EQ(again->primitiveType, 4);
  EXPECT_FALSE(again->hasWorld);
  EXPECT_FALSE(again->callerFlag);
  EXPECT_FALSE(again->hasShaderVector);
  EXPECT_EQ(again->shaderVector.x, 0.0f);
  EXPECT_EQ(again->shaderVector.w, 0.0f);
  EXPECT_EQ(again->shaderVectorParam, 0);
  EXPECT_EQ(std::memcmp(again->world.m, Matrix4D::identity.m, sizeof(again->world.m)), 0);
  EXPECT_STREQ(again->label, "");
  // The untouched record has shader -1. Flushing it draws nothing and leaves the queue empty.
  IRS->FlushDrawCalls();
}

// ---- DrawPrimitive ----

TEST_F(DrawQueueGl, DrawTypesGiveTheirDevicePrimitivesAndCounts) {
  ASSERT_TRUE(IRS->BeginFrame());
  render_test::PlainColourStates(device);
  const int vb = IRS->FindVB("SharedDynamic");
  ASSERT_TRUE(IRS->SetVB(vb, kVertexTnL, 0, 1));
  int first = -1, stamp = 0;
  auto* v = static_cast<TnLVertex*>(IRS->AppendVB(vb, 12, &first, &stamp));
  ASSERT_NE(v, nullptr);
  for (int i = 0; i < 12; ++i) v[i] = {float(i), float(i), 0.5f, 1.0f, 0xFFFFFFFFu, 0, 0, 0};
  IRS->UnlockVB(vb);
  const int ib = IRS->CreateIB("draw_types_indices", 24, 0, false);
  ASSERT_GE(ib, 0);
  auto* indices = static_cast<uint16_t*>(IRS->LockIB(ib, 0, 12, &stamp));
  ASSERT_NE(indices, nullptr);
  // The indices run from 0 to 7 and start over, so they stay within the eight vertices of the
  // indexed cases.
  for (int i = 0; i < 12; ++i) indices[i] = uint16_t(i % 8);
  IRS->UnlockIB(ib);

  auto* quadsBuffer = dynamic_cast<IndexBufferDX9*>(rs->IndexBufferAt(IRS->FindIB("Quads")))->GetD3DBuffer();
  auto* ownBuffer = dynamic_cast<IndexBufferDX9*>(rs->IndexBufferAt(ib))->GetD3DBuffer();
  // The counts follow from the type: 5 vertices make 5 / 2 = 2 lines or 5 - 1 = 4 strip segments,
  // and 6 make 6 - 2 = 4 triangles in a strip or fan. 8 vertices are two quads, hence 4 triangles.
  // With indices the index count decides: 9 / 3 = 3.
  const struct {
    const char* what;
    int vertices, startIndex, indexCount, type;
    bool drawn, indexed;
    D3DPRIMITIVETYPE d3dType;
    UINT primitives;
    bool throughQuads;
  } cases[] = {
      {"points", 5, 0, 0, 1, true, false, D3DPT_POINTLIST, 5, false},
      {"lines", 5, 0, 0, 2, true, false, D3DPT_LINELIST, 2, false},
      {"line strip", 5, 0, 0, 3, true, false, D3DPT_LINESTRIP, 4, false},
      {"triangles", 6, 0, 0, 4, true, false, D3DPT_TRIANGLELIST, 2, false},
      {"triangle strip", 6, 0, 0, 5, true, false, D3DPT_TRIANGLESTRIP, 4, false},
      {"triangle fan", 6, 0, 0, 6, true, false, D3DPT_TRIANGLEFAN, 4, false},
      {"quads without indices", 8, 5, 0, 7, true, true, D3DPT_TRIANGLELIST, 4, true},
      {"quads with indices", 8, 0, 12, 7, true, true, D3DPT_TRIANGLELIST, 4, false},
      {"indexed triangles", 8, 3, 9, 4, true, true, D3DPT_TRIANGLELIST, 3, false},
      {"no vertices", 0, 0, 0, 4, false, false, D3DPT_POINTLIST, 0, false},
      {"unknown type", 4, 0, 0, 9, false, false, D3DPT_POINTLIST, 0, false},
      {"negative index count", 4, 0, -1, 4, false, false, D3DPT_POINTLIST, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Bound again for every case, because quads without indices go through the shared buffer and
    // would leave that one bound.
    ASSERT_TRUE(IRS->SetIB(ib));
    // A new observer per case starts with empty lists, so the counts below belong to one call.
    observed::ObservedDevice observedDevice(rs);
    IRS->DrawPrimitive(first, c.vertices, c.startIndex, c.indexCount, c.type);
    if (!c.drawn) {
      EXPECT_TRUE(observedDevice.draws.empty());
      continue;
    }
    ASSERT_EQ(observedDevice.draws.size(), 1u);
    const observed::Draw& d = observedDevice.draws[0];
    EXPECT_EQ(d.indexed, c.indexed);
    EXPECT_EQ(d.type, c.d3dType);
    EXPECT_EQ(d.primitives, c.primitives);
    EXPECT_EQ(d.baseVertex, first);
    EXPECT_EQ(observedDevice.scenesBegun, 1);
    EXPECT_EQ(observedDevice.scenesEnded, 1);
    if (c.indexed) {
      EXPECT_EQ(d.numVertices, UINT(c.vertices));
      // Quads drawn through the shared indices start at 0 whatever the caller passes: that case
      // gives 5 as its start index.
      EXPECT_EQ(d.startIndex, c.throughQuads ? 0u : UINT(c.startIndex));
      EXPECT_EQ(d.indices, c.throughQuads ? quadsBuffer : ownBuffer);
    }
  }
  IRS->EndFrame();
  IRS->DeleteIB(ib);
}

TEST_F(DrawQueueGl, IndexedQuadListsDrawEveryQuad) {
  const int ib = IRS->CreateIB("indexed_quads", 24, 0, false);
  ASSERT_GE(ib, 0);
  int stamp = 0;
  auto* indices = static_cast<uint16_t*>(IRS->LockIB(ib, 0, 12, &stamp));
  ASSERT_NE(indices, nullptr);
  // The second quad uses indices 4 to 7, still counted from the first appended vertex and not from
  // the start of the buffer.
  const uint16_t twoQuads[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
  std::memcpy(indices, twoQuads, sizeof(twoQuads));
  IRS->UnlockIB(ib);

  BeginClearedFrame();
  const int vb = IRS->FindVB("SharedDynamic");
  ASSERT_TRUE(IRS->SetVB(vb, kVertexTnL, 0, 1));
  int first = -1;
  auto* v = static_cast<TnLVertex*>(IRS->AppendVB(vb, 8, &first, &stamp));
  ASSERT_NE(v, nullptr);
  // No effect is used here; each quad shows the colour of its own vertices, which tells the two
  // apart.
  render_test::QuadCorners(v, 8, 40, 24, 56, 0xFF0000FFu);
  render_test::QuadCorners(v + 4, 40, 40, 56, 56, 0xFFFFFF00u);
  IRS->UnlockVB(vb);
  ASSERT_TRUE(IRS->SetIB(ib));
  IRS->DrawPrimitive(first, 8, 0, 12, 7);

  render_test::BackBuffer pixels(device);
  ASSERT_TRUE(pixels.Valid());
  EXPECT_TRUE(Near(pixels.At(15, 47), 0x0000FF));
  EXPECT_TRUE(Near(pixels.At(47, 47), 0xFFFF00));
  // The far corner of the second quad, so that its second triangle, the last three indices, is
  // shown to be drawn as well.
  EXPECT_TRUE(Near(pixels.At(55, 55), 0xFFFF00));
  IRS->EndFrame();
  IRS->DeleteIB(ib);
}

}  // namespace
