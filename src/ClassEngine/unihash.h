// UniHash: chained hash lists, the multimap of the mesh-processing code (vertices by position, edges by
// vertex pair, faces by vertex triple, ...).
//
// A fixed array of N bucket heads, each heading a singly linked chain of elements. One key may occur any
// number of times; entries are found by key, by the n-th occurrence of a key (counted from 0 in chain
// order), or by a stable element index. Elements come from blocks of B and return to a free list, so adding
// and removing entries costs no heap traffic and each element keeps its integer index:
//   index = block number * B + position in the block while the element is in use,
//   ~index (a negative number) while it is free.
// Fresh elements are handed out in increasing index order; a removed element is the next one reused.
//
// Key types supply `uint32_t KeyValue() const` (the bucket is KeyValue() % N; arithmetic wraps modulo 2^32)
// and `operator==`. Find, Count, Remove, Replace, AddUnique and RemoveValue compare keys with ==; cursors
// (FindFirst / Next / NextIndex) match on the 32-bit key value, so different keys with the same key value
// are visited together.
//
// Elements are plain records: keys and values are constructed when their block is allocated, assigned when
// an entry is added, and never destroyed (the types must be trivially destructible; a value that owns memory
// is emptied by its user first). Every value address handed out stays valid until its entry is removed or
// the table cleared.
//
// Damaged chains: a chain that points back to itself, or runs longer than there are elements (a cycle), is
// reported as "el!=el->next" and every walk ends there instead of looping; Add cuts the chain at that point
// and links the new entry after it.
//
// Each bucket also keeps its tail, so Add links a new entry without walking the chain. Add walks the chain
// as before only when the tail or the head shows damage (a tail that is free or has a successor, a head that
// points at itself); a cycle made inside a chain is reported by the next walk that meets it.
//
// Key index (the `Indexed` variant): a table whose chains hold many keys each (a few buckets for millions of
// entries) can keep a side index that is not part of the table's form: every element also sits in a short
// list of the elements whose key values share their low bits (a power-of-two number of lists, at least as
// many as element slots), in chain order, and knows its predecessor in its chain. Walks of one key (Find,
// Count, Remove, the key cursor, ChainNext) then follow the short list and unlinking needs no walk; the
// chains, their order, the element indices and the free list are exactly what the plain table has after the
// same operations. An indexed table's chains are changed only through its own operations. The index is made
// by the first walk of one key (from the chains) and kept up from then on until the table is emptied, so a
// table only filled (a document load) costs what a plain one costs.
//
// Save form (little-endian; single-number keys with plain values of V bytes):
//   offset 0: n, the number of entries (32-bit)
//   offset 4: n records {key: 32-bit; value: V bytes}, in whole-table cursor order
// Load checks the count against the bytes it is given before it touches the table.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "ClassEngine/DynArray.h"
#include "platform/win/Assert.h"

// Keys of 1 to 4 unsigned 32-bit numbers: key value k1 + k2 * M2 + k3 * M3 + k4 * M4; equal when every number
// is equal. The default multipliers are 123761, 1971 and 98641; one three-number table uses 12361 and 17217.
struct UniKey1 {
  static constexpr int kNumbers = 1;
  uint32_t k1 = 0;
  UniKey1() = default;
  UniKey1(uint32_t a) : k1(a) {}
  uint32_t KeyValue() const { return k1; }
  bool operator==(const UniKey1&) const = default;
};

template <uint32_t M2 = 123761>
struct UniKey2 {
  static constexpr int kNumbers = 2;
  uint32_t k1 = 0, k2 = 0;
  UniKey2() = default;
  UniKey2(uint32_t a, uint32_t b) : k1(a), k2(b) {}
  uint32_t KeyValue() const { return k1 + k2 * M2; }
  bool operator==(const UniKey2&) const = default;
};

