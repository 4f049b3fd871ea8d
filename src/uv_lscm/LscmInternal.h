// Helpers shared by the unwrapper's modules (not for the tool).
#pragma once
#include <cstdint>

struct LscmMesh;

// True when every vertex index of face f is inside the vertex array.
bool LscmFaceValid(const LscmMesh* mesh, int32_t f);
// Corners of face f: 4 for a quad (D not 0), else 3.
int32_t LscmFaceCorners(const LscmMesh* mesh, int32_t f);
