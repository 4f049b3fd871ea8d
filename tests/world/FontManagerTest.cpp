// The font manager: font keys and handles, rasterising an installed face into the glyph texture, the cache
// files written and read back by the next start, grid fonts, measuring, queueing and flushing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/kClassRegistry.h"
#include "engine_base/kLog.h"
#include "render_dx9/d3dtexture.h"
#include "math/FakeCamera.h"
#include "math/RecordingRenderSystem.h"
#include "platform/win/Path.h"
#include "support/TestSupport.h"
#include "world/FontManager.h"
#include "support/TemporaryFiles.h"

namespace {

using testing_support::ChangeDir;
using testing_support::ScratchDir;

// A log that does not exist yet reads as an empty string, which makes the start offset 0.
std::string LogText() {
  std::ifstream f(platform::ResolvePath(Logger::GetPath()));
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A final line feed adds no empty entry, so a table of 224 terminated lines counts as 224.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every test works in a fresh folder with a fresh manager and a recording render system.
class Fonts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The id 7 comes back as the shader of the draw call in the flush test.
    rs.ShaderIds = {{"text", 7}};
    // Remembers how long the log already is, so NewLog returns only what the current test caused.
    logStart = LogText().size();
  }
  std::string NewLog() const { return LogText().substr(logStart); }
  bool Exists(const std::string& name) const { return std::ifstream(dir / name).good(); }

  // The order of these members matters. They are destroyed from the bottom up, so the manager goes
  // while its render system is still installed, and the folder goes last.
  ScratchDir dir;
  ChangeDir cd{dir.path()};
  RecordingRenderSystem rs;
  ScopedRenderSystem install{&rs};
  std::unique_ptr<FontManager> fm = std::make_unique<FontManager>();
  size_t logStart = 0;
};

TEST_F(Fonts, KeysNameFontsWithoutRegardToCase) {
  const int a = fm->CreateSystemFont("Tahoma", 8, 1, false, false);
  ASSERT_GE(a, 0);
  // Asking again for the same key returns the existing handle, which is why the count at the end
  // is 2 after three creations.
  EXPECT_EQ(fm->CreateSystemFont("Tahoma", 8, 1, false, false), a);
  EXPECT_STREQ(fm->GetFont(a)->name, "tahoma8");
  EXPECT_EQ(fm->FindFont("TAHOMA8"), a);
  const int b = fm->CreateSystemFont("Tahoma", 8, 204, true, true);
  EXPECT_NE(b, a);
  // The arguments 204, true and true extend the key by "rubi", so variants of one face and size
  // get slots of their own.
  EXPECT_STREQ(fm->GetFont(b)->name, "tahoma8rubi");
  EXPECT_EQ(fm->FindFont("nothing"), -1);
  EXPECT_EQ(fm->FindFont(nullptr), -1);
  EXPECT_EQ(fm->GetFontCount(), 2);
}

