/*
 * Builds drawable sprite frames from package bytes and keeps their texture pages in a ring of
 * textures. CacheFrame checks the part records, takes one block from the frame pool, then gets a
 * texture for each part from CacheGP2Page and copies indices and vertices in behind the parts.
 * CacheGP2Page answers from the key hash, or unpacks the page and overwrites the next ring slot.
 * Ring, keys, pool and unpack buffer are one shared state; page requests fail while the ring is
 * empty, and ReadHeader creates it.
 */
#include "world/GP2Package.h"

#include <lzo/lzo1x.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "world/FrameInstance.h"
#include "world/SpriteSurfaces.h"

namespace {

constexpr int kFormatDXT3 = 17;
constexpr int kKindSystemMemory = 1;
constexpr int kKindDevice = 2;
// A DXT3 block holds 4 x 4 texels in 16 bytes, so a 256 x 256 page is 64 * 64 * 16 = 65536 bytes.
constexpr uint32_t kPageBytes = 65536;
constexpr uint32_t kPageBufferBytes = 131072;

// The ring field is the stored answer, not part of the key: hash and equal ignore it, and -1 marks
// a page that is in no slot.
struct GP2TextureKey {
  int32_t package = 0;
  int32_t page = 0;
  int32_t ring = -1;
  uint32_t hash() const { return uint32_t(package) * 103u + uint32_t(page); }
  bool equal(const GP2TextureKey& o) const { return package == o.package && page == o.page; }
};

// Points back from a texture to its page, so that reusing the slot can find the key to invalidate;
// page -1 means empty.
struct RingSlot {
  int32_t texture = -1;
  int32_t package = -1;
  int32_t page = -1;
};

struct GP2State {
  bool created = false;
  std::vector<RingSlot> ring;
  int32_t scratch = -1;
  int32_t cursor = -1;
  Hash<GP2TextureKey, 17389, 16384> keys;
  FramePool pool{4194304};
  int32_t instanceCount = 0;
  uint8_t pageBuffer[kPageBufferBytes];
};

GP2State& State() {
  static GP2State* s = new GP2State;
  return *s;
}

bool LzoReady() {
  static const bool ready = lzo_init() == LZO_E_OK;
  return ready;
}

}  // namespace

void CreateGP2Ring() {
  GP2State& s = State();
  // Without a render system the created flag stays false, so a later call can still make the ring.
  if (s.created || !IRS) return;
  s.created = true;
  const int size = AppModeFromConfig() != -1 ? 4 : 512;
  s.ring.assign(size_t(size), RingSlot{});
  for (int i = 0; i < size; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "GP2Surf%02d", i);
    s.ring[size_t(i)].texture = IRS->CreateTexture(name, 256, 256, kFormatDXT3, 1, kKindDevice, false, 0, false);
  }
  s.scratch = IRS->CreateTexture("GP2Scratch", 256, 256, kFormatDXT3, 1, kKindSystemMemory, false, 0, false);
  s.cursor = -1;
}

int GP2RingSize() { return int(State().ring.size()); }

void ResetGP2Instances() {
  GP2State& s = State();
  s.instanceCount = 0;
  s.pool.Reset();
}

void ResetGP2Keys() { State().keys.Clear(); }

void ForgetGP2RingForTests() {
  GP2State& s = State();
  s.created = false;
  s.ring.clear();
  s.scratch = -1;
  s.cursor = -1;
  s.keys.Clear();
  ResetGP2Instances();
}

bool GP2Package::ReadHeader(const uint8_t* s, uint32_t length) {
  if (!GU2DPackage::ReadHeader(s, length)) return false;
  vertexSize = 8;
  CreateGP2Ring();
  // The base check counts 8 bytes per frame, but records here take 12: after a 58-byte header, 10
  // frames need 178 bytes, not 138.
  return headerSize + 12 * uint64_t(frameCount) <= length;
}

