// The model's corners (`PolyMesh::Corners`): the corner records, and beside them their tangent frames.
//
// A corner's tangent frame is zero from an import until a tangent-space normal map is made
// (ComputeTangentFrames writes the frames) and is read only by that map and the bake; a document stores it
// inside each 48-byte corner (ModelRecords.h). `Frames` is empty while every frame is zero — 24 bytes a
// corner that a model of millions of faces does not spend — and as long as the records from the first
// time a frame is written (HoldFrames) or read from a document that holds a non-zero one.
//
// The array keeps the two in step: Add appends a zero frame while frames are held, Clear and Free drop them,
// copies and moves take both. A step that makes a corner as a copy of another carries its frame with the
// Add that takes one; a step that makes every corner anew gives them zero frames by starting from an empty
// array. Records are read and changed in place as in any DynArray.
#pragma once
#include <cstdint>

#include "ClassEngine/DynArray.h"
#include "model/ModelRecords.h"

class CornerArray : public DynArray<CornerRecord, 15> {
  using Records = DynArray<CornerRecord, 15>;

 public:
  DynArray<CornerFrame, 15> Frames;  // empty, or one frame per record

  bool HasFrames() const { return Frames.GetAmount() != 0; }
  // The frame of corner c: zero while none is held, and for a corner outside the array.
  CornerFrame FrameOf(int32_t c) const {
    return c >= 0 && c < Frames.GetAmount() ? Frames.Values[c] : CornerFrame();
  }
  // The frames, made (zero) as long as the records when none are held yet; null for an array without records.
  CornerFrame* HoldFrames() {
    if (!HasFrames() && GetAmount() > 0) {
      Frames.ReserveExactly(GetAmount());
      Frames.AddRepeat(CornerFrame(), GetAmount());
    }
    return Frames.Values;
  }
  // Gives the frames' memory back when every frame is zero.
  void DropZeroFrames() {
    for (int32_t i = 0; i < Frames.GetAmount(); ++i)
      if (!Frames.Values[i].IsZero()) return;
    Frames.Free();
  }

  // Appends a corner with a zero frame; returns its index.
  int32_t Add(const CornerRecord& c) {
    if (HasFrames()) Frames.Add(CornerFrame());
    return Records::Add(c);
  }
  // Appends a corner with the given frame (frames are held from the first non-zero one); returns its index.
  int32_t Add(const CornerRecord& c, const CornerFrame& frame) {
    if (HasFrames() || !frame.IsZero()) {
      HoldFrames();  // zero frames for the corners before this one
      Frames.Add(frame);
    }
    return Records::Add(c);
  }
  // Appends n copies of a corner with zero frames; returns the index of the last (-1 for an array left empty).
  int32_t AddRepeat(const CornerRecord& c, int32_t n) {
    if (HasFrames() && n > 0) Frames.AddRepeat(CornerFrame(), n);
    return Records::AddRepeat(c, n);
  }
  // No corners and no frames; the records keep their room.
  void Clear() {
    NValues = 0;
    Frames.Free();
  }
  void Free() {
    Records::Free();
    Frames.Free();
  }
  // Not kept in step with the frames; no step of the model inserts or removes single corners.
  bool Insert(int32_t, const CornerRecord&) = delete;
  void Del(int32_t, int32_t) = delete;
};
