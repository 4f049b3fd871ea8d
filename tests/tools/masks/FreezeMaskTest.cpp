// The freeze mask: the file (golden bytes, round trip, refusals that leave the mask as it was, stored grids
// that differ from the face's), the condition of every mode with and without Ctrl, the per-texel
// operations, and the whole-model commands with the undo record each writes first.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "MaskFixtures.h"
#include "tool_framework/PenTexels.h"
#include "tool_framework/RegionApplication.h"
#include "tools/masks/FreezeMask.h"

using mask_test::MaskOf;
using mask_test::MaskTest;
using mask_test::SetFaceMask;
using undo_test::F32;
using undo_test::U32;

namespace {

// Samples of the whole 36-face sheet: about 4 x 4 and 8 x 8 per face.
constexpr int32_t kSmall = 36 * 16, kLarge = 36 * 64;

// Builds mask files byte by byte, runs them through the parser and compares the face masks before
// and after; the later tests call the condition, the texel operations and the whole-model commands
// directly on the same sheet model. The file tests share one layout: a tag, the face count, then
// one code per face, where 1 is free, 2 is frozen, 3 is followed by a stored grid and 0 marks a
// face without samples. Tests that swap a face's arrays put the originals back before they end.
class FreezeMaskTest : public mask_test::FreezeSettingsTest {
 protected:
  // The explicit size keeps zero bytes, which code 0 and most stored floats contain.
  static std::string Bytes(BinStream& s) { return std::string(reinterpret_cast<const char*>(s.GetData()), size_t(s.Size())); }
  static std::string Write(PolyMesh& m) {
    MemoryBinStream out;
    EXPECT_TRUE(WriteFreezeMaskFile(out, m, nullptr));
    return Bytes(out);
  }
  // Parsing fills a separate FreezeMaskFile and only a complete parse is applied, so a refused
  // file returns before the model is touched.
  static bool Load(PolyMesh& m, const std::string& bytes, std::string* error = nullptr) {
    FreezeMaskFile file;
    if (!ParseFreezeMaskFile(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), m, file, error))
      return false;
    ApplyFreezeMaskFile(m, file);
    return true;
  }
  // A file header for the model, then `body`.
  static std::string File(PolyMesh& m, const std::string& body) {
    return U32(kFreezeFileTag) + U32(uint32_t(m.FaceRecords.GetAmount())) + body;
  }
  // Code 1 for every face except the listed blocks.
  static std::string AllFreeExcept(PolyMesh& m, int32_t face, const std::string& block) {
    // `block` takes the place of the one-byte code of `face`, so it must begin with its own code,
    // as the result of Grid does.
    std::string body;
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) body += f == face ? block : std::string(1, '\x01');
    return File(m, body);
  }
  // Builds a code 3 block: one byte each for width and height, then the floats row by row with x
  // running fastest. A height of 128 still fits, because the parser reads the bytes as unsigned.
  // `value` is a plain function pointer, so the lambdas passed in cannot capture.
  static std::string Grid(int w, int h, float (*value)(int x, int y)) {
    std::string s;
    s += char(3);
    s += char(w);
    s += char(h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) s += F32(value(x, y));
    return s;
  }
};

