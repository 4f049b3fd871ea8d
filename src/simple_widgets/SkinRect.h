// Skinned rectangles: a skin cell stretched over a rectangle of any size without distorting its border.
// The cell is cut on a raster of eighths into four corners (a quarter of the cell, drawn once, centred on
// the rectangle's corners), four edges (repeated along the sides) and a centre (repeated over the inside).
// A background texture is stretched over the rectangle at the same time (texture set 1) and the shader
// "hud2t" multiplies skin, background and colour.
//
// Texture numbers: skin -1 "stdbutton.dds", -2 "stdbutton2.dds"; background -1 "grey.dds", -2 "vista.dds",
// -3 "grad2.dds". Ids are looked up by name once.
#pragma once
#include <cstdint>

#include "ClassEngine/ClassEngine.h"
#include "math/Rct.h"

class TexFrame : public BaseClass {
 public:
  int x = 0, y = 0, w = 0, h = 0, originX = 0, originY = 0;
  TexFrame() = default;
  // cell in texels; a..f in eighths of the cell. The cell's offset is added whole (skins from any cell).
  TexFrame(const Rct& cell, float a, float b, float c, float d, float e, float f);
};

extern Rct SkinBackRect;
// Pieces drawn since start (a statistic the tests and the benchmark read).
extern int SkinPiecesDrawn;

// The rectangle is floored in place.
void DrawSkinRect(Rct& rect, int skin, const Rct& cell, uint32_t color, int background, float scaleX, float scaleY);
bool DrawSkinPiece(int texture, int tw, int th, const TexFrame& piece, int px, int py, const Rct& clip,
                   uint32_t color);
// The id of a skin or background number (a real id is returned as it is).
int SkinTextureId(int skin);
int BackgroundTextureId(int background);
