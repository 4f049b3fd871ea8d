/*
 * Checks the reading and writing of layered PSD images at byte level. One hand-laid file of 135
 * bytes serves as the reference: the writer must produce it, the reader must accept it, and
 * damaged copies of it must be refused without touching the image. Other tests build layers from
 * colours or interleaved samples, write them to a scratch folder and read them back, checking
 * fields at offsets worked out from the record layout. The row decoder is also called directly on
 * short byte strings, apart from any file.
 */
#include "imagefiles/psd_Image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ImageTools.h"
#include "support/TestSupport.h"

using image_tools::ReadFile;
using image_tools::WriteFile;

namespace {

// Takes ints so that values above 127 can be listed without a narrowing error. Appending one char
// at a time keeps zero bytes, at which a plain C string would end.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += char(b);
  return s;
}

// Reads a big-endian 32-bit number. The uint8_t casts come first because a negative char would
// otherwise spread its sign over the higher bytes. The four bytes from `at` on must lie inside the
// string.
uint32_t BE32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint8_t(s[at + 3]);
}

// A 1 x 1 RGB image with one layer "A" of the colour 0x80FF0000, as the writer must lay it out.
const std::string kGolden = Bytes({
    '8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0,  // signature, version, reserved
    0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0, 3,     // channels, height, width, depth, mode
    0, 0, 0, 0, 0, 0, 0, 0,                       // colour data, image resources
    0, 0, 0, 92, 0, 0, 0, 88,                     // layer and mask length, layer information length
    0, 1,                                         // layer count
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1,  // top, left, bottom, right
    0, 4,                                            // channels
    0xFF, 0xFF, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 1, 0, 0, 0, 3, 0, 2, 0, 0, 0, 3,
    '8', 'B', 'I', 'M', 'n', 'o', 'r', 'm', 0xFF, 0, 0, 0,  // blend, opacity, clipping, flags, filler
    0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0,                    // extra length, mask, blending ranges
    1, 'A', 0, 0,                                           // name
    0, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0,               // alpha, red, green, blue channel data
    0, 0, 0, 0,                                             // end of the layers
    0, 0, 0xFF, 0xFF, 0xFF,                                 // white composite
});

class PsdImageTest : public ::testing::Test {
 protected:
  // Files go into a scratch folder of the test's own, so equal names in different tests do not
  // meet.
  testing_support::ScratchDir dir;
  std::string Path(const char* name) { return dir / name; }

  // Writes an image holding one layer made from colours and returns the file's bytes.
  std::string WriteOne(int w, int h, const std::vector<uint32_t>& argb, const char* name, int blend = 0,
                       bool locked = false, bool hidden = false) {
    // Each call overwrites one.psd, so a test that wants to read a file back has to do so before
    // its next call. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    psd_Image image;
    image.width = w;
    image.height = h;
    EXPECT_TRUE(image.AddLayerFromArgb(argb.data(), name));
    // Set after the layer is added, on the stored layer, because AddLayerFromArgb takes only
    // colours and a name.
    image.layers[0]->blendMode = blend;
    image.layers[0]->locked = locked;
    image.layers[0]->hidden = hidden;
    EXPECT_TRUE(image.Write(Path("one.psd").c_str()));
    return ReadFile(Path("one.psd"));
  }
};

TEST_F(PsdImageTest, WritesTheGoldenOneLayerFile) {
  psd_Image image;
  image.width = 1;
  image.height = 1;
  const uint32_t colour = 0x80FF0000u;
  ASSERT_TRUE(image.AddLayerFromArgb(&colour, "A"));
  ASSERT_TRUE(image.Write(Path("g.psd").c_str()));
  const std::string bytes = ReadFile(Path("g.psd"));
  // 26 bytes of header, 8 for two empty sections, 96 from the layer section's length to its end,
  // and 5 of composite. Checking the size first gives a clearer failure than comparing the whole
  // strings.
  ASSERT_EQ(bytes.size(), 135u);
  EXPECT_EQ(bytes, kGolden);
}