// Faces 0 to 3 each need a different code: face 0 stays free (1), face 1 is frozen (2), face 2 is
// mixed (3) and face 3 has no samples (0). The remaining faces are free again.
TEST_F(FreezeMaskTest, FileGoldenBytesOfEveryCode) {
  PolyMesh& m = Sheet(kSmall);
  const int32_t F = m.FaceRecords.GetAmount();
  ASSERT_GE(F, 4);
  SetFaceMask(m, 1, 1.0f);
  FaceRecord& mixed = m.FaceRecords[2];
  // The values cycle through 0, 0.25 and 0.5, which floats hold exactly, so the stored bytes can
  // be compared without a tolerance.
  for (int32_t j = 0; j < mixed.GridW * mixed.GridH; ++j) SetSampleFreeze(m, 2, j, float(j % 3) * 0.25f);
  SurfaceSample* kept = m.FaceRecords[3].Samples;
  m.FaceRecords[3].Samples = nullptr;  // a face without samples
  const std::string bytes = Write(m);
  // Put back before any check, as `kept` is the only pointer to the samples while the face is
  // without them.
  m.FaceRecords[3].Samples = kept;

  std::string expected = std::string("\x32\x49\x52\x46", 4) + U32(uint32_t(F)) + "\x01\x02\x03";
  expected += char(mixed.GridW);
  expected += char(mixed.GridH);
  for (int32_t j = 0; j < mixed.GridW * mixed.GridH; ++j) expected += F32(float(j % 3) * 0.25f);
  expected += '\0';
  for (int32_t f = 4; f < F; ++f) expected += '\x01';
  EXPECT_EQ(bytes, expected);
}

TEST_F(FreezeMaskTest, FileRoundTripRestoresEveryValue) {
  PolyMesh& m = Sheet(kLarge);
  // Every third face is uniformly free and the others get a varying pattern, so the file mixes
  // short codes with stored grids. Face 1, for example, starts with 0.1 for j = 0 and (7 + 1) % 11
  // / 10 = 0.8 for j = 1.
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    FaceRecord& r = m.FaceRecords[f];
    for (int32_t j = 0; j < r.GridW * r.GridH; ++j) SetSampleFreeze(m, f, j, f % 3 == 0 ? 0.0f : float((j * 7 + f) % 11) / 10.0f);
  }
  const std::vector<float> before = MaskOf(m);
  const std::string bytes = Write(m);
  // Overwrites everything with a value the pattern does not hold, so the old mask can come back
  // only from the file. The stored grids have the faces' own sizes, hence the exact comparison.
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) SetFaceMask(m, f, 0.5f);
  ASSERT_TRUE(Load(m, bytes));
  EXPECT_EQ(MaskOf(m), before);
}

TEST_F(FreezeMaskTest, AllFreeFileClearsFrozenAreas) {
  PolyMesh& m = Sheet(kSmall);
  const std::string bytes = Write(m);
  // The first 8 bytes are the tag and the face count; after them a free model needs just one byte
  // per face.
  EXPECT_EQ(bytes.substr(8), std::string(size_t(m.FaceRecords.GetAmount()), '\x01'));
  // Code 1 has to write zeros. If the reader skipped such faces, face 5 would stay frozen.
  SetFaceMask(m, 5, 1.0f);
  ASSERT_TRUE(Load(m, bytes));
  for (float v : MaskOf(m)) ASSERT_EQ(v, 0.0f);
}

TEST_F(FreezeMaskTest, DamagedFilesAreRefusedWholeAndChangeNothing) {
  PolyMesh& m = Sheet(kSmall);
  // The damaged files that carry face data mark face 0 as free, so applying even their first block
  // would show up as a lost frozen face.
  SetFaceMask(m, 0, 1.0f);
  const std::string good = AllFreeExcept(m, 4, Grid(2, 2, [](int x, int) { return float(x); }));
  // This file is complete in itself, with one code for each face it announces; only its count
  // disagrees with the model.
  const std::string otherCount = U32(kFreezeFileTag) + U32(uint32_t(m.FaceRecords.GetAmount() + 1)) +
                                 std::string(size_t(m.FaceRecords.GetAmount() + 1), '\x01');
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"empty", ""},
      {"other tag", U32(0x48494445) + good.substr(4)},
      {"other face count", otherCount},
      {"unknown code", AllFreeExcept(m, 3, "\x04")},
      {"empty stored grid", AllFreeExcept(m, 3, std::string("\x03\x00\x02", 3))},
  };
  // Every cut of a good file, down to its last byte.
  for (size_t n = 1; n < good.size(); n += (n < 12 ? 1 : 5)) cases.push_back({"truncated", good.substr(0, n)});
  // Added separately because steps of five can miss this length: with 36 faces the good file has 8
  // + 35 + 19 = 62 bytes, and the loop's last cut is 57.
  cases.push_back({"truncated", good.substr(0, good.size() - 1)});
  const std::vector<float> before = MaskOf(m);
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Load(m, c.bytes, &error)) << c.name << " " << c.bytes.size();
    EXPECT_FALSE(error.empty()) << c.name;
    // Stops at the first change, since later cases compare against the same `before` mask.
    ASSERT_EQ(MaskOf(m), before) << c.name;
  }
  // The undamaged file loads, which shows that the refusals above come from the damage and not
  // from the file they were cut from.
  EXPECT_TRUE(Load(m, good));
}

