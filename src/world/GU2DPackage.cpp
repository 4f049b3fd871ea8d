/*
 * Decodes the pixel pages of a sprite package into cells of shared sprite surfaces and builds
 * frame instances that refer to them. ReadHeader must succeed first, since the other readers rely
 * on its offsets. CacheFrame looks for a finished instance, otherwise checks the records with
 * FrameParts and ReadPart, then calls CachePage for each part and converts its vertices. CachePage
 * reuses a cell while its surface's generation is unchanged; otherwise it decodes, tints and
 * reduces the page through one shared buffer. MeshHitTest works on the finished instances alone.
 */
#include "world/GU2DPackage.h"

#include <cstring>
#include <vector>

#include "engine_base/kLog.h"
#include "world/CompressedBlock.h"
#include "world/FrameInstance.h"
#include "world/SpritePixels.h"
#include "world/SpriteSurfaces.h"

namespace {

// One page cache entry; the key is (package, page, colour, level).
struct CacheStamp {
  // The surface's generation when the page was stored; a different one now means the cell no
  // longer holds this page.
  int32_t stamp = 0;
  int32_t surface = -1;
  int32_t package = 0;
  int32_t page = 0;
  uint32_t colour = 0;
  int32_t level = 0;
  float u = 0, v = 0;

  // Mixes the four key fields and leaves out the stored result. Package 3, page 2, level 1 and
  // colour 0 give 3 + 206 + 17 = 226 before the mix.
  uint32_t hash() const {
    uint32_t a = colour * 541u + uint32_t(package) + uint32_t(level) * 17u + uint32_t(page) * 103u;
    return HashMix(a);
  }
  bool equal(const CacheStamp& o) const {
    return package == o.package && page == o.page && colour == o.colour && level == o.level;
  }
};

using PageCache = Hash<CacheStamp, 17389, 16384>;
PageCache& Pages() {
  static PageCache* cache = new PageCache;
  return *cache;
}

// Holds one page at a time, 4 bits each of alpha and three colour channels per pixel; the next
// decode overwrites it. CachePage refuses pages wider than 256, so they fit.
uint16_t g_PageBuffer[256 * 256];

// Rounds up to the next power of two: 64 gives 6, 5 gives 3, and both 0 and 1 give 0.
int Log2(uint32_t v) {
  int k = 0;
  while ((1u << k) < v) ++k;
  return k;
}

// Decodes a page's pixels (format in `format`) from [p, p + n) into the page buffer, width x height,
// with the rows below the height cleared up to width x width. False when the data runs out or an index
// lies outside the palette.
bool DecodePixels(const uint8_t* p, uint64_t n, int format, uint32_t w, uint32_t h) {
  const uint32_t count = w * h;
  std::memset(g_PageBuffer, 0, sizeof(uint16_t) * w * w);
  if (format == 0) {
    if (uint64_t(count) * 2 > n) return false;
    std::memcpy(g_PageBuffer, p, size_t(count) * 2);
    return true;
  }
  if (format != 1 && format != 2) return false;
  if (n < 1) return false;
  // The count byte is one less than the number of entries, so 255 stands for a full palette of
  // 256.
  const uint32_t entries = uint32_t(p[0]) + 1;
  if (1 + uint64_t(entries) * 3 > n) return false;
  uint16_t palette[256];
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* e = p + 1 + 3 * i;
    // Each channel keeps its upper 4 bits, leaving the top 4 bits of the pixel free for alpha:
    // bytes F0, 80, 1F become 0F81.
    palette[i] = uint16_t((e[0] >> 4) << 8 | (e[1] >> 4) << 4 | (e[2] >> 4));
  }
  uint64_t pos = 1 + uint64_t(entries) * 3;
  if (format == 1) {
    // One index byte per pixel comes first, then 4 bits of alpha per pixel: a 64 x 64 page has
    // 4096 index bytes and 2048 alpha bytes.
    if (pos + count + count / 2 > n) return false;
    const uint8_t* index = p + pos;
    const uint8_t* alpha = index + count;
    for (uint32_t i = 0; i < count; ++i) {
      if (index[i] >= entries) return false;
      // Even pixels use the upper half of the alpha byte, odd ones the lower: 3F gives alpha 3,
      // then 15.
      uint32_t a = (i & 1) ? alpha[i / 2] & 15 : alpha[i / 2] >> 4;
      g_PageBuffer[i] = uint16_t(a << 12 | palette[index[i]]);
    }
    return true;
  }
  // Each byte holds a palette index in its upper 5 bits and an alpha level in its lower 3. Level 0
  // with a nonzero index is no pixel but a count of following pixels whose alpha is raised by one.
  // So 18 (hex) marks the next three pixels, and 2F then gives index 5 with alpha 2 * 7 + 1 = 15.
  uint32_t flagged = 0, out = 0;
  while (out < count) {
    if (pos >= n) return false;
    uint8_t code = p[pos++];
    uint32_t index = code >> 3, level = code & 7;
    if (level == 0 && index != 0) {
      flagged = index;
      continue;
    }
    if (index >= entries) return false;
    uint32_t a = 2 * level;
    if (flagged) {
      a += 1;
      --flagged;
    }
    g_PageBuffer[out++] = uint16_t(a << 12 | palette[index]);
  }
  return true;
}

}  // namespace

