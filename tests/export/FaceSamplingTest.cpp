// Face surface sampling: exact at grid centres, continuous across sides, coverage bytes, never reading
// through a missing border sample, and the same bits from many threads as from one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "LayerExchangeFixtures.h"
#include "export/FaceSampling.h"
#include "model/PolyMesh.h"

using namespace exchange_test;

namespace {

// Checks the face samplers on a painted 3 x 2 sheet that SetUp builds afresh for each test.
// Expected values come from the mesh's own samples and layer texels, so interpolation is compared
// with its inputs. One test rewrites the opacity of the samples, and another switches the global
// StrictSampling and has to switch it back.
class FaceSamplingTest : public ::testing::Test {
 protected:
  void SetUp() override { MakePaintedSheet(m, 3, 2, 64, 600); }
  PolyMesh m;
};

TEST_F(FaceSamplingTest, GridCentresGiveTheGridPointExactly) {
  // SampleFaceRecord takes no layer argument, and the expected texels come from layer 1, so that
  // layer is made current first.
  m.CurrentLayerID = 1;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const FaceRecord& r = m.FaceRecords[f];
    for (int32_t j = 0; j < r.GridH; ++j)
      for (int32_t i = 0; i < r.GridW; ++i) {
        // Sample i sits in the middle of its cell: with GridW 4, i = 1 gives u = 1.5 / 4 = 0.375.
        const float u = (float(i) + 0.5f) / float(r.GridW), v = (float(j) + 0.5f) / float(r.GridH);
        const SurfaceSample& s = r.Samples[j * r.GridW + i];
        Vector3D p, n;
        uint32_t color = 0;
        uint8_t coverage = 0;
        SampleFace(m, f, u, v, &p, &n, &color, &coverage);
        EXPECT_EQ(p.x, s.Pos.x);
        EXPECT_EQ(p.y, s.Pos.y);
        EXPECT_EQ(p.z, s.Pos.z);
        EXPECT_EQ(n.z, s.Normal.z);
        EXPECT_EQ(color, s.Color);
        EXPECT_EQ(coverage, uint8_t(int(s.Alpha * 255.0f)));
        LayerTexel t;
        EXPECT_EQ(SampleFaceRecord(m, f, u, v, t), m.GetFaceLayerData(f, 1, false)->Texels[j * r.GridW + i].Color);
        EXPECT_EQ(t.Weight, m.GetFaceLayerData(f, 1, false)->Texels[j * r.GridW + i].Weight);
      }
  }
}

TEST_F(FaceSamplingTest, AtTheLeftEdgeBothSidesWeighTheSame) {
  // Face 1 has face 0 on its left; face 0 has an open border there.
  for (int32_t f : {0, 1}) {
    const FaceRecord& r = m.FaceRecords[f];
    for (int32_t j = 0; j < r.GridH; ++j) {
      const float v = (float(j) + 0.5f) / float(r.GridH);
      Vector3D p;
      SampleFace(m, f, 0.0f, v, &p, nullptr, nullptr, nullptr);
      // u = 0 lies halfway between the centres of columns -1 and 0, so each contributes half and
      // the expected point is their midpoint.
      const SampleRef a = m.GetCellSamples(f, -1, j), b = m.GetCellSamples(f, 0, j);
      const Vector3D mid = (a.Sample->Pos + b.Sample->Pos) * 0.5f;
      EXPECT_NEAR(p.x, mid.x, 1e-6) << f << " " << j;
      EXPECT_NEAR(p.y, mid.y, 1e-6) << f << " " << j;
      if (f == 0) EXPECT_EQ(a.Face, 0);  // the open border: the face's own column 0
    }
  }
  // Column -1 of face 1 has to come from another face; otherwise the loop would only have tested
  // the open-border rule.
  EXPECT_NE(m.GetCellSamples(1, -1, 0).Face, 1);
}

