// The stroke context: the values a stroke reads for every texel it visits, taken from the pen state once per
// application and handed down the pipeline with the texels (`StrokeTarget::Stroke`), so that the texel loop
// and the per-texel callbacks (the pens' and the tools') read nothing process-wide. The pen panels, presets
// and the frame routine still write the pen state (PenState.h, PenTexels.h); `FromPenState` copies what the
// texels need at the start of an application, after the application has chosen its pen and modulated its
// depth. The curve stroke takes one per stroke and sets each texel's depth in it; the smoothing and the
// sculpt passes take one per pass, the region collection the stroke's curve once per collection.
//
// Units as in the pen state: radii and points in world units, colours 0..1 (x blue, y green, z red, w
// opacity). A context holds pointers to the pen, strip and modulator it was taken with; it lives no longer
// than the application that took it.
#pragma once
#include <cmath>
#include <cstdint>

#include "math/Vector3D.h"
#include "math/Vector4D.h"

class BasicPenShape;
class GlobalModificator;
class TexImage;

// The segment a pen application runs along: from PenPrevPoint to PenPoint, straight or as the quadratic
// curve P(t) = PrevPoint + D0 t + A t^2 (PenHit.h, PrepareStrokeCurve).
struct StrokeCurve {
  bool SpotMode = false;  // the pen acts at Point alone
  bool Valid = false;     // the curve is used; else the straight segment
  Vector3D Point, PrevPoint;
  Vector3D D0, D1, A;
  float K3 = 0, K2 = 0, D0Len2 = 0;
  float Tension = 0.5f;

  static StrokeCurve FromPenState();
  // The offset of `p` from the nearest point of the segment, and that point's stroke parameter `t`.
  Vector3D Offset(const Vector3D& p, float& t) const;
  // The unit direction of the segment at parameter t.
  Vector3D Tangent(float t) const;
  // The distance of `p` from the pen's path: from Point in spot mode, else from the curve or the segment.
  float Distance(const Vector3D& p) const;

  // How far the path's points reach along a direction n, for telling points whose offset along n is surely
  // long without solving for the nearest point: Offset(p).n is (p - PrevPoint).n less the nearest point's
  // (point - PrevPoint).n, which lies in [Low, High] for every point of the path. Slack covers the rounding
  // of both sides (a share of the sizes involved, far above the few units in the last place they round by).
  struct Band {
    Vector3D N;
    float Low = 0, High = 0;
    float Size = 0, NSize = 0;  // the sizes (sums of magnitudes) of the path's terms and of n
  };
  Band BandAlong(const Vector3D& n) const;
  // True only when |Offset(p, t).n| as computed is `reach` or more (reach positive and finite): the caller
  // may then skip Offset for p when it needs the offset only below that reach. False tells nothing.
  bool Beyond(const Vector3D& p, const Band& band, float reach) const {
    const Vector3D q = p - PrevPoint;
    const float along = q.dot(band.N);
    const float slack =
        kBandSlack * ((std::fabs(q.x) + std::fabs(q.y) + std::fabs(q.z) + band.Size) * band.NSize + reach);
    return along - band.High >= reach + slack || along - band.Low <= -(reach + slack);
  }
  static constexpr float kBandSlack = 1e-4f;

  // A ball holding every point of a curved path, for telling points whose offset is surely short without
  // solving for the nearest point: P(t) over [0, 1] is the quadratic Bezier of PrevPoint, PrevPoint + D0 / 2
  // and PrevPoint + D0 + A, so it lies in the ball around their mean that holds all three, and whichever
  // point the solve settles on, the offset is no longer than the distance to the ball's centre plus its
  // radius. Not usable for spots and straight segments (they have no solve to spare) nor where the solve's
  // coefficients come near overflow (its root is trusted to be finite, and so clamped onto the path, only
  // far from it).
  struct Ball {
    bool Usable = false;
    Vector3D Centre;
    float Radius = 0;
  };
  Ball BallAround() const;
  // True only when |Offset(p, t)| as computed is shorter than `reach`; false tells nothing. A margin far
  // above the rounding of world-unit coordinates keeps it on the safe side of the solve's own rounding.
  bool Within(const Vector3D& p, const Ball& ball, float reach) const;

