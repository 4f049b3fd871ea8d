// UniHash: chained hash lists, the multimap of the mesh-processing code (vertices by position, edges by
// vertex pair, faces by vertex triple, ...).
//
// A fixed array of N bucket heads, each heading a singly linked chain of elements. One key may occur any
// number of times; entries are found by key, by the n-th occurrence of a key (counted from 0 in chain
// order), or by a stable element index. Elements live in the table's pool: pages of B elements cut from a
// few large chunks (Reserve sizes one from a known count; otherwise each new chunk holds half the pages
// there are), so a table of millions of entries makes a few dozen allocations, and removed elements return
// to a free list. An element's index is page number * B + position in the page; it is not stored: walks
// carry it, and an element's chain link says whether it is free.
// Fresh elements are handed out in increasing index order; a removed element is the next one reused. A slot
// is first written when it is handed out, so room reserved and never used costs no memory that is touched.
//
// Key types supply `uint32_t KeyValue() const` (the bucket is KeyValue() % N; arithmetic wraps modulo 2^32)
// and `operator==`. Find, Count, Remove, Replace, AddUnique and RemoveValue compare keys with ==; cursors
// (FindFirst / Next / NextIndex) match on the 32-bit key value, so different keys with the same key value
// are visited together.
//
// Elements are plain records: keys and values are constructed when their slot is first handed out, assigned
// when an entry is added, and never destroyed (the types must be trivially destructible; a value that owns memory
// is emptied by its user first). Every value address handed out stays valid until its entry is removed or
// the table cleared.
//
// Chains link elements by index (an element is its key, its value and one 32-bit link; the bucket heads
// and tails are indices too: no pointers, so a table moves by its bytes). Damaged chains: a link that points back to its own element or outside the
// table's slots, or a chain that runs longer than there are elements (a cycle), is reported as
// "el!=el->next" and every walk ends there instead of looping; Add cuts the chain at that point and links
// the new entry after it.
//
// Each bucket also keeps its tail, so Add links a new entry without walking the chain. Add walks the chain
// as before only when the tail or the head shows damage (a tail that is free or has a successor, a head that
// points at itself); a cycle made inside a chain is reported by the next walk that meets it.
//
// Key index (the `Indexed` variant): a table whose chains hold many keys each (a few buckets for millions of
// entries) can keep a side index that is not part of the table's form: per key value a list of its entries
// in chain order, found through an open-addressed table of key values, and per element its predecessor in
// its chain. Walks of one key (Find, Count, Remove, the key cursor, ChainNext) then follow the list and
// unlinking needs no walk; the chains, their order, the element indices and the free list are exactly what
// the plain table has after the same operations. The index costs 8 bytes per element slot and 8 per slot
// of key values (at most three quarters of them used). An indexed table's chains are changed only through
// its own operations. The index is made by the first walk of one key (from the chains) and kept up from
// then on until the table is emptied, so a table only filled (a document load) costs what a plain one costs.
//
// Run index (`Indexed` = kIndexRuns), for keys whose key values are small dense numbers (face numbers): a key
// value's entries in chain order fall into runs, stretches of a chain holding only its entries (one run per
// key value when each key's entries are added together). Per key value (the key value is the array position)
// its first run: the run's first element and its length, 5 bytes, and from the first removal on that
// element's chain predecessor, 4 more (only an unlinking reads it: a table filled and walked, as an opened
// model's, goes without; DropRunPredecessors frees them again); the runs after the first (entries added
// later, after other keys' entries) are records found through the slots of key values, as above. A walk
// of one key follows the chain inside each run and jumps from run to run; unlinking an entry needs its
// predecessor, which is the entry before it in its run or its run's stored one. Same chains, order,
// element indices and free list as the plain table. A key value beyond the element slots (a sparse key)
// gives the index up: the table then walks its chains as a plain one does.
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
#include <utility>
#include <vector>

#include "ClassEngine/DynArray.h"
#include "platform/win/Assert.h"
#include "platform/win/LargeMemory.h"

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

// An element is its key, its value and its chain link; its index is where it sits in the pool (page * B +
// position), never stored. The link is -1 at the end of a chain, the next element's index, or kFree while
// the element is not in use.
template <class Key, class Value>
struct UniHashElement {
  static constexpr int32_t kFree = INT32_MIN;
  Key key;
  Value value;
  int32_t next;  // the index of the next element of the chain, -1 at its end, kFree while free
};

// The element of a table of two-number keys (each below 2^24) and 32-bit values in [-2^23, 2^23), whose
// links stay below 2^24 - 2: 12 bytes where the plain element takes 16 (the edge table of a model of millions
// of faces holds tens of millions of them). Three little-endian 32-bit words hold
//   bits 0-23 the key's first number, 24-47 its second, 48-71 the value (two's complement, 24 bits),
//   72-95 the link + 2 (0 while the element is free, so kFree is -2; 1 at the end of a chain),
// so a key comparison is one masked 64-bit compare and a link one shift. The key, the value and the link
// are views of the whole element, each the same three words, read through a conversion and written through
// an assignment: code written for the plain element (`el->next = i`, `el->key == key`, `*value = v`, a
// value's address) reads the same. A view is not copied or assigned from another view (that would copy the
// whole element): read it into its number or key first. Whoever adds entries checks Fits first; writing a
// number that does not fit is reported and stores its low bits.
template <class Key>
union UniHashPackedElement {
  static_assert(Key::kNumbers == 2, "the packed element holds two-number keys");
  static constexpr int32_t kFree = -2;
  static constexpr uint32_t kNumberEnd = 1u << 24;  // key numbers below this
  static constexpr int32_t kValueMin = -(1 << 23), kValueEnd = 1 << 23;
  static constexpr int32_t kIndexEnd = (1 << 24) - 2;  // element indices (and so links) below this

  static bool Fits(const Key& key, int32_t value) {
    return ((key.k1 | key.k2) >> 24) == 0 && value >= kValueMin && value < kValueEnd;
  }

  // One number of the key (`el->key.k1` reads as the plain element's does).
  template <int Shift>
  struct NumberView {
    uint32_t w[3];
    NumberView(const NumberView&) = delete;
    NumberView& operator=(const NumberView&) = delete;
    operator uint32_t() const {
      uint64_t bits;
      std::memcpy(&bits, w, sizeof bits);
      return uint32_t(bits >> Shift) & 0xFFFFFF;
    }
  };
  union KeyView {
    uint32_t w[3];
    NumberView<0> k1;
    NumberView<24> k2;
    KeyView(const KeyView&) = delete;
    KeyView& operator=(const KeyView&) = delete;
    uint64_t Bits() const {
      uint64_t bits;
      std::memcpy(&bits, w, sizeof bits);
      return bits & 0xFFFFFFFFFFFFull;
    }
    operator Key() const { return Key(uint32_t(Bits()) & 0xFFFFFF, uint32_t(Bits() >> 24)); }
    uint32_t KeyValue() const { return Key(*this).KeyValue(); }
    bool operator==(const Key& key) const {
      return ((key.k1 | key.k2) >> 24) == 0 && Bits() == (uint64_t(key.k2) << 24 | key.k1);
    }
    KeyView& operator=(const Key& key) {
      if ((key.k1 | key.k2) >> 24) Report(__LINE__);
      w[0] = (key.k1 & 0xFFFFFF) | key.k2 << 24;
      w[1] = (w[1] & 0xFFFF0000u) | ((key.k2 >> 8) & 0xFFFF);
      return *this;
    }
  };
  struct ValueView {
    uint32_t w[3];
    ValueView(const ValueView&) = delete;
    ValueView& operator=(const ValueView&) = delete;
    operator int32_t() const { return int32_t(((w[1] >> 16) | (w[2] & 0xFF) << 16) << 8) >> 8; }
    ValueView& operator=(int32_t value) {
      if (value < kValueMin || value >= kValueEnd) Report(__LINE__);
      const uint32_t bits = uint32_t(value) & 0xFFFFFF;
      w[1] = (w[1] & 0xFFFF) | bits << 16;
      w[2] = (w[2] & 0xFFFFFF00u) | bits >> 16;
      return *this;
    }
  };
  struct NextView {
    uint32_t w[3];
    NextView(const NextView&) = delete;
    NextView& operator=(const NextView&) = delete;
    operator int32_t() const { return int32_t(w[2] >> 8) - 2; }
    NextView& operator=(int32_t next) {
      if (next < kFree || next >= kIndexEnd) Report(__LINE__);
      w[2] = (w[2] & 0xFF) | uint32_t(next + 2) << 8;
      return *this;
    }
  };

