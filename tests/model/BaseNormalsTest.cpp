// Base normals held apart from the samples only where they differ: a built grid holds none of its own; a
// normal update that moves a face's normals keeps the old ones as its base normals, bit for bit, and drops
// them once they equal the normals again; a copy to the base drops them; a document keeps them exactly;
// the model's release gives their slots back; arrays made on many threads at once stay apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "ModelFixtures.h"
#include "model/FaceBuffers.h"
#include "model/LayerDisplacements.h"

using namespace model_test;

namespace {
bool SameBits(const Vector3D& a, const Vector3D& b) { return std::memcmp(&a, &b, sizeof(Vector3D)) == 0; }

void BuildBumps(PolyMesh& m) {
  Build(m, MakeBumpySheet(4, 4, 0.5f, 0.5f, 0.2f, 0.3f, 0.05f), "bumps");
  m.ComputeVertexNormals();
  m.BuildTexelGrids(64, false);
}

int32_t Samples(const FaceRecord& r) { return r.Samples ? r.GridW * r.GridH : 0; }

std::vector<Vector3D> NormalsOf(const FaceRecord& r) {
  std::vector<Vector3D> out;
  for (int32_t i = 0; i < Samples(r); ++i) out.push_back(r.Samples[i].Normal);
  return out;
}

// Relief on every texel of face f in layer 1, composed: the face's normals move.
void Relief(PolyMesh& m, int32_t f, float depth) {
  FaceLayerRef* ref = m.GetFaceLayerData(f, 1, true);
  ASSERT_NE(ref, nullptr);
  for (int32_t i = 0; i < Samples(m.FaceRecords[f]); ++i)
    SetDisplacementAt(m.FaceRecords[f], *ref, i, Vector3D(0, 0, depth * float(i % 3)));
  m.ComposeFaceLayers(f);
}

std::vector<uint8_t> Write(PolyMesh& m) {
  MemoryBinStream out;
  std::string error;
  EXPECT_TRUE(m.WriteDocument(out, &error)) << error;
  return std::vector<uint8_t>(out.GetData(), out.GetData() + out.Size());
}
}  // namespace

TEST(BaseNormalsTest, ABuiltGridReadsItsNormalsAsBaseNormalsWithoutArraysOfItsOwn) {
  const int64_t before = BaseNormalSlotsHeld();
  PolyMesh m;
  BuildBumps(m);
  ASSERT_GT(m.FaceRecords.GetAmount(), 0);
  EXPECT_EQ(BaseNormalSlotsHeld(), before);
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const FaceRecord& r = m.FaceRecords[f];
    EXPECT_EQ(r.BaseNormalSlot(), 0u);
    for (int32_t i = 0; i < Samples(r); ++i) EXPECT_EQ(&BaseNormalAt(r, i), &r.Samples[i].Normal);
  }
  // A sample of no face (or of another face) answers its own normal.
  SurfaceSample alone;
  alone.Normal = Vector3D(0, 1, 0);
  SplitBaseNormals(m.FaceRecords[0])[0] = Vector3D(1, 0, 0);
  EXPECT_EQ(&BaseNormalAt(m.FaceRecords[0], alone), &alone.Normal);
  EXPECT_EQ(BaseNormalAt(m.FaceRecords[0], m.FaceRecords[0].Samples[0]).x, 1.0f);
  m.Clear(false);
  EXPECT_EQ(BaseNormalSlotsHeld(), before) << "the model's release gives the face's slot back";
}

