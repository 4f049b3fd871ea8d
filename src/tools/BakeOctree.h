// BakeOctree: the spatial index of the texture bake. A uniform grid of resolution^3 cubic cells (128 per axis
// in the bake) over a cube around the painted model, stored sparsely in an Octree<int32_t>; each created cell
// holds the head of a singly linked list of the faces whose bounding boxes overlap it.
//
// In: face boxes with their face indices (InsertFace), built once on the user-interface thread. Out: for a
// line segment along a texel's normal, the faces stored in the cells it crosses (CollectAlongRay), each once,
// in the order met. After the build the index is only read, by any number of bake workers at once.
//
// Cell coordinate along an axis: c = (coordinate - box.min) / cellSize, taken to an integer as the nearest
// (ties to even) of the float c - 0.49999999999, so a point exactly on a cell boundary may land in either
// neighbour, the same way in every operation here.
#pragma once
#include <cstdint>

#include "tools/Octree.h"
#include "ClassEngine/DynArray.h"
#include "math/AABoundBox.h"

struct BakeLink {
  int32_t face;
  int32_t next;  // index of the next link of the cell's list, -1 at its end
};

class BakeOctree {
 public:
  BakeOctree() { Clear(); }
  ~BakeOctree() { Destroy(); }
  BakeOctree(const BakeOctree&) = delete;
  BakeOctree& operator=(const BakeOctree&) = delete;

  // Forgets everything without freeing (the state of a fresh index).
  void Clear();
  // Deletes the octree's nodes and frees the links.
  void Destroy();

  // Covers the cube of edge 1.05 x the box's largest extent, centred on the box, with n cells per axis
  // (n a power of two). Any earlier content is destroyed.
  void Create(const AABoundBox& box, int n);
  // Links the face into every cell its box overlaps; parts of the box beyond the grid go to the border cells.
  void InsertFace(const AABoundBox& faceBox, int32_t face);
  // Appends to list, each face once, the faces stored in the cells crossed by the segment from
  // P - N * inDepth towards P + N * outDepth (N a unit vector). A segment that starts outside the grid is
  // clipped to it first, so it still finds the faces of the cells where it runs inside.
  void CollectAlongRay(const Vector3D& P, const Vector3D& N, float inDepth, float outDepth,
                       DynArray<int32_t>& list) const;

  // The cell index of a coordinate along an axis (see the head comment); not clamped.
  int CellIndex(float coordinate, float boxMin) const;

  Octree<int32_t>* octree;
  AABoundBox box;
  DynArray<BakeLink> links;
  float resolution;
  float cellSize;
};