  uint32_t words[3];
  KeyView key;
  ValueView value;
  NextView next;

  UniHashPackedElement(const Key& k, int32_t v, int32_t n) : words{} {
    key = k;
    value = v;
    next = n;
  }

 private:
  static void Report(int line) { platform::ReportAssertion("number fits the packed element", "unihash", line); }
};

// Position of a walk: {element, its index, whole-table flag, bucket}. A whole-table walk (FindAll) visits
// buckets 0 to N - 1, each chain from head to tail; a key walk (FindFirst) follows one chain. `steps` bounds
// the walk. `element` and `index` name the element the walk gives next (null and -1 at the end).
template <class Element>
struct UniHashCursor {
  Element* element = nullptr;
  int32_t index = -1;
  uint8_t all = 0;
  int32_t bucket = 0;
  int32_t steps = 0;
  // Run-indexed tables: the entries left in the first run after `index` (-1 unknown) while the table has not
  // changed since `epoch`; `bucket` then tells whether more runs follow.
  int32_t left = -1;
  uint32_t epoch = 0;
};

// The free elements of a table: the released ones, a stack of element indices (the last one released goes
// out first), and the slots past the high-water mark, which never held an entry and are not touched until
// they are handed out (in increasing index order, after every released one).
struct UniHashFreeList {
  DynArray<int32_t, 15> released;
  int32_t untouched = 0;
  // Free element slots in all.
  int32_t GetAmount() const { return released.GetAmount() + untouched; }
  // Puts an element back for reuse: it is the next one handed out.
  void Add(int32_t index) { released.Add(index); }
};

// Kinds of key index (the `Indexed` parameter; false and true name the first two).
constexpr int kIndexNone = 0, kIndexLinks = 1, kIndexRuns = 2;

template <class Key, class Value, int N, int B = 64, int Indexed = kIndexNone,
          class ElementForm = UniHashElement<Key, Value>>
class UniHash {
  static_assert(N > 0 && B > 0, "bucket and block counts must be positive");
  static_assert(std::is_trivially_destructible_v<Key> && std::is_trivially_destructible_v<Value>,
                "elements are plain records: blocks are released without destructors");

 public:
  using KeyType = Key;
  using ValueType = Value;
  using Element = ElementForm;
  // What a value's address points at: the value itself, or (packed elements) a view of the element that
  // reads and writes the value's bits.
  using ValueSlot = std::remove_reference_t<decltype(std::declval<Element&>().value)>;
  using Cursor = UniHashCursor<Element>;
  static constexpr int kBuckets = N;
  static constexpr int kBlockSize = B;
  static constexpr int32_t kFree = Element::kFree;
  static constexpr bool kLinks = Indexed == kIndexLinks;
  static constexpr bool kRuns = Indexed == kIndexRuns;
  static_assert(Indexed >= kIndexNone && Indexed <= kIndexRuns, "unknown kind of key index");
  static_assert(alignof(Element) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "chunks come from plain operator new");

  // The bucket arrays are made by the first entry: a model holds a dozen tables of 48k buckets, most of them
  // never filled, and zeroing them all for every model made was most of the cost of an empty one.
  UniHash() : table_(EmptyBuckets()), tails_(EmptyBuckets()) {}
  ~UniHash() {
    Clear();
    blocks.Free();
    freeList.released.Free();
    chunks_.Free();
    chunkPages_.Free();
    if (table_ != EmptyBuckets()) {
      delete[] table_;
      delete[] tails_;
    }
    FreeIndex();
  }
  UniHash(const UniHash&) = delete;
  UniHash& operator=(const UniHash&) = delete;

  // Makes this table hold what `from` (a table of the same keys, values, buckets and pages in another element
  // form) holds, element for element: the same entries at the same indices, the same chains in the same order,
  // the same bucket tails, free list (in its order) and slots never handed out, so every walk and every later
  // add or removal goes as it would have gone in `from`. The pool is one chunk of as many pages. The key
  // index is not copied: the next walk of one key makes it from the chains (the same lists).
  template <class OtherForm>
  void CopyFrom(const UniHash<Key, Value, N, B, Indexed, OtherForm>& from) {
    Clear();
    if (from.Capacity() > 0 && !AddPages(from.Capacity() / B)) std::abort();
    freeList.untouched = from.freeList.untouched;
    const int32_t touched = GetCapacity() - freeList.untouched;
    for (int32_t i = 0; i < touched; ++i) {
      const auto* el = from.At(i);
      const int32_t next = el->next;
      new (At(i)) Element{Key(el->key), Value(el->value), next == from.kFree ? kFree : next};
    }
    freeList.released.Reserve(from.freeList.released.GetAmount());
    for (int32_t k = 0; k < from.freeList.released.GetAmount(); ++k)
      freeList.released.Add(from.freeList.released.Values[k]);
    if (from.table_ != from.EmptyBuckets()) {
      MakeBuckets();
      std::copy_n(from.table_, N, table_);
      std::copy_n(from.tails_, N, tails_);
    }
    defaultValue = from.defaultValue;
  }

  // Takes a free element (a released one first, else the next never used, adding pages when none is left)
  // and marks it in use; key, value and next are the caller's to set. Null only when the 32-bit index space
  // is used up.
  Element* NewElement() {
    const int32_t i = NewIndex();
    return i >= 0 ? At(i) : nullptr;
  }

  // Makes room for `entries` entries in all in one allocation, so a table filled from a known count does
  // not grow piece by piece. Slots never handed out are never touched (their pages cost nothing).
  void Reserve(int64_t entries) {
    const int64_t missing = std::min<int64_t>(entries, INT32_MAX) - Capacity();
    if (missing > 0) AddPages((missing + B - 1) / B);
  }

  // Indexed tables: makes the key index now, with slots for `keys` key values, so a table filled with a
  // known number of keys does not remake its slots as it grows. Nothing is done for a table without room for
  // entries (Reserve first) or with slots for as many keys already.
  void ReserveKeys(int64_t keys) {
    static_assert(Indexed, "only an indexed table has slots per key value");
    if (blocks.GetAmount() == 0) return;
    if constexpr (kRuns) {
      if (RunsLive() && keys > runKeys_) GrowRunKeys(std::min<int64_t>(keys, RunKeyLimit()));
      return;
    }
    EnsureIndex();
    keys = std::min<int64_t>(keys, INT32_MAX / 2);
    if ((keys + 1) * 4 > int64_t(listSlots_) * 3) MakeLists(keys);
  }

  // Always adds a new entry, at the end of the key's chain.
  ValueSlot* Add(const Key& key, const Value& value) {
    const int32_t i = NewIndex();
    if (i < 0) return nullptr;
    Element* el = At(i);
    MakeBuckets();
    el->value = value;
    el->key = key;
    el->next = -1;
    const uint32_t b = Bucket(key);
    const int32_t head = table_[b];
    const int32_t tail = tails_[b];
    int32_t before = -1;
    if (head < 0) {
      table_[b] = i;
    } else if (Indexed || (tail >= 0 && IsChainEnd(At(tail)->next) && At(head)->next != head)) {
      // (An indexed table's tail is always right: its chains change only through its own operations.)
      At(tail)->next = i;
      before = tail;
    } else {
      int32_t last = head;
      if (At(head)->next == head) {
        Report("el!=el->next", 343);
      } else {
        int64_t budget = Capacity();
        for (int32_t after; (after = Follow(last, budget, 345)) >= 0;) last = after;
      }
      At(last)->next = i;
      before = last;
    }
    tails_[b] = i;
    if constexpr (kLinks)
      if (listSlots_) IndexAppend(i, before);
    if constexpr (kRuns)
      if (runsState_ == kRunsLive) RunsAppend(i, before);
    return &el->value;
  }
  // The value of the n-th entry (from 0, in chain order) whose key equals the key; when there are fewer,
  // Add (key, default value) when `add` is set, null otherwise.
  ValueSlot* Find(const Key& key, int32_t n = 0, bool add = false) {
    if constexpr (kRuns) {
      if (RunsLive()) {
        ValueSlot* found = nullptr;
        WalkRuns(key.KeyValue(), [&](int32_t i) {
          Element* el = At(i);
          if (el->key == key && n-- == 0) found = &el->value;
          return !found;
        });
        return found ? found : add ? Add(key, defaultValue) : nullptr;
      }
    }
    if constexpr (kLinks) {
      for (int32_t i = KeyHead(key); i >= 0; i = links_[i].next) {
        Element* el = At(i);
        if (el->key == key && n-- == 0) return &el->value;
      }
    } else {
      int64_t budget = Capacity();
      for (int32_t i = table_[Bucket(key)]; i >= 0; i = Follow(i, budget, 345)) {
        Element* el = At(i);
        if (el->key == key && n-- == 0) return &el->value;
      }
    }
    return add ? Add(key, defaultValue) : nullptr;
  }

