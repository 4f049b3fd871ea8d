/*
 * Serves small memory requests by rounding each size up to a class and popping an element off that
 * class's free list, which is refilled from a fresh heap block when it runs dry. Alloc, Free and
 * Realloc all pick the class through ClassOf, so the size given at release must fall into the
 * class used at allocation.
 */
#include "ClassEngine/pool.h"

#include <cstring>
#include <new>

#include "platform/win/Assert.h"

namespace {

// One flag for every pool: a double release is reported the first time only.
bool g_doubleReleaseReported = false;

uint32_t ReadMark(const char* element) {
  uint32_t mark;
  std::memcpy(&mark, element, sizeof mark);
  return mark;
}

void WriteMark(char* element, uint32_t mark) { std::memcpy(element, &mark, sizeof mark); }

// Linear scan from the end, where the latest releases sit; Free runs it only when the mark already
// matches.
bool IsListed(const DynArray<char*, 15>& list, const char* element) {
  for (int32_t i = list.NValues - 1; i >= 0; --i)
    if (list.Values[i] == element) return true;
  return false;
}

}  // namespace

StringPool::StringPool() {
  for (PoolClass& c : classes_) {
    c.blocks.Free();
    c.free.Free();
  }
  initialized_ = 0;
  Setup();
}

StringPool::~StringPool() {
  for (int k = 4; k >= 0; --k) ReleaseBlocks(classes_[k]);
}

void StringPool::ReleaseBlocks(PoolClass& c) {
  for (int32_t i = 0; i < c.blocks.NValues; ++i) ::operator delete(c.blocks.Values[i]);
  c.blocks.Free();
  c.free.Free();
}

void StringPool::Setup() {
  if (initialized_) return;
  initialized_ = 1;
  int32_t size = 8;
  for (PoolClass& c : classes_) {
    c.size = size;
    // From 512 elements of 8 bytes down to 32 of 128.
    c.perBlock = kBlockBytes / size;
    ReleaseBlocks(c);
    size *= 2;
  }
}

int StringPool::ClassOf(int32_t size) {
  if (size <= 8) return 0;
  if (size <= 16) return 1;
  if (size <= 32) return 2;
  if (size <= 64) return 3;
  if (size <= kLargestClass) return 4;
  return -1;
}

void* StringPool::Alloc(int32_t size) {
  Setup();
  if (size <= 0) return nullptr;
  if (size > kLargestClass) return ::operator new(size_t(size));
  PoolClass& c = classes_[ClassOf(size)];
  if (c.free.NValues == 0) {
    char* block = static_cast<char*>(::operator new(size_t(kBlockBytes)));
    c.blocks.Add(block);
    c.free.Reserve(c.free.NValues + c.perBlock);
    // Elements are popped from the end, so a new block is handed out from its highest address
    // down.
    for (int32_t i = 0; i < c.perBlock; ++i) c.free.Add(block + i * c.size);
  }
  char* element = c.free.Values[--c.free.NValues];
  WriteMark(element, kHandedOutMark);
  return element;
}

void StringPool::Free(void* block, int32_t size) {
  if (size > kLargestClass) {
    ::operator delete(block);
    return;
  }
  if (!block) return;
  PoolClass& c = classes_[ClassOf(size)];
  char* element = static_cast<char*>(block);
  // The freed mark alone is a guess (live data may hold those bytes); an element already on the free list
  // is a certain double release, and listing it twice would hand it to two owners.
  if (ReadMark(element) == kFreedMark && IsListed(c.free, element)) {
    if (!g_doubleReleaseReported) {
      g_doubleReleaseReported = true;
      platform::ReportAssertion("*A!='BAAD'", __FILE__, __LINE__);
    }
    return;
  }
  WriteMark(element, kFreedMark);
  c.free.Add(element);
}

void* StringPool::Realloc(void* block, int32_t oldSize, int32_t newSize) {
  // 20 to 30 bytes stays put (both class 2). The >= 0 test matters because two sizes above 128
  // both give -1 and would otherwise count as equal.
  if (block && newSize > 0 && ClassOf(oldSize) >= 0 && ClassOf(oldSize) == ClassOf(newSize)) return block;
  void* fresh = Alloc(newSize);
  int32_t keep = oldSize < newSize ? oldSize : newSize;
  if (block && fresh && keep > 0) std::memcpy(fresh, block, size_t(keep));
  // Must follow the copy, since Free overwrites the first four bytes.
  Free(block, oldSize);
  return fresh;
}

StringPool* GetStringPool() {
  // Held by pointer, so no destructor runs at exit and other statics can still release into it.
  static StringPool* pool = new StringPool;
  return pool;
}