int GP2Package::CacheGP2Page(int page) {
  GP2State& st = State();
  if (st.ring.empty()) return -1;
  GP2TextureKey key;
  key.package = slotId;
  key.page = page;
  // A failure below leaves the entry's ring at -1, so the next request for the page tries again.
  int32_t idx = st.keys.Add(key);
  if (st.keys.GetEntry(idx).ring != -1) return st.ring[size_t(st.keys.GetEntry(idx).ring)].texture;

  const uint8_t* d = Data();
  if (!d || !Has(pageOffset + 32 * uint64_t(page), 32)) return -1;
  const uint8_t* rec = d + pageOffset + 32 * uint64_t(page);
  const uint64_t at = uint64_t(pageDataBase) + ReadLE32(rec + 8) + 9;
  const uint64_t packed = ReadLE32(rec + 12);
  if (!Has(at, packed) || !LzoReady()) return -1;
  lzo_uint len = kPageBufferBytes;
  // The length goes in as the buffer's capacity and comes back as the unpacked size. Unpacking
  // before a slot is chosen means a damaged page evicts nothing.
  if (lzo1x_decompress_safe(d + at, lzo_uint(packed), st.pageBuffer, &len, nullptr) != LZO_E_OK || len < kPageBytes) {
    Logger::Warning("LZO decompression failed!");
    return -1;
  }

  const int size = int(st.ring.size());
  st.cursor = (st.cursor + 1) % size;
  RingSlot& slot = st.ring[size_t(st.cursor)];
  if (slot.page != -1) {
    // Queued sprites may still use the texture this slot is about to receive.
    GetSpriteSurfaces().FlushPending();
    GP2TextureKey old;
    old.package = slot.package;
    old.page = slot.page;
    int32_t o = st.keys.Find(old);
    // Otherwise the old page's key would keep returning this texture, which now gets other pixels.
    if (o >= 0) st.keys.GetEntry(o).ring = -1;
  }
  slot.package = slotId;
  slot.page = page;
  st.keys.GetEntry(idx).ring = st.cursor;

  int pitch = 0;
  void* bits = IRS ? IRS->LockTexture(st.scratch, &pitch, 0) : nullptr;
  if (!bits) {
    Logger::Error("Could not lock GP2 cache surface.");
    slot.package = slot.page = -1;
    st.keys.GetEntry(idx).ring = -1;
    return -1;
  }
  // With 65600 unpacked bytes, for example, the copy starts at byte 64.
  std::memcpy(bits, st.pageBuffer + (len - kPageBytes), kPageBytes);
  IRS->UnlockTexture(st.scratch, 0);
  IRS->CopyTexture(slot.texture, st.scratch, nullptr, 0);
  return slot.texture;
}

