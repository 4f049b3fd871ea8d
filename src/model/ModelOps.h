// Free operations on a painted model that the import and the bake share.
#pragma once
#include "ClassEngine/DynArray.h"
#include "math/Vector3D.h"

class PolyMesh;

// Puts the vertices that existed before a pass (the first saved.GetAmount() ones) back at their saved
// positions and moves every newer point by the weighted mean displacement of its parents (weights squared).
void ApplyPreservedPositions(PolyMesh& model, const DynArray<Vector3D, 15>& saved);
// True when the model's texture coordinates cannot be painted on as they are (outside 0..1, or more than
// 10 texel overlaps on a 512 x 512 raster).
bool IsUvLayoutUnusable(PolyMesh& model);
