// The billboard, chain, cone, sphere, model and decal renderers and the mouse bind, on the recording render
// system: the quads they write, how they batch and what they hand the model cache.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "OperatorTestSupport.h"
#include "app_services/ShellFunctions.h"
#include "engine_root/Camera.h"
#include "engine/IMediaManager.h"
#include "math/Vector4D.h"
#include "math/rsDraw.h"
#include "particles/PModelRenderers.h"
#include "particles/PRenderers.h"

using particle_test::InstanceFixture;

namespace {

// Runs each renderer against a render system that records the vertices and checks them one by one,
// by count or as a hash. DrawFixture supplies the instance with its particles and swaps the global
// render system, CameraScope sets the current camera and CacheScope swaps the model manager; they
// have to be in place before anything draws and undo their change when the test ends. Billboards
// and chains gather quads in Render and draw what is left in Flush, while the tests of cones,
// models and decals get their draws from Flush.
constexpr float kPi = 3.14159265f;

// Must match the layout of VertexFormat::Vertex2t byte for byte, since mesh memory and drawn bytes
// are read through it by cast: a position, a colour and two texture coordinate pairs, 32 bytes in
// all.
struct QuadVertex {
  float x, y, z;
  uint32_t color;
  float u, v, u2, v2;
};

// Returns a reference into the mesh's own memory, so it shows whatever the mesh holds at that
// moment. The index isn't checked against the number of vertices written.
const QuadVertex& VertexOf(BaseMesh& mesh, int i) { return *static_cast<const QuadVertex*>(mesh.getVertexData(i)); }

// An empty mesh with the vertex capacity of a renderer's own, so the quad writers can be tested
// without a renderer and fill up at the same limit.
BaseMesh QuadMesh() {
  BaseMesh m;
  m.create(PRenderer::kMeshVertices, 0, VertexFormat::Vertex2t, PrimitiveType::TriangleList);
  m.setIsQuadList(true);
  return m;
}

// Counts the draws the renderers issue and the texture factors they set.
class CountingRenderSystem : public particle_test::FrameRenderSystem {
 public:
  // The vertices must already have been appended, because the draw call brings only their count.
  // The bytes are copied at once, since Appended belongs to the base and can change with the next
  // batch.
  void DrawPrimitive(int, int vertexCount, int, int, int) override {
    Drawn.push_back(vertexCount);
    LastVertices.assign(reinterpret_cast<const QuadVertex*>(Appended.data()),
                        reinterpret_cast<const QuadVertex*>(Appended.data()) + vertexCount);
    // Every draw's count and vertex bytes, in order, folded into one 64-bit FNV-1a hash.
    auto fold = [this](const void* data, size_t n) {
      for (size_t i = 0; i < n; ++i)
        DrawnBytesHash = (DrawnBytesHash ^ static_cast<const uint8_t*>(data)[i]) * 0x100000001b3ull;
    };
    // The count goes in ahead of the vertices, so the same quads cut into other batches give
    // another hash.
    fold(&vertexCount, sizeof vertexCount);
    fold(LastVertices.data(), LastVertices.size() * sizeof(QuadVertex));
  }
  // Holds the vertices of the latest draw only; earlier draws live on in the hash and in Drawn.
  std::vector<QuadVertex> LastVertices;
  // The usual FNV-1a starting value. It isn't reset between draws, so one fixture gives one hash
  // for everything it drew.
  uint64_t DrawnBytesHash = 0xcbf29ce484222325ull;
  void SetTextureFactor(uint32_t c) override { Factors.push_back(c); }
  std::vector<int> Drawn;
  std::vector<uint32_t> Factors;
};

// A camera looking down -z from above, installed as the current one for one test.
class CameraScope {
 public:
  CameraScope() {
    camera.SetDir(Vector3D(0, 0, -1));
    camera.SetPos(Vector3D(0, 0, 500));
    camera.SetViewport(Rct(0, 0, 400, 300));
    SetCurrentCamera(&camera);
  }
  // Clears the current camera instead of restoring an earlier one, so these scopes can't be
  // nested. The body runs before the camera member is destroyed, so the global pointer doesn't
  // outlive it.
  ~CameraScope() { SetCurrentCamera(nullptr); }
  PerspCamera camera;
};

// An instance fixture whose manager draws through the counting render system.
class DrawFixture : public InstanceFixture {
 public:
  explicit DrawFixture(bool worldSpace = true) : InstanceFixture(worldSpace) {
    // The old pointer is kept so that the destructor can put it back; otherwise later tests would
    // draw into a destroyed member.
    previous_ = IRS;
    IRS = &rs;
    // Billboards refuse to render an instance without this flag.
    I().Flags |= INSTANCE_TOUCHED;
  }
  ~DrawFixture() { IRS = previous_; }
  // Live particles past their birth step.
  void AddLive(int n, float age = 0.5f) {
    for (int i = 0; i < n; ++i) {
      Particle& p = Add(Vector3D(float(i), 0, 0));
      // Add hands out newborn particles, which the renderers skip, so the flag is cleared and an
      // age above zero set.
      p.Flags &= ~PARTICLE_NEWBORN;
      p.Age = age;
    }
  }
  CountingRenderSystem rs;

