/*
 * Turns compressed segments of square quads into drawable frame instances. CacheFrame looks for a
 * finished instance first; failing that, the package's FindSegment locates the segment,
 * DecodeSegment unpacks and tints it, and each frame of the segment that is not built yet gets its
 * parts and surface cells. The unpacked data, the quad records, the palette and the record byte
 * count are static and shared by all packages, so a decoded segment must be used up before the
 * next decode. The package classes differ mainly in how their headers and tables lead to a
 * segment.
 */
#include "world/QuadSpritePackage.h"

#include <lzo/lzo1x.h>
#include <ucl/ucl.h>

#include <algorithm>
#include <vector>

#include "engine_base/kLog.h"
#include "world/FrameInstance.h"
#include "world/SpritePixels.h"
#include "world/SpriteSurfaces.h"

namespace {

// Shared by every quad package: grow to the largest size asked for, never shrink.
std::vector<uint8_t>& WorkBuffer() {
  static std::vector<uint8_t> b;
  return b;
}
// Holds the records that DecodeSegment returns. A later decode overwrites them and may move the
// storage, so the returned pointer must not be kept.
std::vector<uint8_t>& QuadBuffer() {
  static std::vector<uint8_t> b;
  return b;
}
// Colours are 4-4-4 with the top nibble clear, which leaves room for the alpha to be ORed in.
uint16_t g_Palette[256];
// Bytes of quad records produced by the last decoded segment.
uint64_t g_QuadBytes = 0;

// Resizing may move the storage, so pointers into the buffer have to be taken after the call.
bool Grow(std::vector<uint8_t>& b, uint64_t n) {
  if (n > (uint64_t(1) << 28)) return false;  // no segment of a real package comes near this
  if (b.size() < n) b.resize(size_t(n));
  return true;
}

// The static runs the library's initialisation once, on first use, and remembers a failure as well
// as a success.
bool UclReady() {
  static const bool ready = ucl_init() == UCL_E_OK;
  return ready;
}
bool LzoReady() {
  static const bool ready = lzo_init() == LZO_E_OK;
  return ready;
}

// Sign-extends a 12-bit value: 0x7FF stays 2047, while 0xFFF becomes 4095 - 4096 = -1.
int32_t Signed12(uint32_t v) { return (v & 0x800) ? int32_t(v) - 4096 : int32_t(v); }

}  // namespace

// ---- Shared decoding ----

const uint8_t* QuadSpritePackage::DecodeFrameSegment(int frame, uint32_t* packedLength, int* segment,
                                                     int* firstFrame, int* framesInSegment,
                                                     uint32_t* frameOffsets, uint32_t colour) {
  SegmentPlace place;
  if (!FindSegment(frame, &place)) return nullptr;
  // The place is reported before decoding starts, so the outputs are filled in even when the
  // segment then turns out malformed.
  if (packedLength) *packedLength = place.packedLength;
  if (segment) *segment = place.index;
  if (firstFrame) *firstFrame = place.firstFrame;
  if (framesInSegment) *framesInSegment = place.frames;
  return DecodeSegment(place, frameOffsets, colour);
}

