/*
 * Turns the plain spec structs into finished package bytes in memory; nothing reaches disk until a
 * caller passes the result to WriteFileBytes. Quad packages are built a segment at a time:
 * BuildSegment lays out the raw streams, WriteQuadPackage packs them, then writes the header and
 * tables with offsets to the packed data. Mesh packages are gathered as separate tables and joined
 * once their sizes are known. In both, offsets are computed ahead of the bytes they point to, so
 * header sizes and append order must change together. The FLZ bit writer and encoder stand apart
 * from both package writers.
 */
#include "sprites/SpritePackageWriter.h"

#include <lzo/lzo1x.h>
#include <ucl/ucl.h>

#include <cstring>
#include <fstream>

namespace {

void U8(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); }
void U16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void U32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Overwrites four bytes that must already exist; used for sizes and offsets known only after later
// data is built.
void Patch32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// Counts the significant bits: 0 gives 0, 1 gives 1, 6 (binary 110) gives 3.
int BitLength(uint32_t n) {
  int v = 0;
  while (n >> v) ++v;
  return v;
}

// The work memory is static and shared by all calls, so two calls must not run at once.
Bytes Lzo1x(const uint8_t* data, size_t n) {
  static bool ready = lzo_init() == LZO_E_OK;
  (void)ready;
  static uint8_t work[LZO1X_1_MEM_COMPRESS];
  // Room for LZO's worst case, where data that won't compress grows; the buffer is cut to the real
  // length afterwards.
  Bytes out(n + n / 16 + 64 + 3);
  lzo_uint len = 0;
  lzo1x_1_compress(data, lzo_uint(n), out.data(), &len, work);
  out.resize(len);
  return out;
}

Bytes Nrv2b(const uint8_t* data, size_t n) {
  static bool ready = ucl_init() == UCL_E_OK;
  (void)ready;
  Bytes out(n + n / 8 + 256);
  // Goes in as the buffer's capacity and comes back as the packed length.
  ucl_uint len = ucl_uint(out.size());
  ucl_nrv2b_99_compress(data, ucl_uint(n), out.data(), &len, nullptr, 10, nullptr, nullptr);
  out.resize(len);
  return out;
}

// Both chunks start with a four-byte tag and their full size, header included. Unset bytes stay 0.
void AppendChunks(Bytes& file, const std::vector<uint32_t>& palette, int interleave) {
  if (!palette.empty()) {
    size_t at = file.size();
    file.resize(at + 1058 + 1024, 0);
    std::memcpy(file.data() + at, "GPAL", 4);
    Patch32(file, at + 4, 1058 + 1024);
    // Entries are stored as red, green, blue and a zero byte. A shorter palette leaves black
    // entries, and those past 256 are dropped.
    for (size_t i = 0; i < palette.size() && i < 256; ++i) {
      file[at + 1058 + 4 * i] = uint8_t(palette[i] >> 16);
      file[at + 1058 + 4 * i + 1] = uint8_t(palette[i] >> 8);
      file[at + 1058 + 4 * i + 2] = uint8_t(palette[i]);
    }
  }
  if (interleave) {
    size_t at = file.size();
    file.resize(at + 26, 0);
    std::memcpy(file.data() + at, "GINF", 4);
    Patch32(file, at + 4, 26);
    file[at + 24] = uint8_t(interleave);
    file[at + 25] = uint8_t(interleave >> 8);
  }
}

}  // namespace

// ---- FLZ ----

void FlzBits::Put(uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    // used_ is 0 both at the start and after a full byte, so either way a new byte is needed.
    // Put(5, 3) on an empty writer leaves 0xA0 with used_ at 3.
    if (used_ == 0) bytes_.push_back(0);
    if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> used_);
    used_ = (used_ + 1) & 7;
  }
}

// Num(6, 4) writes 0011 for three bits, then 10; the top 1 is implied. The bit count must itself
// fit in k bits, since Put drops higher bits.
void FlzBits::Num(uint32_t n, int k) {
  if (n == 0) {
    Put(0, k);
    return;
  }
  int v = BitLength(n);
  Put(uint32_t(v), k);
  Put(n & ((1u << (v - 1)) - 1), v - 1);
}

