#include "platform/font/SystemFont.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/font/FaceLoader.h"

namespace platform {

namespace {

// Windows-1252 codes 0x80..0x9F; 0 marks a code the page leaves undefined.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Windows-1251 codes 0x80..0xBF (0xC0..0xFF are U+0410..U+044F in order); 0 marks an undefined code.
constexpr char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0,      0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// A fontconfig pattern for the face with the style asked for. The characters that separate the parts of a
// pattern are escaped, so any face name is taken as one family name.
std::string FacePattern(const char* face, bool bold, bool italic) {
  std::string pattern;
  for (const char* p = face && *face ? face : "sans-serif"; *p; ++p) {
    if (*p == '\\' || *p == '-' || *p == ':' || *p == ',') pattern += '\\';
    pattern += *p;
  }
  if (bold) pattern += ":weight=bold";
  if (italic) pattern += ":slant=italic";
  return pattern;
}

}  // namespace

char32_t CharToUnicode(uint8_t c, int charSet) {
  if (c < 0x80) return c;
  if (charSet == RUSSIAN_CHARSET) {
    if (c >= 0xC0) return char32_t(0x0410 + (c - 0xC0));
    const char16_t u = kCp1251High[c - 0x80];
    return u ? u : c;
  }
  if (c >= 0xA0) return c;
  const char16_t u = kCp1252High[c - 0x80];
  return u ? u : c;
}

SystemFont::SystemFont(std::unique_ptr<FontFace> face, int cellHeight, int charSet)
    : face_(std::move(face)), cellHeight_(cellHeight), ascent_(face_->Ascent()), charSet_(charSet) {}

SystemFont::~SystemFont() = default;

std::unique_ptr<SystemFont> SystemFont::Create(const char* face, int cellHeight, bool bold, bool italic,
                                               int charSet) {
  if (cellHeight <= 0) return nullptr;
  const std::string pattern = FacePattern(face, bold, italic);
  // A positive height asks for the cell (ascent plus descent), not the em: load at the cell height, then
  // scale the em so that the face's ascent and descent fill the cell.
  std::unique_ptr<FontFace> loaded = FontFace::Load(pattern.c_str(), cellHeight);
  if (!loaded) return nullptr;
  const int extent = loaded->Ascent() + loaded->Descent();
  if (extent > 0 && extent != cellHeight) {
    const int em = std::max(1, MulDiv(cellHeight, cellHeight, extent));
    std::unique_ptr<FontFace> scaled = FontFace::Load(pattern.c_str(), em);
    if (scaled) loaded = std::move(scaled);
  }
  return std::unique_ptr<SystemFont>(new SystemFont(std::move(loaded), cellHeight, charSet));
}

void SystemFont::GetCharExtent(uint8_t c, int* width, int* height) {
  const int advance = face_->Advance(CharToUnicode(c, charSet_));
  if (width) *width = std::max(1, advance);
  if (height) *height = cellHeight_;
}

void SystemFont::DrawChar(uint8_t c, int x, int y, uint8_t* canvas, int canvasWidth, int canvasHeight, int pitch) {
  if (!canvas || canvasWidth <= 0 || canvasHeight <= 0) return;
  int width = 0;
  GetCharExtent(c, &width, nullptr);
  const int left = std::max(0, x), top = std::max(0, y);
  const int right = std::min(canvasWidth, x + width), bottom = std::min(canvasHeight, y + cellHeight_);
  for (int row = top; row < bottom; ++row)
    for (int col = left; col < right; ++col) canvas[static_cast<size_t>(row) * pitch + col] = 0;
  face_->DrawGlyph(CharToUnicode(c, charSet_), x, y + ascent_, [&](int px, int py, uint8_t coverage) {
    if (px >= left && px < right && py >= top && py < bottom) canvas[static_cast<size_t>(py) * pitch + px] = coverage;
  });
}

}  // namespace platform
