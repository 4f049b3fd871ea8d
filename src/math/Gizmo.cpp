/*
 * Breaks shapes, meshes and curves down into the lines, quads and triangles of the rs drawing
 * calls. Round shapes build a local frame around their axis, sample angles in steps of a full turn
 * divided by n, and carry the samples into the world through that frame. Larger shapes reuse
 * smaller ones: a capsule is an uncapped cylinder with two sphere patches, an arrow is a line with
 * a cone. The grid and the mesh markers need a current camera and draw nothing without one, while
 * the curve works in two dimensions and flushes its own batch.
 */
#include "math/Gizmo.h"

#include <algorithm>
#include <cmath>

#include "math/VertexDeclReader.h"
#include "math/ICamera.h"
#include "math/Rct.h"
#include "math/TextOutput.h"
#include "math/Vector4D.h"
#include "math/rsDraw.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// The corners K1 .. K8 shared by boxes and frusta, and their edges and faces (indices into the corners).
constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {4, 5}, {6, 7},
                               {4, 6}, {5, 7}, {0, 4}, {2, 6}, {1, 5}, {3, 7}};
// Each face is listed as two parallel edges running the same way, so its outline is first, second,
// fourth, third. rsQuad takes its corners in that order throughout, as the outline in DrawPlane
// shows.
constexpr int kFaces[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 5, 0, 1}, {7, 6, 3, 2}, {4, 0, 6, 2}, {1, 5, 3, 7}};

// A colour of 0 switches its pass off, so callers get a wireframe or a solid alone by passing 0
// for the other. Both corner arrays that arrive here must use the same numbering, or kEdges would
// join diagonals.
void DrawCorners(const Vector3D (&k)[8], uint32_t fill, uint32_t line) {
  if (line)
    for (const auto& e : kEdges) rsLine(k[e[0]], k[e[1]], line);
  if (fill)
    for (const auto& f : kFaces) rsQuad(k[f[0]], k[f[1]], k[f[2]], k[f[3]], fill);
}

// Sphere point: centre + the spherical offset, then through tm when given.
Vector3D SpherePoint(const Sphere& s, float theta, float phi, const Matrix4D* tm) {
  Vector3D offset;
  offset.FromSpherical(s.r, theta, phi);
  Vector3D p = s.c + offset;
  // tm moves the finished point, centre included. A caller that places the sphere through tm
  // should therefore centre it on the origin.
  if (tm) p *= *tm;
  return p;
}

void SphereCell(const Sphere& s, uint32_t fill, uint32_t line, float theta, float phi, float step,
                const Matrix4D* tm) {
  const Vector3D p00 = SpherePoint(s, theta, phi, tm);
  const Vector3D p10 = SpherePoint(s, theta + step, phi, tm);
  const Vector3D p01 = SpherePoint(s, theta, phi + step, tm);
  const Vector3D p11 = SpherePoint(s, theta + step, phi + step, tm);
  // Only the two sides at theta + step and phi + step are drawn; the neighbouring cells supply the
  // other two, so shared lines are not drawn twice. In a patch, the borders at thetaFrom and
  // phiFrom get no line of their own.
  if (line) {
    rsLine(p10, p11, line);
    rsLine(p01, p11, line);
  }
  if (fill) {
    // The half of the sphere that the spherical form mirrors gets the other winding.
    if (theta < kPi)
      rsQuad(p10, p00, p11, p01, fill);
    else
      rsQuad(p00, p10, p01, p11, fill);
  }
}

Vector3D Transformed(float x, float y, float z, const Matrix4D& m) {
  Vector3D p(x, y, z);
  p *= m;
  return p;
}

// The screen position of a world point through the camera.
Vector4D ToScreen(ICamera* camera, const Vector3D& p) {
  Vector4D v(p.x, p.y, p.z, 1.0f);
  // The camera writes the result back into v; the mesh markers read only its x and y.
  camera->Transform(ICamera::World, ICamera::Screen, v);
  return v;
}

}  // namespace

// ---- Cone ----

float Cone::GetRadius() const { return GetHeight() * std::tan(angle); }

Vector3D Cone::GetDir() const {
  Vector3D d = top - base;
  d.normalize();
  return d;
}