TEST(BaseNormalsTest, NormalUpdatesKeepTheBaseNormalsBitForBit) {
  PolyMesh m;
  BuildBumps(m);
  const int32_t f = 5;
  FaceRecord& r = m.FaceRecords[f];
  const std::vector<Vector3D> built = NormalsOf(r);

  // An update that leaves every normal as it was makes no array.
  m.UpdateFaceNormals(f, false);
  EXPECT_EQ(r.BaseNormalSlot(), 0u);

  // Relief moves the normals; the base normals stay the built ones.
  Relief(m, f, 0.05f);
  m.UpdateFaceNormals(f, false);
  ASSERT_NE(r.BaseNormalSlot(), 0u);
  bool moved = false;
  for (int32_t i = 0; i < Samples(r); ++i) {
    EXPECT_TRUE(SameBits(BaseNormalAt(r, i), built[size_t(i)])) << i;
    moved = moved || !SameBits(r.Samples[i].Normal, built[size_t(i)]);
  }
  EXPECT_TRUE(moved);
  // Another update on top keeps them too (the face's own array is not made again from the new normals).
  Relief(m, f, 0.08f);
  m.UpdateFaceNormals(f, false);
  for (int32_t i = 0; i < Samples(r); ++i) EXPECT_TRUE(SameBits(BaseNormalAt(r, i), built[size_t(i)])) << i;

  // The relief taken away: the normals are the built ones again and the face drops its array.
  Relief(m, f, 0.0f);
  m.UpdateFaceNormals(f, false);
  EXPECT_EQ(r.BaseNormalSlot(), 0u);
  for (int32_t i = 0; i < Samples(r); ++i) EXPECT_TRUE(SameBits(BaseNormalAt(r, i), built[size_t(i)])) << i;

  // A copy to the base: the new normals are the base normals.
  Relief(m, f, 0.05f);
  m.UpdateFaceNormals(f, false);
  ASSERT_NE(r.BaseNormalSlot(), 0u);
  m.UpdateFaceNormals(f, true);
  EXPECT_EQ(r.BaseNormalSlot(), 0u);
  EXPECT_FALSE(SameBits(BaseNormalAt(r, 0), built[0]) && SameBits(BaseNormalAt(r, 4), built[4]));
}

TEST(BaseNormalsTest, DocumentsKeepBaseNormalsExactly) {
  PolyMesh m;
  BuildBumps(m);
  m.CurrentLayerID = 1;
  Relief(m, 2, 0.05f);
  m.UpdateFaceNormals(2, false);
  ASSERT_NE(m.FaceRecords[2].BaseNormalSlot(), 0u);
  const std::vector<uint8_t> doc = Write(m);
  PolyMesh back;
  std::string error;
  ASSERT_TRUE(back.ReadDocument(doc.data(), int64_t(doc.size()), "bumps.mvn", &error, nullptr)) << error;
  ASSERT_EQ(back.FaceRecords.GetAmount(), m.FaceRecords.GetAmount());
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    SCOPED_TRACE(f);
    ASSERT_EQ(Samples(back.FaceRecords[f]), Samples(m.FaceRecords[f]));
    for (int32_t i = 0; i < Samples(m.FaceRecords[f]); ++i)
      EXPECT_TRUE(SameBits(BaseNormalAt(back.FaceRecords[f], i), BaseNormalAt(m.FaceRecords[f], i))) << i;
  }
  EXPECT_EQ(Write(back), doc);
}

TEST(BaseNormalsTest, SlotsAreHandedOutAgainOnceReleased) {
  const int64_t before = BaseNormalSlotsHeld();
  const uint32_t a = AcquireBaseNormals(4), b = AcquireBaseNormals(0);
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(BaseNormalSlotsHeld(), before + 2);
  BaseNormalsOfSlot(a)[3] = Vector3D(1, 2, 3);
  BaseNormalsOfSlot(b)[0] = Vector3D(4, 5, 6);  // a count of 0 holds one
  EXPECT_EQ(BaseNormalsOfSlot(a)[3].y, 2.0f);
  ReleaseBaseNormals(a);
  ReleaseBaseNormals(0);
  EXPECT_EQ(BaseNormalSlotsHeld(), before + 1);
  const uint32_t c = AcquireBaseNormals(2);
  EXPECT_EQ(c, a) << "a released slot is handed out again";
  EXPECT_EQ(BaseNormalsOfSlot(b)[0].z, 6.0f);
  ReleaseBaseNormals(b);
  ReleaseBaseNormals(c);
  EXPECT_EQ(BaseNormalSlotsHeld(), before);
}