template <uint32_t M2 = 123761, uint32_t M3 = 1971>
struct UniKey3 {
  static constexpr int kNumbers = 3;
  uint32_t k1 = 0, k2 = 0, k3 = 0;
  UniKey3() = default;
  UniKey3(uint32_t a, uint32_t b, uint32_t c) : k1(a), k2(b), k3(c) {}
  uint32_t KeyValue() const { return k1 + k2 * M2 + k3 * M3; }
  bool operator==(const UniKey3&) const = default;
};

template <uint32_t M2 = 123761, uint32_t M3 = 1971, uint32_t M4 = 98641>
struct UniKey4 {
  static constexpr int kNumbers = 4;
  uint32_t k1 = 0, k2 = 0, k3 = 0, k4 = 0;
  UniKey4() = default;
  UniKey4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) : k1(a), k2(b), k3(c), k4(d) {}
  uint32_t KeyValue() const { return k1 + k2 * M2 + k3 * M3 + k4 * M4; }
  bool operator==(const UniKey4&) const = default;
};

// A 2D point with three tags: key value = bits of x XOR bits of y; equal when both coordinates compare equal
// as floats (a NaN never matches) and the tags are equal.
struct UniKeyXY {
  static constexpr int kNumbers = 0;
  float x = 0, y = 0;
  uint32_t a = 0, b = 0;
  uint8_t c = 0;
  UniKeyXY() = default;
  UniKeyXY(float px, float py, uint32_t pa, uint32_t pb, uint8_t pc) : x(px), y(py), a(pa), b(pb), c(pc) {}
  uint32_t KeyValue() const { return std::bit_cast<uint32_t>(x) ^ std::bit_cast<uint32_t>(y); }
  bool operator==(const UniKeyXY& o) const { return x == o.x && y == o.y && a == o.a && b == o.b && c == o.c; }
};

// An id with a 3D point: key value = id; equal when the ids are equal and the squared distance of the points
// is below 1e-6.
struct UniKeyIdXYZ {
  static constexpr int kNumbers = 0;
  uint32_t id = 0;
  float x = 0, y = 0, z = 0;
  UniKeyIdXYZ() = default;
  UniKeyIdXYZ(uint32_t pid, float px, float py, float pz) : id(pid), x(px), y(py), z(pz) {}
  uint32_t KeyValue() const { return id; }
  bool operator==(const UniKeyIdXYZ& o) const {
    float dx = x - o.x, dy = y - o.y, dz = z - o.z;
    return id == o.id && dx * dx + dy * dy + dz * dz < 1e-6f;
  }
};

template <class Key, class Value>
struct UniHashElement {
  Key key;
  Value value;
  UniHashElement* next;
  int32_t index;  // >= 0 in use, the complement of the index while free
};

// Position of a walk: {element, whole-table flag, bucket}. A whole-table walk (FindAll) visits buckets 0 to
// N - 1, each chain from head to tail; a key walk (FindFirst) follows one chain. `steps` bounds the walk.
template <class Element>
struct UniHashCursor {
  Element* element = nullptr;
  uint8_t all = 0;
  int32_t bucket = 0;
  int32_t steps = 0;
};

template <class Key, class Value, int N, int B = 64, bool Indexed = false>
class UniHash {
  static_assert(N > 0 && B > 0, "bucket and block counts must be positive");
  static_assert(std::is_trivially_destructible_v<Key> && std::is_trivially_destructible_v<Value>,
                "elements are plain records: blocks are released without destructors");

 public:
  using KeyType = Key;
  using ValueType = Value;
  using Element = UniHashElement<Key, Value>;
  using Cursor = UniHashCursor<Element>;
  static constexpr int kBuckets = N;
  static constexpr int kBlockSize = B;

