// Keyframe curves and ramps: key search, evaluation at and between keys, insertion order, the text forms
// the editors exchange and the records, with hostile records refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine_base/kStream.h"
#include "scene/AnimationCurve.h"
#include "scene/Ramp.h"

namespace {

// Checks keyframe curves and ramps from the bottom up: the key search first, then evaluation and
// insertion, then the binary and text forms. Most expected values are small enough to work out by
// hand from the keys added just above them. Record tests feed either bytes written out in the test
// or the output of Serialize back into Unserialize. Refusal tests add a key beforehand, so that
// they can also check what a failed read leaves behind.
TEST(FindKeyIndexTest, LastKeyAtOrBeforeTheTime) {
  const float times[] = {1, 2, 3};
  const struct {
    float t;
    // The answer is -1 before the first key, and the last index from the last key onwards; a time
    // equal to a key selects that key, so 2 gives 1.
    int expected;
  } cases[] = {{0.5f, -1}, {1, 0}, {1.5f, 0}, {2, 1}, {2.5f, 1}, {3, 2}, {7, 2}};
  for (const auto& c : cases) EXPECT_EQ(FindKeyIndex(c.t, times, 3), c.expected) << c.t;
  EXPECT_EQ(FindKeyIndex(1, nullptr, 0), -1);
}

TEST(FloatCurveTest, EvaluatesHeldAtTheEndsAndLinearBetween) {
  FloatCurve empty;
  EXPECT_EQ(empty.Eval(5), 0.0f);
  EXPECT_EQ(empty.GetLastKeyTime(), 0.0f);
  FloatCurve c;
  c.AddKey(0, 0.0f);
  c.AddKey(10, 5.0f);
  EXPECT_EQ(c.Eval(-3), 0.0f);
  // Four tenths of the way from 0 to 5 is 2.
  EXPECT_FLOAT_EQ(c.Eval(4), 2.0f);
  EXPECT_EQ(c.Eval(10), 5.0f);
  EXPECT_EQ(c.Eval(25), 5.0f);
  EXPECT_EQ(c.GetMinValue(), 0.0f);
  EXPECT_EQ(c.GetMaxValue(), 5.0f);
}

TEST(FloatCurveTest, AddKeyKeepsOrderAndNeverMerges) {
  FloatCurve c;
  c.AddKey(5, 1);
  c.AddKey(2, 2);  // before the first: front
  c.AddKey(5, 3);  // equal time: right after the existing key
  c.AddKey(3, 4);
  EXPECT_EQ(c.Times, (std::vector<float>{2, 3, 5, 5}));
  EXPECT_EQ(c.Values, (std::vector<float>{2, 4, 1, 3}));
}

TEST(QuatCurveTest, EmptyIsIdentityAndOppositeKeysBecomeEqual) {
  QuatCurve c;
  const Quaternion id = c.Eval(3);
  EXPECT_EQ(id.s, 1.0f);
  const Quaternion q(0.5f, 0.5f, 0.5f, 0.5f);
  c.AddKey(0, q);
  // The negated quaternion is the same rotation, but a plain average of the two would be zero.
  // MakeContinuous flips the second key's signs, so x goes from -0.5 to 0.5 and the curve counts
  // as constant.
  c.AddKey(1, Quaternion(-0.5f, -0.5f, -0.5f, -0.5f));
  c.MakeContinuous();
  EXPECT_EQ(c.Values[1].x, 0.5f);
  const Quaternion mid = c.Eval(0.5f);
  EXPECT_NEAR(mid.x, 0.5f, 1e-6f);
  EXPECT_TRUE(c.IsConstant(1e-6f));
}

TEST(CurveRecordTest, RoundTripAndGoldenBytes) {
  FloatCurve c;
  c.Default = 1.0f;
  c.AddKey(0, 2.0f);
  MemOutStream out(256);
  c.Serialize(out);
  // Little-endian layout: the default 1.0, a count of 1 with time 0, then a second count of 1 with
  // value 2.0, making 20 bytes.
  const unsigned char golden[] = {0x00, 0x00, 0x80, 0x3F, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x00, 0x00, 0x00, 0x40};
  ASSERT_EQ(out.GetTotalBytesWritten(), static_cast<int32_t>(sizeof golden));
  EXPECT_EQ(std::memcmp(MemOutStream::s_pBuf, golden, sizeof golden), 0);
  // Reads the literal bytes, not the writer's buffer, so an error made alike in writing and
  // reading would still show.
  MemInStream in(golden, sizeof golden);
  FloatCurve back;
  ASSERT_TRUE(back.Unserialize(in));
  EXPECT_EQ(back.Default, 1.0f);
  EXPECT_EQ(back.Values, c.Values);
}

TEST(CurveRecordTest, HugeCountInAShortRecordIsRefused) {
  // After the default comes a count of 0x7FFFFFFF with only four bytes behind it, far fewer than
  // that many times need.
  const unsigned char bytes[] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0};
  MemInStream in(bytes, sizeof bytes);
  FloatCurve c;
  c.AddKey(1, 1);
  EXPECT_FALSE(c.Unserialize(in));
  // The key added before the failed read is still there.
  EXPECT_EQ(c.GetNKeys(), 1);
}

