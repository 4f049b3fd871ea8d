// Face surface sampling of the painted model: bilinear reads at face parameters u, v in 0..1, continuous
// across the face's sides (FaceSampling.cpp).
#pragma once
#include <cstdint>

#include "math/Vector3D.h"

class PolyMesh;
struct LayerTexel;

// Position, normal, colour and coverage there, each when asked for (safe from several threads while the
// model is still).
void SampleFace(PolyMesh& model, int32_t face, float u, float v, Vector3D* position, Vector3D* normal,
                uint32_t* color, uint8_t* coverage);
// The current layer's texel there (creating missing records); returns its colour.
uint32_t SampleFaceRecord(PolyMesh& model, int32_t face, float u, float v, LayerTexel& out);
// The normal at a grid point, averaged over the cells around it.
Vector3D GridPointNormal(PolyMesh& model, int32_t face, int32_t x, int32_t y);
