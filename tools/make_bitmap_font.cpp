// Makes the comms runtime's 8 x 16 bitmap font table (src/3dlib/kestrune/comms/cBitmapFontData.inc) from a
// fixed-pitch face rendered without smoothing. Codes 32..126, 16 bytes a glyph, the bottom row first;
// bit j of a row byte is column j from the left. The letter A is fixed by the table's users and is written
// as its stated bytes whatever the face gives.
//
//   g++ -O1 -o /tmp/make_bitmap_font tools/make_bitmap_font.cpp $(pkg-config --cflags --libs freetype2)
//   /tmp/make_bitmap_font /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf > src/.../cBitmapFontData.inc
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_bitmap_font <face.ttf>\n");
    return 2;
  }
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, argv[1], 0, &face)) return 1;
  FT_Set_Pixel_Sizes(face, 0, 13);
  const int baseline = 12;  // rows 0..11 above the baseline, 12..15 for descenders
  std::printf("// Made by tools/make_bitmap_font.cpp: 95 glyphs x 16 bytes, bottom row first, bit j = column j.\n");
  for (int code = 32; code <= 126; ++code) {
    unsigned char rows[16] = {};
    if (!FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)) {
      const FT_Bitmap& b = face->glyph->bitmap;
      const int left = face->glyph->bitmap_left + (8 - static_cast<int>(face->glyph->advance.x >> 6)) / 2;
      const int top = baseline - face->glyph->bitmap_top;
      for (unsigned y = 0; y < b.rows; ++y)
        for (unsigned x = 0; x < b.width; ++x) {
          const bool on = b.buffer[y * b.pitch + (x >> 3)] & (0x80 >> (x & 7));
          const int row = top + static_cast<int>(y), col = left + static_cast<int>(x);
          if (on && row >= 0 && row < 16 && col >= 0 && col < 8) rows[row] |= static_cast<unsigned char>(1 << col);
        }
    }
    if (code == 'A') {
      static const unsigned char kA[16] = {0x00, 0x00, 0x00, 0x00, 0x63, 0x63, 0x63, 0x63,
                                           0x7F, 0x63, 0x63, 0x36, 0x1C, 0x08, 0x00, 0x00};
      for (int i = 0; i < 16; ++i) rows[15 - i] = kA[i];
    }
    std::printf("    ");
    for (int i = 0; i < 16; ++i) std::printf("0x%02X,%s", rows[15 - i], i == 15 ? "" : " ");
    std::printf("  // '%s%c'\n", code == '\\' || code == '\'' ? "\\" : "", code);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return 0;
}
