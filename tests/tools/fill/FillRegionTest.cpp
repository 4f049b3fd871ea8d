// Region growing of the fill over small hand-built grids: the weight table, what the walk takes and never
// enters, the mask values it leaves behind, the face sets and the long-fill question.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "model/PolyMesh.h"
#include "platform/win/MessageBox.h"
#include "simple_widgets/LocalText.h"
#include "tools/fill/FillRegion.h"
#include "tools/fill/FillSettings.h"

namespace {

// The two colours differ by 0xC0 - 0x20 = 160 in two bytes, far over the limit of 32, so a walk
// started in one stops at the other.
constexpr uint32_t kRed = 0xFFC02020;
constexpr uint32_t kBlue = 0xFF2020C0;

class FillRegionTest : public ::testing::Test {
 protected:
  PolyMesh m;

  void SetUp() override {
    FillWithFreeze = false;
    // The expected weights and the gradient's stopping point are worked out for this limit.
    ColorDiffLimit = 32.0f;
    platform::ClearMessageBoxAnswers();
    platform::TakeShownMessageBoxes();
  }
  void TearDown() override {
    platform::ClearMessageBoxAnswers();
    FillWithFreeze = false;
    ColorDiffLimit = 32.0f;
  }

  // A face of w x h samples of one colour, placed at x offset `at` (sample (i, j) at (at + i, j, 0)); no
  // sample array when w or h is 0 (the grid size then still says w x h).
  int32_t AddFace(int32_t w, int32_t h, uint32_t color, float at = 0, int32_t gridW = -1, int32_t gridH = -1) {
    FaceRecord r;
    // A negative grid size means "same as the samples"; passing it separately allows a face that
    // has a grid size but no sample array.
    r.GridW = gridW < 0 ? w : gridW;
    r.GridH = gridH < 0 ? h : gridH;
    if (w > 0 && h > 0) {
      r.Samples = new SurfaceSample[size_t(w) * size_t(h)];
      for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i) {
          // Samples lie row by row, index j * w + i, the same order that S, MaskAt and SetMask
          // use.
          SurfaceSample& s = r.Samples[size_t(j) * size_t(w) + size_t(i)];
          s.Color = color;
          s.Pos = Vector3D(at + float(i), float(j), 0);
        }
    }
    return m.FaceRecords.Add(r);
  }
  // Face a's side u >= GridW leads into face b's side u < 0, row for row.
  void LinkU(int32_t a, int32_t b) {
    // Both records are linked, so a walk can cross the border from either face.
    m.FaceRecords[a].NbrU1 = b;
    m.FaceRecords[b].NbrU0 = a;
  }
  SurfaceSample& S(int32_t f, int32_t x, int32_t y) {
    return m.FaceRecords[f].Samples[size_t(y) * size_t(m.FaceRecords[f].GridW) + size_t(x)];
  }
  // The freeze value of sample (x, y) of face f, and its writer.
  float MaskAt(int32_t f, int32_t x, int32_t y) { return SampleFreeze(m, f, int64_t(y) * m.FaceRecords[f].GridW + x); }
  void SetMask(int32_t f, int32_t x, int32_t y, float v) {
    SetSampleFreeze(m, f, int64_t(y) * m.FaceRecords[f].GridW + x, v);
  }
  // Lists the freeze values in face and sample order. Taken before and after a walk, two such
  // lists show whether the offsets it puts on visited samples were all removed.
  std::vector<float> Masks() {
    std::vector<float> out;
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      const FaceRecord& r = m.FaceRecords[f];
      // The grid size alone does not prove that samples exist, so the array is checked first.
      if (!r.Samples) continue;
      for (int32_t i = 0; i < r.GridW * r.GridH; ++i) out.push_back(SampleFreeze(m, f, i));
    }
    return out;
  }
  // Returns a set, so tests compare the region without relying on the walk's order. A set would
  // hide duplicates, which is why its size is checked against the list's.
  std::set<std::tuple<int32_t, int32_t, int32_t>> Region() {
    std::set<std::tuple<int32_t, int32_t, int32_t>> out;
    for (int32_t i = 0; i < FillRegion.GetAmount(); ++i)
      out.insert({FillRegion.Values[i].Face, FillRegion.Values[i].X, FillRegion.Values[i].Y});
    EXPECT_EQ(out.size(), size_t(FillRegion.GetAmount())) << "no sample enters twice";
    return out;
  }
  // Only the first n bits are looked at, so n has to be the number of faces in the test.
  static std::set<int32_t> Bits(const comms::cList<int32_t>& set, int32_t n) {
    std::set<int32_t> out;
    for (int32_t f = 0; f < n; ++f)
      if (set.GetBit(f)) out.insert(f);
    return out;
  }
};