  // The bucket arrays are made by the first entry: a model holds a dozen tables of 48k buckets, most of them
  // never filled, and zeroing them all for every model made was most of the cost of an empty one.
  UniHash() : table_(EmptyBuckets()), tails_(EmptyBuckets()) {}
  ~UniHash() {
    Clear();
    blocks.Free();
    freeList.Free();
    if (table_ != EmptyBuckets()) {
      delete[] table_;
      delete[] tails_;
    }
    FreeIndex();
  }
  UniHash(const UniHash&) = delete;
  UniHash& operator=(const UniHash&) = delete;

  // Takes a free element (allocating a block of B when none is left) and marks it in use; key, value and
  // next are the caller's to set. Null only when the 32-bit index space is used up.
  Element* NewElement() {
    for (;;) {
      if (freeList.GetAmount() == 0 && !AllocateBlock()) return nullptr;
      Element* el = freeList.Values[--freeList.NValues];
      el->index = ~el->index;
      if (el->index >= 0) {
        el->next = nullptr;
        return el;
      }
      // An element on the free list that is in use: it stays where it is and is not handed out twice.
      el->index = ~el->index;
      Report("fv->index>=0", 47);
    }
  }

  // Always adds a new entry, at the end of the key's chain.
  Value* Add(const Key& key, const Value& value) {
    Element* el = NewElement();
    if (!el) return nullptr;
    MakeBuckets();
    el->value = value;
    el->key = key;
    el->next = nullptr;
    const uint32_t b = Bucket(key);
    Element** head = &table_[b];
    Element* last = *head;
    Element* tail = tails_[b];
    Element* before = nullptr;
    if (!last) {
      *head = el;
    } else if (Indexed || (tail && tail->next == nullptr && tail->index >= 0 && last->next != last)) {
      // (An indexed table's tail is always right: its chains change only through its own operations.)
      tail->next = el;
      before = tail;
    } else {
      if (last->next == last) {
        Report("el!=el->next", 343);
      } else {
        int64_t budget = Capacity();
        while (Element* after = Follow(last, budget, 345)) last = after;
      }
      last->next = el;
      before = last;
    }
    tails_[b] = el;
    if constexpr (Indexed)
      if (keySlots_) IndexAppend(el, before);
    return &el->value;
  }

  // The value of the n-th entry (from 0, in chain order) whose key equals the key; when there are fewer,
  // Add (key, default value) when `add` is set, null otherwise.
  Value* Find(const Key& key, int32_t n = 0, bool add = false) {
    if constexpr (Indexed) {
      for (Element* el = KeyHead(key); el; el = KeyNext(el))
        if (el->key == key && n-- == 0) return &el->value;
    } else {
      int64_t budget = Capacity();
      for (Element* el = table_[Bucket(key)]; el; el = Follow(el, budget, 345))
        if (el->key == key && n-- == 0) return &el->value;
    }
    return add ? Add(key, defaultValue) : nullptr;
  }

  // The values of the first `max` entries whose key equals the key (in chain order, as Find (key, 0),
  // Find (key, 1), ... give them) in one walk; answers how many were found.
  int32_t FindValues(const Key& key, Value** out, int32_t max) {
    int32_t found = 0;
    int64_t budget = Capacity();
    if (max <= 0) return 0;
    if constexpr (Indexed) {
      for (Element* el = KeyHead(key); el; el = KeyNext(el))
        if (el->key == key && (out[found++] = &el->value, found == max)) break;
      return found;
    }
    for (Element* el = table_[Bucket(key)]; el; el = Follow(el, budget, 345))
      if (el->key == key && (out[found++] = &el->value, found == max)) break;
    return found;
  }

  int32_t Count(const Key& key) {
    int32_t count = 0;
    int64_t budget = Capacity();
    if constexpr (Indexed) {
      for (Element* el = KeyHead(key); el; el = KeyNext(el))
        if (el->key == key) ++count;
      return count;
    }
    for (Element* el = table_[Bucket(key)]; el; el = Follow(el, budget, 345))
      if (el->key == key) ++count;
    return count;
  }