TEST(CurveRecordTest, CountsThatDifferKeepTheSmallerOfBoth) {
  // Default 0, three times, two values: two keys.
  const unsigned char bytes[] = {0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40,
                                 2, 0, 0, 0, 0, 0, 0x20, 0x41, 0, 0, 0xA0, 0x41};
  MemInStream in(bytes, sizeof bytes);
  FloatCurve c;
  ASSERT_TRUE(c.Unserialize(in));
  EXPECT_EQ(c.Times, (std::vector<float>{0, 1}));
  EXPECT_EQ(c.Values, (std::vector<float>{10, 20}));
  EXPECT_FLOAT_EQ(c.Eval(0.5f), 15.0f);
}

TEST(AlphaRampTest, DefaultsInterpolationAndKeys) {
  AlphaRamp r;
  EXPECT_FLOAT_EQ(r.GetValue(0.25f), 0.75f);
  EXPECT_EQ(r.GetValue(-1), 1.0f);
  EXPECT_EQ(r.GetValue(2), 0.0f);
  EXPECT_EQ(r.AddKey(0.5f, 0.2f), 1);
  // Unlike a FloatCurve, a ramp replaces the value of a key at an equal time: the index is 1 again
  // and the count stays 3.
  EXPECT_EQ(r.AddKey(0.5f, 0.4f), 1);
  EXPECT_EQ(r.Count, 3);
  EXPECT_EQ(r.Values[1], 0.4f);
  EXPECT_EQ(r.AddKey(1.5f, 0), -1);
  EXPECT_EQ(r.AddKey(-0.1f, 0), -1);
  // Each pass must add a new time below 1. A time past the end is refused, and the loop would then
  // never reach the capacity.
  for (int i = 0; r.Count < kRampCapacity; ++i) r.AddKey(0.6f + 0.01f * static_cast<float>(i), 0.5f);
  // The time 0.2 is in range and unused, so the refusal comes from the ramp being full.
  EXPECT_EQ(r.AddKey(0.2f, 0.5f), -1);
  EXPECT_EQ(r.Count, kRampCapacity);
}

TEST(AlphaRampTest, EndKeysAreNeverDeleted) {
  AlphaRamp r;
  r.AddKey(0.5f, 0.2f);
  EXPECT_FALSE(AlphaRampDeleteKey(r, 0));
  EXPECT_FALSE(AlphaRampDeleteKey(r, 2));
  EXPECT_TRUE(AlphaRampDeleteKey(r, 1));
  EXPECT_EQ(r.Count, 2);
  EXPECT_EQ(r.Times[1], 1.0f);
}

