// FontManager: owns every bitmap font of the engine and draws text as batches of textured screen quads.
// A font is one texture holding the glyphs of the 8-bit characters plus the table of where each glyph lies.
//
// Fonts come from three sources:
//   - the cache pair "Textures\fonts\<face><size>.txt" (glyph table) and ".dds" (texture), when present;
//   - an installed system face rasterised into a 256 x 128 texture (white, coverage in 4-bit alpha) the
//     first time it is asked for (or when the pair's texture is gone), and then saved as that pair so that
//     the next start only loads; the table is written (beside it, then moved over) only after its texture
//     was saved, and only for a font whose glyphs all fit;
//   - any texture cut into a grid of equal cells (the icon font).
// Only the face name and size name the cache files: the bold, italic and Russian variants of a face and
// size share them, and whichever was made first is loaded for the others.
//
// Glyph table file: the lines of codes 32 .. 255 in order, each "%d %f %f %f %f %f %f %f %f\n": code, x, y,
// w, h (texels), u, v, du, dv (the same in texture coordinates). Any white space separates the fields.
//
// One static manager exists from before the program's entry (ActiveFontManager); fonts live until it is
// destroyed. Class "FontManager", tag "WIDM". User-interface thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/SNode.h"
#include "math/IRenderSystem.h"
#include "math/IFontManager.h"

struct FontGlyph {
  int32_t code = 0;  // the character code (8 bits)
  float x = 0, y = 0, w = 0, h = 0;      // cell in texels (top-left corner and size)
  float u = 0, v = 0, du = 0, dv = 0;    // the same in texture coordinates
};

struct FontQuad {
  float u = 0, v = 0, du = 0, dv = 0;  // texture rectangle
  uint32_t color = 0;                  // ARGB
  float x = 0, y = 0, z = 0;           // top-left corner in screen pixels; z passed to the vertices
  float w = 0, h = 0;                  // size in pixels
};

// Shelf allocation of glyph cells in the texture.
struct FontPacker {
  float left = 0;             // free-area left (always 0)
  float nextShelfTop = 0;
  float freeWidth = 0;        // the texture width
  float remainingHeight = 0;  // below the last shelf
  float cursorX = 0;          // on the current shelf
  float shelfTop = 0;
  float shelfRemaining = 0;   // width left on the current shelf
  float shelfHeight = 0;
};

struct BitmapFont {
  static constexpr int kGlyphs = 256;
  static constexpr int kMaxQuads = 4096;
  static constexpr int kNameSize = 256;
  // No texture side is longer: a glyph cell (x, y, w, h in texels) beyond it belongs to a damaged table.
  static constexpr int kMaxGlyphTexels = 65536;

  FontGlyph glyphs[kGlyphs];
  int32_t glyphCount = 0;  // glyphs placed by the packer
  FontQuad quads[kMaxQuads];
  int32_t quadCount = 0;
  uint8_t firstChar = 0;  // the character of glyph 0 (32 for rasterised fonts)
  int32_t textureId = -1;
  int32_t textureWidth = 0, textureHeight = 0;
  char name[kNameSize] = {};  // the key, lower case
  FontPacker packer;

  FontGlyph& GlyphOf(char c) { return glyphs[static_cast<uint8_t>(static_cast<uint8_t>(c) - firstChar)]; }
  // Makes the packer's free area the whole texture.
  void ResetPacker(int width, int height);
  // Places a glyph of w x h texels; its index, or -1 when it is empty, the table is full or it does not fit.
  int AllocGlyph(int code, float w, float h);
  // Appends a quad; false (dropped) when the batch is full.
  bool AddQuad(const FontQuad& q);
};

// Reads a glyph table (NUL-terminated text) into glyphs 32 .. 255 in order: nine numbers per glyph (its
// line), the first becoming the glyph's code, any white space between them. Reading stops at the end of the
// text or at the first damaged glyph: its nine numbers are not all there, one of them is not finite, or its
// cell (x, y, w, h) goes past kMaxGlyphTexels either way. That glyph and the ones after it are left as they
// were. Returns the number of glyphs read.
int ReadGlyphTable(const char* text, FontGlyph (&glyphs)[BitmapFont::kGlyphs]);

class FontManager : public SNode, public IFontManager, public IDeviceClient {
 public:
  static constexpr int kMaxFonts = 64;

  FontManager();
  // Deletes every font (the textures stay with the render system).
  ~FontManager() override;

  const char* GetClassName() const override { return "FontManager"; }
  uint32_t GetClassID() const override { return MakeClassTag("WIDM"); }

  // IFontManager
  void NotifyControls(int a, int b, int c, int d) override;
  int FindFont(const char* name) override;
  void Reserved() override {}
  int CreateSystemFont(const char* face, int size, int charSet, bool bold, bool italic) override;
  int CreateGridFont(const char* textureName, int cellWidth, int cellHeight) override;
  int GetTextWidth(int font, const char* text, int spacing) override;
  int GetCharWidth(int font, char c) override;
  int GetCharHeight(int font, char c) override;
  bool DrawString(int font, const char* text, const Vector3D& pos, uint32_t color, int spacing) override;
  bool DrawString3D(int font, const char* text, const Vector3D& worldPos, uint32_t color, int spacing) override;
  bool DrawQuad(int font, const Vector3D& pos, const Rct& uv, float width, float height, uint32_t color) override;
  bool DrawRect(int font, const Vector3D& pos, const Rct& uv, uint32_t color) override;
  bool DrawChar(int font, const Vector3D& pos, char c, uint32_t color) override;
  void Flush(int font) override;

  // IDeviceClient: the render system owns and restores the font textures; nothing to do.
  void DeviceRestored() override {}
  void DeviceLost() override {}

  int GetFontCount() const { return fontCount_; }
  // The font of a handle; null when it is not a font.
  BitmapFont* GetFont(int font) const;

 private:
  // Registers a new font under the key; -1 (logged) when all slots are taken.
  int AddFont(const char* key);
  bool LoadGlyphTable(BitmapFont& font, const char* tablePath, const char* texturePath);
  int Rasterise(int handle, const char* face, int size, int charSet, bool bold, bool italic, const char* tablePath,
                const char* texturePath);
  void FlushFont(BitmapFont& font);

  BitmapFont* fonts_[kMaxFonts] = {};
  int32_t fontCount_ = 0;
};

// Registers the class "FontManager" with the node class registry.
bool RegisterFontManagerClass();