  // Stores the value into the first entry with an equal key, or adds an entry when there is none.
  Value* Replace(const Key& key, const Value& value) {
    if (Value* v = Find(key, 0, false)) {
      *v = value;
      return v;
    }
    return Add(key, value);
  }

  // The entry with an equal key and an equal value (rewritten with them), or a new entry.
  Value* AddUnique(const Key& key, const Value& value) {
    if constexpr (Indexed) {
      for (Element* el = KeyHead(key); el; el = KeyNext(el)) {
        if (el->key == key && el->value == value) {
          el->key = key;
          el->value = value;
          return &el->value;
        }
      }
      return Add(key, value);
    }
    int64_t budget = Capacity();
    for (Element* el = table_[Bucket(key)]; el; el = Follow(el, budget, 345)) {
      if (el->key == key && el->value == value) {
        el->key = key;
        el->value = value;
        return &el->value;
      }
    }
    return Add(key, value);
  }

  // Removes entries with an equal key: n > 0 only the (n+1)-th, n = 0 the first, n < 0 all of them.
  // Answers whether anything was removed.
  bool Remove(const Key& key, int32_t n = 0) {
    return RemoveWhere(key, n, [&](const Element* el) { return el->key == key; });
  }

  // Removes the first entry with an equal key and an equal value.
  bool RemoveValue(const Key& key, const Value& value) {
    return RemoveWhere(key, 0, [&](const Element* el) { return el->key == key && el->value == value; });
  }

  // Starts a key walk at the first element of the key's chain whose key value equals the key's.
  void FindFirst(const Key& key, Cursor& cursor) {
    uint32_t kv = key.KeyValue();
    int64_t budget = Capacity();
    Element* el;
    if constexpr (Indexed) {
      el = KeyHead(key);
      while (el && el->key.KeyValue() != kv) el = KeyNext(el);
    } else {
      el = table_[Bucket(key)];
      while (el && el->key.KeyValue() != kv) el = Follow(el, budget, 345);
    }
    cursor.element = el;
    cursor.all = 0;
    cursor.steps = 0;
  }

  // Starts a walk over the whole table.
  void FindAll(Cursor& cursor) {
    cursor.element = table_[0];
    cursor.all = 1;
    cursor.bucket = 0;
    cursor.steps = 0;
  }

  // The next value (null at the end) / the next element's index (-1 at the end).
  Value* Next(Cursor& cursor) {
    Element* el = Step(cursor);
    return el ? &el->value : nullptr;
  }
  int32_t NextIndex(Cursor& cursor) {
    Element* el = Step(cursor);
    return el ? el->index : -1;
  }

  // Access by element index; null when that element is free. An index outside the allocated blocks is
  // reported by the block array's range check and answers null.
  Element* GetElement(int32_t index) {
    int32_t block = index < 0 ? -1 : index / B;
    if (block < 0 || block >= blocks.GetAmount()) {
      (void)blocks.At(block);
      return nullptr;
    }
    Element* el = blocks.Values[block] + index % B;
    return el->index >= 0 ? el : nullptr;
  }
  Value* GetValue(int32_t index) {
    Element* el = GetElement(index);
    return el ? &el->value : nullptr;
  }

  // The element after `el` in the walk of its key: the next element of its chain (plain table, whatever its
  // key) or the next of its short list with the same key value (indexed table); null at the end. Entries
  // added meanwhile are met too.
  Element* ChainNext(const Element* el) const {
    if constexpr (Indexed)
      return KeyNext(el);
    else
      return el->next;
  }

  // Indexed tables: calls fn (element index) for every entry whose key value is `keyValue`, in chain order,
  // reading only the index (no element).
  template <class Fn>
  void ForEachIndexOfKeyValue(uint32_t keyValue, Fn&& fn) {
    static_assert(Indexed, "only an indexed table lists the entries of a key value by itself");
    EnsureIndex();
    if (!keySlots_) return;
    for (int32_t i = ends_[KeySlot(keyValue)].head; i >= 0; i = links_[i].next)
      if (uint32_t(links_[i].key) == keyValue) fn(i);
  }