 private:
  IRenderSystem* previous_;
};

}  // namespace

// ---- Quad writers ----

TEST(QuadWriters, BillboardQuadGoldenCorners) {
  BaseMesh m = QuadMesh();
  // Position, width and height: u runs from 0.25 to 0.75 and v from 0.5 to 0.75. The first two
  // corners take the larger v.
  const Rct uv(0.25f, 0.5f, 0.5f, 0.25f);
  // Worked for corner 0 at (0, 0): the offset is (-2, -1), a quarter turn makes it (1, -2), and
  // added to (10, 20) that gives (11, 18). The height 30 is untouched.
  ASSERT_TRUE(AddBillboardQuad(m, Vector3D(10, 20, 30), 4, 2, 0.5f, 0.5f, kPi / 2, 0xFF112233, uv, uv,
                               Matrix4D::identity));
  // Turned a quarter: corner (u, v) at pos + R(pi/2) (4u - 2, 2v - 1).
  const Vector3D expected[4] = {{11, 18, 30}, {11, 22, 30}, {9, 18, 30}, {9, 22, 30}};
  const float us[4] = {0.25f, 0.75f, 0.25f, 0.75f}, vs[4] = {0.75f, 0.75f, 0.5f, 0.5f};
  for (int k = 0; k < 4; ++k) {
    const QuadVertex& v = VertexOf(m, k);
    EXPECT_TRUE(Vector3D(v.x, v.y, v.z).isEqual(expected[k], 1e-4f)) << k << ": " << v.x << " " << v.y;
    EXPECT_EQ(v.color, 0xFF112233u);
    EXPECT_FLOAT_EQ(v.u, us[k]);
    EXPECT_FLOAT_EQ(v.v, vs[k]);
  }
  EXPECT_EQ(m.getNVert(), 4);
  EXPECT_EQ(m.getNPri(), 2);
}

TEST(QuadWriters, QuadCornersTakeTheirUVsAndAFullMeshRefuses) {
  BaseMesh m = QuadMesh();
  const Rct uv(0, 0, 1, 1), uv2(0.5f, 0.5f, 0.5f, 0.5f);
  const Vector3D a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(1, 1, 0);
  // The colours 1 to 4 show which corner got which value. Corners a and b take the bottom of the
  // rectangle, c and d the top, and u grows from a to b and from c to d.
  ASSERT_TRUE(AddQuad(m, a, b, c, d, 1, 2, 3, 4, uv, uv2));
  const float us[4] = {0, 1, 0, 1}, vs[4] = {1, 1, 0, 0};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(VertexOf(m, k).color, uint32_t(k + 1));
    EXPECT_EQ(VertexOf(m, k).u, us[k]);
    EXPECT_EQ(VertexOf(m, k).v, vs[k]);
    // The second rectangle starts at 0.5 and is 0.5 wide, so its u is 0.5 on the left and 1 on the
    // right.
    EXPECT_EQ(VertexOf(m, k).u2, 0.5f + 0.5f * us[k]);
  }
  while (m.getNVert() < PRenderer::kMeshVertices) ASSERT_TRUE(AddQuad(m, a, b, c, d, 0, 0, 0, 0, uv, uv));
  EXPECT_EQ(m.getNPri(), PRenderer::kMeshVertices / 2);
  EXPECT_FALSE(AddQuad(m, a, b, c, d, 0, 0, 0, 0, uv, uv));
  EXPECT_FALSE(AddBillboardQuad(m, a, 1, 1, 0, 0, 0, 0, uv, uv, Matrix4D::identity));
  // Both refused writers must leave the count as it was, with no part of a quad written.
  EXPECT_EQ(m.getNVert(), PRenderer::kMeshVertices);
}

