/*
 * Checks TiffImage from three sides: against TIFF bytes assembled by hand, against its own output
 * read back, and against outside programs (tiffdump, tiffinfo and ImageMagick's convert). MakeTiff
 * turns a tag map and raw samples into a file, so a case can bend one tag and see whether Read
 * accepts or refuses the result. The fixtures build on TiffImageTest, whose scratch directory
 * carries files between the writing and the reading step. Expected failures are judged by the
 * return value, by the image ending up without pixels and, in several tests, by text in the log.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <regex>

#include "ImageTools.h"
#include "imagefiles/TiffImage.h"
#include "support/TestSupport.h"

using image_tools::LogText;
using image_tools::ReadFile;
using image_tools::RunTool;
using image_tools::WriteFile;

namespace {

// A little-endian baseline TIFF made byte by byte: one strip holding `pixels`, the tags given (tag ->
// value, SHORT for values that fit 16 bits unless listed as LONG), StripOffsets and StripByteCounts added.
std::string MakeTiff(std::map<uint16_t, uint32_t> tags, const std::string& pixels) {
  // Both writers emit the low part first, which makes the file little-endian whatever the host is.
  // u16 expects a value of at most 0xFFFF, so u32 splits its argument into halves before calling
  // it.
  auto u16 = [](std::string& s, uint32_t v) { s += char(v & 0xFF), s += char(v >> 8); };
  auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
  // The entry must exist before the directory size is computed, because that size counts it. With
  // the nine entries that Gray16Tags leads to, the directory takes 2 + 12 * 9 + 4 = 114 bytes, and
  // the pixels start at 8 + 114 = 122.
  tags[273] = 0;  // placed below
  tags[279] = uint32_t(pixels.size());
  const uint32_t ifdSize = 2 + 12 * uint32_t(tags.size()) + 4;
  tags[273] = 8 + ifdSize;
  std::string s = "II*";
  s += '\0';
  u32(s, 8);
  u16(s, uint32_t(tags.size()));
  // TIFF wants directory entries in ascending tag order, and iterating a std::map gives just that.
  // An unordered container would break the file.
  for (auto [tag, value] : tags) {
    const bool isLong = tag == 256 || tag == 257 || tag == 273 || tag == 278 || tag == 279 || value > 0xFFFF;
    u16(s, tag);
    // 4 is the TIFF type code for LONG and 3 for SHORT. Each entry holds a single value, so the
    // file can describe one strip only, and RowsPerStrip has to cover the full height.
    u16(s, isLong ? 4 : 3);
    u32(s, 1);
    if (isLong) {
      u32(s, value);
    } else {
      // A SHORT sits in the first two bytes of the four-byte value field, and the zero after it
      // pads the entry to its fixed 12 bytes.
      u16(s, value);
      u16(s, 0);
    }
  }
  // A next-directory offset of zero ends the chain: the file holds one image.
  u32(s, 0);
  return s + pixels;
}

// 3 x 2, one 16-bit channel: samples 1 .. 6 times 10000, little-endian.
std::string Gray16Pixels() {
  // Row 0 becomes 10000, 20000, 30000 and row 1 becomes 40000, 50000, 60000. The largest still
  // fits 16 bits, and since all six differ, a wrong row or column shows up in the value read.
  std::string p;
  for (int i = 1; i <= 6; ++i) {
    const uint16_t v = uint16_t(i * 10000);
    p += char(v & 0xFF), p += char(v >> 8);
  }
  return p;
}

// Width 3, height 2, 16 bits, no compression, black as zero, one sample per pixel, two rows per
// strip. These match the 12 bytes of Gray16Pixels; a test that changes the size or depth has to
// think about the pixel bytes too.
std::map<uint16_t, uint32_t> Gray16Tags() {
  return {{256, 3}, {257, 2}, {258, 16}, {259, 1}, {262, 1}, {277, 1}, {278, 2}};
}

// GoogleTest builds a new fixture object for each test, parameterised ones included, so file names
// may repeat between tests without clashing.
class TiffImageTest : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir;
  std::string Path(const char* name) { return dir / name; }
};

TEST_F(TiffImageTest, Reads16BitGrayRowsAndSamples) {
  WriteFile(Path("g.tif"), MakeTiff(Gray16Tags(), Gray16Pixels()));
  TiffImage image;
  ASSERT_TRUE(image.Read(Path("g.tif").c_str()));
  EXPECT_EQ(image.GetWidth(), 3);
  EXPECT_EQ(image.GetHeight(), 2);
  EXPECT_EQ(image.GetBitsPerSample(), 16);
  EXPECT_EQ(image.GetSamplesPerPixel(), 1);
  EXPECT_EQ(image.GetRowBytes(), 6);
  // Integer samples are scaled by the largest 16-bit value, so 65535 would read as 1.0.
  EXPECT_FLOAT_EQ(image.GetSample(2, 1, 0), 60000.0f / 65535.0f);
  EXPECT_FLOAT_EQ(image.GetSample(0, 0, 0), 10000.0f / 65535.0f);
  // Past the right edge, above the top and a channel the image lacks: last column of row 0, channel 0.
  EXPECT_FLOAT_EQ(image.GetSample(3 + 5, -3, 7), 30000.0f / 65535.0f);
  // The opposite sides: x goes up to 0, y down to the last row and the negative channel to 0,
  // which lands on the first sample of row 1, 40000.
  EXPECT_FLOAT_EQ(image.GetSample(-1, 9, -2), 40000.0f / 65535.0f);
}

TEST_F(TiffImageTest, ReadsWindowsStylePathsIgnoringCase) {
  WriteFile(Path("Disp.TIF"), MakeTiff(Gray16Tags(), Gray16Pixels()));
  TiffImage image;
  // The path given to Read is relative, so the working directory has to be the scratch directory.
  // Both the backslash and the letter case differ from the name on disk.
  testing_support::ChangeDir here(dir.path());
  EXPECT_TRUE(image.Read(".\\disp.tif"));
  EXPECT_EQ(image.GetWidth(), 3);
}

TEST_F(TiffImageTest, EmptyImageSamplesZero) {
  TiffImage image;
  EXPECT_EQ(image.GetPixels(), nullptr);
  EXPECT_EQ(image.GetSample(0, 0, 0), 0.0f);
  EXPECT_EQ(image.SampleBilinear(0.5f, 0.5f, 0), 0.0f);
}

TEST_F(TiffImageTest, BilinearMeanAtCentreFirstAtCornerBordersClamped) {
  TiffImage image;
  ASSERT_TRUE(image.Create(2, 2, 1, 32));
  const float v[4] = {1.0f, 2.0f, 3.0f, 10.0f};
  // Rows are stored top first: 1 and 2 above 3 and 10. Texel centres lie at (i + 0.5) / 2, that is
  // 0.25 and 0.75, so u = 0.5 falls half way between the columns. The NaN case expects the first
  // column and 1e30 the last, so neither may reach an integer conversion unclamped.
  std::memcpy(image.GetPixels(), v, sizeof v);
  struct Case {
    float u, v, expected;
  } cases[] = {
      {0.5f, 0.5f, 4.0f},     // the mean of the four
      {0.0f, 0.0f, 1.0f},     // the first sample
      {0.25f, 0.25f, 1.0f},   // a texel centre
      {0.75f, 0.75f, 10.0f},  // the last texel centre
      {1.0f, 1.0f, 10.0f},    // past the last centre: clamped, no wrap to the first
      {-3.0f, 0.25f, 1.0f},   // far outside: the border column
      {0.5f, 0.25f, 1.5f},    // half way along the first row
      {0.25f, 0.5f, 2.0f},    // half way down the first column
      {0.5f, 2.0f, 6.5f},     // below the image: the last row's midpoint
      {std::numeric_limits<float>::quiet_NaN(), 0.25f, 1.0f},
      {1e30f, 0.75f, 10.0f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(image.SampleBilinear(c.u, c.v, 0), c.expected) << "u " << c.u << " v " << c.v;
}

TEST_F(TiffImageTest, CreateRefusesWhatTheBufferCannotHold) {
  TiffImage image;
  EXPECT_FALSE(image.Create(0, 5, 1, 16));
  EXPECT_FALSE(image.Create(5, 5, 1, 12));
  // This would need 70000 * 70000 * 16 = 78,400,000,000 bytes, far beyond 32 bits, so a size
  // computed in int would wrap instead of being refused.
  EXPECT_FALSE(image.Create(70000, 70000, 4, 32));
  EXPECT_EQ(image.GetPixels(), nullptr);
  ASSERT_TRUE(image.Create(4, 3, 3, 16));
  EXPECT_EQ(image.GetPixelBytes(), 6);
  EXPECT_EQ(image.GetRowBytes(), 24);
  // 24 bytes a row times 3 rows makes 72: a new buffer is expected to be zeroed throughout.
  for (int i = 0; i < 72; ++i) ASSERT_EQ(image.GetPixels()[i], 0);
  image.Free();
  EXPECT_EQ(image.GetWidth(), 0);
  EXPECT_EQ(image.GetBitsPerSample(), 0);
  EXPECT_EQ(image.GetSamplesPerPixel(), 0);
}

// Fills every byte with a pattern, writes, reads back and compares the bytes.
struct RoundTrip {
  int samples, bits;
};
class TiffRoundTrip : public TiffImageTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(TiffRoundTrip, BytesComeBackExactly) {
  const RoundTrip p = GetParam();
  TiffImage out;
  ASSERT_TRUE(out.Create(7, 5, p.samples, p.bits));
  const int bytes = out.GetRowBytes() * out.GetHeight();
  // The multiplier is odd, so 256 successive bytes are all different (11, 48, 85, ...). Swapped
  // bytes, shifted rows or padding added to a row would therefore change the comparison.
  for (int i = 0; i < bytes; ++i) out.GetPixels()[i] = uint8_t(i * 37 + 11);
  if (p.bits == 32) {
    // Floats that must survive bit for bit: signed zero, a subnormal, infinities, a NaN payload.
    const uint32_t special[] = {0x80000000u, 0x00000001u, 0x7F800000u, 0xFF800000u, 0x7FC01234u, 0x3F800000u};
    // The six values take 24 bytes, and the smallest 32-bit image here has 7 * 5 * 4 = 140, so
    // they fit.
    std::memcpy(out.GetPixels(), special, sizeof special);
  }
  ASSERT_TRUE(out.Write(Path("r.tif").c_str()));
  TiffImage in;
  ASSERT_TRUE(in.Read(Path("r.tif").c_str()));
  EXPECT_EQ(in.GetWidth(), 7);
  EXPECT_EQ(in.GetHeight(), 5);
  EXPECT_EQ(in.GetSamplesPerPixel(), p.samples);
  EXPECT_EQ(in.GetBitsPerSample(), p.bits);
  ASSERT_EQ(in.GetRowBytes(), out.GetRowBytes());
  // Bytes are compared rather than floats, since a NaN never equals itself and -0.0 equals 0.0.
  EXPECT_EQ(std::memcmp(in.GetPixels(), out.GetPixels(), size_t(bytes)), 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, TiffRoundTrip,
                         ::testing::Values(RoundTrip{1, 8}, RoundTrip{3, 8}, RoundTrip{1, 16}, RoundTrip{4, 16},
                                           RoundTrip{1, 32}, RoundTrip{3, 32}),
                         [](const auto& info) {
                           // Gives names such as "4x16bit". They must be unique within the suite,
                           // so a second entry with the same samples and bits would need another
                           // naming scheme.
                           return std::to_string(info.param.samples) + "x" + std::to_string(info.param.bits) + "bit";
                         });

TEST_F(TiffImageTest, WriteOfEmptyImageOrIntoMissingFolderFailsAndLeavesNothing) {
  TiffImage empty;
  EXPECT_FALSE(empty.Write(Path("e.tif").c_str()));
  TiffImage image;
  ASSERT_TRUE(image.Create(2, 2, 1, 16));
  EXPECT_FALSE(image.Write(Path("no-such-folder/x.tif").c_str()));
  EXPECT_TRUE(ReadFile(Path("e.tif")).empty());
}

TEST_F(TiffImageTest, WriteReplacesAnExistingFileWhole) {
  WriteFile(Path("old.tif"), std::string(100000, 'x'));
  TiffImage image;
  ASSERT_TRUE(image.Create(2, 2, 1, 8));
  ASSERT_TRUE(image.Write(Path("old.tif").c_str()));
  const std::string bytes = ReadFile(Path("old.tif"));
  // A 2 x 2 file of 8-bit samples is tiny, so a size near 100000 would mean that the old tail
  // survived the write.
  EXPECT_LT(bytes.size(), 1000u);
  // The explicit length keeps the zero byte, at which the literal would otherwise end.
  EXPECT_EQ(bytes.substr(0, 4), std::string("II*\0", 4));
}

// Files the buffer cannot represent: refused, logged, image left empty.
struct Refused {
  const char* what;
  std::map<uint16_t, uint32_t> tags;
  std::string pixels;
};

class TiffRefused : public TiffImageTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(TiffRefused, ReadFailsLogsAndLeavesTheImageEmpty) {
  const Refused& r = GetParam();
  WriteFile(Path("bad.tif"), MakeTiff(r.tags, r.pixels));
  TiffImage image;
  ASSERT_TRUE(image.Create(2, 2, 1, 8));  // Read replaces whatever the image held
  EXPECT_FALSE(image.Read(Path("bad.tif").c_str())) << r.what;
  EXPECT_EQ(image.GetPixels(), nullptr);
  EXPECT_EQ(image.GetWidth(), 0);
  EXPECT_NE(LogText().find("bad.tif"), std::string::npos) << r.what;
}

// A case text as a test name: letters and digits, words joined.
std::string TestName(const char* text) {
  std::string name;
  // GoogleTest does not accept spaces or punctuation in test names: "zero width" becomes
  // "zerowidth". The cast matters because isalnum is undefined for negative char values.
  for (const char* p = text; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name;
}

std::map<uint16_t, uint32_t> With(std::map<uint16_t, uint32_t> tags, std::map<uint16_t, uint32_t> changes) {
  // The map arrives by value, so the caller's set stays as it was. A change replaces a tag or adds
  // a new one, but cannot remove one: {{258, 12}} turns 16 bits into 12 and leaves the other six
  // alone.
  for (auto [k, v] : changes) tags[k] = v;
  return tags;
}

// Without tag 339 samples count as unsigned integers, so 32 bits alone means integers, while 339 =
// 3 marks floats: 32-bit samples must be floats and 16-bit ones must not. The cut case keeps 7 of
// 12 bytes, a whole first row and one byte of the second. The oversized case claims 60000 * 60000
// * 2 = 7,200,000,000 bytes but carries 12.
INSTANTIATE_TEST_SUITE_P(
    Files, TiffRefused,
    ::testing::Values(
        Refused{"12 bits per sample", With(Gray16Tags(), {{258, 12}}), std::string(9, '\0')},
        Refused{"separate planes", With(Gray16Tags(), {{277, 3}, {262, 2}, {284, 2}}), std::string(36, '\0')},
        Refused{"32-bit integers", With(Gray16Tags(), {{258, 32}}), std::string(24, '\0')},
        Refused{"16-bit floats", With(Gray16Tags(), {{339, 3}}), Gray16Pixels()},
        Refused{"rows cut short", Gray16Tags(), Gray16Pixels().substr(0, 7)},
        Refused{"size past the file", With(Gray16Tags(), {{256, 60000}, {257, 60000}, {278, 60000}}), Gray16Pixels()},
        Refused{"zero width", With(Gray16Tags(), {{256, 0}}), Gray16Pixels()}),
    [](const auto& info) { return TestName(info.param.what); });

TEST_F(TiffImageTest, TruncatedAndForeignFilesAreRefused) {
  TiffImage image;
  ASSERT_TRUE(image.Create(64, 64, 1, 16));
  ASSERT_TRUE(image.Write(Path("full.tif").c_str()));
  const std::string full = ReadFile(Path("full.tif"));
  // The lengths stop at different stages: an empty file, a header without its directory offset,
  // two cuts further in, and a file lacking just its last byte. Even that single byte must make
  // Read fail rather than return a partial image.
  for (size_t keep : {size_t(0), size_t(4), size_t(100), full.size() / 2, full.size() - 1}) {
    WriteFile(Path("cut.tif"), full.substr(0, keep));
    TiffImage cut;
    EXPECT_FALSE(cut.Read(Path("cut.tif").c_str())) << keep;
    EXPECT_EQ(cut.GetPixels(), nullptr);
  }
  // libtiff's own complaints reach the log as well as ours.
  EXPECT_NE(LogText().find("libtiff error"), std::string::npos);
  WriteFile(Path("text.tif"), "not an image at all");
  // The image still holds its 64 x 64 buffer here, so the null check at the end shows that a
  // failed Read drops the earlier contents.
  EXPECT_FALSE(image.Read(Path("text.tif").c_str()));
  EXPECT_FALSE(image.Read(Path("missing.tif").c_str()));
  EXPECT_EQ(image.GetPixels(), nullptr);
}

// ---- Outside readers: every tag as written ----

// Tag number -> values as tiffdump prints them.
std::map<int, std::string> DumpTags(const std::string& text) {
  std::map<int, std::string> tags;
  // Matches dump entries shaped like "(256) SHORT (3) 1<5>": the first group is the tag number,
  // the second the text between the angle brackets. Several values stay together in one string, as
  // in "8 8 8".
  static const std::regex line(R"(\((\d+)\) \w+ \(\d+\) \d+<([^>]*)>)");
  for (std::sregex_iterator i(text.begin(), text.end(), line), end; i != end; ++i) tags[std::stoi((*i)[1])] = (*i)[2];
  return tags;
}

struct Written {
  int samples, bits;
  const char* photometric;
  const char* infoFormat;  // what tiffinfo says of the sample format, "" for none
};

// The parameters expect photometric 2 (RGB) for three samples and 1 (black is zero) for one or
// four.
class TiffOutside : public TiffImageTest, public ::testing::WithParamInterface<Written> {};

TEST_P(TiffOutside, TiffdumpAndTiffinfoSeeEveryTagAsWritten) {
  REQUIRE_TOOL("tiffdump");
  REQUIRE_TOOL("tiffinfo");
  const Written w = GetParam();
  TiffImage image;
  ASSERT_TRUE(image.Create(5, 3, w.samples, w.bits));
  ASSERT_TRUE(image.Write(Path("o.tif").c_str()));

  const image_tools::Run dump = RunTool({"tiffdump", Path("o.tif")});
  ASSERT_EQ(dump.code, 0) << dump.out;
  std::map<int, std::string> tags = DumpTags(dump.out);
  // Looking up an absent tag with [] yields an empty string, so the comparison fails cleanly. It
  // also inserts the tag, which is why the presence checks below use count.
  EXPECT_EQ(tags[256], "5");
  EXPECT_EQ(tags[257], "3");
  EXPECT_EQ(tags[259], "1");
  EXPECT_EQ(tags[262], w.photometric);
  EXPECT_EQ(tags[277], std::to_string(w.samples));
  EXPECT_EQ(tags[278], "1");
  EXPECT_EQ(tags[284], "1");
  // There is one value per sample, so only the start of the list is compared.
  EXPECT_EQ(tags[258].substr(0, std::to_string(w.bits).size()), std::to_string(w.bits));
  EXPECT_EQ(tags.count(273) && tags.count(279), true);
  if (w.bits == 32) {
    EXPECT_EQ(tags[339].substr(0, 1), "3");
  } else {
    // Integer images are expected to leave the sample format out, relying on the TIFF default of
    // unsigned integer.
    EXPECT_EQ(tags.count(339), 0u);
  }

  const image_tools::Run info = RunTool({"tiffinfo", Path("o.tif")});
  ASSERT_EQ(info.code, 0) << info.out;
  // Leaving off the first letter catches both "Error" and "error".
  EXPECT_EQ(info.out.find("rror"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Image Width: 5 Image Length: 3"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Compression Scheme: None"), std::string::npos);
  EXPECT_NE(info.out.find("Rows/Strip: 1"), std::string::npos);
  EXPECT_NE(info.out.find("Planar Configuration: single image plane"), std::string::npos);
  if (*w.infoFormat) {
    EXPECT_NE(info.out.find(w.infoFormat), std::string::npos) << info.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TiffOutside,
                         ::testing::Values(Written{1, 16, "1", ""}, Written{1, 32, "1", "IEEE floating point"},
                                           Written{3, 8, "2", ""}, Written{4, 8, "1", ""},
                                           Written{3, 32, "2", "IEEE floating point"}),
                         [](const auto& info) {
                           return std::to_string(info.param.samples) + "x" + std::to_string(info.param.bits) + "bit";
                         });

// ---- Files written by ImageMagick ----

class TiffFromMagick : public TiffImageTest {
 protected:
  // ImageMagick makes a 16-bit gradient with the given options and its raw little-endian samples.
  bool Make(const std::vector<std::string>& options, const std::string& file, const char* raw) {
    std::vector<std::string> argv = {"convert", "-size", "9x7", "gradient:black-white", "-depth", "16"};
    // convert applies its arguments in order, so the options must follow the gradient and precede
    // the output name.
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(Path(file.c_str()));
    if (RunTool(argv).code != 0) return false;
    // The reference samples are decoded from the finished file, not from the gradient, so both
    // readers start from the same bytes. `raw` is ImageMagick's format prefix: "gray" writes one
    // sample per pixel.
    return RunTool({"convert", Path(file.c_str()), "-depth", "16", "-endian", "LSB",
                    std::string(raw) + ":" + Path("raw.bin")})
               .code == 0;
  }
};

TEST_F(TiffFromMagick, CompressedStripsAreDecoded) {
  REQUIRE_TOOL("convert");
  const std::vector<std::vector<std::string>> kinds = {{"-compress", "LZW"},
                                                       {"-compress", "Zip"},
                                                       {"-compress", "None"},
                                                       {"-compress", "None", "-define", "tiff:endian=msb"}};
  for (const std::vector<std::string>& kind : kinds) {
    const std::string compression = kind[1] + (kind.size() > 2 ? " big-endian" : "");
    ASSERT_TRUE(Make(kind, "c.tif", "gray")) << compression;
    // The byte order mark proves that the endian option took effect; otherwise the big-endian case
    // would pass without testing any swapping.
    EXPECT_EQ(ReadFile(Path("c.tif")).substr(0, 2), kind.size() > 2 ? "MM" : "II") << compression;
    TiffImage image;
    ASSERT_TRUE(image.Read(Path("c.tif").c_str())) << compression << LogText();
    ASSERT_EQ(image.GetWidth(), 9);
    ASSERT_EQ(image.GetHeight(), 7);
    ASSERT_EQ(image.GetBitsPerSample(), 16);
    ASSERT_EQ(image.GetSamplesPerPixel(), 1);
    const std::string raw = ReadFile(Path("raw.bin"));
    ASSERT_EQ(raw.size(), 9u * 7u * 2u);
    // raw.bin is little-endian for each kind, so on a little-endian host the "MM" file matches
    // only if its samples were swapped while reading.
    EXPECT_EQ(std::memcmp(image.GetPixels(), raw.data(), raw.size()), 0) << compression;
  }
}

TEST_F(TiffFromMagick, TiledAndPlanarFilesAreRefused) {
  REQUIRE_TOOL("convert");
  struct Case {
    std::vector<std::string> options;
    const char* reason;
  } cases[] = {
      {{"-define", "tiff:tile-geometry=16x16"}, "tiled"},
      {{"-colorspace", "sRGB", "-type", "TrueColor", "-interlace", "plane"}, "separate sample planes"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Make(c.options, "x.tif", "gray")) << c.reason;
    TiffImage image;
    EXPECT_FALSE(image.Read(Path("x.tif").c_str())) << c.reason;
    EXPECT_EQ(image.GetPixels(), nullptr);
    // Checking the reason makes sure that the file was refused for its layout and not for some
    // unrelated failure.
    EXPECT_NE(LogText().find(c.reason), std::string::npos) << c.reason;
  }
}

TEST_F(TiffFromMagick, ItReadsWhatWeWrite) {
  REQUIRE_TOOL("convert");
  TiffImage image;
  ASSERT_TRUE(image.Create(4, 2, 1, 16));
  for (int i = 0; i < 8; ++i) {
    // Runs from 7 to 56007, within 16 bits. The two bytes of each value differ, so a wrong byte
    // order cannot go unnoticed.
    const uint16_t v = uint16_t(i * 8000 + 7);
    std::memcpy(image.GetPixels() + 2 * i, &v, 2);
  }
  ASSERT_TRUE(image.Write(Path("ours.tif").c_str()));
  ASSERT_EQ(RunTool({"convert", Path("ours.tif"), "-depth", "16", "-endian", "LSB", "gray:" + Path("back.bin")}).code,
            0);
  const std::string back = ReadFile(Path("back.bin"));
  ASSERT_EQ(back.size(), 16u);
  EXPECT_EQ(std::memcmp(back.data(), image.GetPixels(), 16), 0);
}

}  // namespace
