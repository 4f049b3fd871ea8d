// Gizmo drawing: geometric objects turned into immediate-mode lines and polygons (math/rsDraw.h) for editors,
// debuggers and tools to show what they compute. Nothing is drawn at once; only DrawGrid and DrawCurve
// flush the batches they fill.
//
// World-space geometry goes to the 3D line and polygon batches, screen-space geometry to the 2D ones. Two
// colours are (fill, line) unless a function says otherwise: the line colour draws the wire edges, the fill
// colour the faces, and a colour of 0 leaves that part out, except where a function draws a part whatever
// its colour. Angles advance by repeated single-precision addition of the step, so the loop bounds decide
// the number of segments. Segment counts below 1 draw nothing.
#pragma once
#include <cstdint>

#include "math/AABoundBox.h"
#include "math/Cylinder.h"
#include "math/Frustum.h"
#include "math/Line3D.h"
#include "math/Matrix4D.h"
#include "math/Plane.h"
#include "math/Primitive.h"
#include "math/Sphere.h"
#include "math/Triangle.h"
#include "math/Vector3D.h"

// A cone with its apex at `top`, its base disc centred on `base` and half the opening angle at the apex in
// `angle` (radians).
struct Cone {
  Vector3D top;
  Vector3D base;
  float angle = 0.0f;

  float GetHeight() const { return top.distance(base); }
  float GetRadius() const;
  // top - base, normalised.
  Vector3D GetDir() const;
  // Rows: the basis (u, v) of the direction, the direction, the base point.
  Matrix4D GetWorldTM() const;
};

// The line from the ray's origin o to o + dir * length in c, and the box o +- boxSize outlined in c.
void DrawRay(const Line3D& ray, uint32_t c, float length, float boxSize);
// A square of half side halfSize in the plane around `centre` (the plane's own point when null), filled and
// outlined whatever the colours, with the normal drawn as a ray of normalLength.
void DrawPlane(const Plane& p, uint32_t fill, uint32_t line, const Vector3D* centre, float halfSize,
               float normalLength);
void DrawPoint(const Vector3D& p, uint32_t c, float size);
// Three axis-parallel lines through p (starting at p when not two-sided), drawn whatever the colours.
void DrawAnchor(const Vector3D& p, float size, uint32_t cx, uint32_t cy, uint32_t cz, bool twoSided);
void DrawAnchor(const Vector3D& p, float size, uint32_t c, bool twoSided);
// Note the colour order: line, then fill.
void DrawTriangle(const Triangle& t, uint32_t line, uint32_t fill);
void DrawCube(const Vector3D& centre, uint32_t c, float size);
void DrawAABB(const AABoundBox& box, uint32_t fill, uint32_t line);
// With normals, one line of length 100 along each plane's normal from the middle of its face (in the line
// colour whatever its value).
void DrawFrustum(const Frustum& f, uint32_t fill, uint32_t line, bool normals);
void DrawCircle8(const Vector3D& centre, const Vector3D& normal, float r, uint32_t fill, uint32_t line);
void DrawCircle(const Vector3D& centre, const Vector3D& normal, float r, uint32_t fill, uint32_t line, int n);
// In screen space at depth 0.
void DrawCircle(float x, float y, float r, uint32_t fill, uint32_t line, int n);
void DrawSphere(const Sphere& s, uint32_t fill, uint32_t line, int n);
// Cells of the sphere with phi in [phiFrom, phiTo) and theta in [thetaFrom, thetaTo), points transformed by
// tm when one is given.
void DrawSpherePatch(const Sphere& s, uint32_t fill, uint32_t line, float phiFrom, float phiTo, float thetaFrom,
                     float thetaTo, int n, const Matrix4D* tm = nullptr);
// Lines from the centre to points of the sphere.
void DrawStar(const Sphere& s, uint32_t centreColour, uint32_t tipColour, int n);
void DrawCylinder(const Cylinder& cylinder, uint32_t fill, uint32_t line, bool caps, int n);
void DrawCone(const Cone& cone, uint32_t fill, uint32_t line, int n);
void DrawCapsule(const Capsule& capsule, uint32_t fill, uint32_t line, int n);
// The line a-b and a flat strip of the given width around it, across `up`; both whatever the colours. The
// flag has no effect.
void DrawFatSegment(const Vector3D& a, const Vector3D& b, const Vector3D& up, float width, bool flag, uint32_t fill,
                    uint32_t line);
// A shaft of `length` along dir and a cone head of headLength * length with base radius headRadius * length
// (for a unit dir).
void DrawArrow(const Vector3D& start, const Vector3D& dir, uint32_t c, float length, float headLength,
               float headRadius);
// A strip of the given width along n screen-space points, as textured 2D quads (u along the curve in units
// of the width, v across it), with fans of quads at the turns; drawn at once with the shader and textures
// the caller set on the batches.
void DrawCurve(float width, int n, const Vector3D* points, const uint32_t* colours);
// n + 1 lines each way over the square of side `size` centred on the origin in the plane z = 0, and the two
// axes; drawn at once with the depth test. Nothing without a current camera.
void DrawGrid(float size, int n, uint32_t axisColour, uint32_t gridColour);
// A marker (and its number) at the screen position of every triangle's centre; nothing without a current
// camera. The indices are read as a triangle list whatever the mesh's type.
void DrawFaces(const BaseMesh& mesh, bool numbers);
// A marker and/or the number at the screen position of every vertex in use; nothing without a current camera.
void DrawVertices(const BaseMesh& mesh, bool numbers, bool dots);
