// The hidden set of the painted model: each face record's shown flag (`FaceRecord::Visible`, 0 hidden),
// and the whole-model operations of the hide-faces tool on it.
//
// A face changed here gets its cells invalidated (InvalidateFaceCells: the cells of each of its corners'
// vertices), so the next `PolyMesh::RefreshCells` rebuilds the drawing and pick cells around it; the
// operations that say so call RefreshCells themselves.
//
// Hidden-set file (little-endian): u32 tag 0x48494445, u32 face count, one byte per face in face order
// (0 hidden, anything else shown). A file of another face count, another tag or fewer bytes is refused
// whole. User-interface thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "math/Vector3D.h"

class BinStream;
class PolyMesh;

// The mean of the face's corner positions times the model's scale (world units, the pen's units); each
// corner counts once (the corner table's closing repeat is left out). Zero for a face without corners.
Vector3D FaceCentre(PolyMesh& model, int32_t face);
// Invalidates the cells of every corner vertex of the face.
void InvalidateFaceCells(PolyMesh& model, int32_t face);
// Whether the face's sub-object is visible (true when the face names no listed sub-object).
bool FaceSubObjectVisible(PolyMesh& model, int32_t face);

// The faces whose flag equals `shown` and that have a neighbour across an edge whose flag differs take
// the other flag; all faces are examined before any changes. shown = 1 grows the hidden area by one ring,
// shown = 0 shrinks it. Answers the number of faces changed.
int32_t GrowHidden(PolyMesh& model, bool shown);
// Every face of a visible sub-object flips its flag; then RefreshCells.
void InvertHidden(PolyMesh& model);
// Breadth-first over edge neighbours from the start faces: every face reached takes `shown`. Every face
// whose flag changes, the start faces included, gets its cells invalidated. Answers the number of
// neighbours changed (start faces not counted).
int32_t FloodHidden(PolyMesh& model, const std::vector<int32_t>& start, bool shown);

constexpr uint32_t kHideFileTag = 0x48494445;

void WriteHiddenSetFile(BinStream& out, PolyMesh& model);
// Checks the whole file (bytes `data`, `size`) against the model; false with the reason, nothing changed.
// On success every face whose flag changes is invalidated, then RefreshCells.
bool ReadHiddenSetFile(const uint8_t* data, int64_t size, PolyMesh& model, std::string* error);