Bytes FlzBits::Finish() const { return bytes_; }

Bytes FlzEncode(const uint8_t* data, size_t n) {
  FlzBits bits;
  // Command 4 first: code width 5, length width 4 (long lengths and far offsets).
  bits.Put(1, 1);
  // Still written with a 4-bit width; the commands after it use 5.
  bits.Num(4, 4);
  // Latest position seen for each three-byte key, or -1. Different triples can share a key, so a
  // hit is only a candidate until its bytes are compared.
  std::vector<int64_t> last(1 << 16, -1);
  auto key = [&](size_t i) { return (uint32_t(data[i]) << 8 ^ uint32_t(data[i + 1]) << 4 ^ data[i + 2]) & 0xFFFF; };
  size_t i = 0;
  while (i < n) {
    // A run repeats the byte before it, so the first byte of AAAA goes out as a literal and the
    // other three as a run, stored as 2. The 32768 cap keeps run - 1 within 15 bits, which the
    // 4-bit count can express.
    if (i > 0 && data[i] == data[i - 1]) {
      size_t run = 1;
      while (i + run < n && data[i + run] == data[i - 1] && run < 32768) ++run;
      bits.Put(1, 1);
      bits.Num(5, 5);
      bits.Num(uint32_t(run - 1), 4);
      i += run;
      continue;
    }
    size_t bestLen = 0, bestDist = 0;
    // key reads three bytes, so the last two positions can't be looked up.
    if (i + 3 <= n) {
      int64_t prev = last[key(i)];
      if (prev >= 0) {
        size_t dist = i - size_t(prev);
        size_t len = 0;
        while (i + len < n && len < dist && len < 32770 && data[size_t(prev) + len] == data[i + len]) ++len;
        // The compare loop stops at len == dist, so a match never overlaps its own output and the
        // code written below is at least 6, clear of commands 4 and 5.
        if (dist >= 4 && len >= 3) {
          bestLen = len;
          bestDist = dist;
        }
      }
      // Recorded only after the lookup, or the position would find itself. Positions inside runs
      // and matches are not recorded.
      last[key(i)] = int64_t(i);
    }
    if (bestLen) {
      bits.Put(1, 1);
      // Distance and length share this number: distance 10 with length 4 gives code 12 and a
      // stored length of 1.
      bits.Num(uint32_t(bestDist - bestLen + 6), 5);
      bits.Num(uint32_t(bestLen - 3), 4);
      i += bestLen;
    } else {
      bits.Put(0, 1);
      bits.Put(data[i], 8);
      ++i;
    }
  }
  // The leading byte is the flags. No end mark follows the bits, so the decoded length has to be
  // kept beside the payload, as FlzBlock does.
  Bytes out{0};
  Append(out, bits.Finish());
  return out;
}

Bytes FlzBlock(const uint8_t* data, size_t n) {
  Bytes payload = FlzEncode(data, n);
  Bytes b;
  U8(b, 4);
  U32(b, uint32_t(payload.size()));
  U32(b, uint32_t(n));
  Append(b, payload);
  return b;
}

// The method only labels the block; the packing is the same for either value. The header takes 9
// bytes: method, packed size, unpacked size.
Bytes LzoBlock(const uint8_t* data, size_t n, uint8_t method) {
  Bytes payload = Lzo1x(data, n);
  Bytes b;
  U8(b, method);
  U32(b, uint32_t(payload.size()));
  U32(b, uint32_t(n));
  Append(b, payload);
  return b;
}

// ---- Quad packages ----