TEST(QuadWriters, PivotHalfPutsTheParticleAtTheRightEdge) {
  BaseMesh m = QuadMesh();
  // With a horizontal pivot of 1.0 and a width of 10 the corners lie at 10u - 10, so the left one
  // is at -10 and the right one on the particle at 0.
  AddBillboardQuad(m, Vector3D(0, 0, 0), 10, 10, 1.0f, 0.5f, 0, 0, Rct::unit, Rct::unit, Matrix4D::identity);
  EXPECT_FLOAT_EQ(VertexOf(m, 1).x, 0.0f);
  EXPECT_FLOAT_EQ(VertexOf(m, 0).x, -10.0f);
}

// ---- Billboards ----

TEST(Billboards, ThreeHundredParticlesDrawInTwoBatches) {
  CameraScope cam;
  DrawFixture f;
  PBillboardRenderer r;
  f.AddLive(300);
  ASSERT_TRUE(r.Render(f.I()));
  r.Flush(f.I());
  // 300 quads are 1200 vertices. The first 255 quads, 1020 vertices, go out as soon as the mesh is
  // full, and Flush draws the remaining 45 quads, 180 vertices.
  EXPECT_EQ(f.rs.Drawn, (std::vector<int>{1020, 180}));
  EXPECT_EQ(r.Mesh.getNVert(), 0);
}

TEST(Billboards, NewbornsDeadAndWithoutCameraDrawNothing) {
  DrawFixture f;
  PBillboardRenderer r;
  f.AddLive(3);
  EXPECT_FALSE(r.Render(f.I())) << "no camera";
  // Opened only now, because the first Render has to run without a current camera.
  CameraScope cam;
  f.Add();  // newborn
  f.Particles()[1]->Flags |= PARTICLE_DEAD;
  ASSERT_TRUE(r.Render(f.I()));
  // Five things are at play: three live particles, less the one just marked dead, leave two quads
  // or 8 vertices. The newborn adds none, and neither did the refused call without a camera.
  EXPECT_EQ(r.Mesh.getNVert(), 8);
  // Takes away the flag the fixture had set, after which Render returns false even with a camera.
  f.I().Flags &= ~INSTANCE_TOUCHED;
  r.ClearMesh();
  EXPECT_FALSE(r.Render(f.I()));
}

TEST(Billboards, AlignmentsAndHeadMoveDir) {
  CameraScope cam;
  DrawFixture f;
  f.AddLive(1);
  Particle& p = *f.Particles()[0];
  p.Position = Vector3D(5, 5, 5);
  p.Size = Vector3D(10, 10, 10);
  PBillboardRenderer r;
  r.Align = BillboardAlignment::None;
  r.Render(f.I());
  for (int k = 0; k < 4; ++k)
    EXPECT_TRUE(Vector3D(VertexOf(r.Mesh, k).x, VertexOf(r.Mesh, k).y, VertexOf(r.Mesh, k).z).isEqual(p.Position, 1e-5f));
  // Render appends to the mesh, and the checks read the first four vertices, so each pass needs an
  // empty mesh.
  r.ClearMesh();
  // Laid flat: every corner at the particle's height.
  r.Align = BillboardAlignment::Plane;
  r.Render(f.I());
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(VertexOf(r.Mesh, k).z, 5.0f, 1e-4f);
  r.ClearMesh();
  // Along the motion: the quad's height runs along the velocity.
  r.SetRenderFlag(RENDER_HEAD_MOVE_DIR, true);
  p.Velocity = Vector3D(0, 300, 0);
  r.Render(f.I());
  // Corner 2 lies above corner 0 on the same side, so their difference is the quad's height as a
  // vector. If the whole length is in y, it runs along the velocity; the sign is left open, and
  // the length must be about the size of 10.
  const Vector3D up(VertexOf(r.Mesh, 2).x - VertexOf(r.Mesh, 0).x, VertexOf(r.Mesh, 2).y - VertexOf(r.Mesh, 0).y,
                    VertexOf(r.Mesh, 2).z - VertexOf(r.Mesh, 0).z);
  EXPECT_NEAR(std::fabs(up.y), up.norm(), 1e-3f);
  EXPECT_GT(up.norm(), 9.9f);
}

