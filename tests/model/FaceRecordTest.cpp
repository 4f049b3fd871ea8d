// The face record's shared word: its base-normal slot, seam sides and shown flag are set apart, and
// threads that set different parts of one face's word at once keep each other's bits.
#include <gtest/gtest.h>

#include <thread>

#include "model/ModelRecords.h"

namespace {

TEST(FaceRecordTest, SlotSidesAndShownFlagAreSetApart) {
  constexpr uint32_t kLastSlot = uint32_t(kBaseNormalChunk) * kBaseNormalChunks - 1;
  FaceRecord r;
  EXPECT_TRUE(r.IsVisible()) << "a new face is shown";
  EXPECT_EQ(r.BaseNormalSlot(), 0u);
  EXPECT_EQ(r.SideMask(), 0);
  struct Step {
    const char* name;
    void (*set)(FaceRecord&);
    uint32_t slot;
    uint8_t sides;
    bool shown;
  };
  const Step steps[] = {
      {"the last slot", [](FaceRecord& f) { f.SetBaseNormalSlot(kLastSlot); }, kLastSlot, 0, true},
      {"every side", [](FaceRecord& f) { f.SetSideMask(15); }, kLastSlot, 15, true},
      {"hidden", [](FaceRecord& f) { f.SetVisible(false); }, kLastSlot, 15, false},
      {"no slot", [](FaceRecord& f) { f.SetBaseNormalSlot(0); }, 0, 15, false},
      {"sides 0 and 3", [](FaceRecord& f) { f.SetSideMask(9); }, 0, 9, false},
      {"a slot", [](FaceRecord& f) { f.SetBaseNormalSlot(12345); }, 12345, 9, false},
      {"shown", [](FaceRecord& f) { f.SetVisible(true); }, 12345, 9, true},
      {"no side", [](FaceRecord& f) { f.SetSideMask(0); }, 12345, 0, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.set(r);
    EXPECT_EQ(r.BaseNormalSlot(), s.slot);
    EXPECT_EQ(r.SideMask(), s.sides);
    EXPECT_EQ(r.IsVisible(), s.shown);
  }
}

// One thread gives the faces slots while another hides and shows them: every face ends with its slot and
// its last shown flag.
TEST(FaceRecordTest, ThreadsSettingOneFacesSlotAndShownFlagKeepEachOthersBits) {
  constexpr int kFaces = 64, kRounds = 20000;
  FaceRecord faces[kFaces];
  std::thread slots([&] {
    for (int round = 1; round <= kRounds; ++round)
      for (int f = 0; f < kFaces; ++f) faces[f].SetBaseNormalSlot(uint32_t(round * kFaces + f));
  });
  std::thread shown([&] {
    for (int round = 1; round <= kRounds; ++round)
      for (int f = 0; f < kFaces; ++f) faces[f].SetVisible(round % 2 == 0);
  });
  slots.join();
  shown.join();
  int wrong = 0;
  for (int f = 0; f < kFaces; ++f)
    wrong += faces[f].BaseNormalSlot() != uint32_t(kRounds * kFaces + f) || !faces[f].IsVisible();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