// Entries stay in the table and only lose their surface, so the next request decodes the page
// again into a new cell.
void DropGU2DPagesInSurface(int surface) {
  PageCache& c = Pages();
  for (int32_t i = 0; i < c.m_NEntries; ++i)
    if (c.m_Entries[i].surface == surface) c.m_Entries[i].surface = -1;
}

void ResetGU2DPageCache() { Pages().Clear(); }

bool GU2DPackage::ReadHeader(const uint8_t* s, uint32_t length) {
  // 57 bytes is the shorter header; the version has to be read before it is known whether a flags
  // byte follows.
  if (length < 57) return false;
  dataSize = ReadLE32(s + 4);
  frameCount = int32_t(ReadLE32(s + 8));
  vertexOffset = ReadLE32(s + 12);
  indexOffset = ReadLE32(s + 20);
  partOffset = ReadLE32(s + 28);
  pageOffset = ReadLE32(s + 36);
  pageDataBase = ReadLE32(s + 40);
  secondCount = int32_t(ReadLE32(s + 44));
  version = ReadLE32(s + 48);
  width = ReadLE16(s + 52);
  height = ReadLE16(s + 54);
  interleave = s[56];
  if (version >= 6) {
    if (length < 58) return false;
    flags = s[57];
    headerSize = 58;
  } else {
    flags = 0;
    headerSize = 57;
  }
  // Five 16-bit values (x, y, z, u, v) make 10 bytes; a 32-bit colour per vertex makes 14.
  vertexSize = (flags & 1) ? 14 : 10;
  if (frameCount < 0 || frameCount > 0x7FFF) return false;  // frame numbers are 16-bit in the frame keys
  return headerSize + 8 * uint64_t(frameCount) <= length;
}

// The keys contain the slot number, so pages left here could be taken for those of a package that
// gets the same slot later.
bool GU2DPackage::Unload() {
  PageCache& c = Pages();
  for (int32_t i = 0; i < c.m_NEntries; ++i)
    if (c.m_Entries[i].package == slotId) {
      c.m_Entries[i].stamp = 0;
      c.m_Entries[i].surface = -1;
    }
  return SpritePackage::Unload();
}

bool GU2DPackage::FrameParts(int frame, uint32_t* first, uint32_t* count) {
  const uint8_t* d = Data();
  if (!d || frame < 0 || frame >= frameCount) return false;
  const uint8_t* r = d + headerSize + 8 * uint64_t(frame);
  *first = ReadLE32(r);
  *count = ReadLE32(r + 4);
  // The header check already covers the frame record itself; this one covers the part records it
  // names. First part 10 with 3 parts needs bytes 180 to 233 after partOffset.
  return *count <= 0xFFFF && Has(partOffset + 18 * uint64_t(*first), 18 * uint64_t(*count));
}

