// The model's corners (`PolyMesh::Corners`): the corner records, and beside them their tangent frames and
// their imported texture coordinates.
//
// A corner's tangent frame is zero from an import until a tangent-space normal map is made
// (ComputeTangentFrames writes the frames) and is read only by that map and the bake; a document stores it
// inside each 48-byte corner (ModelRecords.h). `Frames` is empty while every frame is zero — 24 bytes a
// corner that a model of millions of faces does not spend — and as long as the records from the first
// time a frame is written (HoldFrames) or read from a document that holds a non-zero one.
//
// A corner's imported texture coordinates (what the exports write when they follow the imported layout; a
// document stores them at the end of each corner) are its own U and V after an import, an unwrap or the
// layout tool's apply; only the import's repack, and a document written after one, keep different ones.
// `Origs` is empty while every corner's imported pair is its U and V in every bit — 8 bytes a corner — and
// as long as the records from the first time one is set apart (SetOrig, an Add that takes one). Read them
// with OrigOf. A step that changes U or V and must leave the imported pair as it was makes the pairs first
// (HoldOrigs).
//
// The array keeps the three in step: Add appends a zero frame and a pair that is the record's own U and V
// while they are held, Clear and Free drop them, copies and moves take them all. A step that makes a corner
// as a copy of another carries its frame and pair with the Add that takes them; a step that makes every
// corner anew gives them zero frames and their own coordinates by starting from an empty array. Records are
// read and changed in place as in any DynArray.
#pragma once
#include <cstdint>

#include "ClassEngine/DynArray.h"
#include "model/ModelRecords.h"

class CornerArray : public DynArray<CornerRecord, 15> {
  using Records = DynArray<CornerRecord, 15>;

 public:
  DynArray<CornerFrame, 15> Frames;  // empty, or one frame per record
  DynArray<CornerUV, 15> Origs;      // empty, or one imported pair per record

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

  bool HasOrigs() const { return Origs.GetAmount() != 0; }
  // The imported texture coordinates of corner c: its U and V while none are held (read as any record is,
  // At's answer for a corner outside the array).
  CornerUV OrigOf(int32_t c) const { return UVOf(c, true); }
  // The texture coordinates of corner c the exports and maps read: the imported ones with `imported`, else
  // the painting ones.
  CornerUV UVOf(int32_t c, bool imported) const {
    if (imported && c >= 0 && c < Origs.GetAmount()) return Origs.Values[c];
    const CornerRecord& r = At(c);
    return CornerUV{r.U, r.V};
  }
  // The imported pairs, made as long as the records (each the record's U and V) when none are held yet; null
  // for an array without records.
  CornerUV* HoldOrigs() {
    if (!HasOrigs() && GetAmount() > 0) {
      Origs.ReserveExactly(GetAmount());
      Origs.NValues = GetAmount();
      for (int32_t i = 0; i < GetAmount(); ++i) Origs.Values[i] = CornerUV{Values[i].U, Values[i].V};
    }
    return Origs.Values;
  }
  // Sets corner c's imported pair; the pairs are held from the first that differs from its corner's U and V.
  void SetOrig(int32_t c, const CornerUV& orig) {
    if (!HasOrigs() && orig.SameAs(Values[c].U, Values[c].V)) return;
    HoldOrigs()[c] = orig;
  }
  // Every corner's imported pair becomes its U and V (and follows them from now on).
  void DropOrigs() { Origs.Free(); }

  // Appends a corner with a zero frame and its own U and V as imported pair; returns its index.
  int32_t Add(const CornerRecord& c) {
    if (HasFrames()) Frames.Add(CornerFrame());
    if (HasOrigs()) Origs.Add(CornerUV{c.U, c.V});
    return Records::Add(c);
  }
  // Appends a corner with the given frame (frames are held from the first non-zero one) and imported pair
  // (pairs are held from the first that differs from its corner's U and V; by default its own); returns its
  // index.
  int32_t Add(const CornerRecord& c, const CornerFrame& frame) { return Add(c, frame, CornerUV{c.U, c.V}); }
  int32_t Add(const CornerRecord& c, const CornerFrame& frame, const CornerUV& orig) {
    if (HasOrigs() || !orig.SameAs(c.U, c.V)) {
      HoldOrigs();  // the corners before this one keep their own U and V
      Origs.Add(orig);
    }
    if (HasFrames() || !frame.IsZero()) {
      HoldFrames();  // zero frames for the corners before this one
      Frames.Add(frame);
    }
    return Records::Add(c);
  }
  // Appends n copies of a corner with zero frames and its U and V as imported pair; returns the index of the
  // last (-1 for an array left empty).
  int32_t AddRepeat(const CornerRecord& c, int32_t n) {
    if (HasFrames() && n > 0) Frames.AddRepeat(CornerFrame(), n);
    if (HasOrigs() && n > 0) Origs.AddRepeat(CornerUV{c.U, c.V}, n);
    return Records::AddRepeat(c, n);
  }
  // Room for exactly n corners, for the frames and imported pairs too where they are held.
  void ReserveExactly(int32_t n) {
    Records::ReserveExactly(n);
    if (HasFrames()) Frames.ReserveExactly(n);
    if (HasOrigs()) Origs.ReserveExactly(n);
  }
  // Gives back the room past the corners, in the frames and imported pairs too.
  void FitToContent() {
    Records::FitToContent();
    Frames.FitToContent();
    Origs.FitToContent();
  }
  // No corners, frames or imported pairs; the records keep their room.
  void Clear() {
    NValues = 0;
    Frames.Free();
    Origs.Free();
  }
  void Free() {
    Records::Free();
    Frames.Free();
    Origs.Free();
  }
  // Not kept in step with the frames and pairs; no step of the model inserts or removes single corners.
  bool Insert(int32_t, const CornerRecord&) = delete;
  void Del(int32_t, int32_t) = delete;
};
