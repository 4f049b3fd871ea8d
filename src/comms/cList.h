// cList<T>: the comms runtime's growable array, with an optional chained hash index over its positions
// (cHashIndex). A list grows to the request plus its grow step plus half its old capacity; the first append
// to an empty list with grow step 32 gives 33 slots. Slots past `count` are allocated but hold no meaning.
// A list of ints doubles as a bit set (bit i is bit i % 32 of word i / 32), a list of bytes as a file's
// buffer, a list of cStr as a name table with a hash lookup. The index is not kept up to date by Add,
// Insert or RemoveAt: a list is filled first and indexed afterwards.
//
// Allocation failure (or a size whose bytes do not fit in 32 bits) leaves the list as it was; Add and
// Insert then answer -1.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "comms/cStr.h"
#include "platform/win/Assert.h"

namespace comms {

using byte = uint8_t;

// The shared "no entry" word that unallocated hash arrays point at; never freed.
extern int32_t cHashEmpty;

// Text keys: the sum over the characters of (signed char) c * (position + 119), wrapping at 32 bits;
// the no-case form reads 'A'..'Z' as 'a'..'z'.
int32_t cStrHashKey(const char* text);
int32_t cStrHashKeyNoCase(const char* text);

class cHashIndex {
 public:
  cHashIndex() { Init(1024, 1024); }
  ~cHashIndex() { Free(); }
  cHashIndex(const cHashIndex&) = delete;
  cHashIndex& operator=(const cHashIndex&) = delete;

  // No arrays yet: both point at cHashEmpty and every read answers "no entry".
  void Init(int bucketCount, int chainSize);
  void Allocate(int bucketCount, int chainSize);
  void Free();
  void GrowChain(int n);
  void Link(int key, int position);
  // 0..100: how evenly the entries spread over the buckets (100 for fewer than two entries).
  int Balance() const;

  int KeyOfText(const char* text, bool ignoreCase) const;
  int KeyOfPoint(float x, float y, float z) const;
  int KeyOfPointD(double x, double y, double z) const;
  template <class Record>
  int KeyOfPointD(const Record& r) const {
    return KeyOfPointD(r.x, r.y, r.z);
  }

  // The walk along one key's chain: First(key), then Next(position) until -1.
  int First(int key) const { return buckets[key & bucketMask & accessMask]; }
  int Next(int position) const { return chain[position & accessMask]; }
  bool IsAllocated() const { return accessMask != 0; }

  int32_t* buckets = &cHashEmpty;
  int32_t* chain = &cHashEmpty;
  int32_t bucketCount = 1;
  int32_t chainSize = 0;
  int32_t chainStep = 1024;
  int32_t bucketMask = 0;
  int32_t accessMask = 0;
};

template <class T>
class cList {
 public:
  explicit constexpr cList(int growStep = 32) : growStep(growStep) {}
  cList(const cList& other) : growStep(other.growStep) { *this = other; }
  ~cList() { Free(); }

  void Free() {
    FreeBlock(items);
    items = nullptr;
    FreeHash();
    count = 0;
    capacity = 0;
  }
  void Release() { Free(); }
  void Clear() { count = 0; }
  void ClearAndRelease() {
    Clear();
    Free();
  }

  void Reserve(int n) {
    if (n < capacity) return;
    int64_t next = static_cast<int64_t>(n) + growStep + (items ? capacity / 2 : 0);
    Resize(next > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int>(next));
  }

  void Resize(int n) {
    if (n <= 0) {
      Free();
      return;
    }
    if (n == capacity) return;
    // A buffer whose byte size does not fit in 32 bits is refused like a failed allocation.
    if (static_cast<uint64_t>(n) * sizeof(T) > 0xFFFFFFFFull) return;
    T* block = new (std::nothrow) T[n];
    if (!block) return;
    if (count > n) count = n;
    for (int i = 0; i < count; ++i) block[i] = items[i];
    FreeBlock(items);
    items = block;
    capacity = n;
  }