TEST_F(Fonts, RasterisedFontHoldsCharacters32To255InItsTexture) {
  const int h = fm->CreateSystemFont("Tahoma", 8, 1, false, false);
  ASSERT_GE(h, 0);
  const BitmapFont& f = *fm->GetFont(h);
  // A rasterised font stores character 32 at index 0, so a lookup must subtract firstChar. Fonts
  // read from a cache file index by the character code itself.
  EXPECT_EQ(f.firstChar, 32);
  EXPECT_EQ(f.glyphCount, 224);
  ASSERT_EQ(rs.Created.size(), 1u);
  EXPECT_EQ(rs.Created[0].name, "tahoma8");
  EXPECT_EQ(rs.Created[0].width, 256);
  EXPECT_EQ(rs.Created[0].height, 128);
  EXPECT_EQ(rs.Created[0].format, CF_ARGB4444);
  EXPECT_EQ(f.textureId, RecordingRenderSystem::kCreatedBase);
  // 8 * 96 / 72 = 10.67, rounded to 11 pixels.
  const int cell = 11;  // 8 points at 96 pixels per inch
  for (int i = 0; i < 224; ++i) {
    const FontGlyph& g = f.glyphs[i];
    EXPECT_EQ(g.code, 32 + i);
    EXPECT_GE(g.w, 1.0f);
    EXPECT_EQ(g.h, float(cell));
    EXPECT_LE(g.x + g.w, 256.0f);
    EXPECT_LE(g.y + g.h, 128.0f);
    EXPECT_FLOAT_EQ(g.u, g.x / 256);
    EXPECT_FLOAT_EQ(g.dv, g.h / 128);
    // Cells do not overlap.
    for (int j = 0; j < i; ++j) {
      const FontGlyph& o = f.glyphs[j];
      // Two cells are apart when one lies wholly to the side of, above or below the other. Shared
      // edges are allowed, because the packer leaves no gap.
      const bool apart = g.x >= o.x + o.w || o.x >= g.x + g.w || g.y >= o.y + o.h || o.y >= g.y + g.h;
      ASSERT_TRUE(apart) << i << " and " << j;
    }
  }
  // White texels with 4-bit coverage in alpha: ink in the cell of 'W', none in the space's.
  const std::vector<uint8_t>& bits = rs.Created[0].bits;
  auto texel = [&](int x, int y) {
    uint16_t t;
    // Rows in the recorded bits are 1024 bytes apart although 256 texels of 2 bytes fill only 512,
    // so the row step and the texel step differ. Copying the bytes out avoids an unaligned read.
    std::memcpy(&t, bits.data() + size_t(y) * 256 * 4 + size_t(x) * 2, 2);
    return t;
  };
  auto ink = [&](const FontGlyph& g) {
    int n = 0;
    for (int y = int(g.y); y < int(g.y + g.h); ++y)
      for (int x = int(g.x); x < int(g.x + g.w); ++x) {
        const uint16_t t = texel(x, y);
        // The low 12 bits are the colour in this format and the top 4 the alpha. A texel is either
        // zero or white with some coverage, so blending never darkens the edge of a glyph.
        EXPECT_TRUE(t == 0 || (t & 0x0FFF) == 0x0FFF) << std::hex << t;
        n += t != 0;
      }
    return n;
  };
  EXPECT_EQ(ink(f.glyphs[0]), 0);
  EXPECT_GT(ink(f.glyphs['W' - 32]), 10);
  EXPECT_EQ(rs.Count("UnlockTexture"), 1);
}

TEST_F(Fonts, CacheFilesAreWrittenAndReadBackOnTheNextStart) {
  const int h = fm->CreateSystemFont("Tahoma", 8, 1, false, false);
  ASSERT_GE(h, 0);
  EXPECT_EQ(rs.Count("SaveTexture Textures\\fonts\\Tahoma8.dds"), 1);
  ASSERT_TRUE(Exists("Textures/fonts/Tahoma8.dds"));
  ASSERT_TRUE(Exists("Textures/fonts/Tahoma8.txt"));
  EXPECT_TRUE(testing_support::TemporaryFilesIn("Textures/fonts").empty());
  // A copy, taken as the reference for the comparison with the reloaded font below.
  const BitmapFont first = *fm->GetFont(h);

  const std::vector<std::string> lines = Lines(dir.Read("Textures/fonts/Tahoma8.txt"));
  ASSERT_EQ(lines.size(), 224u);
  // The space: its cell at the origin, 11 pixels high (11 / 128 = 0.0859375).
  char want[160];
  // Columns are code, x, y, w, h, u, v, du, dv. Six decimals turn 0.0859375 into 0.085938, so
  // texture coordinates lose a little on the way through the file.
  std::snprintf(want, sizeof want, "32 0.000000 0.000000 %d.000000 11.000000 0.000000 0.000000 %f 0.085938",
                int(first.glyphs[0].w), first.glyphs[0].w / 256);
  EXPECT_EQ(lines[0], want);
  EXPECT_EQ(lines[223].rfind("255 ", 0), 0u);

  // The next start: a new manager and render system load the pair instead of rasterising.
  RecordingRenderSystem next;
  // Without this entry the texture would count as missing, and the font would be rasterised again
  // instead of loaded.
  next.TextureSizes["Textures\\fonts\\Tahoma8.dds"] = {256, 128};  // the saved texture loads
  ScopedRenderSystem useNext(&next);
  FontManager restarted;
  const int again = restarted.CreateSystemFont("Tahoma", 8, 1, false, false);
  ASSERT_GE(again, 0);
  EXPECT_TRUE(next.Created.empty());
  EXPECT_EQ(next.Count("GetTextureID Textures\\fonts\\Tahoma8.dds"), 1);
  const BitmapFont& loaded = *restarted.GetFont(again);
  // Loaded glyphs sit at their character code, so the comparison below pairs index c - 32 of the
  // first font with index c of this one.
  EXPECT_EQ(loaded.firstChar, 0);
  EXPECT_EQ(loaded.glyphCount, 224);
  for (int c = 32; c < 256; ++c) {
    const FontGlyph& a = first.glyphs[c - 32];
    const FontGlyph& b = loaded.glyphs[c];
    EXPECT_EQ(b.code, c);
    EXPECT_EQ(b.x, a.x);
    EXPECT_EQ(b.w, a.w);
    // Positions and widths are whole numbers and survive the text exactly; du is rounded to six
    // decimals, an error of up to 0.0000005.
    EXPECT_NEAR(b.du, a.du, 1e-6f);
  }
  EXPECT_EQ(restarted.GetCharWidth(again, 'W'), fm->GetCharWidth(h, 'W'));
  // The bold face of the same size shares the files: loaded too.
  const int bold = restarted.CreateSystemFont("Tahoma", 8, 1, true, false);
  EXPECT_NE(bold, again);
  EXPECT_TRUE(next.Created.empty());
  EXPECT_EQ(restarted.GetFont(bold)->glyphs['W'].w, loaded.glyphs['W'].w);
}