Matrix4D Cone::GetWorldTM() const {
  // Local z runs from the base towards the top, with the origin at the base, so the base circle
  // lies at z = 0. Base and top must differ for the axis to have a direction.
  Vector3D dir = GetDir(), u, v;
  dir.CreateBasis(u, v);
  Matrix4D m;
  m.fromBasis(u, v, GetDir(), base);
  return m;
}

// ---- Simple shapes ----

void DrawRay(const Line3D& ray, uint32_t c, float length, float boxSize) {
  // length multiplies dir, so it is a true distance only for a unit dir. The box takes boxSize
  // unhalved, while DrawCube halves its size for the same constructor: boxSize 1 here matches a
  // cube of size 2.
  rsLine(ray.o, ray.o + ray.dir * length, c);
  DrawAABB(AABoundBox(ray.o, boxSize), 0, c);
}

void DrawPlane(const Plane& p, uint32_t fill, uint32_t line, const Vector3D* centre, float halfSize,
               float normalLength) {
  // A given centre is used as it is, without being moved onto the plane, so one off the plane
  // shows a parallel square there. Fill and line are both passed on without a test for 0.
  const Vector3D m = centre ? *centre : p.GetPoint();
  Vector3D n(p.a, p.b, p.c), u, v;
  n.CreateBasis(u, v);
  DrawRay(Line3D(m, n), line, normalLength, 1.0f);
  const float s = halfSize;
  const Vector3D p1 = m - u * s - v * s, p2 = m + u * s - v * s, p3 = m - u * s + v * s, p4 = m + u * s + v * s;
  rsQuad(p1, p2, p3, p4, fill);
  rsLine(p1, p2, line);
  rsLine(p2, p4, line);
  rsLine(p4, p3, line);
  rsLine(p3, p1, line);
}

void DrawPoint(const Vector3D& p, uint32_t c, float size) { DrawAnchor(p, size, c, c, c, true); }

void DrawAnchor(const Vector3D& p, float size, uint32_t cx, uint32_t cy, uint32_t cz, bool twoSided) {
  const Vector3D axes[3] = {Vector3D::oX, Vector3D::oY, Vector3D::oZ};
  const uint32_t colours[3] = {cx, cy, cz};
  for (int i = 0; i < 3; ++i) {
    const Vector3D e = axes[i] * size;
    // Two-sided arms reach size both ways, so the whole stroke is twice size; one-sided arms start
    // at p and show the positive directions.
    rsLine(twoSided ? p - e : p, p + e, colours[i]);
  }
}

void DrawAnchor(const Vector3D& p, float size, uint32_t c, bool twoSided) { DrawAnchor(p, size, c, c, c, twoSided); }

void DrawTriangle(const Triangle& t, uint32_t line, uint32_t fill) {
  if (fill) rsPoly(t.v[0], t.v[1], t.v[2], fill);
  if (line) {
    rsLine(t.v[0], t.v[1], line);
    rsLine(t.v[1], t.v[2], line);
    rsLine(t.v[0], t.v[2], line);
  }
}

void DrawCube(const Vector3D& centre, uint32_t c, float size) { DrawAABB(AABoundBox(centre, size * 0.5f), 0, c); }

void DrawAABB(const AABoundBox& box, uint32_t fill, uint32_t line) {
  const Vector3D& a = box.minv;
  const Vector3D& b = box.maxv;
  // The bits of the index choose the coordinates: bit 0 the larger y, bit 1 the smaller z, bit 2
  // the larger x. Index 5 is thus (b.x, b.y, b.z), and each entry of kEdges joins two corners that
  // differ in one bit.
  const Vector3D k[8] = {{a.x, a.y, b.z}, {a.x, b.y, b.z}, {a.x, a.y, a.z}, {a.x, b.y, a.z},
                         {b.x, a.y, b.z}, {b.x, b.y, b.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z}};
  DrawCorners(k, fill, line);
}

void DrawFrustum(const Frustum& f, uint32_t fill, uint32_t line, bool normals) {
  const Vector3D k[8] = {f.ltn(), f.rtn(), f.lbn(), f.rbn(), f.ltf(), f.rtf(), f.lbf(), f.rbf()};
  DrawCorners(k, fill, line);
  if (!normals) return;
  // Rows follow the plane numbering of Frustum (near, far, left, right, top, bottom), since row i
  // is paired with GetPlane(i) below.
  constexpr int kFaceCorners[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 2, 4, 6},
                                      {1, 3, 5, 7}, {0, 1, 4, 5}, {2, 3, 6, 7}};
  for (int i = 0; i < 6; ++i) {
    // The sum relies on a default Vector3D being zero.
    Vector3D mid;
    for (int c : kFaceCorners[i]) mid += k[c];
    mid *= 0.25f;
    Vector3D n = f.GetPlane(i).normal();
    n.normalize();
    // The plane normals face inward, so each marker points from the middle of its face into the
    // volume.
    rsLine(mid, mid + n * 100.0f, line);
  }
}

