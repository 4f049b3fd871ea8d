// Sprite surfaces and frame cache: decoded sprite pixels are packed into square cells of a small set of
// 256 x 256 ARGB 4-4-4-4 textures (the surfaces); every built frame is a FrameInstance pointing into them.
//
// Cells: per surface, for each exponent k a list of at most 3 free cells of side 2^k. A request for k takes
// the last free cell of k, or splits the smallest larger free cell down to k (each halving leaves three
// free quarters: (x, y), (x, y + s), (x + s, y); the request takes the fourth). A fresh surface's first
// cell of exponent k therefore lies at (256 - 2^k, 256 - 2^k).
//
// Allocation tries the surface at the cursor; when it is full the pending sprites are flushed and the cursor
// advances, recycling the first surface none of whose users is busy (its users become not built, its cells
// are free again, its generation changes and the GU2D page cells placed there are dropped). After one full
// turn without a recyclable surface the allocation fails. A surface records at most 513 users; a full list
// makes the surface count as full for new users, so no instance can hold a cell where recycling would not
// find it.
//
// Uploads go through one lockable canvas texture: LockCell locks the cell's rectangle of the canvas,
// UnlockCell copies that rectangle into the surface texture (only when the lock succeeded).
//
// Frame pool: bump allocation from large blocks, reset wholesale; an instance larger than a block is
// refused. Frame cache: FrameKey -> instance, reset wholesale.
//
// Render (user-interface) thread only.
#pragma once
#include <cstdint>

#include "ClassEngine/kHash.h"
#include "engine_base/AppConfig.h"
#include "math/Rct.h"
#include "world/FrameInstance.h"

class CellAllocator {
 public:
  static constexpr int kLevels = 17;
  void Reset(int topExponent);
  // False when no cell of exponent k is free.
  bool Alloc(int k, int* x, int* y);
  int TopExponent() const { return top_; }

 private:
  float cells_[kLevels][3][2] = {};
  int32_t counts_[kLevels] = {};
  int32_t top_ = 8;
  int64_t freeArea_ = 0;  // kept for inspection; nothing reads it
};

struct SpriteSurface {
  static constexpr int kMaxUsers = 513;
  int32_t index = 0;
  int32_t texture = -1;
  CellAllocator cells;
  FrameInstance* users[kMaxUsers] = {};
  int32_t userCount = 0;
  int32_t generation = -1;
};

// Bump allocation from large blocks, reset wholesale (blocks are kept); a request larger than a block is
// refused rather than chained over several blocks.
class FramePool {
 public:
  static constexpr uint32_t kBlockHeader = 20;
  explicit FramePool(uint32_t blockSize) : blockSize_(blockSize) {}
  ~FramePool();
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;
  void SetBlockSize(uint32_t bytes) { blockSize_ = bytes; }
  // 8-byte aligned bytes, or null.
  void* AllocBytes(uint32_t bytes);
  // A new instance with `extra` bytes after it (parts, vertices, indices); its parts pointer is set to the
  // first byte after it. Null when it cannot fit a block.
  FrameInstance* AllocInstance(uint32_t extra);
  void Reset();

 private:
  struct Block {
    Block* next = nullptr;
    uint32_t used = 0, capacity = 0, count = 0;
    uint8_t* data = nullptr;
  };
  uint32_t blockSize_;
  Block* first_ = nullptr;
  Block* current_ = nullptr;
};

class SpriteSurfaces {
 public:
  static constexpr int kMaxSurfaces = 257;
  static constexpr int kSide = 256;
  static constexpr uint32_t kInitialBlock = 4194304;
  static constexpr uint32_t kDeviceBlock = 1048576;

  SpriteSurfaces();
  ~SpriteSurfaces();
  SpriteSurfaces(const SpriteSurfaces&) = delete;
  SpriteSurfaces& operator=(const SpriteSurfaces&) = delete;

  // Sets the number of surfaces in use (1 to 256) and resets them; the textures are made by the caller.
  void SetSurfaceCount(int n);
  int SurfaceCount() const { return count_; }
  SpriteSurface& Surface(int i) { return surfaces_[i]; }
  int32_t Generation(int surface) const;

  // Called before a surface is recycled (the draw queue must not keep parts that point into it).
  void SetFlushHook(void (*flush)()) { flush_ = flush; }
  // Called when a surface is recycled, to drop the page cells placed in it.
  void SetRecycleHook(void (*dropSurface)(int surface)) { dropSurface_ = dropSurface; }

  int AllocCell(int k, int* x, int* y, FrameInstance* user, int previousSurface);
  bool RecycleSurface(int surface);
  // False when the surface's user list is full.
  bool RegisterUser(int surface, FrameInstance* instance);
  // Every surface in use: cells free, no users, a new generation.
  void ResetSurfaces();

  // The canvas texture through which cells are uploaded.
  void SetCanvas(int texture) { canvas_ = texture; }
  int Canvas() const { return canvas_; }
  void* LockCell(int surface, const Rct& rect, int* pitch);
  void UnlockCell();

  // Frame pool.
  void SetBlockSize(uint32_t bytes) { pool_.SetBlockSize(bytes); }
  FrameInstance* AllocInstance(uint32_t extra) { return pool_.AllocInstance(extra); }
  void* AllocBytes(uint32_t bytes) { return pool_.AllocBytes(bytes); }
  void ResetPool() { pool_.Reset(); }
  // Flushes the pending sprites through the flush hook.
  void FlushPending() {
    if (flush_) flush_();
  }

  // Frame cache.
  using Cache = PointerHash<FrameInstance, FrameKey, 7919, 5912>;
  // The cached instance of the key, null when none.
  FrameInstance* FindInstance(const FrameKey& key);
  // Enters the instance under its key (an entry already there keeps its own instance); returns the entry's.
  FrameInstance* AddInstance(FrameInstance* instance);
  void ResetCache();

  static int32_t NextGeneration();

 private:
  SpriteSurface surfaces_[kMaxSurfaces];
  int count_ = 1;
  int cursor_ = 0;
  int canvas_ = -1;
  int lockedSurface_ = -1;
  Rct lockedRect_;
  void (*flush_)() = nullptr;
  void (*dropSurface_)(int) = nullptr;

  FramePool pool_{kInitialBlock};
  Cache* cache_ = nullptr;
};

// Surfaces made for the free texture memory: min(256, free x share / 132096) (a 256 x 256 ARGB4444 surface
// and its share of the canvas), 4 when the application mode is set (mode != -1); never fewer than 1.
int SpriteSurfaceCount(uint32_t freeTextureBytes, float share, int mode);

// Coordinate table: i / 256 for i = 0 to 512.
float SurfaceCoord(int i);


// The process-wide surfaces, pool and cache of the sprite manager.
SpriteSurfaces& GetSpriteSurfaces();
