// The vertex-blend kernels against a plain reference blend, the SSE form against the plain one, the
// kernel choice at the render system's start, palette memory, and the quaternion interpolations the
// kernels' users rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/RenderStartHook.h"
#include "math/Quaternion.h"
#include "math/VertexFormat.h"
#include "scene/SkinningKernels.h"

namespace {

// One weighted source vertex of n influences, laid out as the kernels read it.
std::vector<unsigned char> SourceVertex(int n, const float pos[3], const float nrm[3], const int32_t* bones,
                                        const float* weights, float u, float v) {
  std::vector<unsigned char> out(size_t(SkinSourceStride(n)), 0);
  std::memcpy(out.data(), pos, 12);
  std::memcpy(out.data() + 12, nrm, 12);
  std::memcpy(out.data() + 24, bones, size_t(4 * n));
  if (n > 1) std::memcpy(out.data() + 24 + 4 * n, weights, size_t(4 * (n - 1)));
  const float uv[2] = {u, v};
  std::memcpy(out.data() + 24 + 4 * n + 4 * (n - 1), uv, 8);
  return out;
}

struct Palette {
  explicit Palette(int n) : m(AlignedAlloc(n, 32)), count(n) {}
  ~Palette() { AlignedFree(m); }
  Matrix4D* m;
  int count;
};

struct Dest {
  explicit Dest(int n) : v(static_cast<float*>(AlignedMalloc(unsigned(n) * 32u, 32))) {}
  ~Dest() { AlignedFree(v); }
  float* v;
};

void RandomAffine(std::mt19937& rng, Matrix4D& m) {
  std::uniform_real_distribution<float> d(-2.0f, 2.0f);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) m.m[r][c] = d(rng);
  m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
  m.m[3][3] = 1.0f;
}

}  // namespace