  // The values of the first `max` entries whose key equals the key (in chain order, as Find (key, 0),
  // Find (key, 1), ... give them) in one walk; answers how many were found.
  int32_t FindValues(const Key& key, ValueSlot** out, int32_t max) {
    int32_t found = 0;
    if (max <= 0) return 0;
    if constexpr (kRuns) {
      if (RunsLive()) {
        WalkRuns(key.KeyValue(), [&](int32_t i) {
          Element* el = At(i);
          return !(el->key == key && (out[found++] = &el->value, found == max));
        });
        return found;
      }
    }
    if constexpr (kLinks) {
      for (int32_t i = KeyHead(key); i >= 0; i = links_[i].next) {
        Element* el = At(i);
        if (el->key == key && (out[found++] = &el->value, found == max)) break;
      }
      return found;
    }
    int64_t budget = Capacity();
    for (int32_t i = table_[Bucket(key)]; i >= 0; i = Follow(i, budget, 345)) {
      Element* el = At(i);
      if (el->key == key && (out[found++] = &el->value, found == max)) break;
    }
    return found;
  }

  int32_t Count(const Key& key) {
    int32_t count = 0;
    if constexpr (kRuns) {
      if (RunsLive()) {
        WalkRuns(key.KeyValue(), [&](int32_t i) {
          count += At(i)->key == key;
          return true;
        });
        return count;
      }
    }
    if constexpr (kLinks) {
      for (int32_t i = KeyHead(key); i >= 0; i = links_[i].next)
        if (At(i)->key == key) ++count;
      return count;
    }
    int64_t budget = Capacity();
    for (int32_t i = table_[Bucket(key)]; i >= 0; i = Follow(i, budget, 345))
      if (At(i)->key == key) ++count;
    return count;
  }

  // Stores the value into the first entry with an equal key, or adds an entry when there is none.
  ValueSlot* Replace(const Key& key, const Value& value) {
    if (ValueSlot* v = Find(key, 0, false)) {
      *v = value;
      return v;
    }
    return Add(key, value);
  }

