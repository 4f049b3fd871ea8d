/*
 * Tests PenImage and the pens drawn from it by writing small files into a scratch folder, running
 * them through load, save, convert and sample calls, and checking texels, file bytes and leftover
 * files. The byte builders at the top assemble pen files independently of the code under test, so
 * an error shared by writer and reader still shows. PSD tests first save a pen, because a PSD
 * import rewrites the pen file that save named. Some tests replace process-wide state, such as the
 * dialog hook and the pattern pen list, and put it back afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "pens/PenTestSupport.h"
#include "app_options/OptionsShell.h"
#include "imagefiles/psd_Image.h"
#include "tool_framework/PenImage.h"
#include "support/TestSupport.h"

namespace {

using pen_test::PenFixture;
namespace fs = std::filesystem;

// Takes ints so that values above 127 such as 0xFF can be listed without a narrowing error.
// Appending one char at a time also keeps zero bytes, which a C string would stop at.
std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(char(b));
  return s;
}

// Emits the low byte first whatever the host's byte order: 0x80000001 becomes 01 00 00 80.
void AppendU32(std::string& s, uint32_t v) {
  for (int k = 0; k < 4; ++k) s.push_back(char(v >> (8 * k)));
}
// Copies the bit pattern rather than converting the value: 1.0f is 0x3F800000 and lands as 00 00
// 80 3F.
void AppendF32(std::string& s, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  AppendU32(s, v);
}

// A pen file of w x h texels, texel k = colour 0x80000000 + k, height k - 1, specular 0.5, erase 0.25.
std::string PenFileBytes(uint32_t w, uint32_t h, size_t texels) {
  std::string s = "PLCM";
  AppendU32(s, w);
  AppendU32(s, h);
  // The texel count is separate from w and h, so a header can promise more than the file holds. A
  // 2 x 2 header with 3 texels gives 12 + 3 * 16 = 60 bytes instead of 76.
  for (size_t k = 0; k < texels; ++k) {
    AppendU32(s, 0x80000000u + uint32_t(k));
    AppendF32(s, float(k) - 1);
    AppendF32(s, 0.5f);
    AppendF32(s, 0.25f);
  }
  return s;
}

// Returns void because ASSERT_TRUE leaves the enclosing function with a plain return. The four
// texels differ in each field, so swapped texels or fields show up in a comparison.
void Fill2x2(PenImage& image) {
  ASSERT_TRUE(image.Allocate(2, 2));
  const PenTexel texels[4] = {{0xFF0000FFu, 1.0f, 0.5f, 0.0f},
                              {0x80FF0000u, -0.5f, 1.0f, 0.25f},
                              {0x00000000u, 0.0f, 0.0f, 1.0f},
                              {0x12345678u, 2.0f, 0.75f, 0.5f}};
  std::memcpy(image.Texels, texels, sizeof texels);
}

// GoogleTest builds a new fixture object for each test, so each one gets its own ScratchDir member
// and file names may repeat between tests.
class PenFile : public PenFixture {
 protected:
  testing_support::ScratchDir dir;
};

// --- The .mclp file ---

TEST_F(PenFile, TwoByTwoPenIsSeventySixBytes) {
  PenImage image;
  Fill2x2(image);
  ASSERT_TRUE(image.SaveMclp((dir / "a.mclp").c_str()));
  // Written out by hand instead of with PenFileBytes, to pin the layout: a 12-byte header, then 16
  // bytes per texel in the order colour, height, specular, erase, all little-endian. Colour
  // 0x80FF0000 reads 00 00 FF 80, and height -0.5 (0xBF000000) reads 00 00 00 BF.
  const std::string expected = Bytes({
      0x50, 0x4C, 0x43, 0x4D, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,              // PLCM, 2, 2
      0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00,  // texel 0
      0x00, 0x00, 0xFF, 0x80, 0x00, 0x00, 0x00, 0xBF, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3E,  // texel 1
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,  // texel 2
      0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x3F, 0x00, 0x00, 0x00, 0x3F,  // texel 3
  });
  ASSERT_EQ(expected.size(), 76u);
  EXPECT_EQ(dir.Read("a.mclp"), expected);
  // A successful save also makes the written path the pen's own file name.
  EXPECT_STREQ(image.FileName.buf, (dir / "a.mclp").c_str());
}

TEST_F(PenFile, SavedPenReadsBackTexelForTexel) {
  PenImage image;
  Fill2x2(image);
  ASSERT_TRUE(image.SaveMclp((dir / "r.mclp").c_str()));
  PenImage back;
  back.Load((dir / "r.mclp").c_str());
  ASSERT_NE(back.Texels, nullptr);
  EXPECT_EQ(back.Width, 2);
  EXPECT_EQ(back.Height, 2);
  EXPECT_EQ(std::memcmp(back.Texels, image.Texels, 4 * sizeof(PenTexel)), 0);
  // EnsureLoaded brings freed texels back from the file.
  back.FreeTexels();
  // Freeing drops only the texel memory; the size stays, and so does the file name that
  // EnsureLoaded needs to read them again.
  EXPECT_EQ(back.Width, 2);
  back.EnsureLoaded();
  ASSERT_NE(back.Texels, nullptr);
  EXPECT_EQ(back.Texels[3].Color, 0x12345678u);
}

TEST_F(PenFile, NameIsMatchedInAnyLetterCase) {
  dir.Write("Up.MCLP", PenFileBytes(1, 1, 1));
  PenImage image;
  image.Load((dir / "Up.MCLP").c_str());
  ASSERT_NE(image.Texels, nullptr);
  // PenFileBytes gives texel k the height k - 1, so -1 here proves the file was read as a pen and
  // not left at some default.
  EXPECT_EQ(image.Texels[0].Height, -1);
}

// The name becomes part of the test's name, so it must be unique within the suite and hold only
// characters GoogleTest accepts there. The bytes are a std::string because they may contain zeros.
struct BadFile {
  const char* name;
  std::string bytes;
};

// GoogleTest finds this overload by argument type and prints the short name in place of the raw
// file bytes.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class RefusedPenFile : public PenFile, public ::testing::WithParamInterface<BadFile> {};

TEST_P(RefusedPenFile, LeavesThePenWithoutTexels) {
  dir.Write("bad.mclp", GetParam().bytes);
  PenImage image;
  // The pen starts with valid texels, so a null pointer after Load shows that a refused file also
  // discards what was there before.
  Fill2x2(image);
  image.Load((dir / "bad.mclp").c_str());
  EXPECT_EQ(image.Texels, nullptr);
  // Sampling a pen without texels must leave both output vectors as the caller set them.
  Vector4D colour(0.1f, 0.2f, 0.3f, 0.4f), extra(5, 6, 7, 8);
  image.Sample(0.5f, 0.5f, colour, extra);
  EXPECT_EQ(colour.x, 0.1f);
  EXPECT_EQ(extra.x, 5);
}

// Replaces only the first four bytes, so the file is otherwise valid and the magic is the sole
// reason to refuse it. The argument must supply at least four characters.
std::string WithMagic(const char* magic) {
  std::string s = PenFileBytes(1, 1, 1);
  std::memcpy(s.data(), magic, 4);
  return s;
}

// The size cases aim at arithmetic on the header. 0x10000 x 0x1000 texels of 16 bytes come to
// exactly 2^32 bytes, and 0x80000000 x 2 is 2^32 texels; both become 0 in 32 bits and would then
// seem to fit a tiny file. 1000 x 1000 does not wrap but claims 16000012 bytes where 44 exist.
// HeaderCut passes its length explicitly because the literal contains a zero byte.
INSTANTIATE_TEST_SUITE_P(
    Pens, RefusedPenFile,
    ::testing::Values(BadFile{"BadMagic", WithMagic("MCLP")}, BadFile{"Empty", std::string()},
                      BadFile{"HeaderCut", std::string("PLCM\x02\x00", 6)},
                      BadFile{"TexelsCutShort", PenFileBytes(2, 2, 3)},
                      BadFile{"LastByteMissing", PenFileBytes(2, 2, 4).substr(0, 75)},
                      BadFile{"ZeroWidth", PenFileBytes(0, 5, 0)},
                      BadFile{"SizeAtTheLimit", PenFileBytes(0x10000, 0x1000, 1)},
                      BadFile{"SizeWrapsAround", PenFileBytes(0x80000000u, 2, 1)},
                      BadFile{"SizeBeyondTheFile", PenFileBytes(1000, 1000, 2)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PenFile, MissingFileLeavesNoTexels) {
  PenImage image;
  image.Load((dir / "none.mclp").c_str());
  EXPECT_EQ(image.Texels, nullptr);
  // The name is recorded even though the load failed.
  EXPECT_STREQ(image.FileName.buf, (dir / "none.mclp").c_str());
}

TEST_F(PenFile, FailedWriteKeepsTheOldPenFile) {
  dir.Write("keep.mclp", PenFileBytes(1, 1, 1));
  // This pen has no texels, so the save must fail, and it must do so without truncating the file
  // already at that path.
  PenImage empty;
  EXPECT_FALSE(empty.SaveMclp((dir / "keep.mclp").c_str()));
  EXPECT_EQ(dir.Read("keep.mclp"), PenFileBytes(1, 1, 1));
}

// --- Sampling ---

TEST_F(PenFixture, SamplingWrapsAround) {
  PenImage image;
  ASSERT_TRUE(image.Allocate(4, 1));
  // Height equals the texel index, so a sampled height tells which texels were read. The index
  // times 40 goes into bits 16 to 23 of the colour, which come back as z.
  for (int i = 0; i < 4; ++i) image.Texels[i] = {uint32_t(i * 40) << 16, float(i), 1, 0};
  Vector4D c1, e1, c2, e2;
  // A coordinate times the width gives the texel position: 1.25 * 4 = 5, which wraps to texel 1.
  // Below, -0.25 * 4 = -1 wraps to texel 3.
  image.Sample(1.25f, 0, c1, e1);
  image.Sample(0.25f, 0, c2, e2);
  EXPECT_EQ(e1.x, e2.x);
  EXPECT_EQ(e1.x, 1);
  EXPECT_FLOAT_EQ(c1.z, 40.0f / 255);
  image.Sample(-0.25f, 0, c1, e1);
  image.Sample(0.75f, 0, c2, e2);
  EXPECT_EQ(e1.x, e2.x);
  EXPECT_EQ(e1.x, 3);
  // Between texel 3 and texel 0 (the wrap): halfway.
  image.Sample(0.875f, 0, c1, e1);
  // Position 0.875 * 4 = 3.5 lies between heights 3 and 0, giving 1.5; the colour bytes 120 and 0
  // likewise average to 60.
  EXPECT_FLOAT_EQ(e1.x, 1.5f);
  EXPECT_FLOAT_EQ(c1.z, 60.0f / 255);
  EXPECT_FLOAT_EQ(e1.y, 1);
  EXPECT_EQ(e1.w, 0);
}

TEST_F(PenFixture, SamplingIsBilinear) {
  PenImage image;
  ASSERT_TRUE(image.Allocate(2, 2));
  // The last height is 4 and not 3, so the four do not lie on a plane. The true average is 1.75,
  // while averaging just one diagonal would give 2 or 1.5.
  const float h[4] = {0, 1, 2, 4};
  for (int k = 0; k < 4; ++k) image.Texels[k] = {0xFF000000u, h[k], 0, float(k) / 4};
  Vector4D c, e;
  image.Sample(0.25f, 0.25f, c, e);  // x = 0.5, y = 0.5 inside the first cell
  EXPECT_FLOAT_EQ(e.x, (0 + 1 + 2 + 4) / 4.0f);
  EXPECT_FLOAT_EQ(e.z, (0 + 0.25f + 0.5f + 0.75f) / 4);
  EXPECT_FLOAT_EQ(c.w, 1);
}

// --- Image pens ---

TEST_F(PenFixture, PatternPenSamplesItsImageInPenCoordinates) {
  PatternPen pen;
  ASSERT_TRUE(pen.Image.Allocate(2, 1));
  pen.Image.Texels[0] = {0xFF0000FFu, 0.5f, 1, 0};
  pen.Image.Texels[1] = {0x80FF0000u, 1.0f, 1, 0};
  // Pen coordinates run from -1 to 1 and map to the image as s = (u + 1) / 2.
  EXPECT_FLOAT_EQ(pen.GetHeight(-1, 0), 0.5f);  // s = 0
  EXPECT_FLOAT_EQ(pen.GetHeight(0, 0), 1.0f);   // s = 0.5: texel 1
  Vector4D c;
  pen.GetColor(c, -1, 0);
  EXPECT_FLOAT_EQ(c.x, 1);
  EXPECT_FLOAT_EQ(c.z, 0);
  EXPECT_FLOAT_EQ(c.w, 1);
  focalShift = 1;  // u = -0.5 moves to -0.25: s = 0.375, three quarters towards texel 1
  // Position 0.375 * 2 = 0.75 blends the two heights as 0.25 * 0.5 + 0.75 * 1.0 = 0.875.
  EXPECT_FLOAT_EQ(pen.GetHeight(-0.5f, 0), 0.875f);
}

TEST_F(PenFixture, PatternPenWithoutTexelsLeavesTheCallersTexel) {
  PatternPen pen;
  Vector4D colour(0.5f, 0.5f, 0.5f, 0.5f), extra(1, 1, 0, 0);
  pen.GetTexel(0, 0, colour, extra);
  EXPECT_EQ(colour.w, 0.5f);
  EXPECT_EQ(extra.x, 1);
  // GetHeight has no caller's value to keep, so without an image it reports 0.
  EXPECT_EQ(pen.GetHeight(0, 0), 0);
}

TEST_F(PenFixture, StripIsHalfRoundAcrossAndAsLongAsItsImage) {
  StripPen strip;
  // Without an image the aspect falls back to 1; with one it is height over width, 256 / 64 = 4.
  EXPECT_EQ(strip.GetAspect(), 1);
  ASSERT_TRUE(strip.Image.Allocate(64, 256));
  // Heights of 1 throughout leave the cross profile sqrt(1 - u * u) as the only influence: u = 0.6
  // gives sqrt(0.64) = 0.8. Clamping u = 1.5 to 1 keeps the root's argument from going negative.
  for (int k = 0; k < 64 * 256; ++k) strip.Image.Texels[k].Height = 1;
  EXPECT_EQ(strip.GetAspect(), 4);
  EXPECT_FLOAT_EQ(strip.GetHeightClipped(0, 0), 1);
  EXPECT_FLOAT_EQ(strip.GetHeightClipped(0.6f, 5.0f), 0.8f);  // v repeats, not clipped
  EXPECT_FLOAT_EQ(strip.GetHeightClipped(1.5f, 0), 0);        // u clamped to 1
}

TEST_F(PenFile, ImagePenPreviewsAreNamedAfterThePenFileAndReleaseTheImage) {
  dir.Write("p.mclp", PenFileBytes(2, 2, 4));
  PatternPen pen;
  // Only the name is set; drawing the preview has to load the texels from the file itself.
  pen.Image.FileName = (dir / "p.mclp").c_str();
  const int id = pen.GetReliefPreview();
  ASSERT_NE(id, -1);
  EXPECT_EQ(std::string(renderSystem.GetTextureName(id)), "preview__" + (dir / "p.mclp"));
  EXPECT_EQ(pen.Image.Texels, nullptr);  // not the current pen: released after drawing
  // The relief preview released the image, so the colour preview must load it again; being the
  // current pen then decides that it stays in memory.
  currentPen = &pen;
  const int colour = pen.GetColorPreview();
  EXPECT_EQ(std::string(renderSystem.GetTextureName(colour)), "previewBW__" + (dir / "p.mclp"));
  EXPECT_NE(pen.Image.Texels, nullptr);  // the current pen keeps its image
}

TEST_F(PenFile, DeletingPenFilesRemovesThePenAndItsParameters) {
  dir.Write("d.mclp", PenFileBytes(1, 1, 1));
  dir.Write("d.xml", "<x/>");
  // Shares the pen's base name but must survive: only the pen file and its .xml go.
  dir.Write("d.tga", "keep");
  PatternPen pen;
  pen.Image.FileName = (dir / "d.mclp").c_str();
  pen.DeletePenFiles();
  EXPECT_FALSE(fs::exists(dir / "d.mclp"));
  EXPECT_FALSE(fs::exists(dir / "d.xml"));
  EXPECT_TRUE(fs::exists(dir / "d.tga"));
}

// Both slash kinds separate components. In "a/b.c/rock" the only dot belongs to a folder, so the
// extension is appended; cutting at the last dot of the whole path would give "a/b.xml".
TEST(PenNames, ExtensionIsReplacedInTheLastComponentOnly) {
  EXPECT_EQ(ReplaceExtension("a\\b.c\\rock.tga", ".mclp"), "a\\b.c\\rock.mclp");
  EXPECT_EQ(ReplaceExtension("a/b.c/rock", ".xml"), "a/b.c/rock.xml");
  EXPECT_EQ(ReplaceExtension("rock.MCLP", ".xml"), "rock.xml");
  EXPECT_TRUE(IsPenFileName("x\\Rock.McLp"));
  EXPECT_FALSE(IsPenFileName("rock.tga"));
}

// --- Pens from images ---

struct ImageCase {
  const char* name;
  int format, bytesPerPixel;
  // 2 x 2 pixels: background at (0, 0), white at (0, 1), grey 0x40 at (1, 0) and (1, 1).
  std::vector<uint8_t> pixels;
  uint32_t whiteColour;  // expected colour of texel 1
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class PenFromImage : public PenFile, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(PenFromImage, BackgroundIsTransparentAndWhiteIsFullHeight) {
  const ImageCase& c = GetParam();
  // The file's content is never decoded, since the pixels come from the image registered with
  // renderSystem. It exists so that its removal can be checked.
  dir.Write("rock.tga", "image bytes");
  const std::string source = dir / "rock.tga";
  renderSystem.AddImage(source.c_str(), 2, 2, c.format, c.bytesPerPixel, c.pixels);
  PenImage image;
  image.Load(source.c_str());
  ASSERT_NE(image.Texels, nullptr);
  EXPECT_EQ(image.Texels[0].Color >> 24, 0u);
  EXPECT_EQ(image.Texels[0].Height, 0);
  EXPECT_EQ(image.Texels[1].Color, c.whiteColour);
  EXPECT_FLOAT_EQ(image.Texels[1].Height, 1);
  // One value per pixel feeds both results: 0x40 becomes the alpha byte and, divided by 255, a
  // height of about 0.251.
  EXPECT_EQ(image.Texels[2].Color >> 24, 0x40u);
  EXPECT_FLOAT_EQ(image.Texels[2].Height, 0x40 / 255.0f);
  // The source carries no specular or erase data, so the converted texels get 1 and 0.
  EXPECT_EQ(image.Texels[3].Specular, 1);
  EXPECT_EQ(image.Texels[3].EraseMask, 0);
  // The pen file is written beside the image, which then goes.
  EXPECT_STREQ(image.FileName.buf, (dir / "rock.mclp").c_str());
  EXPECT_EQ(dir.Read("rock.mclp").size(), 12u + 4 * 16);
  EXPECT_FALSE(fs::exists(source));
  // The registered image must be released exactly once after conversion.
  EXPECT_EQ(renderSystem.Deletions, 1);
}

// The filler bytes show which byte counts. In RGB888 the 9s are ignored and the first byte is the
// value. XRGB has 0 in its fourth byte even for white, yet the result is opaque, so that byte is
// not taken as alpha. BlackAndWhiteARGB has alpha of only 0 or 255, so the value comes from the
// colour. In AlphaARGB the bytes 30 20 10 FF read as 0xFF102030.
INSTANTIATE_TEST_SUITE_P(
    Pens, PenFromImage,
    ::testing::Values(
        ImageCase{"RGB888", 6, 3, {0, 9, 9, 255, 9, 9, 0x40, 9, 9, 0x40, 9, 9}, 0xFFFFFFFFu},
        ImageCase{"A8", 5, 1, {0, 255, 0x40, 0x40}, 0xFFFFFFFFu},
        ImageCase{"BlackAndWhiteARGB", 3, 4, {0, 0, 0, 255, 255, 255, 255, 255, 0x40, 0x40, 0x40, 255, 0x40, 0x40, 0x40, 255},
                  0xFFFFFFFFu},
        ImageCase{"XRGB", 7, 4, {0, 0, 0, 0, 255, 255, 255, 0, 0x40, 0, 0, 0, 0x40, 0, 0, 0}, 0xFFFFFFFFu},
        // Alpha present (0x40 lies strictly inside): the alpha byte is the value, the colour is kept.
        ImageCase{"AlphaARGB", 3, 4, {1, 2, 3, 0, 0x30, 0x20, 0x10, 255, 5, 6, 7, 0x40, 5, 6, 7, 0x40}, 0xFF102030u}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PenFile, ImageOfAnotherFormatMakesNoPenAndStays) {
  dir.Write("odd.bmp", "image bytes");
  // A format and pixel size outside the convertible set: LoadFile reports failure and neither
  // writes a pen file nor deletes the source.
  renderSystem.AddImage((dir / "odd.bmp").c_str(), 1, 1, 2, 2, {1, 2});
  PenImage image;
  EXPECT_FALSE(image.LoadFile((dir / "odd.bmp").c_str()));
  EXPECT_EQ(image.Texels, nullptr);
  EXPECT_TRUE(fs::exists(dir / "odd.bmp"));
  EXPECT_FALSE(fs::exists(dir / "odd.mclp"));
}

TEST_F(PenFile, SourceImageStaysWhenThePenFileCannotBeWritten) {
  // The pen file's folder is a file: nothing can be written there, so the image must not be removed.
  dir.Write("rock.tga", "image bytes");
  dir.Write("sub", "a file, not a folder");
  PenImage image;
  ASSERT_TRUE(image.Allocate(1, 1));
  // A save that succeeds deletes the file named here and clears the name. The failed save must
  // leave both alone, otherwise the second save would have nothing to remove.
  image.SourceImage = (dir / "rock.tga").c_str();
  EXPECT_FALSE(image.SaveMclp((dir / "sub/rock.mclp").c_str()));
  EXPECT_EQ(dir.Read("rock.tga"), "image bytes");
  // Written where it can be, the pen file replaces its source.
  EXPECT_TRUE(image.SaveMclp((dir / "rock.mclp").c_str()));
  EXPECT_FALSE(fs::exists(dir / "rock.tga"));
  EXPECT_EQ(image.SourceImage.len, 0);
}

// --- PSD form ---

class PenPsd : public PenFile {
 protected:
  // Static because the replacement dialog is a lambda without captures and cannot reach the
  // fixture object. It therefore outlives each test and has to be cleared in the constructor.
  static inline std::vector<std::string> shown;
  // Member initialisers run before the constructor body, so this holds the old handler before it
  // is replaced. The destructor restores it, or later tests would keep calling the recorder.
  decltype(OptionsModalDialog) previousDialog = OptionsModalDialog;
  PenPsd() {
    shown.clear();
    OptionsModalDialog = [](const char* text, const char* caption, const std::vector<std::string>&, int,
                            BaseClass*) {
      // Stores the message as "text/caption" and answers at once, so no test waits for a user.
      shown.push_back(std::string(text) + "/" + caption);
      return 1;
    };
  }
  ~PenPsd() override { OptionsModalDialog = previousDialog; }

  void MakePen(PenImage& image, const char* name) {
    ASSERT_TRUE(image.Allocate(3, 2));
    // Mixes signs and magnitudes, including values that 8-bit greys cannot hold. The largest
    // magnitude, 2.5, fixes the scale used by the PSD tests.
    const float heights[6] = {0.37f, -1.25f, 0.0f, 0.001f, 2.5f, -0.8f};
    for (int k = 0; k < 6; ++k)
      image.Texels[k] = {0x11223344u * uint32_t(k + 1), heights[k], float(k) / 5, float(5 - k) / 5};
    // Saving gives the pen a file name, which LoadPsd later uses to rewrite the pen file.
    ASSERT_TRUE(image.SaveMclp((dir / name).c_str()));
  }
};

TEST_F(PenPsd, UnchangedPsdKeepsEveryHeightExactly) {
  PenImage image;
  MakePen(image, "h.mclp");
  ASSERT_TRUE(image.SavePsd((dir / "pen.psd").c_str()));
  // The scale is twice the largest magnitude, 2 * 2.5, so heights from -2.5 to 2.5 span the whole
  // grey range.
  EXPECT_EQ(image.HeightScale, 5.0f);
  std::vector<PenTexel> before(image.Texels, image.Texels + 6);
  ASSERT_TRUE(image.LoadPsd((dir / "pen.psd").c_str()));
  EXPECT_TRUE(shown.empty());
  for (int k = 0; k < 6; ++k) {
    // Exact equality is possible only because a pixel whose grey has not changed keeps its old
    // height. Decoding alone would turn 0.37 into grey 146 and back into (146 - 127) * 5 / 255,
    // about 0.3725.
    EXPECT_EQ(image.Texels[k].Height, before[k].Height) << k;
    EXPECT_EQ(image.Texels[k].Color, before[k].Color) << k;
    // Specular and erase travel as single bytes and are not restored this way, so one grey step of
    // error is allowed.
    EXPECT_NEAR(image.Texels[k].Specular, before[k].Specular, 1 / 255.0f) << k;
    EXPECT_NEAR(image.Texels[k].EraseMask, before[k].EraseMask, 1 / 255.0f) << k;
  }
  // The pen file was rewritten from the PSD.
  PenImage back;
  back.Load((dir / "h.mclp").c_str());
  ASSERT_NE(back.Texels, nullptr);
  EXPECT_EQ(back.Texels[1].Height, -1.25f);
}

TEST_F(PenPsd, LayersAreNamedAndHeightGreysFollowTheScale) {
  PenImage image;
  MakePen(image, "l.mclp");
  ASSERT_TRUE(image.SavePsd((dir / "pen.psd").c_str()));
  psd_Image psd;
  ASSERT_TRUE(psd.Read((dir / "pen.psd").c_str()));
  ASSERT_EQ(psd.layers.GetAmount(), 4);
  const char* names[] = {"EraseMask", "Specular", "HeightMap", "Color"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(psd.GetLayer(i)->name.buf, names[i]);
  int count = 0;
  // GetLayerChannels hands over an array the caller must free and reports the channel count.
  // Values are interleaved, so pixel k, channel c is at k * count + c.
  std::unique_ptr<uint8_t[]> heights(psd.GetLayerChannels(count, 2));
  ASSERT_EQ(count, 3);
  EXPECT_EQ(heights[1 * 3 + 1], 63);   // trunc((-1.25 / 5 + 0.5) * 255)
  EXPECT_EQ(heights[4 * 3 + 1], 255);  // the largest height: the top grey
  std::unique_ptr<uint8_t[]> colour(psd.GetLayerChannels(count, 3));
  ASSERT_EQ(count, 4);
  uint32_t c0;
  // The four channel bytes of a pixel, taken in order, form the texel's packed colour unchanged.
  std::memcpy(&c0, colour.get(), 4);
  EXPECT_EQ(c0, 0x11223344u);
}

TEST_F(PenPsd, EditedGreyBecomesANewHeight) {
  PenImage image;
  MakePen(image, "e.mclp");
  ASSERT_TRUE(image.SavePsd((dir / "pen.psd").c_str()));
  // The editor paints texel 2 of the height map white and texel 0's colour red.
  psd_Image psd;
  ASSERT_TRUE(psd.Read((dir / "pen.psd").c_str()));
  const int w = psd.width;
  psd_Layer* heights = psd.GetLayer(2);
  // Here the channels are separate planes indexed by y * w + x, unlike the interleaved array
  // above. The three planes are painted alike so the pixel stays a pure grey.
  for (int ch = 0; ch < 3; ++ch) heights->channelData.Values[ch][0 * w + 2] = 255;
  ASSERT_TRUE(psd.Write((dir / "pen.psd").c_str()));
  ASSERT_TRUE(image.LoadPsd((dir / "pen.psd").c_str()));
  // Height 0 is stored as trunc(0.5 * 255) = 127, so decoding subtracts 127. White gives 128 * 5 /
  // 255, about 2.51, slightly over the 2.5 maximum.
  EXPECT_FLOAT_EQ(image.Texels[2].Height, (255 - 127) * 5.0f / 255);
  // An untouched neighbour keeps its exact height; decoding its grey 63 would give about -1.2549.
  EXPECT_EQ(image.Texels[1].Height, -1.25f);
}

TEST_F(PenPsd, WrongKindOfPsdIsRefusedWithAMessage) {
  PenImage image;
  MakePen(image, "w.mclp");
  psd_Image psd;
  psd.width = 3;
  psd.height = 2;
  // A readable PSD with one layer where a pen needs four, so the refusal concerns its structure
  // and not a read error.
  std::vector<uint8_t> grey(3 * 2 * 3, 9);
  ASSERT_TRUE(psd.AddLayerFromChannels(grey.data(), 3, "Only"));
  ASSERT_TRUE(psd.Write((dir / "bad.psd").c_str()));
  std::vector<PenTexel> before(image.Texels, image.Texels + 6);
  EXPECT_FALSE(image.LoadPsd((dir / "bad.psd").c_str()));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "INCORRECT_PSD/READING_PSD");
  // A refused import must leave the existing texels as they were, byte for byte.
  EXPECT_EQ(std::memcmp(image.Texels, before.data(), sizeof(PenTexel) * 6), 0);
  EXPECT_FALSE(image.LoadPsd((dir / "missing.psd").c_str()));
  EXPECT_EQ(shown.size(), 2u);
}

TEST_F(PenPsd, PsdOfAnotherSizeReplacesTheTexels) {
  PenImage image;
  MakePen(image, "s.mclp");
  PenImage other;
  ASSERT_TRUE(other.Allocate(2, 2));
  // Heights run 0, 0.5, 1, 1.5, so this pen is written with a scale of 3 and texel 3 becomes grey
  // 255.
  for (int k = 0; k < 4; ++k) other.Texels[k] = {0xFF000000u, 0.5f * float(k), 1, 0};
  ASSERT_TRUE(other.SavePsd((dir / "other.psd").c_str()));
  ASSERT_TRUE(image.LoadPsd((dir / "other.psd").c_str()));
  EXPECT_EQ(image.Width, 2);
  EXPECT_EQ(image.Height, 2);
  EXPECT_EQ(image.Texels[3].Color, 0xFF000000u);
  // The receiving pen decodes with its own scale, so the 1.5 arrives as 128 * 2 / 255, about
  // 1.004, which the tolerance covers.
  EXPECT_NEAR(image.Texels[3].Height, 1.0f, 0.02f);  // grey 255 over a scale of 2
}

// --- Parameter files ---

std::vector<BasicPenShape*> g_list;

TEST_F(PenFile, ParametersOfPatternPensAreSavedAndLoadedBesideTheirFiles) {
  ConePen cone;
  PatternPen named, unnamed;
  named.Image.FileName = (dir / "rock.mclp").c_str();
  named.Spacing = 3;
  unnamed.Spacing = 4;
  // The list is at namespace scope because the callbacks bound below capture nothing. The cone is
  // not a pattern pen and the third pen has no file name, so both should be skipped.
  g_list = {&cone, &named, &unnamed};
  BindPatternPenList([] { return int(g_list.size()); }, [](int i) { return g_list[size_t(i)]; });
  SavePatternPenParams();
  EXPECT_TRUE(fs::exists(dir / "rock.xml"));
  // The pen file itself was never written, so rock.xml is the one entry expected; a second would
  // mean a skipped pen was saved.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  // Changed after saving, so reading 3 again can only come from the file.
  named.Spacing = 9;
  LoadPatternPenParams();
  EXPECT_EQ(named.Spacing, 3);
  // Back on the pen folder's list, which holds none of these pens.
  BindPatternPenList(nullptr, nullptr);
  named.Spacing = 9;
  LoadPatternPenParams();
  EXPECT_EQ(named.Spacing, 9);
}

}  // namespace
