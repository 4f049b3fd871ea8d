// IFontManager: the engine's bitmap fonts, reached through ActiveFontManager. The text output declares this
// interface; the world library implements it and installs its one static font manager before the program's
// entry whenever it is linked in. Until a manager is installed, text output draws nothing and measures 0.
//
// A font is known by a small non-negative handle. Drawing only queues textured screen quads, at most 4096
// per font (further ones are dropped until the font is flushed); Flush draws them. An operation given a
// handle that is not a font does nothing and answers 0 or false (Flush then flushes every font).
//
// Characters are 8-bit codes; text is a single line (a line feed is a glyph like any other). The glyph of
// a character is glyph (code - first character) mod 256 of the font, so codes below a font's first
// character land on empty glyphs. Widths and heights are the glyph sizes truncated to whole pixels.
#pragma once
#include <cstdint>

#include "math/Rct.h"
#include "math/Vector3D.h"

class IFontManager {
 public:
  // Passes four numbers on to the scene's HUD controls (which ignore them).
  virtual void NotifyControls(int a, int b, int c, int d) = 0;
  // The first font whose key equals name, ignoring letter case; -1 when none.
  virtual int FindFont(const char* name) = 0;
  virtual void Reserved() = 0;
  // The font of an installed face at a size in points, with a character set (1 default, 204 Russian) and
  // bold and italic flags: found by its key, loaded from its cache files under "Textures\fonts", or
  // rasterised (and then cached). -1 when it cannot be made.
  virtual int CreateSystemFont(const char* face, int size, int charSet, bool bold, bool italic) = 0;
  // The font whose glyphs are the cells of a texture in reading order, codes from 0; -1 when the texture
  // cannot be had.
  virtual int CreateGridFont(const char* textureName, int cellWidth, int cellHeight) = 0;
  // Sum over the characters of spacing + the glyph width; 0 for an empty text.
  virtual int GetTextWidth(int font, const char* text, int spacing) = 0;
  virtual int GetCharWidth(int font, char c) = 0;
  virtual int GetCharHeight(int font, char c) = 0;
  // One glyph per character from pos (screen pixels, z kept), the pen advancing by the glyph width plus
  // spacing after each. True for a font, false otherwise.
  virtual bool DrawString(int font, const char* text, const Vector3D& pos, uint32_t color, int spacing) = 0;
  // DrawString at the screen position of a world point through the current camera; false (nothing drawn)
  // without one.
  virtual bool DrawString3D(int font, const char* text, const Vector3D& worldPos, uint32_t color, int spacing) = 0;
  // One quad of the font's texture: uv is (u, v, du, dv), the size in pixels.
  virtual bool DrawQuad(int font, const Vector3D& pos, const Rct& uv, float width, float height, uint32_t color) = 0;
  // One quad of the font's texture at the size the texture rectangle has in texels.
  virtual bool DrawRect(int font, const Vector3D& pos, const Rct& uv, uint32_t color) = 0;
  virtual bool DrawChar(int font, const Vector3D& pos, char c, uint32_t color) = 0;
  // Draws and empties the font's queue; a handle that is not a font (-1 by convention) flushes every font.
  virtual void Flush(int font) = 0;

 protected:
  ~IFontManager() = default;
};

inline IFontManager* ActiveFontManager = nullptr;