TEST_F(Fonts, GlyphTableIsReadLineByLineAndAShortTableLeavesTheRestEmpty) {
  // The second line mixes a tab and double spaces to show that any white space separates numbers.
  // The third stops being numeric at its width.
  dir.Write("Textures/fonts/Small9.txt",
            "32 0 0 3.75 12 0 0 0.029296875 0.09375\n"
            "33\t4 0 2.5 12  0.015625 0 0.009765625 0.09375\n"
            "34 8 0 x\n");
  rs.TextureSizes["Textures\\fonts\\Small9.dds"] = {256, 128};
  const int h = fm->CreateSystemFont("Small", 9, 1, false, false);
  ASSERT_GE(h, 0);
  const BitmapFont& f = *fm->GetFont(h);
  EXPECT_EQ(f.firstChar, 0);
  // The count is fixed for a loaded font; it does not tell how many lines were readable. Here only
  // two glyphs have a size.
  EXPECT_EQ(f.glyphCount, 224);
  EXPECT_EQ(f.textureWidth, 256);
  EXPECT_EQ(f.textureHeight, 128);
  EXPECT_EQ(f.glyphs[' '].w, 3.75f);
  EXPECT_EQ(f.glyphs['!'].x, 4.0f);
  EXPECT_EQ(f.glyphs['!'].u, 0.015625f);
  EXPECT_EQ(f.glyphs['"'].w, 0.0f);  // the damaged line and all after it stay empty
  EXPECT_EQ(f.glyphs['A'].h, 0.0f);
  EXPECT_TRUE(rs.Created.empty());
  // Widths are truncated: 3 + 2 plus one pixel of spacing each.
  EXPECT_EQ(fm->GetTextWidth(h, " !", 1), 3 + 2 + 2);
  EXPECT_EQ(fm->GetTextWidth(h, "", 1), 0);
}

TEST(GlyphTable, ReadingStopsAtTheFirstIncompleteGlyph) {
  const struct {
    const char* text;
    int read;
  } cases[] = {
      {"", 0},
      {"32 1 2 3 4 5 6 7 8", 1},
      {"32 1 2 3 4 5 6 7 8\n33 1 2 3 4 5 6 7", 1},     // cut short
      {"32 1 2 3 4 5 6 7 8\n33 1 2 3 four 5 6 7 8\n34 1 2 3 4 5 6 7 8", 1},
      {"32 1 2 3 4 5 6 7 8 33 1 2 3 4 5 6 7 8", 2},    // lines are only white space
  };
  for (const auto& c : cases) {
    FontGlyph glyphs[BitmapFont::kGlyphs];
    // A marker in the slot of the second glyph. Its width is parsed before the damage is met, so
    // finding 99 afterwards proves that a glyph is stored only once all nine numbers are read.
    glyphs[33].w = 99;
    EXPECT_EQ(ReadGlyphTable(c.text, glyphs), c.read) << c.text;
    EXPECT_EQ(glyphs[33].w, c.read >= 2 ? 3.0f : 99.0f) << c.text;
  }
  std::string full;
  // Writes 268 lines, 44 more than the slots from 32 to 255 can take.
  for (int i = 32; i < 300; ++i) full += std::to_string(i) + " 0 0 1 1 0 0 0 0\n";
  FontGlyph glyphs[BitmapFont::kGlyphs];
  EXPECT_EQ(ReadGlyphTable(full.c_str(), glyphs), 224);  // never past the last glyph
  EXPECT_EQ(glyphs[255].code, 255);
  EXPECT_EQ(ReadGlyphTable(nullptr, glyphs), 0);
}

