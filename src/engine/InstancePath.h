// InstancePath: the chain of owner ids under which a shared engine object (an effect, a model) is being
// drawn right now. Owners push their id before drawing what they own and pop it afterwards; the model
// cache and the effect manager key per-instance state by the whole path, so one shared resource keeps
// separate state for every place it is drawn. Shadow and reflection passes copy the path when an object
// registers and reinstate the copy (SetInstancePath) before drawing it again.
//
// At most 8 ids (ids[0] the outermost). A push on a full path is not stored but counted, so the matching
// pop still pairs with it (it answers -1 and leaves the 8 stored ids alone).
//
// Render (user-interface) thread only.
#pragma once
#include <cstdint>

struct InstancePath {
  static constexpr int32_t kMaxDepth = 8;

  int32_t ids[kMaxDepth] = {};
  int32_t count = 0;

  // h = 0; for each id h = (id * 37 + h * 729) xor (h >> 1), unsigned 32-bit.
  uint32_t Hash() const;
  // Same count and the same first count ids.
  bool operator==(const InstancePath& other) const;
};

void PushInstanceID(int32_t id);
// The id popped; -1 for an empty path (nothing changes) and for the pop of a push that did not fit.
int32_t PopInstanceID();
void ClearInstancePath();
// True while pushes beyond the 8 stored ids wait for their pops: the path then no longer tells its owners
// apart, so nothing should be keyed by it.
bool InstancePathOverflowed();
// The process-wide record; read it or copy it to reinstate later.
const InstancePath* GetInstancePath();
// Copies count and the first count ids of a saved record (a count outside 0..8 is clamped).
void SetInstancePath(const InstancePath& path);