TEST_F(FillRegionTest, WeightTable) {
  // The expected values follow (2 - 2 * distance / limit) * (room - mask) * 2, cut off at 1, where
  // room is 0.7 for a paint fill and 0.9 for a mask fill. Mask 0.5 gives 2 * 0.2 * 2 = 0.8.
  // Distance 24 with mask 0.6 gives 0.5 * 0.1 * 2 = 0.1. Half the limit gives 1.4, so 1.
  struct Case {
    const char* what;
    uint32_t color;
    float mask;
    bool freeze;
    float weight;
  } cases[] = {
      {"the seed's colour, free", 0xFF808080, 0.0f, false, 1.0f},
      {"distance equal to the limit", 0xFFA08080, 0.0f, false, 0.0f},
      {"distance just under the limit", 0xFF9F8080, 0.0f, false, (2.0f - 2.0f * 31 / 32) * 0.7f * 2},
      {"half the limit", 0xFF908080, 0.0f, false, 1.0f},
      {"alpha counts too", 0xE7808080, 0.0f, false, (2.0f - 2.0f * 24 / 32) * 0.7f * 2},
      {"mask 0.5", 0xFF808080, 0.5f, false, 0.8f},
      {"mask 0.7 leaves no room", 0xFF808080, 0.7f, false, 0.0f},
      {"mask 0.7 when the fill writes the mask", 0xFF808080, 0.7f, true, 0.8f},
      {"mask 0.9 when the fill writes the mask", 0xFF808080, 0.9f, true, 0.0f},
      {"frozen", 0xFF808080, 1.0f, true, 0.0f},
      {"colour and mask together", 0xFF988080, 0.6f, false, 0.5f * 0.1f * 2},
  };
  // Weight measures against this global seed colour, which Expand would otherwise set; 128 and 255
  // are the bytes of 0xFF808080.
  FillSeedColor[0] = FillSeedColor[1] = FillSeedColor[2] = 128.0f;
  FillSeedColor[3] = 255.0f;
  ExpandSurface walk;
  for (const Case& c : cases) {
    SurfaceSample s;
    s.Color = c.color;
    FillWithFreeze = c.freeze;
    EXPECT_NEAR(walk.Weight(nullptr, &s, c.mask), c.weight, 1e-5f) << c.what;
  }
}

TEST_F(FillRegionTest, OneColourTakesTheConnectedSurfaceWithWeightOne) {
  const int32_t a = AddFace(4, 4, kRed, 0), b = AddFace(4, 4, kRed, 4), c = AddFace(4, 4, kRed, 8);
  LinkU(a, b);
  LinkU(b, c);
  const auto before = Masks();
  ExpandSurface walk;
  // Starting on the middle face makes the walk cross one border through NbrU0 and the other
  // through NbrU1.
  ASSERT_TRUE(walk.Expand(m, b, 2, 1));
  EXPECT_EQ(Region().size(), 48u);
  // The seed is the first entry of the region.
  EXPECT_EQ(FillRegion.Values[0].Face, b);
  EXPECT_EQ(FillRegion.Values[0].X, 2);
  EXPECT_EQ(FillRegion.Values[0].Y, 1);
  for (int32_t i = 0; i < FillRegion.GetAmount(); ++i) EXPECT_EQ(FillRegion.Values[i].Weight, 1.0f) << i;
  EXPECT_EQ(Masks(), before) << "the visit offsets are gone";
  EXPECT_EQ(Bits(ChangedFaces, 3), (std::set<int32_t>{0, 1, 2}));
  // The seed colour starts with byte 2 of the packed value: index 0 is 0xC0 of 0xFFC02020, index 2
  // is the lowest byte and index 3 the top one.
  EXPECT_EQ(FillSeedColor[0], 0xC0);
  EXPECT_EQ(FillSeedColor[2], 0x20);
  EXPECT_EQ(FillSeedColor[3], 0xFF);
}

TEST_F(FillRegionTest, TheWalkCrossesFaceBordersOfEitherDirection) {
  // Four faces of different grid sizes in a square: 0 | 1 side by side, 2 | 3 below them.
  const int32_t f0 = AddFace(4, 4, kRed), f1 = AddFace(4, 4, kRed), f2 = AddFace(4, 6, kRed), f3 = AddFace(3, 3, kRed);
  LinkU(f0, f1);
  LinkU(f2, f3);
  auto linkV = [&](int32_t top, int32_t bottom) {
    m.FaceRecords[top].NbrV1 = bottom;
    m.FaceRecords[bottom].NbrV0 = top;
  };
  linkV(f0, f2);
  linkV(f1, f3);
  ExpandSurface walk;
  // The seed lies on the smallest face, so the walk has to pass from 3 samples along a border to 4
  // on both neighbours and still reach each sample.
  ASSERT_TRUE(walk.Expand(m, f3, 1, 1));
  EXPECT_EQ(Region().size(), 16u + 16u + 24u + 9u);
  EXPECT_EQ(Bits(ChangedFaces, 4), (std::set<int32_t>{0, 1, 2, 3}));
}