TEST(Billboards, ZBiasIsKeptByDrawing) {
  CameraScope cam;
  DrawFixture f;
  f.AddLive(2);
  PBillboardRenderer r;
  r.ZBias = EffectZBias::High;
  r.Render(f.I());
  r.Flush(f.I());
  EXPECT_EQ(r.ZBias, EffectZBias::High);
  EXPECT_EQ(f.rs.Drawn.size(), 1u);
}

// The bytes of a whole frame of billboards: 700 particles of seeded positions, sizes, turns (every third
// unturned), colours, rectangles and velocities, some newborn or dead, drawn in batches by one renderer. The
// expected hashes fix every vertex byte of every batch, so a faster walk must write exactly the same quads.
struct BillboardFrameCase {
  const char* name;
  BillboardAlignment align;
  bool headMoveDir;
  bool worldSpace;
  float alpha;
  // Used as RefX and, with its sign turned, as RefY, so a mix-up of the two pivots changes the
  // hash.
  float ref;
  uint64_t hash;
};
// GoogleTest finds this overload by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const BillboardFrameCase& c, std::ostream* os) { *os << c.name; }

class BillboardFrameBytes : public testing::TestWithParam<BillboardFrameCase> {};

TEST_P(BillboardFrameBytes, BatchesKeepEveryVertexByte) {
  const BillboardFrameCase& c = GetParam();
  PerspCamera camera;
  camera.SetPos(Vector3D(120, -480, 260));
  camera.SetDir(Vector3D(-0.2f, 0.85f, -0.45f));
  camera.SetViewport(Rct(0, 0, 640, 480));
  SetCurrentCamera(&camera);
  DrawFixture f(c.worldSpace);
  // Turned a little around z, scaled by 1.5 and moved.
  Matrix4D world = Matrix4D::identity;
  // 0.8 and 0.6 serve as cosine and sine, as their squares add up to 1, so the matrix is a true
  // rotation times 1.5.
  world.m[0][0] = world.m[1][1] = 1.5f * 0.8f;
  world.m[0][1] = 1.5f * 0.6f;
  world.m[1][0] = -1.5f * 0.6f;
  world.m[2][2] = 1.5f;
  world.setTranslation(Vector3D(30, -20, 5));
  f.I().World = world;
  f.I().Alpha = c.alpha;
  uint32_t seed = 12345;
  // A small generator whose 32-bit state wraps around. The top 24 bits are scaled by 2^-24, which
  // a float holds exactly, so the values lie from 0 up to but not including 1.
  auto unit = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) * (1.0f / 16777216.0f);
  };
  // The particles share one stream of numbers, so an added, removed or moved unit() call shifts
  // the values after it and with them the expected hashes.
  for (int i = 0; i < 700; ++i) {
    Particle& p = f.Add(Vector3D(unit() * 400 - 200, unit() * 400 - 200, unit() * 100));
    p.Flags &= ~PARTICLE_NEWBORN;
    // Marks 8 of the 700 as newborn, numbers 5, 102 and so on up to 684.
    if (i % 97 == 5) p.Flags |= PARTICLE_NEWBORN;
    // Marks another 8 as dead, 7 up to 630, with no number in common with the newborns.
    if (i % 89 == 7) p.Flags |= PARTICLE_DEAD;
    p.Age = 0.5f;
    p.Size = Vector3D(1 + unit() * 30, 1 + unit() * 30, 1);
    p.Angle = i % 3 == 0 ? 0.0f : unit() * 12 - 6;
    // unit() stays below 1, so the product stays below 256 and fits the alpha byte. The multiplied
    // index fills the other three bytes.
    p.Color = (uint32_t(unit() * 256) << 24) | (uint32_t(i) * 2654435761u & 0x00FFFFFF);
    p.UV = Rct(unit() * 0.5f, unit() * 0.5f, 0.25f + unit() * 0.25f, 0.25f);
    p.UV2 = Rct(0.5f, unit() * 0.5f, 0.5f, 0.125f);
    p.Velocity = Vector3D(unit() * 200 - 100, unit() * 200 - 100, unit() * 50);
  }
  PBillboardRenderer r;
  r.Align = c.align;
  r.RefX = c.ref;
  r.RefY = -c.ref;
  r.SetRenderFlag(RENDER_HEAD_MOVE_DIR, c.headMoveDir);
  ASSERT_TRUE(r.Render(f.I()));
  r.Flush(f.I());
  SetCurrentCamera(nullptr);
  // 700 less 8 newborn and 8 dead leaves 684 quads or 2736 vertices, which makes two full batches
  // of 1020 and one of 696.
  EXPECT_EQ(f.rs.Drawn.size(), 3u);
  // On a mismatch the hash really drawn is printed in the form the table uses.
  EXPECT_EQ(f.rs.DrawnBytesHash, c.hash) << std::hex << "0x" << f.rs.DrawnBytesHash;
}