namespace {

// Splits the quads into three streams: records, colours of visible pixels, and alphas of all
// pixels. outputSize grows by 8 bytes plus 2 per pixel for each quad, so 136 for an 8 x 8 one.
Bytes BuildSegment(const QuadPackageSpec& spec, size_t first, size_t count, uint32_t* outputSize) {
  Bytes records, colours, alphas;
  *outputSize = 0;
  for (size_t f = first; f < first + count; ++f) {
    const QuadFrameSpec& fr = spec.frames[f];
    U16(records, uint32_t(fr.quads.size()));
    for (const QuadSpec& q : fr.quads) {
      // Exponent in the top 4 bits, then 12 bits each for x and y; larger positions wrap.
      U32(records, uint32_t(q.e) << 28 | (uint32_t(q.x) & 0xFFF) << 12 | (uint32_t(q.y) & 0xFFF));
      const size_t side = size_t(1) << q.e;
      *outputSize += uint32_t(8 + 2 * side * side);
      // Pixels go in pairs because one byte holds two alphas, the first in the high half. This
      // needs e of at least 1 and side x side pixels in the quad.
      for (size_t p = 0; p < side * side; p += 2) {
        uint16_t px[2] = {q.pixels[p], q.pixels[p + 1]};
        alphas.push_back(uint8_t((px[0] >> 12) << 4 | (px[1] >> 12)));
        for (uint16_t v : px) {
          // A pixel with alpha 0 adds no colour, so a reader must use the alphas to know which
          // pixels take the next one.
          if (!(v >> 12)) continue;
          if (spec.coding == 0) {
            uint8_t index = 0;
            for (size_t k = 0; k < spec.palette.size(); ++k) {
              uint32_t c = spec.palette[k];
              // Cuts the entry to 4 bits a channel to compare it with the pixel: 0xFF8040 becomes
              // 0xF84. The first equal entry wins, and a colour without one gets index 0.
              uint16_t c12 = uint16_t((c >> 20 & 15) << 8 | (c >> 12 & 15) << 4 | (c >> 4 & 15));
              if (c12 == (v & 0xFFF)) {
                index = uint8_t(k);
                break;
              }
            }
            colours.push_back(index);
          } else {
            U16(colours, v & 0xFFF);
          }
        }
      }
    }
  }
  Bytes data;
  const uint32_t colourAt = uint32_t(8 + records.size());
  const uint32_t alphaAt = uint32_t(colourAt + colours.size());
  // Each offset counts from the end of its own word, hence the 4 and the 8. One opaque 8 x 8 quad
  // in direct colour has 6 record bytes and 128 colour bytes, so the words hold 10 and 134.
  U32(data, colourAt - 4);
  U32(data, alphaAt - 8);
  Append(data, records);
  Append(data, colours);
  Append(data, alphas);
  return data;
}

}  // namespace

