// UndoRecords: the record bodies of the undo store (UndoStore.h), their writers and the makers that undo
// them. Bodies are little-endian and follow the record's u32 tag; offsets below count from the first byte
// after the tag.
//
//   'MESH' SurfaceUndo   the faces' texels touched by a surface edit with the pen state of that moment:
//                        the painted model's surface record body (model/SurfaceBackups.h).
//   'FRIZ' FreezeUndo    one byte per sample, faces in model order, samples in grid order: freeze x 255
//                        rounded to nearest (ties to even), clamped to 0..255. No count: the body is valid
//                        only for a model with the same faces and grids (its length must match them).
//   'LR01' LayersUndo    u32 layer ID; u32 n; n bytes: the model's layer list as reflected XML, including
//                        its terminating zero byte (n = text length + 1).
//   'CURV' CurvesUndo    u32 identity of the curve tool; u32 n; n x 12 positions; n x 12 normals; n x 4
//                        radii; n x 4 depths (the curve tool's four point lists).
//   'VERT' VertUndo      u32 n; n x {u32 vertex; 3 x f32 position}.
//   'VSEL' VertSelUndo   u32 n; n x {u32 vertex; 4-byte selection value}.
//   'CLMS', 'OFST'       the UV clusters and the texture offset: written and restored by their own
//                        subsystems, whose makers are installed through NewUvUndoMaker / NewOffsetUndoMaker.
//
// Records read back are outside data: every count, index, grid size and layer ID is checked against the
// bytes left and the model before anything is changed; a damaged record leaves model and tools as they
// were, is logged and is consumed. The makers restore into the one painted model (GetPolyMesh()).
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "math/Vector3D.h"
#include "tool_framework/UndoStore.h"

class PolyMesh;

constexpr uint32_t kUndoTagSurface = UndoTag("MESH");
constexpr uint32_t kUndoTagFreeze = UndoTag("FRIZ");
constexpr uint32_t kUndoTagLayers = UndoTag("LR01");
constexpr uint32_t kUndoTagCurves = UndoTag("CURV");
constexpr uint32_t kUndoTagVertices = UndoTag("VERT");
constexpr uint32_t kUndoTagVertexSelection = UndoTag("VSEL");
constexpr uint32_t kUndoTagUvClusters = UndoTag("CLMS");
constexpr uint32_t kUndoTagOffset = UndoTag("OFST");

// ---- the makers ----
class SurfaceUndo : public BasicUndoMaker {
 public:
  uint32_t GetTag() override { return kUndoTagSurface; }
  void Restore(BinStream& in) override;
};
class FreezeUndo : public BasicUndoMaker {
 public:
  uint32_t GetTag() override { return kUndoTagFreeze; }
  void Restore(BinStream& in) override;
};
class LayersUndo : public BasicUndoMaker {
 public:
  uint32_t GetTag() override { return kUndoTagLayers; }
  void Restore(BinStream& in) override;
};
class CurvesUndo : public BasicUndoMaker {
 public:
  uint32_t GetTag() override { return kUndoTagCurves; }
  void Restore(BinStream& in) override;
};
// A vertex record popped while the current tool does not edit vertices is dropped and the next older
// record is undone instead (in the same undo command).
class VertUndo : public BasicUndoMaker {
 public:
  uint32_t GetTag() override { return kUndoTagVertices; }
  void Restore(BinStream& in) override;
};
class VertSelUndo : public BasicUndoMaker {
 public:
  uint32_t GetTag() override { return kUndoTagVertexSelection; }
  void Restore(BinStream& in) override;
};

// ClearUndo, then one maker of each kind in the order SurfaceUndo, FreezeUndo, LayersUndo, CurvesUndo,
// VertUndo, VertSelUndo, the UV clusters' and the texture offset's (when installed). Called once by the
// painting application's first frame.
void RegisterUndoMakers();
// The makers of 'CLMS' and 'OFST', installed by the UV tool (above this library) and the texture offset (a
// seam the undo tests empty). Null: not registered (their records are then consumed without effect).
extern BasicUndoMaker* (*NewUvUndoMaker)();
extern BasicUndoMaker* (*NewOffsetUndoMaker)();

// ---- surface records ----
// Set when PushPendingSurfaceUndo links a face to a backup; WriteSurfaceUndo then clears every face's link.
extern bool SurfaceLinksDirty;
// The end of a surface edit (PolyMesh::PushSurfaceUndo): the model's pending backups whose Saved flag is
// clear become one 'MESH' record; saved backups are released with their faces' links; the backup table is
// emptied. True when a record was pushed.
bool WriteSurfaceUndo(PolyMesh& model);
// Per frame while the button is up in the pen modes that keep a stroke open: when a backup is not yet
// saved, every backup of the table goes into one 'MESH' record (faces without a link are linked to theirs)
// and all are marked saved; they stay in the table. True when a record was pushed.
bool PushPendingSurfaceUndo(PolyMesh& model);
// Reads a 'MESH' body, writes its unsaved faces back and re-enters its saved backups into the model's
// table (unless the face and layer already have one) as their faces' links.
bool RestoreSurfaceRecord(PolyMesh& model, BinStream& in, std::string* error);

