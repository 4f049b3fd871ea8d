// Primitive: operations on the geometry as a whole (bounds, normals, format conversion, transforms,
// colour, picking).
//
// "Leading floats" are the first three floats of a vertex: every format with a position has it at offset 0.
// "Declared" data is found through the format's declaration; a format without that component reads a zero
// vector, and writes to it are skipped. Formats narrower than three floats have no leading floats and are
// left alone by the operations that use them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "math/Cylinder.h"
#include "math/Intersection.h"
#include "math/Line3D.h"
#include "math/Matrix3D.h"
#include "math/Matrix4D.h"
#include "math/Plane.h"
#include "math/Primitive.h"
#include "math/Quaternion.h"
#include "math/Sphere.h"

namespace {

// Three 4-byte floats. The functions below compare the stride with this before they call
// getVertexXYZ, which would otherwise reach into the next vertex or past the array.
constexpr int kLeadingBytes = 12;

// Copies bytes instead of casting the pointer, so the offset needs no particular alignment. This
// and WriteVec rely on Vector3D being exactly three packed floats.
Vector3D ReadVec(const uint8_t* p) {
  Vector3D v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

void WriteVec(uint8_t* p, const Vector3D& v) { std::memcpy(p, &v, sizeof(v)); }

}  // namespace

// The box is seeded from vertex 0, not from the origin, so a mesh far from the origin gets a tight
// box. With no usable vertices the result is AABoundBox::null.
AABoundBox Primitive::GetAABB() const {
  if (vertNum == 0 || getVertexStride() < kLeadingBytes || !vertexData) return AABoundBox::null;
  AABoundBox box(getVertexXYZ(0));
  for (int i = 1; i < vertNum; ++i) box.Extend(getVertexXYZ(i));
  return box;
}

// The plain mean of the vertices, not weighted by area: a corner stored twice pulls twice. The
// early return leaves zero in out and keeps the division away from a count of 0.
void Primitive::GetCentroid(Vector3D& out) const {
  out.zero();
  if (vertNum == 0 || getVertexStride() < kLeadingBytes || !vertexData) return;
  for (int i = 0; i < vertNum; ++i) out += getVertexXYZ(i);
  out /= static_cast<float>(vertNum);
}

// The centre is the vertex mean, so the sphere encloses every vertex but need not be the smallest.
// Vertices at x = 0, 0 and 3 give centre 1 and radius 2, where 1.5 around the midpoint would do.
// Squared distances are compared so that one root suffices.
void Primitive::GetBoundSphere(Sphere& out) const {
  GetCentroid(out.c);
  const int pos = GetVertexComponentOffset(getVertexFormat(), VertexComponent::Position);
  const int stride = getVertexStride();
  float best = 0.0f;
  for (int i = 0; i < vertNum; ++i) {
    const Vector3D p = (pos >= 0 && vertexData) ? ReadVec(vertexData + i * stride + pos) : Vector3D();
    best = std::max(best, p.distance2(out.c));
  }
  out.r = std::sqrt(best);
}

void Primitive::GetBoundCylinder(const Vector3D& axis, Cylinder& out) const {
  Vector3D centre;
  GetCentroid(centre);
  Vector3D dir = axis;
  // A near-zero axis cannot be normalized, so z stands in for it.
  if (dir.norm2() < 1e-11f) dir.set(0, 0, 1);
  dir.normalize();
  Line3D line(centre, dir);
  float tmin = 0.0f, tmax = 0.0f, d2max = 0.0f;
  if (getVertexStride() >= kLeadingBytes && vertexData) {
    for (int i = 0; i < vertNum; ++i) {
      const Vector3D& p = getVertexXYZ(i);
      const float t = line.project(p);
      if (i == 0 || t < tmin) tmin = t;
      if (i == 0 || t > tmax) tmax = t;
      d2max = std::max(d2max, line.dist2ToPoint(p));
    }
  }
  // The core starts at the lowest projection and its direction carries the length: with t from -2
  // to 3 it starts at getPoint(-2) and runs dir * 5.
  out.core = Line3D(line.getPoint(tmin), dir * (tmax - tmin));
  out.radius = std::sqrt(d2max);
}

// Sums the plane normals of the triangles around each vertex, then normalizes, which smooths
// shared vertices. Indices are taken as separate triples, and their order decides which way a
// normal points.
bool Primitive::calcNormals() {
  const VertexFormat f = getVertexFormat();
  const int nrm = GetVertexComponentOffset(f, VertexComponent::Normal);
  if (nrm < 0 || !vertexData) return true;
  const int pos = GetVertexComponentOffset(f, VertexComponent::Position);
  const int stride = getVertexStride();
  // The triangle loop adds to what is stored, so old normals must be cleared first.
  for (int i = 0; i < vertNum; ++i) WriteVec(vertexData + i * stride + nrm, Vector3D());

  const int n = availableIndices();
  for (int i = 0; i + 2 < n; i += 3) {
    const int a = indices[i], b = indices[i + 1], c = indices[i + 2];
    if (a >= maxVertNum || b >= maxVertNum || c >= maxVertNum) continue;
    auto position = [&](int v) { return pos >= 0 ? ReadVec(vertexData + v * stride + pos) : Vector3D(); };
    Plane plane;
    plane.from3Points(position(a), position(b), position(c));
    for (int v : {a, b, c}) {
      uint8_t* at = vertexData + v * stride + nrm;
      WriteVec(at, ReadVec(at) + plane.normal());
    }
  }
  for (int i = 0; i < vertNum; ++i) {
    uint8_t* at = vertexData + i * stride + nrm;
    Vector3D v = ReadVec(at);
    v.normalize();
    WriteVec(at, v);
  }
  return true;
}

// Handles two conversions, Vertex2t to VertexN and VertexN to VertexN2T. Other pairs leave the
// mesh as it is, and the result is true on every path, so getVertexFormat tells whether the format
// changed.
bool Primitive::convertVF(VertexFormat target) {
  const VertexFormat from = getVertexFormat();
  if (target == from || !vertexData) return true;
  if (from == VertexFormat::Vertex2t && target == VertexFormat::VertexN) {
    // Both 32 bytes: Tex0 moves from 16 to 24 over the diffuse colour and Tex1; the normal starts at zero.
    const int stride = getVertexStride();
    for (int i = 0; i < vertNum; ++i) {
      uint8_t* v = vertexData + i * stride;
      float uv[2];
      // Saved first because the normal, bytes 12 to 23, overwrites the old coordinates at 16 to
      // 23.
      std::memcpy(uv, v + 16, sizeof(uv));
      WriteVec(v + 12, Vector3D());
      std::memcpy(v + 24, uv, sizeof(uv));
    }
    // Must precede calcNormals, which finds the normal's offset through the current format.
    setVertexFormat(VertexFormat::VertexN);
    calcNormals();
  } else if (from == VertexFormat::VertexN && target == VertexFormat::VertexN2T) {
    // The new array keeps the mesh's capacity, so later writes up to maxVertNum stay inside it. Colours
    // and the second texture coordinates start at zero.
    const int oldStride = getVertexStride();
    const int newStride = GetVertexStride(VertexFormat::VertexN2T);
    uint8_t* fresh = static_cast<uint8_t*>(AllocVertices(VertexFormat::VertexN2T, maxVertNum));
    if (!fresh) return true;
    std::memset(fresh, 0, size_t(maxVertNum) * newStride);
    for (int i = 0; i < vertNum; ++i) {
      const uint8_t* src = vertexData + i * oldStride;
      uint8_t* dst = fresh + i * newStride;
      std::memcpy(dst, src, 24);            // position and normal
      std::memcpy(dst + 32, src + 24, 8);   // first texture coordinates
    }
    setVertexFormat(VertexFormat::VertexN2T);
    // The old array can go only now that every vertex has been copied; the mesh then owns the new
    // one.
    AlignedFree(vertexData);
    vertexData = fresh;
  }
  return true;
}

void Primitive::rotate(const Vector3D& axis, float angle) {
  Quaternion q;
  q.FromAxisAngle(axis, angle);
  Matrix3D m;
  m.rotation(q);
  transform(m);
}

// Turns positions about the origin and leaves declared normals alone; calcNormals can rebuild them
// afterwards.
void Primitive::transform(const Matrix3D& m) {
  if (getVertexStride() < kLeadingBytes || !vertexData) return;
  for (int i = 0; i < vertNum; ++i) getVertexXYZ(i) *= m;
}

void Primitive::transform(const Matrix4D& m, int first, int count) {
  if (getVertexStride() < kLeadingBytes || !vertexData) return;
  const int begin = std::max(first, 0);
  // The end comes from the unclamped first, so a negative start shortens the range: first -2 and
  // count 5 touch vertices 0 to 2. The limit is the capacity, so vertices not yet counted in
  // vertNum can be transformed.
  const int end = std::min(first + count, int(maxVertNum));
  for (int i = begin; i < end; ++i) getVertexXYZ(i) *= m;
}

void Primitive::transform(const Matrix4D& m) {
  if (getVertexStride() < kLeadingBytes || !vertexData) return;
  for (int i = 0; i < vertNum; ++i) m.transformPt(getVertexXYZ(i));
}

void Primitive::setDiffuseColor(uint32_t color) {
  const int dif = GetVertexComponentOffset(getVertexFormat(), VertexComponent::Diffuse);
  if (dif < 0 || !vertexData) return;
  const int stride = getVertexStride();
  for (int i = 0; i < vertNum; ++i) std::memcpy(vertexData + i * stride + dif, &color, 4);
}

// Returns the smallest t, or -1 for no hit. For other primitive types triangle is not written.
float Primitive::PickPoly(const Line3D& ray, int& triangle) const {
  if (getPriType() != PrimitiveType::TriangleList) return -1.0f;
  triangle = -1;
  float best = -1.0f;
  if (getVertexStride() < kLeadingBytes || !vertexData) return best;
  const int n = availableIndices();
  for (int i = 0; i + 2 < n; i += 3) {
    const int ia = indices[i], ib = indices[i + 1], ic = indices[i + 2];
    if (ia >= maxVertNum || ib >= maxVertNum || ic >= maxVertNum) continue;
    const Vector3D &a = getVertexXYZ(ia), &b = getVertexXYZ(ib), &c = getVertexXYZ(ic);
    float u, v, t;
    bool hit = RayTriangleX(ray, a, b, c, u, v, t);
    // Retries with the winding reversed, so a triangle can be picked from either side.
    if (!hit) hit = RayTriangleX(ray, c, b, a, u, v, t);
    // Only what lies ahead of the ray's origin can be picked.
    if (hit && t >= 0.0f && (best == -1.0f || best > t)) {
      // This is a position in the index array, not a triangle number: 6 here corresponds to
      // GetTriangle(2).
      triangle = i;
      best = t;
    }
  }
  return best;
}

// Outputs are zeroed first, so a bad t yields three zero vectors, while a single index beyond the
// capacity zeroes just its own corner. With 6 indices, t = 1 needs index 5 and passes; t = 2 needs
// 8 and is refused.
void Primitive::GetTriangle(int t, Vector3D& a, Vector3D& b, Vector3D& c) const {
  a.zero();
  b.zero();
  c.zero();
  const int n = availableIndices();
  if (t < 0 || 3 * t + 2 >= n || !vertexData) return;
  const int pos = GetVertexComponentOffset(getVertexFormat(), VertexComponent::Position);
  if (pos < 0) return;
  const int stride = getVertexStride();
  Vector3D* out[3] = {&a, &b, &c};
  for (int k = 0; k < 3; ++k) {
    const int v = indices[3 * t + k];
    if (v < maxVertNum) *out[k] = ReadVec(vertexData + v * stride + pos);
  }
}