// Any magic but GN16 gets the GU16 layout. The magic must be four characters, as the size patch
// and header sizes count on it.
Bytes WriteQuadPackage(const QuadPackageSpec& spec) {
  const bool gn = spec.magic == "GN16";
  std::vector<std::pair<size_t, size_t>> segs;  // first frame, frame count
  if (gn) {
    size_t f = 0;
    // The counts must add up to the number of frames: BuildSegment indexes frames by them
    // unchecked.
    for (int c : spec.segmentFrames) {
      segs.push_back({f, size_t(c)});
      f += size_t(c);
    }
  } else {
    // framesPerSegment must be above 0 or this never advances. The last segment may be shorter.
    for (size_t f = 0; f < spec.frames.size(); f += size_t(spec.framesPerSegment))
      segs.push_back({f, std::min(size_t(spec.framesPerSegment), spec.frames.size() - f)});
  }
  std::vector<Bytes> packed;
  std::vector<uint32_t> outputs;
  uint32_t work = 0;
  for (auto [first, count] : segs) {
    uint32_t out = 0;
    Bytes data = BuildSegment(spec, first, count, &out);
    // Ends as the largest segment's size before packing, without the output size word put in
    // front.
    work = std::max(work, uint32_t(data.size()));
    Bytes p = spec.packing == 0   ? data
              : spec.packing == 1 ? Nrv2b(data.data(), data.size())
                                  : Lzo1x(data.data(), data.size());
    Bytes seg;
    U32(seg, out);
    Append(seg, p);
    packed.push_back(seg);
    outputs.push_back(out);
  }
  const uint32_t method = uint32_t(spec.packing) | uint32_t(spec.coding) << 2;
  Bytes file;
  file.insert(file.end(), spec.magic.begin(), spec.magic.end());
  U32(file, 0);  // body size, patched
  size_t headerSize;
  if (gn) {
    U16(file, uint32_t(spec.frames.size()));
    U32(file, work);
    U16(file, uint32_t(segs.size()));
    headerSize = 16 + 6 * segs.size() + 8 * spec.frames.size();
  } else {
    U8(file, uint32_t(spec.framesPerSegment));
    U16(file, uint32_t(spec.frames.size()));
    U16(file, uint32_t(spec.width));
    U16(file, uint32_t(spec.height));
    U32(file, work);
    U16(file, uint32_t(segs.size()));
    headerSize = 21 + 4 * segs.size() + 2 * spec.frames.size();
  }
  uint32_t offset = uint32_t(headerSize);
  for (size_t s = 0; s < segs.size(); ++s) {
    // The offset counts from the file start and shares its word with the method, leaving it 28
    // bits. The thumb wheel's package has a 33-byte header and method 14, so its entry is 542.
    U32(file, offset << 4 | method);
    if (gn) U16(file, uint32_t(segs[s].second));
    offset += uint32_t(packed[s].size());
  }
  if (gn) {
    for (size_t s = 0; s < segs.size(); ++s)
      for (size_t f = segs[s].first; f < segs[s].first + segs[s].second; ++f) {
        U16(file, uint32_t(spec.frames[f].quads.size()));
        U16(file, uint32_t(spec.frames[f].width));
        U16(file, uint32_t(spec.frames[f].height));
        U16(file, uint32_t(s));
      }
  } else {
    for (const QuadFrameSpec& f : spec.frames) U16(file, uint32_t(f.quads.size()));
  }
  for (const Bytes& p : packed) Append(file, p);
  // Patched before the chunks are added, so the stored size leaves them out.
  Patch32(file, 4, uint32_t(file.size()));
  AppendChunks(file, spec.palette, spec.interleave);
  return file;
}

QuadSpec SolidQuad(int e, int x, int y, uint16_t pixel) {
  QuadSpec q;
  q.e = e;
  q.x = x;
  q.y = y;
  q.pixels.assign(size_t(1) << (2 * e), pixel);
  return q;
}

// ---- Mesh packages ----

