// A system font asked for the way the engine asks for one: a face name, a cell height in pixels, bold and
// italic flags and an 8-bit character set. The face resolves through fontconfig to an installed font (any
// name resolves when fonts are installed) and glyphs are rendered by FreeType with anti-aliasing.
//
// Characters are 8-bit codes of the character set's code page: 204 (Russian) is Windows-1251; every other
// set, the default set 1 included, is Windows-1252. Codes the code page leaves undefined stand for
// themselves.
//
// Measures follow the screen-font conventions the engine was laid out with: a character's extent is its
// advance width (at least one pixel, so that every code of the page occupies a cell) by the cell height,
// and a character is drawn with the top-left corner of its cell at the given point, the baseline at the
// font's ascent below it.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/win/MulDiv.h"

namespace platform {

// Character sets.
constexpr int DEFAULT_CHARSET = 1;
constexpr int RUSSIAN_CHARSET = 204;

// Logical pixels per inch of the screen in y: font point sizes turn into pixels with it.
constexpr int kScreenPixelsPerInchY = 96;

// The Unicode code point of an 8-bit character in the code page of a character set.
char32_t CharToUnicode(uint8_t c, int charSet);

class FontFace;

class SystemFont {
 public:
  // Null when no installed face can be loaded or the cell height is not positive.
  static std::unique_ptr<SystemFont> Create(const char* face, int cellHeight, bool bold, bool italic, int charSet);
  ~SystemFont();
  SystemFont(const SystemFont&) = delete;
  SystemFont& operator=(const SystemFont&) = delete;

  int CellHeight() const { return cellHeight_; }
  // Pixels from the top of the cell to the baseline.
  int Ascent() const { return ascent_; }
  // Extent of the one-character text: its advance width (at least 1) and the cell height.
  void GetCharExtent(uint8_t c, int* width, int* height);
  // Draws the character opaquely into an 8-bit coverage canvas (0 nothing, 255 fully covered): its cell
  // with the top-left corner at (x, y) is cleared, then the glyph is written into it. Nothing outside the
  // cell or the canvas is touched.
  void DrawChar(uint8_t c, int x, int y, uint8_t* canvas, int canvasWidth, int canvasHeight, int pitch);

 private:
  SystemFont(std::unique_ptr<FontFace> face, int cellHeight, int charSet);

  std::unique_ptr<FontFace> face_;
  int cellHeight_ = 0;
  int ascent_ = 0;
  int charSet_ = DEFAULT_CHARSET;
};

}  // namespace platform