  // Resize for a list about to be filled in place (n > count): the elements move as bytes and the new
  // slots keep whatever bytes the heap gives, which spares writing every slot of a large block twice.
  // Only for element types that any bytes make a value of and that need no destruction.
  void ResizeForFill(int n)
    requires std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>
  {
    if (n <= count || n == capacity) return;
    if (static_cast<uint64_t>(n) * sizeof(T) > 0xFFFFFFFFull) return;
    T* block = static_cast<T*>(::operator new[](static_cast<size_t>(n) * sizeof(T), std::nothrow));
    if (!block) return;
    if (count > 0) std::memcpy(static_cast<void*>(block), items, static_cast<size_t>(count) * sizeof(T));
    FreeBlock(items);
    items = block;
    capacity = n;
  }

  // Appends n copies; returns the position of the last element.
  int Add(const T& element, int n = 1) {
    if (n <= 0) return count - 1;
    if (Inside(element)) {
      T copy(element);
      return Add(copy, n);
    }
    Reserve(count + n);
    if (capacity < count + n) return -1;
    for (int i = 0; i < n; ++i) items[count++] = element;
    return count - 1;
  }

  // Inserts n copies at a position clamped to 0..count; returns the position of the last copy, -1 for n < 1.
  int Insert(int position, const T& element, int n = 1) {
    if (n < 1) return -1;
    if (Inside(element)) {
      T copy(element);
      return Insert(position, copy, n);
    }
    if (position < 0) position = 0;
    if (position > count) position = count;
    Reserve(count + n);
    if (capacity < count + n) return -1;
    for (int i = count - 1; i >= position; --i) items[i + n] = items[i];
    count += n;
    for (int i = 0; i < n; ++i) items[position + i] = element;
    return position + n - 1;
  }

  // Removes n elements from a position; an invalid range changes nothing.
  void RemoveAt(int position, int n = 1) {
    if (position < 0 || n <= 0 || static_cast<int64_t>(position) + n > count) return;
    count -= n;
    for (int i = position; i < count; ++i) items[i] = items[i + n];
  }

  cList& operator=(const cList& other) {
    if (&other == this) return *this;
    Free();
    growStep = other.growStep;
    if (other.capacity) {
      items = new (std::nothrow) T[other.capacity];
      if (!items) return *this;
    }
    count = other.count;
    capacity = other.capacity;
    for (int i = 0; i < count; ++i) items[i] = other.items[i];
    return *this;
  }

  // 0 <= i < count; another index is reported and answers element 0 (a blank element when empty).
  T& operator[](int i) {
    if (MV_ASSERT(i >= 0 && i < count)) return items[i];
    return count > 0 ? items[0] : Fallback();
  }
  const T& operator[](int i) const { return const_cast<cList*>(this)->operator[](i); }

  int Count() const { return count; }
  bool IsEmpty() const { return count == 0; }
  T* begin() { return items; }
  T* end() { return items + count; }
  const T* begin() const { return items; }
  const T* end() const { return items + count; }

  // ---- Bit sets (lists of ints) ----
  void SetBit(int i, bool on)
    requires std::is_same_v<T, int32_t>
  {
    if (i < 0) return;
    int w = i / 32 + 1;
    if (count < w) {
      Reserve(w);
      if (capacity < w) return;
      while (count < w) items[count++] = 0;
    }
    uint32_t word = static_cast<uint32_t>(items[w - 1]);
    uint32_t bit = 1u << (i % 32);
    word = on ? word | bit : word & ~bit;
    items[w - 1] = static_cast<int32_t>(word);
  }
  bool GetBit(int i) const
    requires std::is_same_v<T, int32_t>
  {
    if (i < 0 || i / 32 >= count) return false;
    return (static_cast<uint32_t>(items[i / 32]) >> (i % 32)) & 1u;
  }

