// cIsoGrid: the surface where a scalar field is 0, extracted from a regular grid by marching cubes.
//
// Build lays out the grid once: (nx + 1)(ny + 1)(nz + 1) points from the minimum to the maximum corner
// (x fastest, then y, then z), every distinct grid edge once, and per cell (x fastest, then y, then z) its
// 8 corner points and 12 edges. Polygonize samples a field at the points and emits one vertex with a
// normal per edge whose ends straddle 0, then the triangles of every cell from cIsoCaseTable.
//
// Cell corners: 0 (x, y, z), 1 (x+1, y, z), 2 (x, y+1, z), 3 (x+1, y+1, z), 4..7 the same at z + 1.
// Cell edges: 0 = 0-1, 1 = 1-3, 2 = 2-3, 3 = 0-2, 4 = 4-5, 5 = 5-7, 6 = 6-7, 7 = 4-6, 8 = 0-4, 9 = 1-5,
// 10 = 3-7, 11 = 2-6 (a ring round the lower face, one round the upper face, then the uprights).
// A corner is "inside" when its value is below 0; an edge gets a vertex exactly when one end is inside,
// which is the rule the case index is built by, so every edge a case lists has a vertex of this pass.
// Triangles wind so that (P1 - P0) x (P2 - P0) points to the inside; vertex normals are the negated field
// gradient, also pointing to the inside (towards lower values).
#pragma once
#include <cstdint>

#include "comms/cList.h"
#include "comms/cVector.h"

namespace comms {

struct cIsoVertex {
  cVec3 Position;
  cVec3 Normal;
};

struct cIsoPoint {
  float x = 0, y = 0, z = 0, value = 0;
};

struct cIsoEdge {
  int32_t First = 0;   // point index
  int32_t Second = 0;  // point index
  int32_t Vertex = -1;
};

// 8 corner point indices, then 12 edge indices.
struct cIsoCell {
  int32_t Refs[20] = {};
};

// Row r (r's bit c set when corner c is inside): the number of edge entries (a multiple of 3, at most 15),
// then the cell edges of up to five triangles; unused entries are -1.
extern const int32_t cIsoCaseTable[256][16];
// The two corners of each cell edge.
extern const int32_t cIsoEdgeCorners[12][2];

class cIsoGrid {
 public:
  using Field = float (*)(const cVec3& p);

  // Lays the grid out anew. Counts below 1, or a grid whose lists cannot be held or allocated, are
  // refused with a comms warning: false, and the grid is left empty.
  bool Build(const cVec3& minimum, const cVec3& maximum, int nx, int ny, int nz);
  // Fills Vertices and Indices from the field; nothing on a grid that was never built.
  void Polygonize(Field field);

  cList<cIsoVertex> Vertices{32};
  cList<int32_t> Indices{32};
  int32_t nx = 0, ny = 0, nz = 0;
  cList<cIsoPoint> Points{32};
  cList<cIsoEdge> Edges{32};
  cList<cIsoCell> Cells{32};
  // (sx / 8, 0, 0), (0, sy / 8, 0), (0, 0, sz / 8) for cell sizes sx, sy, sz: the gradient's differences.
  cVec3 Steps[3];

 private:
  void Clear();
};

}  // namespace comms