TEST_F(Fonts, ATableWhoseTextureIsGoneIsMadeAgain) {
  // Only the table exists and the render system knows no texture of that name, so half of the
  // cache pair must not be accepted.
  dir.Write("Textures/fonts/Tahoma8.txt", "32 0 0 3 11 0 0 0.01171875 0.0859375\n");
  const int h = fm->CreateSystemFont("Tahoma", 8, 1, false, false);
  ASSERT_GE(h, 0);
  EXPECT_EQ(rs.Created.size(), 1u);
  EXPECT_EQ(fm->GetFont(h)->firstChar, 32);
  EXPECT_EQ(fm->GetFont(h)->textureId, RecordingRenderSystem::kCreatedBase);
  // The one-line table has been replaced by a full one, which lets the next start load the pair.
  EXPECT_EQ(Lines(dir.Read("Textures/fonts/Tahoma8.txt")).size(), 224u);
  EXPECT_TRUE(Exists("Textures/fonts/Tahoma8.dds"));
}

TEST_F(Fonts, AFontThatCannotBeMadeAnswersMinusOneAndKeepsItsSlot) {
  const int h = fm->CreateSystemFont("Tahoma", 0, 1, false, false);
  EXPECT_EQ(h, -1);
  EXPECT_NE(NewLog().find("Couldn't create font tahoma0."), std::string::npos);
  EXPECT_EQ(fm->GetFontCount(), 1);
  // The failed font stays registered under its key, so FindFont answers a handle although creation
  // answered -1. Callers must not take a found name as proof of a usable font.
  EXPECT_EQ(fm->FindFont("tahoma0"), 0);
  EXPECT_TRUE(rs.Created.empty());
}

// The program writes at 14 points too (the view's notices, the axis letters): glyphs that overfill the
// usual page get one twice as tall, whole, rather than a font that draws nothing.
TEST_F(Fonts, GlyphsThatOverfillThePageGetATallerOne) {
  // 14 * 96 / 72 = 18.67, so cells are about 19 pixels high instead of 11.
  const int h = fm->CreateSystemFont("Tahoma", 14, 1, false, false);
  ASSERT_GE(h, 0) << NewLog();
  const BitmapFont& f = *fm->GetFont(h);
  EXPECT_EQ(f.glyphCount, 224);
  ASSERT_EQ(rs.Created.size(), 1u);
  const int height = rs.Created[0].height;
  EXPECT_EQ(rs.Created[0].width, 256);
  EXPECT_GT(height, 128) << "the glyphs of this face at 14 points overfill 256 x 128";
  EXPECT_EQ(f.textureHeight, height);
  float bottom = 0;
  for (int i = 0; i < 224; ++i) {
    const FontGlyph& g = f.glyphs[i];
    bottom = std::max(bottom, g.y + g.h);
    // Vertical coordinates must be divided by the real page height; dividing by the usual 128
    // would sample the wrong rows.
    EXPECT_FLOAT_EQ(g.v, g.y / float(height));
    EXPECT_FLOAT_EQ(g.dv, g.h / float(height));
  }
  EXPECT_LE(bottom, float(height));
  // If everything ended in the upper half, a page of half the height would have done.
  EXPECT_GT(bottom, float(height) / 2) << "no taller than it needs";
  // Ink in the last glyph's cell: the texels below the usual page are written too.
  const FontGlyph& last = f.glyphs[223];
  int ink = 0;
  for (int y = int(last.y); y < int(last.y + last.h); ++y)
    for (int x = int(last.x); x < int(last.x + last.w); ++x) {
      uint16_t t;
      std::memcpy(&t, rs.Created[0].bits.data() + size_t(y) * 256 * 4 + size_t(x) * 2, 2);
      ink += t != 0;
    }
  EXPECT_GT(ink, 5);
  EXPECT_EQ(NewLog().find("Could not allocate all font chars."), std::string::npos);
}