// ---- Circles and spheres ----

void DrawCircle8(const Vector3D& centre, const Vector3D& normal, float r, uint32_t fill, uint32_t line) {
  // The ninth entry repeats the first, so segment k can read p[k + 1] up to k = 7 and close the
  // ring without wrapping the index.
  static constexpr float kCos[9] = {1, 0.70710677f, 0, -0.70710677f, -1, -0.70710677f, 0, 0.70710677f, 1};
  static constexpr float kSin[9] = {0, 0.70710677f, 1, 0.70710677f, 0, -0.70710677f, -1, -0.70710677f, 0};
  Vector3D n = normal, u, v;
  n.CreateBasis(u, v);
  Vector3D p[9];
  for (int k = 0; k < 9; ++k) p[k] = centre + u * (r * kCos[k]) + v * (r * kSin[k]);
  for (int k = 0; k < 8; ++k) {
    if (line) rsLine(p[k], p[k + 1], line);
    if (fill) rsPoly(p[k], p[k + 1], centre, fill);
  }
}

void DrawCircle(const Vector3D& centre, const Vector3D& normal, float r, uint32_t fill, uint32_t line, int n) {
  // A negative n would make the step negative and theta would never climb to the end of the loop;
  // zero would divide by zero.
  if (n < 1) return;
  Vector3D axis = normal, u, v;
  axis.CreateBasis(u, v);
  const float step = kTwoPi / static_cast<float>(n);
  // Each segment computes its own end at theta + step, so the last one reaches the full turn and
  // closes the circle. If rounding leaves the accumulated theta just under kTwoPi, one more
  // segment retraces the first.
  for (float theta = 0.0f; theta < kTwoPi; theta += step) {
    const Vector3D p = centre + u * (r * std::cos(theta)) + v * (r * std::sin(theta));
    const Vector3D q = centre + u * (r * std::cos(theta + step)) + v * (r * std::sin(theta + step));
    if (line) rsLine(p, q, line);
    if (fill) rsPoly(p, q, centre, fill);
  }
}

void DrawCircle(float x, float y, float r, uint32_t fill, uint32_t line, int n) {
  if (n < 1) return;
  const float step = kTwoPi / static_cast<float>(n);
  const Vector3D centre(x, y, 0.0f);
  for (float theta = 0.0f; theta < kTwoPi; theta += step) {
    const Vector3D p(x + r * std::cos(theta), y + r * std::sin(theta), 0.0f);
    const Vector3D q(x + r * std::cos(theta + step), y + r * std::sin(theta + step), 0.0f);
    // Flat counterpart of the circle above: x and y go straight to the two-dimensional calls, with
    // no basis or camera involved.
    if (line) rsLine(p.x, p.y, q.x, q.y, 0.0f, line);
    if (fill) rsPoly2D(p, q, centre, fill, fill, fill);
  }
}

void DrawSphere(const Sphere& s, uint32_t fill, uint32_t line, int n) {
  if (n < 1) return;
  const float step = kTwoPi / static_cast<float>(n);
  // Half a turn of phi with a full turn of theta covers the sphere once. The bounds are inclusive,
  // so an angle that lands on its limit adds a row or column over cells already drawn. The work
  // grows with the square of n: n = 20 means roughly 200 cells.
  for (float phi = 0.0f; phi <= kPi; phi += step)
    for (float theta = 0.0f; theta <= kTwoPi; theta += step) SphereCell(s, fill, line, theta, phi, step, nullptr);
}

void DrawSpherePatch(const Sphere& s, uint32_t fill, uint32_t line, float phiFrom, float phiTo, float thetaFrom,
                     float thetaTo, int n, const Matrix4D* tm) {
  if (n < 1) return;
  // The step comes from a full turn, not from the patch, so the last cell can pass the upper
  // limit. With n = 10 and theta from 0 to pi / 2, cells start at 0, 0.628 and 1.257, and the last
  // ends at 1.885 instead of 1.571.
  const float step = kTwoPi / static_cast<float>(n);
  for (float phi = phiFrom; phi < phiTo; phi += step)
    for (float theta = thetaFrom; theta < thetaTo; theta += step) SphereCell(s, fill, line, theta, phi, step, tm);
}