const uint8_t* QuadSpritePackage::DecodeSegment(const SegmentPlace& place, uint32_t* frameOffsets,
                                                uint32_t colour) {
  const uint8_t* file = Data();
  if (!file) return nullptr;
  // The frame limit keeps writes to frameOffsets inside the caller's kMaxSegmentFrames entries,
  // and the four bytes are the output size word read below.
  if (place.frames < 1 || place.frames > kMaxSegmentFrames || place.packedLength < 4 ||
      !Has(place.offset, place.packedLength))
    return nullptr;
  // Method 14 (binary 1110), for example, gives packing 2 and coding 3: LZO data with direct
  // colours.
  const uint32_t packing = place.method & 3, coding = (place.method >> 2) & 3;
  if (packing == 3 || coding == 1 || coding == 2) return nullptr;

  if (palettePosition && Has(paletteTablePosition, 1024)) {
    const uint8_t* pal = file + paletteTablePosition;
    // Keeps the high nibble of the first three bytes of each entry and ignores the fourth: bytes
    // FF 80 10 become 0xF81.
    for (int i = 0; i < 256; ++i)
      g_Palette[i] = uint16_t((pal[4 * i] >> 4) << 8 | (pal[4 * i + 1] >> 4) << 4 | (pal[4 * i + 2] >> 4));
  }

  const uint8_t* seg = file + place.offset;
  const uint32_t outputSize = ReadLE32(seg);
  const uint8_t* packed = seg + 4;
  const uint32_t packedBytes = place.packedLength - 4;
  std::vector<uint8_t>& work = WorkBuffer();
  std::vector<uint8_t>& quads = QuadBuffer();
  // The work buffer takes the header's claim up to 64 MB (no real segment comes near it); the quad buffer
  // grows with the records actually decoded, so a small hostile file cannot make either enormous.
  const uint64_t workRoom = workSize > 0 ? std::min<uint64_t>(uint64_t(workSize), uint64_t(64) << 20) : 0;
  // The extra byte keeps the buffer non-empty when workRoom is 0.
  if (packing != 0 && !Grow(work, workRoom + 1)) return nullptr;

  const uint8_t* data = nullptr;
  uint64_t dataSize = 0;
  if (packing == 0) {
    data = packed;
    dataSize = packedBytes;
  } else if (packing == 1) {
    if (!UclReady()) return nullptr;
    // The length goes in as the room available and comes back as the bytes produced. The safe
    // decompressor fails rather than write past that room.
    ucl_uint len = ucl_uint(workRoom);
    if (ucl_nrv2b_decompress_safe_8(packed, packedBytes, work.data(), &len, nullptr) != UCL_E_OK) return nullptr;
    data = work.data();
    dataSize = len;
  } else {
    if (!LzoReady()) return nullptr;
    lzo_uint len = lzo_uint(workRoom);
    if (lzo1x_decompress_safe(packed, packedBytes, work.data(), &len, nullptr) != LZO_E_OK) return nullptr;
    data = work.data();
    dataSize = len;
  }
  if (dataSize < 8) return nullptr;
  // The sums are made in 64 bits, so a stored offset near the 32-bit limit cannot wrap round to a
  // small position and pass the range checks below.
  uint64_t colourPos = 4 + uint64_t(ReadLE32(data));
  uint64_t alphaPos = 8 + uint64_t(ReadLE32(data + 4));
  uint64_t pos = 8;
  uint64_t out = 0;

  // Three cursors move independently: pos over counts and quad headers, alphaPos over alpha pairs,
  // colourPos over colours. None is reset between frames, so a frame can only be decoded by going
  // through the ones before it.
  for (int f = 0; f < place.frames; ++f) {
    if (frameOffsets) frameOffsets[f] = uint32_t(out);
    if (pos + 2 > dataSize) return nullptr;
    int16_t n = int16_t(ReadLE16(data + pos));
    pos += 2;
    if (n < 0) return nullptr;
    for (int i = 0; i < n; ++i) {
      if (pos + 4 > dataSize) return nullptr;
      uint32_t header = ReadLE32(data + pos);
      pos += 4;
      int e = int(header >> 28);
      if (e < 1 || e > 8) return nullptr;
      // A record is 8 bytes plus 2 per pixel: exponent 3 gives side 8, 64 pixels and 136 bytes.
      // The segment's own output size limits the total before the buffer grows.
      uint32_t side = 1u << e, count = side * side;
      if (out + 8 + 2 * uint64_t(count) > outputSize || !Grow(quads, out + 8 + 2 * uint64_t(count) + 1)) return nullptr;
      // Taken anew for each quad, after Grow, because growing may have moved the buffer.
      uint8_t* rec = quads.data() + out;
      rec[0] = uint8_t(header);
      rec[1] = uint8_t(header >> 8);
      rec[2] = uint8_t(header >> 16);
      rec[3] = uint8_t(header >> 24);
      rec[4] = rec[5] = rec[6] = rec[7] = 0;
      uint16_t* px = reinterpret_cast<uint16_t*>(rec + 8);
      // Pixels go in pairs because one alpha byte serves two. The count is a power of four, at
      // least 4, so no pixel is left over.
      for (uint32_t p = 0; p < count; p += 2) {
        if (alphaPos >= dataSize) return nullptr;
        uint8_t alphas = data[alphaPos++];
        for (int h = 0; h < 2; ++h) {
          uint16_t a = h == 0 ? alphas >> 4 : alphas & 15;
          uint16_t value = 0;
          // A fully transparent pixel has no entry in the colour stream and is written as 0.
          // Reading a colour for it would shift the colours of the pixels that follow.
          if (a) {
            uint16_t c;
            if (coding == 0) {
              if (colourPos >= dataSize) return nullptr;
              c = g_Palette[data[colourPos++]];
            } else {
              if (colourPos + 2 > dataSize) return nullptr;
              c = ReadLE16(data + colourPos) & 0x0FFF;
              colourPos += 2;
            }
            // Alpha 8 with colour 0xF81 gives 0x8F81.
            value = uint16_t(a << 12 | c);
          }
          std::memcpy(px + p + h, &value, 2);
        }
      }
      // The buffer holds tinted pixels, so a segment has to be decoded again for another colour;
      // the colour is part of the frame key for the same reason.
      TintPixels(px, count, colour);
      out += 8 + 2 * uint64_t(count);
    }
  }
  // Set only when the whole segment has decoded. CacheFrame uses it as the end of the last frame's
  // records, which have no following offset to bound them.
  g_QuadBytes = out;
  // Makes sure a segment without any quads still returns a non-null pointer, since null means
  // failure to the callers.
  if (!Grow(quads, 1)) return nullptr;
  return quads.data();
}

