// Hash: the engine's interning table of unique keys with pooled entries.
//
// Every key added receives a dense entry index (0, 1, 2, ... in order of first insertion) that never
// changes; users keep their own data in parallel arrays addressed by that index (store the index, never an
// entry's address: the entry array moves when it grows). The bucket array is fixed (no rehashing); the entry
// array starts at NInitial entries and grows by half its size when full, one allocation per step.
//
// An entry is the key followed by `next`, the next entry of the same bucket chain (null at the end, all
// bits set for an entry not in use); new keys go to the front of their chain.
//
// Key type contract (K is a plain record, moved as raw bytes when the entry array grows):
//   - default constructor: an empty key;
//   - uint32_t hash() const: the hash value; the bucket is hash % NBuckets;
//   - bool equal(const K& other) const;
//   - optional void copy(const K& from): stores a key into an entry (a text key makes its own copy);
//     without it the key is assigned;
//   - optional void release(): frees what an entry's key owns; the table calls it on every entry when it is
//     destroyed. The key's destructor must not free anything (entries are moved bytewise).
#pragma once
#include <cstdint>
#include <cstring>

#include "platform/win/Assert.h"

// The engine's mix for integer keys: keys combine their numbers into h first, then mix it.
inline uint32_t HashMix(uint32_t h) { return (h ^ (h << 13)) + 15731; }

// Text key. A key built for a lookup points at the caller's text (owned 0); a key stored in a table owns a
// heap copy (owned 1), freed by release() or by the table's destructor.
class Str_for_hash {
 public:
  int32_t owned = 0;
  char* text = nullptr;

  Str_for_hash() = default;
  explicit Str_for_hash(const char* t) : text(const_cast<char*>(t)) {}

  // Sum of the bytes taken as signed 8-bit numbers, in 32-bit wrap-around arithmetic.
  uint32_t hash() const {
    uint32_t sum = 0;
    for (const char* p = text ? text : ""; *p; ++p) sum += uint32_t(int32_t(static_cast<signed char>(*p)));
    return sum;
  }
  // Texts equal byte by byte; a null text reads as the empty one.
  bool equal(const Str_for_hash& other) const {
    return std::strcmp(text ? text : "", other.text ? other.text : "") == 0;
  }
  void copy(const Str_for_hash& from) {
    const char* src = from.text ? from.text : "";
    size_t n = std::strlen(src);
    char* mine = new char[n + 1];
    std::memcpy(mine, src, n + 1);
    release();
    text = mine;
    owned = 1;
  }
  void release() {
    if (owned) delete[] text;
    text = nullptr;
    owned = 0;
  }
};

namespace hash_detail {

template <class K>
void CopyKey(K& dst, const K& src) {
  if constexpr (requires { dst.copy(src); })
    dst.copy(src);
  else
    dst = src;
}

template <class K>
void ReleaseKey(K& key) {
  if constexpr (requires { key.release(); }) key.release();
}

}  // namespace hash_detail

template <class K, int NBuckets, int NInitial>
class Hash {
  static_assert(NBuckets > 0 && NInitial > 0);

 public:
  struct Entry : K {
    Entry* next = Unused();
  };
  static Entry* Unused() { return reinterpret_cast<Entry*>(~uintptr_t(0)); }

  Entry* m_Entries = nullptr;
  int32_t m_MaxEntries = 0;
  int32_t m_NEntries = 0;
  Entry* m_Table[NBuckets];

  Hash() : m_Entries(new Entry[NInitial]), m_MaxEntries(NInitial) {
    for (Entry*& head : m_Table) head = nullptr;
  }
  virtual ~Hash() {
    // Entries past m_NEntries may still hold keys from before a Clear.
    for (int32_t i = 0; i < m_MaxEntries; ++i) hash_detail::ReleaseKey<K>(m_Entries[i]);
    delete[] m_Entries;
    m_Entries = nullptr;
    m_MaxEntries = 0;
  }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;

