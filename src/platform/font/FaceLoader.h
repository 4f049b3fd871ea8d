// An installed font face asked for by family name: fontconfig picks the installed face that best matches
// the name (any name resolves to some face when fonts are installed), FreeType renders its glyphs as 8-bit
// coverage at one pixel height. One face is used by one thread at a time.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The file of the installed face fontconfig matches to a family name; empty when there is none.
std::string FindFontFile(const char* family);

// Code points of a UTF-8 text; bytes that do not form a valid sequence stand for themselves (Latin-1).
std::u32string DecodeUtf8(std::string_view text);
// Appends the UTF-8 bytes of one code point (at most U+10FFFF) to `out`.
void AppendUtf8(std::string& out, char32_t codePoint);

class FontFace {
 public:
  // Null when no face can be found or loaded. pixelHeight is the em size in pixels.
  static std::unique_ptr<FontFace> Load(const char* family, int pixelHeight);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  int Ascent() const;      // pixels above the baseline
  int Descent() const;     // pixels below the baseline (positive)
  int LineHeight() const;  // baseline to baseline
  int Advance(char32_t c);
  int TextWidth(std::u32string_view text);
  // Plots the glyph with its pen at (penX, baseline): plot(x, y, coverage 1..255) for each covered pixel.
  // Returns the advance.
  int DrawGlyph(char32_t c, int penX, int baseline, const std::function<void(int, int, uint8_t)>& plot);

 private:
  struct Impl;
  explicit FontFace(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
