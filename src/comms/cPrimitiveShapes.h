// Generators of primitive meshes: a torus, a latitude-longitude sphere, a grid plane and a geodesic sphere
// as render meshes, and a grid plane of quads and a plane triangulated round cell centres as exchange
// meshes. Each takes its parameters by value, corrects them (Validate) and returns a new mesh that the
// caller deletes, or null when the counts the parameters ask for cannot be held (reported as a comms
// warning). Angles in degrees; the render meshes' vertex Color is 0, and the sphere sets no tangent frame.
#pragma once
#include "comms/cVector.h"

namespace comms {

class cMesh;
class cRenderMesh;

struct cTorusParams {
  float Radius = 1.0f;
  float TubeRadius = 0.5f;
  int Sides = 20;
  int Rings = 20;
  cVec3 Axis{0, 1, 0};  // corrected but not used: the ring lies in the x-y plane
  void Validate();
};

struct cSphereParams {
  float Radius = 1.0f;
  int Slices = 20;
  int Stacks = 20;
  cVec3 Axis{0, 1, 0};
  void Validate();
};

struct cGeoSphereParams {
  float Radius = 1.0f;
  int Level = 1;
  void Validate();
};

struct cPlaneParams {
  float Width = 1.0f;
  float Height = 1.0f;
  int SegmentsX = 10;
  int SegmentsY = 10;
  cVec3 Normal{0, 1, 0};
  bool TwoSided = false;
  void Validate();
};

// "Torus": (Sides + 1)(Rings + 1) vertices, 2 Sides Rings triangles; the first and last vertex of each
// ring coincide (the texture seam).
cRenderMesh* cCreateTorus(cTorusParams params);
// "Sphere": (Slices + 1)(Stacks - 1) + 2 Slices vertices (a pole per slice), 2 Slices (Stacks - 1) triangles.
cRenderMesh* cCreateSphere(cSphereParams params);
// "Plane" in the x-z plane: (SegmentsX + 1)(SegmentsY + 1) vertices and 2 SegmentsX SegmentsY triangles,
// both doubled when two-sided.
cRenderMesh* cCreatePlane(cPlaneParams params);
// "Sphere" from an icosahedron subdivided Level - 1 times: 20 x 4^(Level - 1) triangles; vertices on the
// texture seam are copied after the edges are built, so the edges refer to the vertices before the copies.
cRenderMesh* cCreateGeoSphere(cGeoSphereParams params);
// "Plane" of SegmentsX x SegmentsY quads across the plane through the origin with the given normal.
cMesh* cCreatePlaneMesh(cPlaneParams params);
// "HexagonalPlane": width / cell by height / cell cells (truncated) in the x-y plane, each split into
// triangles round its centre; with jitter every point moves by up to 0.18 cell per axis, drawn from the
// engine's 15-bit generator. A cell that is 0, negative or not finite gives an empty mesh.
cMesh* cCreateHexagonalPlaneMesh(float width, float height, float cell, bool jitter);

}  // namespace comms
