// The pen hit and the stroke geometry (see PenHit.h). Lengths are world units; the curve of a segment is
// P(t) = PenPrevPoint + PenCurveD0 t + PenCurveA t^2, so P(0) = PenPrevPoint and P(1) = PenPoint.
#include "tool_framework/PenHit.h"

#include <algorithm>
#include <cmath>

#include "app_services/ShellFunctions.h"
#include "math/IRenderSystem.h"
#include "math/Random.h"
#include "math/Rct.h"
#include "math/Vector4D.h"
#include "model/CellPickIndex.h"
#include "model/PolyMesh.h"
#include "tool_framework/PenMirror.h"
#include "tool_framework/PenShapes.h"
#include "simple_widgets/SimpleWidgets.h"
#include "tool_framework/PenState.h"
#include "tool_framework/StrokeContext.h"
#include "tool_framework/MirrorTransform.h"

namespace {
// The pen's own members.
void ReadPenMembers(const BasicPenShape& pen, PenStrokeSettings& out) {
  out.RotationAmplitude = pen.RotationAmplitude;
  out.RadiusVariation = pen.RadiusVariation;
  out.Jitter = pen.Jitter;
  out.JitterDependsOnPressure = pen.JitterDependsOnPressure;
  out.RandomFlipX = pen.RandomFlipX;
  out.RandomFlipY = pen.RandomFlipY;
  out.DrawBySpots = pen.DrawBySpots;
  out.RotateAlongMotion = pen.RotateAlongMotion;
  out.UseSpacing = pen.UseSpacing;
  out.Spacing = pen.Spacing;
  out.DepthVariation = pen.DepthVariation;
}
}  // namespace

void (*ReadPenStrokeSettings)(const BasicPenShape& pen, PenStrokeSettings& out) = &ReadPenMembers;
bool (*CurrentToolAllowsCurvedStroke)() = nullptr;
float (*AreaMaskValueAt)(float x, float y) = nullptr;

PenStrokeSettings CurrentPenSettings() {
  PenStrokeSettings s;
  if (CurrentPen && ReadPenStrokeSettings) ReadPenStrokeSettings(*CurrentPen, s);
  return s;
}

namespace {
// A point of the curve just prepared.
Vector3D CurvePoint(float t) { return PenPrevPoint + PenCurveD0 * t + PenCurveA * (t * t); }

float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

// Normalised device coordinates to viewport pixels (the viewport's origin is not added).
void NdcToPixels(float& x, float& y) {
  const Rct vp = IRS->GetViewport();
  x = (x + 1.0f) * vp.w / 2.0f;
  y = (1.0f - y) * vp.h / 2.0f;
}

// One mirror copy's pen point for this frame: Q (picked onto the model along n from the cursor's face)
// becomes the copy's current point; its older points shift as the pen's do. On the first point of a
// stroke the copy's chain collapses onto Q as the pen's own does.
// A pick that finds no face leaves the copy on the face it had (the surface under a held stroke can have
// moved out of the model's cell boxes, which are rebuilt only when the stroke ends); on a stroke's first
// point the copy then has no face and paints nothing. It never takes the pen's own face.
// The pick looks near Q first (within the pen's reach, widening a few times): the mirrored point lies on or
// near the surface, and the nearest hit along the line is the same wherever it is looked for.
void UpdateMirrorCopy(PolyMesh& model, int32_t c, Vector3D Q, const Vector3D& n, bool firstPoint, float reach) {
  int32_t face = -1;
  Vector3D near;
  if (PickRayNear(model, Q, n, reach, near, face))
    Q = near;
  else
    Q = model.PickRay(Q, n, face, nullptr);
  if (face < 0 && !firstPoint) face = MirrorHitFace[c];
  Vector3D before = Q;
  if (!firstPoint) {
    MirrorPenState(c);
    PrepareStrokeCurve();
    before = PenCurveValid ? CurvePoint(0.99f) : PenPrevPoint;
    MirrorHitFace[c] = face;
    RestorePenState(c);
  } else {
    MirrorHitFace[c] = face;
    MirrorPoint[c] = Q;
  }
  MirrorPointBefore[c] = before;
  MirrorStripLengthAtSegment[c] = MirrorStripLength[c];
  MirrorPrevPoint[c] = MirrorPoint[c];
  MirrorPoint[c] = Q;
  MirrorCentre[c] = (MirrorPrevPoint[c] + MirrorPoint[c]) * 0.5f;
}
}  // namespace