  // Indexed tables: asks the processor ahead of time for what a walk of the key reads, so a caller that
  // knows its coming keys does not wait on each scattered lookup in turn. Stage 0 asks for the key's index
  // slot; stage 1 (the slot asked for earlier) for the first index link and element of the key's list.
  // Reads nothing that changes the table and builds no index; any answer is only a hint.
  void PrefetchKey(const Key& key, int stage) const {
    static_assert(Indexed, "only an indexed table has a slot per key value");
    if (!keySlots_) return;
    const uint32_t kv = key.KeyValue();
    const auto* slot = &ends_[KeySlot(kv)];
    if (stage == 0) {
      __builtin_prefetch(slot);
      return;
    }
    const int32_t i = slot->head;
    if (i < 0 || i >= GetCapacity()) return;
    __builtin_prefetch(&links_[i]);
    __builtin_prefetch(At(i));
  }

  // Number of element slots allocated (blocks * B); indices run below it.
  int32_t GetCapacity() const { return blocks.GetAmount() * B; }

  // Releases every block and empties the table; the next entry allocates a new block.
  void Clear() {
    for (int32_t i = 0; i < blocks.GetAmount(); ++i) ::operator delete(static_cast<void*>(blocks.Values[i]));
    blocks.NValues = 0;
    freeList.NValues = 0;
    if (table_ != EmptyBuckets())
      for (int i = 0; i < N; ++i) table_[i] = tails_[i] = nullptr;
    FreeIndex();
  }

  // Empties the table but keeps the blocks: new entries get the indices 0, 1, 2, ... again.
  void Reset() {
    freeList.NValues = 0;
    freeList.Reserve(GetCapacity());
    for (int32_t b = blocks.GetAmount() - 1; b >= 0; --b) {
      for (int j = B - 1; j >= 0; --j) {
        Element* el = blocks.Values[b] + j;
        if (el->index >= 0) el->index = ~el->index;
        el->next = nullptr;
        freeList.Add(el);
      }
    }
    if (table_ != EmptyBuckets())
      for (int i = 0; i < N; ++i) table_[i] = tails_[i] = nullptr;
    if constexpr (Indexed) FreeIndex();
  }

  // Writes the save form into `out` (replacing its content); answers its size in bytes, -1 (and `out`
  // empty) for a table too large for the form.
  int32_t Save(std::vector<uint8_t>& out) {
    static_assert(Key::kNumbers == 1 && std::is_trivially_copyable_v<Value>,
                  "the save form holds single-number keys and plain values");
    static_assert(std::endian::native == std::endian::little, "values are stored as laid out in memory");
    constexpr int64_t kRecord = 4 + int64_t(sizeof(Value));
    out.clear();
    int64_t n = 0;
    Cursor c;
    FindAll(c);
    while (Step(c)) ++n;
    if (4 + n * kRecord > INT32_MAX) return -1;
    out.resize(size_t(4 + n * kRecord));
    uint8_t* p = out.data();
    PutU32(p, uint32_t(n));
    p += 4;
    FindAll(c);
    while (Element* el = Step(c)) {
      PutU32(p, el->key.k1);
      std::memcpy(p + 4, &el->value, sizeof(Value));
      p += kRecord;
    }
    return int32_t(out.size());
  }