// The last argument names each test after its case, so the case names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Billboards, BillboardFrameBytes,
    testing::Values(
        BillboardFrameCase{"CameraWorld", BillboardAlignment::Camera, false, true, 1.0f, 0.0f, 0x4dfc98987488a852ull},
        BillboardFrameCase{"CameraLocalFaded", BillboardAlignment::Camera, false, false, 0.37f, 0.2f,
                           0x0bc7a393f488905aull},
        BillboardFrameCase{"PlaneWorld", BillboardAlignment::Plane, false, true, 1.0f, 0.2f, 0xc96ca805b969a11dull},
        BillboardFrameCase{"BeamLocal", BillboardAlignment::Beam, false, false, 1.0f, 0.2f, 0xecd0fcbcd637673eull},
        BillboardFrameCase{"NoneWorld", BillboardAlignment::None, false, true, 1.0f, 0.2f, 0xa3ecb8ad76ac917full},
        BillboardFrameCase{"CameraHeadMoveDir", BillboardAlignment::Camera, true, true, 0.8f, 0.2f,
                           0xef60a9fb62c02fd8ull},
        BillboardFrameCase{"BeamHeadMoveDirLocal", BillboardAlignment::Beam, true, false, 1.0f, 0.0f,
                           0x572c4182a9ccb292ull}),
    [](const testing::TestParamInfo<BillboardFrameCase>& info) { return std::string(info.param.name); });

// ---- Chains ----

TEST(Chains, LongPairsAreSkippedAndTheRibbonGoesOnFromTheLastEdge) {
  CameraScope cam;
  DrawFixture f(false);
  PChainRenderer r;
  r.ChainFlags = CHAIN_ALIGN_GROUND;
  // The neighbours are 100, 20000 and 100 apart, so of three pairs only the middle one is too
  // long.
  const float xs[4] = {0, 100, 20100, 20200};
  for (float x : xs) {
    Particle& p = f.Add(Vector3D(x, 0, 0));
    p.Flags &= ~PARTICLE_NEWBORN;
    p.Age = 1.0f;
  }
  // Newest first in the list: 20200, 20100, 100, 0. The 20000-long pair is skipped.
  ASSERT_TRUE(r.Render(f.I()));
  // Two quads for three pairs. The first runs from 20200 to 20100; the second ends at the particle
  // at 0 but begins at the edge kept from 20100, not at the particle at 100.
  ASSERT_EQ(r.Mesh.getNVert(), 8);
  // The second quad starts from the first one's far edge.
  for (int k = 0; k < 2; ++k) {
    EXPECT_FLOAT_EQ(VertexOf(r.Mesh, 4 + k).x, VertexOf(r.Mesh, 2 + k).x);
    EXPECT_FLOAT_EQ(VertexOf(r.Mesh, 4 + k).y, VertexOf(r.Mesh, 2 + k).y);
  }
  EXPECT_FLOAT_EQ(VertexOf(r.Mesh, 6).x, 0.0f);
  EXPECT_NEAR(std::fabs(VertexOf(r.Mesh, 6).y), 10.0f, 1e-4f) << "half the size across";
  r.Flush(f.I());
  EXPECT_EQ(f.rs.Drawn, (std::vector<int>{8}));
}

