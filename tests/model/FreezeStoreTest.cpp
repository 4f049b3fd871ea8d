// The freeze values kept beside the samples: the store holds nothing until a value other than 0 is written,
// finds a face's values by its number, and the model keeps them in step with the samples wherever a face's
// samples are rebuilt (the resample, the backups, the document).
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <thread>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "model/FreezeStore.h"
#include "model/ModelOps.h"
#include "model/SurfaceBackups.h"
#include "model/SurfaceFixtures.h"

using namespace model_test;

namespace {

uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

TEST(FreezeStoreTest, AFaceGetsValuesOnlyWhenAValueOtherThanZeroIsWritten) {
  struct Case {
    const char* what;
    float value;
    bool made;
  };
  const Case cases[] = {
      {"zero", 0.0f, false},
      {"minus zero keeps its bits", -0.0f, true},
      {"a value", 0.25f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreezeStore s;
    s.Set(70000, 6, 4, c.value);  // a face in a chunk past the first
    EXPECT_EQ(s.Empty(), !c.made);
    EXPECT_EQ(s.FacesHeld(), c.made ? 1 : 0);
    ASSERT_EQ(s.Of(70000) != nullptr, c.made);
    EXPECT_EQ(Bits(s.At(70000, 4)), c.made ? Bits(c.value) : 0u);
    for (int i : {0, 1, 2, 3, 5}) EXPECT_EQ(Bits(s.At(70000, i)), 0u) << i;
    EXPECT_EQ(s.Of(69999), nullptr);
    EXPECT_EQ(s.Of(70000 + FreezeStore::kChunk), nullptr);
    EXPECT_EQ(s.Of(-1), nullptr);
  }
}

TEST(FreezeStoreTest, PutTakeDropClearAndSwapMoveWholeArrays) {
  FreezeStore a, b;
  float* mine = a.Make(3, 4);
  mine[2] = 0.5f;
  EXPECT_EQ(a.Make(3, 4), mine) << "made once";
  a.Put(5, new float[4]{1, 1, 1, 1});
  EXPECT_EQ(a.FacesHeld(), 2);
  a.Swap(b);
  EXPECT_TRUE(a.Empty());
  EXPECT_EQ(b.At(3, 2), 0.5f);
  EXPECT_EQ(b.At(5, 0), 1.0f);
  float* taken = b.Take(3);
  EXPECT_EQ(taken, mine);
  EXPECT_EQ(b.Of(3), nullptr);
  b.Put(3, taken);
  EXPECT_EQ(b.Of(3), mine);
  b.Put(3, nullptr);  // none: dropped
  EXPECT_EQ(b.Of(3), nullptr);
  b.Drop(5);
  EXPECT_EQ(b.FacesHeld(), 0);
  b.Set(9, 1, 0, 1.0f);
  b.Clear();
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Of(9), nullptr);
}

TEST(FreezeStoreTest, ValuesWrittenOnManyThreadsAreAllKept) {
  // Each thread writes one sample of a shared face (made by whichever thread comes first) and the whole of
  // faces of its own, spread over several chunks.
  constexpr int kThreads = 8, kFaces = 64;
  FreezeStore s;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&s, t] {
      s.Make(1, kThreads)[t] = float(t + 1);
      for (int f = 0; f < kFaces; ++f) s.Set(2 + (t * kFaces + f) * 997, 1, 0, float(t + 1));
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(s.At(1, t), float(t + 1)) << t;
    for (int f = 0; f < kFaces; ++f) ASSERT_EQ(s.At(2 + (t * kFaces + f) * 997, 0), float(t + 1)) << t << " " << f;
  }
}

