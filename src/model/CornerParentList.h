// CornerParentList: the model's subdivision parentage (`PolyMesh::CornerParents`), the records {Corner,
// Parent, Weight} in the order they were appended, held packed.
//
// A million-triangle import appends two records per edge midpoint ({mid, end, 0.5} twice) and n per face
// centre ({centre, old corner, 1 / n}), six million records; after the import only the document, the
// export's vertex maps, the symmetry matcher and the UV tool read them. Held as 12-byte records they took
// 24 bytes a face. Here every record keeps its Parent (4 bytes); the records are grouped in blocks of
// kBlock, and a block whose corners lie within kCornerSpan of its first record's corner and whose weights
// are among the list's first kWeights distinct weights (by bits) keeps one byte per record besides: the
// corner's distance from that first corner and the weight's number. Any other block keeps the corner and
// the weight of each record as they are (8 bytes). Subdivision records fit the packed form (a new corner's
// records follow one another and corners are numbered as made), so they take about 5 bytes each.
//
// Reading a record answers exactly the bytes appended (weights by their bits, negative numbers included);
// the document writes them as it always did (12 bytes a record: Corner, Parent, Weight, little-endian).
// Records are only appended, or the list is emptied or replaced as a whole; reading is O(1) a record.
#pragma once
#include <cstdint>
#include <cstring>

#include "ClassEngine/DynArray.h"
#include "model/ModelRecords.h"

class CornerParentList {
 public:
  static constexpr int32_t kBlockBits = 5, kBlock = 1 << kBlockBits;
  static constexpr int32_t kCornerSpan = 32;  // corner distances 0 .. 31: 5 bits of a record's byte
  static constexpr int32_t kWeights = 8;      // weight numbers 0 .. 7: the byte's other 3 bits

  int32_t GetAmount() const { return parents_.GetAmount(); }
  // Record i, 0 <= i < GetAmount().
  CornerParent operator[](int32_t i) const {
    const BlockHead& b = blocks_.Values[i >> kBlockBits];
    const int32_t k = i & (kBlock - 1);
    CornerParent r;
    r.Parent = parents_.Values[i];
    if (b.At >= 0) {
      const uint8_t code = codes_.Values[b.At + k];
      r.Corner = b.Corner + int32_t(code & (kCornerSpan - 1));
      std::memcpy(&r.Weight, &weightBits_[code >> 5], sizeof r.Weight);
    } else {
      const Plain& p = plain_.Values[~b.At + k];
      r.Corner = p.Corner;
      std::memcpy(&r.Weight, &p.WeightBits, sizeof r.Weight);
    }
    return r;
  }
  // Appends a record; answers its index.
  int32_t Add(const CornerParent& r);
  // Room for n records in all, with no growth margin (for a count that is an upper bound).
  void ReserveExactly(int32_t n);
  // Gives back the room the records do not use.
  void FitToContent();
  void Free();
  // Replaces the list by `count` records stored as the document stores them (12 bytes each).
  void AssignStored(const uint8_t* bytes, int32_t count);
  // Writes records first .. first + count - 1 as the document stores them (12 bytes each) into `bytes`.
  void CopyStored(int32_t first, int32_t count, uint8_t* bytes) const;
  // Bytes held (its buffers' room), for reports.
  int64_t HeldBytes() const;

 private:
  struct BlockHead {
    int32_t Corner = 0;  // the block's first record's corner
    int32_t At = 0;      // >= 0: its records' bytes start at codes_[At]; < 0: their values at plain_[~At]
  };
  // Weights are kept as their bits: a record read answers the very bytes appended.
  struct Plain {
    int32_t Corner;
    uint32_t WeightBits;
  };
  // The weight's number among weights_ (added when there is room), -1 when it has none.
  int32_t WeightCode(float w);
  // Moves the last block's records from the packed form to plain values.
  void UnpackLastBlock();

  DynArray<int32_t, 15> parents_;
  DynArray<BlockHead, 15> blocks_;
  DynArray<uint8_t, 15> codes_;
  DynArray<Plain, 15> plain_;
  uint32_t weightBits_[kWeights] = {};
  int32_t weightCount_ = 0;
};
