// Pen-state mirroring (see PenMirror.h).
#include "tool_framework/PenMirror.h"

#include "math/IRenderSystem.h"
#include "math/Matrix4D.h"
#include "model/PolyMesh.h"
#include "tool_framework/PenState.h"
#include "tool_framework/MirrorTransform.h"

namespace {
// The values as they were before MirrorPenState; one record is enough because the pairs never nest.
struct SavedPenStateRecord {
  // Kept as a pointer so that RestorePenState writes the cursor point back to the model it was
  // taken from, even if PenModel has changed in between.
  PolyMesh* CursorModel = nullptr;  // whose cursor point was swapped
  Vector3D CursorPoint, CursorPointCopy;
  Vector3D PenPrevPoint, PenPointBefore, PenPoint, PenCentre, PenNormal;
  Vector3D PenViewDir, PenViewUp, PenViewRight;
  float StripLength = 0, StripLengthAtSegment = 0;
  int32_t HitFace = 0;
  Matrix4D WorldViewProj = Matrix4D::identity;
} SavedPenState;

// The model whose cursor the pen follows: the pen's model, or the one painted model while there is none.
PolyMesh& CursorModel() { return PenModel ? *PenModel : GetPolyMesh(); }

// Directions have no position, so the signs apply to them directly and SymmetryCentre plays no
// part.
void MirrorDirections(const Vector3D& s) {
  PenViewDir *= s;
  PenViewUp *= s;
  PenViewRight *= s;
  PenNormal *= s;
}
}  // namespace

// The product is complete before `out` is assigned, so `out` may be the same object as `a` or `b`.
void MulComponents(Vector3D& out, const Vector3D& a, const Vector3D& b) {
  out = Vector3D(a.x * b.x, a.y * b.y, a.z * b.z);
}

// With centre x = 1, point x = 4 and sign -1, the offset 3 becomes -3 and the point lands at x =
// -2.
void ScaleAboutCenter(Vector3D& point, const Vector3D& signs) {
  Vector3D d;
  MulComponents(d, point - SymmetryCentre, signs);
  point = SymmetryCentre + d;
}

// Everything is saved before anything is overwritten. A second call before RestorePenState would
// save the mirrored values over the pen's own, which would then be lost.
void MirrorPenState(int m) {
  if (m < 0 || m > 7) return;
  SavedPenStateRecord& s = SavedPenState;
  PolyMesh& model = CursorModel();
  s.CursorModel = &model;
  s.CursorPoint = model.CursorPoint;
  s.CursorPointCopy = CursorPointCopy;
  s.PenPrevPoint = PenPrevPoint;
  s.PenPointBefore = PenPointBefore;
  s.PenPoint = PenPoint;
  s.PenCentre = PenCentre;
  s.PenNormal = PenNormal;
  s.PenViewDir = PenViewDir;
  s.PenViewUp = PenViewUp;
  s.PenViewRight = PenViewRight;
  s.StripLength = StripLength;
  s.StripLengthAtSegment = StripLengthAtSegment;
  s.WorldViewProj = IRS ? IRS->GetWorldViewProjTM() : Matrix4D::identity;
  if (PenHitRecord) {
    s.HitFace = PenHitRecord->CursorFace;
    PenHitRecord->CursorFace = MirrorHitFace[m];
  }

  model.CursorPoint = MirrorPoint[m];
  CursorPointCopy = MirrorPoint[m];
  PenPrevPoint = MirrorPrevPoint[m];
  PenPointBefore = MirrorPointBefore[m];
  PenPoint = MirrorPoint[m];
  PenCentre = MirrorCentre[m];
  StripLength = MirrorStripLength[m];
  StripLengthAtSegment = MirrorStripLengthAtSegment[m];

  // The points and strip lengths set above come from the per-copy arrays for both kinds of
  // symmetry; only the directions and the matrix are treated differently from here on.
  if (m == 1 && SymmetryKind == -1) {
    // Topological copy: without a partner face the points are the copy's but the directions and the
    // matrix stay the pen's.
    MirrorTransform topo;
    if (!topo.FromHitFace()) return;
    // The cursor point was replaced above, so the frame is taken at the copy's point and not at
    // the pen's.
    const Matrix3D F = topo.Frame(model.CursorPoint);
    PenViewDir *= F;
    PenViewUp *= F;
    PenViewRight *= F;
    PenNormal *= F;
    if (IRS) {
      Matrix4D wvp = s.WorldViewProj;
      wvp.mulLeft(Matrix4D(F));
      IRS->SetWorldViewProjTM(wvp);
    }
    return;
  }

  // Each bit of m flips one axis: m = 5 gives (-1, 1, -1).
  const Vector3D sign((m & 1) ? -1.0f : 1.0f, (m & 2) ? -1.0f : 1.0f, (m & 4) ? -1.0f : 1.0f);
  PenAxisSign = sign;
  MirrorDirections(sign);
  if (IRS) {
    // p -> SymmetryCentre + (p - SymmetryCentre) (x) sign, applied before the saved transform.
    Matrix4D mirror = Matrix4D::identity;
    mirror.m[0][0] = sign.x;
    mirror.m[1][1] = sign.y;
    mirror.m[2][2] = sign.z;
    Vector3D scaled;
    MulComponents(scaled, SymmetryCentre, sign);
    // With centre x = 2 and sign -1, t.x = 2 - (-2) = 4, so a point at x = 5 goes to -5 + 4 = -1,
    // as far left of the centre as it was right of it.
    const Vector3D t = SymmetryCentre - scaled;
    mirror.m[3][0] = t.x;
    mirror.m[3][1] = t.y;
    mirror.m[3][2] = t.z;
    Matrix4D wvp = s.WorldViewProj;
    wvp.mulLeft(mirror);
    IRS->SetWorldViewProjTM(wvp);
  }
}

void RestorePenState(int m) {
  if (m < 0 || m > 7) return;
  const SavedPenStateRecord& s = SavedPenState;
  // Has to come before StripLength is put back below; afterwards the length this copy reached
  // would be gone and its next dab would start from the pen's own.
  MirrorStripLength[m] = StripLength;
  if (s.CursorModel) s.CursorModel->CursorPoint = s.CursorPoint;
  CursorPointCopy = s.CursorPointCopy;
  PenPrevPoint = s.PenPrevPoint;
  PenPointBefore = s.PenPointBefore;
  PenPoint = s.PenPoint;
  PenCentre = s.PenCentre;
  PenNormal = s.PenNormal;
  PenViewDir = s.PenViewDir;
  PenViewUp = s.PenViewUp;
  PenViewRight = s.PenViewRight;
  StripLength = s.StripLength;
  StripLengthAtSegment = s.StripLengthAtSegment;
  // Reset to plain ones instead of being saved: outside a mirrored copy no axis is flipped.
  PenAxisSign = Vector3D(1, 1, 1);
  if (PenHitRecord) PenHitRecord->CursorFace = s.HitFace;
  if (IRS) IRS->SetWorldViewProjTM(s.WorldViewProj);
}
