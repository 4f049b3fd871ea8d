// Smoothing and normals before the solves, the common scale after them, and the export of one cluster as
// the flat arrays through which the unwrapped clusters reach the UV-mapping tool.
//
// Export arrays, all from the guarded allocator and freed with LscmFreeExport:
//   "xyzuv": records of position (as smoothed), the corner's uv (before the common scale), the vertex's unit
//            normal and its source index; corners with exactly equal u and v share the first one's record.
//   "_idxs": three record numbers per triangle (corners A, B, C), in face order.
//   "_IDS":  the source face of every triangle.
#pragma once
#include <cstdint>

struct LscmMesh;

struct LscmExportVertex {
  float x, y, z;
  float u, v;
  float nx, ny, nz;
  int32_t sourceIndex;
};
static_assert(sizeof(LscmExportVertex) == 36, "nine 32-bit fields");

// Cluster array of the static mesh's export loop (set by the unwrap driver before LscmExportStatic).
extern int32_t* LscmClusterOf;

// Relaxes every position towards the mean corner position of its listed faces, pass count times, then
// LscmComputeNormals (also after zero passes).
void LscmSmoothVertices(LscmMesh* mesh, int32_t passes);
// Area-weighted unit vertex normals into the work vectors; a vertex in no face with area gets (0, 0, 1).
void LscmComputeNormals(LscmMesh* mesh);
// 1 / sqrt(sum of doubled uv areas over all faces), or 0 without 3D area, uv area or a uv extent.
float LscmGlobalScale(const LscmMesh* mesh);
// Exports cluster number clusterIndex + 1. Returns 1, or 0 when an allocation failed (outputs then null and 0).
int32_t LscmExportGroup(const LscmMesh* mesh, int32_t clusterIndex, const int32_t* clusterOf,
                        LscmExportVertex** records, int32_t* recordCount, int32_t** indices, int32_t* indexCount,
                        int32_t** sourceFaces);
int32_t LscmExportStatic(int32_t clusterIndex, LscmExportVertex** records, int32_t* recordCount, int32_t** indices,
                         int32_t* indexCount, int32_t** sourceFaces);
void LscmFreeExport(LscmExportVertex* records, int32_t* indices, int32_t* sourceFaces);
