// Letting the edge table go and making it again (see EdgeFaceTable.h).
#include "model/EdgeFaceTable.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <tuple>

#include "model/FaceChunks.h"
#include "model/PolyMesh.h"

namespace {

// A face's corner's vertex as AddFaceEdges takes it: 0 for a corner out of range.
int32_t CornerVertex(const PolyMesh& m, int32_t corner) {
  if (corner < 0 || corner >= m.Corners.GetAmount()) return 0;
  return m.Corners.Values[corner].PosIndex;
}

// Calls fn(key, face) for each edge of the face's corner list, in its order (as AddFaceEdges adds them).
template <class Fn>
void ForEachFaceEdge(PolyMesh& m, int32_t face, Fn&& fn) {
  int32_t prev = -1;
  bool first = true;
  ForEachOfKey(m.Faces, UniKey1(uint32_t(face)), [&](auto& el) {
    const int32_t v = CornerVertex(m, el.value);
    if (!first) {
      const EdgeKey e = EdgeKey::Make(uint32_t(prev), uint32_t(v));
      fn(UniKey2<>(e.a, e.b), face);
    }
    first = false;
    prev = v;
    return true;
  });
}

// Two order-free sums over a set of (edge, face) entries and their count: equal sums and counts say the two
// sets hold the same entries (each entry's 64-bit mix is summed twice with different mixing, so two different
// sets agree only by a coincidence of both 64-bit sums).
struct EntrySums {
  int64_t count = 0;
  uint64_t a = 0, b = 0;
  static uint64_t Mix(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x;
  }
  void Add(const UniKey2<>& key, int32_t face) {
    const uint64_t k = uint64_t(key.k1) | uint64_t(key.k2) << 32;
    const uint64_t h = Mix(k ^ Mix(uint64_t(uint32_t(face)) + 0x9e3779b97f4a7c15ull));
    ++count;
    a += h;
    b += Mix(h ^ 0x5851f42d4c957f2dull);
  }
  bool operator==(const EntrySums&) const = default;
};

std::mutex& MakeLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void EdgeFaceTable::Clear() {
  std::lock_guard<std::mutex> guard(MakeLock());
  table_.Clear();
  letGo_.store(false, std::memory_order_release);
  entries_ = 0;
  std::vector<KeyType>().swap(asideKeys_);
  std::vector<int32_t>().swap(asideStart_);
  std::vector<int32_t>().swap(asideFaces_);
}

bool EdgeFaceTable::LetGo() {
  if (IsLetGo()) return true;
  PolyMesh& m = *owner_;
  // The entries a build from the faces gives, summed face by face on every core (the sums do not depend on
  // the order). The face table's key index is made first: the walks only read it.
  const int32_t F = m.FaceRecords.GetAmount();
  (void)m.Faces.Find(UniKey1(0));
  std::mutex sumLock;
  EntrySums built;
  ForFaceChunks(
      F, 8192,
      [&](int32_t begin, int32_t end) {
        EntrySums part;
        for (int32_t f = begin; f < end; ++f) ForEachFaceEdge(m, f, [&](const KeyType& k, int32_t v) { part.Add(k, v); });
        std::lock_guard<std::mutex> guard(sumLock);
        built.count += part.count;
        built.a += part.a;
        built.b += part.b;
      },
      [](int32_t) {});
  // The table's entries, chain by chain, chains shared out over the cores: a key's entries all lie in one
  // chain (its bucket's), in their order there. Each chain's entries are grouped by key, keeping their
  // order, to find the edges to set aside. A damaged chain (a link out of range, a cycle) refuses.
  struct ChainEntry {
    uint64_t key;
    int32_t at;
    int32_t face;
  };
  struct Part {
    EntrySums sums;
    std::vector<KeyType> keys;
    std::vector<int32_t> counts, faces;
    bool damaged = false;
  };
  constexpr int32_t kChunk = 512;
  std::vector<Part> parts(size_t((kBuckets + kChunk - 1) / kChunk));
  table_.Visit([&](auto& t) {
    const int64_t slots = t.GetCapacity();
    ForFaceChunks(
        kBuckets, kChunk,
        [&](int32_t begin, int32_t end) {
          Part& part = parts[size_t(begin / kChunk)];
          std::vector<ChainEntry> chain;
          for (int32_t b = begin; b < end && !part.damaged; ++b) {
            chain.clear();
            for (int32_t i = t.BucketHead(b); i >= 0; i = t.ChainLinkOf(i)) {
              if (i >= slots || int64_t(chain.size()) >= slots) {
                part.damaged = true;
                break;
              }
              const auto* el = t.ElementAt(i);
              const KeyType key = el->key;
              const int32_t face = el->value;
              chain.push_back(ChainEntry{uint64_t(key.k1) | uint64_t(key.k2) << 32, int32_t(chain.size()), face});
              part.sums.Add(key, face);
            }
            std::sort(chain.begin(), chain.end(), [](const ChainEntry& x, const ChainEntry& y) {
              return std::tie(x.key, x.at) < std::tie(y.key, y.at);
            });
            for (size_t i = 0; i < chain.size();) {
              size_t j = i + 1;
              bool ordered = true;
              for (; j < chain.size() && chain[j].key == chain[i].key; ++j)
                ordered = ordered && chain[j - 1].face <= chain[j].face;
              if (j - i >= 3 && !ordered) {
                part.keys.emplace_back(uint32_t(chain[i].key), uint32_t(chain[i].key >> 32));
                part.counts.push_back(int32_t(j - i));
                for (size_t n = i; n < j; ++n) part.faces.push_back(chain[n].face);
              }
              i = j;
            }
          }
        },
        [](int32_t) {});
  });
  EntrySums held;
  std::vector<KeyType> keys;
  std::vector<int32_t> start{0}, faces;
  for (const Part& part : parts) {
    if (part.damaged) return false;
    held.count += part.sums.count;
    held.a += part.sums.a;
    held.b += part.sums.b;
    keys.insert(keys.end(), part.keys.begin(), part.keys.end());
    faces.insert(faces.end(), part.faces.begin(), part.faces.end());
    for (int32_t n : part.counts) start.push_back(start.back() + n);
  }
  if (!(held == built)) return false;
  table_.Clear();
  entries_ = built.count;
  asideKeys_ = std::move(keys);
  asideStart_ = std::move(start);
  asideFaces_ = std::move(faces);
  letGo_.store(true, std::memory_order_release);
  return true;
}

void EdgeFaceTable::LetGoEmpty() {
  table_.Clear();
  entries_ = 0;
  asideKeys_.clear();
  asideStart_.assign(1, 0);
  asideFaces_.clear();
  letGo_.store(true, std::memory_order_release);
}

void EdgeFaceTable::MakeAgain() const {
  std::lock_guard<std::mutex> guard(MakeLock());
  if (!letGo_.load(std::memory_order_relaxed)) return;  // another thread made it meanwhile
  PolyMesh& m = *owner_;
  Table& t = table_;
  t.Clear();
  if (entries_ > 0) t.Reserve(entries_);
  const int32_t F = m.FaceRecords.GetAmount();
  for (int32_t f = 0; f < F; ++f) ForEachFaceEdge(m, f, [&](const KeyType& k, int32_t v) { t.Add(k, v); });
  for (size_t i = 0; i < asideKeys_.size(); ++i) {
    t.Remove(asideKeys_[i], -1);
    for (int32_t n = asideStart_[i]; n < asideStart_[i + 1]; ++n) t.Add(asideKeys_[i], asideFaces_[size_t(n)]);
  }
  entries_ = 0;
  std::vector<KeyType>().swap(asideKeys_);
  std::vector<int32_t>().swap(asideStart_);
  std::vector<int32_t>().swap(asideFaces_);
  letGo_.store(false, std::memory_order_release);
}

void EdgeFaceTable::Swap(EdgeFaceTable& o) {
  // The tables move by their bytes (their chains link by index, not by address).
  alignas(Table) unsigned char tmp[sizeof(Table)];
  std::memcpy(tmp, static_cast<void*>(&table_), sizeof(Table));
  std::memcpy(static_cast<void*>(&table_), static_cast<void*>(&o.table_), sizeof(Table));
  std::memcpy(static_cast<void*>(&o.table_), tmp, sizeof(Table));
  const bool mine = letGo_.load(), theirs = o.letGo_.load();
  letGo_.store(theirs);
  o.letGo_.store(mine);
  std::swap(entries_, o.entries_);
  asideKeys_.swap(o.asideKeys_);
  asideStart_.swap(o.asideStart_);
  asideFaces_.swap(o.asideFaces_);
}