  // The key's entry index, adding the key when it is missing.
  int32_t Add(const K& key) {
    uint32_t b = key.hash() % uint32_t(NBuckets);
    if (m_Table[b]) {
      int32_t found = FindInChain(m_Table[b], key);
      if (found >= 0) return found;
    }
    int32_t idx = NewEntry();  // may move the entry array: the bucket head is read afterwards
    Entry& e = m_Entries[idx];
    e.next = m_Table[b];
    m_Table[b] = &e;
    hash_detail::CopyKey<K>(e, key);
    return idx;
  }

  // The key's entry index, -1 when missing.
  int32_t Find(const K& key) const { return FindInChain(m_Table[key.hash() % uint32_t(NBuckets)], key); }

  // Walks one chain from `first`: the index of the first entry equal to the key, -1 at the end.
  int32_t FindInChain(const Entry* first, const K& key) const {
    for (const Entry* e = first; e; e = e->next)
      if (e->equal(key)) return int32_t(e - m_Entries);
    return -1;
  }

  // The entry at idx. An index out of range is reported; then a scratch entry with an empty key is
  // returned, which is in no chain.
  Entry& GetEntry(int32_t idx) {
    if (!MV_ASSERT(idx >= 0 && idx < m_NEntries)) {
      static Entry scratch;
      hash_detail::ReleaseKey<K>(scratch);
      scratch = Entry();
      return scratch;
    }
    return m_Entries[idx];
  }

  // Empties the table, keeping the entry array (and the keys in it, which a later copy replaces).
  void Clear() {
    m_NEntries = 0;
    for (Entry*& head : m_Table) head = nullptr;
    for (int32_t i = 0; i < m_MaxEntries; ++i) m_Entries[i].next = Unused();
  }

  // The next entry not in use, growing the array by half when all are in use.
  int32_t NewEntry() {
    if (m_NEntries == m_MaxEntries) Grow(m_MaxEntries / 2 > 0 ? m_MaxEntries / 2 : 1);
    return m_NEntries++;
  }

  // Enlarges the entry array by n entries; indices stay as they are.
  void Grow(int32_t n) {
    if (n <= 0) return;
    int32_t oldMax = m_MaxEntries;
    Entry* old = m_Entries;
    Entry* fresh = new Entry[size_t(oldMax) + size_t(n)];
    std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(old), sizeof(Entry) * size_t(oldMax));
    auto rebase = [&](Entry* p) { return p ? fresh + (p - old) : nullptr; };
    for (Entry*& head : m_Table) head = rebase(head);
    for (int32_t i = 0; i < m_NEntries; ++i) fresh[i].next = rebase(fresh[i].next);
    // The keys now live in the new array; key destructors free nothing, so the old one simply goes.
    delete[] old;
    m_Entries = fresh;
    m_MaxEntries = oldMax + n;
  }
};

// A key with an object pointer stored beside it; hash and equality are the key's own.
template <class T, class K>
struct PointerHashKey : K {
  T* object = nullptr;
  void copy(const PointerHashKey& from) {
    hash_detail::CopyKey<K>(*this, from);
    object = from.object;
  }
};

// Hash whose entries carry an object pointer with each key.
template <class T, class K, int NBuckets, int NInitial>
class PointerHash : public Hash<PointerHashKey<T, K>, NBuckets, NInitial> {
  using Base = Hash<PointerHashKey<T, K>, NBuckets, NInitial>;

 public:
  // The key's entry index; a missing key is added with `object`, an existing entry keeps its own.
  int32_t Add(const K& key, T* object) {
    PointerHashKey<T, K> k;
    static_cast<K&>(k) = key;
    k.object = object;
    return Base::Add(k);
  }
  int32_t Find(const K& key) const {
    PointerHashKey<T, K> k;
    static_cast<K&>(k) = key;
    return Base::Find(k);
  }
  // The object stored with entry idx (null after a reported bad index).
  T* GetObject(int32_t idx) { return Base::GetEntry(idx).object; }
};
