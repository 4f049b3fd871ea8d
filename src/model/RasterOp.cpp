/*
 * Turns triangles given in pixel units into per-pixel calls and keeps an editable copy of a
 * texture in memory. RasterizeTriangleRows finds where the edges cross each row and hands the
 * covered pixels to the virtual PutTexel, which paints or counts. TexBuffer owns its pixels;
 * FillQuad sends two triangles through TexRast back into them, while SetPixelValue writes one
 * texel and marks its tile. UploadDirtyTiles later copies marked tiles to the render system and
 * needs a texture id, so Load or Create has to come first.
 */
#include "model/RasterOp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "math/IRenderSystem.h"
#include "math/Rct.h"
#include "app_services/TexImage.h"

void RasterOp::RasterizeTriangle(float x0, float y0, float z0, float x1, float y1, float z1, float x2,
                                 float y2, float z2) {
  RasterizeTriangleRows(x0, y0, z0, x1, y1, z1, x2, y2, z2, INT64_MIN, INT64_MAX);
}

void RasterOp::RasterizeTriangleRows(float x0, float y0, float z0, float x1, float y1, float z1, float x2,
                                     float y2, float z2, int64_t firstRow, int64_t endRow) {
  struct V {
    float x, y, w1, w2, z;
  };
  const V v[3] = {{x0, y0, 0, 0, z0}, {x1, y1, 1, 0, z1}, {x2, y2, 0, 1, z2}};
  float fy[3] = {std::floor(y0), std::floor(y1), std::floor(y2)};
  float lo = std::fmin(fy[0], std::fmin(fy[1], fy[2])), hi = std::fmax(fy[0], std::fmax(fy[1], fy[2]));
  // 2e9 is below the int limit of 2147483647, so int(i) in the PutTexel call cannot overflow.
  if (!(lo >= -2e9f && hi <= 2e9f)) return;  // NaN or out of any raster
  // The row of the highest vertex is included: with y from 0 to 2.7, hi is 2 and row 2 is sampled
  // at 2.5001, still inside.
  const int64_t last = std::min(int64_t(hi), endRow - 1);
  for (int64_t i = std::max(int64_t(lo), firstRow); i <= last; ++i) {
    const float yc = float(i) + 0.5001f;
    float left = 1000000.0f, right = -1000000.0f;
    float la[3] = {0, 0, 0}, ra[3] = {0, 0, 0};
    for (int e = 0; e < 3; ++e) {
      const V& A = v[e];
      const V& B = v[(e + 1) % 3];
      // An edge counts a row at its start A but not at its end B, whichever way it runs, so a
      // vertex exactly on yc is taken at most once, by the edge leaving it. A horizontal edge
      // passes neither test, which keeps the division below from dividing by zero.
      if (!((A.y <= yc && yc < B.y) || (B.y < yc && yc <= A.y))) continue;
      float s = (yc - A.y) / (B.y - A.y);
      float x = A.x + (B.x - A.x) * s;
      float a[3] = {A.w1 + (B.w1 - A.w1) * s, A.w2 + (B.w2 - A.w2) * s, A.z + (B.z - A.z) * s};
      if (x < left) {
        left = x;
        std::memcpy(la, a, sizeof a);
      }
      // Not an else: the first crossing found has to set both ends.
      if (x > right) {
        right = x;
        std::memcpy(ra, a, sizeof a);
      }
    }
    // Drops rows with no crossing or a single one, and keeps the division by (right - left) valid.
    if (!(right > left)) continue;
    // Example: left 1.5 and right 4.5 give j0 = 2 and j1 = 5, so pixels 2, 3 and 4 are covered.
    int64_t j0 = int64_t(std::floor(left + 0.5f)), j1 = int64_t(std::floor(right + 0.5f));
    for (int64_t j = j0; j < j1; ++j) {
      float xc = float(j) + 0.5f;
      float s = (xc - left) / (right - left);
      float w1 = la[0] + (ra[0] - la[0]) * s, w2 = la[1] + (ra[1] - la[1]) * s, z = la[2] + (ra[2] - la[2]) * s;
      PutTexel(int(j), int(i), z, w1, w2);
    }
  }
}

namespace {
// The C++ remainder takes the sign of v: -1 % 512 is -1, which becomes 511. n must not be zero.
int Wrap(int v, int n) {
  int r = v % n;
  return r < 0 ? r + n : r;
}
}  // namespace

