/*
 * Converts a matrix to and from its 64-byte record, in memory or in a file. The four methods share
 * Encode and Decode, whose shifts make the byte order independent of the host.
 */
#include "math/Matrix4D.h"

#include <cstdint>
#include <cstring>

namespace {
constexpr int kRecordBytes = 64;

void Encode(const Matrix4D& mat, unsigned char* dst) {
  const float* e = mat.getBuf();
  for (int i = 0; i < 16; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &e[i], 4);
    // Lowest byte first: 1.0f has the bits 0x3F800000 and is stored as 00 00 80 3F.
    dst[4 * i + 0] = static_cast<unsigned char>(bits);
    dst[4 * i + 1] = static_cast<unsigned char>(bits >> 8);
    dst[4 * i + 2] = static_cast<unsigned char>(bits >> 16);
    dst[4 * i + 3] = static_cast<unsigned char>(bits >> 24);
  }
}

void Decode(const unsigned char* src, Matrix4D& mat) {
  float* e = mat.getBuf();
  for (int i = 0; i < 16; ++i) {
    // Cast before shifting, since a byte promoted to int could overflow at << 24.
    const uint32_t bits = uint32_t(src[4 * i]) | uint32_t(src[4 * i + 1]) << 8 | uint32_t(src[4 * i + 2]) << 16 |
                          uint32_t(src[4 * i + 3]) << 24;
    std::memcpy(&e[i], &bits, 4);
  }
}
}  // namespace

int Matrix4D::read(const unsigned char* src, int len) {
  if (!src || len < kRecordBytes) return 0;
  Decode(src, *this);
  return kRecordBytes;
}

int Matrix4D::write(unsigned char* dst, int len) const {
  if (!dst || len < kRecordBytes) return 0;
  Encode(*this, dst);
  return kRecordBytes;
}

int Matrix4D::read(FILE* f) {
  if (!f) return 0;
  unsigned char buf[kRecordBytes];
  const size_t got = std::fread(buf, 1, kRecordBytes, f);
  // A short read skips this but has still advanced the stream.
  if (got == kRecordBytes) Decode(buf, *this);
  return static_cast<int>(got);
}

int Matrix4D::write(FILE* f) const {
  if (!f) return 0;
  unsigned char buf[kRecordBytes];
  Encode(*this, buf);
  // A result below 64 can leave a partial record in the file.
  return static_cast<int>(std::fwrite(buf, 1, kRecordBytes, f));
}