// A two-influence vertex with weight 1 is exactly its first bone's transform; with weight 0 its second's.
TEST(SkinningKernels, TwoInfluencesWithWholeWeightsTakeOneBone) {
  Palette p(2);
  p.m[0] = Matrix4D(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1);
  p.m[1] = Matrix4D(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, -5, 0, 0, 1);
  const float pos[3] = {1, 2, 3}, nrm[3] = {0, 0, 1};
  const int32_t bones[2] = {0, 1};
  struct Case {
    float w;
    float want[8];
  } cases[] = {{1.0f, {11, 22, 33, 0, 0, 1, 0.25f, 0.75f}}, {0.0f, {-7, 1, 3, 0, 0, 1, 0.25f, 0.75f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    const float w[1] = {c.w};
    const auto src = SourceVertex(2, pos, nrm, bones, w, 0.25f, 0.75f);
    Dest d(1);
    GetScalarSkinningKernel(2)(src.data(), d.v, 1, p.m);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(d.v[k], c.want[k]) << k;
  }
}

// Three influences: w0 P0 + w1 P1 + (1 - w0 - w1) P2, in both forms.
TEST(SkinningKernels, ThreeInfluencesTakeTheImplicitLastWeight) {
  Palette p(3);
  for (int i = 0; i < 3; ++i) p.m[i] = Matrix4D::identity;
  p.m[0].setTranslation(Vector3D(10, 0, 0));
  p.m[1].setTranslation(Vector3D(0, 10, 0));
  p.m[2].setTranslation(Vector3D(0, 0, 10));
  const float pos[3] = {0, 0, 0}, nrm[3] = {1, 0, 0};
  const int32_t bones[3] = {0, 1, 2};
  const float w[2] = {0.5f, 0.3f};
  const auto src = SourceVertex(3, pos, nrm, bones, w, 0, 0);
  for (SkinningKernel k : {GetScalarSkinningKernel(3), GetSSESkinningKernel(3)}) {
    if (!k) continue;
    Dest d(1);
    k(src.data(), d.v, 1, p.m);
    EXPECT_NEAR(d.v[0], 5.0f, 1e-5f);
    EXPECT_NEAR(d.v[1], 3.0f, 1e-5f);
    EXPECT_NEAR(d.v[2], 2.0f, 1e-5f);
    EXPECT_NEAR(d.v[3], 1.0f, 1e-5f);
  }
}

// Random palettes and vertices: the SSE kernels give the plain kernels' vertices to rounding, for every
// count of influences and for vertex counts around the prefetch distance.
TEST(SkinningKernels, SSEMatchesPlainOnRandomData) {
  if (!GetSSESkinningKernel(1)) GTEST_SKIP() << "no SSE kernels in this build";
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-50.0f, 50.0f), unit(0.0f, 1.0f);
  Palette p(40);
  for (int i = 0; i < p.count; ++i) RandomAffine(rng, p.m[i]);
  for (int n = 1; n <= 4; ++n)
    for (int count : {1, 2, 3, 257}) {
      SCOPED_TRACE(testing::Message() << n << " influences, " << count << " vertices");
      std::vector<unsigned char> src;
      for (int v = 0; v < count; ++v) {
        const float pos[3] = {coord(rng), coord(rng), coord(rng)}, nrm[3] = {unit(rng), unit(rng), unit(rng)};
        int32_t bones[4];
        for (int32_t& b : bones) b = int32_t(rng() % 40);
        float w[3], left = 1.0f;
        for (float& x : w) {
          x = unit(rng) * left;
          left -= x;
        }
        const auto one = SourceVertex(n, pos, nrm, bones, w, unit(rng), unit(rng));
        src.insert(src.end(), one.begin(), one.end());
      }
      Dest a(count), b(count);
      GetScalarSkinningKernel(n)(src.data(), a.v, count, p.m);
      GetSSESkinningKernel(n)(src.data(), b.v, count, p.m);
      for (int k = 0; k < count * 8; ++k) ASSERT_NEAR(a.v[k], b.v[k], 1e-3f * (1.0f + std::fabs(a.v[k]))) << k;
    }
}

// The start hook chooses by the processor; the test switch forces either set; installed after the start
// the hook runs at once.
TEST(SkinningKernels, StartHookSelectsAndTheSwitchForcesEitherSet) {
  ASSERT_TRUE(ForceSkinningKernels(0));
  EXPECT_EQ(GetSkinningMode(), 0);
  EXPECT_EQ(GetSkinningKernel(4), GetScalarSkinningKernel(4));
  EXPECT_FALSE(ForceSkinningKernels(2));
  EXPECT_EQ(GetSkinningKernel(0), nullptr);
  EXPECT_EQ(GetSkinningKernel(5), nullptr);

  const RenderStartHook previousHook = InstalledRenderStartHook;
  const bool previousStarted = RenderSystemStarted;
  RenderSystemStarted = false;
  SetRenderStartHook(&SelectSkinningKernels);
  EXPECT_EQ(GetSkinningMode(), 0) << "not started yet";
  RunRenderStartHook();
  const int32_t expected = GetSSESkinningKernel(1) && __builtin_cpu_supports("sse") ? 1 : 0;
  EXPECT_EQ(GetSkinningMode(), expected);
  ForceSkinningKernels(0);
  SetRenderStartHook(&SelectSkinningKernels);
  EXPECT_EQ(GetSkinningMode(), expected) << "installed after the start, it runs at once";
  if (GetSSESkinningKernel(1)) {
    ASSERT_TRUE(ForceSkinningKernels(1));
    EXPECT_EQ(GetSkinningKernel(2), GetSSESkinningKernel(2));
  }
  InstalledRenderStartHook = previousHook;
  RenderSystemStarted = previousStarted;
  ForceSkinningKernels(0);
}

TEST(AlignedAlloc, AlignmentRulesOfPalettes) {
  struct Case {
    uint32_t alignment;
    bool ok;
    uintptr_t multiple;
  } cases[] = {{12, false, 0}, {3, false, 0}, {0, true, 4}, {1, true, 4}, {2, true, 4}, {16, true, 16}, {32, true, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    Matrix4D* m = AlignedAlloc(5, c.alignment);
    EXPECT_EQ(m != nullptr, c.ok);
    if (!m) continue;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m) % c.multiple, 0u);
    for (int i = 0; i < 5; ++i) m[i] = Matrix4D::identity;  // the whole block is usable
    AlignedFree(m);
  }
  EXPECT_EQ(AlignedAlloc(-1, 32), nullptr);
  EXPECT_EQ(AlignedAlloc(0x7FFFFFFF, 32), nullptr);
}

// The interpolation rules the skeleton blend uses: equal ends take the linear branch and give the start
// back; from the identity to its negation the shortest path stays at the identity for every t.
TEST(QuaternionInterpolation, SlerpAndNlerpEdgeCases) {
  const Quaternion id(0, 0, 0, 1), negId(0, 0, 0, -1);
  Quaternion a;
  a.FromAxisAngle(Vector3D(0, 1, 0), 0.7f);
  for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
    SCOPED_TRACE(t);
    Quaternion q;
    q.Slerp(a, a, t, true);
    EXPECT_NEAR(q.x, a.x, 1e-6f);
    EXPECT_NEAR(q.y, a.y, 1e-6f);
    EXPECT_NEAR(q.s, a.s, 1e-6f);
    q.Slerp(id, negId, t, true);
    EXPECT_NEAR(q.s, 1.0f, 1e-6f);
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z, 0.0f, 1e-12f);
    q.Nlerp(id, negId, t, true);
    EXPECT_NEAR(q.s, 1.0f, 1e-6f);
  }
  // Without the shortest path the long way round passes through a half turn's plane: at t = 0.5 the
  // linear branch is not taken and the result is no longer the identity.
  Quaternion half;
  half.Slerp(id, a, 0.5f, false);
  Quaternion expected;
  expected.FromAxisAngle(Vector3D(0, 1, 0), 0.35f);
  EXPECT_NEAR(half.y, expected.y, 1e-5f);
  EXPECT_NEAR(half.s, expected.s, 1e-5f);
}
