/*
 * Gives three PolyMesh methods empty bodies: calling them changes nothing.
 */
#include "model/PolyMesh.h"
void PolyMesh::BuildTopology(float, bool) {}
void PolyMesh::DrawOverlay(bool) {}
void PolyMesh::CollectOverlayEdges(DynArray<int32_t, 15>&) {}