// ---- Cones and spheres ----

TEST(Templates, DefaultCountsAndHeldSegments) {
  PConeRenderer cone;
  // A grid of r by c segments has (r + 1)(c + 1) vertices and 2rc triangles. One by 16 gives 34
  // and 32 for the cone, and 6 by 16 gives 119 and 192 for the sphere.
  EXPECT_EQ(cone.Template.getNVert(), 34);
  EXPECT_EQ(cone.Template.getNPri(), 32);
  PSphereRenderer sphere;
  EXPECT_EQ(sphere.Template.getNVert(), 119);
  EXPECT_EQ(sphere.Template.getNPri(), 192);
  // Zero and negative counts must be raised to at least 1, and large ones brought down until the
  // grid has no more than 65535 vertices. The INT32_MAX row tests counts to which not even 1 can
  // be added.
  struct Case {
    int32_t rows, cols;
  } cases[] = {{0, 16}, {-5, -5}, {1000, 1000}, {1, 100000}, {INT32_MAX, INT32_MAX}};
  for (const Case& c : cases) {
    PConeRenderer r;
    r.HeightSegs = c.rows;
    r.CircleSegs = c.cols;
    r.BuildTemplate();
    EXPECT_GE(r.HeightSegs, 1);
    EXPECT_GE(r.CircleSegs, 1);
    EXPECT_LE(int64_t(r.HeightSegs + 1) * (r.CircleSegs + 1), 65535);
    // The held counts are written back to the fields, so the fields and the template agree
    // afterwards.
    EXPECT_EQ(r.Template.getNVert(), (r.HeightSegs + 1) * (r.CircleSegs + 1));
  }
  PConeRenderer flat;
  // A height of zero is replaced by a positive one, while the number of vertices stays the
  // default.
  flat.Height = 0.0f;
  flat.BuildTemplate();
  EXPECT_GT(flat.Height, 0.0f);
  EXPECT_EQ(flat.Template.getNVert(), 34);
}

TEST(Templates, ConeAlphaAndOneDrawPerParticle) {
  DrawFixture f;
  f.AddLive(3);
  f.Add();  // Age 0: not drawn
  f.I().Alpha = 0.5f;
  PConeRenderer cone;
  cone.Render(f.I());
  cone.Flush(f.I());
  EXPECT_EQ(f.rs.Drawn.size(), 3u);
  // DrawMesh still holds the last particle's vertices after Flush, so they can be read here. Half
  // of 255 is 127.5, cut to 127.
  for (int i = 0; i < cone.DrawMesh.getNVert(); ++i) EXPECT_EQ(VertexOf(cone.DrawMesh, i).color >> 24, 127u);
  // Fading from the base to the tip.
  cone.TopAlpha = 0.0f;
  f.I().Alpha = 1.0f;
  // TopAlpha and the instance's alpha take effect in Flush, with neither Render nor BuildTemplate
  // called again. The first vertex is at the base and the last at the tip.
  cone.Flush(f.I());
  EXPECT_EQ(VertexOf(cone.DrawMesh, 0).color >> 24, 255u);
  EXPECT_EQ(VertexOf(cone.DrawMesh, cone.DrawMesh.getNVert() - 1).color >> 24, 0u);
}

// ---- Models ----

namespace {

// Stands in for the model manager: it knows one model and one animation by name, answers -1 for
// other names and for null, and notes what is started and at which time. The two ids differ, so
// only the animation's id gets a length.
class RecordingModelCache : public IMediaManager {
 public:
  int32_t GetModelID(const char* name) override {
    const std::string n = name ? name : "";
    return n == "ship.c2m" ? 4 : n == "walk.c2m" ? 5 : -1;
  }
  void StartModel(int32_t id, const Matrix4D&, int32_t) override { Started.push_back(id); }
  void AnimateModel(int32_t, float time, float) override { Times.push_back(time); }
  float GetAnimationLength(int32_t id) override { return id == 5 ? 1000.0f : 0.0f; }
  std::vector<int32_t> Started;
  std::vector<float> Times;
};

class CacheScope {
 public:
  // The old pointer is read in the initialiser, before the body replaces it.
  CacheScope() : previous_(IMM) { IMM = &cache; }
  ~CacheScope() { IMM = previous_; }
  RecordingModelCache cache;