  // The entry with an equal key and an equal value (rewritten with them), or a new entry.
  ValueSlot* AddUnique(const Key& key, const Value& value) {
    if constexpr (kRuns) {
      if (RunsLive()) {
        Element* same = nullptr;
        WalkRuns(key.KeyValue(), [&](int32_t i) {
          Element* el = At(i);
          if (el->key == key && el->value == value) same = el;
          return !same;
        });
        if (!same) return Add(key, value);
        same->key = key;
        same->value = value;
        return &same->value;
      }
    }
    if constexpr (kLinks) {
      for (int32_t i = KeyHead(key); i >= 0; i = links_[i].next) {
        Element* el = At(i);
        if (el->key == key && el->value == value) {
          el->key = key;
          el->value = value;
          return &el->value;
        }
      }
      return Add(key, value);
    }
    int64_t budget = Capacity();
    for (int32_t i = table_[Bucket(key)]; i >= 0; i = Follow(i, budget, 345)) {
      Element* el = At(i);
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
    int32_t i;
    if constexpr (kRuns) {
      if (RunsLive()) {
        const uint32_t kv = key.KeyValue();
        const FirstRun r = int64_t(kv) < runKeys_ ? first_[kv] : FirstRun{-1, 0};
        const int32_t len = r.len & kRunLen;
        SetCursor(cursor, r.head);
        cursor.all = 0;
        cursor.steps = 0;
        // While the table is unchanged the cursor counts down the first run instead of looking past it.
        cursor.left = r.head >= 0 && len < kRunLong ? len - 1 : -1;
        cursor.bucket = (r.len & kMoreRuns) != 0;
        cursor.epoch = runsEpoch_;
        return;
      }
    }
    if constexpr (kLinks) {
      i = KeyHead(key);
    } else {
      const uint32_t kv = key.KeyValue();
      int64_t budget = Capacity();
      i = table_[Bucket(key)];
      while (i >= 0 && At(i)->key.KeyValue() != kv) i = Follow(i, budget, 345);
    }
    SetCursor(cursor, i);
    cursor.all = 0;
    cursor.steps = 0;
    cursor.left = -1;
  }

  // Starts a walk over the whole table.
  void FindAll(Cursor& cursor) {
    SetCursor(cursor, table_[0]);
    cursor.all = 1;
    cursor.bucket = 0;
    cursor.steps = 0;
  }

  // The next value (null at the end) / the next element's index (-1 at the end).
  ValueSlot* Next(Cursor& cursor) {
    const int32_t i = Step(cursor);
    return i >= 0 ? &At(i)->value : nullptr;
  }
  int32_t NextIndex(Cursor& cursor) { return Step(cursor); }

  // Access by element index; null when that element is free. An index outside the allocated blocks is
  // reported by the block array's range check and answers null.
  Element* GetElement(int32_t index) {
    int32_t block = index < 0 ? -1 : index / B;
    if (block < 0 || block >= blocks.GetAmount()) {
      (void)blocks.At(block);
      return nullptr;
    }
    if (index >= GetCapacity() - freeList.untouched) return nullptr;  // never handed out
    Element* el = blocks.Values[block] + index % B;
    return el->next != kFree ? el : nullptr;
  }
  ValueSlot* GetValue(int32_t index) {
    Element* el = GetElement(index);
    return el ? &el->value : nullptr;
  }

  // The index of an element of this table's pool (in use or free), -1 for any other address. It looks
  // through the pool's few allocations: walks that need indices get them from their cursor or the chains.
  int32_t IndexOf(const Element* el) const {
    const auto at = reinterpret_cast<uintptr_t>(el);
    int64_t first = 0;
    for (int32_t k = 0; k < chunks_.GetAmount(); ++k) {
      const auto begin = reinterpret_cast<uintptr_t>(chunks_.Values[k]);
      const int64_t slots = int64_t(chunkPages_.Values[k]) * B;
      if (at >= begin && at < begin + uintptr_t(slots) * sizeof(Element) && (at - begin) % sizeof(Element) == 0)
        return int32_t(first + int64_t((at - begin) / sizeof(Element)));
      first += slots;
    }
    return -1;
  }

  // The element after `el` in the walk of its key: the next element of its chain (plain table, whatever its
  // key) or the next of its short list with the same key value (indexed table); null at the end. Entries
  // added meanwhile are met too. ChainNextIndex is the same step by element index (what a walk carries).
  Element* ChainNext(const Element* el) const {
    int32_t i;
    if constexpr (kRuns) {
      const int32_t self = IndexOf(el);
      i = self >= 0 ? ChainNextIndex(self) : -1;
    } else if constexpr (kLinks) {
      const int32_t self = IndexOf(el);
      i = self >= 0 ? links_[self].next : -1;
    } else {
      i = NextInChain(el->next);
    }
    return i >= 0 ? At(i) : nullptr;
  }
  int32_t ChainNextIndex(int32_t index) const {
    if constexpr (kRuns)
      return runsState_ == kRunsLive ? NextOfKeyRuns(index) : NextOfKeyValueInChain(index);
    else if constexpr (kLinks)
      return links_[index].next;
    else
      return NextInChain(At(index)->next);
  }
  // The element at an index of the pool, in use or not (walks by index read their elements through it).
  Element* ElementAt(int32_t index) const { return At(index); }
  // An element's chain link as the chain holds it, whatever its key: the next element's index, -1 at the
  // chain's end, kFree for a free element, any other number for a damaged link. Readers that follow a chain
  // element by element (not a key's walk) read the link here rather than from the element's fields.
  int32_t ChainLinkOf(int32_t index) const { return int32_t(At(index)->next); }
  // The first element of bucket b's chain (-1 when empty): with ChainLinkOf, a chain walked on its own
  // (chains are independent: a reader may walk several at once).
  int32_t BucketHead(int32_t b) const { return b >= 0 && b < N ? table_[b] : -1; }

  // Indexed tables: calls fn (element index) for every entry whose key value is `keyValue`, in chain order,
  // reading only the index (no element).
  template <class Fn>
  void ForEachIndexOfKeyValue(uint32_t keyValue, Fn&& fn) {
    static_assert(Indexed, "only an indexed table lists the entries of a key value by itself");
    if constexpr (kRuns) {
      if (RunsLive()) {
        WalkRuns(keyValue, [&](int32_t i) {
          fn(i);
          return true;
        });
      } else {
        int64_t budget = Capacity();
        for (int32_t i = table_[keyValue % uint32_t(N)]; i >= 0; i = Follow(i, budget, 345))
          if (At(i)->key.KeyValue() == keyValue) fn(i);
      }
      return;
    }
    EnsureIndex();
    const KeyList* list = FindList(keyValue);
    for (int32_t i = list ? list->head : -1; i >= 0; i = links_[i].next) fn(i);
  }

  // Indexed tables: asks the processor ahead of time for what a walk of the key reads, so a caller that
  // knows its coming keys does not wait on each scattered lookup in turn. Stage 0 asks for the key's index
  // slot; stage 1 (the slot asked for earlier) for the first index link and element of the key's list.
  // Reads nothing that changes the table and builds no index; any answer is only a hint.
  void PrefetchKey(const Key& key, int stage) const {
    static_assert(Indexed, "only an indexed table has a slot per key value");
    const uint32_t kv = key.KeyValue();
    if constexpr (kRuns) {
      if (runsState_ != kRunsLive || int64_t(kv) >= runKeys_) return;
      if (stage == 0) {
        __builtin_prefetch(&first_[kv]);
      } else {
        const int32_t i = first_[kv].head;
        if (i >= 0 && i < GetCapacity()) __builtin_prefetch(At(i));
      }
      return;
    }
    if (!listSlots_) return;
    if (stage == 0) {
      __builtin_prefetch(&lists_[Home(kv)]);
      return;
    }
    const KeyList* list = FindList(kv);
    const int32_t i = list ? list->head : -1;
    if (i < 0 || i >= GetCapacity()) return;
    __builtin_prefetch(&links_[i]);
    __builtin_prefetch(At(i));
  }

  // Asks ahead of time for the element an Add of the key links the new entry after (the last of its bucket's
  // chain), which the Add writes and, in an indexed table, reads. A caller adding many scattered keys in turn
  // then does not wait on each chain's tail. Only a hint: an Add into the chain meanwhile moves the tail.
  // Always inlined: called, a function that only reads and prefetches is taken for one without effects,
  // and the compiler drops the call.
  __attribute__((always_inline)) void PrefetchAdd(const Key& key) const {
    // (A bucket's tail is -1 or an element of the pool: no bound to test.)
    const int32_t tail = tails_[Bucket(key)];
    if (tail >= 0) __builtin_prefetch(At(tail), 1);
  }

  // What the table holds in memory, in bytes: the element slots handed out at least once, the two bucket
  // arrays (once made) and the key index (links for those element slots, the key-value slots).
  struct MemoryUse {
    int64_t entries = 0, elements = 0, buckets = 0, index = 0;
    int64_t Total() const { return elements + buckets + index; }
  };
  MemoryUse GetMemoryUse() const {
    MemoryUse use;
    const int64_t touched = Capacity() - freeList.untouched;
    use.entries = touched - freeList.released.GetAmount();
    use.elements = touched * int64_t(sizeof(Element));
    use.buckets = table_ != EmptyBuckets() ? 2 * int64_t(N) * int64_t(sizeof(int32_t)) : 0;
    use.index = std::min(touched, indexCap_) * int64_t(sizeof(IndexLink)) + int64_t(listSlots_) * int64_t(sizeof(KeyList));
    use.index += runKeys_ * int64_t(sizeof(FirstRun)) + (firstPred_ ? runKeys_ * int64_t(sizeof(int32_t)) : 0) +
                 int64_t(moreCap_) * int64_t(sizeof(MoreRun));
    return use;
  }

  // Indexed tables: frees the key index (a table only walked whole, or rarely by key, from now on); the next
  // walk of one key makes it again from the chains, the same lists in the same order.
  void DropKeyIndex() {
    static_assert(Indexed, "only an indexed table has a key index");
    FreeIndex();
  }

  // Run-indexed tables: frees the chain predecessors of the key values' first runs (a table walked and added
  // to from now on, such as a model after its open); the next removal makes them again from the chains.
  void DropRunPredecessors() {
    static_assert(kRuns, "only a run-indexed table keeps runs");
    std::free(firstPred_);
    firstPred_ = nullptr;
  }

  // Run-indexed tables: the runs kept after their key value's first (0 while every key's entries are one
  // run of its chain, or there is no index).
  int64_t LaterRuns() const {
    static_assert(kRuns, "only a run-indexed table keeps runs");
    int64_t free = 0;
    for (int32_t x = moreFree_; x >= 0; x = more_[x].next) ++free;
    return moreUsed_ - free;
  }

  // Slots of the key index for key values (0 while there is no index).
  uint32_t KeySlots() const { return listSlots_; }

  // Number of element slots allocated (blocks * B); indices run below it.
  int32_t GetCapacity() const { return blocks.GetAmount() * B; }

  // True when the table holds no entry. A table that has handed out no element since it was made, cleared
  // or reset answers at once; otherwise a walk decides (it stops at the first entry, but an emptied table
  // reads all N buckets).
  bool IsEmpty() {
    if (GetCapacity() - freeList.untouched == 0) return true;
    Cursor c;
    FindAll(c);
    return Step(c) < 0;
  }

  // Releases every block and empties the table; the next entry allocates a new block.
  void Clear() {
    for (int32_t i = 0; i < chunks_.GetAmount(); ++i) ::operator delete(chunks_.Values[i]);
    chunks_.NValues = 0;
    chunkPages_.NValues = 0;
    blocks.NValues = 0;
    freeList.released.NValues = 0;
    freeList.untouched = 0;
    ClearBuckets();
    FreeIndex();
  }

  // Empties the table but keeps the blocks: new entries get the indices 0, 1, 2, ... again.
  void Reset() {
    freeList.released.NValues = 0;
    freeList.untouched = GetCapacity();
    ClearBuckets();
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
    while (Step(c) >= 0) ++n;
    if (4 + n * kRecord > INT32_MAX) return -1;
    out.resize(size_t(4 + n * kRecord));
    uint8_t* p = out.data();
    PutU32(p, uint32_t(n));
    p += 4;
    FindAll(c);
    for (int32_t i; (i = Step(c)) >= 0;) {
      const Element* el = At(i);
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
      Reserve(n);
      MakeBuckets();
      const uint8_t* p = data + 4;
      for (uint32_t k = 0; k < n; ++k, p += 4 + v) {
        const int32_t i = NewIndex();
        if (i < 0) break;
        Element* el = At(i);
        el->key = Key(GetU32(p));
        el->value = Value();
        std::memcpy(static_cast<void*>(&el->value), p + 4, size_t(v));
        el->next = -1;
        const uint32_t b = el->key.KeyValue() % uint32_t(N);
        const int32_t before = tails_[b];
        if (before >= 0)
          At(before)->next = i;
        else
          table_[b] = i;
        if constexpr (kLinks)
          if (listSlots_) IndexAppend(i, before);
        if constexpr (kRuns)
          if (runsState_ == kRunsLive) RunsAppend(i, before);
        tails_[b] = i;
      }
    }
    return int32_t(total);
  }

  // The element pool: pages of B elements in index order (page k holds the indices k B .. k B + B - 1), cut
  // from a few large chunks (a reserve sized from the data, else each chunk half the pages there are).
  DynArray<Element*, 15> blocks;
  UniHashFreeList freeList;
  Value defaultValue{};  // what Find (..., add) stores for a missing key

 private:
  template <class, class, int, int, int, class>
  friend class UniHash;

  struct IndexLink {
    int32_t prev, next;
  };
  // A key value and the first element of its list. The list's last element is not kept: a new entry is
  // appended after its chain predecessor when that has the same key value (entries of one key are mostly
  // added in a run), else after the end of the list's walk (lists hold a few entries each).
  struct KeyList {
    uint32_t key;
    int32_t head;
  };

  static uint32_t Bucket(const Key& key) { return key.KeyValue() % uint32_t(N); }
  int64_t Capacity() const { return int64_t(blocks.GetAmount()) * B; }
  // A link that ends a chain: -1, or any other negative number but the free mark (damage reads as an end).
  static bool IsChainEnd(int32_t next) { return next < 0 && next != kFree; }
  // A link as a chain step: the next index, or -1 at the end or for a link outside the slots.
  int32_t NextInChain(int32_t next) const { return next >= 0 && next < GetCapacity() ? next : -1; }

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

  // The index after `i` in its chain; -1 at the end, and -1 (reported) when the chain points back to `i`,
  // outside the table's slots, or has run through more elements than exist.
  int32_t Follow(int32_t i, int64_t& budget, int line) const {
    const int32_t after = At(i)->next;
    if (after < 0) return -1;
    if (after == i || after >= GetCapacity() || --budget < 0) {
      Report("el!=el->next", line);
      return -1;
    }
    return after;
  }

  // Takes a free element's index (see NewElement); -1 when the 32-bit index space is used up.
  int32_t NewIndex() {
    for (;;) {
      if (freeList.released.NValues > 0) {
        const int32_t i = freeList.released.Values[--freeList.released.NValues];
        if (i >= 0 && i < GetCapacity() - freeList.untouched && At(i)->next == kFree) {
          At(i)->next = -1;
          return i;
        }
        // An element on the free list that is in use (or no element at all): it stays where it is and is
        // not handed out twice.
        Report("fv->index>=0", 47);
        continue;
      }
      if (freeList.untouched == 0 && !AddPages(std::max(1, blocks.GetAmount() / 2))) return -1;
      const int32_t index = GetCapacity() - freeList.untouched--;
      new (At(index)) Element{Key(), Value(), -1};
      return index;
    }
  }

  // Adds a chunk of `pages` pages to the pool (fewer when the 32-bit index space ends); false when none fits.
  bool AddPages(int64_t pages) {
    const int64_t have = blocks.GetAmount();
    pages = std::min<int64_t>(pages, INT32_MAX / B - have);
    if (pages <= 0) return false;
    Element* chunk = static_cast<Element*>(::operator new(sizeof(Element) * size_t(B) * size_t(pages)));
    chunks_.Add(chunk);
    chunkPages_.Add(int32_t(pages));
    blocks.Reserve(int32_t(have + pages));
    for (int64_t k = 0; k < pages; ++k) blocks.Add(chunk + k * B);
    freeList.untouched += int32_t(pages * B);
    if constexpr (kLinks)
      if (listSlots_) GrowIndex();
    return true;
  }

  void Release(int32_t i) {
    At(i)->next = kFree;
    freeList.released.Add(i);
  }

  template <class Match>
  bool RemoveWhere(const Key& key, int32_t n, Match match) {
    if constexpr (kLinks) return RemoveIndexed(key, n, match);
    if constexpr (kRuns)
      if (RunsLive()) return RemoveRuns(key, n, match);
    bool removed = false;
    int64_t budget = Capacity();
    const uint32_t b = Bucket(key);
    int32_t i = table_[b];
    int32_t prev = -1;
    while (i >= 0) {
      const int32_t after = Follow(i, budget, 345);
      if (match(At(i))) {
        if (n > 0) {
          --n;
        } else {
          if (prev >= 0)
            At(prev)->next = after;
          else
            table_[b] = after;
          if (tails_[b] == i) tails_[b] = prev;
          Release(i);
          removed = true;
          if (n == 0) return true;
          i = after;
          continue;
        }
      }
      prev = i;
      i = after;
    }
    return removed;
  }

  void SetCursor(Cursor& c, int32_t i) const {
    c.index = i;
    c.element = i >= 0 ? At(i) : nullptr;
  }

  // The cursor's element index, moving the cursor on; -1 at the end.
  __attribute__((always_inline)) int32_t Step(Cursor& c) {
    if (c.all) {
      while (c.index < 0) {
        if (c.bucket >= N - 1) {
          c.bucket = N;
          return -1;
        }
        c.index = table_[++c.bucket];
      }
      const int32_t i = c.index;
      SetCursor(c, CursorFollow(c, i));
      return i;
    }
    const int32_t i = c.index;
    if (i < 0) return -1;
    if constexpr (kLinks) {
      SetCursor(c, links_[i].next);
      return i;
    }
    if constexpr (kRuns) {
      if (runsState_ == kRunsLive) {
        int32_t after;
        if (c.left > 0 && c.epoch == runsEpoch_) {
          after = At(i)->next;
          --c.left;
        } else if (c.left == 0 && !c.bucket && c.epoch == runsEpoch_) {
          after = -1;
        } else {
          after = NextOfKeyRuns(i);
          c.left = -1;
        }
        SetCursor(c, after);
        return i;
      }
    }
    const uint32_t kv = At(i)->key.KeyValue();
    int32_t after = CursorFollow(c, i);
    while (after >= 0 && At(after)->key.KeyValue() != kv) after = CursorFollow(c, after);
    SetCursor(c, after);
    return i;
  }

  // A cursor's step along a chain; a damaged chain ends the whole walk.
  int32_t CursorFollow(Cursor& c, int32_t i) {
    const int32_t after = At(i)->next;
    if (after < 0) return -1;
    if (after == i || after >= GetCapacity() || ++c.steps > Capacity()) {
      Report("el!=el->next", 345);
      c.bucket = N;
      c.all = 0;
      return -1;
    }
    return after;
  }

  // ---- key index (indexed tables only) ----
  Element* At(int32_t index) const { return blocks.Values[index / B] + index % B; }
  // A key value's home slot: the top bits of its product with 2^32 / phi, which spreads runs of keys (face
  // numbers, vertex pairs) evenly over the slots.
  uint32_t Home(uint32_t keyValue) const { return (keyValue * 0x9E3779B1u) >> listShift_; }
  // The list of a key value, null when it has none. Linear probing: the slots hold at most three quarters
  // as many lists as there are slots, so every probe ends at an unused slot.
  const KeyList* FindList(uint32_t keyValue) const {
    if (!listSlots_) return nullptr;
    for (uint32_t s = Home(keyValue);; s = (s + 1) & (listSlots_ - 1)) {
      const KeyList& list = lists_[s];
      if (list.head == kUnusedSlot) return nullptr;
      if (list.key == keyValue) return &list;
    }
  }
  KeyList* FindList(uint32_t keyValue) {
    return const_cast<KeyList*>(static_cast<const UniHash*>(this)->FindList(keyValue));
  }
  // The list of a key value, made (empty) when it has none.
  KeyList& ClaimList(uint32_t keyValue) {
    if (KeyList* list = FindList(keyValue)) return *list;
    if (int64_t(listsUsed_ + 1) * 4 > int64_t(listSlots_) * 3) {
      // Slots of lists emptied by removals (a run-indexed table's: a link-indexed one frees them at once,
      // EraseList) count as used until a remake drops them: when they are a fifth of the room or more, the
      // slots are remade at their size, else at twice the lists there are.
      const int64_t live = LiveLists(), room = int64_t(listSlots_) * 3 / 4;
      MakeLists((live + 1) * 5 <= room * 4 ? room : 2 * (live + 1));
    }
    uint32_t s = Home(keyValue);
    while (lists_[s].head != kUnusedSlot) s = (s + 1) & (listSlots_ - 1);
    ++listsUsed_;
    lists_[s] = KeyList{keyValue, -1};
    return lists_[s];
  }
  int64_t LiveLists() const {
    int64_t live = 0;
    for (uint32_t s = 0; s < listSlots_; ++s) live += lists_[s].head >= 0;
    return live;
  }
  // Remakes the slots with room for `lists` lists (three quarters of the slots), moving every list that has
  // entries; the lists emptied by removals are dropped here. Grown to twice the lists there are, the slots
  // stay between three eighths and three quarters full.
  void MakeLists(int64_t lists) {
    lists = std::max(lists, LiveLists() + 1);
    int bits = 4;
    while ((int64_t(3) << bits) < 4 * lists && bits < 31) ++bits;
    const uint32_t slots = uint32_t(1) << bits;
    auto* made = static_cast<KeyList*>(std::malloc(sizeof(KeyList) * slots));
    if (!made) std::abort();
    // Every slot is written below: large pages make that first touch cheap.
    platform::AdviseLargePages(made, sizeof(KeyList) * slots);
    for (uint32_t s = 0; s < slots; ++s) made[s] = KeyList{0, kUnusedSlot};
    KeyList* old = lists_;
    const uint32_t oldSlots = listSlots_;
    lists_ = made;
    listSlots_ = slots;
    listShift_ = 32 - bits;
    listsUsed_ = 0;
    for (uint32_t s = 0; s < oldSlots; ++s) {
      if (old[s].head < 0) continue;
      uint32_t t = Home(old[s].key);
      while (lists_[t].head != kUnusedSlot) t = (t + 1) & (slots - 1);
      lists_[t] = old[s];
      ++listsUsed_;
    }
    std::free(old);
  }
  // The first element of the key value's list (the entries whose key value equals the key's, in chain
  // order); -1 when there is none. The next one is links_[i].next.
  int32_t KeyHead(const Key& key) {
    EnsureIndex();
    const KeyList* list = FindList(key.KeyValue());
    return list ? list->head : -1;
  }

  // Links a newly chained element (after `before`, -1 at the head) into its key value's list, at the end.
  void IndexAppend(int32_t i, int32_t before) {
    links_[i].prev = before;
    links_[i].next = -1;
    const uint32_t keyValue = At(i)->key.KeyValue();
    // A chain predecessor with the same key value is the last of that key value's entries in the chain.
    if (before >= 0 && At(before)->key.KeyValue() == keyValue) {
      links_[before].next = i;
      return;
    }
    KeyList& list = ClaimList(keyValue);
    if (list.head < 0) {
      list.head = i;
      return;
    }
    int32_t last = list.head;
    while (links_[last].next >= 0) last = links_[last].next;
    links_[last].next = i;
  }

  // The index is made by the first walk of one key after the table was filled, emptied or loaded (adds and
  // loads alone keep none): from the chains, each in order. Until then nothing is spent on it.
  //
  // A chain's elements lie far apart in the pool and a walk of one chain waits on each of them in turn, so
  // several chains are walked side by side, a step of each in turn, and what a step reads (the element, its
  // link, its key value's slot) is asked for a round ahead. Each chain is still walked in its order and a
  // key value's entries all lie in its one chain: every list and link comes out as the walk of one chain at
  // a time gives it; only where the lists sit among the slots may differ, which no walk shows.
  void EnsureIndex() {
    if (listSlots_ || blocks.GetAmount() == 0) return;
    GrowIndex();
    constexpr int kWalks = 32;
    struct Walk {
      int32_t at, before, next;  // the element appended next, its chain predecessor, its successor
    };
    Walk walks[kWalks];
    int b = 0;
    auto ask = [&](Walk& w) {
      const Element* el = At(w.at);
      __builtin_prefetch(&lists_[Home(el->key.KeyValue())]);
      __builtin_prefetch(&links_[w.at]);
      w.next = el->next;
      if (w.next >= 0) __builtin_prefetch(At(w.next));
    };
    // The next chain that has entries into `w`; false when every chain was taken.
    auto begin = [&](Walk& w) {
      while (b < N && table_[b] < 0) ++b;
      if (b >= N) return false;
      w.at = table_[b++];
      w.before = -1;
      ask(w);
      return true;
    };
    int live = 0;
    while (live < kWalks && begin(walks[live])) ++live;
    while (live > 0) {
      for (int k = 0; k < live;) {
        Walk& w = walks[k];
        IndexAppend(w.at, w.before);
        if (w.next >= 0) {
          w.before = w.at;
          w.at = w.next;
          ask(w);
          ++k;
        } else if (begin(w)) {
          ++k;
        } else {
          w = walks[--live];
        }
      }
    }
  }
  // Makes room in the links for every element slot, and the first slots for the lists of the entries there
  // are (a key value's list per entry at most; repeated keys leave room to spare).
  void GrowIndex() {
    const int64_t cap = Capacity();
    if (cap > indexCap_) {
      // Grown by half again each time, so the copies stay linear in the number of elements.
      const int64_t grown = std::min<int64_t>(std::max<int64_t>(cap, indexCap_ + indexCap_ / 2), INT32_MAX);
      void* grownLinks = std::realloc(static_cast<void*>(links_), sizeof(IndexLink) * size_t(grown));
      links_ = static_cast<IndexLink*>(grownLinks);
      if (!links_) std::abort();
      platform::AdviseLargePages(links_, sizeof(IndexLink) * size_t(grown));
      indexCap_ = grown;
    }
    if (!listSlots_) MakeLists(std::max<int64_t>(16, (cap - freeList.GetAmount()) / 2));
  }

  void FreeIndex() {
    std::free(first_);
    std::free(firstPred_);
    std::free(more_);
    first_ = nullptr;
    firstPred_ = nullptr;
    more_ = nullptr;
    runKeys_ = 0;
    moreCap_ = moreUsed_ = 0;
    moreFree_ = -1;
    runsState_ = kRunsNone;
    ++runsEpoch_;
    std::free(links_);
    std::free(lists_);
    links_ = nullptr;
    lists_ = nullptr;
    indexCap_ = 0;
    listSlots_ = 0;
    listShift_ = 32;
    listsUsed_ = 0;
  }

  // RemoveWhere through the key value's list: the same entries in the same order, each unlinked where it
  // stands.
  template <class Match>
  bool RemoveIndexed(const Key& key, int32_t n, Match match) {
    EnsureIndex();
    KeyList* list = FindList(key.KeyValue());
    if (!list) return false;
    bool removed = false;
    const uint32_t b = Bucket(key);
    int32_t before = -1;
    for (int32_t i = list->head; i >= 0;) {
      Element* el = At(i);
      const int32_t after = links_[i].next;
      if (match(el)) {
        if (n > 0) {
          --n;
        } else {
          const int32_t p = links_[i].prev;
          const int32_t next = el->next;
          if (p >= 0)
            At(p)->next = next;
          else
            table_[b] = next >= 0 ? next : -1;
          if (next >= 0) links_[next].prev = p;
          if (tails_[b] == i) tails_[b] = p;
          if (before >= 0)
            links_[before].next = after;
          else
            list->head = after;
          Release(i);
          removed = true;
          if (n == 0) break;
          i = after;
          continue;
        }
      }
      before = i;
      i = after;
    }
    if (list->head < 0) EraseList(list);
    return removed;
  }
  // Frees the slot of a list its removals emptied, moving back the lists after it on the probe that may take
  // its place (their probes then still reach them): the slots hold the lists there are, not every key value
  // a table held once. A table whose keys are replaced as they are used (the refinement replaces every edge
  // by new ones) then keeps the slots it was given rather than twice as many.
  void EraseList(KeyList* list) {
    const uint32_t mask = listSlots_ - 1;
    uint32_t hole = uint32_t(list - lists_);
    for (uint32_t j = (hole + 1) & mask; lists_[j].head != kUnusedSlot; j = (j + 1) & mask)
      if (((j - Home(lists_[j].key)) & mask) >= ((j - hole) & mask)) {
        lists_[hole] = lists_[j];
        hole = j;
      }
    lists_[hole] = KeyList{0, kUnusedSlot};
    --listsUsed_;
  }

  // ---- run index (run-indexed tables only) ----
  // A key value's first run: its first element (-1: no entry) and its length (bits 0-6; kRunLong: that many
  // or more, the run then ends where the chain's key value changes), bit 7 set when more runs follow. Packed:
  // a walk of one key reads five bytes of it.
  struct __attribute__((packed)) FirstRun {
    int32_t head;
    uint8_t len;
  };
  // A later run of a key value: its first element, that element's chain predecessor, its length, and the
  // key value's next run (-1 for the last; the next free record while free).
  struct MoreRun {
    int32_t start, pred, len, next;
  };
  static constexpr uint8_t kRunLen = 0x7F, kRunLong = 0x7F, kMoreRuns = 0x80;
  enum : uint8_t { kRunsNone, kRunsLive, kRunsOff };

  // Makes the runs from the chains when there are none (the first walk of one key after the table was
  // filled, emptied or loaded); true while they are kept.
  bool RunsLive() {
    if (runsState_ == kRunsNone && blocks.GetAmount() > 0) {
      runsState_ = kRunsLive;
      for (int b = 0; b < N && runsState_ == kRunsLive; ++b) {
        int32_t before = -1;
        for (int32_t i = table_[b]; i >= 0 && runsState_ == kRunsLive; before = i, i = At(i)->next)
          RunsAppend(i, before);
      }
    }
    return runsState_ == kRunsLive;
  }
  // Key values the per-key arrays may cover: as many as there are element slots, and some.
  int64_t RunKeyLimit() const { return Capacity() + 1024; }
  void GrowRunKeys(int64_t keys) {
    if (keys <= runKeys_) return;
    auto* first = static_cast<FirstRun*>(std::realloc(static_cast<void*>(first_), sizeof(FirstRun) * size_t(keys)));
    if (!first) std::abort();
    first_ = first;
    if (firstPred_) {
      auto* pred = static_cast<int32_t*>(std::realloc(firstPred_, sizeof(int32_t) * size_t(keys)));
      if (!pred) std::abort();
      firstPred_ = pred;
    }
    for (int64_t k = runKeys_; k < keys; ++k) first_[k] = FirstRun{-1, 0};
    runKeys_ = keys;
  }
  // The first runs' chain predecessors, which only an unlinking reads: made from the chains when there are
  // none (runs just made, or their predecessors dropped), kept up by every change from then on. A key value
  // without entries has none to keep (its slot is written when its first run is made).
  void MakeRunPreds() {
    if (firstPred_ || runKeys_ == 0) return;
    firstPred_ = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * size_t(runKeys_)));
    if (!firstPred_) std::abort();
    int64_t budget = Capacity();
    for (int b = 0; b < N; ++b) {
      int32_t before = -1;
      for (int32_t i = table_[b]; i >= 0; before = i, i = Follow(i, budget, 345)) {
        const uint32_t kv = At(i)->key.KeyValue();
        if (int64_t(kv) < runKeys_ && first_[kv].head == i) firstPred_[kv] = before;
      }
    }
  }
  int32_t NewMore() {
    if (moreFree_ >= 0) {
      const int32_t x = moreFree_;
      moreFree_ = more_[x].next;
      return x;
    }
    if (moreUsed_ == moreCap_) {
      const int32_t cap = std::max(64, moreCap_ * 2);
      auto* grown = static_cast<MoreRun*>(std::realloc(static_cast<void*>(more_), sizeof(MoreRun) * size_t(cap)));
      if (!grown) std::abort();
      more_ = grown;
      moreCap_ = cap;
    }
    return moreUsed_++;
  }
  void FreeMore(int32_t x) {
    more_[x].next = moreFree_;
    moreFree_ = x;
  }
  int32_t FirstMore(uint32_t kv) const { return FindList(kv)->head; }

  // Files a newly chained element (after `before`, -1 at the head) under its key value's runs. A key value
  // too large for the arrays gives the index up (the table walks its chains from then on).
  void RunsAppend(int32_t i, int32_t before) {
    const uint32_t kv = At(i)->key.KeyValue();
    if (int64_t(kv) >= runKeys_) {
      if (int64_t(kv) >= RunKeyLimit()) {
        FreeIndex();
        runsState_ = kRunsOff;
        return;
      }
      GrowRunKeys(std::min(RunKeyLimit(), std::max<int64_t>(int64_t(kv) + 1, runKeys_ + runKeys_ / 2)));
    }
    ++runsEpoch_;
    FirstRun& r = first_[kv];
    if (r.head < 0) {
      r = FirstRun{i, 1};
      if (firstPred_) firstPred_[kv] = before;
      return;
    }
    if (before >= 0 && At(before)->key.KeyValue() == kv) {
      // `before` ends the chain: it is the key value's last entry, and its run grows.
      if (r.len & kMoreRuns) {
        int32_t x = FirstMore(kv);
        while (more_[x].next >= 0) x = more_[x].next;
        ++more_[x].len;
      } else if ((r.len & kRunLen) < kRunLong) {
        ++r.len;
      }
      return;
    }
    const int32_t made = NewMore();
    more_[made] = MoreRun{i, before, 1, -1};
    if (r.len & kMoreRuns) {
      int32_t x = FirstMore(kv);
      while (more_[x].next >= 0) x = more_[x].next;
      more_[x].next = made;
    } else {
      ClaimList(kv).head = made;
      first_[kv].len |= kMoreRuns;
    }
  }

  // Walks one run from element i (`len` entries, or to where the key value changes for kRunLong and more):
  // fn(index) until it answers false; answers whether the run was walked to its end.
  template <class Fn>
  bool WalkRun(uint32_t kv, int32_t i, int32_t len, Fn& fn) const {
    if (len < kRunLong) {
      for (;; i = At(i)->next) {
        if (!fn(i)) return false;
        if (--len <= 0) return true;
      }
    }
    for (;;) {
      if (!fn(i)) return false;
      const int32_t after = At(i)->next;
      if (after < 0 || At(after)->key.KeyValue() != kv) return true;
      i = after;
    }
  }
  // Walks the entries of a key value in chain order: fn(index) until it answers false.
  template <class Fn>
  void WalkRuns(uint32_t kv, Fn&& fn) const {
    if (int64_t(kv) >= runKeys_) return;
    const FirstRun r = first_[kv];
    if (r.head < 0 || !WalkRun(kv, r.head, r.len & kRunLen, fn) || !(r.len & kMoreRuns)) return;
    for (int32_t x = FirstMore(kv); x >= 0; x = more_[x].next)
      if (!WalkRun(kv, more_[x].start, more_[x].len, fn)) return;
  }
  bool InRun(uint32_t kv, int32_t start, int32_t len, int32_t i) const {
    auto other = [i](int32_t j) { return j != i; };
    return !WalkRun(kv, start, len, other);
  }

  // The entry after element i with its key value, in chain order (-1 after the last); entries added since
  // a walk began are met too.
  __attribute__((noinline)) int32_t NextOfKeyRuns(int32_t i) const {
    const Element* el = At(i);
    const uint32_t kv = el->key.KeyValue();
    const int32_t after = el->next;
    if (after >= 0 && At(after)->key.KeyValue() == kv) return after;
    if (int64_t(kv) >= runKeys_ || !(first_[kv].len & kMoreRuns)) return -1;
    // i ends a run: the start of the run after it.
    const FirstRun r = first_[kv];
    int32_t x = FirstMore(kv);
    if (InRun(kv, r.head, r.len & kRunLen, i)) return more_[x].start;
    for (; x >= 0; x = more_[x].next)
      if (InRun(kv, more_[x].start, more_[x].len, i)) return more_[x].next >= 0 ? more_[more_[x].next].start : -1;
    return -1;
  }
  // The same step for a table without its index: along the chain to the next element of the key value.
  int32_t NextOfKeyValueInChain(int32_t i) const {
    const uint32_t kv = At(i)->key.KeyValue();
    int64_t budget = Capacity();
    for (int32_t after = Follow(i, budget, 345); after >= 0; after = Follow(after, budget, 345))
      if (At(after)->key.KeyValue() == kv) return after;
    return -1;
  }

  // RemoveWhere through the runs: the same entries in the same order. Each removal looks for the next match
  // from the key's first entry again (the entries before it stay): all of a key's entries go in one pass.
  template <class Match>
  bool RemoveRuns(const Key& key, int32_t n, Match match) {
    const uint32_t kv = key.KeyValue();
    bool removed = false;
    for (;;) {
      if (int64_t(kv) >= runKeys_ || first_[kv].head < 0) return removed;
      MakeRunPreds();
      int32_t skip = std::max(n, 0), found = -1, pred = -1, run = -1;
      bool start = false;
      // Walks a run from its start s (chain predecessor p) until the match; answers whether it was found.
      auto scan = [&](int32_t s, int32_t p, int32_t len, int32_t record) {
        int32_t at = 0;
        auto look = [&](int32_t i) {
          if (match(At(i)) && skip-- == 0) {
            found = i;
            run = record;
            start = at == 0;
            return false;
          }
          p = i;
          ++at;
          return true;
        };
        WalkRun(kv, s, len, look);
        pred = p;
        return found >= 0;
      };
      const FirstRun r = first_[kv];
      if (!scan(r.head, firstPred_[kv], r.len & kRunLen, -1) && (r.len & kMoreRuns))
        for (int32_t x = FirstMore(kv); x >= 0 && !scan(more_[x].start, more_[x].pred, more_[x].len, x);)
          x = more_[x].next;
      if (found < 0) return removed;
      UnlinkRun(kv, found, pred, run, start);
      removed = true;
      if (n >= 0) return true;
    }
  }

  // Takes element i (key value kv, chain predecessor p, in the first run for run -1 else in record `run`,
  // at its start or not) out of its chain and its runs, and releases it.
  void UnlinkRun(uint32_t kv, int32_t i, int32_t p, int32_t run, bool start) {
    ++runsEpoch_;
    const uint32_t b = kv % uint32_t(N);
    const int32_t after = At(i)->next >= 0 ? At(i)->next : -1;
    if (p >= 0)
      At(p)->next = after;
    else
      table_[b] = after;
    if (tails_[b] == i) tails_[b] = p;
    const bool goesOn = after >= 0 && At(after)->key.KeyValue() == kv;
    if (start && !goesOn) {
      DropRun(kv, run);
    } else if (run < 0) {
      if (start) {
        first_[kv].head = after;
        firstPred_[kv] = p;
      }
      if ((first_[kv].len & kRunLen) < kRunLong) --first_[kv].len;
    } else {
      if (start) {
        more_[run].start = after;
        more_[run].pred = p;
      }
      --more_[run].len;
    }
    // The element after i starts a run of another key value: its predecessor is now p, or its run joins
    // that key value's run ending at p.
    if (after >= 0 && !goesOn) {
      const uint32_t other = At(after)->key.KeyValue();
      if (p >= 0 && At(p)->key.KeyValue() == other)
        JoinRun(other, after);
      else
        SetRunPred(other, after, p);
    }
    Release(i);
  }
  // Removes an emptied run; a first run is replaced by the next one.
  void DropRun(uint32_t kv, int32_t run) {
    if (run >= 0) {
      UnlinkMore(kv, run);
      return;
    }
    if (!(first_[kv].len & kMoreRuns)) {
      first_[kv] = FirstRun{-1, 0};
      return;
    }
    KeyList* list = FindList(kv);
    const int32_t x = list->head;
    const MoreRun m = more_[x];
    first_[kv].head = m.start;
    first_[kv].len = uint8_t(std::min<int32_t>(m.len, kRunLong) | (m.next >= 0 ? kMoreRuns : 0));
    firstPred_[kv] = m.pred;
    list->head = m.next;
    FreeMore(x);
  }
  void UnlinkMore(uint32_t kv, int32_t run) {
    KeyList* list = FindList(kv);
    if (list->head == run) {
      list->head = more_[run].next;
    } else {
      int32_t x = list->head;
      while (more_[x].next != run) x = more_[x].next;
      more_[x].next = more_[run].next;
    }
    FreeMore(run);
    if (list->head < 0) first_[kv].len &= kRunLen;
  }
  // The run starting at `start` (not a first run) joins the run before it.
  void JoinRun(uint32_t kv, int32_t start) {
    int32_t before = -1, x = FirstMore(kv);
    while (more_[x].start != start) {
      before = x;
      x = more_[x].next;
    }
    if (before >= 0) {
      more_[before].len += more_[x].len;
    } else {
      const int32_t sum = (first_[kv].len & kRunLen) + more_[x].len;
      first_[kv].len = uint8_t((first_[kv].len & kMoreRuns) | std::min<int32_t>(sum, kRunLong));
    }
    UnlinkMore(kv, x);
  }
  void SetRunPred(uint32_t kv, int32_t start, int32_t p) {
    if (first_[kv].head == start) {
      firstPred_[kv] = p;
      return;
    }
    for (int32_t x = FirstMore(kv); x >= 0; x = more_[x].next)
      if (more_[x].start == start) {
        more_[x].pred = p;
        return;
      }
  }

  // Shared by every empty table of this kind and never written: reads of an empty table find empty chains.
  static int32_t* EmptyBuckets() {
    static int32_t* const none = [] {
      auto* made = new int32_t[N];
      std::fill_n(made, N, -1);
      return made;
    }();
    return none;
  }
  void MakeBuckets() {
    if (table_ != EmptyBuckets()) return;
    table_ = new int32_t[N];
    tails_ = new int32_t[N];
    std::fill_n(table_, N, -1);
    std::fill_n(tails_, N, -1);
  }
  void ClearBuckets() {
    if (table_ == EmptyBuckets()) return;
    std::fill_n(table_, N, -1);
    std::fill_n(tails_, N, -1);
  }

  int32_t* table_;  // N bucket heads (element indices, -1 for an empty bucket)
  int32_t* tails_;  // N bucket tails (-1 for an empty bucket); Add appends here
  DynArray<Element*, 15> chunks_;  // the pool's allocations, each a run of whole pages; owned
  DynArray<int32_t, 15> chunkPages_;  // the pages of each allocation
  // Key index: per element slot its chain predecessor and the next element with its key value (-1 none);
  // per key value, in open-addressed slots, its list's first element (-1 when emptied by removals,
  // kUnusedSlot for a slot no key value holds). Plain buffers, so a table moves by its bytes.
  static constexpr int32_t kUnusedSlot = -2;
  IndexLink* links_ = nullptr;
  KeyList* lists_ = nullptr;
  int64_t indexCap_ = 0;    // element slots links_ holds
  uint32_t listSlots_ = 0;  // a power of two, 0 while there is no index
  uint32_t listShift_ = 32;
  uint32_t listsUsed_ = 0;  // slots holding a key value
  // Run index: per key value below runKeys_ its first run and (null until a removal needs them) that run's
  // chain predecessor; the later runs' records (first of each key value in its key-value slot), their free
  // list; whether the runs are kept, and a count of their changes (a cursor trusts its count of the first
  // run only while it is unchanged).
  FirstRun* first_ = nullptr;
  int32_t* firstPred_ = nullptr;
  int64_t runKeys_ = 0;
  MoreRun* more_ = nullptr;
  int32_t moreCap_ = 0, moreUsed_ = 0, moreFree_ = -1;
  uint8_t runsState_ = kRunsNone;
  uint32_t runsEpoch_ = 0;
};