TEST_F(PsdImageTest, ReadsTheGoldenFile) {
  WriteFile(Path("g.psd"), kGolden);
  psd_Image image;
  ASSERT_TRUE(image.Read(Path("g.psd").c_str()));
  EXPECT_EQ(image.width, 1);
  EXPECT_EQ(image.height, 1);
  // The channel count in the header describes the composite, so it is 3 although the layer has 4
  // channels.
  EXPECT_EQ(image.channels, 3);
  EXPECT_EQ(image.depth, 8);
  EXPECT_EQ(image.colorMode, 3);
  ASSERT_EQ(image.layers.GetAmount(), 1);
  const psd_Layer& l = *image.layers[0];
  EXPECT_STREQ(l.name.c_str(), "A");
  EXPECT_EQ(l.channelCount, 4);
  EXPECT_EQ(l.opacity, 255);
  // The caller owns the returned array and frees it with delete[], hence the array form of
  // unique_ptr.
  std::unique_ptr<uint32_t[]> argb(image.GetLayerArgb(0));
  ASSERT_TRUE(argb);
  EXPECT_EQ(argb[0], 0x80FF0000u);
}

TEST_F(PsdImageTest, ColoursRoundTripWithTheirChannelLayout) {
  const int w = 5, h = 3;
  std::vector<uint32_t> argb(w * h);
  // Multiplication binds before the exclusive or, so each pixel gets a different mix in all four
  // bytes and swapped channels or pixels show up.
  for (int i = 0; i < w * h; ++i) argb[size_t(i)] = 0x01234567u * uint32_t(i + 1) ^ 0xA5C3F00Fu;
  const std::string bytes = WriteOne(w, h, argb, "Paint");
  // The four channel entries: ids -1, 0, 1, 2, each w x h + 2 bytes long; each channel's data begins
  // with compression code 0.
  const int16_t ids[4] = {-1, 0, 1, 2};
  for (int c = 0; c < 4; ++c) {
    // The layer record begins at 44; its rectangle and channel count take 18 bytes, and each
    // channel entry 6, an id of 2 and a length of 4. For 5 x 3 pixels the length is 15 + 2 = 17.
    const size_t at = 44 + 18 + 6 * size_t(c);
    EXPECT_EQ(int16_t(uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1])), ids[c]);
    EXPECT_EQ(BE32(bytes, at + 2), uint32_t(w * h + 2));
  }
  // After the channel entries come 12 bytes of blend data, the 4-byte extra length, 8 bytes for
  // empty mask and blending ranges, and the name: one length byte and 5 letters, padded from 6 to
  // 8. The channel data therefore starts at 118 and each channel takes 17 bytes.
  const size_t records = 44 + 18 + 24 + 12 + 4 + 8 + 8;  // the name "Paint" takes 8 bytes
  for (int c = 0; c < 4; ++c) {
    const size_t at = records + size_t(c) * (2 + w * h);
    EXPECT_EQ(bytes.substr(at, 2), Bytes({0, 0}));
  }
  psd_Image image;
  ASSERT_TRUE(image.Read(Path("one.psd").c_str()));
  ASSERT_EQ(image.layers.GetAmount(), 1);
  std::unique_ptr<uint32_t[]> back(image.GetLayerArgb(0));
  ASSERT_TRUE(back);
  EXPECT_EQ(std::vector<uint32_t>(back.get(), back.get() + w * h), argb);
}

TEST_F(PsdImageTest, NamesArePaddedToFourBytesAndCutAt255) {
  // The length byte counts towards the padding: "abc" fills 4 bytes, while "abcd" needs 5 and
  // takes 8. A name of 300 letters is cut to 255, the most one length byte can state, and fills
  // 256 bytes exactly.
  struct Case {
    std::string name;
    uint32_t extra;  // the extra data length: 8 plus the name's bytes
    std::string stored;
  } cases[] = {
      {"", 12, ""},
      {"abc", 12, "abc"},
      {"abcd", 16, "abcd"},
      {std::string(300, 'n'), 8 + 256, std::string(255, 'n')},
  };
  for (const Case& c : cases) {
    const std::string bytes = WriteOne(1, 1, {0xFF00FF00u}, c.name.c_str());
    const size_t extraAt = 44 + 18 + 24 + 12;
    EXPECT_EQ(BE32(bytes, extraAt), c.extra) << c.name.size();
    // Skips the 4-byte extra length and the two empty 4-byte fields to reach the name's length
    // byte.
    EXPECT_EQ(uint8_t(bytes[extraAt + 12]), c.stored.size());
    psd_Image image;
    ASSERT_TRUE(image.Read(Path("one.psd").c_str()));
    ASSERT_EQ(image.layers.GetAmount(), 1);
    EXPECT_EQ(image.layers[0]->name.c_str(), c.stored);
  }
}

