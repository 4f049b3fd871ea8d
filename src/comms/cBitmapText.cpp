// cBitmap text in the built-in 8 x 16 font, with the colour codes of the text functions ('^' and any
// character but 0 and ' ' selects entry (character - 'A') & 15 of cCodeColors). A glyph is drawn only when
// its whole cell lies inside the picture; there is no line-break handling.
#include <cstdint>

#include "comms/cBitmap.h"
#include "comms/cText.h"

namespace comms {

const uint8_t cBitmapFont[95 * 16] = {
#include "comms/cBitmapFontData.inc"
};

bool cColorCodeAt(const char* text, cColor* colour) {
  if (!text || text[0] != '^' || text[1] == 0 || text[1] == ' ') return false;
  if (colour) *colour = cCodeColors[(text[1] - 'A') & 15];
  return true;
}

void cBitmap::DrawChar(int code, int x, int y, uint32_t packed) {
  if (code < 32 || code > 126 || !pixels) return;
  if (x < 0 || y < 0 || x > info.width - 8 || y > info.height - 16) return;
  const cRgb c{static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8), static_cast<uint8_t>(packed >> 16)};
  const uint8_t* glyph = cBitmapFont + (code - 32) * 16;
  for (int r = 0; r < 16; ++r) {
    const uint8_t bits = glyph[15 - r];
    for (int j = 0; j < 8; ++j)
      if (bits & (1 << j)) SetPixel(x + j, y + r, c);
  }
}

void cBitmap::DrawText(const char* text, int x, int y) {
  if (!text) return;
  cColor colour = cCodeColors[0];
  while (*text) {
    if (cColorCodeAt(text, &colour)) {
      text += 2;
      continue;
    }
    DrawChar(static_cast<unsigned char>(*text), x, y, colour.ToAbgr());
    x += 8;
    ++text;
  }
}

void cBitmap::DrawTextCentered(const char* text, int x, int y) {
  DrawText(text, x - 4 * cStrVisibleLength(text), y - 8);
}

int cBitmap::TextWidth(const char* text) { return 8 * cStrVisibleLength(text); }

}  // namespace comms