  // ---- Byte buffers ----
  // Frees the list, then holds a copy of the n bytes (nothing is allocated for n <= 0 or no bytes).
  void Assign(const byte* bytes, int n)
    requires std::is_same_v<T, byte>
  {
    Free();
    if (!bytes || n <= 0) return;
    items = new (std::nothrow) byte[n];
    if (!items) return;
    std::memcpy(items, bytes, static_cast<size_t>(n));
    count = capacity = n;
  }
  // Takes a block from new byte[] as the buffer, without copying.
  void Adopt(byte* block, int n)
    requires std::is_same_v<T, byte>
  {
    Free();
    if (!block) return;
    if (n <= 0) {
      delete[] block;
      return;
    }
    items = block;
    count = capacity = n;
  }
  // Inserts n bytes at a position clamped to 0..count.
  void InsertBytes(int position, const byte* bytes, int n)
    requires std::is_same_v<T, byte>
  {
    if (!bytes || n <= 0) return;
    if (position < 0) position = 0;
    if (position > count) position = count;
    Reserve(count + n);
    if (capacity < count + n) return;
    std::memmove(items + position + n, items + position, static_cast<size_t>(count - position));
    std::memcpy(items + position, bytes, static_cast<size_t>(n));
    count += n;
  }

  // ---- Name tables (lists of cStr) ----
  // Position of an element equal to the name, or -1. With an index the walk meets later positions first;
  // without one the lowest position wins.
  int IndexOf(const char* name, bool ignoreCase) const
    requires std::is_same_v<T, cStr>;
  // Builds the index over every element, with the case rule later lookups must use.
  void BuildHash(bool ignoreCase)
    requires std::is_same_v<T, cStr>;

  int32_t count = 0;
  int32_t capacity = 0;
  int32_t growStep;
  T* items = nullptr;
  cHashIndex* hashIndex = nullptr;
  bool hashIgnoresCase = false;  // the case rule the index was built with

 private:
  bool Inside(const T& element) const { return items && &element >= items && &element < items + capacity; }
  // Blocks of elements that need no destruction go straight back to the array deallocation function, as
  // those from ResizeForFill must; it is also what deleting an array of such elements does.
  static void FreeBlock(T* block) {
    if constexpr (std::is_trivially_destructible_v<T>)
      ::operator delete[](static_cast<void*>(block));
    else
      delete[] block;
  }
  void FreeHash() {
    delete hashIndex;
    hashIndex = nullptr;
  }
  static T& Fallback() {
    static thread_local T blank;
    blank = T();
    return blank;
  }
};

bool cStrEqual(const char* a, const char* b);
bool cStrEqualNoCase(const char* a, const char* b);

template <class T>
int cList<T>::IndexOf(const char* name, bool ignoreCase) const
  requires std::is_same_v<T, cStr>
{
  if (!name) return -1;
  auto same = [&](int i) {
    return ignoreCase ? cStrEqualNoCase(items[i].c_str(), name) : cStrEqual(items[i].c_str(), name);
  };
  if (hashIndex && hashIndex->IsAllocated() && hashIgnoresCase == ignoreCase) {
    for (int p = hashIndex->First(hashIndex->KeyOfText(name, ignoreCase)); p != -1; p = hashIndex->Next(p))
      if (p >= 0 && p < count && same(p)) return p;
    return -1;
  }
  for (int i = 0; i < count; ++i)
    if (same(i)) return i;
  return -1;
}

template <class T>
void cList<T>::BuildHash(bool ignoreCase)
  requires std::is_same_v<T, cStr>
{
  int p = 1;
  while (p < count) p *= 2;
  if (4 * count < 3 * p) p /= 2;
  int size = p / 2 > 1024 ? p / 2 : 1024;
  FreeHash();
  hashIndex = new (std::nothrow) cHashIndex();
  if (!hashIndex) return;
  hashIndex->Init(size, size);
  hashIgnoresCase = ignoreCase;
  for (int i = 0; i < count; ++i) hashIndex->Link(hashIndex->KeyOfText(items[i].c_str(), ignoreCase), i);
}

}  // namespace comms
