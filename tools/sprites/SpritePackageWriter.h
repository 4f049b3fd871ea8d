// Writers of every sprite package kind and an FLZ encoder, for the data tools, tests, fuzz seeds and
// benchmarks. Plain code (no test framework). Everything is written little-endian, field by field.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// MSB-first bit writer for FLZ streams.
class FlzBits {
 public:
  void Put(uint32_t value, int bits);
  // num(k): the significant-bit count of n in k bits, then n's bits below its top bit.
  void Num(uint32_t n, int k);
  Bytes Finish() const;

 private:
  Bytes bytes_;
  int used_ = 0;  // bits used in the last byte
};

// An FLZ payload (flags 0, no literal table) that decodes to `data`: literals, runs and back-references.
Bytes FlzEncode(const uint8_t* data, size_t n);
// A whole compression block with method 4 around FlzEncode.
Bytes FlzBlock(const uint8_t* data, size_t n);
// A compression block with method 2 (or 3) holding an LZO1X-1 payload.
Bytes LzoBlock(const uint8_t* data, size_t n, uint8_t method);

// One quad of a quad package frame: exponent e (side 2^e), top-left corner, side x side ARGB4444 pixels.
struct QuadSpec {
  int e = 1;
  int x = 0, y = 0;
  std::vector<uint16_t> pixels;
};
struct QuadFrameSpec {
  std::vector<QuadSpec> quads;
  int width = 0, height = 0;  // GN16 frame records
};
struct QuadPackageSpec {
  std::string magic = "GU16";  // "GU16" or "GN16"
  int framesPerSegment = 4;    // GU16; GN16 uses segmentFrames
  std::vector<int> segmentFrames;  // GN16: frames per segment (sum = frame count)
  int width = 32, height = 32;     // GU16
  int packing = 0;                 // 0 stored, 1 NRV2B, 2 LZO1X
  int coding = 3;                  // 0 palette (needs a palette), 3 direct
  std::vector<QuadFrameSpec> frames;
  std::vector<uint32_t> palette;   // 0x00RRGGBB entries for a GPAL chunk; empty for none
  int interleave = 0;              // a GINF chunk when not 0
};
Bytes WriteQuadPackage(const QuadPackageSpec& spec);

// GU2D and GP2 packages.
struct MeshVertex {
  int16_t x = 0, y = 0, z = 0, u = 0, v = 0;
  uint32_t colour = 0xFF808080;
};
struct MeshPartSpec {
  int page = 0;
  std::vector<MeshVertex> vertices;
  std::vector<uint16_t> indices;
};
struct MeshFrameSpec {
  std::vector<MeshPartSpec> parts;
  int16_t x = 0, y = 0;         // GP2 frame rectangle
  uint16_t width = 0, height = 0;
};
struct MeshPageSpec {
  int width = 16, height = 16;
  int format = 0;           // GU2D pixel format 0, 1 or 2
  bool compressed = false;  // GU2D: pixel data packed as a compression block (LZO1X, method 2)
  std::vector<uint16_t> pixels;  // GU2D format 0: width * height ARGB4444
  Bytes raw;                     // GU2D formats 1 and 2: the data as stored; GP2: the 65536 texture bytes
};
struct MeshPackageSpec {
  bool gp2 = false;
  uint32_t version = 6;
  uint8_t flags = 0;  // bit 0 vertex colours (GU2D, version >= 6)
  int width = 64, height = 64;
  int interleave = 1;
  std::vector<MeshFrameSpec> frames;
  std::vector<MeshPageSpec> pages;
};
Bytes WriteMeshPackage(const MeshPackageSpec& spec);

// A quad frame of one quad filled with one pixel value.
QuadSpec SolidQuad(int e, int x, int y, uint16_t pixel);
// A GU2D frame of one quad (two triangles) covering a page of side `side` at (x, y).
MeshFrameSpec QuadMeshFrame(int page, int side, int16_t x, int16_t y, int16_t z = 0);

bool WriteFileBytes(const std::string& path, const Bytes& bytes);
