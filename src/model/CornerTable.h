// CornerLists: corner lists keyed by face number (`PolyMesh::Faces`, the refined faces, and
// `PolyMesh::PolyCorners`, the imported polygons), in one of two forms.
//
// - The table: a UniHash of single-number keys and 32-bit values (unihash.h; the faces' is run-indexed), what
//   the model is built and edited in. Its save form and every walk of it are the hash's own.
// - The flat lists (Freeze, at the end of an open): per face number the position of its first entry in one
//   array of values laid out face after face (4 bytes an entry, 4 a face), and per face its rank among the
//   faces of its hash chain (2 bytes). A table's entries of one key lie in one stretch of their chain when
//   the flat lists are made (else the table stays as it is), so the chains are the faces of each bucket in
//   rank order, each with its entries: the whole-table order (what a document stores) follows from them and
//   the save form is the table's, byte for byte. An opened model takes about a third of the table's memory.
//   Two of those arrays are left out where they follow from the rest, as they do after an open (every face
//   of a refined model a quad, each chain's faces in number order): the positions when every face up to the
//   last holds the same number of entries (face f's first is then f times that number), the ranks when
//   every chain holds its faces in number order (a face's rank is then its place among the faces with
//   entries of its bucket, counted up from the lowest number).
//
// Readers of one face's values read either form: ForEachOfKey (PolyMesh.h), Find, FindValues, Count,
// ForEachValueOf, PrefetchKey; so do readers of every entry in an order of no account (KeyEnd, ForEachEntry).
// A value's address is the flat array's while the lists are flat: it stays valid until the lists go back
// into the table, which happens at the first operation that changes lists or reads
// elements (Add, Remove, cursors, element access, Load, Reserve): the table is then made again from the flat
// lists with the same chains in the same order (the entries at indices 0 .. n - 1 in whole-table order, as a
// document load places them), so every walk and every later change goes as it would have gone. Flat lists are
// only read: several threads may read them at once; the first change is the user-interface thread's, as for
// the table.
//
// Plain buffers only, so the table moves by its bytes (PolyMesh::Swap).
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ClassEngine/unihash.h"
#include "model/FaceChunks.h"

template <class HashType>
class CornerLists {
 public:
  using Hash = HashType;
  using KeyType = UniKey1;
  using ValueType = int32_t;
  using Element = typename Hash::Element;
  using ValueSlot = typename Hash::ValueSlot;
  using Cursor = typename Hash::Cursor;
  using MemoryUse = typename Hash::MemoryUse;
  static constexpr int kBuckets = Hash::kBuckets;

  CornerLists() = default;
  ~CornerLists() { FreeFlat(); }
  CornerLists(const CornerLists&) = delete;
  CornerLists& operator=(const CornerLists&) = delete;

  // True while the lists are held flat.
  bool IsFlat() const { return values_ != nullptr; }

