// The height map of the painted surface against a coarser base mesh that shares its corner records
// (HeightMap.cpp).
#pragma once
#include <cstdint>
#include <vector>

#include "math/Vector3D.h"

class PolyMesh;
class RastPN;

// The height of the painted surface over a base mesh of the model's corners (loops closed by a repeat of
// their first corner): a new width x height array (caller frees with delete[]), FLT_MAX where none.
float* BakeHeightMap(PolyMesh& model, const std::vector<std::vector<int32_t>>& baseFaces, bool normalise,
                     bool sourceUV);
// One base triangle's positions and normals rasterised into texture space.
void RasterizeBaseTriangle(PolyMesh& model, int32_t a, int32_t b, int32_t c, Vector3D* positions, Vector3D* normals,
                           bool sourceUV);
// The same through one sampler kept for many triangles.
void RasterizeBaseTriangle(PolyMesh& model, int32_t a, int32_t b, int32_t c, Vector3D* positions, Vector3D* normals,
                           bool sourceUV, RastPN& sampler);
