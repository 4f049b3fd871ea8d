// Lists of values by key, made in one piece: every key's list lies in one array, end to end (a key's from its
// start to the next key's), so an entry costs its value alone, not a chained element with its key.
//
// The lists are made whole (Assign) and read many times; an entry added afterwards (Add) goes to a small
// chained table and follows its key's made list in a walk, so a key's values always come in the order they
// were given. Dense lists take UniKey1 keys that number the lists themselves (0 .. n-1, a vertex number);
// the others find a key's list through a small key index. Coded lists hold few distinct values, each many
// times (a vertex's cells): an entry holds the value's number in a table of the distinct values.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "ClassEngine/unihash.h"

template <class Key, class Value, bool Dense, bool Coded = false>
class KeyLists {
  static_assert(!Dense || std::is_same_v<Key, UniKey1>, "dense lists are numbered by a UniKey1");
  using Stored = std::conditional_t<Coded, int32_t, Value>;

 public:
  // What a walk hands out: an entry's key and value.
  struct Entry {
    Key key;
    Value value;
  };

  KeyLists() = default;
  KeyLists(const KeyLists&) = delete;
  KeyLists& operator=(const KeyLists&) = delete;

  // Takes the made lists: list g (key keys[g], or key g for dense lists, where `keys` is left empty) holds
  // values[start[g]] .. values[start[g + 1] - 1]; coded lists: the values' numbers in `table`. Entries
  // added before are dropped.
  void Assign(std::vector<Key> keys, std::vector<int32_t> start, std::vector<Stored> values,
              std::vector<Value> table = {}) {
    Clear();
    table_ = std::move(table);
    keys_ = std::move(keys);
    start_ = std::move(start);
    values_ = std::move(values);
    if (start_.empty()) start_.push_back(0);
    if constexpr (!Dense) {
      const int32_t n = Lists();
      if (n > 0) {
        numbers_.Reserve(n);
        numbers_.ReserveKeys(n);
      }
      for (int32_t g = 0; g < n; ++g) numbers_.Add(keys_[size_t(g)], g);
    }
  }

  void Clear() {
    std::vector<Key>().swap(keys_);
    std::vector<Value>().swap(table_);
    std::vector<int32_t>().swap(start_);
    std::vector<Stored>().swap(values_);
    numbers_.Clear();
    added_.Clear();
  }

  bool IsEmpty() { return values_.empty() && added_.IsEmpty(); }

  // Adds an entry at the end of its key's walk.
  Value* Add(const Key& key, const Value& value) { return added_.Add(key, value); }

  // Visits the entries of `key` in the order they were given: fn(Entry&) answers false to stop the walk.
  template <class Fn>
  void ForEach(const Key& key, Fn&& fn) {
    const int32_t g = ListOf(key);
    if (g >= 0) {
      Entry e{key, Value()};
      for (int32_t i = start_[size_t(g)], end = start_[size_t(g) + 1]; i < end; ++i) {
        e.value = ValueAt(i);
        if (!fn(e)) return;
      }
    }
    if (added_.IsEmpty()) return;
    typename Added::Cursor c;
    added_.FindFirst(key, c);
    for (int32_t i; (i = added_.NextIndex(c)) >= 0;) {
      auto* el = added_.GetElement(i);
      if (!el || !(el->key == key)) continue;
      Entry e{el->key, el->value};
      if (!fn(e)) return;
    }
  }

  // The first value of `key`, null when it has none.
  const Value* Find(const Key& key) {
    const int32_t g = ListOf(key);
    if (g >= 0 && start_[size_t(g)] < start_[size_t(g) + 1]) return &ValueAt(start_[size_t(g)]);
    return added_.IsEmpty() ? nullptr : added_.Find(key);
  }

  // Every entry: the made lists in their order, each from its start, then the added entries.
  template <class Fn>
  void ForEachEntry(Fn&& fn) {
    for (int32_t g = 0; g < Lists(); ++g)
      for (int32_t i = start_[size_t(g)]; i < start_[size_t(g) + 1]; ++i)
        fn(KeyOf(g), ValueAt(i));
    typename Added::Cursor c;
    added_.FindAll(c);
    for (int32_t i; (i = added_.NextIndex(c)) >= 0;) {
      const auto* el = added_.GetElement(i);
      fn(el->key, el->value);
    }
  }