  // Makes the flat lists from the table and frees the table, for keys below `keys` (the lists then cover up
  // to the last key with entries). Nothing changes (and false is answered) when the table holds no entry, a
  // key of `keys` or more, a key whose entries are not one stretch of its chain, more faces in a chain than
  // a rank holds, or a damaged chain.
  bool Freeze(int32_t keys) {
    if (IsFlat()) return true;
    if (keys <= 0 || hash_.GetCapacity() == 0) return false;
    uint32_t* start = static_cast<uint32_t*>(std::calloc(size_t(keys) + 1, sizeof(uint32_t)));
    uint16_t* rank = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * size_t(keys)));
    if (!start || !rank) std::abort();
    // Each chain holds only its own bucket's keys: the chains are walked side by side, each writing its own
    // keys' counts and ranks. Counts go one place up, so their sums are the first positions.
    std::atomic<bool> fits{true};
    const int64_t capacity = hash_.GetCapacity();
    std::atomic<bool> inOrder{true};  // every chain's faces in number order
    ForChains([&](int32_t b) {
      int64_t budget = capacity;
      uint32_t key = UINT32_MAX;
      int32_t faces = 0;
      for (int32_t i = hash_.BucketHead(b); i >= 0; i = hash_.ChainLinkOf(i)) {
        if (i >= capacity || --budget < 0) return fits.store(false);
        const uint32_t k = hash_.ElementAt(i)->key.k1;
        if (k != key) {
          if (k >= uint32_t(keys) || start[k + 1] != 0 || faces > kRankEnd) return fits.store(false);
          if (faces > 0 && k < key) inOrder.store(false, std::memory_order_relaxed);
          rank[k] = uint16_t(faces++);
          key = k;
        }
        ++start[k + 1];
      }
    });
    // Only the keys up to the last with entries are kept.
    while (keys > 0 && start[keys] == 0) --keys;
    if (keys == 0) fits = false;
    const uint32_t stride = keys > 0 ? start[1] : 0;
    bool uniform = stride > 0;
    for (int32_t f = 0; f < keys; ++f) {
      uniform = uniform && start[f + 1] == stride;
      start[f + 1] += start[f];
    }
    int32_t* values = fits ? static_cast<int32_t*>(std::malloc(sizeof(int32_t) * std::max<size_t>(start[keys], 1)))
                           : nullptr;
    if (!values) {
      std::free(start);
      std::free(rank);
      return false;
    }
    ForChains([&](int32_t b) {
      uint32_t key = UINT32_MAX, at = 0;
      for (int32_t i = hash_.BucketHead(b); i >= 0; i = hash_.ChainLinkOf(i)) {
        const Element* el = hash_.ElementAt(i);
        if (el->key.k1 != key) at = start[key = el->key.k1];
        values[at++] = el->value;
      }
    });
    hash_.Clear();
    if (uniform) {
      std::free(start);
      stride_ = stride;
    } else {
      start_ = static_cast<uint32_t*>(std::realloc(start, sizeof(uint32_t) * (size_t(keys) + 1)));
      if (!start_) std::abort();
    }
    if (inOrder) {
      std::free(rank);
    } else {
      rank_ = static_cast<uint16_t*>(std::realloc(rank, sizeof(uint16_t) * size_t(keys)));
      if (!rank_) std::abort();
    }
    values_ = values;
    keys_ = keys;
    return true;
  }

  // Makes the table again from the flat lists (nothing when there are none): the chains in whole-table
  // order, the entries at indices 0 .. n - 1.
  void Thaw() {
    if (!IsFlat()) return;
    hash_.Clear();
    hash_.Reserve(int64_t(StartOf(keys_)));
    ForEachFaceInSaveOrder([&](int32_t f) {
      for (uint32_t k = StartOf(f), end = StartOf(f + 1); k < end; ++k) hash_.Add(UniKey1(uint32_t(f)), values_[k]);
    });
    FreeFlat();
  }

  // ---- reads of one face's values, either form ----

  // The value of the n-th entry of the key; when there are fewer, Add (key, default value) when `add` is set,
  // null otherwise.
  ValueSlot* Find(const UniKey1& key, int32_t n = 0, bool add = false) {
    if (IsFlat()) {
      if (n >= 0 && key.k1 < uint32_t(keys_) && uint32_t(n) < StartOf(key.k1 + 1) - StartOf(key.k1))
        return values_ + StartOf(key.k1) + n;
      if (!add) return nullptr;
    }
    return Table().Find(key, n, add);
  }
  int32_t FindValues(const UniKey1& key, ValueSlot** out, int32_t max) {
    if (!IsFlat()) return hash_.FindValues(key, out, max);
    int32_t found = 0;
    for (uint32_t k = FlatBegin(key.k1), end = FlatEnd(key.k1); k < end && found < max; ++k) out[found++] = values_ + k;
    return found;
  }
  int32_t Count(const UniKey1& key) {
    return IsFlat() ? int32_t(FlatEnd(key.k1) - FlatBegin(key.k1)) : hash_.Count(key);
  }
  // Calls fn (value) for every entry of the face number, in order.
  template <class Fn>
  void ForEachValueOf(uint32_t keyValue, Fn&& fn) {
    if (IsFlat()) {
      for (uint32_t k = FlatBegin(keyValue), end = FlatEnd(keyValue); k < end; ++k) fn(values_[k]);
    } else if constexpr (Hash::kRuns || Hash::kLinks) {
      hash_.ForEachIndexOfKeyValue(keyValue, [&](int32_t i) { fn(int32_t(hash_.ElementAt(i)->value)); });
    } else {
      Cursor c;
      hash_.FindFirst(UniKey1(keyValue), c);
      for (int32_t i; (i = hash_.NextIndex(c)) >= 0;)
        if (const Element* el = hash_.GetElement(i); el && el->key.k1 == keyValue) fn(int32_t(el->value));
    }
  }
  // Flat lists only: calls fn (the value, an lvalue of the lists) for every entry of the key, in order, until
  // it answers false.
  template <class Fn>
  void ForEachOfKeyFlat(const UniKey1& key, Fn&& fn) {
    for (uint32_t k = FlatBegin(key.k1), end = FlatEnd(key.k1); k < end; ++k)
      if (!fn(values_[k])) return;
  }
  void PrefetchKey(const UniKey1& key, int stage) const {
    if (!IsFlat()) return hash_.PrefetchKey(key, stage);
    if (key.k1 >= uint32_t(keys_)) return;
    if (stage == 0) {
      if (start_) __builtin_prefetch(&start_[key.k1]);
    } else {
      __builtin_prefetch(&values_[StartOf(key.k1)]);
    }
  }
  // Slots of the key index for key values: the face numbers the flat lists cover, else the table's.
  uint32_t KeySlots() const { return IsFlat() ? uint32_t(keys_) : hash_.KeySlots(); }

  // ---- whole-table reads, either form ----

  // The number of entries (a whole-table walk of the table counts them).
  int64_t EntryCount() {
    if (IsFlat()) return StartOf(keys_);
    int64_t n = 0;
    Cursor c;
    hash_.FindAll(c);
    while (hash_.NextIndex(c) >= 0) ++n;
    return n;
  }
  // The largest key with an entry, -1 when there is none (flat lists only; the table is read by its callers).
  int32_t LargestFlatKey() const {
    for (int32_t f = keys_ - 1; f >= 0; --f)
      if (StartOf(f + 1) > StartOf(f)) return f;
    return -1;
  }
  // One past the largest key with an entry, 0 when there is none; either form is read as it is.
  int32_t KeyEnd() {
    if (IsFlat()) return LargestFlatKey() + 1;
    int32_t end = 0;
    ForEachEntry([&](uint32_t key, int32_t) { end = std::max(end, int32_t(key) + 1); });
    return end;
  }
  // Calls fn (key, value) for every entry, either form read as it is: the flat lists face after face, the
  // table in whole-table order. For reads whose result does not depend on the order of the faces.
  template <class Fn>
  void ForEachEntry(Fn&& fn) {
    if (IsFlat()) {
      for (int32_t f = 0; f < keys_; ++f)
        for (uint32_t k = StartOf(f), end = StartOf(f + 1); k < end; ++k) fn(uint32_t(f), values_[k]);
      return;
    }
    Cursor c;
    hash_.FindAll(c);
    for (int32_t i; (i = hash_.NextIndex(c)) >= 0;)
      if (const Element* el = hash_.GetElement(i)) fn(uint32_t(el->key.k1), int32_t(el->value));
  }
  MemoryUse GetMemoryUse() const {
    if (!IsFlat()) return hash_.GetMemoryUse();
    MemoryUse use;
    use.entries = StartOf(keys_);
    use.elements = use.entries * int64_t(sizeof(int32_t));
    use.index = (start_ ? (int64_t(keys_) + 1) * int64_t(sizeof(uint32_t)) : 0) +
                (rank_ ? int64_t(keys_) * int64_t(sizeof(uint16_t)) : 0);
    return use;
  }
  int64_t LaterRuns() const { return IsFlat() ? 0 : hash_.LaterRuns(); }
  bool IsEmpty() { return IsFlat() ? StartOf(keys_) == 0 : hash_.IsEmpty(); }

  // The table's save form (unihash.h), from either form: the same bytes.
  int32_t Save(std::vector<uint8_t>& out) {
    if (!IsFlat()) return hash_.Save(out);
    out.clear();
    const int64_t n = StartOf(keys_);
    if (4 + n * 8 > INT32_MAX) return -1;
    out.resize(size_t(4 + n * 8));
    uint8_t* p = out.data();
    auto put = [&p](uint32_t v) {
      std::memcpy(p, &v, 4);
      p += 4;
    };
    put(uint32_t(n));
    ForEachFaceInSaveOrder([&](int32_t f) {
      for (uint32_t k = StartOf(f), end = StartOf(f + 1); k < end; ++k) {
        put(uint32_t(f));
        put(uint32_t(values_[k]));
      }
    });
    return int32_t(out.size());
  }

  // ---- operations of the table: the flat lists go back into it first ----

  ValueSlot* Add(const UniKey1& key, int32_t value) { return Table().Add(key, value); }
  ValueSlot* Replace(const UniKey1& key, int32_t value) { return Table().Replace(key, value); }
  ValueSlot* AddUnique(const UniKey1& key, int32_t value) { return Table().AddUnique(key, value); }
  bool Remove(const UniKey1& key, int32_t n = 0) { return Table().Remove(key, n); }
  bool RemoveValue(const UniKey1& key, int32_t value) { return Table().RemoveValue(key, value); }
  void Reserve(int64_t entries) { Table().Reserve(entries); }
  void ReserveKeys(int64_t keys) { Table().ReserveKeys(keys); }
  int32_t Load(const uint8_t* data, int32_t size, int32_t valueSize = 0) {
    // Bad input leaves the table as it was: the lists are not touched before the bytes are checked.
    if (!data || size < 4) return -1;
    return Table().Load(data, size, valueSize);
  }
  void DropRunPredecessors() {
    if (!IsFlat()) hash_.DropRunPredecessors();
  }
  void Clear() {
    FreeFlat();
    hash_.Clear();
  }

  // Element and cursor access (whole-table walks, element indices, live chain walks).
  void FindFirst(const UniKey1& key, Cursor& cursor) { Table().FindFirst(key, cursor); }
  void FindAll(Cursor& cursor) { Table().FindAll(cursor); }
  ValueSlot* Next(Cursor& cursor) { return Table().Next(cursor); }
  int32_t NextIndex(Cursor& cursor) { return Table().NextIndex(cursor); }
  Element* GetElement(int32_t index) { return Table().GetElement(index); }
  ValueSlot* GetValue(int32_t index) { return Table().GetValue(index); }
  Element* ElementAt(int32_t index) { return Table().ElementAt(index); }
  int32_t ChainNextIndex(int32_t index) { return Table().ChainNextIndex(index); }
  int32_t ChainLinkOf(int32_t index) { return Table().ChainLinkOf(index); }
  int32_t BucketHead(int32_t b) { return Table().BucketHead(b); }
  int32_t IndexOf(const Element* el) { return Table().IndexOf(el); }
  int32_t GetCapacity() { return Table().GetCapacity(); }
  template <class Fn>
  void ForEachIndexOfKeyValue(uint32_t keyValue, Fn&& fn) {
    Table().ForEachIndexOfKeyValue(keyValue, fn);
  }

  // The table, made again from the flat lists when they are held.
  Hash& Table() {
    Thaw();
    return hash_;
  }

 private:
  // Ranks are 16-bit: a chain of more faces keeps the table.
  static constexpr int32_t kRankEnd = UINT16_MAX;

  // The position of face f's first value, f = 0 .. keys_ (keys_: the number of values).
  uint32_t StartOf(uint32_t f) const { return start_ ? start_[f] : f * stride_; }
  uint32_t FlatBegin(uint32_t key) const { return key < uint32_t(keys_) ? StartOf(key) : 0; }
  uint32_t FlatEnd(uint32_t key) const { return key < uint32_t(keys_) ? StartOf(key + 1) : 0; }

  // Calls fn (bucket) for every bucket, spread over the cores.
  template <class Fn>
  static void ForChains(Fn&& fn) {
    ForFaceChunks(
        kBuckets, 1024,
        [&](int32_t begin, int32_t end) {
          for (int32_t b = begin; b < end; ++b) fn(b);
        },
        [](int32_t) {});
  }

  // Calls fn (face) for every face with entries, in whole-table order: bucket by bucket, each bucket's
  // faces by rank.
  template <class Fn>
  void ForEachFaceInSaveOrder(Fn&& fn) const {
    std::vector<int32_t> chain;
    for (int32_t b = 0; b < kBuckets && b < keys_; ++b) {
      if (!rank_) {
        for (int32_t f = b; f < keys_; f += kBuckets)
          if (StartOf(f + 1) > StartOf(f)) fn(f);
        continue;
      }
      chain.clear();
      for (int32_t f = b; f < keys_; f += kBuckets)
        if (StartOf(f + 1) > StartOf(f)) {
          if (chain.size() <= rank_[f]) chain.resize(size_t(rank_[f]) + 1, -1);
          chain[rank_[f]] = f;
        }
      for (const int32_t f : chain)
        if (f >= 0) fn(f);
    }
  }

  void FreeFlat() {
    std::free(start_);
    std::free(rank_);
    std::free(values_);
    start_ = nullptr;
    rank_ = nullptr;
    values_ = nullptr;
    keys_ = 0;
    stride_ = 0;
  }

  Hash hash_;
  // keys_ + 1 positions: face f's values are values_[start_[f] .. start_[f + 1]); null when every face holds
  // stride_ values (face f's are then values_[f stride_ .. (f + 1) stride_)).
  uint32_t* start_ = nullptr;
  uint32_t stride_ = 0;
  // Per face its place among its chain's faces (faces without entries: unused); null when every chain holds
  // its faces in number order.
  uint16_t* rank_ = nullptr;
  int32_t* values_ = nullptr;  // null while the lists are the table
  int32_t keys_ = 0;
};

// The model's two corner tables: the refined faces' (walked by key all the time: run-indexed) and the imported
// polygons' (read whole).
using CornerTable = CornerLists<UniHash<UniKey1, int32_t, 47993, 64, kIndexRuns>>;
using PolygonCornerTable = CornerLists<UniHash<UniKey1, int32_t, 47993>>;
