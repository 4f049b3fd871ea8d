// Surface backups: before a tool first changes a face in a layer, the model keeps a copy of that face's
// layer texels, of the per-sample values tools change (freeze mask, and the base normals while sculpting)
// and of its four corners. Tools paint relative to it (`PolyMesh::FindFaceLayer`), the undo store writes it
// into a surface undo record, and restoring puts it back.
//
// The model keeps pending backups in `PolyMesh::FaceLayerBackups` (face, layer ID) -> owned record. A
// `OneBackupItem` is the list of records one restore puts back; it holds the records by value and does not
// own their arrays (they are handed on: to the model's table, or released by `DropRestored`).
//
// Surface undo record body (little-endian; the undo store writes its 4-byte tag in front):
//   0    PenPrevRadius              4    PenPointBefore (3 floats)   16  PenPrevPoint
//   28   PenPoint                   40   PenCentre
//   52   MirrorPointBefore[8]       148  MirrorPrevPoint[8]          244 MirrorPoint[8]
//   340  MirrorCentre[8]            436  StripLengthAtSegment        440 MirrorStripLengthAtSegment[8]
//   472  record count N (u32)       476  N records
// A record: 120-byte block {texels present, base normals present, freeze present (u32 each, non-zero =
// present), LayerID, CornerPos 4 x 3 floats, CornerNormal 4 x 3 floats, Face, Saved (u8), Reserved (u8),
// 2 padding bytes}, then with n = GridW x GridH of the face: texels (n x 24 bytes), freeze values (n x 4),
// base normals (n x 12), each only when present.
#pragma once
#include <cstdint>
#include <string>

#include "ClassEngine/BinStream.h"
#include "ClassEngine/DynArray.h"
#include "math/Vector3D.h"
#include "model/ModelRecords.h"

class PolyMesh;

// The backup of one face in one layer. Owns its three arrays (n = GridW x GridH of the face).
struct FaceLayerTexels {
  LayerTexel* Texels;
  Vector3D* BaseNormals;  // only in backups taken while the sculpting tool is current
  float* FreezeValues;
  int32_t LayerID;
  Vector3D CornerPos[4];
  Vector3D CornerNormal[4];
  int32_t Face;
  uint8_t Saved;  // 1 once written into an undo record
  uint8_t Reserved;

  // Array pointers null, corners zero, Saved and Reserved 0.
  void Reset();
  // Releases the arrays (pointers null afterwards).
  void Free();
};

// After `freed` backups were released at once: settles the workers' heaps when they are many (see
// platform::SettleWorkerHeaps; a backup holds three or four heap blocks, most made on the pen's workers).
void SettleAfterFreedBackups(size_t freed);

// The list of backups one restore puts back.
struct OneBackupItem {
  OneBackupItem() = default;
  // Releases the list only; the records' arrays are not released here.
  virtual ~OneBackupItem();
  OneBackupItem(const OneBackupItem&) = delete;
  OneBackupItem& operator=(const OneBackupItem&) = delete;

  // Writes every record whose Saved is 0 back into Model, then recomposes the dirty faces.
  virtual void Restore();
  // Releases the arrays of the records whose Saved is 0 and removes them; saved records stay.
  void DropRestored();

  PolyMesh* Model = nullptr;
  DynArray<FaceLayerTexels, 15> Items;
};

// Size of the body before the records.
constexpr int32_t kSurfaceUndoHeaderBytes = 476;
constexpr int32_t kSurfaceUndoRecordBlockBytes = 120;

// Writes the pen-stroke state and the item's records (their arrays sized by the faces' present grids).
void WriteSurfaceUndoRecord(OneBackupItem& item, BinStream& out);
// Reads a body written by WriteSurfaceUndoRecord: the pen state (stepped back once) and the records, whose
// arrays are sized by the faces' present grids in item.Model. Every count, face index and array is checked
// against the model and the bytes left; a damaged body changes nothing (neither the pen state nor the
// item), logs a warning and answers false with the reason in `error`.
bool ReadSurfaceUndoRecord(OneBackupItem& item, BinStream& in, std::string* error = nullptr);
