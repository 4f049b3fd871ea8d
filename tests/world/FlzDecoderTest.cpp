/*
 * Checks the FLZ decoder against hand-assembled bit streams, damaged streams and its own encoder.
 * The golden and fault suites feed payload tables through Decode, which also guards the bytes
 * behind the output, while the last two tests call FlzDecode directly on what FlzEncode made. A
 * payload is a flags byte, an optional table offset, then bits read from the high end: 0 starts a
 * literal, 1 starts a numbered command. The caller states the output size, and a stream that
 * cannot fill exactly that many bytes must be reported as a failure.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "world/FlzDecoder.h"
#include "sprites/SpritePackageWriter.h"

namespace {

std::string Decode(const Bytes& in, uint32_t size, bool* ok) {
  // Three bytes of 0xEE follow the requested size, so a copy loop that writes in larger steps and
  // overshoots shows up in the check below.
  std::string out(size + 3, '\xEE');
  *ok = FlzDecode(in.data(), reinterpret_cast<uint8_t*>(out.data()), uint32_t(in.size()), size);
  EXPECT_EQ(out.substr(size), "\xEE\xEE\xEE") << "the spare bytes are not touched";
  return out.substr(0, size);
}

struct Golden {
  const char* name;
  Bytes payload;
  uint32_t size;
  std::string expected;
};

// gtest finds this overload through the namespace of Golden, so it must stay beside the type;
// failures then print the case name instead of raw bytes.
void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }

class FlzGoldenTest : public ::testing::TestWithParam<Golden> {};

TEST_P(FlzGoldenTest, DecodesToTheKnownBytes) {
  bool ok = false;
  EXPECT_EQ(Decode(GetParam().payload, GetParam().size, &ok), GetParam().expected);
  EXPECT_TRUE(ok);
}

// Hand-assembled streams (flags 0, no table unless said).
Golden TableCase() {
  // flags 1, table offset 4 (table at byte 5), table: 2 entries 'x' 'y'; then the stream... the stream
  // starts at byte 5 as well, so the table is placed after it: offset counted from byte 1.
  FlzBits bits;
  bits.Put(0, 1);
  bits.Put(1, 8);  // literal index 1 -> 'y'
  bits.Put(0, 1);
  bits.Put(0, 8);  // index 0 -> 'x'
  // The stream must be finished before the offset is known. When its 18 bits are padded to 3
  // bytes, the table lands at byte 8 and the offset field holds 7.
  Bytes stream = bits.Finish();
  Bytes p{1, 0, 0, 0, 0};
  p.insert(p.end(), stream.begin(), stream.end());
  uint32_t tableAt = uint32_t(p.size());
  p[1] = uint8_t(tableAt - 1);
  // The leading 1 is the highest index, not the number of entries: it announces two.
  p.insert(p.end(), {1, 'x', 'y'});
  return {"TableOffsetFromByteOne", p, 2, "yx"};
}

Golden LiteralParams() {
  // 'A', then command 1 with A = 9 (base 1, width 0): two 0 bits give byte 1 each.
  FlzBits bits;
  bits.Put(0, 1);
  bits.Put('A', 8);
  bits.Put(1, 1);
  bits.Num(1, 4);
  bits.Num(9, 4);
  // With width 0 a literal has no value bits left, so its 0 marker alone produces the base.
  bits.Put(0, 1);
  bits.Put(0, 1);
  Bytes p{0};
  Bytes s = bits.Finish();
  p.insert(p.end(), s.begin(), s.end());
  return {"LiteralBaseOneWidthZero", p, 3, std::string("A\x01\x01", 3)};
}

Golden RepeatedHighPart() {
  // 300 literals, then a back-reference with explicit offset 300 (length 3), then command 0 with O = 2:
  // offset 2 * 128 + 2 = 258.
  std::string expected;
  FlzBits bits;
  for (int i = 0; i < 300; ++i) {
    bits.Put(0, 1);
    bits.Put(uint32_t(i * 7 + 3) & 0xFF, 8);
    expected += char((i * 7 + 3) & 0xFF);
  }
  bits.Put(1, 1);
  bits.Num(300, 4);  // C = 300: distance 300 - 6 + 3 = 297
  bits.Num(0, 2);
  // The size grows with each append, so the fixed distance walks forward: it copies bytes 3, 4 and
  // 5 of the output.
  for (int k = 0; k < 3; ++k) expected += expected[expected.size() - 297];
  bits.Put(1, 1);
  bits.Num(0, 4);  // C = 0
  bits.Num(1, 2);  // L = 1: length 4
  // The high part is 300 / 128 = 2, kept from the previous reference. Losing it would leave offset
  // 2 and no usable distance.
  bits.Num(2, 3);  // O = 2: offset 258, distance 258 - 6 + 4 = 256
  for (int k = 0; k < 4; ++k) expected += expected[expected.size() - 256];
  Bytes p{0};
  Bytes s = bits.Finish();
  p.insert(p.end(), s.begin(), s.end());
  return {"CommandZeroReusesTheHighPart", p, uint32_t(expected.size()), expected};
}

// In the raw bytes a number is a bit count followed by the bits below its top one. BackReference
// ends in 1, 0011 10, 01: C = 6 and L = 1, so length 4 and distance 6 - 6 + 4 = 4. A run copies
// its number plus one, so 0 gives one more byte.
INSTANTIATE_TEST_SUITE_P(
    Streams, FlzGoldenTest,
    ::testing::Values(Golden{"SingleLiteral", {0x00, 0x20, 0x80}, 1, "A"},
                      Golden{"RunRepeatsTheLastByteOnce", {0x00, 0x20, 0xCD, 0x00}, 2, "AA"},
                      Golden{"BackReference", {0x00, 0x20, 0x90, 0x88, 0x64, 0x49, 0xC8}, 8, "ABCDABCD"},
                      TableCase(), LiteralParams(), RepeatedHighPart()),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FlzDecoder, CommandTwoLengthWidthFollowsFlagsBitTwo) {
  // 'A', command 2, then command 5 (run) with the length bits 010 / 01 + 0.
  auto make = [](uint8_t flags) {
    FlzBits bits;
    bits.Put(0, 1);
    bits.Put('A', 8);
    bits.Put(1, 1);
    bits.Num(2, 4);
    bits.Put(1, 1);
    bits.Num(5, 4);
    bits.Put(0b010, 3);  // width 3: v = 2 -> 2 + next bit (0) = 2; width 2: v = 1 -> 1, then '0' is a literal bit
    bits.Put(0b0100'0010, 8);
    Bytes p{flags};
    Bytes s = bits.Finish();
    p.insert(p.end(), s.begin(), s.end());
    return p;
  };
  bool ok = false;
  // The same bits serve both calls, so only the flags byte can explain the different run lengths.
  // The requested size ends decoding, which leaves the surplus bits unread.
  EXPECT_EQ(Decode(make(4), 4, &ok), "AAAA");  // run of 3 more
  EXPECT_TRUE(ok);
  EXPECT_EQ(Decode(make(0), 3, &ok), "AAA");  // run of 2 more
  EXPECT_TRUE(ok);
}

struct Fault {
  const char* name;
  Bytes payload;
  uint32_t size;
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class FlzFaultTest : public ::testing::TestWithParam<Fault> {};

TEST_P(FlzFaultTest, IsReportedAsFailure) {
  // Starts as the opposite of the expected answer, so the test cannot pass on the initial value.
  bool ok = true;
  Decode(GetParam().payload, GetParam().size, &ok);
  EXPECT_FALSE(ok);
}

// Takes a plain function pointer, so the lambdas passed in must not capture anything.
Bytes Stream(void (*build)(FlzBits&), uint8_t flags = 0) {
  FlzBits b;
  build(b);
  Bytes p{flags};
  Bytes s = b.Finish();
  p.insert(p.end(), s.begin(), s.end());
  return p;
}

// Sizes are chosen so that only the named fault can trigger: the run before any output asks for
// exactly the one byte it would write, and StepPassesTheEnd has 4 bytes out when a copy of 4 meets
// a size of 6.
INSTANTIATE_TEST_SUITE_P(
    Faults, FlzFaultTest,
    ::testing::Values(
        Fault{"StreamEndsEarly", {0x00, 0x20, 0x80}, 2},
        Fault{"RunBeforeAnyOutput", Stream([](FlzBits& b) { b.Put(1, 1); b.Num(5, 4); b.Num(0, 2); }), 1},
        Fault{"StepPassesTheEnd", {0x00, 0x20, 0x90, 0x88, 0x64, 0x49, 0xC8}, 6},
        Fault{"ReferenceBeforeTheStart",
              Stream([](FlzBits& b) {
                b.Put(0, 1); b.Put('A', 8);
                b.Put(1, 1); b.Num(20, 4); b.Num(0, 2);  // distance 17 with 1 byte out
              }),
              4},
        Fault{"DistanceBelowFour",
              Stream([](FlzBits& b) {
                for (int i = 0; i < 8; ++i) { b.Put(0, 1); b.Put('a' + i, 8); }
                // C = 6 with length 3 gives 6 - 6 + 3. Eight bytes are already out and 8 + 3 = 11
                // is the size, so neither the start nor the end check can be the cause.
                b.Put(1, 1); b.Num(6, 4); b.Num(0, 2);  // distance 3
              }),
              11},
        Fault{"LiteralOutsideTable", {1, 5, 0, 0, 0, 0x01, 0x00, 1, 'x', 'y'}, 1},
        Fault{"TableOffsetOutsidePayload", {1, 200, 0, 0, 0, 0x00}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FlzDecoder, EncoderRoundTrips) {
  // The fixed seed gives the same inputs on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::vector<Bytes> inputs;
  inputs.push_back(Bytes{});
  inputs.push_back(Bytes{42});
  inputs.push_back(Bytes(5000, 'z'));
  Bytes text;
  // A 20-byte period with one byte raised by one every 977 bytes, which breaks up the long
  // matches.
  for (int i = 0; i < 20000; ++i) text.push_back(uint8_t("the quick brown fox "[i % 20] + (i % 977 == 0)));
  inputs.push_back(text);
  Bytes noise(65536);
  for (auto& b : noise) b = uint8_t(rng());
  inputs.push_back(noise);
  Bytes mixed;
  for (int i = 0; i < 30000; ++i)
    mixed.push_back(uint8_t(rng() % 4 == 0 ? rng() : mixed.empty() ? 1 : mixed[mixed.size() / 2]));
  inputs.push_back(mixed);
  for (const Bytes& in : inputs) {
    Bytes packed = FlzEncode(in.data(), in.size());
    // The extra bytes also give the empty input a real output buffer.
    Bytes out(in.size() + 3);
    ASSERT_TRUE(FlzDecode(packed.data(), out.data(), uint32_t(packed.size()), uint32_t(in.size()))) << in.size();
    out.resize(in.size());
    EXPECT_EQ(out, in);
  }
}

TEST(FlzDecoder, CutPayloadFailsInsteadOfReadingPastIt) {
  Bytes in(3000);
  for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 31 % 251);
  Bytes packed = FlzEncode(in.data(), in.size());
  Bytes out(in.size() + 3);
  // The cuts drop the last byte, drop half, and keep just the flags byte. Each goes into a vector
  // of its own length, so a read past the end leaves the allocation rather than finding the
  // remaining payload.
  for (size_t cut : {packed.size() - 1, packed.size() / 2, size_t(1)}) {
    Bytes shorter(packed.begin(), packed.begin() + long(cut));
    EXPECT_FALSE(FlzDecode(shorter.data(), out.data(), uint32_t(shorter.size()), uint32_t(in.size()))) << cut;
  }
}

}  // namespace
