/*
 * Unpacks one FLZ payload into a buffer of known size. FlzDecode reads the flags and the optional
 * literal table, then loops over a bit stream whose commands either emit bytes or change the field
 * widths used by later commands. BitReader supplies the bits and reports any use of bits past the
 * end, which ends decoding with false. Output written before a fault stays in the buffer.
 */
#include "world/FlzDecoder.h"

#include <cstring>

namespace {

// MSB-first bit reader over [data, data + size): a 64-bit window refilled 8 bytes at a time (bytes past the
// end enter as zeros). Using a bit beyond the end fails the read.
struct BitReader {
  const uint8_t* p;
  const uint8_t* end;
  uint64_t total;  // bits in the payload
  uint64_t used = 0;
  uint64_t window = 0;  // the next bits, most significant first
  int avail = 0;        // valid bits in the window

  BitReader(const uint8_t* data, uint64_t size) : p(data), end(data + size), total(size * 8) {}

  // Needs avail below 64, since a larger shift would be undefined; Read calls this only when avail
  // is less than the width it wants.
  void Refill() {
    if (end - p >= 8) {
      uint64_t v;
      std::memcpy(&v, p, 8);
      v = __builtin_bswap64(v);
      window |= v >> avail;
      // Only whole bytes count as consumed: with avail 5, p advances 7 and avail becomes 61. Bits
      // of the next byte already in the window are ORed in again later with the same values, which
      // is harmless.
      p += (63 - avail) >> 3;
      avail |= 56;
      return;
    }
    while (avail <= 56) {
      uint64_t byte = p < end ? *p++ : 0;
      window |= byte << (56 - avail);
      avail += 8;
    }
  }

  bool Read(int k, uint32_t* value) {
    // A width of 0 must return early, as the shift by 64 - k would be undefined.
    if (k == 0) {
      *value = 0;
      return true;
    }
    if (avail < k) Refill();
    used += uint64_t(k);
    // Counting used bits catches the zero padding, which is otherwise indistinguishable from data.
    if (used > total) return false;
    *value = uint32_t(window >> (64 - k));
    window <<= k;
    avail -= k;
    return true;
  }

  // num(k): the prefix gives the number of significant bits.
  bool Num(int k, uint32_t* value) {
    uint32_t v;
    if (!Read(k, &v)) return false;
    if (v == 0) {
      *value = 0;
      return true;
    }
    if (v > 32) return false;  // prefix widths above 5 never occur; keeps the shift defined
    uint32_t rest;
    if (v - 1 > 31 || !Read(int(v - 1), &rest)) return false;
    *value = uint32_t((uint64_t(1) << (v - 1)) + rest);
    return true;
  }
};

}  // namespace

bool FlzDecode(const uint8_t* in, uint8_t* out, uint32_t packedSize, uint32_t unpackedSize) {
  if (unpackedSize == 0) return true;
  if (!in || !out || packedSize < 1) return false;
  const uint8_t flags = in[0];
  uint64_t streamStart = 1;
  const uint8_t* table = nullptr;
  uint32_t tableEntries = 0;
  if (flags & 1) {
    if (packedSize < 5) return false;
    uint32_t rel = uint32_t(in[1]) | uint32_t(in[2]) << 8 | uint32_t(in[3]) << 16 | uint32_t(in[4]) << 24;
    // Added in 64 bits so that an offset of 0xFFFFFFFF cannot wrap round to the start.
    uint64_t at = 1 + uint64_t(rel);
    if (at >= packedSize) return false;
    // The count byte stores entries minus one, so 0 means 1 and 255 means 256.
    uint64_t entries = uint64_t(in[at]) + 1;
    uint64_t avail = packedSize - at - 1;
    tableEntries = uint32_t(entries < avail ? entries : avail);
    table = in + at + 1;
    streamStart = 5;
  }
  BitReader bits(in + streamStart, packedSize - streamStart);

  int codeWidth = 4;
  int lengthWidth = (flags & 4) ? 3 : 2;
  int literalWidth = 8;
  uint32_t literalBase = 0;
  uint32_t offsetHigh = 0;
  uint32_t produced = 0;

  // The output count alone ends the stream; input left over after the last byte is ignored.
  while (produced < unpackedSize) {
    uint32_t bit;
    if (!bits.Read(1, &bit)) return false;
    if (bit == 0) {
      uint32_t x;
      if (!bits.Read(literalWidth, &x)) return false;
      x += literalBase;
      if (table) {
        if (x >= tableEntries) return false;
        out[produced++] = table[x];
      } else {
        out[produced++] = uint8_t(x);
      }
      continue;
    }
    uint32_t c;
    if (!bits.Num(codeWidth, &c)) return false;
    switch (c) {
      case 1: {
        uint32_t a;
        if (!bits.Num(4, &a)) return false;
        // One number packs both parameters: a = 50 gives base 5 and width 5, so literals span 5 to
        // 36. Width 0 makes each literal the base itself.
        literalBase = a / 9;
        literalWidth = int(a % 9);
        continue;
      }
      case 2:
        codeWidth = 4;
        lengthWidth = (flags & 4) ? 3 : 2;
        continue;
      case 3:
        codeWidth = (flags & 2) ? 5 : 4;
        lengthWidth = 3;
        continue;
      case 4:
        codeWidth = 5;
        lengthWidth = 4;
        continue;
      case 5: {
        uint32_t l;
        if (!bits.Num(lengthWidth, &l)) return false;
        uint64_t n = uint64_t(l) + 1;
        // Comparing with the space left, never negative here, avoids an overflowing sum.
        if (produced == 0 || n > unpackedSize - produced) return false;
        std::memset(out + produced, out[produced - 1], size_t(n));
        produced += uint32_t(n);
        continue;
      }
      // Only 0 and codes from 6 up get past the switch; the other commands continue the loop.
      default:
        break;
    }
    uint32_t l;
    if (!bits.Num(lengthWidth, &l)) return false;
    uint64_t offset;
    if (c == 0) {
      uint32_t o;
      if (!bits.Num(3, &o)) return false;
      offset = uint64_t(offsetHigh) * 128 + o;
    } else {
      offset = c;
    }
    // Kept for a later code 0: after offset 300 the high part is 2, so a low part of 10 means
    // offset 266.
    offsetHigh = uint32_t(offset / 128);
    uint64_t length = uint64_t(l) + 3;
    if (offset + length < 6) return false;
    uint64_t distance = offset + length - 6;
    if (distance < 4 || distance > produced || length > unpackedSize - produced) return false;
    uint8_t* dst = out + produced;
    const uint8_t* src = dst - distance;
    if (distance >= length) {
      std::memcpy(dst, src, size_t(length));
    } else {
      // Source and destination overlap, so bytes must be copied in ascending order: distance 4
      // with length 10 repeats the last four bytes, which memcpy could not guarantee.
      for (uint64_t i = 0; i < length; ++i) dst[i] = src[i];
    }
    produced += uint32_t(length);
  }
  return true;
}