Bytes WriteMeshPackage(const MeshPackageSpec& spec) {
  // Colours change the vertex size, and only the longer header has the flags byte that announces
  // them.
  const bool colours = !spec.gp2 && spec.version >= 6 && (spec.flags & 1);
  const size_t headerSize = spec.version >= 6 ? 58 : 57;
  Bytes parts, verts, indices, pages, pageData;
  Bytes frames;
  // Running totals over the whole package, so each part record can say where its vertices and
  // indices start.
  uint32_t partIndex = 0, vertexIndex = 0, indexIndex = 0;
  for (const MeshFrameSpec& f : spec.frames) {
    if (spec.gp2) {
      U16(frames, partIndex);
      U16(frames, uint32_t(f.parts.size()));
      U16(frames, uint16_t(f.x));
      U16(frames, uint16_t(f.y));
      U16(frames, f.width);
      U16(frames, f.height);
    } else {
      U32(frames, partIndex);
      U32(frames, uint32_t(f.parts.size()));
    }
    for (const MeshPartSpec& p : f.parts) {
      U16(parts, uint32_t(p.page));
      U32(parts, vertexIndex);
      U32(parts, uint32_t(p.vertices.size()));
      U32(parts, indexIndex);
      U32(parts, uint32_t(p.indices.size() / 3));
      for (const MeshVertex& v : p.vertices) {
        U16(verts, uint16_t(v.x));
        U16(verts, uint16_t(v.y));
        if (!spec.gp2) U16(verts, uint16_t(v.z));
        U16(verts, uint16_t(v.u));
        U16(verts, uint16_t(v.v));
        if (colours) U32(verts, v.colour);
      }
      // Written as given, without adding the part's first vertex.
      for (uint16_t i : p.indices) U16(indices, i);
      ++partIndex;
      vertexIndex += uint32_t(p.vertices.size());
      indexIndex += uint32_t(p.indices.size());
    }
  }
  for (const MeshPageSpec& pg : spec.pages) {
    const uint32_t at = uint32_t(pageData.size());
    Bytes record;
    U16(record, uint32_t(pg.width));
    U16(record, uint32_t(pg.height));
    if (spec.gp2) {
      Bytes block = LzoBlock(pg.raw.data(), pg.raw.size(), 3);
      U32(record, 0);
      U32(record, at);
      // The size without the block's 9-byte header.
      U32(record, uint32_t(block.size() - 9));
      Append(pageData, block);
    } else {
      Bytes data;
      if (pg.format == 0) {
        for (uint16_t p : pg.pixels) U16(data, p);
      } else {
        data = pg.raw;
      }
      if (pg.compressed) data = LzoBlock(data.data(), data.size(), 2);
      U16(record, uint32_t(pg.format) << 8 | (pg.compressed ? 1u : 0u));
      U16(record, 0);
      U32(record, at);
      Append(pageData, data);
    }
    // Both kinds of record are padded to the same 32 bytes.
    record.resize(32, 0);
    Append(pages, record);
  }
  Bytes file(headerSize, 0);
  std::memcpy(file.data(), spec.gp2 ? "GP2D" : "GU2D", 4);
  const uint32_t frameAt = uint32_t(headerSize);
  // Each section starts where the one before ends, in the order of the appends below.
  const uint32_t partAt = frameAt + uint32_t(frames.size());
  const uint32_t vertexAt = partAt + uint32_t(parts.size());
  const uint32_t indexAt = vertexAt + uint32_t(verts.size());
  const uint32_t pageAt = indexAt + uint32_t(indices.size());
  const uint32_t dataAt = pageAt + uint32_t(pages.size());
  Patch32(file, 8, uint32_t(spec.frames.size()));
  Patch32(file, 12, vertexAt);
  Patch32(file, 20, indexAt);
  Patch32(file, 28, partAt);
  Patch32(file, 36, pageAt);
  Patch32(file, 40, dataAt);
  Patch32(file, 48, spec.version);
  file[52] = uint8_t(spec.width);
  file[53] = uint8_t(spec.width >> 8);
  file[54] = uint8_t(spec.height);
  file[55] = uint8_t(spec.height >> 8);
  file[56] = uint8_t(spec.interleave);
  // The shorter header ends at byte 56, so this write would fall outside the buffer.
  if (headerSize == 58) file[57] = spec.flags;
  Append(file, frames);
  Append(file, parts);
  Append(file, verts);
  Append(file, indices);
  Append(file, pages);
  Append(file, pageData);
  Patch32(file, 4, uint32_t(file.size()));
  return file;
}

// Corners run top left, top right, bottom left, bottom right; the two triangles share the edge
// from 1 to 2. Texture coordinates run from 0 to side.
MeshFrameSpec QuadMeshFrame(int page, int side, int16_t x, int16_t y, int16_t z) {
  MeshFrameSpec f;
  MeshPartSpec p;
  p.page = page;
  const int16_t s = int16_t(side);
  p.vertices = {{x, y, z, 0, 0}, {int16_t(x + s), y, z, s, 0}, {x, int16_t(y + s), z, 0, s},
                {int16_t(x + s), int16_t(y + s), z, s, s}};
  p.indices = {0, 1, 2, 2, 1, 3};
  f.parts.push_back(p);
  f.x = x;
  f.y = y;
  f.width = uint16_t(side);
  f.height = uint16_t(side);
  return f;
}

// Opening empties an existing file, so Save gives it a temporary path. If opening fails, the write
// does nothing and the result is false.
bool WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}