TEST_F(FreezeMaskTest, SmallerStoredGridIsInterpolatedAndKeepsTheCorners) {
  PolyMesh& m = Sheet(kLarge);
  const FaceRecord& r = m.FaceRecords[4];
  // Both sides must exceed the stored 4, otherwise the load would not enlarge the grid.
  ASSERT_GT(r.GridW, 4);
  ASSERT_GT(r.GridH, 4);
  ASSERT_TRUE(Load(m, AllFreeExcept(m, 4, Grid(4, 4, [](int x, int y) { return float(x + 4 * y) / 15.0f; }))));
  const int32_t w = r.GridW, h = r.GridH;
  // The four corners of the stored grid hold 0, 3/15, 12/15 and 15/15, and they must arrive
  // unchanged at the face's corner samples.
  EXPECT_FLOAT_EQ(SampleFreeze(m, 4, 0), 0.0f);
  EXPECT_FLOAT_EQ(SampleFreeze(m, 4, w - 1), 3.0f / 15.0f);
  EXPECT_FLOAT_EQ(SampleFreeze(m, 4, (h - 1) * w), 12.0f / 15.0f);
  EXPECT_FLOAT_EQ(SampleFreeze(m, 4, h * w - 1), 1.0f);
  // The stored values are linear in x and y, so the bilinear resampling is exact everywhere inside.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Maps sample centres to stored-grid positions. On a face 8 wide, x = 3 gives 3.5 / 8 * 4 -
      // 0.5 = 1.25, while x = 0 gives -0.25 and is clamped to 0, which is why the corners keep
      // their values.
      const float fx = std::clamp((x + 0.5f) / w * 4 - 0.5f, 0.0f, 3.0f);
      const float fy = std::clamp((y + 0.5f) / h * 4 - 0.5f, 0.0f, 3.0f);
      ASSERT_NEAR(SampleFreeze(m, 4, y * w + x), (fx + 4 * fy) / 15.0f, 1e-5f) << x << "," << y;
    }
}

TEST_F(FreezeMaskTest, LargeAndOneWideStoredGridsAreResampled) {
  PolyMesh& m = Sheet(kLarge);
  const FaceRecord& r = m.FaceRecords[4];
  const int32_t w = r.GridW, h = r.GridH;
  // 64 x 128 values: more than the 4096 a fixed buffer would hold.
  ASSERT_TRUE(Load(m, AllFreeExcept(m, 4, Grid(64, 128, [](int x, int) { return x < 32 ? 0.0f : 1.0f; }))));
  // The step lies between columns 31 and 32, far from both ends. On a face 8 wide, the first
  // sample falls at column 3.5 and the last at 59.5, so each blends only equal values.
  EXPECT_EQ(SampleFreeze(m, 4, 0), 0.0f);
  EXPECT_EQ(SampleFreeze(m, 4, w - 1), 1.0f);
  // One column: constant along x, following the stored rows along y.
  ASSERT_TRUE(Load(m, AllFreeExcept(m, 4, Grid(1, 2, [](int, int y) { return float(y); }))));
  // With a single column there is no second one to blend with, so each sample must equal the first
  // of its row.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 1; x < w; ++x) ASSERT_EQ(SampleFreeze(m, 4, y * w + x), SampleFreeze(m, 4, y * w));
  EXPECT_EQ(SampleFreeze(m, 4, 0), 0.0f);
  EXPECT_EQ(SampleFreeze(m, 4, (h - 1) * w), 1.0f);
  // One row.
  ASSERT_TRUE(Load(m, AllFreeExcept(m, 4, Grid(2, 1, [](int x, int) { return float(x); }))));
  for (int32_t y = 1; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) ASSERT_EQ(SampleFreeze(m, 4, y * w + x), SampleFreeze(m, 4, x));
  EXPECT_EQ(SampleFreeze(m, 4, w - 1), 1.0f);
}