  // Asks the processor for the start of a dense key's list ahead of its walk (only a hint).
  void PrefetchKey(const Key& key) const {
    static_assert(Dense, "a sparse key's list is found through its index");
    if (key.k1 < uint32_t(Lists())) __builtin_prefetch(&start_[key.k1]);
  }
  void PrefetchValues(const Key& key) const {
    static_assert(Dense, "a sparse key's list is found through its index");
    if (key.k1 < uint32_t(Lists())) __builtin_prefetch(values_.data() + start_[key.k1]);
  }

  struct MemoryUse {
    int64_t entries = 0, elements = 0, buckets = 0, index = 0;
    int64_t Total() const { return elements + buckets + index; }
  };
  // Values and added elements as elements; list starts, keys and key index as index; the added table's
  // buckets as buckets.
  MemoryUse GetMemoryUse() const {
    MemoryUse use;
    const auto added = added_.GetMemoryUse();
    const auto numbers = numbers_.GetMemoryUse();
    use.entries = int64_t(values_.size()) + added.entries;
    use.elements = int64_t(values_.capacity() * sizeof(Stored) + table_.capacity() * sizeof(Value)) + added.elements;
    use.buckets = added.buckets;
    use.index = int64_t(start_.capacity() * sizeof(int32_t) + keys_.capacity() * sizeof(Key)) + numbers.Total();
    return use;
  }

  void Swap(KeyLists& o) {
    keys_.swap(o.keys_);
    start_.swap(o.start_);
    values_.swap(o.values_);
    table_.swap(o.table_);
    SwapBytes(numbers_, o.numbers_);
    SwapBytes(added_, o.added_);
  }

 private:
  using Added = UniHash<Key, Value, 4093>;

  const Value& ValueAt(int32_t i) const {
    if constexpr (Coded)
      return table_[size_t(values_[size_t(i)])];
    else
      return values_[size_t(i)];
  }
  int32_t Lists() const { return start_.empty() ? 0 : int32_t(start_.size()) - 1; }
  Key KeyOf(int32_t g) const {
    if constexpr (Dense)
      return UniKey1(uint32_t(g));
    else
      return keys_[size_t(g)];
  }
  // The made list of a key, -1 when there is none.
  int32_t ListOf(const Key& key) {
    if constexpr (Dense) {
      return key.k1 < uint32_t(Lists()) ? int32_t(key.k1) : -1;
    } else {
      if (values_.empty()) return -1;
      const int32_t* g = numbers_.Find(key);
      return g ? *g : -1;
    }
  }
  // The chained tables own plain buffers: they move by their bytes.
  template <class T>
  static void SwapBytes(T& a, T& b) {
    alignas(16) unsigned char tmp[sizeof(T)];
    std::memcpy(tmp, static_cast<void*>(&a), sizeof(T));
    std::memcpy(static_cast<void*>(&a), static_cast<void*>(&b), sizeof(T));
    std::memcpy(static_cast<void*>(&b), tmp, sizeof(T));
  }

  std::vector<Key> keys_;  // sparse lists only: each list's key
  std::vector<int32_t> start_;
  std::vector<Stored> values_;
  std::vector<Value> table_;  // coded lists only: the distinct values
  UniHash<Key, int32_t, 4093, 64, true> numbers_;  // sparse lists only: key -> list
  Added added_;
};

// Walks of a key and the empty test read key lists as they read the chained tables.
template <class Key, class Value, bool Dense, bool Coded, class K, class Fn>
void ForEachOfKey(KeyLists<Key, Value, Dense, Coded>& lists, const K& key, Fn&& fn) {
  lists.ForEach(Key(key), fn);
}
template <class Key, class Value, bool Dense, bool Coded>
bool HashIsEmpty(KeyLists<Key, Value, Dense, Coded>& lists) {
  return lists.IsEmpty();
}