// The caller must already know that record i lies inside the file. The count limits let both
// counts, and three indices per triangle, fit in 16 bits; the ranges then prove that vertices,
// indices and page record can be read without further checks.
bool GU2DPackage::ReadPart(uint32_t i, uint32_t vertexBytes, PartRecord* part) {
  const uint8_t* d = Data();
  const uint8_t* r = d + partOffset + 18 * uint64_t(i);
  part->page = ReadLE16(r);
  part->firstVertex = ReadLE32(r + 2);
  part->vertexCount = ReadLE32(r + 6);
  part->firstIndex = ReadLE32(r + 10);
  part->triangleCount = ReadLE32(r + 14);
  if (part->vertexCount > 0xFFFF || part->triangleCount > 0xFFFF / 3) return false;
  return Has(vertexOffset + uint64_t(vertexBytes) * part->firstVertex, uint64_t(vertexBytes) * part->vertexCount) &&
         Has(indexOffset + 2 * uint64_t(part->firstIndex), 6 * uint64_t(part->triangleCount)) &&
         Has(pageOffset + 32 * uint64_t(part->page), 32);
}

int GU2DPackage::CachePage(int page, uint32_t colour, int level, float* u, float* v) {
  SpriteSurfaces& ss = GetSpriteSurfaces();
  PageCache& cache = Pages();
  CacheStamp key;
  key.package = slotId;
  key.page = page;
  key.colour = colour;
  key.level = level;
  int32_t idx = cache.Add(key);
  {
    CacheStamp& e = cache.GetEntry(idx);
    // Both tests are needed: surface -1 means dropped or not yet stored, while a changed
    // generation means the surface was reused.
    if (e.surface != -1 && ss.Generation(e.surface) == e.stamp) {
      *u = e.u;
      *v = e.v;
      return e.surface;
    }
  }
  const uint8_t* d = Data();
  if (!d || !Has(pageOffset + 32 * uint64_t(page), 32)) return -1;
  const uint8_t* rec = d + pageOffset + 32 * uint64_t(page);
  const uint32_t w = ReadLE16(rec), h = ReadLE16(rec + 2), coding = ReadLE16(rec + 4);
  const uint64_t dataAt = uint64_t(pageDataBase) + ReadLE32(rec + 8);
  // Cells are square with a power-of-two side, so the width must be one and the height may not
  // exceed it. The last test keeps the subtraction from Length() below from wrapping.
  if (w < 1 || w > 256 || (w & (w - 1)) || h > w || dataAt > Length()) return -1;
  const int wexp = Log2(w);
  // A page cannot shrink below one texel: width 128 at level 2 gives a side of 32, but width 2 is
  // reduced just once, to 1.
  const int l = level < wexp ? level : wexp;
  const uint32_t cellSide = w >> l;
  const int cellExp = Log2(cellSide);

  const uint8_t* src = d + dataAt;
  uint64_t n = Length() - dataAt;
  uint8_t* unpacked = nullptr;
  // The low byte of the coding tells whether the data is packed, the high byte is the pixel
  // format: 0201 (hex) is packed format 2.
  if (coding & 0xFF) {
    static BlockCodec codec;
    uint32_t size = 0;
    if (!DecompressBlock(codec, &unpacked, &size, src, uint32_t(n))) return -1;
    src = unpacked;
    n = size;
  }
  bool ok = DecodePixels(src, n, int(coding >> 8), w, h);
  // Frees before the result is tested, so a failed decode does not leak the unpacked block.
  FreeBlockData(unpacked);
  if (!ok) return -1;
  if (colour) TintPixels(g_PageBuffer, w * w, colour);

  int cx = 0, cy = 0;
  // A cell is taken only after decoding has succeeded, so a damaged page uses no surface space.
  int s = ss.AllocCell(cellExp, &cx, &cy, nullptr, -1);
  if (s < 0) return -1;
  int pitch = 0;
  Rct cell{float(cx), float(cy), float(cellSide), float(cellSide)};
  if (uint8_t* bits = static_cast<uint8_t*>(ss.LockCell(s, cell, &pitch))) {
    FillCell(bits, pitch, g_PageBuffer, int(w), int(w), l);
    ss.UnlockCell();
  }
  // The entry array may have moved while the cell was allocated (nothing adds entries there, but be plain).
  CacheStamp& e = cache.GetEntry(idx);
  // Read after the allocation, so that the stamp is that of the surface as it now holds the cell.
  e.stamp = ss.Generation(s);
  e.surface = s;
  e.u = SurfaceCoord(cx);
  e.v = SurfaceCoord(cy);
  *u = e.u;
  *v = e.v;
  return s;
}