FrameInstance* GP2Package::CacheFrame(int frame, uint32_t colour, int level) {
  GP2State& st = State();
  const uint8_t* d = Data();
  if (!d || frame < 0 || frame >= frameCount || st.instanceCount >= kMaxInstances) return nullptr;
  const uint8_t* fr = d + headerSize + 12 * uint64_t(frame);
  const uint32_t first = ReadLE16(fr), count = ReadLE16(fr + 2);
  if (!Has(partOffset + 18 * uint64_t(first), 18 * uint64_t(count))) return nullptr;
  // The first pass checks every part and adds up the sizes before anything is allocated, which is
  // why the second pass can ignore ReadPart's result.
  uint64_t V = 0, T = 0;
  for (uint32_t i = 0; i < count; ++i) {
    PartRecord p;
    if (!ReadPart(first + i, 8, &p)) return nullptr;
    V += p.vertexCount;
    T += p.triangleCount;
  }
  // A part with 4 vertices and 2 triangles adds 96 bytes of vertices and 12 of indices to its
  // FramePart. The sum is 64-bit so that the limit below is tested before the cast to 32 bits.
  const uint64_t room = sizeof(FramePart) * uint64_t(count) + sizeof(SpriteVertex) * V + 6 * T + 8;
  if (room > 0xFFFFFFF) return nullptr;
  FrameInstance* inst = st.pool.AllocInstance(uint32_t(room));
  if (!inst) return nullptr;
  inst->key = FrameKey{int16_t(slotId), int16_t(frame), colour, level};
  inst->partCount = int32_t(count);
  // A build that fails further on still counts against kMaxInstances until the next reset.
  inst->cacheIndex = st.instanceCount++;
  inst->busy = 1;
  SpriteVertex* verts = reinterpret_cast<SpriteVertex*>(inst->parts + count);
  uint16_t* indices = reinterpret_cast<uint16_t*>(verts + V);
  for (uint32_t i = 0; i < count; ++i) {
    PartRecord p;
    ReadPart(first + i, 8, &p);
    int tex = CacheGP2Page(int(p.page));
    if (tex < 0) {
      inst->busy = 0;
      Logger::Error("Could not cache frame from sprite package: %s", shortName.c_str());
      return nullptr;
    }
    FramePart& part = inst->parts[i];
    part.surface = int16_t(tex);
    part.texture = int16_t(tex);
    part.vertexCount = uint16_t(p.vertexCount);
    part.triangleCount = uint16_t(p.triangleCount);
    part.vertices = verts;
    part.indices = indices;
    if (!ReadPartIndices(d + indexOffset + 2 * uint64_t(p.firstIndex), p.triangleCount, p.vertexCount, indices)) {
      inst->busy = 0;
      Logger::Error("Could not cache frame from sprite package: %s", shortName.c_str());
      return nullptr;
    }
    const uint8_t* vp = d + vertexOffset + 8 * uint64_t(p.firstVertex);
    for (uint32_t k = 0; k < p.vertexCount; ++k, vp += 8) {
      // The added 1/512 is half a texel of a 256-texel page, so coordinates point at texel
      // centres: u = 64 gives 0.25 + 0.001953.
      verts[k] = {float(int16_t(ReadLE16(vp))), float(int16_t(ReadLE16(vp + 2))), 0.0f,
                  float(int16_t(ReadLE16(vp + 4))) / 256.0f + 1.0f / 512.0f,
                  float(int16_t(ReadLE16(vp + 6))) / 256.0f + 1.0f / 512.0f, 0xFF808080u};
    }
    verts += p.vertexCount;
    indices += 3 * p.triangleCount;
  }
  inst->state = 0;
  inst->busy = 0;
  // The extent comes from the frame record, not from the vertices; the position is signed, the
  // size unsigned.
  inst->rect.Set(float(int16_t(ReadLE16(fr + 4))), float(int16_t(ReadLE16(fr + 6))), float(ReadLE16(fr + 8)),
                 float(ReadLE16(fr + 10)));
  inst->zMin = inst->zMax = 0;
  return inst;
}

// Frame -2 asks for the package's nominal width and -1 gives 0. Other numbers build the whole
// frame, using up a pool instance, and give 1 when that fails.
int GP2Package::GetFrameWidth(int frame) {
  if (frame == -2) return width;
  if (frame == -1) return 0;
  FrameInstance* f = CacheFrame(frame, 0, 0);
  return f ? int(f->rect.w) : 1;
}

int GP2Package::GetFrameHeight(int frame) {
  if (frame == -2) return height;
  if (frame == -1) return 0;
  FrameInstance* f = CacheFrame(frame, 0, 0);
  return f ? int(f->rect.h) : 1;
}

void GP2Package::GetFrameRect(Rct* out, int frame) {
  if (!out) return;
  const uint8_t* d = Data();
  // Reads the record without building the frame, yet gives the null rectangle at the instance
  // limit too, where CacheFrame would fail.
  if (!d || frame < 0 || frame >= frameCount || State().instanceCount >= kMaxInstances) {
    *out = Rct::null;
    return;
  }
  const uint8_t* fr = d + headerSize + 12 * uint64_t(frame);
  out->Set(float(int16_t(ReadLE16(fr + 4))), float(int16_t(ReadLE16(fr + 6))), float(ReadLE16(fr + 8)),
           float(ReadLE16(fr + 10)));
}