int32_t MirrorCopyIndices(int32_t mask, int32_t out[7]) {
  int32_t n = 0;
  for (int32_t i = 0; i <= ((mask & 1) ? 1 : 0); ++i)
    for (int32_t j = 0; j <= ((mask & 2) ? 1 : 0); ++j)
      for (int32_t k = 0; k <= ((mask & 4) ? 1 : 0); ++k)
        if (i | j | k) out[n++] = i + 2 * j + 4 * k;
  return n;
}

void UpdatePenHit(PolyMesh* model, float radius) {
  SetRandomSeed(StrokeSeed);
  if (!model || !model->CursorHit) {
    PenHitRecord = nullptr;
    PenModel = nullptr;
    return;
  }
  PenModel = model;
  Vector3D P = model->CursorPoint;
  const bool firstPoint = PenHitRecord == nullptr;
  const PenStrokeSettings pen = CurrentPenSettings();
  if (firstPoint) {
    PenPrevPoint = P;
    PenPointBefore = P;
    PenPrevRadius = radius;
  } else {
    if (pen.UseSpacing && LeftButtonDown && PenMode < 3) {
      // Spacing: the stroke moves by exactly one step per frame while the cursor is farther ahead.
      Vector3D dir = P - PenPoint;
      const float d = dir.norm();
      const float step = radius / (pen.Spacing + 0.01f);
      if (step > d) return;
      dir.normalize();
      P = PenPoint + dir * step;
      int32_t face = model->CursorFace;
      P = model->PickRay(P, PenNormal, face, nullptr);
      model->CursorPoint = P;
    }
    PrepareStrokeCurve();
    PenPointBefore = PenCurveValid ? CurvePoint(0.99f) : PenPrevPoint;
    PenPrevPoint = PenPoint;
    PenPrevRadius = PenCurRadius;
  }
  PenHitRecord = model;
  PenPoint = P;
  PenSpotMode = PenMode == 3 || (PenMode < 3 && (pen.DrawBySpots || pen.UseSpacing));
  const float d = PenPoint.distance(PenPrevPoint);
  PenReach = PenSpotMode ? radius : std::max(PenPrevRadius, radius) * 1.3f + d / 2.0f;
  PenCurRadius = radius;
  PenCentre = PenSpotMode ? PenPoint : (PenPrevPoint + PenPoint) * 0.5f;
  StripLengthAtSegment = StripLength;

  const Vector3D hit = model->CursorPoint;
  if (SymmetryKind != -1) {
    if (SymmetryMask == 0) return;
    int32_t copies[7];
    const int32_t n = MirrorCopyIndices(SymmetryMask, copies);
    for (int32_t q = 0; q < n; ++q) {
      const int32_t c = copies[q];
      const Vector3D s((c & 1) ? -1.0f : 1.0f, (c & 2) ? -1.0f : 1.0f, (c & 4) ? -1.0f : 1.0f);
      Vector3D Q = hit;
      ScaleAboutCenter(Q, s);
      Vector3D normal;
      MulComponents(normal, PenNormal, s);
      UpdateMirrorCopy(*model, c, Q, normal, firstPoint, radius);
    }
    return;
  }
  MirrorTransform topo;
  if (topo.FromHitFace())
    UpdateMirrorCopy(*model, 1, topo.Point(hit), topo.Direction(hit, PenNormal), firstPoint, radius);
}

void PrepareStrokeCurve() {
  const bool toolAllows = !CurrentToolAllowsCurvedStroke || CurrentToolAllowsCurvedStroke();
  if (PenMode == 4 || (CurrentStripIndex != 0 && PenMode < 4) || !toolAllows) {
    PenCurveValid = false;
    return;
  }
  CurveTension = PenMode == 5 ? 1.0f : 0.5f;
  PenCurveD1 = PenPoint - PenPrevPoint;
  const float L1 = PenCurveD1.norm();
  PenCurveD0 = PenPrevPoint - PenPointBefore;
  const float L0 = PenCurveD0.norm();
  PenCurveValid = false;
  // Segments shorter than 4 world units stay straight: a bend over them is below what a stroke shows.
  if (L0 == 0.0f || L1 < 4.0f) return;
  PenCurveD0 *= L1 / L0 * CurveTension;
  PenCurveD0Len2 = L1 * L1 * CurveTension * CurveTension;
  PenCurveA = PenCurveD1 - PenCurveD0;
  PenCurveK3 = 2.0f * PenCurveA.dot(PenCurveA);
  if (PenCurveK3 > 0.0f) {
    PenCurveK2 = 3.0f * PenCurveD0.dot(PenCurveA) / PenCurveK3;
    PenCurveValid = true;
  }
}

