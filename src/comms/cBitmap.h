// cBitmap: the comms runtime's 24-bit picture in main memory, laid out exactly like the pixel block of an
// uncompressed BMP file (rows bottom row first, each pixel blue-green-red, rows padded to a multiple of 4
// bytes), so that it saves, loads and shows through SetDIBitsToDevice without conversion.
//
// Coordinates count from the top-left corner, x right, y down: pixel (x, y) lies at byte
// (height - 1 - y) * stride + 3 * x. Every drawing operation writes through SetPixel (or its depth-tested
// form), so all drawing is clipped to the picture pixel by pixel. The pixel block is not cleared by Create.
//
// Drawing (cBitmapDraw.cpp): Bresenham lines, circles and discs, half-space triangles in 28.4 fixed point
// (also by 8 x 8 blocks, the same pixels), depth-tested spans and convex polygons with a float depth buffer
// (row-major from the top row, smaller is nearer) and text in the built-in 8 x 16 font (cBitmapText.cpp).
#pragma once
#include <cstdint>

#include "comms/cColor.h"

namespace comms {

class cMaterial;

// One pixel value, red, green, blue.
struct cRgb {
  uint8_t r = 0, g = 0, b = 0;
  constexpr bool operator==(const cRgb&) const = default;
};

// Each channel to a byte by the rule of cColor::ToArgb; alpha is dropped.
cRgb cRgbFromColor(const cColor& c);
// (r, g, b) / 255 and alpha 1.
cColor cColorFromRgb(const cRgb& p);

// The 40-byte BMP information header in its file form.
struct cBitmapInfoHeader {
  uint32_t size = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t imageSize = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t colorsUsed = 0;
  uint32_t colorsImportant = 0;
};

class cBitmap {
 public:
  cBitmap() = default;
  cBitmap(const cBitmap& other) { *this = other; }
  cBitmap& operator=(const cBitmap& other);
  ~cBitmap() { Free(); }

  // Frees, then (both sizes > 0) allocates an uncleared block of height * stride bytes.
  void Create(int width, int height);
  void Free();

  int Width() const { return info.width; }
  int Height() const { return info.height; }
  int Stride() const { return stride; }
  const cBitmapInfoHeader& Info() const { return info; }
  uint8_t* Pixels() { return pixels; }
  const uint8_t* Pixels() const { return pixels; }
  bool IsEmpty() const { return pixels == nullptr; }

  // Black outside the picture.
  cRgb GetPixel(int x, int y) const;
  // Ignored outside the picture.
  void SetPixel(int x, int y, const cRgb& c);
  // Every pixel of every row (the row padding is left alone).
  void Fill(const cRgb& c);
  // Bilinear sample at (u, v) in 0..1 across the picture, clamped at the edges; black when empty.
  cRgb SampleBilinear(float u, float v) const;
  // Copies the source with its top-left corner at (x, y).
  void Blit(int x, int y, const cBitmap& source);
  // Shrinks by an integer factor (each new pixel the BoxAverage of its block); ignored for factor < 1.
  void Downsample(int factor);
  // The average of the pixels of the size x size block at (x, y) that lie inside the picture.
  cRgb BoxAverage(int x, int y, int size) const;
  // Against the diagonal neighbours: 0 < amount < 1 sharpens, a negative amount softens. Row 0 and
  // column 0 stay.
  void Sharpen(float amount);

  // The 54-byte headers and the rows, written to a temporary file renamed over the target only when every
  // write succeeded; false when the bitmap is empty or anything failed.
  bool SaveBmp(const char* path) const;
  // Uncompressed 24- and 32-bit files (bottom-up or top-down rows, pixel data at the header's offset).
  // Every header field is checked against the file size before anything is allocated; any failure
  // leaves the bitmap empty and returns false.
  bool LoadBmp(const char* path);
  // The same from bytes in memory.
  bool LoadBmpFromMemory(const uint8_t* data, int64_t size);
  // A 32-bit block (as the header says) becomes 24 bits, rows in the same order.
  void To24Bit();

  // ---- Drawing ----
  void DrawLine(int x0, int y0, int x1, int y1, const cRgb& c);
  void DrawLineF(const float* p0, const float* p1, const cRgb& c);
  void DrawCircle(int cx, int cy, int r, const cColor& c);
  void FillDisc(int cx, int cy, int r, const cColor& c);
  // The colour fades from full at the centre toward half at the rim.
  void FillShadedDisc(int cx, int cy, int r, const cColor& c);
  // Points are (x, y) float pairs. Fills only clockwise-on-screen corners ((b - a) x (c - a) < 0).
  void FillTriangle(const float* a, const float* b, const float* c, const cRgb& colour);
  void FillTriangleBlocks(const float* a, const float* b, const float* c, const cRgb& colour);
  void FillSquare(const float* p, float size, const cRgb& colour);
  // Points are (x, y, depth); integer depth buffer, larger is nearer.
  void FillTriangleDepth(const float* a, const float* b, const float* c, const cRgb& colour, int32_t* depth);
  // Drawn when depth <= the buffer entry (float buffer, smaller is nearer).
  void SetPixelDepth(int x, int y, const cRgb& c, float depth, float* buffer);
  void DrawSpanDepth(int x0, int x1, int y, float z0, float z1, const cRgb& c, float* buffer);
  // Convex polygon of n (x, y, depth) points.
  void FillPolygonDepth(const float* points, int n, const cRgb& c, float* buffer);
  static cColor ShadeColor(const cMaterial& material, float intensity);
  void DrawSpanShaded(int x0, int x1, int y, float z0, float z1, float i0, float i1, const cMaterial& material,
                      float* buffer);
  void FillPolygonShaded(const float* points, const float* intensities, int n, const cMaterial& material,
                         float* buffer);

  // ---- Text in the 8 x 16 font ----
  // packed: the cColor::ToAbgr form (red in the low byte). Drawn only when the whole cell is inside.
  void DrawChar(int code, int x, int y, uint32_t packed);
  void DrawText(const char* text, int x, int y);
  void DrawTextCentered(const char* text, int x, int y);
  static int TextWidth(const char* text);
  static int TextHeight() { return 16; }

 private:
  cBitmapInfoHeader info;
  int32_t stride = 0;
  uint8_t* pixels = nullptr;
};

// True, with the colour of the code, when a colour code starts at the text position.
bool cColorCodeAt(const char* text, cColor* colour);

// The built-in 8 x 16 font: 95 glyphs for codes 32..126, 16 bytes each, bottom row first, bit j = column j.
extern const uint8_t cBitmapFont[95 * 16];

}  // namespace comms