 private:
  IMediaManager* previous_;
};

}  // namespace

TEST(Models, FadeAfterTheLastTransform) {
  // A model is opaque for one second after its last touch and fades to nothing over the next: at
  // 1.5 half of 255 is cut to 127. At 2.0 it is still drawn with alpha 0, and past that it is left
  // out.
  struct Case {
    float sinceTouch;
    bool drawn;
    uint32_t alpha;
  } cases[] = {{0.0f, true, 255}, {1.0f, true, 255}, {1.5f, true, 127}, {2.0f, true, 0}, {2.1f, false, 0}};
  for (const Case& c : cases) {
    CameraScope cam;
    CacheScope models;
    DrawFixture f;
    f.AddLive(1, 3.0f);
    // The particle is 3 seconds old, so this puts the touch the wanted time in the past.
    f.Particles()[0]->TouchAge = 3.0f - c.sinceTouch;
    PModelRenderer r;
    r.SetModelObject("ship.c2m");
    r.Flush(f.I());
    EXPECT_EQ(models.cache.Started.size(), c.drawn ? 1u : 0u) << c.sinceTouch;
    if (c.drawn) {
      ASSERT_GE(f.rs.Factors.size(), 2u);
      EXPECT_EQ(f.rs.Factors[0] >> 24, c.alpha) << c.sinceTouch;
    }
    ASSERT_FALSE(f.rs.Factors.empty());
    // The factor must end at opaque white even when no model was drawn, so that the fade doesn't
    // carry over to later drawing.
    EXPECT_EQ(f.rs.Factors.back(), 0xFFFFFFFFu);
  }
}

TEST(Models, StopFrameOrLoopAndNewbornsSkipped) {
  // Ages are in seconds and times in milliseconds. With the stop on, the time runs up to 50 % of
  // 1000 and stays there, so 0.8 gives 500 but 0.3 gives 300. Without it the animation loops: 1.25
  // is 1250, less one round of 1000, which leaves 250, and exactly 1.0 is back at 0.
  struct Case {
    bool stop;
    float age;
    float time;
  } cases[] = {{true, 0.8f, 500.0f},  {true, 0.3f, 300.0f},   {true, 0.5f, 500.0f},
               {true, 1.0f, 500.0f},  {true, 1.9f, 500.0f},   {false, 1.25f, 250.0f},
               {false, 0.75f, 750.0f}, {false, 0.5f, 500.0f}, {false, 1.0f, 0.0f}};
  for (const Case& c : cases) {
    CameraScope cam;
    CacheScope models;
    DrawFixture f;
    f.AddLive(1, c.age);
    PModelRendererWithStop r;
    r.SetModelObject("ship.c2m");
    r.SetAnimation("walk.c2m");
    r.UseStopFrame = c.stop;
    r.StopFramePercent = 50.0f;
    r.Flush(f.I());
    ASSERT_EQ(models.cache.Times.size(), 1u);
    // Exact where the times are whole milliseconds: 50 % of the 1000 ms animation is 500, not about 500.
    if (c.age == 0.5f || c.age == 1.0f || c.age == 1.9f)
      EXPECT_EQ(models.cache.Times[0], c.time) << c.stop << " " << c.age;
    else
      EXPECT_NEAR(models.cache.Times[0], c.time, 1e-2f) << c.stop << " " << c.age;
  }
  CameraScope cam;
  CacheScope models;
  DrawFixture f;
  f.Add();  // Age 0
  PModelRenderer r;
  r.SetModelObject("ship.c2m");
  r.Flush(f.I());
  EXPECT_TRUE(models.cache.Started.empty());
}

// ---- Decals ----

TEST(Decals, TerrainDecalDrawsEveryParticleOnTheSlope) {
  CameraScope cam;
  DrawFixture f;
  PTerrainDecal r;
  f.AddLive(300);
  r.Flush(f.I());
  EXPECT_TRUE(f.rs.Drawn.empty()) << "no terrain: nothing";
  particle_test::SlopedGround ground(10.0f, 0.5f);
  particle_test::TerrainInstalled installed(&ground);
  r.Flush(f.I());
  // The vertices are summed over the batches, so this checks that no particle was lost, and the
  // count of draws below checks where the batches were cut.
  int drawn = 0;
  for (int n : f.rs.Drawn) drawn += n;
  EXPECT_EQ(drawn, 300 * 4);
  EXPECT_EQ(f.rs.Drawn.size(), 2u) << "flushed at 1020 vertices as billboards are";
}