  // Reads the save form from `size` bytes at `data`, with values of `valueSize` bytes (0: the value type's
  // size; fewer bytes fill the start of a default-constructed value). Answers the bytes read, 4 + n * (4 + V).
  // Bad input (fewer than 4 bytes, a count the bytes do not hold, a value size the value type cannot take)
  // answers -1 and leaves the table as it was. Otherwise the table is cleared first and the entries get the
  // indices 0 .. n - 1 in stored order, each chain in its saved order.
  int32_t Load(const uint8_t* data, int32_t size, int32_t valueSize = 0) {
    static_assert(Key::kNumbers == 1 && std::is_trivially_copyable_v<Value>,
                  "the save form holds single-number keys and plain values");
    static_assert(std::endian::native == std::endian::little, "values are stored as laid out in memory");
    int64_t v = valueSize == 0 ? int64_t(sizeof(Value)) : valueSize;
    if (!data || size < 4 || v < 0 || v > int64_t(sizeof(Value))) return -1;
    uint32_t n = GetU32(data);
    int64_t total = 4 + int64_t(n) * (4 + v);
    if (total > size) return -1;
    Clear();
    if (n > 0) {
      MakeBuckets();
      std::vector<Element*> tails(N, nullptr);
      const uint8_t* p = data + 4;
      for (uint32_t i = 0; i < n; ++i, p += 4 + v) {
        Element* el = NewElement();
        if (!el) break;
        el->key = Key(GetU32(p));
        el->value = Value();
        std::memcpy(static_cast<void*>(&el->value), p + 4, size_t(v));
        el->next = nullptr;
        uint32_t b = el->key.KeyValue() % uint32_t(N);
        if (tails[b])
          tails[b]->next = el;
        else
          table_[b] = el;
        if constexpr (Indexed)
          if (keySlots_) IndexAppend(el, tails[b]);
        tails[b] = el;
      }
      for (int i = 0; i < N; ++i) tails_[i] = tails[i];
    }
    return int32_t(total);
  }

  DynArray<Element*, 15> blocks;    // element blocks in allocation order; owned
  DynArray<Element*, 15> freeList;  // free elements, a stack (the last one goes out first)
  Value defaultValue{};             // what Find (..., add) stores for a missing key

 private:
  static uint32_t Bucket(const Key& key) { return key.KeyValue() % uint32_t(N); }
  int64_t Capacity() const { return int64_t(blocks.GetAmount()) * B; }

  static void Report(const char* expression, int line) {
    platform::ReportAssertion(expression, "tarvos2/mesh/unihash", line);
  }