TEST_F(Fonts, GlyphsThatDoNotFitFailAndLeaveNoCacheFiles) {
  // At 40 points a cell is about 53 pixels high, too much for even the taller page.
  const int h = fm->CreateSystemFont("Tahoma", 40, 1, false, false);
  EXPECT_EQ(h, -1);
  EXPECT_NE(NewLog().find("Could not allocate all font chars."), std::string::npos);
  EXPECT_EQ(fm->GetFontCount(), 1);
  // Glyphs placed before the page ran out remain in the slot, which is why a half-filled font must
  // not reach the cache.
  EXPECT_GT(fm->GetFont(0)->glyphCount, 0);
  EXPECT_FALSE(Exists("Textures/fonts/Tahoma40.txt"));
  EXPECT_EQ(rs.Count("SaveTexture"), 0);
}

TEST_F(Fonts, ARefusedTextureIsReportedAndNothingIsCached) {
  rs.RefuseCreateTexture = true;
  const int h = fm->CreateSystemFont("Tahoma", 8, 1, false, false);
  // A refused texture still yields a valid handle, unlike glyphs that do not fit, so the caller
  // learns of it only from the log.
  EXPECT_GE(h, 0);
  EXPECT_NE(NewLog().find("Could not create texture for font tahoma8"), std::string::npos);
  EXPECT_EQ(fm->GetFont(h)->glyphCount, 224);  // the glyphs are placed all the same
  EXPECT_FALSE(Exists("Textures/fonts/Tahoma8.txt"));
}

TEST_F(Fonts, FaceNamesThatLeaveTheFontsFolderGetNoCacheFiles) {
  // Joined to the fonts folder, this name would climb one level and write into Textures itself,
  // the place checked below. The font is still made, just without cache files.
  const int h = fm->CreateSystemFont("..\\Tahoma", 8, 1, false, false);
  EXPECT_GE(h, 0);
  EXPECT_EQ(rs.Count("SaveTexture"), 0);
  EXPECT_FALSE(Exists("Textures/Tahoma8.txt"));
}

TEST_F(Fonts, TheSixtyFifthFontIsRefused) {
  for (int i = 0; i < FontManager::kMaxFonts; ++i) {
    const std::string name = "grid" + std::to_string(i) + ".tga";
    rs.TextureSizes[name] = {16, 16};
    // Handles are slot numbers handed out in order, so the i-th font gets handle i.
    ASSERT_EQ(fm->CreateGridFont(name.c_str(), 8, 8), i);
  }
  EXPECT_EQ(fm->CreateGridFont("one-more.tga", 8, 8), -1);
  // The texture has no registered size either, so the -1 alone would not show that the limit was
  // the reason.
  EXPECT_NE(NewLog().find("Maximal number of fonts reached."), std::string::npos);
  EXPECT_EQ(fm->GetFontCount(), FontManager::kMaxFonts);
  // The search by key comes before the check for a free slot, so a full manager still serves the
  // fonts it has.
  EXPECT_EQ(fm->CreateGridFont("grid3.tga", 8, 8), 3);  // known fonts are still found
}

TEST_F(Fonts, GridFontCellsAreReadRowByRow) {
  rs.TextureSizes["sgIcons.tga"] = {256, 256};
  const int h = fm->CreateGridFont("sgIcons.tga", 16, 16);
  ASSERT_GE(h, 0);
  const BitmapFont& f = *fm->GetFont(h);
  // The key is the lowered texture name followed by the two grid arguments, so one texture cut in
  // two ways makes two fonts.
  EXPECT_STREQ(f.name, "sgicons.tga16_16");
  EXPECT_EQ(f.firstChar, 0);
  for (int i : {0, 1, 15, 16, 17, 255}) {
    EXPECT_EQ(f.glyphs[i].code, i);
    // Cell 17 is column 1 of row 1, so x = 16 and y = 16.
    EXPECT_EQ(f.glyphs[i].x, float(i % 16 * 16)) << i;
    EXPECT_EQ(f.glyphs[i].y, float(i / 16 * 16)) << i;
    EXPECT_EQ(f.glyphs[i].du, 1.0f / 16) << i;
  }
  EXPECT_EQ(fm->CreateGridFont("SGICONS.TGA", 16, 16), h);

  // A texture the render system has no image for.
  EXPECT_EQ(fm->CreateGridFont("missing.tga", 16, 16), -1);
  // As with a system font that fails, the slot is taken and the name can be found.
  EXPECT_EQ(fm->FindFont("missing.tga16_16"), h + 1);  // registered all the same
}