// ---- freeze records ----
bool WriteFreezeUndo(PolyMesh& model);
// Freeze value -> stored byte.
uint8_t FreezeToByte(float value);
bool RestoreFreezeRecord(PolyMesh& model, BinStream& in, std::string* error);

// ---- layer records ----
// The layer operations' record (PushLayersUndo, in the layers): the layer concerned and the model's layer list.
bool WriteLayersUndo(PolyMesh& model, int32_t layerId);
// Replaces the layer list, re-links and re-orders every face's layer records by the new list, refreshes
// the faces of the layer and makes it current.
bool RestoreLayersRecord(PolyMesh& model, BinStream& in, std::string* error);

// ---- curve records ----
// The curve tool's four point lists (always of one count).
struct CurvePointLists {
  std::vector<Vector3D> Positions;
  std::vector<Vector3D> Normals;
  std::vector<float> Radii;
  std::vector<float> Depths;
};
// What the curve records need of the curve tool, which installs them (InstallCurveTool). Null entries: no
// curve tool (no record is written; a popped record restores nothing). A seam the undo tests replace.
struct CurveUndoAccess {
  // When the current tool is a curve tool (the text tool is one): its identity within the run and its
  // lists; false otherwise.
  bool (*CurrentCurve)(uint32_t* identity, CurvePointLists* lists) = nullptr;
  // Empties the lists of the curve tool of that identity, fills them and rebuilds its path; false when no
  // tool has that identity.
  bool (*RestoreCurve)(uint32_t identity, const CurvePointLists& lists) = nullptr;
};
extern CurveUndoAccess CurveUndoHooks;
// Writes a 'CURV' record of the current tool; nothing when it is not a curve tool.
bool WriteCurveUndo();
bool RestoreCurveRecord(BinStream& in, std::string* error);

// ---- vertex records ----
struct VertexPositionEntry {
  uint32_t Vertex;
  Vector3D Position;
};
struct VertexSelectionEntry {
  uint32_t Vertex;
  uint32_t Value;  // the selection value's four bytes as the sculpting engine keeps them
};
// Whether the current tool edits vertices (BasicTool::EditsVertices). Null: no tool does. A seam the tests replace; InstallPaintingServices fills it.
extern bool (*CurrentToolEditsVertices)();
// The sculpting engine's per-vertex selection values (4 bytes each, `count` of them) and the reset of its
// derived data. Null: there is no selection to restore into.
struct VertexSelectionAccess {
  uint32_t* (*Values)(int32_t* count) = nullptr;
  void (*Reset)() = nullptr;
};
extern VertexSelectionAccess VertexSelectionHooks;

bool WriteVertexUndo(const VertexPositionEntry* entries, int32_t n);
bool WriteVertexSelectionUndo(const VertexSelectionEntry* entries, int32_t n);
// The same from the sculpting engine's hash (vertex index -> position or selection value), in the hash's
// iteration order.
template <class Hash>
bool WriteVertexUndo(Hash& hash) {
  std::vector<VertexPositionEntry> entries;
  typename Hash::Cursor c;
  hash.FindAll(c);
  for (int32_t i; (i = hash.NextIndex(c)) >= 0;) {
    auto* el = hash.GetElement(i);
    entries.push_back({el->key.k1, el->value});
  }
  return WriteVertexUndo(entries.data(), int32_t(entries.size()));
}
template <class Hash>
bool WriteVertexSelectionUndo(Hash& hash) {
  std::vector<VertexSelectionEntry> entries;
  typename Hash::Cursor c;
  hash.FindAll(c);
  for (int32_t i; (i = hash.NextIndex(c)) >= 0;) {
    auto* el = hash.GetElement(i);
    VertexSelectionEntry e{el->key.k1, 0};
    static_assert(sizeof(el->value) == 4, "a selection value is 4 bytes");
    std::memcpy(&e.Value, &el->value, 4);
    entries.push_back(e);
  }
  return WriteVertexSelectionUndo(entries.data(), int32_t(entries.size()));
}
// Bodies of 'VERT' and 'VSEL' (the stream after the tag): every index is checked first.
bool RestoreVertexRecord(PolyMesh& model, BinStream& in, std::string* error);
bool RestoreVertexSelectionRecord(PolyMesh& model, BinStream& in, std::string* error);
