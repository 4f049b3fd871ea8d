/*
 * Draws one skinned rectangle as a set of textured quads. DrawSkinRect turns the skin and
 * background numbers into texture ids, measures the skin cell in texels and works out where each
 * piece goes; DrawSkinPiece then clips a piece and queues its quad. The two share SkinBackRect,
 * which DrawSkinRect must fill before any piece is drawn, because the background coordinates are
 * taken from it. The centre is drawn first, then the corners, then the edges.
 */
#include "simple_widgets/SkinRect.h"

#include <cmath>

#include "math/IRenderSystem.h"
#include "math/rsDraw.h"

// The area the background is stretched over, used as a divisor in DrawSkinPiece, so a direct
// caller of that function has to set it to a rectangle with a size.
Rct SkinBackRect;
int SkinPiecesDrawn = 0;

// The cell's offset enters whole, so a skin cell anywhere in a texture keeps its pieces inside the cell.
TexFrame::TexFrame(const Rct& cell, float a, float b, float c, float d, float e, float f)
    : x(int(a * cell.w / 8 + cell.x)),
      y(int(b * cell.h / 8 + cell.y)),
      w(int(c * cell.w / 8)),
      h(int(d * cell.h / 8)),
      originX(int(e * cell.w / 8 + cell.x)),
      originY(int(f * cell.h / 8 + cell.y)) {}

namespace {

// While there is no render system the id stays negative, so the lookup is tried again on the next
// call instead of keeping a failure.
int LookUp(int& id, const char* name) {
  if (id < 0 && IRS) id = IRS->GetTextureID(name);
  return id;
}

// A clip rectangle made like a Rct: negative sizes turned around.
Rct ClipRect(float x, float y, float w, float h) { return Rct(x, y, w, h); }

}  // namespace

// Only -1 and -2 are translated. Other negative numbers come back unchanged, which is why
// FrameWidget::Draw replaces its -3 before calling DrawSkinRect.
int SkinTextureId(int skin) {
  static int stdbutton = -1, stdbutton2 = -1;
  if (skin == -1) return LookUp(stdbutton, "stdbutton.dds");
  if (skin == -2) return LookUp(stdbutton2, "stdbutton2.dds");
  return skin;
}

int BackgroundTextureId(int background) {
  static int grey = -1, vista = -1, grad2 = -1;
  if (background == -1) {
    // The grey background is looked up again whenever the kept id has lost its texture.
    if (grey >= 0 && IRS && IRS->GetTextureWidth(grey) == 0) grey = -1;
    return LookUp(grey, "grey.dds");
  }
  if (background == -2) return LookUp(vista, "vista.dds");
  if (background == -3) return LookUp(grad2, "grad2.dds");
  return background;
}

// Puts the piece's origin, not its top left corner, on (px, py). The texture coordinates are
// worked out from the clipped rectangle, so a trimmed piece shows the matching part of the skin
// instead of being squeezed. Half a texel is added: an unclipped piece with x = 48 in a texture 64
// wide starts at 48.5 / 64.
bool DrawSkinPiece(int, int tw, int th, const TexFrame& piece, int px, int py, const Rct& clip, uint32_t color) {
  Rct dest(float(px + piece.x - piece.originX), float(py + piece.y - piece.originY), float(piece.w), float(piece.h));
  if (!clip.Clip(dest)) return false;
  ++SkinPiecesDrawn;
  const Rct uv((dest.x - (float(px - piece.originX) - 0.5f)) / float(tw),
               (dest.y - (float(py - piece.originY) - 0.5f)) / float(th), dest.w / float(tw), dest.h / float(th));
  const Rct& b = SkinBackRect;
  // The background position is a fraction of the whole rectangle, so the picture runs on across
  // the joints between pieces. With a scale of 2 only half of it is reached.
  const Rct uv2((dest.x - b.x) / b.w, (dest.y - b.y) / b.h, dest.w / b.w, dest.h / b.h);
  rsQuad2D(Vector3D(dest.x, dest.y, 0), Vector3D(dest.x + dest.w, dest.y, 0), Vector3D(dest.x, dest.y + dest.h, 0),
           Vector3D(dest.x + dest.w, dest.y + dest.h, 0), color, color, color, color, uv, uv2);
  return true;
}