// The reader must still step over the two size bytes and nine floats of face 2. If it did not, it
// would take one of them for the code of face 3, which is expected to come out frozen.
TEST_F(FreezeMaskTest, MixedBlockOfAFaceWithoutSamplesIsSkipped) {
  PolyMesh& m = Sheet(kSmall);
  SurfaceSample* kept = m.FaceRecords[2].Samples;
  m.FaceRecords[2].Samples = nullptr;
  std::string body;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
    body += f == 2 ? Grid(3, 3, [](int, int) { return 1.0f; }) : (f == 3 ? std::string("\x02") : std::string("\x01"));
  const bool loaded = Load(m, File(m, body));
  // Restored before the assertion, because a failing ASSERT leaves the test at once.
  m.FaceRecords[2].Samples = kept;
  ASSERT_TRUE(loaded);
  for (int32_t j = 0; j < m.FaceRecords[3].GridW * m.FaceRecords[3].GridH; ++j)
    ASSERT_EQ(SampleFreeze(m, 3, j), 1.0f);
  EXPECT_EQ(SampleFreeze(m, 2, 0), 0.0f);
}

// Width and height are stored as one byte each, so 255 is the largest side a stored grid can have
// and 300 cannot be written.
TEST_F(FreezeMaskTest, GridOverTheByteSizeIsNotSaved) {
  PolyMesh& m = Sheet(kSmall);
  FaceRecord& r = m.FaceRecords[0];
  SurfaceSample* kept = r.Samples;
  const int32_t keptW = r.GridW, keptH = r.GridH;
  std::vector<SurfaceSample> wide(300 * 2);
  // Takes the face's own values out, so that it counts as free during the first write and they can
  // be put back at the end.
  float* keptFreeze = m.FreezeValues.Take(0);
  r.Samples = wide.data();
  r.GridW = 300;
  r.GridH = 2;
  // A wide face that is all free still fits: its size is not stored.
  MemoryBinStream allFree;
  EXPECT_TRUE(WriteFreezeMaskFile(allFree, m, nullptr));
  float* wideFreeze = new float[300 * 2]();
  // One value that differs makes the face mixed, which forces a stored grid and with it the size
  // that does not fit.
  wideFreeze[7] = 0.5f;
  m.FreezeValues.Put(0, wideFreeze);
  MemoryBinStream out;
  std::string error;
  EXPECT_FALSE(WriteFreezeMaskFile(out, m, &error));
  // The refusal must come before the first byte is written, header included.
  EXPECT_EQ(out.Size(), 0);
  EXPECT_NE(error.find("300"), std::string::npos) << error;
  m.FreezeValues.Put(0, keptFreeze);
  // `wide` is destroyed at the end of the test, so the face must not keep pointing at it.
  r.Samples = kept;
  r.GridW = keptW;
  r.GridH = keptH;
}