FrameInstance* GU2DPackage::CacheFrame(int frame, uint32_t colour, int level) {
  SpriteSurfaces& ss = GetSpriteSurfaces();
  // Clamping comes before the key is made, so levels 2 and 5 share one instance.
  if (level < 0) level = 0;
  if (level > 2) level = 2;
  FrameKey key{int16_t(slotId), int16_t(frame), colour, level};
  FrameInstance* inst = ss.FindInstance(key);
  if (inst && inst->state != -1) return inst;
  uint32_t first = 0, count = 0;
  if (!FrameParts(frame, &first, &count)) return nullptr;
  uint64_t V = 0, T = 0;
  for (uint32_t i = 0; i < count; ++i) {
    PartRecord p;
    if (!ReadPart(first + i, vertexSize, &p)) return nullptr;
    V += p.vertexCount;
    T += p.triangleCount;
  }
  const uint64_t room = sizeof(FramePart) * uint64_t(count) + sizeof(SpriteVertex) * V + 6 * T + 8;
  if (room > 0xFFFFFFF) return nullptr;
  // An instance that is known but not built is filled again in its existing block, which fits only
  // if the part count is the same.
  if (!inst) {
    inst = ss.AllocInstance(uint32_t(room));
    if (!inst) return nullptr;
    inst->key = key;
    inst->partCount = int32_t(count);
    inst->width = int16_t(width);
    inst->height = int16_t(height);
    ss.AddInstance(inst);
  } else if (inst->partCount != int32_t(count)) {
    return nullptr;
  }
  const uint8_t* d = Data();
  // Every exit from here on must clear this again, or the surfaces would stay pinned.
  inst->busy = 1;
  SpriteVertex* verts = reinterpret_cast<SpriteVertex*>(inst->parts + count);
  uint16_t* indices = reinterpret_cast<uint16_t*>(verts + V);
  int prev = -1;
  bool any = false;
  float minX = 0, minY = 0, minZ = 0, maxX = 0, maxY = 0, maxZ = 0;
  for (uint32_t i = 0; i < count; ++i) {
    PartRecord p;
    ReadPart(first + i, vertexSize, &p);
    float cu = 0, cv = 0;
    int s = CachePage(int(p.page), colour, level, &cu, &cv);
    // Neighbouring parts on one surface register the instance once; surfaces A, A, B, A make three
    // calls. A refusal fails the frame like a page that cannot be cached.
    if (s >= 0 && s != prev && !ss.RegisterUser(s, inst)) s = -1;
    if (s < 0) {
      inst->busy = 0;
      Logger::Error("Could not cache frame from sprite package: %s", shortName.c_str());
      return nullptr;
    }
    prev = s;
    // The reduction level actually used for this page (a narrow page is reduced less).
    const uint8_t* pageRec = d + pageOffset + 32 * uint64_t(p.page);
    const int wexp = Log2(ReadLE16(pageRec));
    const int l = level < wexp ? level : wexp;
    FramePart& part = inst->parts[i];
    part.surface = int16_t(s);
    part.texture = -1;
    part.vertexCount = uint16_t(p.vertexCount);
    part.triangleCount = uint16_t(p.triangleCount);
    part.vertices = verts;
    part.indices = indices;
    if (!ReadPartIndices(d + indexOffset + 2 * uint64_t(p.firstIndex), p.triangleCount, p.vertexCount, indices)) {
      inst->busy = 0;
      Logger::Error("Could not cache frame from sprite package: %s", shortName.c_str());
      return nullptr;
    }
    const uint8_t* vp = d + vertexOffset + uint64_t(vertexSize) * p.firstVertex;
    for (uint32_t k = 0; k < p.vertexCount; ++k, vp += vertexSize) {
      float x = float(int16_t(ReadLE16(vp))), y = float(int16_t(ReadLE16(vp + 2))),
            z = float(int16_t(ReadLE16(vp + 4)));
      int16_t u = int16_t(ReadLE16(vp + 6)), v = int16_t(ReadLE16(vp + 8));
      SpriteVertex& sv = verts[k];
      sv.x = x;
      sv.y = y;
      sv.z = z;
      // Texel positions shrink with the page before the cell's origin is added: u = 100 at l = 1
      // in a cell at 0.5 gives 50/256 + 0.5 + 1/512 = 0.697.
      sv.u = float(u >> l) / 256.0f + cu + 1.0f / 512.0f;
      sv.v = float(v >> l) / 256.0f + cv + 1.0f / 512.0f;
      sv.colour = (flags & 1) ? ReadLE32(vp + 10) : 0xFF808080u;
      // The first vertex sets both ends of the range; starting from zero would stretch the extent
      // to the origin.
      if (!any) {
        minX = maxX = x, minY = maxY = y, minZ = maxZ = z;
        any = true;
      } else {
        minX = x < minX ? x : minX, maxX = x > maxX ? x : maxX;
        minY = y < minY ? y : minY, maxY = y > maxY ? y : maxY;
        minZ = z < minZ ? z : minZ, maxZ = z > maxZ ? z : maxZ;
      }
    }
    verts += p.vertexCount;
    indices += 3 * p.triangleCount;
  }
  // Centres the depth on zero, which needs the range over all parts and hence a second loop: z
  // from 2 to 10 gives m = 6 and becomes -4 to 4.
  const float m = (minZ + maxZ) / 2;
  for (uint32_t i = 0; i < count; ++i) {
    FramePart& part = inst->parts[i];
    for (int k = 0; k < part.vertexCount; ++k) part.vertices[k].z -= m;
  }
  inst->rect.Set(minX, minY, maxX - minX, maxY - minY);
  inst->zMin = minZ - m;
  inst->zMax = maxZ - m;
  // Set only once everything is filled in; after a failed build the next request does not take the
  // instance as finished.
  inst->state = 0;
  inst->busy = 0;
  if (inst->zMin != 0 || inst->zMax != 0) hasDepth = true;
  if (flags & 1) hasColours = true;
  // The frame joins the package's bounds when it is built; an instance found ready has returned
  // earlier.
  bounds.Extend(AABoundBox(inst->rect, inst->zMin, inst->zMax));
  return inst;
}