Vector3D StrokeCurveOffset(const Vector3D& p, float t) {
  if (PenSpotMode) return p;
  return p - (PenCurveD0 * t + PenCurveA * (t * t));
}

Vector3D StrokeOffset(const Vector3D& p, float& t) { return StrokeCurve::FromPenState().Offset(p, t); }

Vector3D StrokeTangent(float t) { return StrokeCurve::FromPenState().Tangent(t); }

Vector3D StrokeCurve::Offset(const Vector3D& p, float& t) const {
  if (SpotMode) return p - Point;
  if (!Valid) return SegmentOffset(p, PrevPoint, Point, t);
  // The parameters where |P(t) - p| is stationary: the real roots of the derivative of the squared
  // distance divided by 2 (A.A).
  const Vector3D q = p - PrevPoint;
  float b, c;
  CubicTerms(q, b, c);
  float roots[3] = {0, 0, 0};
  const int n = SolveCubic(roots, K2, b, c);
  float best = 0.0f;
  if (n == 1) {
    best = Clamp01(roots[0]);
  } else {
    float bestDist = 1e8f;
    for (int i = 0; i < n; ++i) {
      const float r = Clamp01(roots[i]);
      const float dist = (q - (D0 * r + A * (r * r))).norm2();
      if (dist < bestDist) {
        bestDist = dist;
        best = r;
      }
    }
  }
  t = ((1.0f - Tension) * best + Tension) * best;
  return q - (D0 * best + A * (best * best));
}

Vector3D StrokeCurve::Tangent(float t) const {
  Vector3D v = Valid ? D0 + (D1 - D0) * (2.0f * t) : Point - PrevPoint;
  v.normalize();
  return v;
}

namespace {
// The nearest point of the segment a-b to p and the unclamped parameter (0.5 for a degenerate segment).
Vector3D NearestOnSegment(const Vector3D& p, const Vector3D& a, const Vector3D& b, float& u) {
  const Vector3D e = b - a;
  const float e2 = e.norm2();
  if (!(e2 > 0.0f)) {
    u = 0.5f;
    return a;
  }
  u = e.dot(p - a) / e2;
  if (u < 0.0f) return a;
  if (u > 1.0f) return b;
  return a + e * u;
}
}  // namespace

float SegmentDistance(const Vector3D& p, const Vector3D& a, const Vector3D& b, float& t) {
  float u = 0;
  const Vector3D nearest = NearestOnSegment(p, a, b, u);
  t = Clamp01(u);
  return p.distance(nearest);
}

Vector3D SegmentOffset(const Vector3D& p, const Vector3D& a, const Vector3D& b, float& t) {
  const Vector3D nearest = NearestOnSegment(p, a, b, t);
  return p - nearest;
}

StrokeCurve::Band StrokeCurve::BandAlong(const Vector3D& n) const {
  Band b;
  b.N = n;
  auto size = [](const Vector3D& v) { return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z); };
  // The nearest point less PrevPoint, along n: Point's in spot mode, the segment's e u (u in [0, 1]), the
  // curve's D0 s + A s^2 (s in [0, 1]); the sizes its rounding scales with, positions included (the segment
  // and spot offsets are taken from p and the points, not from q).
  const float a = SpotMode || !Valid ? 0.0f : A.dot(n);
  const float d0 = SpotMode ? 0.0f : Valid ? D0.dot(n) : (Point - PrevPoint).dot(n);
  const float end = SpotMode ? (Point - PrevPoint).dot(n) : d0 + a;
  b.Low = std::min(0.0f, end);
  b.High = std::max(0.0f, end);
  if (!SpotMode && a != 0.0f) {
    const float s = -d0 / (2.0f * a);
    if (s > 0.0f && s < 1.0f) {
      const float v = d0 * s + a * s * s;
      b.Low = std::min(b.Low, v);
      b.High = std::max(b.High, v);
    }
  }
  b.NSize = size(n);
  b.Size = size(PrevPoint) + size(Point) + size(D0) + size(A) + (std::fabs(b.Low) + std::fabs(b.High)) / b.NSize;
  // A path of no finite size tells nothing: every comparison with it fails.
  if (!std::isfinite(b.Size) || !std::isfinite(b.NSize) || !(b.NSize > 0.0f)) b.Low = b.High = b.Size = NAN;
  return b;
}

