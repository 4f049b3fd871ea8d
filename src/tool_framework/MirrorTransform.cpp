// The topological mirror transform (see MirrorTransform.h).
#include "tool_framework/MirrorTransform.h"

#include <cmath>

#include "model/PolyMesh.h"
#include "platform/d3d/Adjugate4.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionCollection.h"
#include "tool_framework/TopoSymmetry.h"

namespace {

// The model whose cursor the stroke follows, else the pen's model, else the painted model.
PolyMesh& MirrorModel() { return PenHitRecord ? *PenHitRecord : PenModel ? *PenModel : GetPolyMesh(); }

// Inverts a 4 x 4 matrix through its cofactors; false (unchanged) when |determinant| <= 1e-14.
bool Invert4(double a[4][4]) {
  double inv[16];
  const double* m = &a[0][0];
  const double det = platform::Adjugate4(m, inv);
  if (!(std::fabs(det) > 1e-14)) return false;
  for (int i = 0; i < 16; ++i) (&a[0][0])[i] = inv[i] / det;
  return true;
}

struct D3 {
  double x = 0, y = 0, z = 0;
};
D3 ToD(const Vector3D& v) { return {v.x, v.y, v.z}; }
D3 Sub(const D3& a, const D3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 Cross(const D3& a, const D3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Len(const D3& a) { return std::sqrt(Dot(a, a)); }
D3 Scale(const D3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }

// Corners whose relative volume is below this are in one plane as far as float positions tell.
constexpr double kPlanarVolume = 1e-6;

// (rows (A_i, 1))^-1 (rows (B_i, 1)); false when the rows do not span the space.
bool Fit(const D3 A[4], const D3 B[4], Matrix4D& out) {
  double ma[4][4], mb[4][4];
  for (int i = 0; i < 4; ++i) {
    ma[i][0] = A[i].x, ma[i][1] = A[i].y, ma[i][2] = A[i].z, ma[i][3] = 1;
    mb[i][0] = B[i].x, mb[i][1] = B[i].y, mb[i][2] = B[i].z, mb[i][3] = 1;
  }
  if (!Invert4(ma)) return false;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += ma[i][k] * mb[k][j];
      out.m[i][j] = float(s);
    }
  return true;
}

// Builds the transform of `face` from positions read by `position`; false (record unchanged) on failure.
template <class PositionFn>
bool Build(MirrorTransform& t, PolyMesh& m, int32_t face, PositionFn&& position) {
  const SymmetryPartner* entry = FindSymmetryPartner(face);
  if (!entry) return false;
  const int32_t F = m.FaceRecords.GetAmount();
  const int32_t partner = entry->Face, R = ((entry->Rotation % 4) + 4) % 4;
  if (face >= F || partner < 0 || partner >= F) return false;
  if (m.CountFaceEntries(face) != 5 || m.CountFaceEntries(partner) != 5) return false;
  D3 A[4], B[4];
  int32_t k = 0;
  bool ok = true;
  ForEachOfKey(m.Faces, UniKey1(uint32_t(face)), [&](auto& el) {
    const int32_t c = el.value;
    if (c < 0 || c >= m.Corners.GetAmount()) return ok = false;
    if (k < 4) A[k] = ToD(position(m.Corners[c].PosIndex));
    ++k;
    return true;
  });
  k = 0;
  ForEachOfKey(m.Faces, UniKey1(uint32_t(partner)), [&](auto& el) {
    const int32_t c = el.value;
    if (c < 0 || c >= m.Corners.GetAmount()) return ok = false;
    // Read in the reverse cyclic direction, shifted by R (the fifth entry repeats the first).
    if (k < 4) B[((R - k - 1) % 4 + 4) % 4] = ToD(position(m.Corners[c].PosIndex));
    ++k;
    return true;
  });
  if (!ok) return false;
  const D3 origin = A[0], partnerOrigin = B[0];
  for (int i = 0; i < 4; ++i) {
    A[i] = Sub(A[i], origin);
    B[i] = Sub(B[i], partnerOrigin);
  }
  Matrix4D matrix = Matrix4D::identity;
  const double volume = std::fabs(Dot(Cross(A[1], A[2]), A[3]));
  const double size = Len(A[1]) * Len(A[2]) * Len(A[3]);
  bool fitted = volume > kPlanarVolume * size && Fit(A, B, matrix);
  if (!fitted) {
    // One plane: the edges from the first corner and the unit normal. The partner is read in reverse, so its
    // edges' cross product points inward; its outward unit normal is the negated one.
    const D3 na = Cross(A[1], A[3]), nb = Cross(B[1], B[3]);
    const double la = Len(na), lb = Len(nb);
    if (!(la > 0) || !(lb > 0)) return false;
    const D3 A2[4] = {A[0], A[1], Scale(na, 1 / la), A[3]};
    const D3 B2[4] = {B[0], B[1], Scale(nb, -1 / lb), B[3]};
    if (!Fit(A2, B2, matrix)) return false;
  }
  t.Matrix = matrix;
  t.Origin = Vector3D(float(origin.x), float(origin.y), float(origin.z));
  t.PartnerOrigin = Vector3D(float(partnerOrigin.x), float(partnerOrigin.y), float(partnerOrigin.z));
  return true;
}

Vector3D Apply(const Matrix4D& M, const Vector3D& a) {
  return Vector3D(a.x * M.m[0][0] + a.y * M.m[1][0] + a.z * M.m[2][0] + M.m[3][0],
                  a.x * M.m[0][1] + a.y * M.m[1][1] + a.z * M.m[2][1] + M.m[3][1],
                  a.x * M.m[0][2] + a.y * M.m[1][2] + a.z * M.m[2][2] + M.m[3][2]);
}

}  // namespace

bool MirrorTransform::FromTopoFace(int32_t face) {
  PolyMesh& m = MirrorModel();
  const float scale = m.ViewScale;
  return Build(*this, m, face, [&](int32_t v) {
    if (const VertexSnapshot* s = VertexSnapshots.Find(UniKey1(uint32_t(v)))) return s->Position * scale;
    if (v < 0 || v >= m.Vertices.GetAmount()) return Vector3D();
    return m.Vertices[v].Pos * scale;
  });
}

bool MirrorTransform::FromHitFace() {
  PolyMesh& m = MirrorModel();
  return FromTopoFace(PenHitRecord ? PenHitRecord->CursorFace : m.CursorFace);
}

Vector3D MirrorTransform::Point(const Vector3D& p) const { return Apply(Matrix, p - Origin) + PartnerOrigin; }

Vector3D MirrorTransform::Direction(const Vector3D& p, const Vector3D& d) const {
  const float len = d.norm();
  if (!(len > 0)) return d;
  const Vector3D probe = d * (1.0f / (10.0f * len));
  const Vector3D a = p - Origin;
  Vector3D out = Apply(Matrix, a + probe) - Apply(Matrix, a);
  out.normalize();
  return out * len;
}

Matrix3D MirrorTransform::Frame(const Vector3D& p) const {
  Matrix3D f;
  f.SetRows(Direction(p, Vector3D::oX), Direction(p, Vector3D::oY), Direction(p, Vector3D::oZ));
  return f;
}

bool MirrorPenPoint(Vector3D& point, const Vector3D& /*direction*/, int32_t face) {
  PolyMesh& m = GetPolyMesh();
  const float scale = m.ViewScale;
  MirrorTransform t;
  if (!Build(t, m, face, [&](int32_t v) {
        if (v < 0 || v >= m.Vertices.GetAmount()) return Vector3D();
        return m.Vertices[v].Pos * scale;
      }))
    return false;
  point = t.Point(point);
  return true;
}
