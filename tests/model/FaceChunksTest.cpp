// Face work spread over the cores: every face done once, progress on the calling thread only, and texel
// grids built on every core equal to the grids one thread builds, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "ModelFixtures.h"
#include "app_services/TexImage.h"
#include "model/FaceChunks.h"
#include "platform/win/Thread.h"

using namespace model_test;

namespace {
// Sets the processor count the work is spread over for one scope (0: the system's).
struct ThreadLimit {
  explicit ThreadLimit(int32_t n) { platform::SetProcessorCountForTests(n); }
  ~ThreadLimit() { platform::SetProcessorCountForTests(0); }
};
}  // namespace

TEST(FaceChunksTest, EveryFaceOnceAndProgressOnTheCallingThread) {
  struct Case {
    int32_t count, chunk, threads;
  } cases[] = {{0, 4, 0},         {1, 4, 0}, {4, 4, 0},     {5, 4, 0},    {10000, 7, 0},
               {10000, 2048, 0}, {9, 0, 0}, {10000, 7, 1}, {10000, 7, 4}};
  for (const Case& c : cases) {
    ThreadLimit limit(c.threads);
    std::vector<int> visits(size_t(c.count), 0);
    std::vector<int32_t> shown;
    std::mutex lock;
    std::vector<std::thread::id> workers;
    const std::thread::id caller = std::this_thread::get_id();
    bool progressElsewhere = false;
    ForFaceChunks(
        c.count, c.chunk,
        [&](int32_t begin, int32_t end) {
          std::lock_guard<std::mutex> hold(lock);
          workers.push_back(std::this_thread::get_id());
          for (int32_t f = begin; f < end; ++f) ++visits[size_t(f)];
        },
        [&](int32_t begin) {
          if (std::this_thread::get_id() != caller) progressElsewhere = true;
          shown.push_back(begin);
        });
    for (int32_t f = 0; f < c.count; ++f) EXPECT_EQ(visits[size_t(f)], 1) << c.count << " / " << c.chunk << ": " << f;
    EXPECT_FALSE(progressElsewhere);
    const int32_t chunk = std::max(c.chunk, 1);
    for (int32_t begin : shown) EXPECT_EQ(begin % chunk, 0);
    if (c.threads == 1 || c.count <= chunk) {
      // One thread, or one chunk: all of it on the calling thread, every chunk shown.
      for (const std::thread::id& id : workers) EXPECT_EQ(id, caller);
      EXPECT_EQ(int32_t(shown.size()), c.count == 0 ? 0 : (c.count - 1) / chunk + 1);
    }
  }
}

namespace {
// A 160 x 110 sheet (more faces than one chunk of the grids' fill, 16384) with texture coordinates squeezed
// unevenly, so the grids differ in size, under a textured material; normals computed, grids built smooth.
void MakeTexturedSheet(PolyMesh& m, TexImage& image) {
  Build(m, MakeSheet(160, 110), "sheet");
  m.Corners.HoldOrigs();  // the imported coordinates stay as built
  for (int32_t i = 0; i < m.Corners.GetAmount(); ++i) {
    CornerRecord& c = m.Corners[i];
    c.U = c.U * c.U;
    c.V = std::sqrt(c.V);
  }
  for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) {
    Vector3D& p = m.Vertices[i].Pos;
    p.z = std::sin(p.x * 0.3f) * std::cos(p.y * 0.2f);
  }
  image.Width = image.Height = 8;
  image.Pixels = new uint32_t[64];
  for (uint32_t k = 0; k < 64; ++k) image.Pixels[k] = 0x80000000u | (k * 0x030507u);
  for (int32_t i = 0; i < m.Materials.GetAmount(); ++i) m.Materials.Values[i]->Image = &image;
  m.ComputeVertexNormals();
  m.BuildTexelGrids(400000, true);
  for (int32_t i = 0; i < m.Materials.GetAmount(); ++i) m.Materials.Values[i]->Image = nullptr;
}
}  // namespace

TEST(FaceChunksTest, TexelGridsOnEveryCoreEqualOneThread) {
  PolyMesh one, spread;
  TexImage image1, image2;
  {
    ThreadLimit limit(1);
    MakeTexturedSheet(one, image1);
  }
  {
    ThreadLimit limit(4);  // spread whatever the machine's count
    MakeTexturedSheet(spread, image2);
  }
  ASSERT_GT(one.FaceRecords.GetAmount(), 16384);
  ASSERT_EQ(one.FaceRecords.GetAmount(), spread.FaceRecords.GetAmount());
  EXPECT_EQ(one.TotalSamples, spread.TotalSamples);
  bool sizesDiffer = false;
  for (int32_t f = 0; f < one.FaceRecords.GetAmount(); ++f) {
    const FaceRecord& a = one.FaceRecords[f];
    const FaceRecord& b = spread.FaceRecords[f];
    sizesDiffer = sizesDiffer || a.GridW != one.FaceRecords[0].GridW || a.GridH != one.FaceRecords[0].GridH;
    ASSERT_EQ(a.GridW, b.GridW) << f;
    ASSERT_EQ(a.GridH, b.GridH) << f;
    EXPECT_EQ(a.SideMask(), b.SideMask()) << f;
    EXPECT_EQ(a.NbrU0, b.NbrU0) << f;
    EXPECT_EQ(a.NbrU1, b.NbrU1) << f;
    EXPECT_EQ(a.NbrV0, b.NbrV0) << f;
    EXPECT_EQ(a.NbrV1, b.NbrV1) << f;
    const size_t n = size_t(a.GridW) * size_t(a.GridH);
    ASSERT_TRUE(a.Samples && b.Samples) << f;
    EXPECT_EQ(std::memcmp(a.Samples, b.Samples, n * sizeof(SurfaceSample)), 0) << f;
    EXPECT_EQ(WholeSamples(one, f), WholeSamples(spread, f)) << f;
    ASSERT_EQ(a.Layers.NValues, 2) << f;
    ASSERT_EQ(b.Layers.NValues, 2) << f;
    for (int32_t k = 0; k < 2; ++k) {
      EXPECT_EQ(a.Layers.Values[k].LayerID, b.Layers.Values[k].LayerID) << f;
      EXPECT_EQ(std::memcmp(a.Layers.Values[k].Texels, b.Layers.Values[k].Texels, n * sizeof(LayerTexel)), 0)
          << f << " layer " << k;
    }
  }
  EXPECT_TRUE(sizesDiffer);
  for (int32_t i = 0; i < one.Vertices.GetAmount(); ++i)
    EXPECT_EQ(std::memcmp(&one.Vertices[i], &spread.Vertices[i], sizeof(VertexRecord)), 0) << i;
}