void DrawStar(const Sphere& s, uint32_t centreColour, uint32_t tipColour, int n) {
  if (n < 1) return;
  const float step = kTwoPi / static_cast<float>(n);
  // Starts one step in, leaving out the phi = 0 row. For n = 5 the rows are phi = 1.257 and 2.513,
  // since the next value would exceed pi.
  for (float phi = step; phi < kPi; phi += step)
    for (float theta = 0.0f; theta < kTwoPi; theta += step)
      rsLine(s.c, SpherePoint(s, theta, phi, nullptr), centreColour, tipColour);
}

// ---- Solids of revolution ----

void DrawCylinder(const Cylinder& cylinder, uint32_t fill, uint32_t line, bool caps, int n) {
  if (n < 1) return;
  const float step = kTwoPi / static_cast<float>(n);
  // The frame has a normalised axis, so the height must enter as the local z of the top ring. A
  // negative radius, which marks an infinite cylinder, only turns the ring by half a turn; the
  // drawing still spans just the core.
  const float h = cylinder.core.dir.norm(), r = cylinder.radius;
  const Matrix4D frame = cylinder.GetWorldTM();
  const Vector3D basePoint = cylinder.core.o, topPoint = cylinder.core.o + cylinder.core.dir;
  for (float theta = 0.0f; theta < kTwoPi; theta += step) {
    const float c1 = r * std::cos(theta), s1 = r * std::sin(theta);
    const float c2 = r * std::cos(theta + step), s2 = r * std::sin(theta + step);
    const Vector3D b1 = Transformed(c1, s1, 0, frame), t1 = Transformed(c1, s1, h, frame);
    const Vector3D b2 = Transformed(c2, s2, 0, frame), t2 = Transformed(c2, s2, h, frame);
    // One side line per step is enough, because the line from b2 to t2 is the next step's first.
    if (line) {
      rsLine(b1, t1, line);
      rsLine(b1, b2, line);
      rsLine(t1, t2, line);
    }
    if (fill) {
      rsQuad(b1, b2, t1, t2, fill);
      if (caps) {
        // The two caps run round the ring in opposite directions, because they are seen from
        // opposite ends and both must face outward.
        rsPoly(b2, b1, basePoint, fill);
        rsPoly(t1, t2, topPoint, fill);
      }
    }
  }
}

void DrawCone(const Cone& cone, uint32_t fill, uint32_t line, int n) {
  if (n < 1) return;
  const float step = kTwoPi / static_cast<float>(n);
  const float r = cone.GetRadius();
  const Matrix4D frame = cone.GetWorldTM();
  for (float theta = 0.0f; theta < kTwoPi; theta += step) {
    const Vector3D b1 = Transformed(r * std::cos(theta), r * std::sin(theta), 0, frame);
    const Vector3D b2 = Transformed(r * std::cos(theta + step), r * std::sin(theta + step), 0, frame);
    if (line) {
      rsLine(b1, b2, line);
      rsLine(b2, cone.top, line);
    }
    // Only the slanted side is filled; the base stays open.
    if (fill) rsPoly(b1, b2, cone.top, fill);
  }
}

void DrawCapsule(const Capsule& capsule, uint32_t fill, uint32_t line, int n) {
  // No caps: the two half spheres close the ends.
  DrawCylinder(Cylinder(capsule), fill, line, false, n);
  // Centred on the origin because the frame's translation places it; a centre at the core's end
  // would be moved twice. The same sphere and axes serve both ends, and only the translation
  // changes between the patches, with theta split at pi / 2.
  const Sphere unit(Vector3D::null, capsule.radius);
  Matrix4D frame = capsule.GetWorldTM();
  frame.setTranslation(capsule.core.getDest());
  DrawSpherePatch(unit, fill, line, 0.0f, kTwoPi, 0.0f, kPi / 2, n, &frame);
  frame.setTranslation(capsule.core.o);
  DrawSpherePatch(unit, fill, line, 0.0f, kTwoPi, kPi / 2, kPi, n, &frame);
}

