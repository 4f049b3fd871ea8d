// CornerParentList: see the header for the packed form.
#include "model/CornerParentList.h"

#include <algorithm>

namespace {
uint32_t BitsOf(float w) {
  uint32_t b;
  std::memcpy(&b, &w, sizeof b);
  return b;
}
}  // namespace

// Compares bits, so 0.0 and -0.0 take separate numbers; a number once given stays until Free,
// since stored codes refer to it.
int32_t CornerParentList::WeightCode(float w) {
  const uint32_t bits = BitsOf(w);
  for (int32_t k = 0; k < weightCount_; ++k)
    if (weightBits_[k] == bits) return k;
  if (weightCount_ == kWeights) return -1;
  weightBits_[weightCount_] = bits;
  return weightCount_++;
}

// Runs before the new record's parent is appended, so GetAmount() counts only the records already
// in the block.
void CornerParentList::UnpackLastBlock() {
  BlockHead& b = blocks_.Values[blocks_.GetAmount() - 1];
  if (b.At < 0) return;
  const int32_t first = (blocks_.GetAmount() - 1) << kBlockBits;
  const int32_t at = plain_.GetAmount();
  for (int32_t i = first; i < GetAmount(); ++i) {
    const CornerParent r = (*this)[i];
    plain_.Add(Plain{r.Corner, BitsOf(r.Weight)});
  }
  // The last block's bytes are the last ones: they go with it.
  codes_.NValues = b.At;
  // Switched last, because the reads above still go through the packed form; the complement makes
  // position 0 negative too (~0 is -1).
  b.At = ~at;
}

int32_t CornerParentList::Add(const CornerParent& r) {
  const int32_t i = GetAmount();
  if ((i & (kBlock - 1)) == 0) {
    BlockHead head;
    head.Corner = r.Corner;
    head.At = codes_.GetAmount();
    blocks_.Add(head);
  }
  BlockHead& b = blocks_.Values[blocks_.GetAmount() - 1];
  if (b.At >= 0) {
    // In 64 bits, as the difference of two int32 corners can overflow 32.
    const int64_t distance = int64_t(r.Corner) - b.Corner;
    // The distance is tested first, so a record out of span uses up no weight number.
    const int32_t weight = distance >= 0 && distance < kCornerSpan ? WeightCode(r.Weight) : -1;
    if (weight >= 0) {
      // Distance 3 with weight number 2 gives 3 | 64 = 67; reading takes 67 & 31 = 3 and 67 >> 5 =
      // 2.
      codes_.Add(uint8_t(distance | int64_t(weight) << 5));
    } else {
      UnpackLastBlock();
    }
  }
  // Tested anew rather than as an else: a block just unpacked takes the current record here.
  if (b.At < 0) plain_.Add(Plain{r.Corner, BitsOf(r.Weight)});
  // Appended last, as GetAmount() is this array's length.
  parents_.Add(r.Parent);
  return i;
}

void CornerParentList::ReserveExactly(int32_t n) {
  parents_.ReserveExactly(n);
  codes_.ReserveExactly(n);
  // For 40 records, 40 / 32 + 1 = 2 blocks.
  blocks_.ReserveExactly(n / kBlock + 1);
}

void CornerParentList::FitToContent() {
  parents_.FitToContent();
  blocks_.FitToContent();
  codes_.FitToContent();
  plain_.FitToContent();
}

void CornerParentList::Free() {
  parents_.Free();
  blocks_.Free();
  codes_.Free();
  plain_.Free();
  weightCount_ = 0;
}

void CornerParentList::AssignStored(const uint8_t* bytes, int32_t count) {
  Free();
  ReserveExactly(count);
  for (int32_t i = 0; i < count; ++i) {
    CornerParent r;
    std::memcpy(&r, bytes + size_t(i) * sizeof r, sizeof r);
    Add(r);
  }
}

void CornerParentList::CopyStored(int32_t first, int32_t count, uint8_t* bytes) const {
  for (int32_t i = 0; i < count; ++i) {
    const CornerParent r = (*this)[first + i];
    std::memcpy(bytes + size_t(i) * sizeof r, &r, sizeof r);
  }
}

int64_t CornerParentList::HeldBytes() const {
  return int64_t(parents_.MaxValues) * 4 + int64_t(blocks_.MaxValues) * int64_t(sizeof(BlockHead)) +
         int64_t(codes_.MaxValues) + int64_t(plain_.MaxValues) * int64_t(sizeof(Plain));
}
