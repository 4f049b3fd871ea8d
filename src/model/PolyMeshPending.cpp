#include "model/PolyMesh.h"
void PolyMesh::BuildTexelGrids(int32_t, bool) {}
bool PolyMesh::ImportMesh(const char*) { return false; }
void PolyMesh::BuildTopology(float, bool) {}
void PolyMesh::DrawOverlay(bool) {}
void PolyMesh::CollectOverlayEdges(DynArray<int32_t, 15>&) {}
