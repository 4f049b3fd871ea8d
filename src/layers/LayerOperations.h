// Operations of the painted model on whole layers: new, delete, show and hide, move up and down, duplicate,
// the two merges and the whole-layer rewrites (colour to specular, invert colour or specular, fill, clear
// depth, coverage or specular). They are the layers' own functions over the model's public operations,
// defined in LayerOperations.cpp with the undo records they write.
//
// Undo:
//   - changes of settings, visibility and order write a layers record ('LR01', PushLayersUndo)
//     before the change;
//   - a whole-layer rewrite backs up the faces of its layer (BackupLayerFaces) and closes the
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

// Deletes the layer (with undo: one 'LDEL' record that brings it back whole).
void DeleteLayer(PolyMesh& model, int32_t layerId, bool withUndo);
// Shows or hides the layer (a layers record first) and refreshes its faces.
void SetLayerVisible(PolyMesh& model, int32_t layerId, bool visible);
bool IsLayerVisible(PolyMesh& model, int32_t layerId);
// Writes the layers record of the layer (its settings and the list) to the undo store.
void PushLayersUndo(PolyMesh& model, int32_t layerId);
// Every face holding the layer: cells invalidated, marked dirty, recomposed, normals updated.
void RefreshLayerFaces(PolyMesh& model, int32_t layerId);
// Makes the layer current and backs up every face that holds it (before a whole-layer rewrite).
void BackupLayerFaces(PolyMesh& model, int32_t layerId);
void MoveLayerUp(PolyMesh& model, int32_t layerId);
void MoveLayerDown(PolyMesh& model, int32_t layerId);
// The new layer's ID.
int32_t DuplicateLayer(PolyMesh& model, int32_t layerId);
// The merged layer's ID.
int32_t MergeVisibleLayers(PolyMesh& model);
int32_t MergeLayerDown(PolyMesh& model, int32_t layerId);
void ColorToSpecular(PolyMesh& model, int32_t layerId);
void InvertLayerColor(PolyMesh& model, int32_t layerId);
void InvertLayerSpecular(PolyMesh& model, int32_t layerId);
void FillLayer(PolyMesh& model, int32_t layerId, bool keepCoverage);
void ClearLayerDepth(PolyMesh& model, int32_t layerId);
void ClearLayerCoverage(PolyMesh& model, int32_t layerId);
void ClearLayerSpecular(PolyMesh& model, int32_t layerId);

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