TEST(Decals, TerrainDecalQuadsLieOnTheGround) {
  CameraScope cam;
  DrawFixture f;
  particle_test::SlopedGround ground(10.0f, 0.5f);
  particle_test::TerrainInstalled installed(&ground);
  f.AddLive(1);
  Particle& p = *f.Particles()[0];
  // The height of 999 must not matter: the decal takes its height from the ground, which at x = 4
  // is 10 + 0.5 * 4 = 12.
  p.Position = Vector3D(4, 0, 999);
  PTerrainDecal r;
  r.Flush(f.I());
  ASSERT_EQ(f.rs.Drawn, (std::vector<int>{4}));
  ASSERT_EQ(f.rs.LastVertices.size(), 4u);
  Vector3D centre(0, 0, 0);
  for (const QuadVertex& v : f.rs.LastVertices) {
    EXPECT_NEAR(v.z, 10.0f + 0.5f * v.x, 1e-3f) << "on the sloped ground";
    // Adding a quarter of each corner gives the quad's middle, which must lie over the particle.
    centre += Vector3D(v.x, v.y, v.z) * 0.25f;
  }
  EXPECT_TRUE(centre.isEqual(Vector3D(4, 0, 12), 1e-3f));
}

TEST(Decals, WaterDecalDrawsItsQuads) {
  CameraScope cam;
  DrawFixture f;
  f.AddLive(5);
  f.Add();  // Age 0, not immortal after a lifetime is set
  // The list runs newest first, so this is the particle just added at age 0. Once mortal it is
  // skipped, and the five live ones make 20 vertices.
  f.Particles()[0]->Flags &= ~PARTICLE_IMMORTAL;
  PWaterDecal r;
  r.Flush(f.I());
  EXPECT_EQ(f.rs.Drawn, (std::vector<int>{20}));
}

// ---- Mouse bind ----

TEST(MouseBind, PutsParticlesUnderThePointerAtItsDepth) {
  // Sets an orthographic camera and clears it again at the end of the test, as CameraScope does
  // for the perspective one.
  struct OrthoScope {
    OrthoScope() {
      camera.SetDir(Vector3D(0, 0, -1));
      camera.SetPos(Vector3D(0, 0, 100));
      camera.SetViewport(Rct(0, 0, 200, 200));
      camera.SetProjection(200.0f, 1.0f, 1000.0f, 1.0f);
      SetCurrentCamera(&camera);
    }
    ~OrthoScope() { SetCurrentCamera(nullptr); }
    OrthoCamera camera;
  } cam;
  DrawFixture f;
  f.AddLive(3);
  PMouseBind bind;
  bind.Depth = 0.25f;
  // The bind moves particles in Process, so it has to be stepped along with the operators.
  EXPECT_TRUE(bind.StepsWithOperators);
  bind.Process(f.I());
  // Every particle on the camera's unprojection of the pointer's client position at that depth.
  POINT cursor{0, 0};
  GetCursorClientPos(&cursor);
  Vector4D expected(float(cursor.x), float(cursor.y), 0.25f, 1.0f);
  // Works in place: the vector goes in as a screen position with a depth and comes out as the
  // world position to compare with.
  cam.camera.Transform(ICamera::Screen, ICamera::World, expected);
  for (Particle* p : f.Particles())
    EXPECT_TRUE(p->Position.isEqual(Vector3D(expected.x, expected.y, expected.z), 1e-3f));
  // The same pointer position at another depth must land more than one unit away in z; otherwise
  // the comparison above would pass even if Depth were ignored.
  Vector4D nearer(float(cursor.x), float(cursor.y), 0.75f, 1.0f);
  cam.camera.Transform(ICamera::Screen, ICamera::World, nearer);
  EXPECT_GT(std::fabs(nearer.z - expected.z), 1.0f) << "the depth matters";
}
