// Fuzz target of the font manager's glyph-table reader (the "<face><size>.txt" cache file beside a font
// texture). Any bytes, taken as the text of the file (an embedded zero ends the text):
//   - read without crashing and without an assertion report;
//   - at most the 224 glyphs 32 .. 255 are read, in order; the glyphs below 32 and the ones after the last
//     glyph read are left as they were;
//   - every glyph read is usable as the font uses it: all nine numbers finite, the cell in texels within
//     the largest texture, so that measuring (whole pixels, summed along a line) stays defined;
//   - reading is repeatable, and the glyphs read, written back in the file's own line form, read again to
//     the same number of glyphs.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "world/FontManager.h"

namespace {

using fuzz_support::Check;

constexpr int kFirst = 32;

void Fill(FontGlyph (&glyphs)[BitmapFont::kGlyphs]) {
  for (int i = 0; i < BitmapFont::kGlyphs; ++i) {
    FontGlyph& g = glyphs[i];
    g.code = -1000 - i;
    g.x = g.y = g.w = g.h = -7.0f;
    g.u = g.v = g.du = g.dv = -0.5f;
  }
}

bool SameGlyph(const FontGlyph& a, const FontGlyph& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool Finite(const FontGlyph& g) {
  const float values[] = {g.x, g.y, g.w, g.h, g.u, g.v, g.du, g.dv};
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

bool CellWithinTexture(const FontGlyph& g) {
  const float limit = float(BitmapFont::kMaxGlyphTexels);
  return std::fabs(g.x) <= limit && std::fabs(g.y) <= limit && std::fabs(g.w) <= limit && std::fabs(g.h) <= limit;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);

  FontGlyph before[BitmapFont::kGlyphs];
  Fill(before);
  FontGlyph glyphs[BitmapFont::kGlyphs];
  Fill(glyphs);
  const int read = ReadGlyphTable(text.c_str(), glyphs);
  Check(read >= 0 && read <= BitmapFont::kGlyphs - kFirst, "glyph count within 32 .. 255");
  for (int i = 0; i < BitmapFont::kGlyphs; ++i)
    if (i < kFirst || i >= kFirst + read) Check(SameGlyph(glyphs[i], before[i]), "glyphs not read are untouched");

  // Measured as the font does: whole pixels, summed along a line of every glyph.
  long long line = 0;
  for (int i = kFirst; i < kFirst + read; ++i) {
    const FontGlyph& g = glyphs[i];
    Check(Finite(g), "glyph numbers are finite");
    Check(CellWithinTexture(g), "glyph cell within the largest texture");
    line += int(g.w) + int(g.h);
  }
  Check(line >= -2LL * BitmapFont::kMaxGlyphTexels * read && line <= 2LL * BitmapFont::kMaxGlyphTexels * read,
        "line width within its glyphs' cells");

  FontGlyph again[BitmapFont::kGlyphs];
  Fill(again);
  Check(ReadGlyphTable(text.c_str(), again) == read, "the same text gives the same count");
  for (int i = 0; i < BitmapFont::kGlyphs; ++i) Check(SameGlyph(again[i], glyphs[i]), "the same text, the same glyphs");

  std::string written;
  for (int i = kFirst; i < kFirst + read; ++i) {
    const FontGlyph& g = glyphs[i];
    char row[512];
    const int n = std::snprintf(row, sizeof row, "%d %f %f %f %f %f %f %f %f\n", g.code, g.x, g.y, g.w, g.h, g.u,
                                g.v, g.du, g.dv);
    Check(n > 0 && size_t(n) < sizeof row, "a glyph line fits its buffer");
    written.append(row, size_t(n));
  }
  FontGlyph reread[BitmapFont::kGlyphs];
  Fill(reread);
  Check(ReadGlyphTable(written.c_str(), reread) == read, "glyphs written back read again");
  for (int i = kFirst; i < kFirst + read; ++i) Check(reread[i].code == glyphs[i].code, "codes survive writing");
  return 0;
}