// ---- Building frames ----

FrameInstance* QuadSpritePackage::CacheFrame(int frame, uint32_t colour, int level) {
  SpriteSurfaces& ss = GetSpriteSurfaces();
  // The level is clamped before the key is made, so a request for level 5 finds the same instance
  // as one for level 2.
  if (level < 0) level = 0;
  if (level > 2) level = 2;
  FrameKey key{int16_t(slotId), int16_t(frame), colour, level};
  if (FrameInstance* f = ss.FindInstance(key); f && f->state != -1) return f;
  if (frame < 0 || frame >= frameCount) return nullptr;

  uint32_t packedLength = 0;
  int segment = 0, first = 0, frames = 0;
  uint32_t offsets[kMaxSegmentFrames];
  const uint8_t* quads = DecodeFrameSegment(frame, &packedLength, &segment, &first, &frames, offsets, colour);
  if (!quads) {
    Logger::Error("Could not unpack pixel data in file %s", name.c_str());
    return nullptr;
  }
  // Unpacking yields the whole segment, so its other frames are built in the same pass and later
  // requests for them need no second decode. Frames already built are skipped by the state test.
  for (int i = 0; i < frames; ++i) {
    const int g = first + i;
    FrameKey gk{int16_t(slotId), int16_t(g), colour, level};
    FrameInstance* inst = ss.FindInstance(gk);
    if (!inst) {
      int parts = GetPartCount(g);
      if (parts < 0) parts = 0;
      // One block holds the parts followed by four vertices for each; verts below relies on this
      // layout.
      inst = ss.AllocInstance(uint32_t(parts) * uint32_t(sizeof(FramePart) + 4 * sizeof(SpriteVertex)));
      // A frame without an instance is passed over so that the others still get built; the lookup
      // after the loop tells whether the requested one succeeded.
      if (!inst) continue;
      inst->partCount = parts;
      inst->width = int16_t(GetFrameWidth(g));
      inst->height = int16_t(GetFrameHeight(g));
      inst->key = gk;
      ss.AddInstance(inst);
    }
    if (inst->state != -1) continue;
    inst->busy = 1;
    int prev = -1;
    const uint8_t* rec = quads + offsets[i];
    // The frame's quad count was decoded with the segment; an instance never takes more parts than it has room for.
    const int room = inst->partCount;
    SpriteVertex* verts = reinterpret_cast<SpriteVertex*>(inst->parts + room);
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    int built = 0;
    // This frame's records end where the next frame's begin (or where the segment's end).
    const uint8_t* end = quads + (i + 1 < frames ? offsets[i + 1] : g_QuadBytes);
    for (int p = 0; p < room; ++p) {
      if (rec + 8 > end) break;
      uint32_t header = ReadLE32(rec);
      int e = int(header >> 28);
      if (e < 1 || e > 8) break;
      int side = 1 << e;
      // The pixels must lie before the end as well as the header, because FillCell reads the full
      // side x side block.
      if (rec + 8 + 2 * size_t(side) * size_t(side) > end) break;
      float x = float(Signed12((header >> 12) & 0xFFF)), y = float(Signed12(header & 0xFFF));
      const int l = level < e ? level : e;  // a 2-pixel quad cannot be reduced 4:1
      // At level 2 a quad with e = 3 gets a cell of side 2. One with e = 1 is reduced only once,
      // to a cell of side 1.
      const int cellExp = e - l, cellSide = side >> l;
      int cx = 0, cy = 0;
      int s = ss.AllocCell(cellExp, &cx, &cy, inst, prev);
      if (s < 0) {
        // Giving up here skips the assignment of state further down, which is what marks an
        // instance as built.
        inst->busy = 0;
        Logger::Error("Could not cache frame from sprite package: %s", shortName.c_str());
        return nullptr;
      }
      prev = s;
      FramePart& part = inst->parts[p];
      part.vertexCount = 4;
      part.triangleCount = 2;
      part.vertices = verts + 4 * p;
      part.indices = nullptr;
      part.surface = int16_t(s);
      part.texture = -1;
      const float u0 = SurfaceCoord(cx), v0 = SurfaceCoord(cy);
      const float u1 = SurfaceCoord(cx + cellSide), v1 = SurfaceCoord(cy + cellSide);
      // The corners use the unreduced side and only the texture coordinates use cellSide, so the
      // level changes the detail of a quad but not its size or place.
      const float fs = float(side);
      // HitTest takes the first and last vertices as opposite corners, so this order has to stay.
      part.vertices[0] = {x, y, 0, u0, v0, 0xFF808080u};
      part.vertices[1] = {x + fs, y, 0, u1, v0, 0xFF808080u};
      part.vertices[2] = {x, y + fs, 0, u0, v1, 0xFF808080u};
      part.vertices[3] = {x + fs, y + fs, 0, u1, v1, 0xFF808080u};
      int pitch = 0;
      Rct cell{float(cx), float(cy), float(cellSide), float(cellSide)};
      if (uint8_t* bits = static_cast<uint8_t*>(ss.LockCell(s, cell, &pitch))) {
        FillCell(bits, pitch, reinterpret_cast<const uint16_t*>(rec + 8), side, side, l);
        ss.UnlockCell();
      }
      rec += 8 + 2 * size_t(side) * size_t(side);
      // The first quad sets the box outright. Merging it with the initial zeros would stretch a
      // quad spanning 10 to 18 back to 0. A frame without quads keeps an empty box.
      if (built == 0) {
        minX = x, minY = y, maxX = x + fs, maxY = y + fs;
      } else {
        minX = x < minX ? x : minX;
        minY = y < minY ? y : minY;
        maxX = x + fs > maxX ? x + fs : maxX;
        maxY = y + fs > maxY ? y + fs : maxY;
      }
      ++built;
    }
    // Drops to the number actually built when the records ended early, so users of the instance
    // never walk over unfilled parts.
    inst->partCount = built;
    inst->rect.Set(minX, minY, maxX - minX, maxY - minY);
    inst->zMin = inst->zMax = 0;
    // Segment indices are never negative, so this also replaces the -1 that stands for not built.
    // It comes after the parts are complete.
    inst->state = int16_t(segment);
    inst->busy = 0;
  }
  FrameInstance* f = ss.FindInstance(key);
  return f && f->state != -1 ? f : nullptr;
}