// A condition of 0 freezes fully and 1 leaves the sample free: the mask a whole-model command sets
// is 1 minus the condition. Ctrl turns the result round, as with mode 3 on the pen colour, which
// goes from 1 to 0.
TEST_F(FreezeMaskTest, ConditionTableOfModesAndCtrl) {
  PolyMesh& m = Sheet(kLarge);
  const FaceRecord& r = m.FaceRecords[4];
  const int32_t x = r.GridW / 2, y = r.GridH / 2;
  StrokeTarget t = mask_test::SampleTarget(m, 4, x, y);
  PrimaryColor = Vector4D(0.2f, 0.4f, 0.6f, 1.0f);
  // The components of PrimaryColor times 255: 0.2 gives 51 in byte 0, 0.4 gives 102 in byte 1 and
  // 0.6 gives 153 in byte 2.
  const uint32_t penColour = 0xFF000000u | (153u << 16) | (102u << 8) | 51u;  // byte 0 blue .. byte 2 red
  struct Case {
    int mode;
    bool ctrl;
    int sample;  // 0 level, 1 raised, 2 colour of the pen, 3 black
    float expected;
  };
  const Case cases[] = {
      {0, false, 0, 0.0f}, {0, true, 0, 1.0f},
      {1, false, 0, 0.5f}, {2, false, 0, 0.5f},
      {3, false, 2, 1.0f}, {3, true, 2, 0.0f}, {3, false, 3, 0.0f},
      {4, false, 2, 0.0f}, {4, false, 3, 1.0f}, {4, true, 3, 0.0f},
  };
  // t.Sample points into the model, so each case starts by copying this back; otherwise a colour
  // set for one row would leak into the next.
  const SurfaceSample original = *t.Sample;
  for (const Case& c : cases) {
    *t.Sample = original;
    FreezeMode = c.mode;
    FreezeCtrlState = c.ctrl;
    if (c.sample == 2) t.Sample->Color = penColour;
    if (c.sample == 3) t.Sample->Color = 0xFF000000u;
    EXPECT_NEAR(FreezeCondition(m, t), c.expected, 1e-5f) << "mode " << c.mode << " ctrl " << c.ctrl << " sample " << c.sample;
  }
  // A raised sample: the top mode freezes it more (below 0.5), the bottom mode less.
  *t.Sample = original;
  // Only this sample moves along its normal. Its neighbours stay, so it stands out from them.
  t.Sample->Pos += t.Sample->Normal * 0.01f;
  FreezeCtrlState = false;
  FreezeMode = 1;
  const float top = FreezeCondition(m, t);
  FreezeMode = 2;
  const float bottom = FreezeCondition(m, t);
  EXPECT_LT(top, 0.5f);
  EXPECT_GT(bottom, 0.5f);
  // The two height modes mirror each other around 0.5, the value of a level sample.
  EXPECT_NEAR(top + bottom, 1.0f, 1e-5f);
  *t.Sample = original;
}

TEST_F(FreezeMaskTest, CoincidingNeighboursGiveALevelSample) {
  PolyMesh& m = Sheet(kLarge);
  FaceRecord& r = m.FaceRecords[4];
  // All distances between neighbours become 0, so a height divided by such a distance would be
  // NaN. The exact comparison with 0.5 fails on NaN.
  for (int32_t j = 0; j < r.GridW * r.GridH; ++j) r.Samples[j].Pos = Vector3D(1, 1, 1);
  FreezeMode = 1;
  StrokeTarget t = mask_test::SampleTarget(m, 4, r.GridW / 2, r.GridH / 2);
  EXPECT_EQ(FreezeCondition(m, t), 0.5f);
}

