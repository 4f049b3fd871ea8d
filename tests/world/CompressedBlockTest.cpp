/*
 * Packs byte vectors with the block codec or with the writers LzoBlock and FlzBlock, unpacks them
 * and compares the result with the input. Pack and Unpack copy the codec's buffers into Bytes and
 * free them, so the tests handle plain values. The layout relied on is a method byte, the packed
 * and unpacked sizes as 32-bit little-endian numbers, then the payload from offset 9. The helpers
 * ahead of the failure test take a block by value and return a spoiled copy, so one good block
 * serves several cases.
 */
#include <gtest/gtest.h>

#include <random>

#include "world/CompressedBlock.h"
#include "sprites/SpritePackageWriter.h"

namespace {

// A failed decode gives an empty result, and so does a valid empty block, so callers must look at
// ok to tell them apart.
Bytes Unpack(const Bytes& block, bool* ok) {
  uint8_t* out = nullptr;
  uint32_t size = 0;
  BlockCodec codec;
  *ok = DecompressBlock(codec, &out, &size, block.data(), uint32_t(block.size()));
  Bytes result;
  if (*ok) result.assign(out, out + size);
  FreeBlockData(out);
  return result;
}

Bytes Pack(const Bytes& in, int method) {
  BlockCodec codec;
  codec.method = method;
  uint8_t* out = nullptr;
  uint32_t size = 0;
  EXPECT_TRUE(CompressBlock(codec, &out, &size, in.data(), uint32_t(in.size())));
  Bytes block(out, out + size);
  FreeBlockData(out);
  return block;
}

// The fixed seed gives the same bytes on every run.
Bytes Random(size_t n) {
  std::mt19937 rng(3);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

class BlockRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(BlockRoundTrip, EmptyTextAndIncompressibleDataComeBack) {
  Bytes text;
  // The phrase has 21 characters, so the index never reaches its terminating zero.
  for (int i = 0; i < 10000; ++i) text.push_back(uint8_t("sprites and surfaces "[i % 21]));
  for (const Bytes& in : {Bytes{}, text, Random(65536)}) {
    Bytes block = Pack(in, GetParam());
    ASSERT_GE(block.size(), 9u);
    EXPECT_EQ(block[0], GetParam());
    bool ok = false;
    EXPECT_EQ(Unpack(block, &ok), in);
    EXPECT_TRUE(ok) << in.size();
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, BlockRoundTrip, ::testing::Values(1, 3));

TEST(CompressedBlock, HeaderHoldsMethodAndBothSizes) {
  Bytes in(1000, 'q');
  Bytes block = Pack(in, 1);
  const uint32_t packed = uint32_t(block[1] | block[2] << 8 | block[3] << 16 | block[4] << 24);
  // For 1000, which is 0x3E8, bytes 5 to 8 hold E8 03 00 00.
  const uint32_t unpacked = uint32_t(block[5] | block[6] << 8 | block[7] << 16 | block[8] << 24);
  EXPECT_EQ(packed + 9, block.size());
  EXPECT_EQ(unpacked, 1000u);
}

TEST(CompressedBlock, MethodsTwoAndThreeDecodeAlike) {
  Bytes in;
  for (int i = 0; i < 5000; ++i) in.push_back(uint8_t(i % 37));
  bool ok2 = false, ok3 = false;
  Bytes two = Unpack(LzoBlock(in.data(), in.size(), 2), &ok2);
  Bytes three = Unpack(LzoBlock(in.data(), in.size(), 3), &ok3);
  EXPECT_TRUE(ok2 && ok3);
  EXPECT_EQ(two, in);
  EXPECT_EQ(three, in);
}

TEST(CompressedBlock, FlzPayloadDecodes) {
  Bytes in;
  // Runs of three equal bytes, in a pattern that repeats every 600 bytes.
  for (int i = 0; i < 4000; ++i) in.push_back(uint8_t((i / 3) % 200));
  bool ok = false;
  EXPECT_EQ(Unpack(FlzBlock(in.data(), in.size()), &ok), in);
  EXPECT_TRUE(ok);
}

Bytes Cut(Bytes b) {
  // The header keeps claiming the whole payload while the input ends early.
  b.resize(b.size() - 10);
  return b;
}
Bytes CutClaimed(Bytes b) {
  // The header itself says the payload is shorter: the decoder runs out before the unpacked size.
  uint32_t packed = uint32_t(b.size() - 9) / 2;
  b.resize(9 + packed);
  // The top byte can be zero only while the halved payload stays below 2^24 bytes, which the small
  // blocks here do.
  b[1] = uint8_t(packed), b[2] = uint8_t(packed >> 8), b[3] = uint8_t(packed >> 16), b[4] = 0;
  return b;
}
// Starting at 20 leaves the header and the first 11 payload bytes intact, so the decoder gets
// going before it meets a changed byte.
Bytes Damaged(Bytes b) {
  for (size_t i = 20; i < b.size(); i += 7) b[i] ^= 0x5A;
  return b;
}
Bytes Method(Bytes b, uint8_t m) {
  b[0] = m;
  return b;
}
// Rewrites only the unpacked size: 3001, or 0xBB9, is stored as B9 0B 00 00.
Bytes Claim(Bytes b, uint32_t unpacked) {
  for (int i = 0; i < 4; ++i) b[5 + i] = uint8_t(unpacked >> (8 * i));
  return b;
}

TEST(CompressedBlock, BadBlocksFail) {
  Bytes in = Random(3000);
  for (size_t i = 0; i < in.size(); i += 3) in[i] = 'x';  // compressible enough for every method
  const Bytes bz = Pack(in, 1), lzo = Pack(in, 3), flz = FlzBlock(in.data(), in.size());
  struct Case {
    const char* name;
    Bytes block;
  } cases[] = {
      {"bzip2 cut", Cut(bz)},
      {"bzip2 claimed short", CutClaimed(bz)},
      {"bzip2 damaged", Damaged(bz)},
      {"bzip2 padded unpacked size", Claim(bz, 3001)},
      {"lzo cut", CutClaimed(lzo)},
      {"lzo damaged", Damaged(lzo)},
      {"lzo padded unpacked size", Claim(lzo, 3100)},
      {"flz cut", CutClaimed(flz)},
      {"flz padded unpacked size", Claim(flz, 3004)},
      {"unknown method 0", Method(bz, 0)},
      {"unknown method 5", Method(bz, 5)},
      {"absurd unpacked size", Claim(bz, 0xFFFFFFF0u)},
      {"header only", Bytes(bz.begin(), bz.begin() + 9)},
      {"short header", Bytes(bz.begin(), bz.begin() + 5)},
  };
  for (const Case& c : cases) {
    bool ok = true;
    Unpack(c.block, &ok);
    EXPECT_FALSE(ok) << c.name;
  }
}

TEST(CompressedBlock, ExportedFormsRoundTrip) {
  Bytes in(777, 'k');
  uint8_t* block = nullptr;
  uint32_t blockSize = 0;
  ASSERT_TRUE(CompressData(&block, &blockSize, in.data(), uint32_t(in.size())));
  uint8_t* out = nullptr;
  uint32_t outSize = 0;
  // No block length is passed here, so the extent has to come from the header.
  ASSERT_TRUE(DecompressData(&out, &outSize, block));
  EXPECT_EQ(Bytes(out, out + outSize), in);
  FreeBlockData(out);
  FreeBlockData(block);
}

}  // namespace