class FreezeModelFixture : public PaintedSheetTest {
 protected:
  int32_t Samples(int32_t f) const { return m.FaceRecords[f].GridW * m.FaceRecords[f].GridH; }
  // Every sample's value, faces in order.
  std::vector<float> Values(const PolyMesh& p) const {
    std::vector<float> out;
    for (int32_t f = 0; f < p.FaceRecords.GetAmount(); ++f)
      for (int32_t j = 0; j < p.FaceRecords[f].GridW * p.FaceRecords[f].GridH; ++j) out.push_back(SampleFreeze(p, f, j));
    return out;
  }
  std::vector<uint8_t> Write(PolyMesh& p) {
    MemoryBinStream out;
    std::string error;
    EXPECT_TRUE(p.WriteDocument(out, &error)) << error;
    const uint8_t* data = static_cast<const uint8_t*>(out.GetData());
    return std::vector<uint8_t>(data, data + out.Size());
  }
  bool Read(PolyMesh& p, const std::vector<uint8_t>& bytes) {
    std::string error;
    const bool ok = p.ReadDocument(bytes.data(), int64_t(bytes.size()), "C:\\docs\\freeze.mvn", &error, nullptr);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
};

TEST_F(FreezeModelFixture, AModelNeverFrozenHoldsNoValuesThroughPaintResampleAndDocument) {
  EXPECT_TRUE(m.FreezeValues.Empty());
  FaceLayerRef* ref = m.GetFaceLayerData(4, 1, true);
  ref->Texels[0].Color = 0x7F102030;
  ref->Texels[0].Weight = 0.5f;
  m.ComposeFaceLayers(4);
  m.Resize(m.TotalSamples * 2, m.RenderTexW, m.RenderTexH);
  EXPECT_TRUE(m.FreezeValues.Empty());
  PolyMesh back;
  ASSERT_TRUE(Read(back, Write(m)));
  EXPECT_TRUE(back.FreezeValues.Empty());
}

TEST_F(FreezeModelFixture, TheDocumentKeepsEveryValueWhereItKeptTheSamplesField) {
  for (int32_t j = 0; j < Samples(4); ++j) SetSampleFreeze(m, 4, j, float(j % 5) * 0.25f);
  SetSampleFreeze(m, 7, 1, 1.0f);
  const std::vector<uint8_t> doc = Write(m);
  PolyMesh back;
  ASSERT_TRUE(Read(back, doc));
  EXPECT_EQ(Values(back), Values(m));
  EXPECT_EQ(back.FreezeValues.FacesHeld(), 2) << "faces read with all 0 hold none";
  EXPECT_EQ(Write(back), doc);
  // The document spells each value in the sample's place: with them all 0 it differs in those bytes only.
  for (int32_t f : {4, 7}) m.FreezeValues.Drop(f);
  const std::vector<uint8_t> free = Write(m);
  ASSERT_EQ(free.size(), doc.size());
  size_t differ = 0;
  for (size_t i = 0; i < doc.size(); ++i) differ += doc[i] != free[i];
  EXPECT_GT(differ, 0u);
  EXPECT_LE(differ, size_t(4 * (Samples(4) + 1)));
}

TEST_F(FreezeModelFixture, TheResampleMixesTheValuesOfTheFrozenFacesOnly) {
  for (int32_t j = 0; j < Samples(4); ++j) SetSampleFreeze(m, 4, j, 1.0f);
  m.Resize(m.TotalSamples * 4, m.RenderTexW, m.RenderTexH);
  const FaceRecord& r = m.FaceRecords[4];
  ASSERT_NE(m.FreezeValues.Of(4), nullptr);
  EXPECT_EQ(SampleFreeze(m, 4, (r.GridH / 2) * r.GridW + r.GridW / 2), 1.0f) << "inside, a mix of 1s";
  // Faces whose mix reaches the frozen face hold values; a corner face, two faces away, holds none.
  EXPECT_EQ(m.FreezeValues.Of(0), nullptr);
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
    if (const float* v = m.FreezeValues.Of(f))
      for (int32_t j = 0; j < Samples(f); ++j) ASSERT_TRUE(v[j] >= 0.0f && v[j] <= 1.0f) << f << " " << j;
}

TEST_F(FreezeModelFixture, ABackupRestoresTheValuesTheFaceHadWhenItWasTaken) {
  struct Case {
    const char* what;
    float before, after;
  };
  const Case cases[] = {
      {"frozen after the backup", 0.0f, 0.5f},
      {"unfrozen after the backup", 0.75f, 0.0f},
      {"changed", 0.25f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m.ClearBackups();
    m.FreezeValues.Clear();
    for (int32_t j = 0; j < Samples(4); ++j) SetSampleFreeze(m, 4, j, c.before);
    m.TouchFaceLayer(4);
    for (int32_t j = 0; j < Samples(4); ++j) SetSampleFreeze(m, 4, j, c.after);
    FaceLayerTexels** saved = m.FaceLayerBackups.Find(UniKey2<>(4u, uint32_t(m.CurrentLayerID)), 0);
    ASSERT_TRUE(saved && *saved);
    OneBackupItem item;
    item.Model = &m;
    item.Items.Add(**saved);
    item.Restore();
    for (int32_t j = 0; j < Samples(4); ++j) ASSERT_EQ(SampleFreeze(m, 4, j), c.before) << j;
    EXPECT_EQ(m.FreezeValues.Of(4) != nullptr, c.before != 0.0f) << "a face restored to all 0 holds none";
  }
}

}  // namespace