// A table of two-number keys and 32-bit values (the edge table: a vertex pair and a face) kept in packed
// 12-byte elements while its numbers fit them, and moved to plain 16-byte elements by the first entry that
// does not (a key number of 2^24 or more, a value outside [-2^23, 2^23), an element index reaching
// 2^24 - 2). The move keeps indices, chains, bucket tails and the free list in its order, so every walk and
// later change goes as in a table that was plain throughout; Clear goes back to the packed form.
// What needs no element or value address is asked of this table itself; the rest through Visit, which calls
// its function with the table in use (either form: callers take the element and value types as `auto`).
template <class Key, int N, int B = 64, int Indexed = kIndexNone>
class UniHashPacked {
 public:
  using KeyType = Key;
  using ValueType = int32_t;
  using PackedElement = UniHashPackedElement<Key>;
  using Packed = UniHash<Key, int32_t, N, B, Indexed, PackedElement>;
  using Plain = UniHash<Key, int32_t, N, B, Indexed>;
  static constexpr int kBuckets = N;

  template <class Fn>
  decltype(auto) Visit(Fn&& fn) {
    return plain_ ? fn(plainTable_) : fn(packedTable_);
  }
  template <class Fn>
  decltype(auto) Visit(Fn&& fn) const {
    return plain_ ? fn(plainTable_) : fn(packedTable_);
  }
  // The index of an element of the table in use, -1 for any other address (an element of the other form).
  template <class Element>
  int32_t IndexOf(const Element* el) const {
    return Visit([&](const auto& t) -> int32_t {
      if constexpr (std::is_same_v<typename std::remove_reference_t<decltype(t)>::Element, Element>)
        return t.IndexOf(el);
      else
        return -1;
    });
  }
  // True while the entries are held packed.
  bool IsPacked() const { return !plain_; }