void TexRast::PutTexel(int x, int y, float, float, float) {
  if (!Target || !Target->Pixels) return;
  int w = Target->Width, h = Target->Height;
  int xx = Wrap(x, w), yy = Wrap(y, h);
  // With h = 4, y = 0 lands in stored row 3 and y = -1 wraps to 3 and lands in row 0.
  Target->Pixels[size_t(h - 1 - yy) * w + xx] = Color;
}

RastUvIntrs::RastUvIntrs() : Counts(new uint8_t[512 * 512]()) {}
RastUvIntrs::~RastUvIntrs() { delete[] Counts; }

void RastUvIntrs::PutTexel(int x, int y, float, float, float) {
  int xx = Wrap(x, 512), yy = Wrap(y, 512);
  uint8_t& c = Counts[xx + yy * 512];
  ++c;
  // A dense layout hits the same texels billions of times: the count stops at its largest value rather
  // than turning negative and reading as no overlap at all.
  if (c > 1 && Overlaps < std::numeric_limits<int32_t>::max()) ++Overlaps;
}

void TexBuffer::Clear() {
  delete[] Name;
  delete[] Pixels;
  delete[] DirtyTiles;
  Name = nullptr;
  Pixels = nullptr;
  DirtyTiles = nullptr;
  TexId = -1;
  Width = Height = 1;
  TileSize = 64;
  TilesX = TilesY = 0;
}

// `name` must not be this holder's own Name, because Clear frees it before it is read. Each
// failure leaves the holder empty.
bool TexBuffer::Load(const char* name) {
  Clear();
  if (!IRS || !name) return false;
  TexId = IRS->GetTextureID(name);
  if (TexId == -1) return false;
  Name = new char[std::strlen(name) + 1];
  std::strcpy(Name, name);
  int w = IRS->GetTextureWidth(TexId), h = IRS->GetTextureHeight(TexId);
  int pitch = 0;
  auto* bits = w > 0 && h > 0 ? static_cast<const uint8_t*>(IRS->LockTexture(TexId, &pitch, 0)) : nullptr;
  if (!bits) {
    Clear();
    return false;
  }
  // Copied row by row at the locked pitch: a texture whose rows are padded would otherwise come out sheared.
  if (pitch < w * 4) pitch = w * 4;
  Width = w;
  Height = h;
  Pixels = new uint32_t[size_t(w) * size_t(h)];
  for (int y = 0; y < h; ++y) std::memcpy(Pixels + size_t(y) * w, bits + size_t(y) * pitch, size_t(w) * 4);
  IRS->UnlockTexture(TexId, 0);
  TilesX = Width / 64;
  TilesY = Height / 64;
  // The tiles start clean because the pixels match the texture just read. Only whole tiles are
  // tracked: a width of 100 gives TilesX = 1, hence the range test in SetPixelValue.
  DirtyTiles = new uint8_t[size_t(TilesX) * TilesY + 1]();
  return true;
}

// TexId stays -1 afterwards, so Save and UploadDirtyTiles do nothing for such a holder.
void TexBuffer::SetPixels(int32_t width, int32_t height, const uint32_t* pixels) {
  Clear();
  if (width <= 0 || height <= 0 || !pixels) return;
  Width = width;
  Height = height;
  Pixels = new uint32_t[size_t(width) * height];
  std::memcpy(Pixels, pixels, size_t(width) * height * 4);
  TilesX = Width / 64;
  TilesY = Height / 64;
  DirtyTiles = new uint8_t[size_t(TilesX) * TilesY + 1]();
}

void TexBuffer::Create(uint8_t fill) {
  static int counter = 0;
  Clear();
  Width = Height = 2048;
  char name[32];
  std::snprintf(name, sizeof name, "texture%03d.tga", ++counter);
  TexId = IRS ? IRS->CreateTexture(name, 2048, 2048, 3, 1, 3, false, 0, false) : -1;
  Pixels = new uint32_t[size_t(Width) * Height];
  // The byte goes into all four channels: 0x80 gives 0x80808080.
  std::memset(Pixels, fill, size_t(Width) * Height * 4);
  TilesX = Width / 64;
  TilesY = Height / 64;
  DirtyTiles = new uint8_t[size_t(TilesX) * TilesY];
  // All 32 x 32 tiles start dirty, so the first UploadDirtyTiles sends the whole image.
  std::memset(DirtyTiles, 1, size_t(TilesX) * TilesY);
}

void TexBuffer::Save() {
  // A holder made by Create has no name to save under: nothing is written.
  if (TexId != -1 && Name && IRS) IRS->SaveTexture(TexId, Name);
}