void DrawFatSegment(const Vector3D& a, const Vector3D& b, const Vector3D& up, float width, bool /*flag*/,
                    uint32_t fill, uint32_t line) {
  rsLine(a, b, line);
  Vector3D d = b - a;
  d.normalize();
  Vector3D side;
  side.cross(up, d);
  // The cross product's length varies with the angle between up and the segment, so it is
  // normalised before the width is applied. up must not be parallel to the segment, which would
  // leave no sideways direction.
  side.normalize();
  const Vector3D k = side * (width * 0.5f);
  rsQuad(a + k, a - k, b + k, b - k, fill);
}

void DrawArrow(const Vector3D& start, const Vector3D& dir, uint32_t c, float length, float headLength,
               float headRadius) {
  const Vector3D v = dir * length;
  const Vector3D tip = start + v;
  rsLine(start, tip, c);
  Cone head;
  head.top = tip;
  // headLength is a fraction of the arrow, and so is headRadius: the cone's radius is its height
  // times headRadius / headLength. For an arrow 10 long with headLength 0.2 and headRadius 0.1,
  // the head starts at 8, is 2 high and has radius 2 * 0.5 = 1.
  head.base = start + v * (1.0f - headLength);
  head.angle = std::atan2(headRadius, headLength);
  DrawCone(head, c, 0, 10);
}

// ---- Screen-space curve ----

void DrawCurve(float width, int n, const Vector3D* points, const uint32_t* colours) {
  if (n >= 2 && points && colours) {
    const float h = width / 2;
    // cut is the length that the joint at the last point takes from both segments meeting there,
    // carried over to shorten the next segment's start. u is the texture coordinate reached so far
    // along the curve.
    float cut = 0.0f, u = 0.0f;
    for (int i = 1; i < n; ++i) {
      const Vector3D& a = points[i - 1];
      const Vector3D& b = points[i];
      const Vector3D& next = i < n - 1 ? points[i + 1] : b;
      Vector3D d1 = b - a, d2 = next - b;
      const float len = d1.norm();
      d1.normalize();
      d2.normalize();
      // Rounding can push the dot product of two unit vectors slightly past 1, where acos has no
      // result.
      const float turn = std::acos(std::clamp(d1.dot(d2), -1.0f, 1.0f));
      const float beta = (kPi - turn) / 2;
      const Vector3D s(-d1.y, d1.x, 0.0f);
      Vector3D l0 = a + s * h + d1 * cut, r0 = a - s * h + d1 * cut;
      float seg = len - cut;
      // beta is half the inner angle at b. For width 4 and a right-angle turn, h = 2 and beta = 45
      // degrees, so the strip stops 2 before b; on a straight run beta is 90 degrees and the cut
      // is practically 0.
      cut = h / std::tan(beta);
      seg -= cut;
      Vector3D l1 = l0 + d1 * seg, r1 = r0 + d1 * seg;
      // One texture unit covers a length equal to the width, which keeps the pattern's
      // proportions: a piece 8 long and 4 wide advances u by 2.
      float du = seg / width;
      rsQuad2D(l0, l1, r0, r1, colours[i - 1], colours[i], colours[i - 1], colours[i], Rct(u, 0, du, 1));
      u += du;
      // The last point has no following segment and so no joint.
      if (i == n - 1) continue;
      // The joint at b: a fan of quads turning about the inner corner where both segments' edges meet.
      Vector3D toInner = d2 - d1;
      toInner.normalize();
      const Vector3D m = b + toInner * (h / std::sin(beta));
      Vector3D axis;
      axis.cross(d1, d2);
      // acos gives no direction, so the z of the cross product supplies it: negative means the
      // curve turns from y towards x, and the fan must rotate that way too.
      const float angle = axis.z < 0 ? -turn : turn;
      // A turn under 10 degrees still gets one fan quad: without it the outer edge leaves a wedge-shaped gap
      // (visible as pinholes along fat circles drawn from many short segments).
      int k = static_cast<int>(std::fabs(angle / kRsTenDegrees));
      if (k == 0 && turn > 0.0f) k = 1;
      // A straight run needs no joint, and leaving here also keeps the division below away from
      // zero.
      if (k == 0) continue;
      // The quads share the exact turn, so the fan ends where the next segment begins: 45 degrees
      // gives 4.5, cut to 4 quads of 11.25 degrees each.
      const float step = angle / static_cast<float>(k);
      const float cs = std::cos(step), sn = std::sin(step);
      auto rotate = [&](Vector3D& p) {
        const float x = p.x - m.x, y = p.y - m.y;
        p.x = m.x + x * cs - y * sn;
        p.y = m.y + x * sn + y * cs;
      };
      for (int j = 0; j < k; ++j) {
        // Every quad starts on the edge where the previous one ended. The edge end lying on m
        // stays put under the rotation while the other sweeps the outside of the bend.
        l0 = l1;
        r0 = r1;
        rotate(l1);
        rotate(r1);
        du = step * h / width;
        const uint32_t c = colours[i];
        rsQuad2D(l0, l1, r0, r1, c, c, c, c, Rct(u, 0, du, 1));
        u += du;
      }
    }
  }
  // Runs even when the guard above rejected the input, so the two-dimensional batch is flushed on
  // every call.
  rsFlushPoly2D(true);
}