TEST_F(FillRegionTest, AClickOnATwoColouredFaceFillsTheClickedColourOnly) {
  const int32_t f = AddFace(4, 4, kRed);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 2; x < 4; ++x) S(f, x, y).Color = kBlue;
  // The cursor stands over texel (3, 1), in the blue half; grid (0, 0) is red.
  int32_t x = -1, y = -1;
  m.ViewScale = 2.0f;
  // The point is given in scaled units: divided by ViewScale 2 it is (3.1, 0.8), whose nearest
  // sample is (3, 1). Without the division the search would look near x = 6, outside the face.
  ASSERT_TRUE(FindFillSeed(m, f, Vector3D(3.1f * 2, 0.8f * 2, 0.2f), x, y));
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 1);
  ExpandSurface walk;
  ASSERT_TRUE(walk.Expand(m, f, x, y));
  std::set<std::tuple<int32_t, int32_t, int32_t>> blue;
  for (int32_t j = 0; j < 4; ++j)
    for (int32_t i = 2; i < 4; ++i) blue.insert({f, i, j});
  EXPECT_EQ(Region(), blue);
}

TEST_F(FillRegionTest, FrozenSamplesAreWallsAndMaskValuesComeBack) {
  // The wall is column 2 of a 6 x 4 face, so a stopped walk takes 2 * 4 = 8 samples and an
  // unhindered one 24. At mask 0.8 a paint fill has no room left under 0.7, while a mask fill
  // still has 0.1 under 0.9.
  struct Case {
    const char* what;
    float wall;
    bool freeze;
    size_t taken;
  } cases[] = {
      {"a frozen column stops the walk", 1.0f, false, 8},
      {"a frozen column also when the fill writes the mask", 1.0f, true, 8},
      {"mask 0.8 stops a paint fill", 0.8f, false, 8},
      {"mask 0.8 lets a mask fill through", 0.8f, true, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the face of the previous case, so neither its wall nor its samples carry over.
    m.Clear(true);
    const int32_t f = AddFace(6, 4, kRed);
    for (int32_t y = 0; y < 4; ++y) SetMask(f, 2, y, c.wall);
    FillWithFreeze = c.freeze;
    const auto before = Masks();
    ExpandSurface walk;
    ASSERT_TRUE(walk.Expand(m, f, 0, 0));
    EXPECT_EQ(Region().size(), c.taken);
    EXPECT_EQ(Masks(), before);
  }
}

TEST_F(FillRegionTest, TheSeedIsTakenWhateverItsMaskAndTheWalkGoesOnFromIt) {
  const int32_t f = AddFace(3, 3, kRed);
  // By the weight table a frozen sample weighs 0 and would be a wall; the seed is exempt and
  // enters with weight 1.
  SetMask(f, 1, 1, 1.0f);
  ExpandSurface walk;
  ASSERT_TRUE(walk.Expand(m, f, 1, 1));
  EXPECT_EQ(Region().size(), 9u);
  EXPECT_EQ(FillRegion.Values[0].Weight, 1.0f);
  EXPECT_EQ(MaskAt(f, 1, 1), 1.0f);
}

TEST_F(FillRegionTest, AGradientIsMeasuredFromTheSeed) {
  const int32_t f = AddFace(8, 1, kRed);
  // Byte 2 runs 0, 8, 16 up to 56. Sample 3 is 24 away from the seed and still has a positive
  // weight; sample 4 is exactly 32 away and weighs 0.
  for (int32_t x = 0; x < 8; ++x) S(f, x, 0).Color = 0xFF000000u | uint32_t(x * 8) << 16;
  ExpandSurface walk;
  ASSERT_TRUE(walk.Expand(m, f, 0, 0));
  // Neighbours differ by 8 only, but the sample at distance 32 from the seed is the limit: not taken.
  EXPECT_EQ(Region(), (std::set<std::tuple<int32_t, int32_t, int32_t>>{{f, 0, 0}, {f, 1, 0}, {f, 2, 0}, {f, 3, 0}}));
}

TEST_F(FillRegionTest, FacesWithoutSamplesAndHiddenFacesAreNeverEntered) {
  const int32_t bare = AddFace(0, 0, kRed, 0, 4, 4);  // a 4 x 4 grid without its sample array
  const int32_t a = AddFace(4, 4, 0xFF808080, 4);
  const int32_t hidden = AddFace(4, 4, 0xFF808080, 8);
  // Hidden but otherwise fillable: colour, samples and link all match, so visibility is the only
  // thing that keeps the walk out.
  m.FaceRecords[hidden].SetVisible(false);
  LinkU(bare, a);
  LinkU(a, hidden);
  // The model's default sample has the seed's very colour: the walk must still not take it.
  ExpandSurface walk;
  ASSERT_TRUE(walk.Expand(m, a, 0, 0));
  const auto region = Region();
  EXPECT_EQ(region.size(), 16u);
  for (const auto& e : region) EXPECT_EQ(std::get<0>(e), a);
  EXPECT_TRUE(m.FreezeValues.Empty());  // nothing written, the default sample's value least of all
  EXPECT_FALSE(ChangedFaces.GetBit(bare));
  EXPECT_FALSE(ChangedFaces.GetBit(hidden));
  // A seed on a face without samples gives no region at all.
  EXPECT_TRUE(walk.Expand(m, bare, 0, 0));
  EXPECT_EQ(FillRegion.GetAmount(), 0);
  // Index 99 is past the three faces. The result is still true: false stands for a fill the user
  // declined, so callers must look at the region's size to see whether anything was taken.
  EXPECT_TRUE(walk.Expand(m, 99, 0, 0));
  EXPECT_EQ(FillRegion.GetAmount(), 0);
  int32_t x, y;
  EXPECT_FALSE(FindFillSeed(m, bare, Vector3D(), x, y));
}

TEST_F(FillRegionTest, RefreshSetReachesTwoFacesAround) {
  int32_t f[5];
  // A chain of five faces where only the first has the seed's colour, so the region ends at the
  // border of face 1.
  for (int32_t i = 0; i < 5; ++i) f[i] = AddFace(2, 2, i == 0 ? kRed : kBlue, float(2 * i));
  for (int32_t i = 0; i < 4; ++i) LinkU(f[i], f[i + 1]);
  ExpandSurface walk;
  ASSERT_TRUE(walk.Expand(m, f[0], 0, 0));
  EXPECT_EQ(Region().size(), 4u);
  EXPECT_EQ(Bits(ChangedFaces, 5), (std::set<int32_t>{0, 1})) << "face 1 was examined";
  // Two rings of neighbours around the changed faces 0 and 1 add 2 and 3; face 4 is three steps
  // from the nearest changed face and stays out.
  EXPECT_EQ(Bits(RefreshFaces, 5), (std::set<int32_t>{0, 1, 2, 3}));
}

TEST_F(FillRegionTest, TheLongFillQuestionComesOnlyPastTwoHundredThousandSamples) {
  struct Case {
    const char* what;
    int32_t frozenInLastRow;  // of 500
    int answer;
    bool asked, result;
    int32_t region;
  } cases[] = {
      {"200,000 taken besides the seed: no question", 499, IDNO, false, true, 200001},
      {"200,001 taken, answered Yes", 498, IDYES, true, true, 200002},
      {"200,001 taken, answered No", 498, IDNO, true, false, -1},
  };
  // 500 * 401 = 200,500 samples. Freezing 499 of the last row leaves 200,001 with the seed,
  // exactly 200,000 besides it; freezing 498 leaves one more and crosses the threshold.
  const int32_t f = AddFace(500, 401, kRed);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The unfrozen rest gets 0.25 instead of 0: it still weighs 1, and a mask value that is not
    // put back exactly would show.
    for (int32_t x = 0; x < 500; ++x) SetMask(f, x, 400, x < c.frozenInLastRow ? 1.0f : 0.25f);
    SetMask(f, 7, 7, 0.5f);
    const auto before = Masks();
    platform::ClearMessageBoxAnswers();
    // An answer is queued even where no question is expected; the clearing at the top of the next
    // case removes one that was not used.
    platform::QueueMessageBoxAnswer(c.answer);
    platform::TakeShownMessageBoxes();
    ExpandSurface walk;
    EXPECT_EQ(walk.Expand(m, f, 250, 200), c.result);
    const auto shown = platform::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), c.asked ? 1u : 0u) << "asked once at most";
    if (c.asked) {
      EXPECT_EQ(shown[0].text, GetLocalText("QUEST_LONG_FILL"));
      EXPECT_EQ(shown[0].caption, GetLocalText("FILL_WARNING"));
      EXPECT_EQ(shown[0].type, MB_YESNO | MB_ICONQUESTION);
    }
    // A region of -1 marks the declined case, whose entry count is not checked.
    if (c.region >= 0) EXPECT_EQ(FillRegion.GetAmount(), c.region);
    if (!c.result) {
      EXPECT_EQ(ChangedFaces.Count(), 0) << "the sets are emptied";
      EXPECT_EQ(RefreshFaces.Count(), 0);
    }
    EXPECT_TRUE(Masks() == before) << "every mask value as before";
  }
}

}  // namespace