TEST_F(PsdImageTest, FlagsAndProtectionRecordRoundTrip) {
  // The flags are the eleventh byte of the blend data, at 96; one filler byte separates them from
  // the extra length at 98.
  const size_t flagsAt = 44 + 18 + 24 + 10;
  const size_t extraAt = flagsAt + 2;
  const std::string plain = WriteOne(1, 1, {0xFFFFFFFFu}, "L");
  EXPECT_EQ(uint8_t(plain[flagsAt]), 0);

  const std::string locked = WriteOne(1, 1, {0xFFFFFFFFu}, "L", 0, true);
  // A locked layer sets bits 1, 4 and 8, together 13. Hiding adds 2, which gives 15 for both and 2
  // for a layer that is only hidden.
  EXPECT_EQ(uint8_t(locked[flagsAt]), 13);
  // Locking also appends a 16-byte record to the extra data: signature, key, a length of 4 and the
  // value 7. It follows the name, which for "L" ends 16 bytes after extraAt.
  EXPECT_EQ(BE32(locked, extraAt), 12u + 16u);
  EXPECT_EQ(locked.substr(extraAt + 16, 16), Bytes({'8', 'B', 'I', 'M', 'l', 's', 'p', 'f', 0, 0, 0, 4, 0, 0, 0, 7}));
  EXPECT_EQ(locked.size(), plain.size() + 16);
  psd_Image lockedBack;
  ASSERT_TRUE(lockedBack.Read(Path("one.psd").c_str()));
  EXPECT_EQ(lockedBack.layers[0]->locked, 1);
  EXPECT_EQ(lockedBack.layers[0]->hidden, 0);

  // Overwrites one.psd, which is why the locked layer was read back above first.
  const std::string both = WriteOne(1, 1, {0xFFFFFFFFu}, "L", 0, true, true);
  EXPECT_EQ(uint8_t(both[flagsAt]), 15);
  const std::string hidden = WriteOne(1, 1, {0xFFFFFFFFu}, "L", 0, false, true);
  EXPECT_EQ(uint8_t(hidden[flagsAt]), 2);
  psd_Image hiddenBack;
  ASSERT_TRUE(hiddenBack.Read(Path("one.psd").c_str()));
  EXPECT_EQ(hiddenBack.layers[0]->locked, 0);
  EXPECT_EQ(hiddenBack.layers[0]->hidden, 1);
}

TEST_F(PsdImageTest, BlendKeysAndModes) {
  EXPECT_EQ(psd_BlendModeFromKey("norm"), 0);
  EXPECT_EQ(psd_BlendModeFromKey("mul "), 1);
  EXPECT_EQ(psd_BlendModeFromKey("over"), 2);
  // Keys are compared with all four characters, so "mul" without its trailing space is unknown.
  // Unknown keys and null fall back to mode 0.
  EXPECT_EQ(psd_BlendModeFromKey("mul"), 0);
  EXPECT_EQ(psd_BlendModeFromKey("diff"), 0);
  EXPECT_EQ(psd_BlendModeFromKey(nullptr), 0);
  // Takes exactly four characters, the length of a key in the file, without relying on a
  // terminator. Modes outside the known ones are given the key of mode 0.
  EXPECT_EQ(std::string(psd_BlendKeyFromMode(7), 4), "norm");
  EXPECT_EQ(std::string(psd_BlendKeyFromMode(-1), 4), "norm");

  const size_t keyAt = 44 + 18 + 24 + 4;
  std::string bytes = WriteOne(1, 1, {0xFF102030u}, "B", 1);
  EXPECT_EQ(bytes.substr(keyAt, 4), "mul ");
  psd_Image multiply;
  ASSERT_TRUE(multiply.Read(Path("one.psd").c_str()));
  EXPECT_EQ(multiply.layers[0]->blendMode, 1);

  bytes = WriteOne(1, 1, {0xFF102030u}, "B", 7);
  EXPECT_EQ(bytes.substr(keyAt, 4), "norm");
  // The writer turned mode 7 into "norm", so the unknown key is patched into the bytes; the new
  // key has the same length and leaves the offsets valid.
  bytes.replace(keyAt, 4, "diff");
  WriteFile(Path("diff.psd"), bytes);
  psd_Image difference;
  ASSERT_TRUE(difference.Read(Path("diff.psd").c_str()));
  EXPECT_EQ(difference.layers[0]->blendMode, 0);
}