// ---- Grid and mesh markers ----

void DrawGrid(float size, int n, uint32_t axisColour, uint32_t gridColour) {
  ICamera* camera = GetCurrentCamera();
  if (!camera || n < 1) return;
  camera->ShiftZBias(0.1f);
  rsEnableZ(true);
  const Rct r(-size / 2, -size / 2, size, size);
  const float stepX = r.w / static_cast<float>(n), stepY = r.h / static_cast<float>(n);
  float x = r.x;
  // Counting lines by integer gives n + 1 of them for n cells, whatever rounding builds up in x.
  for (int i = 0; i <= n; ++i, x += stepX) rsLine(Vector3D(x, r.y, 0), Vector3D(x, r.y + r.h, 0), gridColour);
  float y = r.y;
  for (int i = 0; i <= n; ++i, y += stepY) rsLine(Vector3D(r.x, y, 0), Vector3D(r.x + r.w, y, 0), gridColour);
  rsLine(Vector3D(0, r.y, 0), Vector3D(0, r.y + r.h, 0), axisColour);
  rsLine(Vector3D(r.x, 0, 0), Vector3D(r.x + r.w, 0, 0), axisColour);
  // The flush has to come before the bias is shifted back, so that the grid goes out while the
  // shift is still in force.
  rsFlush(true);
  camera->ShiftZBias(-0.1f);
}

void DrawFaces(const BaseMesh& mesh, bool numbers) {
  ICamera* camera = GetCurrentCamera();
  if (!camera) return;
  VertexDeclReader reader;
  reader.Init(mesh);
  auto position = [&](int i) { return *reader.GetElement(i, reader.position); };
  const uint16_t* idx = mesh.getIndices();
  const int vertices = mesh.getNVert();
  for (int f = 0; f < mesh.getNPri(); ++f) {
    // Only triangles whose indices are in use and name vertices in use.
    if (!idx || 3 * f + 2 >= mesh.getNInd()) break;
    const int i0 = idx[3 * f], i1 = idx[3 * f + 1], i2 = idx[3 * f + 2];
    // The indices are unsigned, so only the upper bound needs a test. A bad vertex skips this face
    // alone, whereas running out of indices above ends the loop, since later faces lie farther on
    // still.
    if (i0 >= vertices || i1 >= vertices || i2 >= vertices) continue;
    Vector3D centre;
    centre.centroid(position(i0), position(i1), position(i2));
    const Vector4D s = ToScreen(camera, centre);
    rsRect(Rct(s.x, s.y, 2, 2), 0.0f, 0xFFFFFF00u);
    // The label sits 3 right of and 3 below the marker and shows the triangle's number: label 7
    // belongs to indices 21 to 23.
    if (numbers) DrawTextA(static_cast<int>(s.x + 3), static_cast<int>(s.y + 3), 0xFFFFFFFFu, "%d", f);
  }
}

void DrawVertices(const BaseMesh& mesh, bool numbers, bool dots) {
  ICamera* camera = GetCurrentCamera();
  if (!camera) return;
  VertexDeclReader reader;
  reader.Init(mesh);
  // Walks the vertices in use directly, so those that no triangle refers to are marked as well.
  for (int i = 0; i < mesh.getNVert(); ++i) {
    const Vector4D s = ToScreen(camera, *reader.GetElement(i, reader.position));
    if (dots) rsRect(Rct(s.x, s.y, 2, 2), 0.0f, 0xFFCC33CCu);
    if (numbers) DrawTextA(static_cast<int>(s.x + 3), static_cast<int>(s.y + 3), 0xFFFF99FFu, "%d", i);
  }
}
