// Lists of values by key, made in one piece: every key's list lies in one array, end to end (a key's from its
// start to the next key's), so an entry costs its value alone, not a chained element with its key.
//
// The lists are made whole (Assign) and read many times; an entry added afterwards (Add) goes to a small
// chained table and follows its key's made list in a walk, so a key's values always come in the order they
// were given. Dense lists take UniKey1 keys that number the lists themselves (0 .. n-1, a vertex number);
// the others find a key's list through a small key index. Coded lists hold few distinct values, each many
// times (a vertex's cells): an entry holds the value's number in a table of the distinct values, in 16 bits
// while the table has at most 65536 values (a model's cells are some thousands), else in 32. Dense lists
// of at most 255 entries each (a vertex meets a few cells) keep a start per group of kGroup lists and each
// list's length in a byte: 1.5 bytes a list where a start per list takes 4. Delta lists (sparse, of 32-bit
// numbers, read in walks only: a cell's vertices) keep each value as its difference from the one before it
// in its list (the first from 0), zigzag coded in 7-bit groups, low group first, the top bit of a byte set
// when another follows: neighbouring faces give near numbers, 1 to 5 bytes an entry where a number takes 4.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "ClassEngine/unihash.h"

template <class Key, class Value, bool Dense, bool Coded = false, bool Delta = false>
class KeyLists {
  static_assert(!Dense || std::is_same_v<Key, UniKey1>, "dense lists are numbered by a UniKey1");
  static_assert(!Delta || (!Dense && !Coded && std::is_same_v<Value, int32_t>), "delta lists are sparse, of numbers");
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
    if constexpr (Coded) {
      if (table_.size() <= kNarrowValues) {
        narrow_.resize(values_.size());
        for (size_t i = 0; i < values_.size(); ++i) narrow_[i] = uint16_t(values_[i]);
        std::vector<Stored>().swap(values_);
      }
    }
    if (start_.empty()) start_.push_back(0);
    lists_ = int32_t(start_.size()) - 1;
    if constexpr (Delta) Encode();
    if constexpr (Dense) {
      bool shortLists = true;
      for (int32_t g = 0; g < lists_ && shortLists; ++g) {
        const int32_t length = start_[size_t(g) + 1] - start_[size_t(g)];
        shortLists = length >= 0 && length <= 255;
      }
      if (shortLists && lists_ > 0) {
        groupStart_.resize(size_t((lists_ + kGroup - 1) / kGroup));
        lengths_.resize(size_t(lists_));
        for (int32_t g = 0; g < lists_; ++g) {
          if (g % kGroup == 0) groupStart_[size_t(g / kGroup)] = start_[size_t(g)];
          lengths_[size_t(g)] = uint8_t(start_[size_t(g) + 1] - start_[size_t(g)]);
        }
        std::vector<int32_t>().swap(start_);
      }
    }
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
    std::vector<int32_t>().swap(groupStart_);
    std::vector<uint8_t>().swap(lengths_);
    lists_ = 0;
    std::vector<Stored>().swap(values_);
    std::vector<uint16_t>().swap(narrow_);
    std::vector<uint8_t>().swap(bytes_);
    deltaEntries_ = 0;
    numbers_.Clear();
    added_.Clear();
  }

  bool IsEmpty() { return !HasMadeEntries() && added_.IsEmpty(); }

  // Adds an entry at the end of its key's walk.
  Value* Add(const Key& key, const Value& value) { return added_.Add(key, value); }

  // Visits the entries of `key` in the order they were given: fn(Entry&) answers false to stop the walk.
  template <class Fn>
  void ForEach(const Key& key, Fn&& fn) {
    const int32_t g = ListOf(key);
    if (g >= 0) {
      Entry e{key, Value()};
      if (!WalkMade(g, [&](const Value& v) {
            e.value = v;
            return bool(fn(e));
          }))
        return;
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

  // The first value of `key`, null when it has none (of delta lists: a copy, kept until the next Find).
  const Value* Find(const Key& key) {
    const int32_t g = ListOf(key);
    if (g >= 0) {
      const auto [begin, end] = Range(g);
      if (begin < end) {
        if constexpr (Delta) {
          if (deltaEntries_ > 0) {
            const uint8_t* at = bytes_.data() + begin;
            found_ = DecodeNext(at, 0);
            return &found_;
          }
        }
        return &ValueAt(begin);
      }
    }
    return added_.IsEmpty() ? nullptr : added_.Find(key);
  }

  // Every entry: the made lists in their order, each from its start, then the added entries.
  template <class Fn>
  void ForEachEntry(Fn&& fn) {
    for (int32_t g = 0; g < Lists(); ++g)
      WalkMade(g, [&](const Value& v) {
        fn(KeyOf(g), v);
        return true;
      });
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
    if (key.k1 >= uint32_t(Lists())) return;
    if (lengths_.empty()) {
      __builtin_prefetch(&start_[key.k1]);
    } else {
      __builtin_prefetch(&groupStart_[key.k1 / kGroup]);
      __builtin_prefetch(&lengths_[key.k1]);
    }
  }
  void PrefetchValues(const Key& key) const {
    static_assert(Dense, "a sparse key's list is found through its index");
    if (key.k1 >= uint32_t(Lists())) return;
    const int32_t begin = Range(int32_t(key.k1)).first;
    if (narrow_.empty())
      __builtin_prefetch(values_.data() + begin);
    else
      __builtin_prefetch(narrow_.data() + begin);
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
    use.entries = int64_t(values_.size() + narrow_.size()) + deltaEntries_ + added.entries;
    use.elements = int64_t(values_.capacity() * sizeof(Stored) + narrow_.capacity() * sizeof(uint16_t) +
                           bytes_.capacity() + table_.capacity() * sizeof(Value)) +
                   added.elements;
    use.buckets = added.buckets;
    use.index = int64_t((start_.capacity() + groupStart_.capacity()) * sizeof(int32_t) + lengths_.capacity() +
                        keys_.capacity() * sizeof(Key)) +
                numbers.Total();
    return use;
  }

  void Swap(KeyLists& o) {
    keys_.swap(o.keys_);
    start_.swap(o.start_);
    groupStart_.swap(o.groupStart_);
    lengths_.swap(o.lengths_);
    std::swap(lists_, o.lists_);
    values_.swap(o.values_);
    narrow_.swap(o.narrow_);
    bytes_.swap(o.bytes_);
    std::swap(deltaEntries_, o.deltaEntries_);
    table_.swap(o.table_);
    SwapBytes(numbers_, o.numbers_);
    SwapBytes(added_, o.added_);
  }

 private:
  using Added = UniHash<Key, Value, 4093>;
  static constexpr size_t kNarrowValues = size_t(1) << 16;
  static constexpr int32_t kGroup = 8;  // dense lists per kept start

  const Value& ValueAt(int32_t i) const {
    if constexpr (Coded)
      return table_[narrow_.empty() ? size_t(values_[size_t(i)]) : size_t(narrow_[size_t(i)])];
    else
      return values_[size_t(i)];
  }
  int32_t Lists() const { return lists_; }
  // Whether the made lists hold entries (in values_, in narrow_ when coded in 16 bits, in bytes_ as deltas).
  bool HasMadeEntries() const { return !values_.empty() || !narrow_.empty() || !bytes_.empty(); }
  // Calls fn(value) for the entries of made list g in order while it answers true; false when it stopped.
  template <class Fn>
  bool WalkMade(int32_t g, Fn&& fn) const {
    const auto [begin, end] = Range(g);
    if constexpr (Delta) {
      if (deltaEntries_ > 0) {
        const uint8_t* at = bytes_.data() + begin;
        const uint8_t* const stop = bytes_.data() + end;
        Value v = 0;
        while (at < stop) {
          v = DecodeNext(at, v);
          if (!fn(v)) return false;
        }
        return true;
      }
    }
    for (int32_t i = begin; i < end; ++i)
      if (!fn(ValueAt(i))) return false;
    return true;
  }
  // Delta lists: the value after `previous` read at `at`, which moves past it.
  static Value DecodeNext(const uint8_t*& at, Value previous) {
    uint64_t z = 0;
    for (int shift = 0;; shift += 7) {
      const uint8_t b = *at++;
      z |= uint64_t(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
    }
    const int64_t difference = int64_t(z >> 1) ^ -int64_t(z & 1);
    return Value(int64_t(previous) + difference);
  }
  static uint64_t Zigzag(int64_t d) { return (uint64_t(d) << 1) ^ uint64_t(d >> 63); }
  static size_t CodedSize(uint64_t z) {
    size_t n = 1;
    for (; z >= 0x80; z >>= 7) ++n;
    return n;
  }
  // Delta lists: codes the made values into bytes_ (its size exact), list starts becoming byte offsets.
  // Lists whose bytes would pass 32-bit offsets stay as they are (deltaEntries_ 0: read as plain values).
  void Encode() {
    int64_t total = 0;
    for (int32_t g = 0; g < lists_; ++g) {
      Value previous = 0;
      for (int32_t i = start_[size_t(g)]; i < start_[size_t(g) + 1]; ++i) {
        total += int64_t(CodedSize(Zigzag(int64_t(values_[size_t(i)]) - previous)));
        previous = values_[size_t(i)];
      }
    }
    if (values_.empty() || total > INT32_MAX) return;
    bytes_.resize(size_t(total));
    uint8_t* out = bytes_.data();
    for (int32_t g = 0; g < lists_; ++g) {
      const int32_t first = start_[size_t(g)], last = start_[size_t(g) + 1];
      start_[size_t(g)] = int32_t(out - bytes_.data());
      Value previous = 0;
      for (int32_t i = first; i < last; ++i) {
        uint64_t z = Zigzag(int64_t(values_[size_t(i)]) - previous);
        previous = values_[size_t(i)];
        for (; z >= 0x80; z >>= 7) *out++ = uint8_t(z | 0x80);
        *out++ = uint8_t(z);
      }
    }
    start_[size_t(lists_)] = int32_t(total);
    deltaEntries_ = int64_t(values_.size());
    std::vector<Value>().swap(values_);
  }
  // The entries of made list g (0 <= g < Lists()): from the first to past the last.
  std::pair<int32_t, int32_t> Range(int32_t g) const {
    if (lengths_.empty()) return {start_[size_t(g)], start_[size_t(g) + 1]};
    int32_t begin = groupStart_[size_t(g / kGroup)];
    for (int32_t h = g - g % kGroup; h < g; ++h) begin += lengths_[size_t(h)];
    return {begin, begin + lengths_[size_t(g)]};
  }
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
      if (!HasMadeEntries()) return -1;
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
  std::vector<int32_t> start_;  // list g's entries from start_[g]; empty while groupStart_ and lengths_ hold them
  std::vector<int32_t> groupStart_;  // dense short lists: the start of lists g .. g + kGroup - 1, g % kGroup == 0
  std::vector<uint8_t> lengths_;     // dense short lists: each list's entries
  int32_t lists_ = 0;
  std::vector<Stored> values_;
  std::vector<uint16_t> narrow_;  // coded lists of at most kNarrowValues distinct values: values_ in 16 bits
  std::vector<uint8_t> bytes_;    // delta lists: the values coded (start_ then holds byte offsets)
  int64_t deltaEntries_ = 0;      // delta lists: the entries bytes_ holds
  Value found_{};                 // delta lists: what Find answered last
  std::vector<Value> table_;  // coded lists only: the distinct values
  UniHash<Key, int32_t, 4093, 64, true> numbers_;  // sparse lists only: key -> list
  Added added_;
};

// Walks of a key and the empty test read key lists as they read the chained tables.
template <class Key, class Value, bool Dense, bool Coded, bool Delta, class K, class Fn>
void ForEachOfKey(KeyLists<Key, Value, Dense, Coded, Delta>& lists, const K& key, Fn&& fn) {
  lists.ForEach(Key(key), fn);
}
template <class Key, class Value, bool Dense, bool Coded, bool Delta>
bool HashIsEmpty(KeyLists<Key, Value, Dense, Coded, Delta>& lists) {
  return lists.IsEmpty();
}