  static void PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
  }
  static uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }

  // The element after `el` in its chain; null at the end, and null (reported) when the chain points back to
  // `el` or has run through more elements than exist.
  Element* Follow(const Element* el, int64_t& budget, int line) const {
    Element* after = el->next;
    if (after && (after == el || --budget < 0)) {
      Report("el!=el->next", line);
      return nullptr;
    }
    return after;
  }

  bool AllocateBlock() {
    if (blocks.GetAmount() >= INT32_MAX / B) return false;
    Element* block = static_cast<Element*>(::operator new(sizeof(Element) * size_t(B)));
    int32_t base = blocks.GetAmount() * B;
    for (int j = 0; j < B; ++j) new (block + j) Element{Key(), Value(), nullptr, ~(base + j)};
    blocks.Add(block);
    freeList.Reserve(freeList.GetAmount() + B);
    for (int j = B - 1; j >= 0; --j) freeList.Add(block + j);
    if constexpr (Indexed)
      if (keySlots_) GrowIndex();
    return true;
  }

  void Release(Element* el) {
    el->index = ~el->index;
    el->next = nullptr;
    freeList.Add(el);
  }

  template <class Match>
  bool RemoveWhere(const Key& key, int32_t n, Match match) {
    if constexpr (Indexed) return RemoveIndexed(key, n, match);
    bool removed = false;
    int64_t budget = Capacity();
    const uint32_t b = Bucket(key);
    Element** link = &table_[b];
    Element* el = *link;
    Element* prev = nullptr;
    while (el) {
      Element* after = Follow(el, budget, 345);
      if (match(el)) {
        if (n > 0) {
          --n;
        } else {
          *link = after;
          if (tails_[b] == el) tails_[b] = prev;
          Release(el);
          removed = true;
          if (n == 0) return true;
          el = after;
          continue;
        }
      }
      link = &el->next;
      prev = el;
      el = after;
    }
    return removed;
  }

  Element* Step(Cursor& c) {
    if (c.all) {
      while (!c.element) {
        if (c.bucket >= N - 1) {
          c.bucket = N;
          return nullptr;
        }
        c.element = table_[++c.bucket];
      }
      Element* el = c.element;
      c.element = CursorFollow(c, el);
      return el;
    }
    Element* el = c.element;
    if (!el) return nullptr;
    uint32_t kv = el->key.KeyValue();
    if constexpr (Indexed) {
      Element* after = KeyNext(el);
      while (after && after->key.KeyValue() != kv) after = KeyNext(after);
      c.element = after;
      return el;
    }
    Element* after = CursorFollow(c, el);
    while (after && after->key.KeyValue() != kv) after = CursorFollow(c, after);
    c.element = after;
    return el;
  }

  // A cursor's step along a chain; a damaged chain ends the whole walk.
  Element* CursorFollow(Cursor& c, const Element* el) {
    Element* after = el->next;
    if (after && (after == el || ++c.steps > Capacity())) {
      Report("el!=el->next", 345);
      c.bucket = N;
      c.all = 0;
      return nullptr;
    }
    return after;
  }

  // ---- key index (indexed tables only) ----
  Element* At(int32_t index) const { return blocks.Values[index / B] + index % B; }
  // The short list of a key value is its low bits: consecutive keys (face numbers) get consecutive lists.
  uint32_t KeySlot(uint32_t keyValue) const { return keyValue & (keySlots_ - 1); }
  // The first / next element of a short list with the same key value (other values are passed over by the
  // index alone, without reading their elements).
  Element* KeyHead(const Key& key) {
    EnsureIndex();
    if (!keySlots_) return nullptr;
    const int32_t kv = int32_t(key.KeyValue());
    int32_t i = ends_[KeySlot(uint32_t(kv))].head;
    while (i >= 0 && links_[i].key != kv) i = links_[i].next;
    return i >= 0 ? At(i) : nullptr;
  }
  Element* KeyNext(const Element* el) const {
    const int32_t kv = links_[el->index].key;
    int32_t i = links_[el->index].next;
    while (i >= 0 && links_[i].key != kv) i = links_[i].next;
    return i >= 0 ? At(i) : nullptr;
  }

  // Links a newly chained element (after `before`, null at the head) into its short list, at the end.
  void IndexAppend(Element* el, const Element* before) {
    const int32_t i = el->index;
    links_[i].prev = before ? before->index : -1;
    links_[i].next = -1;
    const uint32_t h = el->key.KeyValue();
    links_[i].key = int32_t(h);
    const uint32_t s = KeySlot(h);
    if (ends_[s].tail >= 0)
      links_[ends_[s].tail].next = i;
    else
      ends_[s].head = i;
    ends_[s].tail = i;
  }

  // The index is made by the first walk of one key after the table was filled, emptied or loaded (adds and
  // loads alone keep none): from the chains, each in order. Until then nothing is spent on it.
  void EnsureIndex() {
    if (keySlots_ || blocks.GetAmount() == 0) return;
    GrowIndex();
    for (int b = 0; b < N; ++b) {
      const Element* before = nullptr;
      for (Element* el = table_[b]; el; before = el, el = el->next) IndexAppend(el, before);
    }
  }

  // Makes room for every element slot; the short lists get at least as many heads as there are slots. When
  // their number grows each list is split by the next bits of its elements' key values, in list order, so
  // every new list keeps the chain order of its elements (and the chains themselves are not walked).
  void GrowIndex() {
    const int64_t cap = Capacity();
    if (cap > indexCap_) {
      // Grown by half again each time, so the copies stay linear in the number of elements.
      const int64_t grown = std::min<int64_t>(std::max<int64_t>(cap, indexCap_ + indexCap_ / 2), INT32_MAX);
      void* grownLinks = std::realloc(static_cast<void*>(links_), sizeof(IndexLink) * size_t(grown));
      links_ = static_cast<IndexLink*>(grownLinks);
      if (!links_) std::abort();
      indexCap_ = grown;
    }
    if (int64_t(keySlots_) >= cap) return;
    int bits = 10;
    while ((int64_t(1) << bits) < cap && bits < 30) ++bits;
    const uint32_t slots = uint32_t(1) << bits;
    auto* ends = static_cast<ListEnds*>(std::malloc(sizeof(ListEnds) * slots));
    if (!ends) std::abort();
    for (uint32_t i = 0; i < slots; ++i) ends[i] = ListEnds{-1, -1};
    for (uint32_t s = 0; s < keySlots_; ++s) {
      for (int32_t i = ends_[s].head; i >= 0;) {
        IndexLink& link = links_[i];
        const int32_t after = link.next;
        ListEnds& to = ends[uint32_t(link.key) & (slots - 1)];
        link.next = -1;
        if (to.tail >= 0)
          links_[to.tail].next = i;
        else
          to.head = i;
        to.tail = i;
        i = after;
      }
    }
    std::free(ends_);
    ends_ = ends;
    keySlots_ = slots;
  }

  void FreeIndex() {
    std::free(links_);
    std::free(ends_);
    links_ = nullptr;
    ends_ = nullptr;
    indexCap_ = 0;
    keySlots_ = 0;
  }

  // RemoveWhere through the short list: the same entries in the same order, each unlinked where it stands.
  template <class Match>
  bool RemoveIndexed(const Key& key, int32_t n, Match match) {
    EnsureIndex();
    if (!keySlots_) return false;
    bool removed = false;
    const uint32_t b = Bucket(key);
    const uint32_t kv = key.KeyValue();
    const uint32_t s = KeySlot(kv);
    int32_t before = -1;
    for (int32_t i = ends_[s].head; i >= 0;) {
      Element* el = At(i);
      const int32_t after = links_[i].next;
      if (uint32_t(links_[i].key) == kv && match(el)) {
        if (n > 0) {
          --n;
        } else {
          const int32_t p = links_[i].prev;
          Element* next = el->next;
          if (p >= 0)
            At(p)->next = next;
          else
            table_[b] = next;
          if (next) links_[next->index].prev = p;
          if (tails_[b] == el) tails_[b] = p >= 0 ? At(p) : nullptr;
          if (before >= 0)
            links_[before].next = after;
          else
            ends_[s].head = after;
          if (ends_[s].tail == i) ends_[s].tail = before;
          Release(el);
          removed = true;
          if (n == 0) return true;
          i = after;
          continue;
        }
      }
      before = i;
      i = after;
    }
    return removed;
  }

  // Shared by every empty table of this kind and never written: reads of an empty table find null chains.
  static Element** EmptyBuckets() {
    static Element* none[N] = {};
    return none;
  }
  void MakeBuckets() {
    if (table_ != EmptyBuckets()) return;
    table_ = new Element*[N]();
    tails_ = new Element*[N]();
  }

  Element** table_;  // N bucket heads
  Element** tails_;  // N bucket tails (null for an empty bucket); Add appends here
  // Key index: per element slot its chain predecessor, the next of its short list (-1 none) and its key value
  // (whose low bits are the short list), side by side; per short list its first and last element (-1 empty).
  // Plain buffers, so a table moves by its bytes.
  struct IndexLink {
    int32_t prev, next, key;
  };
  struct ListEnds {
    int32_t head, tail;
  };
  IndexLink* links_ = nullptr;
  ListEnds* ends_ = nullptr;
  int64_t indexCap_ = 0;  // element slots links_ holds
  uint32_t keySlots_ = 0;  // a power of two, or 0 before the first block
};
