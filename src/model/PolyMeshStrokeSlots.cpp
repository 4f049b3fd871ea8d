// The stroke slots of the painted model (see StrokeSlots.h): the slot table's blocks and the model's making
// and ending of slots.
#include <algorithm>
#include <array>
#include <atomic>

#include "model/CellPickIndex.h"
#include "model/PolyMesh.h"
#include "model/StrokeSlots.h"

namespace {
// The generations handed out so far, over every table (the bake's model may be made on another thread).
std::atomic<uint32_t> Generations{0};

// The model's counts the slots are stamped with (StrokeSlots::Stamp).
std::array<int32_t, 4> SlotStampCounts(const PolyMesh& m) {
  return {m.FaceRecords.GetAmount(), m.Corners.GetAmount(), m.Vertices.GetAmount(), m.Normals.GetAmount()};
}
}  // namespace

StrokeSlots::StrokeSlots() : generation_(++Generations) {}

void StrokeSlots::Cover(int32_t faces) {
  if (faces <= faces_) return;
  auto grown = std::make_unique<int32_t[]>(size_t(faces));  // zeroed
  if (faces_) std::copy_n(numbers_.get(), size_t(faces_), grown.get());
  numbers_ = std::move(grown);
  faces_ = faces;
}

int32_t StrokeSlots::Number(FaceRecordArray& records, int32_t f) {
  if (count_ == int32_t(blocks_.size()) * kBlock) blocks_.push_back(std::make_unique<StrokeFaceSlot[]>(kBlock));
  Cover(records.GetAmount());
  // Read by threads asking for slots numbered before (OfNumber) meanwhile.
  __atomic_store_n(&count_, count_ + 1, __ATOMIC_RELAXED);
  numbers_[f] = count_;
  return count_;
}

StrokeFaceSlot& StrokeSlots::Make(int32_t number, int32_t f) {
  StrokeFaceSlot& s = At(number - 1);
  s = StrokeFaceSlot();
  s.Face = f;
  return s;
}

void StrokeSlots::TakeBack(FaceRecordArray&, int32_t f) {
  numbers_[f] = 0;
  // A made slot names no face once handed back (OfNumber of a stale number finds it free).
  At(--count_).Face = -1;
}

void StrokeSlots::Room(int32_t more) {
  blocks_.reserve((size_t(count_) + size_t(more)) / kBlock + 1);
}

void StrokeSlots::Drop(FaceRecordArray& records) {
  for (int32_t i = 0; i < count_; ++i) {
    const int32_t f = At(i).Face;
    if (uint32_t(f) < uint32_t(faces_) && numbers_[f] == i + 1) numbers_[f] = 0;
  }
  if (records.GetAmount() < faces_) {
    numbers_.reset();
    faces_ = 0;
  }
  count_ = 0;
  More.clear();
  generation_ = ++Generations;
}

StrokeFaceSlot* PolyMesh::StrokeSlotOf(int32_t face) {
  if (face < 0 || face >= FaceRecords.GetAmount()) return nullptr;
  if (StrokeFaceSlot* known = FaceSlots->Of(FaceRecords, face)) return known;
  StrokeFaceSlot& s = FaceSlots->Add(FaceRecords, face);
  FillStrokeSlotCorners(s, face, &FaceSlots->More);
  return &s;
}

bool PolyMesh::FillStrokeSlotCorners(StrokeFaceSlot& s, int32_t face, std::vector<int32_t>* more) {
  const size_t moreAt = more ? more->size() : 0;
  int32_t n = 0;
  // The face's entries straight from the lists or the table's index (a face number is its whole key): no
  // cursor, and no check of each element the index names.
  Faces.ForEachValueOf(uint32_t(face), [&](int32_t value) {
    if (n < StrokeFaceSlot::kEntries) s.Entries[n] = value;
    if (more) more->push_back(value);
    ++n;
  });
  if (n > StrokeFaceSlot::kEntries && !more) return false;
  s.EntryCount = n;
  if (n > StrokeFaceSlot::kEntries)
    s.MoreAt = int32_t(moreAt);
  else if (more)
    more->resize(moreAt);
  const int32_t* entries = n > StrokeFaceSlot::kEntries ? more->data() + moreAt : s.Entries;
  for (int32_t k = 0; k < std::min(n, 4); ++k) {
    const CornerRecord& c = Corners[entries[k]];
    s.Vertex[k] = c.PosIndex;
    s.Normal[k] = c.NIndex;
  }
  return true;
}

bool PolyMesh::StrokeSlotsCurrent() const {
  const std::array<int32_t, 4> now = SlotStampCounts(*this);
  return std::equal(now.begin(), now.end(), FaceSlots->Stamp);
}

void PolyMesh::CheckStrokeSlots() {
  if (!StrokeSlotsCurrent()) {
    DropStrokeSlots();
    const std::array<int32_t, 4> now = SlotStampCounts(*this);
    std::copy(now.begin(), now.end(), FaceSlots->Stamp);
  }
  FaceSlots->Cover(FaceRecords.GetAmount());
}

void PolyMesh::FacesChanged() {
  DropStrokeSlots();
  PickIndex->Drop();
}

void PolyMesh::DropStrokeSlots() {
  if (FaceSlots->Count() > 0 || !FaceSlots->More.empty()) FaceSlots->Drop(FaceRecords);
}
