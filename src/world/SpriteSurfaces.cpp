/*
 * Hands out square cells of the sprite textures, uploads pixels into them, and keeps the memory
 * and the lookup of the frame instances that use them. A caller takes an instance from the pool,
 * gets cells through AllocCell, writes each between LockCell and UnlockCell, and enters the
 * instance with AddInstance. Surfaces and cache hold bare pointers to instances, so a pool reset
 * ends the life of pool instances they still refer to. Recycling a surface marks its users as not
 * built instead of freeing them.
 */
#include "world/SpriteSurfaces.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "math/IRenderSystem.h"

uint32_t FrameKey::hash() const {
  uint32_t a = uint32_t(int32_t(package)) + uint32_t(int32_t(frame)) * 541u + colour;
  return HashMix(a);
}

// ---- Cells ----

void CellAllocator::Reset(int topExponent) {
  std::memset(counts_, 0, sizeof counts_);
  top_ = topExponent;
  cells_[top_][0][0] = 0;
  cells_[top_][0][1] = 0;
  counts_[top_] = 1;
  freeArea_ = int64_t(1) << (2 * top_);
}

bool CellAllocator::Alloc(int k, int* x, int* y) {
  if (k < 0 || k > top_) return false;
  float cx, cy;
  if (counts_[k] > 0) {
    --counts_[k];
    cx = cells_[k][counts_[k]][0];
    cy = cells_[k][counts_[k]][1];
  } else {
    int j = k + 1;
    while (j < 16 && counts_[j] == 0) ++j;
    if (j >= 16 || j > top_) return false;
    --counts_[j];
    cx = cells_[j][counts_[j]][0];
    cy = cells_[j][counts_[j]][1];
    // The levels from k to j - 1 are empty here, so writing their lists from slot 0 loses nothing.
    // For k = 6 on a fresh surface, (0, 0) of side 256 leaves three cells of side 128 and moves on
    // to (128, 128); that leaves three of side 64 and returns (192, 192).
    for (int i = j - 1; i >= k; --i) {
      float s = float(1 << i);
      cells_[i][0][0] = cx;
      cells_[i][0][1] = cy;
      cells_[i][1][0] = cx;
      cells_[i][1][1] = cy + s;
      cells_[i][2][0] = cx + s;
      cells_[i][2][1] = cy;
      counts_[i] = 3;
      cx += s;
      cy += s;
    }
  }
  freeArea_ -= int64_t(1) << (2 * k);
  *x = int(cx);
  *y = int(cy);
  return true;
}

// ---- Surfaces ----

namespace {
int32_t g_GenerationCounter = 1;
}

int32_t SpriteSurfaces::NextGeneration() { return ++g_GenerationCounter; }

SpriteSurfaces::SpriteSurfaces() {
  for (int i = 0; i < kMaxSurfaces; ++i) {
    surfaces_[i].index = i;
    surfaces_[i].cells.Reset(8);
  }
  cache_ = new Cache;
}

SpriteSurfaces::~SpriteSurfaces() { delete cache_; }

FramePool::~FramePool() {
  for (Block* b = first_; b;) {
    Block* next = b->next;
    delete[] b->data;
    delete b;
    b = next;
  }
}

void SpriteSurfaces::SetSurfaceCount(int n) {
  count_ = n < 1 ? 1 : (n > kMaxSurfaces - 1 ? kMaxSurfaces - 1 : n);
  cursor_ = 0;
  ResetSurfaces();
}

int32_t SpriteSurfaces::Generation(int surface) const {
  return surface >= 0 && surface < count_ ? surfaces_[surface].generation : -1;
}

bool SpriteSurfaces::RegisterUser(int surface, FrameInstance* instance) {
  if (surface < 0 || surface >= count_) return false;
  SpriteSurface& s = surfaces_[surface];
  if (!instance) return true;
  if (s.userCount >= SpriteSurface::kMaxUsers) return false;
  s.users[s.userCount++] = instance;
  return true;
}

int SpriteSurfaces::AllocCell(int k, int* x, int* y, FrameInstance* user, int previousSurface) {
  if (cursor_ < 0 || cursor_ >= count_) cursor_ = 0;
  SpriteSurface& here = surfaces_[cursor_];
  // An instance that already holds a cell on previousSurface is in that surface's list, so it
  // needs no second entry there. A null user is never recorded.
  const bool needsRoom = user && cursor_ != previousSurface;
  if (!(needsRoom && here.userCount >= SpriteSurface::kMaxUsers) && here.cells.Alloc(k, x, y)) {
    if (needsRoom) RegisterUser(cursor_, user);
    return cursor_;
  }
  FlushPending();
  bool recycled = false;
  // The turn starts at the next surface and ends at the current one, so with a single surface that
  // one is recycled itself.
  for (int turn = 0; turn < count_ && !recycled; ++turn) {
    cursor_ = (cursor_ + 1) % count_;
    recycled = RecycleSurface(cursor_);
  }
  if (!recycled) return -1;
  if (!surfaces_[cursor_].cells.Alloc(k, x, y)) return -1;
  // Recycling emptied the user list, so the user is entered whatever previousSurface was, and
  // there is room for it.
  RegisterUser(cursor_, user);
  return cursor_;
}