TEST_F(Fonts, ShelvesPackGlyphsLeftToRightThenDown) {
  BitmapFont f;
  f.textureWidth = 64;
  f.textureHeight = 32;
  // The packer starts with one open area of 64 x 32. A glyph joins the current shelf when its
  // width + 8 is less than what is left of the row and it is no taller than the shelf; otherwise a
  // new shelf must fit below.
  f.ResetPacker(64, 32);
  const struct {
    float w, h;
    int index;
    float x, y;
  } steps[] = {
      {10, 12, 0, 0, 0},    // opens the first shelf
      {10, 12, 1, 10, 0},   // 10 + 8 < 54 and not taller
      {10, 13, 2, 0, 12},   // taller than the shelf: a new one
      {40, 10, 3, 10, 12},  // 40 + 8 < 54
      {65, 1, -1, 0, 0},    // a new shelf, but wider than the texture
      {6, 7, 4, 0, 25},     // 6 + 8 is not less than the 14 left: a new shelf in the last 7 rows
      {0, 10, -1, 0, 0},    // empty
      {5, 8, -1, 0, 0},     // 5 + 8 < 58 but taller than the shelf, and no rows remain
      {5, 7, 5, 6, 25},     // fits beside the previous glyph; glyphs on a shelf touch
  };
  for (const auto& s : steps) {
    // A refused glyph changes nothing: after the one of width 65 the row still has 64 - 10 - 40 =
    // 14 texels left, and after the one of height 8 the last shelf still accepts a glyph at x = 6.
    const int got = f.AllocGlyph(65, s.w, s.h);
    ASSERT_EQ(got, s.index) << s.w << "x" << s.h;
    if (got < 0) continue;
    EXPECT_EQ(f.glyphs[got].x, s.x) << got;
    EXPECT_EQ(f.glyphs[got].y, s.y) << got;
    EXPECT_FLOAT_EQ(f.glyphs[got].u, s.x / 64) << got;
    EXPECT_FLOAT_EQ(f.glyphs[got].dv, s.h / 32) << got;
  }
  EXPECT_EQ(f.glyphCount, 6);
}

// A font with known glyph sizes: the table file of a previous run.
class LoadedFont : public Fonts {
 protected:
  void SetUp() override {
    Fonts::SetUp();
    std::string table;
    for (int c = 32; c < 256; ++c) {
      // Fractional widths make the difference between truncating each glyph and truncating the sum
      // visible: 5.75 + 6.5 = 12.25, but 5 + 6 = 11.
      const float w = c == 'a' ? 5.75f : c == 'b' ? 6.5f : 4.0f;
      table += std::to_string(c) + " 0 0 " + std::to_string(w) + " 10 0.25 0.5 0.125 0.0625\n";
    }
    dir.Write("Textures/fonts/Known8.txt", table);
    rs.TextureSizes["Textures\\fonts\\Known8.dds"] = {256, 128};
    font = fm->CreateSystemFont("Known", 8, 1, false, false);
    // A fatal failure in SetUp keeps gtest from running the test body, so the tests below may rely
    // on a valid handle.
    ASSERT_GE(font, 0);
  }
  int font = -1;
};

TEST_F(LoadedFont, WidthOfTwoCharactersIsTheirTruncatedWidthsPlusTwo) {
  EXPECT_EQ(fm->GetTextWidth(font, "ab", 1), 5 + 6 + 2);
  EXPECT_EQ(fm->GetCharWidth(font, 'a'), 5);
  EXPECT_EQ(fm->GetCharHeight(font, 'p'), 10);
  // The next handle names no font yet. Measuring answers 0 for such handles instead of failing.
  EXPECT_EQ(fm->GetTextWidth(font + 1, "ab", 1), 0);
  EXPECT_EQ(fm->GetCharWidth(-1, 'a'), 0);
}

