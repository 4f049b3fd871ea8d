/*
 * Turns a family name into a font file path, opens that file at a fixed pixel size, and measures
 * and draws text from cached glyph bitmaps. Load must succeed before anything can be measured or
 * drawn, since the FontFace it returns always holds an opened, sized face. Advance, TextWidth and
 * DrawGlyph go through one glyph cache, so a measured width equals the sum of the advances drawing
 * returns. The UTF-8 helpers stand apart and share no state with the face.
 */
#include "platform/font/FaceLoader.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform {

std::string FindFontFile(const char* family) {
  // fontconfig's configuration is process-wide; its initialisation is guarded for callers on several threads.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  if (!FcInit()) return {};
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family && *family ? family : "sans-serif"));
  if (!pattern) return {};
  // Both substitutions must come before FcFontMatch, which expects a pattern already completed by
  // the configuration's rules and the defaults.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string path;
  if (match) {
    FcChar8* file = nullptr;
    // The string belongs to the match pattern, so it is copied into path before the pattern is
    // destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) path = reinterpret_cast<char*>(file);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return path;
}

// Example: U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Stray continuation bytes, C0, C1 and F5 upwards get 0 here, as ASCII does, and are passed
    // through singly.
    int extra = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    if (extra == 0 || i + extra >= text.size()) {
      out.push_back(c);
      ++i;
      continue;
    }
    char32_t cp = c & (extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid sequences.
    if (ok && ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
               (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false;
    // Only the lead byte is consumed, so a valid character after it survives: C3 41 gives U+00C3,
    // then 'A'.
    if (!ok) {
      out.push_back(c);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

struct FontFace::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  struct Glyph {
    int width = 0, rows = 0, left = 0, top = 0, advance = 0;
    std::vector<uint8_t> coverage;
  };
  std::unordered_map<char32_t, Glyph> glyphs;

  // The face goes first, because FT_Done_FreeType also destroys the faces still open in its
  // library.
  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  // A failed load is cached too, as an empty glyph with advance 0, and is not retried. The
  // returned reference survives later insertions, since unordered_map does not move its elements.
  const Glyph& Get(char32_t c) {
    auto it = glyphs.find(c);
    if (it != glyphs.end()) return it->second;
    Glyph g;
    if (FT_Load_Char(face, c, FT_LOAD_RENDER) == 0) {
      FT_GlyphSlot slot = face->glyph;
      g.width = static_cast<int>(slot->bitmap.width);
      g.rows = static_cast<int>(slot->bitmap.rows);
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      // Advances are in 1/64 pixel; the shift drops the fraction.
      g.advance = static_cast<int>(slot->advance.x >> 6);
      if (slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && g.width > 0 && g.rows > 0) {
        // Copied because the next load overwrites the slot. Rows are packed to width, while the
        // source steps by pitch, which may include padding.
        g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
        for (int y = 0; y < g.rows; ++y)
          for (int x = 0; x < g.width; ++x)
            g.coverage[static_cast<size_t>(y) * g.width + x] = slot->bitmap.buffer[y * slot->bitmap.pitch + x];
      } else {
        // Blank glyphs such as a space, and bitmaps that are not 8-bit gray, draw nothing but keep
        // their advance.
        g.width = g.rows = 0;
      }
    }
    return glyphs.emplace(c, std::move(g)).first->second;
  }
};

FontFace::FontFace(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::Load(const char* family, int pixelHeight) {
  std::string path = FindFontFile(family);
  if (path.empty() || pixelHeight <= 0) return nullptr;
  auto impl = std::make_unique<Impl>();
  // On this and later failures, Impl's destructor releases what was already created.
  if (FT_Init_FreeType(&impl->library) != 0) return nullptr;
  if (FT_New_Face(impl->library, path.c_str(), 0, &impl->face) != 0) return nullptr;
  if (FT_Set_Pixel_Sizes(impl->face, 0, static_cast<FT_UInt>(pixelHeight)) != 0) return nullptr;
  return std::unique_ptr<FontFace>(new FontFace(std::move(impl)));
}

int FontFace::Ascent() const { return static_cast<int>(impl_->face->size->metrics.ascender >> 6); }
// The descender is negative below the baseline, and shifting before negating rounds away from
// zero: -300 becomes -5, then 5.
int FontFace::Descent() const { return static_cast<int>(-(impl_->face->size->metrics.descender >> 6)); }
int FontFace::LineHeight() const { return static_cast<int>(impl_->face->size->metrics.height >> 6); }

int FontFace::Advance(char32_t c) { return impl_->Get(c).advance; }

int FontFace::TextWidth(std::u32string_view text) {
  int w = 0;
  for (char32_t c : text) w += Advance(c);
  return w;
}

int FontFace::DrawGlyph(char32_t c, int penX, int baseline, const std::function<void(int, int, uint8_t)>& plot) {
  const Impl::Glyph& g = impl_->Get(c);
  for (int y = 0; y < g.rows; ++y)
    for (int x = 0; x < g.width; ++x) {
      // y grows downwards: with baseline 20 and top 12, row 0 lands at y 8.
      uint8_t a = g.coverage[static_cast<size_t>(y) * g.width + x];
      if (a) plot(penX + g.left + x, baseline - g.top + y, a);
    }
  return g.advance;
}

}  // namespace platform