void TexBuffer::SetPixelValue(float u, float v, uint32_t value) {
  if (!Pixels) return;
  float vv = 1.0f - v;
  // With a 2048 x 2048 holder, u = 1.25 and v = 0.25 give x = 2560 % 2048 = 512 and y = 1536,
  // which is tile 8 + 24 * 32 = 776.
  int x = Wrap(int(float(Width) * u) % Width, Width), y = Wrap(int(float(Height) * vv) % Height, Height);
  Pixels[size_t(y) * Width + x] = value;
  if (DirtyTiles && TilesX > 0 && y / 64 < TilesY && x / 64 < TilesX) DirtyTiles[x / 64 + (y / 64) * TilesX] = 1;
}

void TexBuffer::SetPixel(float u, float v, const Vector4D& color) { SetPixelValue(u, v, Vector4DToColor(color)); }

void TexBuffer::FillQuad(float u0, float v0, uint32_t color, float u1, float v1, float, float u2, float v2,
                         float, float u3, float v3, float) {
  TexRast r;
  r.Target = this;
  r.Color = color;
  float W = float(Width), H = float(Height);
  // The corners are in strip order, so the two triangles share the edge from corner 1 to corner 2.
  // v is not flipped here because TexRast::PutTexel flips the row.
  r.RasterizeTriangle(u0 * W, v0 * H, 0, u1 * W, v1 * H, 0, u2 * W, v2 * H, 0);
  r.RasterizeTriangle(u3 * W, v3 * H, 0, u1 * W, v1 * H, 0, u2 * W, v2 * H, 0);
}

Vector4D TexBuffer::SampleBilinear(float u, float v) const {
  if (!Pixels) return Vector4D(1, 1, 1, 1);
  float a = u - std::floor(u);
  float bv = 1.0f - v;
  float b = bv - std::floor(bv);
  // A tiny negative u, such as -1e-9, rounds to exactly 1.0 after the subtraction and has to count
  // as 0.
  if (a >= 1.0f) a = 0;
  if (b >= 1.0f) b = 0;
  float X = a * Width, Y = b * Height;
  float flX = std::floor(X), flY = std::floor(Y);
  int x0 = Wrap(int(flX), Width), y0 = Wrap(int(flY), Height);
  int x1 = (x0 + 1) % Width, y1 = (y0 + 1) % Height;
  float fx = X - flX, fy = Y - flY;
  Vector4D c00 = ColorToVector4D(Pixels[size_t(y0) * Width + x0]);
  Vector4D c10 = ColorToVector4D(Pixels[size_t(y0) * Width + x1]);
  Vector4D c01 = ColorToVector4D(Pixels[size_t(y1) * Width + x0]);
  Vector4D c11 = ColorToVector4D(Pixels[size_t(y1) * Width + x1]);
  // Corner values 0, 4, 8, 20 with fx = 0.25 and fy = 0.5 give 0 + 1 + 4 + 8 * 0.125 = 6.
  auto bl = [&](float p00, float p10, float p01, float p11) {
    return p00 + (p10 - p00) * fx + (p01 - p00) * fy + (p11 - p10 - p01 + p00) * fx * fy;
  };
  return Vector4D(bl(c00.x, c10.x, c01.x, c11.x), bl(c00.y, c10.y, c01.y, c11.y), bl(c00.z, c10.z, c01.z, c11.z),
                  bl(c00.w, c10.w, c01.w, c11.w));
}

void TexBuffer::UploadDirtyTiles() {
  if (!Pixels || !DirtyTiles || TexId == -1 || !IRS) return;
  for (int ty = 0; ty < TilesY; ++ty) {
    for (int tx = 0; tx < TilesX; ++tx) {
      int i = tx + ty * TilesX;
      if (!DirtyTiles[i]) continue;
      Rct r(float(tx * 64), float(ty * 64), 64.0f, 64.0f);
      int pitch = 0;
      auto* bits = static_cast<uint8_t*>(IRS->LockTextureRect(TexId, &r, &pitch, 0));
      // A tile that cannot be locked keeps its dirty flag and is tried again on the next call.
      if (!bits) continue;
      for (int row = 0; row < 64; ++row)
        std::memcpy(bits + size_t(row) * pitch, Pixels + size_t(ty * 64 + row) * Width + tx * 64, 64 * 4);
      DirtyTiles[i] = 0;
      IRS->UnlockTexture(TexId, 0);
    }
  }
}
