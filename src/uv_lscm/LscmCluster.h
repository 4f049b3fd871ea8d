// Automatic clustering pipelines over the unwrapper's mesh: face links, distortion measures, greedy growth
// of clusters, ordering by curvature, per-group rescaling, and the mesh as ASCII PLY text for inspection.
//
// The pipelines leave one group number per face (0 = none, from 1) in `LscmClusterOf`, the form of the
// tool's cluster array, and the group count for `LscmClusterCount`. A distortion of 10000 stands for a
// folded or degenerate layout. PLY numbers are written and read in the C locale's form whatever the
// process locale.
#pragma once
#include <cstddef>
#include <cstdint>

struct LscmMesh;

// 1 when the file was written completely (through a temporary file renamed over the path), else 0.
int32_t LscmWritePly(const LscmMesh* mesh, const char* path);
int32_t LscmWriteUvPly(const LscmMesh* mesh, const char* path);
// Replaces the mesh with the PLY text of the file, then builds face links and smooths three passes.
// 1 on success; a missing, truncated or inconsistent file gives 0 and an empty mesh.
int32_t LscmReadText(LscmMesh* mesh, const char* path);
// The same on text in memory (the file reader's core).
int32_t LscmReadTextFrom(LscmMesh* mesh, const char* text, size_t size);

void LscmBuildFaceLinks(LscmMesh* mesh);
void LscmRelaxVertex(LscmMesh* mesh, int32_t vertex);
int32_t LscmRelaxTinyFaces(LscmMesh* mesh);
void LscmKeepLargeComponents(LscmMesh* mesh);
void LscmSortFacesByCurvature(LscmMesh* mesh);

int32_t LscmSegmentsCross(float a, float b, float c, float d, float e, float f, float g, float h);
// Segments are four floats: start u, v, end u, v.
int32_t LscmAnySegmentsCross(const float* segments, int32_t count);
// Capacity in points (two per segment); the number of segments stored.
int32_t LscmEdgeSegments(const LscmMesh* mesh, float* table, int32_t capacity, const int32_t* groups, int32_t g);
int32_t LscmBoundarySegments(const LscmMesh* mesh, float* table, int32_t capacity, const int32_t* groups, int32_t g);

float LscmShapeMeasure(float a, float b, float c);
float LscmShape2D(float a, float b, float c, float d);
float LscmShape3D(float a, float b, float c, float d, float e, float f);
float LscmShapeRatio(const float e1[3], const float e2[3], const float uv1[2], const float uv2[2]);
float LscmGroupDistortion(const LscmMesh* mesh, const int32_t* groups, int32_t g);
float LscmGroupStretch(const LscmMesh* mesh, const int32_t* groups, int32_t g);
// Rescales group g (all faces for -1); a group without area or extent stays as it is.
void LscmScaleGroupByArea(LscmMesh* mesh, const int32_t* groups, int32_t g);
float LscmUvAreaSum(const LscmMesh* mesh);
int32_t LscmGrowFrontier(const LscmMesh* mesh, int32_t* groups, int32_t g, int32_t value, int32_t* list);
int32_t LscmGroupVertexList(const LscmMesh* mesh, const int32_t* groups, int32_t g, int32_t* list);
int32_t LscmTryAddVertexFan(LscmMesh* mesh, int32_t vertex, int32_t* groups, int32_t g, float limit);

void LscmClusterByDistortion();
// Groups by source faces grown by vertex fans; the group count. *groups is a new array ("groups").
int32_t LscmClusterFromSourceFaces(LscmMesh* mesh, int32_t** groups);
int32_t LscmClusterFile(const char* path);
int32_t LscmClusterMesh(LscmMesh* mesh);
int32_t LscmClusterCount();