void DrawSkinRect(Rct& rect, int skin, const Rct& cell, uint32_t color, int background, float scaleX,
                  float scaleY) {
  rect.x = std::floor(rect.x);
  rect.y = std::floor(rect.y);
  rect.w = std::floor(rect.w);
  rect.h = std::floor(rect.h);
  SkinBackRect = Rct(rect.x, rect.y, rect.w * scaleX, rect.h * scaleY);
  if (!IRS) return;
  skin = SkinTextureId(skin);
  background = BackgroundTextureId(background);
  const int tw = IRS->GetTextureWidth(skin), th = IRS->GetTextureHeight(skin);
  // The cell arrives in fractions of the texture. The cell (0, 0, 1, 1) of a 64 by 64 skin gives
  // corners of 16 texels with their origin 8 in, so the border reaches 8 pixels outside the
  // rectangle and 8 inside.
  const Rct c(cell.x * float(tw), cell.y * float(th), cell.w * float(tw), cell.h * float(th));
  // x1 and y1 are the last pixels inside: 100 wide at 10 ends at 109.
  const int x0 = int(rect.x), y0 = int(rect.y), x1 = int(rect.x + rect.w - 1), y1 = int(rect.y + rect.h - 1);
  TexFrame tl(c, 0, 0, 2, 2, 1, 1), tr(c, 6, 0, 2, 2, 7, 1), bl(c, 0, 6, 2, 2, 1, 7), br(c, 6, 6, 2, 2, 7, 7);
  TexFrame top(c, 2, 0, 4, 2, 2, 1), bottom(c, 2, 6, 4, 2, 2, 7), left(c, 0, 2, 2, 4, 1, 2),
      right(c, 6, 2, 2, 4, 7, 2), centre(c, 2, 2, 4, 4, 2, 2);
  const int bw = tw / 8, bh = th / 8;
  rsSetTexture(skin, 0);
  rsSetTexture(background, 1);
  static int shader = -2;
  if (shader == -2) shader = IRS->GetShaderID("hud2t");
  rsSetShader(shader);

  // The tiles start at the rectangle's corner, under the border, and the clip trims them to the
  // inside. For a whole 64 texel skin and x1 - x0 = 99 the clip is 83 wide and nx is int(83 / 32 +
  // 2) = 4; a surplus tile is left to the clip.
  if (centre.w > 0 && centre.h > 0 && (y1 - y0) - 2 * bh >= 0 && (x1 - x0) - 2 * bw >= 0) {
    const Rct clip = ClipRect(float(x0 + bw), float(y0 + bh), float((x1 - x0) - 2 * bw), float((y1 - y0) - 2 * bh));
    centre.originX = centre.x;
    centre.originY = centre.y;
    const int nx = int(clip.w / float(centre.w) + 2), ny = int(clip.h / float(centre.h) + 2);
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        DrawSkinPiece(skin, tw, th, centre, x0 + i * centre.w, y0 + j * centre.h, clip, color);
  }
  // Corners are clipped at the middle, so on a rectangle smaller than two corners the opposite
  // ones meet there instead of overlapping.
  const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
  const float F = 10000;
  DrawSkinPiece(skin, tw, th, tl, x0, y0, ClipRect(0, 0, float(mx), float(my)), color);
  DrawSkinPiece(skin, tw, th, tr, x1, y0, ClipRect(float(mx), 0, F - float(mx), float(my)), color);
  DrawSkinPiece(skin, tw, th, bl, x0, y1, ClipRect(0, float(my), float(mx), F - float(my)), color);
  DrawSkinPiece(skin, tw, th, br, x1, y1, ClipRect(float(mx), float(my), F - float(mx), F - float(my)), color);

  // Fills the gap between corners a and b with copies of the piece. With 8 pixels of each corner
  // inside and x1 - x0 = 99, len is 83 and three copies of 32 are drawn, the last one clipped.
  // Only originX is moved to the piece's left edge; originY stays, so the edge lines up with the
  // corners.
  auto horizontal = [&](TexFrame& piece, const TexFrame& a, const TexFrame& b, int anchorY, Rct band) {
    if (piece.w <= 0) return;
    piece.originX = piece.x;
    const int len = (x1 - x0) - (a.x + a.w - a.originX) - (b.originX - b.x);
    if (len <= 0) return;
    const int sx = x0 + (a.x + a.w - a.originX);
    band.x = float(sx);
    band.w = float(len);
    const Rct clip = ClipRect(band.x, band.y, band.w, band.h);
    const int n = int(float(len) / float(piece.w) + 1);
    for (int k = 0; k < n; ++k) DrawSkinPiece(skin, tw, th, piece, sx + k * piece.w, anchorY, clip, color);
  };
  horizontal(top, tl, tr, y0, Rct(0, 0, 0, float(my)));
  horizontal(bottom, bl, br, y1, Rct(0, float(my), 0, F - float(my)));

  // The same along y: here band gives only the x range, and the y range comes from the corners.
  auto vertical = [&](TexFrame& piece, const TexFrame& a, const TexFrame& b, int anchorX, Rct band) {
    if (piece.h <= 0) return;
    piece.originY = piece.y;
    const int len = (y1 - y0) - (a.y + a.h - a.originY) - (b.originY - b.y);
    if (len <= 0) return;
    const int sy = y0 + (a.y + a.h - a.originY);
    const Rct clip = ClipRect(band.x, float(sy), band.w, float(len));
    const int n = int(float(len) / float(piece.h) + 1);
    for (int k = 0; k < n; ++k) DrawSkinPiece(skin, tw, th, piece, anchorX, sy + k * piece.h, clip, color);
  };
  vertical(left, tl, bl, x0, Rct(0, 0, float(mx), 0));
  vertical(right, tr, br, x1, Rct(float(mx), 0, F - float(mx), 0));

  // The flush comes before the texture is taken away, as the queued quads still need it.
  rsFlush(true);
  rsSetTexture(-1, 0);
  if (background != -1) rsRestoreShader();
}