  // Adds an entry at the end of its key's chain (moving to the plain form first when it does not fit the
  // packed one); false only when the 32-bit index space is used up.
  bool Add(const Key& key, int32_t value) {
    if (!plain_ && (!PackedElement::Fits(key, value) ||
                    packedTable_.GetCapacity() - packedTable_.freeList.untouched >= PackedElement::kIndexEnd))
      Widen();
    return Visit([&](auto& t) { return t.Add(key, value) != nullptr; });
  }
  bool Remove(const Key& key, int32_t n = 0) {
    return Visit([&](auto& t) { return t.Remove(key, n); });
  }
  bool RemoveValue(const Key& key, int32_t value) {
    return Visit([&](auto& t) { return t.RemoveValue(key, value); });
  }
  int32_t Count(const Key& key) {
    return Visit([&](auto& t) { return t.Count(key); });
  }
  void Reserve(int64_t entries) {
    Visit([&](auto& t) { t.Reserve(entries); });
  }
  void ReserveKeys(int64_t keys) {
    Visit([&](auto& t) { t.ReserveKeys(keys); });
  }
  void DropKeyIndex() {
    Visit([](auto& t) { t.DropKeyIndex(); });
  }
  uint32_t KeySlots() const {
    return Visit([](const auto& t) { return t.KeySlots(); });
  }
  int32_t GetCapacity() const {
    return Visit([](const auto& t) { return t.GetCapacity(); });
  }
  typename Plain::MemoryUse GetMemoryUse() const {
    return Visit([](const auto& t) {
      const auto use = t.GetMemoryUse();
      return typename Plain::MemoryUse{use.entries, use.elements, use.buckets, use.index};
    });
  }
  void Clear() {
    packedTable_.Clear();
    plainTable_.Clear();
    plain_ = false;
  }

  // Moves the entries to the plain form now (the first entry that does not fit the packed one does it).
  void Widen() {
    if (plain_) return;
    plainTable_.CopyFrom(packedTable_);
    packedTable_.Clear();
    plain_ = true;
  }

 private:
  Packed packedTable_;
  Plain plainTable_;
  bool plain_ = false;
};