TEST_F(FaceSamplingTest, CoverageBytesFromTheSamplesOpacity) {
  struct Case {
    float alpha;
    // Opacity times 255 is cut, not rounded: 0.5 gives 127.5 and so 127, 0.25 gives 63.75 and so
    // 63.
    uint8_t byte;
  } cases[] = {{1.0f, 255}, {0.5f, 127}, {0.0f, 0}, {0.25f, 63}};
  for (const Case& c : cases) {
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      FaceRecord& r = m.FaceRecords[f];
      // With one opacity on all faces the result does not depend on which samples the point
      // blends, or how.
      for (int32_t i = 0; i < r.GridW * r.GridH; ++i) r.Samples[i].Alpha = c.alpha;
    }
    uint8_t coverage = 1;
    SampleFace(m, 4, 0.37f, 0.61f, nullptr, nullptr, nullptr, &coverage);
    EXPECT_EQ(coverage, c.byte) << c.alpha;
  }
  // All outputs null: only the lookups run.
  SampleFace(m, 4, 0.5f, 0.5f, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(FaceSamplingTest, AMissingBorderSampleIsNeverReadThrough) {
  const FaceRecord& r = m.FaceRecords[0];
  Vector3D open, strict, n;
  SampleFace(m, 0, 0.0f, 0.5f, &open, &n, nullptr, nullptr);
  StrictSampling = true;
  SampleFace(m, 0, 0.0f, 0.5f, &strict, &n, nullptr, nullptr);
  Vector3D point, normal;
  m.InterpolatePoint(0, 0.0f, 0.5f, point, normal);
  // The flag is global and outlives the fixture, so leaving it set would change the tests that run
  // afterwards.
  StrictSampling = false;
  // The missing column -1 takes the face's own column 0: the same as the open-border rule.
  EXPECT_EQ(strict.x, open.x);
  EXPECT_EQ(strict.y, open.y);
  EXPECT_EQ(point.x, open.x);
  EXPECT_GT(std::fabs(normal.z), 0.5f);
  (void)r;
}

TEST_F(FaceSamplingTest, GridPointNormalsAreUnitLength) {
  const Vector3D n = GridPointNormal(m, 4, 1, 1);
  EXPECT_NEAR(n.norm2(), 1.0f, 1e-5);
  EXPECT_GT(std::fabs(n.z), 0.9f);
}

TEST_F(FaceSamplingTest, EightThreadsGiveTheBitsOfOne) {
  struct Out {
    Vector3D p, n;
    uint32_t c;
    uint8_t a;
  };
  const int32_t F = m.FaceRecords.GetAmount();
  const int steps = 37;
  auto run = [&](int32_t from, int32_t to, std::vector<Out>& out) {
    for (int32_t f = from; f < to; ++f)
      for (int k = 0; k < steps * steps; ++k) {
        Out& o = out[size_t(f * steps * steps + k)];
        // Dividing by steps - 1 includes both ends: k = 36 gives u = 1 and v = 0, so borders and
        // corners are sampled too.
        SampleFace(m, f, float(k % steps) / (steps - 1), float(k / steps) / (steps - 1), &o.p, &o.n, &o.c, &o.a);
      }
  };
  std::vector<Out> one(size_t(F * steps * steps)), eight(one.size());
  // memcmp also sees the padding after the byte a, which SampleFace does not fill; zeroing makes
  // it equal in all buffers.
  std::memset(one.data(), 0, one.size() * sizeof(Out));
  std::memset(eight.data(), 0, eight.size() * sizeof(Out));
  run(0, F, one);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Every thread samples every face, interleaved with the others.
      std::vector<Out> mine(one.size());
      std::memset(mine.data(), 0, mine.size() * sizeof(Out));
      run(0, F, mine);
      // Only thread 0 writes eight, which is read after the joins; the others compare with one,
      // which no thread changes.
      if (t == 0) eight = mine;
      else EXPECT_EQ(std::memcmp(mine.data(), one.data(), one.size() * sizeof(Out)), 0) << t;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::memcmp(eight.data(), one.data(), one.size() * sizeof(Out)), 0);
}

}  // namespace
