/*
 * Keeps one process-wide stack of ids plus a count of pushes that found it full. Clearing or
 * reinstating a path also zeroes that count, so pops still owed from before would take stored ids.
 */
#include "engine/InstancePath.h"

namespace {

InstancePath g_Path;
// Pushes beyond the 8 stored ids that are still waiting for their pop.
int32_t g_Overflow = 0;

}  // namespace

// Order matters: ids 1, 2 give 37, then 27047 xor 18 = 27061, while 2, 1 give 54010.
uint32_t InstancePath::Hash() const {
  uint32_t h = 0;
  int32_t n = count < 0 ? 0 : (count > kMaxDepth ? kMaxDepth : count);
  for (int32_t i = 0; i < n; ++i) h = (uint32_t(ids[i]) * 37u + h * 729u) ^ (h >> 1);
  return h;
}

bool InstancePath::operator==(const InstancePath& other) const {
  if (count != other.count) return false;
  for (int32_t i = 0; i < count && i < kMaxDepth; ++i)
    if (ids[i] != other.ids[i]) return false;
  return true;
}

void PushInstanceID(int32_t id) {
  if (g_Path.count >= InstancePath::kMaxDepth) {
    ++g_Overflow;
    return;
  }
  g_Path.ids[g_Path.count++] = id;
}

int32_t PopInstanceID() {
  // Pushes that did not fit are the newest, so their pops come first.
  if (g_Overflow > 0) {
    --g_Overflow;
    return -1;
  }
  if (g_Path.count == 0) return -1;
  return g_Path.ids[--g_Path.count];
}

void ClearInstancePath() {
  g_Path.count = 0;
  g_Overflow = 0;
}

const InstancePath* GetInstancePath() { return &g_Path; }

bool InstancePathOverflowed() { return g_Overflow > 0; }

void SetInstancePath(const InstancePath& path) {
  int32_t n = path.count < 0 ? 0 : (path.count > InstancePath::kMaxDepth ? InstancePath::kMaxDepth : path.count);
  for (int32_t i = 0; i < n; ++i) g_Path.ids[i] = path.ids[i];
  g_Path.count = n;
  g_Overflow = 0;
}
