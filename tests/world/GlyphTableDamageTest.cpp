// Damaged glyph tables: a glyph whose numbers cannot describe a cell of a texture ends the reading like a
// missing number does, so measuring never turns an infinite or enormous cell into pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "world/FontManager.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFirst = "32 0 0 3 11 0 0 0.01171875 0.0859375\n";
constexpr const char* kLast = "34 8 0 3 11 0 0 0.01 0.08\n";

bool UsableCell(const FontGlyph& g) {
  const float limit = float(BitmapFont::kMaxGlyphTexels);
  for (float v : {g.x, g.y, g.w, g.h})
    if (!std::isfinite(v) || std::fabs(v) > limit) return false;
  for (float v : {g.u, g.v, g.du, g.dv})
    if (!std::isfinite(v)) return false;
  return true;
}

TEST(GlyphTableDamage, AGlyphThatIsNoCellOfATextureEndsTheTable) {
  const struct {
    const char* line;  // the second of three glyphs
    bool damaged;
  } cases[] = {
      // A line that lost its line break and a digit: the numbers slide, and 4000000 lands in x.
      {"33 4000000 11 0.421875 0.34375 0.011719 0.085938 218 111\n", true},
      {"33 0 0 nan 11 0 0 0.01 0.08\n", true},
      {"33 0 0 3 inf 0 0 0.01 0.08\n", true},
      {"33 0 -infinity 3 11 0 0 0.01 0.08\n", true},
      {"33 0 0 3 11 0 0 1e39 0.08\n", true},  // past the largest float
      {"33 0 0 3 11 0 nan 0.01 0.08\n", true},
      {"33 0 0 65537 11 0 0 0.01 0.08\n", true},
      {"33 -65537 0 3 11 0 0 0.01 0.08\n", true},
      // Still cells: the largest texture side either way, any finite texture coordinate.
      {"33 65536 -65536 0x1p16 11 0 0 1e30 -2\n", false},
      {"33 4 0 2.5 12 0.015625 0 0.009765625 0.09375\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    FontGlyph glyphs[BitmapFont::kGlyphs];
    glyphs[33].w = 99;
    glyphs[34].w = 98;
    const std::string text = std::string(kFirst) + c.line + kLast;
    EXPECT_EQ(ReadGlyphTable(text.c_str(), glyphs), c.damaged ? 1 : 3);
    EXPECT_EQ(glyphs[32].w, 3.0f);
    // The damaged glyph and every one after it stay as they were.
    EXPECT_EQ(glyphs[33].w == 99.0f, c.damaged);
    EXPECT_EQ(glyphs[34].w, c.damaged ? 98.0f : 3.0f);
  }
}

// Inputs that once broke the reader (kept from fuzzing as tests/data/fonttable/crash-*), read as the font
// manager reads a table file: the text up to its first zero byte.
TEST(GlyphTableDamage, FuzzFindingsReadOnlyUsableCells) {
  const fs::path folder = fs::path(MORVANE_TESTS_DIR) / "data/fonttable";
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("crash-", 0) != 0) continue;
    ++seen;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    FontGlyph glyphs[BitmapFont::kGlyphs];
    const int read = ReadGlyphTable(text.c_str(), glyphs);
    ASSERT_GE(read, 0);
    ASSERT_LE(read, BitmapFont::kGlyphs - 32);
    for (int i = 32; i < 32 + read; ++i) EXPECT_TRUE(UsableCell(glyphs[i])) << "glyph " << i;
  }
  EXPECT_GT(seen, 0);
}

}  // namespace
