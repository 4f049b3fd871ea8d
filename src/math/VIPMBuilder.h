// VIPMBuilder: turns a triangle mesh into a view-independent progressive mesh. Input: vertices (AddVertex)
// and triangles over them (AddFace). Build chooses half-edge collapses greedily by a quadric error (the
// cost of moving a vertex onto a neighbour is the sum of squared distances, in the sense of plane quadrics,
// from the neighbour's position to the planes of the vertex's current faces) and orders vertices and faces
// so that the mesh after the first n collapses uses the first (vertex count - n) vertices in final order and
// is the one index list with a few triangles rewritten and a tail of triangles dropped (SetLevel).
// With lockBorders set, vertices on an edge used by fewer than two faces never collapse, and no interior
// vertex collapses onto a border vertex.
//
// Use: Clear, AddVertex / AddFace, Build once, then SetLevel and the readers any number of times.
#pragma once
#include <cstdint>
#include <set>
#include <vector>

#include "math/Vector3D.h"

// The symmetric 4x4 matrix of a sum of planes (a, b, c, d), upper triangle: a2, ab, ac, ad, b2, bc, bd, c2,
// cd, d2.
struct Quadric {
  double q[10] = {};

  void AddPlane(double a, double b, double c, double d);
  // The sum of squared plane distances of (x, y, z), rounded to a float.
  float Evaluate(double x, double y, double z) const;
};

struct VIPMVertex {
  static constexpr int32_t kNever = 2147483647;

  int32_t index = 0;     // input vertex number
  int32_t newIndex = 0;  // position in the final vertex order
  Vector3D position;
  Vector3D normal;
  std::set<int32_t> neighbours;  // vertices sharing an edge
  std::set<int32_t> faces;       // faces touching the vertex, including faces inherited through collapses
  int32_t removedFaces = 0;      // faces removed by this vertex's collapse
  int32_t changedFaces = 0;      // faces rewritten by this vertex's collapse
  int32_t firstNewFace = 0;      // new-face list index of the first face written by this collapse
  Quadric quadric;
  uint8_t locked = 0;
  uint8_t border = 0;
  uint8_t collapsed = 0;
  float cost = 0;
  int32_t target = -1;     // input number of the neighbour to collapse onto; -1 none
  int32_t order = kNever;  // collapse number
};

struct VIPMFace {
  int32_t index = 0;     // input face number (for a new face: the input face it derives from)
  int32_t newIndex = 0;  // position in the final face order
  int32_t v[3] = {0, 0, 0};
  float area = 0;
  Vector3D normal;
  uint8_t removed = 0;
  int32_t order = VIPMVertex::kNever;  // removal number
  int32_t next = -1;                   // new-face list index of the version that replaced this face; -1 current
};

class VIPMBuilder {
 public:
  uint8_t lockBorders = 1;

  // Empties vertices, faces, sorted lists and new faces; the index list and level stay.
  void Clear();
  void AddVertex(const Vector3D& position, const Vector3D& normal);
  void AddVertex(const Vector3D& position) { AddVertex(position, Vector3D::oZ); }
  // A face over three existing vertices; a face naming a vertex that does not exist is refused with an
  // assertion report.
  void AddFace(int32_t a, int32_t b, int32_t c);
  // Runs at most maxCollapses collapses (-1: no limit), orders vertices and faces, then SetLevel(0).
  void Build(int32_t maxCollapses);
  // The index list for the mesh after the first n collapses; ignored when n < 0 or n > the collapse count.
  void SetLevel(int32_t n);

  int32_t GetNumVertices() const { return static_cast<int32_t>(vertices.size()); }
  int32_t GetNumIndices() const { return static_cast<int32_t>(indices.size()); }
  int32_t GetCollapseCount() const { return collapseCount; }
  int32_t GetLevel() const { return level; }
  // Triangle i of the index list (entries 3i .. 3i+2); an index outside the list is reported and gives -1s.
  void GetTriangle(int32_t i, int32_t& a, int32_t& b, int32_t& c) const;
  // Input number of the vertex at final position i; -1 outside the vertex list.
  int32_t GetOriginalIndex(int32_t i) const;
  // Position of the vertex at final position i; the origin outside the vertex list.
  Vector3D GetVertexPosition(int32_t i) const;
  // Target, changed-face count and removed-face count of the collapse of the vertex at final position i.
  int32_t GetCollapse(int32_t i) const;
  int32_t GetNumFaces(int32_t i) const;
  int32_t GetRemovedFaces(int32_t i) const;
  // The k-th face written by the collapse of the vertex at final position i: returns its slot (the final
  // position of the face it replaces) and gives its three vertex numbers.
  int32_t GetRecordFace(int32_t i, int32_t k, int32_t& a, int32_t& b, int32_t& c) const;

 private:
  VIPMFace& Current(int32_t f);
  void ComputeQuadric(int32_t a);
  float EdgeCost(int32_t a, int32_t b) const;
  void ComputeCost(int32_t a);
  int32_t FindCheapest() const;
  void FindBorders();
  void Collapse(int32_t a);
  const VIPMVertex* AtPosition(int32_t i) const;

  int32_t collapseCount = 0;
  int32_t removalCounter = 0;
  std::vector<VIPMFace> faces;
  std::vector<VIPMFace*> sortedFaces;
  std::vector<VIPMVertex> vertices;
  std::vector<VIPMVertex*> sortedVertices;
  std::vector<VIPMFace> newFaces;
  std::vector<int32_t> indices;
  int32_t level = 0;
};
