// Tangent frames of the painted model's corners, the tangent-space normal-map image of the export, the
// distances of the painted surface from bicubic patches through the exported vertices, and the mesh file
// export by extension (NormalMaps.cpp).
#pragma once
#include <cstdint>
#include <vector>

#include "math/Vector3D.h"

class PolyMesh;

// An LWO file by the mesh exchange when the path says ".lwo", else the polygons as an OBJ file.
bool ExportMeshFile(PolyMesh& model, const char* path, int32_t unused, bool sourceUV);
// Each corner's tangent and binormal summed over the faces of `faceCorners` (loops closed by a repeat of
// their first corner), then made orthogonal to the corner's normal.
void ComputeTangentFrames(PolyMesh& model, const std::vector<std::vector<int32_t>>& faceCorners, bool sourceUV);
// Corner normals read from the painted surface, then the tangent frames over the model's own faces.
void RebuildCornerFrames(PolyMesh& model, bool sourceUV);
// A new width x height image (row 0 = texture v near 1) of the tangent-space normal map, or null.
uint32_t* MakeNormalMapImage(PolyMesh& model, const std::vector<std::vector<int32_t>>& exportedFaces, bool sourceUV);
// MakeNormalMapImage written to a file; false (logged) when it could not be made or written.
bool SaveNormalMapFile(PolyMesh& model, const char* path, const std::vector<std::vector<int32_t>>& exportedFaces,
                       bool sourceUV);
// Normals per normal record, averaged over the faces around each vertex at `positions`.
void ComputeSmoothedNormals(PolyMesh& model, const std::vector<Vector3D>& positions, std::vector<Vector3D>& normals);
// The distances of the painted surface from the bicubic patches through `positions` (PatchDistances()).
void ComputePatchDisplacement(PolyMesh& model, const std::vector<Vector3D>& positions);