TEST_F(PsdImageTest, LayerSectionLengthIsEvenAndPaddedWhenNeeded) {
  // Three 1-byte channels make the section odd without the pad byte.
  psd_Image image;
  image.width = 1;
  image.height = 1;
  const uint8_t rgb[3] = {1, 2, 3};
  ASSERT_TRUE(image.AddLayerFromChannels(rgb, 3, "odd"));
  ASSERT_TRUE(image.Write(Path("p.psd").c_str()));
  const std::string bytes = ReadFile(Path("p.psd"));
  // 2 bytes of layer count, 64 of layer record, 3 x 3 of channel data and 4 closing zeros make 79,
  // so one pad byte raises the length to 80.
  const uint32_t L = BE32(bytes, 38);
  EXPECT_EQ(L % 2, 0u);
  // The outer length also covers the 4-byte field that holds the inner one.
  EXPECT_EQ(BE32(bytes, 34), L + 4);
  // The section runs from offset 42; the composite (code and 3 bytes) follows it.
  ASSERT_EQ(bytes.size(), 42 + L + 2 + 3);
  // The four closing zeros and the pad byte, which is zero too.
  EXPECT_EQ(bytes.substr(42 + L - 5, 5), Bytes({0, 0, 0, 0, 0}));
  psd_Image back;
  ASSERT_TRUE(back.Read(Path("p.psd").c_str()));
  int count = 0;
  std::unique_ptr<uint8_t[]> samples(back.GetLayerChannels(count, 0));
  ASSERT_EQ(count, 3);
  EXPECT_EQ(std::memcmp(samples.get(), rgb, 3), 0);
}

TEST_F(PsdImageTest, NegativeLayerCountReadsThatManyLayers) {
  std::string bytes = kGolden;
  // The count is a signed 16-bit number. A negative one still announces its absolute value of
  // layers, so -1 must give one layer and not an error.
  bytes[42] = char(0xFF), bytes[43] = char(0xFF);  // -1
  WriteFile(Path("n.psd"), bytes);
  psd_Image image;
  ASSERT_TRUE(image.Read(Path("n.psd").c_str()));
  EXPECT_EQ(image.layers.GetAmount(), 1);
}

TEST_F(PsdImageTest, ReadAppendsLayers) {
  WriteFile(Path("g.psd"), kGolden);
  psd_Image image;
  ASSERT_TRUE(image.Read(Path("g.psd").c_str()));
  // Read does not clear the layers already present, so an image that is reused for another file
  // keeps the old ones in front.
  ASSERT_TRUE(image.Read(Path("g.psd").c_str()));
  EXPECT_EQ(image.layers.GetAmount(), 2);
}

// ---- PackBits rows ----