namespace {
// Coefficients below this keep every intermediate of the cubic solve finite.
constexpr float kSolveLargest = 1e6f;

// The ball around the mean of a quadratic Bezier's three points that holds all three, and so the curve.
StrokeCurve::Ball BallThrough(const Vector3D& p0, const Vector3D& p1, const Vector3D& p2) {
  StrokeCurve::Ball ball;
  ball.Centre = (p0 + p1 + p2) * (1.0f / 3.0f);
  ball.Radius = std::max(std::max(ball.Centre.distance(p0), ball.Centre.distance(p1)), ball.Centre.distance(p2));
  ball.Usable = ball.Radius < kSolveLargest;
  return ball;
}
}  // namespace

StrokeCurve::Ball StrokeCurve::BallAround() const {
  if (SpotMode || !Valid || !(std::fabs(K2) < kSolveLargest)) return Ball{};
  return BallThrough(PrevPoint, PrevPoint + D0 * 0.5f, PrevPoint + D0 + A);
}

bool StrokeCurve::Within(const Vector3D& p, const Ball& ball, float reach) const {
  if (!ball.Usable) return false;
  float b, c;
  CubicTerms(p - PrevPoint, b, c);
  if (!(std::fabs(b) < kSolveLargest && std::fabs(c) < kSolveLargest)) return false;
  const float toCentre = p.distance(ball.Centre);
  const float margin = 1e-4f * (p.norm() + ball.Centre.norm() + ball.Radius + reach);
  return toCentre + ball.Radius + margin < reach;
}

StrokeCurve::Pieces StrokeCurve::PiecesAround(const Vector3D& n) const {
  Pieces pieces;
  if (!BallAround().Usable) return pieces;
  // P(t) - PrevPoint = D0 t + A t^2; over [t0, t1] the Bezier of P(t0), P(t0) + P'(t0) (t1 - t0) / 2 and P(t1).
  auto at = [&](float t) { return PrevPoint + D0 * t + A * (t * t); };
  bool usable = true;
  for (int j = 0; j < kPieces; ++j) {
    const float t0 = float(j) / kPieces, t1 = float(j + 1) / kPieces;
    const Vector3D p0 = at(t0);
    const Ball& b = pieces.Part[j] = BallThrough(p0, p0 + (D0 + A * (2.0f * t0)) * ((t1 - t0) * 0.5f), at(t1));
    usable = usable && b.Usable;
    pieces.Size = std::max(pieces.Size, b.Centre.norm() + b.Radius);
  }
  pieces.Along = BandAlong(n);
  pieces.Fold = 1.75f - n.norm2();
  pieces.Usable = usable && std::isfinite(pieces.Fold) && std::isfinite(pieces.Along.Size);
  return pieces;
}

int StrokeCurve::ReachOf(const Vector3D& p, const Pieces& pieces, float reach) const {
  if (!pieces.Usable) return 0;
  float b, c;
  const Vector3D q = p - PrevPoint;
  CubicTerms(q, b, c);
  if (!(std::fabs(b) < kSolveLargest && std::fabs(c) < kSolveLargest)) return 0;
  // Rounding of the balls, the distances and the solve's offset: a share of the sizes involved.
  const float margin = 1e-4f * (p.norm() + pieces.Size + reach) + 1e-3f * reach;
  // Surely within: the nearest point of the path is no farther than some piece's ball reaches.
  for (const Ball& ball : pieces.Part) {
    const float room = reach - margin - ball.Radius;
    if (room > 0.0f && p.distance2(ball.Centre) < room * room) return 1;
  }
  // Surely beyond: every point of the path is at least `least` from p, and the offset's part along n lies
  // within the path's band of q.n, so the test is at least what `least` leaves when that part is as large
  // as it can be.
  const Band& band = pieces.Along;
  const float along = q.dot(band.N);
  const float slack =
      kBandSlack * ((std::fabs(q.x) + std::fabs(q.y) + std::fabs(q.z) + band.Size) * band.NSize);
  const float most = std::max(std::fabs(along - band.Low), std::fabs(along - band.High)) + slack;
  const float beyond = (reach + margin) * 1.001f;
  const float least = std::sqrt(beyond * beyond + std::max(pieces.Fold, 0.0f) * most * most) + margin;
  if (!std::isfinite(least)) return 0;
  for (const Ball& ball : pieces.Part) {
    const float far = least + ball.Radius;
    if (!(p.distance2(ball.Centre) >= far * far)) return 0;
  }
  return -1;
}

float PenDistance(const Vector3D& p) { return StrokeCurve::FromPenState().Distance(p); }