// Each thread hands out slot numbers of its own: arrays made side by side on several threads never share a
// slot or a byte, keep what was written into them, and may be released on any other thread, which takes
// their numbers back.
TEST(BaseNormalsTest, ArraysMadeOnManyThreadsAreApartAndTheirSlotsGoBack) {
  const int64_t slotsBefore = BaseNormalSlotsHeld();
  constexpr int kThreads = 4, kArrays = 700;  // several batches of slots per thread
  auto countOf = [](int t, int k) { return int64_t((t * 7 + k) % 9); };  // 0 holds one
  auto valueOf = [](int t, int k, int64_t i) { return Vector3D(float(t), float(k), float(i)); };
  std::vector<std::vector<uint32_t>> made(kThreads);
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int k = 0; k < kArrays; ++k) {
          const uint32_t slot = AcquireBaseNormals(countOf(t, k));
          Vector3D* values = BaseNormalsOfSlot(slot);
          for (int64_t i = 0; i < std::max<int64_t>(countOf(t, k), 1); ++i) values[i] = valueOf(t, k, i);
          made[size_t(t)].push_back(slot);
        }
      });
    for (std::thread& t : threads) t.join();
  }
  EXPECT_EQ(BaseNormalSlotsHeld(), slotsBefore + kThreads * kArrays);
  std::vector<uint32_t> all;
  for (int t = 0; t < kThreads; ++t)
    for (int k = 0; k < kArrays; ++k) {
      const uint32_t slot = made[size_t(t)][size_t(k)];
      all.push_back(slot);
      const Vector3D* values = BaseNormalsOfSlot(slot);
      for (int64_t i = 0; i < std::max<int64_t>(countOf(t, k), 1); ++i)
        ASSERT_TRUE(SameBits(values[i], valueOf(t, k, i))) << "thread " << t << " array " << k << " value " << i;
    }
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a slot handed out twice";
  for (const uint32_t slot : all) ReleaseBaseNormals(slot);
  EXPECT_EQ(BaseNormalSlotsHeld(), slotsBefore);
}

// A face may be released, and another given base normals, at the very end of a thread, after the thread's
// own list of slot numbers is gone (a thread-local object made before the list is destroyed after it): the
// numbers then go straight back to the table, where the next thread to take a batch finds the last one first.
TEST(BaseNormalsTest, SlotsReleasedAfterAThreadsListIsGoneGoBackToTheTable) {
  const int64_t before = BaseNormalSlotsHeld();
  struct LateRelease {
    uint32_t slot = 0;
    ~LateRelease() {
      const uint32_t other = AcquireBaseNormals(2);
      BaseNormalsOfSlot(other)[1] = Vector3D(1, 2, 3);
      ReleaseBaseNormals(other);
      ReleaseBaseNormals(slot);
    }
  };
  uint32_t released = 0;
  std::thread([&] {
    thread_local LateRelease late;  // made before the thread's list, so destroyed after it
    late.slot = AcquireBaseNormals(4);
    released = late.slot;
  }).join();
  EXPECT_EQ(BaseNormalSlotsHeld(), before);
  uint32_t next = 0;
  std::thread([&] { next = AcquireBaseNormals(1); }).join();
  EXPECT_EQ(next, released) << "the number released last is handed out first";
  ReleaseBaseNormals(next);
  EXPECT_EQ(BaseNormalSlotsHeld(), before);
}

// Releasing and acquiring again and again reuses the numbers: the table does not grow with the turnover
// (beyond the batch or two of free numbers a thread keeps at hand).
TEST(BaseNormalsTest, TurnoverReusesSlotNumbers) {
  uint32_t highest = 0;
  for (int round = 0; round < 20; ++round) {
    std::vector<uint32_t> slots;
    for (int k = 0; k < 500; ++k) slots.push_back(AcquireBaseNormals(4));
    const uint32_t top = *std::max_element(slots.begin(), slots.end());
    if (round == 0) highest = top;
    EXPECT_LE(top, highest + 128) << "round " << round;
    for (const uint32_t slot : slots) ReleaseBaseNormals(slot);
  }
}