// Tests rectangles only; neither the pixels' alpha nor the exact flag plays a part. The right and
// bottom edges are excluded, so a point on the border of two adjoining tiles belongs to just one.
int QuadSpritePackage::HitTest(const FrameInstance* inst, float x, float y, bool) {
  if (!inst) return 0;
  for (int i = 0; i < inst->partCount; ++i) {
    const FramePart& p = inst->parts[i];
    if (p.vertexCount < 1) continue;
    const SpriteVertex& a = p.vertices[0];
    const SpriteVertex& b = p.vertices[p.vertexCount - 1];
    if (x >= a.x && y >= a.y && x < b.x && y < b.y) return -2;
  }
  return 0;
}

// ---- GU16 ----

bool GU16Package::ReadHeader(const uint8_t* s, uint32_t length) {
  if (length < 21) return false;
  bodySize = ReadLE32(s + 4);
  framesPerSegment = s[8];
  frameCount = ReadLE16(s + 9);
  width = ReadLE16(s + 11);
  height = ReadLE16(s + 13);
  workSize = int32_t(ReadLE32(s + 15));
  segmentCount = ReadLE16(s + 19);
  secondCount = segmentCount;
  if (workSize < 0) return false;
  // FindSegment divides by framesPerSegment, so a package with frames needs a non-zero value.
  if (frameCount > 0 && framesPerSegment == 0) return false;
  // Both tables must fit behind the 21 fixed bytes: 2 segments and 10 frames need 21 + 8 + 20 =
  // 49.
  return 21 + 4 * uint64_t(segmentCount) + 2 * uint64_t(frameCount) <= length;
}

int GU16Package::GetPartCount(int frame) {
  const uint8_t* d = Data();
  if (!d || frame < 0 || frame >= frameCount) return 0;
  uint64_t at = 21 + 4 * uint64_t(segmentCount) + 2 * uint64_t(frame);
  return Has(at, 2) ? ReadLE16(d + at) : 0;
}