TEST_F(FreezeMaskTest, FreezeTexelRaisesAndCtrlLowersOnly) {
  PolyMesh& m = Sheet(kSmall);
  StrokeTarget t = mask_test::SampleTarget(m, 0, 0, 0);
  struct Case {
    bool ctrl;
    float before, u, weight, after;
  };
  const Case cases[] = {
      {false, 0.0f, 0.0f, 0.5f, 0.5f},   // freezes towards the pen weight
      {false, 0.8f, 0.0f, 0.5f, 0.8f},   // never lowers
      {false, 0.0f, 0.95f, 1.0f, 0.3f},  // the rim: 6 (1 - r)
      {false, 0.2f, 1.5f, 1.0f, 0.2f},   // beyond the rim nothing changes
      {true, 1.0f, 0.0f, 0.25f, 0.75f},  // unfreezes towards 1 - weight
      {true, 0.1f, 0.0f, 0.25f, 0.1f},   // never raises
      {true, 0.7f, 1.5f, 1.0f, 0.7f},
  };
  // Mode 0 attaches no condition to the surface, so only the pen position and the weight decide
  // the results.
  FreezeMode = 0;
  for (const Case& c : cases) {
    FreezeCtrlState = c.ctrl;
    SetTargetFreeze(m, t, c.before);
    t.PenU = c.u;
    t.PenV = 0;
    // The weight is the last argument divided by the one before it, so 2 * 0.5 over 2 gives 0.5.
    // PenV is 0, which makes PenU the distance r from the pen centre; at 0.95 the rim factor is 6
    // * 0.05 = 0.3.
    EXPECT_EQ(FreezeTexel(1.0f, &t, 2.0f, 2.0f * c.weight), 0.0f);
    EXPECT_NEAR(TargetFreeze(t), c.after, 1e-5f) << c.ctrl << " " << c.before << " " << c.u;
  }
}

