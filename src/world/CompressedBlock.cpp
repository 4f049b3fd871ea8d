/*
 * Packs a buffer into a self-describing block and unpacks it again. A block starts with the method
 * byte, then the packed and the unpacked size as little-endian 32-bit numbers, then the payload;
 * decompression picks its decoder from that byte and not from the codec passed in. Results are
 * newly allocated, belong to the caller and are released with FreeBlockData. On failure the output
 * arguments are left untouched.
 */
#include "world/CompressedBlock.h"

#include <bzlib.h>
#include <lzo/lzo1x.h>

#include <cstring>
#include <new>

#include "engine_base/kLog.h"
#include "world/FlzDecoder.h"
#include "world/LittleEndian.h"

namespace {

// Lowest byte first, whatever the machine's own order: 300 (0x12C) is stored as 2C 01 00 00.
void WriteU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Returns null instead of throwing, so callers must test the result; FreeBlockData is the matching
// release.
uint8_t* Allocate(uint64_t n) { return static_cast<uint8_t*>(::operator new(size_t(n), std::nothrow)); }

// lzo_init runs once, on first use, and its result is kept, a failure included.
bool LzoReady() {
  static const bool ready = lzo_init() == LZO_E_OK;
  return ready;
}

}  // namespace

void FreeBlockData(uint8_t* data) { ::operator delete(data); }

bool CompressBlock(const BlockCodec& codec, uint8_t** out, uint32_t* outSize, const uint8_t* in, uint32_t inSize) {
  if (!out || !outSize || (!in && inSize)) return false;
  // bzip2 needs up to 1% + 600 bytes more than its input; the block keeps room for that and for LZO1X's
  // worst case (inSize + inSize / 16 + 67).
  uint64_t room = uint64_t(inSize) * 2 + 700;
  uint8_t* buffer = Allocate(kBlockHeaderSize + room);
  if (!buffer) return false;
  uint8_t scratchIn = 0;
  const uint8_t* source = in ? in : &scratchIn;  // bzip2 refuses a null source even for 0 bytes
  uint64_t packed = inSize;
  if (codec.method == 1) {
    bz_stream s{};
    if (BZ2_bzCompressInit(&s, 9, 0, 30) != BZ_OK) {
      FreeBlockData(buffer);
      return false;
    }
    s.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(source));
    s.avail_in = inSize;
    s.next_out = reinterpret_cast<char*>(buffer + kBlockHeaderSize);
    s.avail_out = uint32_t(room);
    int r = BZ2_bzCompress(&s, BZ_FINISH);
    // avail_out counts down as bzip2 writes, so the difference is the payload size.
    packed = room - s.avail_out;
    BZ2_bzCompressEnd(&s);
    if (r != BZ_STREAM_END) {
      FreeBlockData(buffer);
      return false;
    }
  } else if (codec.method == 3) {
    if (!LzoReady()) {
      FreeBlockData(buffer);
      return false;
    }
    // One work area shared by all calls, so two threads must not compress with method 3 at the
    // same time.
    static uint8_t work[LZO1X_1_MEM_COMPRESS];
    lzo_uint len = 0;
    if (lzo1x_1_compress(source, inSize, buffer + kBlockHeaderSize, &len, work) != LZO_E_OK) {
      FreeBlockData(buffer);
      return false;
    }
    packed = len;
  } else {
    packed = 0;  // no payload: nothing was written after the header
  }
  buffer[0] = uint8_t(codec.method);
  WriteU32(buffer + 1, uint32_t(packed));
  WriteU32(buffer + 5, inSize);
  *out = buffer;
  *outSize = uint32_t(packed + kBlockHeaderSize);
  return true;
}

bool DecompressBlock(const BlockCodec&, uint8_t** out, uint32_t* outSize, const uint8_t* in, uint32_t inSize) {
  if (!out || !outSize || !in || inSize < kBlockHeaderSize) return false;
  const uint8_t method = in[0];
  const uint64_t packed = ReadLE32(in + 1);
  const uint64_t unpacked = ReadLE32(in + 5);
  // Both sizes come from the input and are checked before anything is allocated or read: the
  // payload must lie inside the block and the result must stay within kMaxUnpacked. The
  // subtraction cannot wrap, as inSize was already found to cover the header.
  if (packed > uint64_t(inSize) - kBlockHeaderSize || unpacked > kMaxUnpacked) return false;
  if (method < 1 || method > 4) return false;
  const uint8_t* payload = in + kBlockHeaderSize;
  // The 3 spare bytes keep the room the stored form promises its readers.
  uint8_t* buffer = Allocate(unpacked + 3);
  if (!buffer) return false;
  bool ok = false;
  if (method == 1) {
    bz_stream s{};
    if (BZ2_bzDecompressInit(&s, 0, 0) == BZ_OK) {
      s.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(payload));
      s.avail_in = uint32_t(packed);
      s.next_out = reinterpret_cast<char*>(buffer);
      s.avail_out = uint32_t(unpacked);
      // A stream cut short stops with BZ_OK and room left: only a finished stream of the full size counts.
      int r = BZ2_bzDecompress(&s);
      ok = (r == BZ_STREAM_END && s.avail_out == 0) || (unpacked == 0 && r == BZ_STREAM_END);
      BZ2_bzDecompressEnd(&s);
    }
  } else if (method == 2 || method == 3) {
    // On entry len is the buffer's capacity, on return the number of bytes produced; a result
    // shorter than the header's size is refused.
    lzo_uint len = lzo_uint(unpacked);
    int r = LzoReady() ? lzo1x_decompress_safe(payload, lzo_uint(packed), buffer, &len, nullptr) : LZO_E_ERROR;
    ok = r == LZO_E_OK && len == unpacked;
    if (!ok) Logger::Warning("LZO decompression failed!");
  } else {
    ok = FlzDecode(payload, buffer, uint32_t(packed), uint32_t(unpacked));
    if (!ok) Logger::Warning("FLZ decompression failed!");
  }
  if (!ok) {
    FreeBlockData(buffer);
    return false;
  }
  *out = buffer;
  *outSize = uint32_t(unpacked);
  return true;
}

bool CompressData(uint8_t** out, uint32_t* outSize, uint8_t* in, uint32_t inSize) {
  BlockCodec codec;
  return CompressBlock(codec, out, outSize, in, inSize);
}

bool DecompressData(uint8_t** out, uint32_t* outSize, uint8_t* in) {
  if (!in) return false;
  BlockCodec codec;
  // There is no length argument, so in must point to a complete block: its size is worked out from
  // the header, in 64 bits so that adding the header size cannot wrap.
  uint64_t whole = uint64_t(ReadLE32(in + 1)) + kBlockHeaderSize;
  if (whole > 0xFFFFFFFFu) return false;
  return DecompressBlock(codec, out, outSize, in, uint32_t(whole));
}