struct PackBitsCase {
  // Also becomes the name of the test, so it must be unique and consist of letters and digits.
  const char* what;
  // Starts with one big-endian 16-bit byte count per row, followed by the packed rows.
  std::string stored;  // row counts and runs
  int w, h;
  // Compared only when ok is true; what a failed decode leaves in the output is not checked.
  std::string decoded;
  bool ok;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PackBitsCase. Failures then show the case's name.
void PrintTo(const PackBitsCase& c, std::ostream* os) { *os << c.what; }

class PackBits : public ::testing::TestWithParam<PackBitsCase> {};

TEST_P(PackBits, DecodesRowsRunByRun) {
  const PackBitsCase& c = GetParam();
  // Filled with zeros beforehand, so samples that the decoder skips appear as zeros in the
  // comparison.
  std::vector<uint8_t> out(size_t(c.w * c.h), 0);
  // The last argument is the compression code; 1 selects PackBits.
  EXPECT_EQ(psd_DecodeChannel(reinterpret_cast<const uint8_t*>(c.stored.data()), int64_t(c.stored.size()),
                              out.data(), c.w, c.h, 1),
            c.ok);
  if (c.ok) {
    EXPECT_EQ(std::string(out.begin(), out.end()), c.decoded);
  }
}

// A header byte below 128 copies that many plus one bytes; one above 128, read as negative,
// repeats the next byte one minus that many times; 0x80 does nothing. In the first case 0xFE is -2
// and writes three sevens, then 1 copies two bytes. In OverrunCut the header 3 copies four bytes
// into a row of three, so the 4 is dropped, and 0xFF then writes two nines into the second row and
// leaves its last sample zero.
INSTANTIATE_TEST_SUITE_P(
    Rows, PackBits,
    ::testing::Values(
        PackBitsCase{"RepeatThenLiteral", Bytes({0, 5, 0xFE, 7, 1, 0x41, 0x42}), 5, 1, Bytes({7, 7, 7, 0x41, 0x42}),
                     true},
        PackBitsCase{"NoOpHeader", Bytes({0, 6, 0xFE, 7, 0x80, 1, 0x41, 0x42}), 5, 1,
                     Bytes({7, 7, 7, 0x41, 0x42}), true},
        // A run past the row width is cut there; the next row starts at the next multiple of the width.
        PackBitsCase{"OverrunCut", Bytes({0, 5, 0, 2, 3, 1, 2, 3, 4, 0xFF, 9}), 3, 2, Bytes({1, 2, 3, 9, 9, 0}),
                     true},
        PackBitsCase{"ShortRowLeavesZeros", Bytes({0, 2, 0, 2, 0, 5, 0, 6}), 3, 2, Bytes({5, 0, 0, 6, 0, 0}), true},
        PackBitsCase{"RowCountsPastTheEnd", Bytes({0, 9, 0xFE, 7}), 5, 1, "", false},
        PackBitsCase{"LiteralPastTheEnd", Bytes({0, 4, 5, 1, 2}), 5, 1, "", false},
        PackBitsCase{"RepeatWithoutItsByte", Bytes({0, 1, 0xFE}), 5, 1, "", false},
        PackBitsCase{"RowTableCut", Bytes({0, 1}), 5, 2, "", false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(PsdDecode, RawCopiesTheRectangleAndOtherCodesLeaveZeros) {
  const std::string stored = Bytes({1, 2, 3, 4, 5, 6, 7});
  std::vector<uint8_t> out(6, 0);
  // Needs 3 x 2 = 6 bytes, so the seventh is ignored, while the 5 bytes given further down are too
  // few and fail.
  EXPECT_TRUE(psd_DecodeChannel(reinterpret_cast<const uint8_t*>(stored.data()), 7, out.data(), 3, 2, 0));
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(psd_DecodeChannel(reinterpret_cast<const uint8_t*>(stored.data()), 5, out.data(), 3, 2, 0));
  std::vector<uint8_t> zip(6, 0);
  // Code 2 returns true although nothing is decoded, so a true result alone does not mean that the
  // output holds the stored samples.
  EXPECT_TRUE(psd_DecodeChannel(reinterpret_cast<const uint8_t*>(stored.data()), 7, zip.data(), 3, 2, 2));
  EXPECT_EQ(zip, std::vector<uint8_t>(6, 0));
}

// ---- Layers and their channels ----

TEST_F(PsdImageTest, InterleavedChannelsGetTheirIds) {
  // From four channels on, the last one is taken as alpha with id -1 and the others count up from
  // 0. With three channels there is no alpha.
  struct Case {
    int count;
    std::vector<int16_t> ids;
  } cases[] = {{3, {0, 1, 2}}, {4, {0, 1, 2, -1}}, {5, {0, 1, 2, 3, -1}}};
  for (const Case& c : cases) {
    psd_Image image;
    image.width = 2;
    image.height = 1;
    std::vector<uint8_t> samples(size_t(2 * c.count));
    // Sample values count up from 10, so each one tells its place: with 3 channels, channel 1
    // holds 11 for the first pixel and 14 for the second.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(10 + i);
    ASSERT_TRUE(image.AddLayerFromChannels(samples.data(), c.count, "c"));
    const psd_Layer& l = *image.layers[0];
    EXPECT_EQ(l.channelCount, c.count);
    EXPECT_EQ(std::vector<int16_t>(l.channelIds.Values, l.channelIds.Values + l.channelIds.NValues), c.ids);
    // A layer added from samples covers the whole image; right and bottom are exclusive.
    EXPECT_EQ((std::vector<int32_t>{l.left, l.top, l.right, l.bottom}), (std::vector<int32_t>{0, 0, 2, 1}));
    // Sample k of every pixel went to channel k.
    EXPECT_EQ(l.channelData.Values[1][0], 11);
    EXPECT_EQ(l.channelData.Values[1][1], 11 + c.count);
  }
}

TEST_F(PsdImageTest, FourChannelsAreOrderedByIdWhateverTheStoredOrder) {
  const std::vector<uint32_t> argb = {0x80FF2010u, 0x00000000u, 0xFF0102FEu};
  std::vector<uint8_t> rgba;
  // Turns each colour into red, green, blue, alpha bytes, so the two layers hold the same picture
  // with their channels stored in different orders.
  for (uint32_t c : argb) rgba.insert(rgba.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)});
  psd_Image image;
  image.width = 3;
  image.height = 1;
  ASSERT_TRUE(image.AddLayerFromArgb(argb.data(), "ids -1 0 1 2"));
  ASSERT_TRUE(image.AddLayerFromChannels(rgba.data(), 4, "ids 0 1 2 -1"));
  for (int layer = 0; layer < 2; ++layer) {
    int count = 0;
    // The result is ordered blue, green, red, alpha: 0x80FF2010 becomes the bytes 10 20 FF 80.
    // Comparing them with the words' memory holds on a little-endian machine.
    std::unique_ptr<uint8_t[]> bgra(image.GetLayerChannels(count, layer));
    ASSERT_EQ(count, 4);
    // The bytes of little-endian 0xAARRGGBB words.
    EXPECT_EQ(std::memcmp(bgra.get(), argb.data(), 12), 0) << layer;
    std::unique_ptr<uint32_t[]> words(image.GetLayerArgb(layer));
    EXPECT_EQ(std::vector<uint32_t>(words.get(), words.get() + 3), argb) << layer;
  }
}

TEST_F(PsdImageTest, ThreeChannelLayerReadsOpaque) {
  psd_Image image;
  image.width = 2;
  image.height = 1;
  const uint8_t rgb[6] = {0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0};
  ASSERT_TRUE(image.AddLayerFromChannels(rgb, 3, "opaque"));
  // A layer without an alpha channel gets alpha 0xFF in each pixel.
  std::unique_ptr<uint32_t[]> argb(image.GetLayerArgb(0));
  ASSERT_TRUE(argb);
  EXPECT_EQ(argb[0], 0xFF102030u);
  EXPECT_EQ(argb[1], 0xFFA0B0C0u);
}

TEST_F(PsdImageTest, LayerPastTheEdgesGivesOnlyItsInsidePixels) {
  psd_Image image;
  image.width = 3;
  image.height = 2;
  auto* layer = new psd_Layer;
  layer->left = -1, layer->top = 1, layer->right = 3, layer->bottom = 3;  // 4 x 2, overhanging left and below
  layer->channelCount = 4;
  const int16_t ids[4] = {-1, 0, 1, 2};
  for (int c = 0; c < 4; ++c) {
    uint8_t* samples = new uint8_t[8];
    // The high digit names the channel and the low digit the pixel, so layer pixel 1 has alpha 01,
    // red 11, green 21 and blue 31, which gives 0x01112131.
    for (int i = 0; i < 8; ++i) samples[i] = uint8_t(c * 16 + i);
    layer->channelIds.Add(ids[c]);
    layer->channelData.Add(samples);
  }
  image.layers.Add(layer);
  // Used on the image in memory and on the one read back, so both have to clip the layer in the
  // same way. Image pixels that the layer does not cover are fully transparent zeros.
  auto check = [](const psd_Image& img) {
    std::unique_ptr<uint32_t[]> argb(img.GetLayerArgb(0));
    ASSERT_TRUE(argb);
    // Row 0 of the image is not covered; row 1 holds layer pixels 1 and 2 of the layer's first row (its
    // pixel 0 lies left of the image); the layer's second row lies below the image.
    const std::vector<uint32_t> expected = {0, 0, 0, 0x01112131u, 0x02122232u, 0x03132333u};
    EXPECT_EQ(std::vector<uint32_t>(argb.get(), argb.get() + 6), expected);
  };
  check(image);
  ASSERT_TRUE(image.Write(Path("edge.psd").c_str()));
  psd_Image back;
  ASSERT_TRUE(back.Read(Path("edge.psd").c_str()));
  // Writing keeps the overhanging bounds; clipping happens when the colours are fetched.
  EXPECT_EQ(back.layers[0]->left, -1);
  EXPECT_EQ(back.layers[0]->bottom, 3);
  check(back);
}

TEST_F(PsdImageTest, LookupsByNameAndIndex) {
  psd_Image image;
  image.width = 1;
  image.height = 1;
  const uint32_t c = 0xFF000000u;
  ASSERT_TRUE(image.AddLayerFromArgb(&c, "Color"));
  // A value no lookup would return, so the failed searches can be shown to leave count alone.
  int count = -5;
  // Names are matched with case, so "color" does not find "Color".
  EXPECT_EQ(image.FindLayerChannels(count, "color"), nullptr);
  EXPECT_EQ(image.FindLayerChannels(count, nullptr), nullptr);
  EXPECT_EQ(count, -5);
  std::unique_ptr<uint8_t[]> found(image.FindLayerChannels(count, "Color"));
  EXPECT_TRUE(found);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(image.GetLayer(1), nullptr);
  EXPECT_EQ(image.GetLayer(-1), nullptr);
  EXPECT_EQ(image.GetLayerArgb(1), nullptr);
  EXPECT_EQ(image.GetLayerChannels(count, 3), nullptr);
  EXPECT_EQ(image.GetLayerChannels16(count, 3), nullptr);
}

TEST_F(PsdImageTest, SixteenBitChannelsKeepStoredOrder) {
  psd_Image image;
  image.width = 2;
  image.height = 1;
  const uint16_t samples[8] = {1000, 2000, 3000, 65535, 4000, 5000, 6000, 7};
  ASSERT_TRUE(image.AddLayerFromChannels16(samples, 4, "deep"));
  int count = 0;
  // Returns the samples interleaved as they were added; unlike the 8-bit call it does not reorder
  // channels by id.
  std::unique_ptr<uint16_t[]> back(image.GetLayerChannels16(count, 0));
  ASSERT_EQ(count, 4);
  EXPECT_EQ(std::memcmp(back.get(), samples, sizeof samples), 0);
  // Written big-endian, as the format stores 16-bit samples.
  image.depth = 16;
  ASSERT_TRUE(image.Write(Path("deep.psd").c_str()));
  const std::string bytes = ReadFile(Path("deep.psd"));
  // The same sum as for a 5-letter name: "deep" and its length byte take 5 bytes, padded to 8.
  const size_t data = 44 + 18 + 24 + 12 + 4 + 8 + 8;
  EXPECT_EQ(BE32(bytes, 44 + 18 + 2), 2u * 2u + 2u);
  // The compression code 0, then channel 0 of both pixels: 1000 is 0x03E8 and 4000 is 0x0FA0.
  EXPECT_EQ(bytes.substr(data, 6), Bytes({0, 0, 0x03, 0xE8, 0x0F, 0xA0}));
}

// ---- Writing that cannot be done leaves the old file ----

TEST_F(PsdImageTest, RefusedOrFailedWritesKeepTheOldFile) {
  WriteFile(Path("keep.psd"), "old contents");
  psd_Image image;
  image.width = 1;
  image.height = 1;
  const uint32_t c = 0xFF000000u;
  ASSERT_TRUE(image.AddLayerFromArgb(&c, "x"));
  // Writing must notice that the count exceeds the four stored channels before it replaces the
  // file.
  image.layers[0]->channelCount = 6;  // more than its arrays hold
  EXPECT_FALSE(image.Write(Path("keep.psd").c_str()));
  image.layers[0]->channelCount = 4;
  image.depth = 32;
  EXPECT_FALSE(image.Write(Path("keep.psd").c_str()));
  // Checked after two refusals for different reasons, the channel count and the depth.
  EXPECT_EQ(ReadFile(Path("keep.psd")), "old contents");
  image.depth = 8;
  EXPECT_FALSE(image.Write(Path("missing-folder/x.psd").c_str()));
  // The same image is written once its fields are valid again, so the refusals left it usable.
  EXPECT_TRUE(image.Write(Path("keep.psd").c_str()));
  EXPECT_EQ(ReadFile(Path("keep.psd")).substr(0, 4), "8BPS");
}

// ---- Hostile files: refused whole, the image unchanged ----

struct Hostile {
  const char* what;
  std::string bytes;
  // Also the result expected from Read, since these files succeed and the others fail.
  bool readsAsFlat;  // accepted as an image without layers
};

// The golden file with a patch at an offset, optionally cut to a length.
std::string Patched(size_t at, const std::string& patch, size_t cut = std::string::npos) {
  // Replaces as many bytes as the patch holds, so later offsets stay valid. In the golden file the
  // width is at 18, the depth at 22, the section lengths at 30, 34 and 38, the layer count at 42,
  // the rectangle at 44, the channel count at 60, the first channel's length at 64, the extra
  // length at 98, the mask length at 102 and the channel data at 114.
  std::string s = kGolden;
  s.replace(at, patch.size(), patch);
  return s.substr(0, cut);
}

// Joins the scratch folder and helpers of PsdImageTest with GoogleTest's parameters; TestWithParam
// would bring in a second Test base.
class PsdHostile : public PsdImageTest, public ::testing::WithParamInterface<Hostile> {};

TEST_P(PsdHostile, IsRefusedAndLeavesTheImageAsItWas) {
  const Hostile& h = GetParam();
  WriteFile(Path("h.psd"), h.bytes);
  psd_Image image;
  // Sizes that do not occur in the golden file, so a header copied into the image before a later
  // refusal would be noticed.
  image.width = 7;
  image.height = 9;
  EXPECT_EQ(image.Read(Path("h.psd").c_str()), h.readsAsFlat) << h.what;
  EXPECT_EQ(image.layers.GetAmount(), 0) << h.what;
  if (!h.readsAsFlat) {
    EXPECT_EQ(image.width, 7);
    EXPECT_EQ(image.height, 9);
    // 8 is the depth of an image that has not been changed, so the Depth16 file must not leave its
    // 16 behind.
    EXPECT_EQ(image.depth, 8);
  }
}

// Some patches work by contradiction. ReversedBounds sets top to 2 while bottom stays 1. A channel
// length of 1 cannot hold the compression code, and 2 holds the code but no sample. An extra
// length of 8 is used up by the mask and blending ranges, which leaves no room for the name. The
// cut at 90 ends inside the layer record, the one at 120 inside the channel data. The last three
// files have no layers but a valid header, so they are accepted.
INSTANTIATE_TEST_SUITE_P(
    Files, PsdHostile,
    ::testing::Values(
        Hostile{"NotAPsd", Patched(0, "8BPX"), false}, Hostile{"Empty", "", false},
        Hostile{"HeaderCut", kGolden.substr(0, 20), false},
        Hostile{"Depth16", Patched(22, Bytes({0, 16})), false},
        Hostile{"ZeroWidth", Patched(18, Bytes({0, 0, 0, 0})), false},
        Hostile{"HugeWidth", Patched(18, Bytes({0x7F, 0xFF, 0xFF, 0xFF})), false},
        Hostile{"ResourcesPastTheEnd", Patched(30, Bytes({0x10, 0, 0, 0})), false},
        Hostile{"ReversedBounds", Patched(44, Bytes({0, 0, 0, 2})), false},
        Hostile{"HugeRectangle", Patched(52, Bytes({0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF})), false},
        Hostile{"NegativeHugeRectangle", Patched(44, Bytes({0x80, 0, 0, 0, 0x80, 0, 0, 0})), false},
        Hostile{"HugeLayerCount", Patched(42, Bytes({0x7F, 0xFF})), false},
        Hostile{"HugeChannelCount", Patched(60, Bytes({0xFF, 0xFF})), false},
        Hostile{"ChannelLengthUnder2", Patched(64, Bytes({0, 0, 0, 1})), false},
        Hostile{"ChannelLengthPastTheEnd", Patched(64, Bytes({0x7F, 0, 0, 0})), false},
        Hostile{"RawShorterThanRectangle", Patched(64, Bytes({0, 0, 0, 2})), false},
        Hostile{"DataCutShort", kGolden.substr(0, 120), false},
        Hostile{"RecordCutShort", kGolden.substr(0, 90), false},
        Hostile{"ExtraLengthPastTheEnd", Patched(98, Bytes({0x7F, 0, 0, 0})), false},
        Hostile{"NameRunsPastItsRecord", Patched(98, Bytes({0, 0, 0, 8})), false},
        Hostile{"MaskLengthHuge", Patched(102, Bytes({0x7F, 0xFF, 0xFF, 0xFF})), false},
        // PackBits with row counts running past the channel's three bytes.
        Hostile{"PackBitsRowCountsPastTheEnd", Patched(114, Bytes({0, 1, 0, 9})), false},
        Hostile{"EmptyLayerSection", Patched(34, Bytes({0, 0, 0, 0})), true},
        Hostile{"EmptyLayerInformation", Patched(38, Bytes({0, 0, 0, 0})), true},
        Hostile{"NoLayers", Patched(42, Bytes({0, 0})), true}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