bool GU16Package::FindSegment(int frame, SegmentPlace* place) {
  const uint8_t* d = Data();
  if (!d || frame < 0 || frame >= frameCount || framesPerSegment < 1) return false;
  int s = frame / framesPerSegment;
  if (s >= segmentCount || !Has(21 + 4 * uint64_t(segmentCount), 0)) return false;
  uint32_t entry = ReadLE32(d + 21 + 4 * s);
  place->index = s;
  place->firstFrame = s * framesPerSegment;
  // The last segment takes whatever remains. With 10 frames, 4 per segment and 3 segments, frame 9
  // falls in segment 2, which starts at frame 8 and holds 2.
  place->frames = s == segmentCount - 1 ? frameCount - (segmentCount - 1) * framesPerSegment : framesPerSegment;
  place->offset = entry >> 4;
  place->method = entry & 15;
  // A segment's length is not stored; it runs up to the next segment's offset, or to bodySize for
  // the last. Offsets must therefore not decrease, and the test below comes before the subtraction
  // because that is unsigned.
  uint64_t end = s + 1 < segmentCount ? (ReadLE32(d + 21 + 4 * (s + 1)) >> 4) : bodySize;
  if (end < place->offset || end > Length()) return false;
  place->packedLength = uint32_t(end - place->offset);
  return true;
}

// ---- GN16 ----

bool GN16Package::ReadHeader(const uint8_t* s, uint32_t length) {
  if (length < 16) return false;
  bodySize = ReadLE32(s + 4);
  frameCount = ReadLE16(s + 8);
  workSize = int32_t(ReadLE32(s + 10));
  segmentCount = ReadLE16(s + 14);
  secondCount = segmentCount;
  if (workSize < 0) return false;
  // For 2 segments and 10 frames the tables end at 16 + 12 + 80 = 108.
  return 16 + 6 * uint64_t(segmentCount) + 8 * uint64_t(frameCount) <= length;
}

// The offset counts bytes within the 8-byte frame record and is not checked, so callers must keep
// it at 6 or less.
int GN16Package::FrameField(int frame, int offset) {
  const uint8_t* d = Data();
  if (!d || frame < 0 || frame >= frameCount || !Has(FrameRecord(frame), 8)) return 0;
  return ReadLE16(d + FrameRecord(frame) + offset);
}

int GN16Package::GetPartCount(int frame) { return FrameField(frame, 0); }

void GN16Package::GetFrameRect(Rct* out, int frame) {
  if (!out) return;
  if (!Data() || frame < 0 || frame >= frameCount) {
    *out = Rct::null;
    return;
  }
  out->Set(0, 0, float(FrameField(frame, 2)), float(FrameField(frame, 4)));
}

bool GN16Package::FindSegment(int frame, SegmentPlace* place) {
  const uint8_t* d = Data();
  if (!d || frame < 0 || frame >= frameCount || !Has(FrameRecord(frame), 8)) return false;
  int s = ReadLE16(d + FrameRecord(frame) + 6);
  if (s >= segmentCount) return false;
  int first = 0;
  // Segments store only their frame counts, so the first frame is the sum of the earlier ones:
  // counts 3, 5 and 2 put the start of segment 2 at frame 8.
  for (int i = 0; i < s; ++i) first += ReadLE16(d + 16 + 6 * i + 4);
  uint32_t entry = ReadLE32(d + 16 + 6 * s);
  place->index = s;
  place->firstFrame = first;
  place->frames = ReadLE16(d + 16 + 6 * s + 4);
  place->offset = entry >> 4;
  place->method = entry & 15;
  // The segment's frames must be frames of the package, and the asked one among them.
  if (frame < first || frame >= first + place->frames || first + place->frames > frameCount) return false;
  uint64_t end = s + 1 < segmentCount ? (ReadLE32(d + 16 + 6 * (s + 1)) >> 4) : bodySize;
  if (end < place->offset || end > Length()) return false;
  place->packedLength = uint32_t(end - place->offset);
  return true;
}

// ---- GU15 ----

bool GU15Package::ReadHeader(const uint8_t* s, uint32_t length) {
  if (length < 9) return false;
  bodySize = ReadLE32(s + 4);
  frameCount = s[8];
  secondCount = frameCount;
  return true;
}

const uint8_t* GU15Package::DecodeFrameSegment(int frame, uint32_t* packedLength, int* segment, int* firstFrame,
                                               int* framesInSegment, uint32_t*, uint32_t) {
  // Presents each frame as a segment of its own and returns null, which sends CacheFrame down its
  // error path before it looks at the offsets.
  if (packedLength) *packedLength = 0;
  if (segment) *segment = frame;
  if (firstFrame) *firstFrame = frame;
  if (framesInSegment) *framesInSegment = 1;
  return nullptr;
}