int GU2DPackage::HitTest(const FrameInstance* instance, float x, float y, bool exact) {
  return MeshHitTest(instance, x, y, exact);
}

// Solves for the point's weights relative to the three corners; it is inside when all lie in 0..1.
// Returns -2 for a hit and 0 for a miss or a null instance.
int MeshHitTest(const FrameInstance* inst, float x, float y, bool exact) {
  if (!inst) return 0;
  bool hit = false;
  for (int i = 0; i < inst->partCount && !hit; ++i) {
    const FramePart& p = inst->parts[i];
    for (int t = 0; t < p.triangleCount; ++t) {
      int i0 = p.indices ? p.indices[3 * t] : (t == 0 ? 0 : 2);
      int i1 = p.indices ? p.indices[3 * t + 1] : 1;
      int i2 = p.indices ? p.indices[3 * t + 2] : (t == 0 ? 2 : 3);
      if (i0 >= p.vertexCount || i1 >= p.vertexCount || i2 >= p.vertexCount) continue;
      const SpriteVertex &a = p.vertices[i0], &b = p.vertices[i1], &c = p.vertices[i2];
      float det = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
      // A triangle without area would cause a division by zero. Otherwise the sign of det cancels
      // out, so either winding works.
      if (det == 0) continue;
      float l0 = ((b.y - c.y) * (x - c.x) + (c.x - b.x) * (y - c.y)) / det;
      float l1 = ((c.y - a.y) * (x - c.x) + (a.x - c.x) * (y - c.y)) / det;
      float l2 = 1.0f - l0 - l1;
      // The loose test accepts points slightly outside. For corners (0,0), (10,0), (0,10) the
      // point (5,-1) has weights 0.6, 0.5, -0.1: a hit here, a miss when exact.
      if (!exact && l0 >= -0.2f && l0 <= 1.2f && l1 >= -0.2f && l1 <= 1.2f && l2 >= -0.2f && l2 <= 1.2f) return -2;
      if (l0 >= 0 && l0 <= 1 && l1 >= 0 && l1 <= 1 && l2 >= 0 && l2 <= 1) hit = true;
    }
  }
  return hit ? -2 : 0;
}
