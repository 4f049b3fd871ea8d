// Seam groups: a second unwrap driver over the static mesh that needs no cluster array from the tool.
//
// The selected, visible faces are flooded across non-seam edges into groups (numbered from 1 in the order
// of their seed faces, 0 = none, one int32 per face like the tool's cluster array); each group is solved and
// fitted into the unit square, all groups get one texel density and are laid out in rows inside the unit
// square with a margin of 0.01. The edge set keyed by vertex pairs serves the flood and the seam utilities.
#pragma once
#include <cstdint>

struct LscmMesh;

// Edge set: 65536 buckets chosen by the low bytes of the two vertices (smaller << 8 | larger); an edge
// matches in either direction; the pair (0, 0) marks an empty bucket and is never present.
struct LscmEdgeEntry {
  int32_t a, b;
  LscmEdgeEntry* next;
};
using LscmEdgeSet = LscmEdgeEntry;  // the bucket array

// Whole seam-group unwrap of the static mesh.
void LscmUnwrapSeamGroups();
// Floods the selected faces into groups; the group count (0 when the mesh or its texture records are
// missing, *groups then null). The group array ("SeamGroups") belongs to the caller (GuardedFree).
int32_t LscmSeamGroups(LscmMesh* mesh, int32_t** groups);

// An empty edge set; with `fill`, holding every seam edge of the edge array (null without an edge array).
LscmEdgeSet* LscmEdgeHash(const LscmMesh* mesh, int32_t fill);
void LscmEdgeHashAdd(LscmEdgeSet* set, int32_t a, int32_t b);
int32_t LscmEdgeHashHas(const LscmEdgeSet* set, int32_t a, int32_t b);
void LscmEdgeHashClear(LscmEdgeSet* set);
void LscmEdgeHashFree(LscmEdgeSet* set);

// Group g, or every grouped face when g is 0. Bounds start at (1e30, 1e30) and (-1e30, -1e30).
void LscmGroupUvBounds(const LscmMesh* mesh, const int32_t* groups, int32_t g, float min[2], float max[2]);
void LscmScaleGroupUvs(LscmMesh* mesh, const int32_t* groups, int32_t g, float factor);
void LscmMoveGroupUvs(LscmMesh* mesh, const int32_t* groups, int32_t g, const float offset[2]);
// Moves the group's uv minimum to (0, 0) and divides by its larger extent (no division for a zero extent).
void LscmFitGroup(LscmMesh* mesh, const int32_t* groups, int32_t g);
// Summed uv edge lengths over summed 3D edge lengths of the group's faces (0 without 3D length).
float LscmGroupLengthRatio(const LscmMesh* mesh, const int32_t* groups, int32_t g);
// One density for all groups, rows inside the unit square, then all groups fitted into [0.01, 0.99].
void LscmSeamGroupScale(LscmMesh* mesh, const int32_t* groups, int32_t count);
// Seam bits of every face of the static mesh rewritten from the seam edges of its edge array.
void LscmSeamsFromEdges();
// Grows the static mesh's selection across non-seam edges.
void LscmSelectLinked();