TEST_F(FreezeMaskTest, SmoothingMovesTowardsTheDiagonalMean) {
  PolyMesh& m = Sheet(kLarge);
  FaceRecord& r = m.FaceRecords[4];
  // The middle of the face keeps all diagonal neighbours inside the same grid, so their indexes
  // need no crossing to another face.
  const int32_t x = r.GridW / 2, y = r.GridH / 2;
  StrokeTarget t = mask_test::SampleTarget(m, 4, x, y);
  for (int dy = -1; dy <= 1; dy += 2)
    for (int dx = -1; dx <= 1; dx += 2) SetSampleFreeze(m, 4, (y + dy) * r.GridW + x + dx, 1.0f);
  SetTargetFreeze(m, t, 0.0f);
  FREEZE_SMOOTH = 1.0f;
  SmoothFreezeTexel(1.0f, &t, 0.0f, 0.0f);
  // The diagonal neighbours are all 1, and full smoothing moves the sample from 0 half way to
  // them. With a strength of 0 the second call must leave it there.
  EXPECT_FLOAT_EQ(TargetFreeze(t), 0.5f);
  FREEZE_SMOOTH = 0.0f;
  SmoothFreezeTexel(1.0f, &t, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(TargetFreeze(t), 0.5f);
}

TEST_F(FreezeMaskTest, EveryWholeModelCommandWritesTheMaskFirst) {
  PolyMesh& m = Sheet(kSmall);
  struct Command {
    const char* name;
    void (*run)(PolyMesh&);
  };
  // The lambdas give the commands one signature, and the blur its strength.
  const Command commands[] = {
      {"condition", [](PolyMesh& p) { FreezeByCondition(p); }},
      {"unfreeze", [](PolyMesh& p) { UnfreezeAll(p); }},
      {"invert", [](PolyMesh& p) { InvertFreeze(p); }},
      {"blur", [](PolyMesh& p) { FilterFreeze(p, 1.0f); }},
  };
  for (const Command& c : commands) {
    // Set again for each command, so every one starts with face 3 frozen and the others free.
    SetFaceMask(m, 3, 1.0f);
    const int32_t before = UndoCounter;
    // Built before the command runs, because the record must hold the mask as it was: the tag,
    // then one byte per sample, 0xFF for 1 and 0 for 0.
    std::string expected = U32(kUndoTagFreeze);
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
      expected += std::string(size_t(m.FaceRecords[f].GridW * m.FaceRecords[f].GridH), f == 3 ? '\xFF' : '\0');
    c.run(m);
    ASSERT_EQ(UndoCounter, before + 1) << c.name;
    EXPECT_EQ(Records().back(), expected) << c.name;
    // Undoing must bring back the old mask; 0 and 1 survive the storage as bytes exactly.
    PopUndo();
    EXPECT_EQ(SampleFreeze(m, 3, 0), 1.0f) << c.name;
    EXPECT_EQ(SampleFreeze(m, 0, 0), 0.0f) << c.name;
  }
}

TEST_F(FreezeMaskTest, UnfreezeAllOnAFreeModelMarksNothingDirty) {
  PolyMesh& m = Sheet(kSmall);
  // Without a device the model's drawing empties the dirty set: one face marked beforehand shows whether
  // anything was marked and drawn.
  auto dirtyCount = [&] {
    int n = 0;
    decltype(m.DirtyFaces)::Cursor c;
    m.DirtyFaces.FindAll(c);
    while (m.DirtyFaces.Next(c)) ++n;
    return n;
  };
  m.DirtyFaces.Clear();
  m.MarkFaceDirty(7);
  UnfreezeAll(m);
  // Still exactly the face marked by hand: marking others would raise the count, and drawing would
  // bring it to 0.
  EXPECT_EQ(dirtyCount(), 1);
  SetFaceMask(m, 2, 0.5f);
  UnfreezeAll(m);
  // Face 2 did change this time, so the model was drawn and the set emptied, face 7 included.
  EXPECT_EQ(dirtyCount(), 0);
  for (float v : MaskOf(m)) ASSERT_EQ(v, 0.0f);
}

TEST_F(FreezeMaskTest, InvertTwiceAndSharpenKeepZeroAndOne) {
  PolyMesh& m = Sheet(kSmall);
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) SetFaceMask(m, f, f % 2 ? 1.0f : 0.0f);
  // 0.25 becomes 0.75 and then 0.25 again without rounding, so the masks can be compared exactly.
  SetSampleFreeze(m, 4, 0, 0.25f);
  const std::vector<float> before = MaskOf(m);
  InvertFreeze(m);
  EXPECT_EQ(SampleFreeze(m, 1, 0), 0.0f);
  InvertFreeze(m);
  EXPECT_EQ(MaskOf(m), before);
  SetSampleFreeze(m, 4, 0, 0.0f);
  SetFaceMask(m, 4, 0.0f);
  // A negative amount sharpens. Where a frozen face meets a free one the values would be pushed
  // outside the range, so they must be clamped to 0 and 1.
  FilterFreeze(m, -0.5f);
  for (float v : MaskOf(m)) ASSERT_TRUE(v == 0.0f || v == 1.0f) << v;
  // A value between its neighbours' mean and itself moves away from the mean.
  FaceRecord& r = m.FaceRecords[4];
  SetFaceMask(m, 4, 0.4f);
  const int32_t c = (r.GridH / 2) * r.GridW + r.GridW / 2;
  // The neighbours are at 0.4, so sharpening has to push this 0.6 further up.
  SetSampleFreeze(m, 4, c, 0.6f);
  FilterFreeze(m, -0.5f);
  EXPECT_GT(SampleFreeze(m, 4, c), 0.6f);
}

TEST_F(FreezeMaskTest, WholeModelConditionUsesTheStrokeThresholds) {
  PolyMesh& m = Sheet(kSmall);
  // Every sample 30 colour steps from the pen colour: inside the stroke's threshold (1 - 0.8) x 256.
  PrimaryColor = Vector4D(0, 0, 0, 1);
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    FaceRecord& r = m.FaceRecords[f];
    for (int32_t j = 0; j < r.GridW * r.GridH; ++j) r.Samples[j].Color = 0xFF00001Eu;
  }
  FreezeMode = 3;
  FREEZE_DIFF = 0.8f;
  // The command must work the threshold out anew from FREEZE_DIFF: (1 - 0.8) * 256 = 51.2. The
  // distance of 30 is below that, so the samples count as pen-coloured and stay free; against a
  // raw 0.8 they would be frozen.
  FreezeColorThreshold = 0.8f;  // as a raw value would be
  FreezeByCondition(m);
  EXPECT_NEAR(FreezeColorThreshold, 51.2f, 1e-4f);
  EXPECT_NEAR(FreezeHeightSlope, 80.0f, 1e-4f);
  for (float v : MaskOf(m)) ASSERT_EQ(v, 0.0f);
}

}  // namespace
