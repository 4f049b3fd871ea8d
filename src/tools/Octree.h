// Octree<V>: a sparse cubic grid of size x size x size cells (size a power of two), one value per cell,
// stored in an octree whose nodes exist only where a cell was created. Cells never created read as the
// empty value. Branches hold eight children indexed [z][y][x] (z * 4 + y * 2 + x); leaves, one per created
// cell, exist only at the finest level. At a level of half-size d the child is chosen by the bits
// (x & d, y & d, z & d) of the cell coordinates.
//
// Find only reads, so any number of threads may call it once building (GetOrCreate) is over.
// Coordinates outside 0 .. size - 1 are reported; GetOrCreate then answers null and Find the empty value.
#pragma once
#include "platform/win/Assert.h"

template <class V>
class Octree {
 public:
  Octree(int size, const V& emptyValue) : emptyValue_(emptyValue), size_(size) {
    MV_ASSERT(((size - 1) & size) == 0);
  }
  ~Octree() { DeleteNode(root_); }
  Octree(const Octree&) = delete;
  Octree& operator=(const Octree&) = delete;

  int Size() const { return size_; }
  const V& EmptyValue() const { return emptyValue_; }

  // The cell's value, creating the nodes on the way (a new leaf holds the empty value).
  V* GetOrCreate(int x, int y, int z) {
    if (!CheckCoordinates(x, y, z)) return nullptr;
    Node** slot = &root_;
    for (int d = size_ >> 1; d > 0; d >>= 1) {
      if (!*slot) *slot = new Branch;
      slot = &static_cast<Branch*>(*slot)->children[ChildIndex(x, y, z, d)];
    }
    if (!*slot) *slot = new Leaf(emptyValue_);
    return &static_cast<Leaf*>(*slot)->value;
  }

  // The cell's value, or the empty value when a node on the way is missing.
  const V* Find(int x, int y, int z) const {
    if (!CheckCoordinates(x, y, z)) return &emptyValue_;
    const Node* node = root_;
    for (int d = size_ >> 1; d > 0 && node; d >>= 1)
      node = static_cast<const Branch*>(node)->children[ChildIndex(x, y, z, d)];
    return node ? &static_cast<const Leaf*>(node)->value : &emptyValue_;
  }

 private:
  // The kind sits in the low two bits of a node's first word: 0 branch, 1 leaf.
  enum : int { kBranch = 0, kLeaf = 1 };
  struct Node {
    int kind;
  };
  struct Branch : Node {
    Branch() : Node{kBranch} {}
    Node* children[8] = {};
  };
  struct Leaf : Node {
    explicit Leaf(const V& v) : Node{kLeaf}, value(v) {}
    V value;
  };

  static int ChildIndex(int x, int y, int z, int d) {
    return ((z & d) ? 4 : 0) + ((y & d) ? 2 : 0) + ((x & d) ? 1 : 0);
  }
  bool CheckCoordinates(int x, int y, int z) const {
    return MV_ASSERT(x >= 0 && x < size_) && MV_ASSERT(y >= 0 && y < size_) && MV_ASSERT(z >= 0 && z < size_);
  }

 public:
  // Deletes a subtree; a branch deletes its eight children first.
  static void DeleteNode(Node* node) {
    if (!node) return;
    if ((node->kind & 3) == kBranch) {
      Branch* b = static_cast<Branch*>(node);
      for (Node* child : b->children) DeleteNode(child);
      delete b;
    } else {
      delete static_cast<Leaf*>(node);
    }
  }

 private:
  Node* root_ = nullptr;
  V emptyValue_;
  int size_;
};