float StrokeCurve::Distance(const Vector3D& p) const {
  float t = 0;
  if (SpotMode) return p.distance(Point);
  if (Valid) return Offset(p, t).norm();
  return SegmentDistance(p, PrevPoint, Point, t);
}

void GetPenFrame(Vector3D& axisX, Vector3D& normal, Vector3D& axisY, bool randomize) {
  const PenStrokeSettings pen = CurrentPenSettings();
  Vector3D N;
  MulComponents(N, PenNormal, PenAxisSign);
  if (N.norm() == 0.0f) N = Vector3D(1, 0, 0);
  N.normalize();
  Vector3D U = PenViewUp - N * N.dot(PenViewUp);
  if (U.norm() < 0.1f) {
    // The view looks along the normal: take an axis across the normal's dominant component.
    const float ax = std::fabs(N.x), ay = std::fabs(N.y), az = std::fabs(N.z);
    if (az > ax && az > ay)
      U = Vector3D(1, 0, 0);
    else if (ay > ax && ay > az)
      U = Vector3D(0, 0, -1);
    else
      U = Vector3D(0, -1, 0);
  }
  const bool moved = PenPoint.x != PenPrevPoint.x || PenPoint.y != PenPrevPoint.y || PenPoint.z != PenPrevPoint.z;
  if (randomize && pen.RotateAlongMotion && moved) {
    U = PenPoint - PenPrevPoint;
    U.normalize();
  }
  U = U - N * N.dot(U);
  U.normalize();
  Vector3D V = Cross(N, U);
  V.normalize();
  float a = 3.0f * float(M_PI) / 2.0f + PenAngle;
  if (randomize && pen.RotationAmplitude > 0.0f && PenMode != 6)
    a += float(RandomInt() - 16384) * pen.RotationAmplitude * float(M_PI) / 180.0f / 32768.0f;
  const float ca = std::cos(a), sa = std::sin(a);
  axisX = U * ca - V * sa;
  axisY = V * ca + U * sa;
  normal = N;
  axisX *= PenAxisSign;
  normal *= PenAxisSign;
  axisY *= PenAxisSign;
  if (randomize) {
    if (pen.RandomFlipX && RandomInt() < 16384) axisX.reverse();
    if (pen.RandomFlipY && RandomInt() < 16384) axisY.reverse();
  }
}

void ProjectToScreen(Vector3D& p) {
  if (!IRS) return;
  Vector4D q(p.x, p.y, p.z, 1.0f);
  q.mul(IRS->GetWorldViewProjTM());
  const float depth = q.z;
  float x = q.x, y = q.y;
  // A point on the camera plane (w = 0) has no projection; it keeps its undivided coordinates rather than
  // turning into infinities that later become pixel indices.
  if (q.w != 0.0f) {
    x /= q.w;
    y /= q.w;
  }
  NdcToPixels(x, y);
  p = Vector3D(x, y, depth);
}

Vector3D GetScreenPos(const Vector3D& p) {
  Vector3D s = p;
  ProjectToScreen(s);
  return s;
}

float DistanceInsideRect(const Rct& r, float x, float y, float border) {
  float d = 1e8f;
  for (const float e : {x - r.x, y - r.y, r.x + r.w - x, r.y + r.h - y}) {
    if (e < 0.0f) return 0.0f;
    d = std::min(d, e);
  }
  if (border <= 0.0f) return 1.0f;
  return std::min(1.0f, d / border);
}

float AreaMaskAt(const Vector3D& p) {
  if (!AreaMaskValueAt) return 0.0f;
  const Vector3D s = GetScreenPos(p);
  return AreaMaskValueAt(s.x, s.y);
}

bool BoxOverlapsRect(const Rct& r, const Vector3D box[2], float scale) {
  const Vector3D lo = box[0] * scale;
  const Vector3D size = (box[1] - box[0]) * scale;
  float x0 = 100000.0f, y0 = 100000.0f, x1 = -100000.0f, y1 = -100000.0f;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) {
        Vector3D c = lo + Vector3D(float(i) * size.x, float(j) * size.y, float(k) * size.z);
        ProjectToScreen(c);
        x0 = std::min(x0, c.x);
        y0 = std::min(y0, c.y);
        x1 = std::max(x1, c.x);
        y1 = std::max(y1, c.y);
      }
  Rct bounds;
  bounds.Set(x0, y0, x1 - x0, y1 - y0);
  return !(r.IsOutside(bounds) || bounds.IsOutside(r));
}