bool SpriteSurfaces::RecycleSurface(int surface) {
  if (surface < 0 || surface >= count_) return false;
  SpriteSurface& s = surfaces_[surface];
  // All users are checked before any is changed, so a refusal leaves the surface as it was. The
  // pointers are read here, so an instance must outlive its entry in the list.
  for (int i = 0; i < s.userCount; ++i)
    if (s.users[i]->busy) return false;
  for (int i = 0; i < s.userCount; ++i) s.users[i]->state = -1;
  s.cells.Reset(8);
  s.generation = NextGeneration();
  s.userCount = 0;
  if (dropSurface_) dropSurface_(surface);
  return true;
}

void SpriteSurfaces::ResetSurfaces() {
  for (int i = 0; i < count_; ++i) {
    SpriteSurface& s = surfaces_[i];
    s.cells.Reset(8);
    s.userCount = 0;
    s.generation = g_GenerationCounter++;
  }
}

void* SpriteSurfaces::LockCell(int surface, const Rct& rect, int* pitch) {
  // Cleared first, so that UnlockCell after a failed lock does nothing. Only one cell can be
  // locked at a time.
  lockedSurface_ = -1;
  if (!IRS || surface < 0 || surface >= count_) return nullptr;
  void* bits = IRS->LockTextureRect(canvas_, &rect, pitch, 0);
  if (!bits) return nullptr;
  lockedSurface_ = surface;
  lockedRect_ = rect;
  return bits;
}

void SpriteSurfaces::UnlockCell() {
  if (lockedSurface_ < 0 || !IRS) return;
  IRS->UnlockTexture(canvas_, 0);
  IRS->CopyTexture(surfaces_[lockedSurface_].texture, canvas_, &lockedRect_, 1);
  lockedSurface_ = -1;
}

// ---- Frame pool ----

void* FramePool::AllocBytes(uint32_t bytes) {
  uint32_t m = (bytes + 7u) & ~7u;
  // A size near the 32-bit limit wraps when rounded up and comes out smaller than bytes; it is
  // refused here.
  if (m < bytes || m > blockSize_ - kBlockHeader) return nullptr;
  if (!current_) {
    if (!first_) {
      first_ = new (std::nothrow) Block;
      if (!first_) return nullptr;
    }
    current_ = first_;
  }
  for (;;) {
    if (!current_->data) {
      // The capacity is fixed when a block gets its memory, so a later SetBlockSize affects only
      // blocks that have none yet. An older block that is too small is passed over.
      current_->capacity = blockSize_ - kBlockHeader;
      current_->data = new (std::nothrow) uint8_t[current_->capacity];
      if (!current_->data) return nullptr;
    }
    if (current_->capacity - current_->used >= m) {
      void* p = current_->data + current_->used;
      current_->used += m;
      ++current_->count;
      return p;
    }
    if (!current_->next) {
      current_->next = new (std::nothrow) Block;
      if (!current_->next) return nullptr;
    }
    // The rest of the block left behind stays unused until Reset, since current_ only moves
    // forward.
    current_ = current_->next;
  }
}

FrameInstance* FramePool::AllocInstance(uint32_t extra) {
  uint32_t head = (uint32_t(sizeof(FrameInstance)) + 7u) & ~7u;
  if (extra > 0xFFFFFFFFu - head - 8) return nullptr;
  void* p = AllocBytes(head + extra);
  if (!p) return nullptr;
  FrameInstance* f = new (p) FrameInstance;
  f->parts = reinterpret_cast<FramePart*>(static_cast<uint8_t*>(p) + head);
  return f;
}

void FramePool::Reset() {
  for (Block* b = first_; b; b = b->next) {
    b->used = 0;
    b->count = 0;
  }
  current_ = first_;
}

FrameInstance* SpriteSurfaces::FindInstance(const FrameKey& key) {
  int32_t i = cache_->Find(key);
  return i < 0 ? nullptr : cache_->GetObject(i);
}

FrameInstance* SpriteSurfaces::AddInstance(FrameInstance* instance) {
  // When the key is already present the returned instance is not the one passed in, whose
  // cacheIndex stays unset; callers must go on with the result.
  int32_t i = cache_->Add(instance->key, instance);
  FrameInstance* f = cache_->GetObject(i);
  if (f == instance) instance->cacheIndex = i;
  return f;
}

void SpriteSurfaces::ResetCache() { cache_->Clear(); }

// ---- Small process-wide queries ----

float SurfaceCoord(int i) {
  static const struct Table {
    float v[513];
    Table() {
      for (int k = 0; k <= 512; ++k) v[k] = float(k) / 256.0f;
    }
  } table;
  return i >= 0 && i <= 512 ? table.v[i] : float(i) / 256.0f;
}

int SpriteSurfaceCount(uint32_t freeTextureBytes, float share, int mode) {
  if (mode != -1) return 4;
  // With 64 MiB free and a share of 0.5 this is 33554432 / 132096, cut down to 254 surfaces.
  uint64_t n = uint64_t(double(freeTextureBytes) * double(share) / 132096.0);
  if (n > 256) n = 256;
  return n < 1 ? 1 : int(n);
}

SpriteSurfaces& GetSpriteSurfaces() {
  static SpriteSurfaces* surfaces = new SpriteSurfaces;  // lives until exit with the manager
  return *surfaces;
}
