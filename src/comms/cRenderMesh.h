// cRenderMesh: an indexed triangle mesh for drawing through the comms renderer, with a fixed 60-byte
// vertex (the renderer's cVertexLayout::Full), edge adjacency, per-vertex lighting, sphere-mapped texture
// coordinates, stencil shadow volumes and ray picking.
//
// Source vertices: WorldVertices once Transform has filled it, Vertices before. Lighting, colouring,
// sphere mapping, picking, edge drawing, shadow volumes and drawing work on the source vertices; normals,
// tangents and edges are computed on Vertices.
//
// Edges: entry 0 is a dummy {0, 0, 0, 0} so that real edges number from 1. CornerEdges has one entry per
// index: corner k of a triangle owns the edge from its corner k to corner (k + 1) mod 3, stored as +e when
// the triangle runs edge e from V0 to V1 and -e when it runs it backwards. An edge's Corner0 (Corner1) is
// the index position of the first corner of the triangle that runs it forwards (backwards), -1 for none;
// a later triangle running it the same way overwrites an earlier one.
//
// Lighting and sphere mapping need the current renderer's viewer (cCurrentRender->GetViewer()): without
// one, Light leaves the specular term out and SphereMap changes nothing. Bounds start empty (min above
// max) and only grow.
#pragma once
#include <cstdint>

#include "comms/cBounds.h"
#include "comms/cColor.h"
#include "comms/cList.h"
#include "comms/cMatrix.h"
#include "comms/cMesh.h"
#include "comms/cStr.h"
#include "comms/cVector.h"

namespace comms {

struct cRenderVertex {
  cVec3 Position;
  uint32_t Color = 0;  // cColor::ToAbgr: red in the low byte, alpha in the high byte
  cVec3 Normal;
  float U = 0, V = 0;
  cVec3 Tangent;
  cVec3 Bitangent;
};
static_assert(sizeof(cRenderVertex) == 60, "the renderer reads 60-byte vertices");

struct cMeshEdge {
  int32_t V0 = 0;  // the smaller vertex index
  int32_t V1 = 0;  // the larger
  int32_t Corner0 = -1;
  int32_t Corner1 = -1;
  bool operator==(const cMeshEdge&) const = default;
};

// Selects the constructor that takes over arrays from new[] instead of copying them.
struct cAdoptArrays {};

class cRenderMesh {
 public:
  cRenderMesh();
  // Both take the name and the arrays (an array is ignored when null or its count is below 1), build the
  // edges and fold every position into Bounds. The first copies the arrays; the second takes ownership of
  // arrays allocated with new[] (an ignored array is freed).
  cRenderMesh(const char* name, const cRenderVertex* vertices, int vertexCount, const int32_t* indices,
              int indexCount);
  cRenderMesh(cAdoptArrays, const char* name, cRenderVertex* vertices, int vertexCount, int32_t* indices,
              int indexCount);
  cRenderMesh(const cRenderMesh&) = delete;
  cRenderMesh& operator=(const cRenderMesh&) = delete;
  ~cRenderMesh() = default;

  // Rebuilds WorldVertices: positions by the matrix (with the homogeneous divide), normals, tangents and
  // bitangents by the inverse transpose of its upper 3x3 (the identity when it has no inverse), not
  // renormalised.
  void Transform(const cMat4& world);
  // Per-vertex normals: the sum of the unnormalised face normals round each vertex, normalised.
  void CalcNormals();
  // Tangent frames from the texture coordinates, written to each triangle's first corner only.
  void CalcTangents();
  void BuildEdges();
  // Every source vertex's Color := ToAbgr(Material.Ambient x light), component by component.
  void SetAmbient(const cColor& light);
  // Every source vertex's Color from one point light, in the vertex's tangent space.
  void Light(const cVec3& light, const cColor& diffuse, const cColor& specular);
  // Rebuilds ShadowVolume for a point light: the silhouette edges extruded to infinity (six vertices each)
  // and the front and back caps of every lit triangle (six vertices each); w is 0 for extruded points.
  void BuildShadowVolume(const cVec3& light);
  void DrawShadowVolume() const;
  void SphereMap();
  // The nearest hit ahead of the origin (distances in units of the direction's length) over all triangles,
  // both faces; false with the distance at 1e30 on a miss. A triangle behind the origin is no hit.
  bool Pick(const cVec3& origin, const cVec3& direction, float& distance) const;
  void Draw() const;
  // One line per entry of Edges (the dummy entry included, a point at vertex 0).
  void DrawEdges(const cColor& colour, float width) const;

  const cList<cRenderVertex>& Source() const { return WorldVertices.count > 0 ? WorldVertices : Vertices; }
  cList<cRenderVertex>& Source() { return WorldVertices.count > 0 ? WorldVertices : Vertices; }

  cStr Name;
  cList<cRenderVertex> Vertices{32};
  cList<cRenderVertex> WorldVertices{32};
  cList<cVec4> ShadowVolume{32};
  cList<int32_t> Indices{32};
  cList<cMeshEdge> Edges{32};
  cList<int32_t> CornerEdges{32};
  cBounds Bounds{cVec3Huge, -cVec3Huge};
  cMaterial Material;
};

// Tangent and bitangent of vertex a of the triangle (a, b, c) from positions and texture coordinates, per
// axis; components of a degenerate mapping are 0. The tangent is negated when the frame is left-handed
// against a's normal. Neither is normalised.
void cCalcTriangleTangents(cRenderVertex& a, const cRenderVertex& b, const cRenderVertex& c);

}  // namespace comms