TEST(RampTextTest, RoundTripsOfBothForms) {
  AlphaRamp a;
  a.AddKey(0.5f, 0.25f);
  char text[1024];
  ASSERT_TRUE(a.ToString(text, sizeof text));
  // Numbers are printed with six decimals; 0.25 survives this exactly, which allows the exact
  // comparison after reading back.
  EXPECT_STREQ(text, "{0.000000,1.000000},{0.500000,0.250000},{1.000000,0.000000}");
  AlphaRamp a2;
  ASSERT_TRUE(a2.FromString(text));
  EXPECT_EQ(a2.Count, 3);
  EXPECT_EQ(a2.Values[1], 0.25f);

  ColorRamp c;
  c.AddKeyARGB(0.5f, 0x80FF8000);
  ASSERT_TRUE(c.ToString(text, sizeof text));
  EXPECT_STREQ(text, "{0.000000,FFFFFFFF},{0.500000,80FF8000},{1.000000,FF000000}");
  ColorRamp c2;
  ASSERT_TRUE(c2.FromString(text));
  EXPECT_EQ(c2.Count, 3);
  EXPECT_EQ(c2.GetKeyARGB(1), 0x80FF8000u);
}

TEST(RampTextTest, MalformedTextsKeepTheDefaults) {
  // In turn: no braces, no second number, no closing brace.
  const char* bad[] = {"0.5,1", "{0.5}", "{0.5,0.2"};
  for (const char* t : bad) {
    AlphaRamp a;
    a.AddKey(0.5f, 0.5f);
    EXPECT_FALSE(a.FromString(t)) << t;
    EXPECT_GE(a.Count, 2);
  }
  AlphaRamp a;
  // Empty text is accepted, unlike the malformed ones, and leaves the two default keys.
  EXPECT_TRUE(a.FromString(""));
  EXPECT_EQ(a.Count, 2);
}

TEST(ColorRampTest, HalfwayGreyAndRecordRoundTrip) {
  ColorRamp c;
  // Halfway from white to black is 127.5 per channel, cut down to 7F where rounding up would give
  // 80; alpha is FF at both ends.
  EXPECT_EQ(c.GetColorARGB(0.5f), 0xFF7F7F7Fu);
  c.AddKeyARGB(0.25f, 0x40102030);
  MemOutStream out(256);
  c.Serialize(out);
  // No buffer is passed here: the test relies on this stream reading what was just serialized.
  MemInStream in;
  ColorRamp back;
  back.Reset();
  ASSERT_TRUE(back.Unserialize(in));
  ASSERT_EQ(back.Count, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(back.GetKeyARGB(i), c.GetKeyARGB(i));
}

TEST(ColorRampTest, RecordsWithImpossibleCountsAreRefused) {
  for (int32_t count : {1, 33, -5}) {
    unsigned char bytes[4];
    std::memcpy(bytes, &count, 4);
    MemInStream in(bytes, 4);
    ColorRamp c;
    c.AddKeyARGB(0.5f, 0xFF00FF00);
    EXPECT_FALSE(c.Unserialize(in)) << count;
    // The two end keys and the green one remain, so a refused count must not touch the ramp.
    EXPECT_EQ(c.Count, 3);
  }
}

TEST(ColorFormatRowBytesTest, BytesPerFormat) {
  // Format value and the bytes of 256 pixels: the block formats at their block sizes (DXT1 8 bytes per 16
  // pixels, DXT2 to DXT5 16), the floating-point formats at their channel widths.
  const struct {
    // For format 15, 256 pixels make 16 blocks of 8 bytes, which is 128; format 14 takes 16 bytes
    // per pixel, which is 4096.
    int format, bytes;
  } cases[] = {{0, 256},   {1, 512},   {2, 512},   {3, 1024},  {4, 512},   {5, 256},  {6, 768},
               {7, 1024},  {8, 512},   {9, 512},   {10, 1024}, {11, 2048}, {12, 1024}, {13, 2048},
               {14, 4096}, {15, 128},  {16, 256},  {17, 256},  {18, 256},  {19, 256}};
  for (const auto& c : cases) EXPECT_EQ(ColorFormatRowBytes(c.format, 256), c.bytes) << c.format;
}

}  // namespace
