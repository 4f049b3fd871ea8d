// Operations of the painted model on whole layers: new, delete, show and hide, move up and down, duplicate,
// the two merges and the whole-layer rewrites (colour to specular, invert colour or specular, fill, clear
// depth, coverage or specular). They are members of `PolyMesh` (declared in model/PolyMesh.h) defined in
// LayerOperations.cpp; this header holds what they add around the model.
//
// Undo:
//   - changes of settings, visibility and order write a layers record ('LR01', PolyMesh::PushLayersUndo)
//     before the change;
//   - a whole-layer rewrite backs up the faces of its layer (PolyMesh::BackupLayerFaces) and closes the
//     surface edit at once, so each rewrite is one surface record and one undo takes it back; a fill
//     without keep-coverage backs up every face, as it gives every face a record;
//   - deleting with undo writes one deleted-layer record ('LDEL', below): the layer list with the layer
//     still visible and the texels of every face that held it, so one undo brings the layer back whole;
//   - the merges discard the undo history, but only when they merge something.
#pragma once
#include <cstdint>

#include "ClassEngine/BinStream.h"
#include "math/Vector3D.h"
#include "tool_framework/UndoStore.h"

class PolyMesh;

// The deleted-layer record: the body of a layers record (u32 layer ID, u32 n, n bytes of the layer list
// as XML with its zero) followed by the body of a surface record of the layer's faces.
constexpr uint32_t kUndoTagDeletedLayer = UndoTag("LDEL");

class DeletedLayerUndo : public BasicUndoMaker {
 public:
  uint32_t GetTag() override { return kUndoTagDeletedLayer; }
  void Restore(BinStream& in) override;
};
// Registers the maker of 'LDEL' unless one is registered (the delete calls it before it writes a record).
void RegisterDeletedLayerUndo();
// Reads an 'LDEL' body into the model: the list first (so the layer and its place exist), then the texels.
bool RestoreDeletedLayerRecord(PolyMesh& model, BinStream& in);