TEST_F(LoadedFont, StringsQueueOneQuadPerCharacter) {
  // An empty string is a success with nothing queued, whereas an unknown handle is refused.
  EXPECT_TRUE(fm->DrawString(font, "", Vector3D(1, 2, 0), 1u, 1));
  EXPECT_EQ(fm->GetFont(font)->quadCount, 0);
  EXPECT_FALSE(fm->DrawString(font + 1, "ab", Vector3D(), 1u, 1));

  EXPECT_TRUE(fm->DrawString(font, "ab\n", Vector3D(10, 20, 0.5f), 0xFF00FF00u, 2));
  const BitmapFont& f = *fm->GetFont(font);
  ASSERT_EQ(f.quadCount, 3);  // the line feed is a glyph too
  EXPECT_EQ(f.quads[0].x, 10.0f);
  // The pen moves by the truncated width plus the spacing, giving x = 10, 17 and 25, while the
  // quad itself keeps the full width of 6.5.
  EXPECT_EQ(f.quads[1].x, 10.0f + 5 + 2);
  EXPECT_EQ(f.quads[2].x, 10.0f + 5 + 2 + 6 + 2);
  EXPECT_EQ(f.quads[1].y, 20.0f);
  EXPECT_EQ(f.quads[1].z, 0.5f);
  EXPECT_EQ(f.quads[1].w, 6.5f);
  EXPECT_EQ(f.quads[1].h, 10.0f);
  EXPECT_EQ(f.quads[1].du, 0.125f);
  EXPECT_EQ(f.quads[1].color, 0xFF00FF00u);
}

TEST_F(LoadedFont, TheBatchDropsQuadsPastItsSize) {
  for (int i = 0; i < BitmapFont::kMaxQuads; ++i) ASSERT_TRUE(fm->DrawChar(font, Vector3D(float(i), 0, 0), 'a', 1u));
  // The call still answers true when the batch is full, so callers cannot tell that the character
  // was dropped. The distinct x of -1 would reveal an overwritten last quad.
  EXPECT_TRUE(fm->DrawChar(font, Vector3D(-1, 0, 0), 'a', 2u));
  const BitmapFont& f = *fm->GetFont(font);
  EXPECT_EQ(f.quadCount, BitmapFont::kMaxQuads);
  EXPECT_EQ(f.quads[BitmapFont::kMaxQuads - 1].x, float(BitmapFont::kMaxQuads - 1));
}

TEST_F(LoadedFont, WorldTextNeedsACamera) {
  {
    ScopedCamera none(nullptr);
    EXPECT_FALSE(fm->DrawString3D(font, "a", Vector3D(1, 2, 3), 1u, 1));
  }
  FakeCamera camera;
  ScopedCamera current(&camera);
  EXPECT_TRUE(fm->DrawString3D(font, "a", Vector3D(1, 2, 3), 1u, 1));
  const FontQuad& q = fm->GetFont(font)->quads[0];
  // The position is what the fake camera makes of the world point (1, 2, 3); from there on the
  // text is queued like screen text.
  EXPECT_EQ(q.x, 110.0f);
  EXPECT_EQ(q.y, 180.0f);
  EXPECT_FLOAT_EQ(q.z, 0.03f);
}

TEST_F(Fonts, ACharacterBelowTheFirstOfARasterisedFontIsAnEmptyQuad) {
  const int h = fm->CreateSystemFont("Tahoma", 8, 1, false, false);
  ASSERT_GE(h, 0);
  // Character 1 minus firstChar 32 would be index -31, so the lookup must catch it before touching
  // the glyph array.
  ASSERT_TRUE(fm->DrawString(h, "\x01W", Vector3D(0, 0, 0), 1u, 1));
  const BitmapFont& f = *fm->GetFont(h);
  ASSERT_EQ(f.quadCount, 2);
  EXPECT_EQ(f.quads[0].w, 0.0f);
  EXPECT_EQ(f.quads[0].h, 0.0f);
  EXPECT_EQ(f.quads[1].x, 1.0f);  // advanced by the spacing only
}