  // Balls holding the pieces of a curved path (its parameter range cut in kPieces equal parts, each a
  // quadratic Bezier of its own: its ends and the meeting of their tangents), with the path's band along a
  // pen normal: far tighter than the one ball, they tell most points near the edge of a reach without the
  // solve (ReachOf). Not usable where the one ball is not.
  static constexpr int kPieces = 8;
  struct Pieces {
    bool Usable = false;
    Ball Part[kPieces];
    Band Along;      // the path's band along the pen normal
    float Fold = 0;  // 7/4 - |n|^2: the reach test's square is |offset|^2 less Fold times the offset along n squared
    float Size = 0;  // the farthest any ball reaches from the origin (for the margin)
  };
  Pieces PiecesAround(const Vector3D& n) const;
  // For a curved path's reach test of p against `reach` (the test sqrt(a^2 / 4 + |across|^2) of the offset
  // split along the pen normal n and across it, and whether |offset| is shorter): 1 when Offset(p) as
  // computed is surely shorter than reach (so the test is too), -1 when the test as computed is surely reach
  // or more, 0 when only the solve tells. The solve's root is the nearest point of the path up to its
  // rounding, which the margin of the first answer covers many times over; the second holds for whichever
  // point of the path the solve settles on.
  int ReachOf(const Vector3D& p, const Pieces& pieces, float reach) const;

  // The cubic's lower coefficients for the point q = p - PrevPoint of a curved path: the parameters where
  // |P(t) - p| is stationary are the real roots of t^3 + K2 t^2 + b t + c.
  void CubicTerms(const Vector3D& q, float& b, float& c) const {
    b = (D0Len2 - 2.0f * q.dot(A)) / K3;
    c = -D0.dot(q) / K3;
  }
};

// How a texel's composed colour weighs the stroke ("PRESSURE_DEPENDS_ON_COLOR", PenTexels.h).
struct ColorDependenceSettings {
  int32_t Mode = 0;           // 0 none; see ColorDependenceFactor
  float Average = 128.0f;     // AverageColor, 0..255
  float Distance = 128.0f;    // ColorDistance
  Vector4D Reference{1, 1, 1, 1};  // PrimaryColor, 0..1

  static ColorDependenceSettings FromPenState();
};

struct StrokeContext {
  // ---- radii and pen movement ----
  float Radius = 5.0f;      // PenRadius
  float PrevRadius = 0.0f;  // PenPrevRadius: radius at the segment's start
  float CurRadius = 0.0f;   // PenCurRadius: radius at its end
  int32_t Mode = 0;         // PenMode
  float Pressure = 0.0f;    // PenPressure: the frame's tablet pressure, 0..1
  float Smooth = 1.0f;      // PenSmooth: the smoothing degree
  float StripLength = 0.0f;
  StrokeCurve Curve;

  // ---- what the texel callbacks write ----
  float Depth = 0.5f;       // PenDepth, with the pen's depth modulator applied
  float Opacity = 1.0f;     // PenOpacity
  float SpecOpacity = 1.0f;
  float Specular = 1.0f;
  bool Channels[4] = {true, true, false, false};
  bool AdditiveUsage = true;  // AdditivePenUsage
  bool UsePenColor = true;
  Vector4D Color{1, 1, 1, 1};  // StrokeColor
  ColorDependenceSettings Dependence;
  GlobalModificator* Modulator = nullptr;  // ActiveGlobalModificator

  // ---- pen, strip and painting material ----
  BasicPenShape* Pen = nullptr;    // CurrentPen
  BasicPenShape* Strip = nullptr;  // CurrentStrip
  int32_t StripIndex = 0;          // CurrentStripIndex: 0 = no strip
  bool MaterialSet = false;        // a painting material is chosen
  const TexImage* MaterialImages[4] = {};  // MaterialImageInUse(0 .. 3)

  // ---- view and layer ----
  bool SkipBackfaces = true;
  Vector3D ViewDir;               // PenViewDir
  int32_t ModelLayerId = 0;       // the pen model's current layer; 0 without a model

  static StrokeContext FromPenState();
  // `use` called with `given`, or, when that is null (a texel target filled by hand), with a context taken
  // from the pen state for this one call.
  template <class Use>
  static decltype(auto) With(const StrokeContext* given, Use&& use) {
    if (given) return use(*given);
    const StrokeContext taken = FromPenState();
    return use(taken);
  }
};
