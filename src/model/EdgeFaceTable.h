// EdgeFaceTable: a model's edges by vertex pair (lower vertex first), each with the faces that have it, in the
// order they were added (a UniHashPacked table: 12 bytes an entry, four entries a quad). The making of a model
// (refinement, grids) walks it constantly; afterwards only topology edits and the topological symmetry read
// it, rarely. So a model may let it go (LetGo) once made: the entries are freed, and the first later call of
// any operation makes the table again from the model's faces before it goes on.
//
// The table made again holds what adding every face's edges gives, face by face in face order, each face's
// in its corner order (AddFaceEdges), followed, for each edge set aside at the letting go, by that edge's
// faces again in the order they had. Letting go is refused (the table stays) unless the table holds exactly
// those entries; an edge is set aside when three faces or more meet there and its faces were not in face
// order. The order of an edge's faces matters only as "the first face of the edge other than this one",
// asked by one of its own faces: with two faces each answers the other whatever the order, so two-face
// edges are not set aside. What the table made again does not keep: element indices (only a walk of every
// slot sees them, and its readers group entries by edge) and its whole-table order across edges.
//
// Thread use: the table is made under a lock by the first operation that needs it; any number of threads may
// then read it, as before.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "ClassEngine/unihash.h"

class PolyMesh;

class EdgeFaceTable {
 public:
  using Table = UniHashPacked<UniKey2<>, 47993, 64, true>;
  using KeyType = Table::KeyType;
  using ValueType = Table::ValueType;
  static constexpr int kBuckets = Table::kBuckets;

  explicit EdgeFaceTable(PolyMesh& owner) : owner_(&owner) {}
  EdgeFaceTable(const EdgeFaceTable&) = delete;
  EdgeFaceTable& operator=(const EdgeFaceTable&) = delete;

  template <class Fn>
  decltype(auto) Visit(Fn&& fn) {
    return Made().Visit(fn);
  }
  template <class Fn>
  decltype(auto) Visit(Fn&& fn) const {
    return static_cast<const Table&>(Made()).Visit(fn);
  }
  template <class Element>
  int32_t IndexOf(const Element* el) const {
    return Made().IndexOf(el);
  }
  bool IsPacked() const { return Made().IsPacked(); }
  bool Add(const KeyType& key, int32_t value) { return Made().Add(key, value); }
  bool Remove(const KeyType& key, int32_t n = 0) { return Made().Remove(key, n); }
  bool RemoveValue(const KeyType& key, int32_t value) { return Made().RemoveValue(key, value); }
  int32_t Count(const KeyType& key) { return Made().Count(key); }
  void Reserve(int64_t entries) { Made().Reserve(entries); }
  void ReserveKeys(int64_t keys) { Made().ReserveKeys(keys); }
  void DropKeyIndex() { Made().DropKeyIndex(); }
  uint32_t KeySlots() const { return Made().KeySlots(); }
  int32_t GetCapacity() const { return Made().GetCapacity(); }
  void Widen() { Made().Widen(); }
  // What the table holds now (nothing while it is let go), without making it.
  Table::Plain::MemoryUse GetMemoryUse() const { return table_.GetMemoryUse(); }
  // Empties the table; a table let go is then simply empty (not made again).
  void Clear();

  // Lets the table go when it holds what a build from the owner's faces gives (see the head comment); true
  // when it was let go (or already was).
  bool LetGo();
  // Marks the table, empty, as what the owner's faces give as they are: for a reader that would add every
  // face's edges in face order now and read none of them before the table's next use (a document load).
  void LetGoEmpty();
  bool IsLetGo() const { return letGo_.load(std::memory_order_acquire); }
  // The edges set aside by the last LetGo (for tests).
  int64_t SetAsideEdges() const { return int64_t(asideKeys_.size()); }

  // Exchanges the contents with another model's table; each keeps its owner.
  void Swap(EdgeFaceTable& o);

 private:
  Table& Made() const {
    if (letGo_.load(std::memory_order_acquire)) MakeAgain();
    return table_;
  }
  void MakeAgain() const;

  PolyMesh* owner_;
  mutable Table table_;
  mutable std::atomic<bool> letGo_{false};
  // While let go: the entries to make, and the edges set aside, each with its faces in their order
  // (asideFaces_[asideStart_[i] .. asideStart_[i + 1]) for asideKeys_[i]).
  mutable int64_t entries_ = 0;
  mutable std::vector<KeyType> asideKeys_;
  mutable std::vector<int32_t> asideStart_;
  mutable std::vector<int32_t> asideFaces_;
};