TEST_F(Fonts, FlushDrawsEachFontsQuadsWithItsTexture) {
  rs.TextureSizes["sgIcons.tga"] = {256, 256};
  rs.TextureSizes["other.tga"] = {128, 128};
  const int icons = fm->CreateGridFont("sgIcons.tga", 16, 16);
  const int other = fm->CreateGridFont("other.tga", 8, 8);
  ASSERT_GE(other, 0);
  // The rectangle is u, v, width and height as fractions of the texture. 173 + 83 and 232 + 24
  // both make 256, so the piece reaches the bottom right corner.
  const Rct piece(173.0f / 256, 232.0f / 256, 83.0f / 256, 24.0f / 256);
  EXPECT_TRUE(fm->DrawRect(icons, Vector3D(10, 20, 0.25f), piece, 0xFF102030u));
  EXPECT_TRUE(fm->DrawChar(icons, Vector3D(0, 0, 0), 'A', 1u));
  EXPECT_TRUE(fm->DrawChar(other, Vector3D(0, 0, 0), 'A', 1u));
  EXPECT_FALSE(fm->DrawRect(-1, Vector3D(), piece, 1u));

  // -1 flushes every font that has quads, with one draw call per font, since each has its own
  // texture.
  fm->Flush(-1);
  ASSERT_EQ(rs.Draws.size(), 2u);
  const auto& d = rs.Draws[0];
  EXPECT_EQ(d.format, int(VertexFormat::VertexTnL));
  EXPECT_EQ(d.type, 4);
  // Two quads are queued for the icons, each with 4 vertices and 6 indices.
  EXPECT_EQ(d.vertexCount, 8);
  EXPECT_EQ(d.indexCount, 12);
  EXPECT_EQ(d.shader, 7);
  EXPECT_EQ(d.textures[0], rs.GetTextureID("sgIcons.tga"));
  EXPECT_EQ(rs.Draws[1].textures[0], rs.GetTextureID("other.tga"));
  // The piece of the icon texture at its size in texels, half a pixel up and left.
  const float corners[4][4] = {{9.5f, 19.5f, 173.0f / 256, 232.0f / 256},
                               {92.5f, 19.5f, 256.0f / 256, 232.0f / 256},
                               {9.5f, 43.5f, 173.0f / 256, 256.0f / 256},
                               {92.5f, 43.5f, 256.0f / 256, 256.0f / 256}};
  for (int v = 0; v < 4; ++v) {
    // The piece is 83 x 24 texels: 10 - 0.5 = 9.5 and 9.5 + 83 = 92.5 across, 19.5 + 24 = 43.5
    // down. The shift puts texels onto pixel centres, which Direct3D 9 has at whole coordinates.
    EXPECT_FLOAT_EQ(d.Float(v, 0), corners[v][0]) << v;
    EXPECT_FLOAT_EQ(d.Float(v, 4), corners[v][1]) << v;
    EXPECT_EQ(d.Float(v, 8), 0.25f);
    EXPECT_EQ(d.Float(v, 12), 1.0f);
    EXPECT_EQ(d.Word(v, 16), 0xFF102030u);
    EXPECT_FLOAT_EQ(d.Float(v, 24), corners[v][2]) << v;
    EXPECT_FLOAT_EQ(d.Float(v, 28), corners[v][3]) << v;
  }
  // Two triangles per quad share the edge between corners 1 and 2; the second quad repeats the
  // pattern with 4 added.
  EXPECT_EQ(d.indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
  // Flushing empties the batches; otherwise the next frame would draw the same text again.
  EXPECT_EQ(fm->GetFont(icons)->quadCount, 0);
  EXPECT_EQ(fm->GetFont(other)->quadCount, 0);

  rs.Calls.clear();
  fm->Flush(icons);  // nothing queued: nothing drawn
  EXPECT_TRUE(rs.Calls.empty());
}

TEST(FontManagerClass, IsRegisteredAsAWorldNodeAndServesFromTheStart) {
  // This test creates no manager itself, so the active one must already exist before any world is
  // loaded.
  ASSERT_NE(ActiveFontManager, nullptr);
  EXPECT_NE(dynamic_cast<FontManager*>(ActiveFontManager), nullptr);
  // The class must be registered before the registry can give out its creator.
  RegisterFontManagerClass();
  SClassCreator create = GetClassRegistry()->CreatorByName("FontManager");
  ASSERT_NE(create, nullptr);
  // The creator returns a raw pointer, and the unique_ptr takes over deleting it.
  std::unique_ptr<IReflected> made(create());
  EXPECT_STREQ(made->GetClassName(), "FontManager");
  EXPECT_EQ(made->GetClassID(), MakeClassTag("WIDM"));
  // The tag leads back to the same name, so lookups by name and by id agree.
  EXPECT_EQ(GetClassRegistry()->NameById(MakeClassTag("WIDM")), std::string("FontManager"));
}

}  // namespace
