// The fill modulator and the fill space (see FillModulator.h).
#include "tools/fill/FillModulator.h"

#include <cmath>

#include "app_services/TexImage.h"
#include "model/ModelRecords.h"
#include "tool_framework/PenTexels.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tool_framework/StrokeContext.h"
#include "tools/fill/FillDistortions.h"
#include "tools/fill/FillPatternList.h"
#include "tools/fill/FillSettings.h"

// Turns the fill tool's settings into changes of single texels. SetUpFillSpace fixes the matrix
// and bend that carry a position into pattern space, Prepare binds a distortion and unpacks the
// colours, Evaluate stores a result, and the Modulate methods scale depth, colour, specular or
// mask by it. Both set-ups therefore come before Evaluate, and Evaluate before the Modulate calls.
// The space lives in globals that worker copies read too, so it must stay unchanged while a fill
// is running.
FillModificator TheFillModificator;
Matrix3D FillMatrix = Matrix3D::null;
float FillBend = 0.0f;
Vector3D FillLineStart(0, 0, 0), FillLineEnd(0, 0, 0);
float FillStartRadius = 0.0f, FillEndRadius = 0.0f;

namespace {

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void FillModificator::Bind(BasicDistortion* distortion) {
  Distortion = distortion;
  // Distortion already names the new binding here, and kept_ is cleared before the delete because
  // the dying distortion calls Forget on this object.
  if (kept_ && kept_ != distortion) {
    BasicDistortion* old = kept_;
    kept_ = nullptr;
    delete old;
  }
}

void FillModificator::TakeDetached(BasicDistortion* distortion) {
  if (!distortion) return;
  // Ownership arrives with the pointer: an unbound distortion has no other user and is deleted, a
  // bound one moves into kept_ until Bind names another.
  if (distortion != Distortion) {
    delete distortion;
    return;
  }
  if (kept_ && kept_ != distortion) {
    BasicDistortion* old = kept_;
    kept_ = nullptr;
    delete old;
  }
  kept_ = distortion;
}

void FillModificator::Forget(BasicDistortion* distortion) {
  if (Distortion == distortion) Distortion = nullptr;
  if (kept_ == distortion) kept_ = nullptr;
}

FillModificator FillModificator::WorkerCopy() const {
  // kept_ stays null in the copy, so the copy must not outlive the distortion it points at.
  FillModificator copy;
  copy.Result = Result;
  copy.Color1 = Color1;
  copy.Color2 = Color2;
  copy.Distortion = Distortion;
  return copy;
}

bool FillModificator::RunsOnWorkers() const { return !Distortion || Distortion->EvaluatesOnWorkers(); }

void FillModificator::Prepare() {
  BasicDistortion* bound = nullptr;
  // Type 0 binds nothing even if a current distortion still exists. Other types count from 1, so
  // type 3 falls back to prototype 2.
  if (DistortionType != 0) {
    if (BasicDistortion* current = CurrentDistortion())
      bound = current;
    else if (DistortionType >= 1 && DistortionType <= DistortionPrototypes.GetAmount())
      bound = DistortionPrototypes[DistortionType - 1];
  }
  Bind(bound);
  Color1 = ColorToVector4D(COLOR1);
  Color2 = ColorToVector4D(COLOR2);
}

void FillModificator::Evaluate(Vector3D p, const Vector3D* n) {
  if (!Distortion) return;
  Vector3D q = p - FillLineStart;
  q *= FillMatrix;
  // The bend divides by FillBend, hence the test for 0. At the line's end g equals start radius /
  // end radius: radii 10 and 20 give 0.5, which halves q.x and q.y and so draws the pattern twice
  // as wide there.
  if (FillBend != 0.0f) {
    const float g = std::exp(-q.z * FillBend);
    q.z = (g - 1.0f) / FillBend;
    q.x *= g;
    q.y *= g;
  }
  const Vector3D normal = n ? *n : Vector3D(0, 0, 1);
  Distortion->EvaluateColor(Result, q, normal);
}

// The pattern value is centred before scaling: with ExtrudeValue 0, a value of 0.5 gives factor 0,
// 1 gives +Amplitude and 0 gives -Amplitude.
bool FillModificator::ModulateDepth(float* depth) {
  if (!Distortion || !DistortDepth || !depth) return false;
  *depth = (2.0f * Result.w + ExtrudeValue - 1.0f) * Amplitude * *depth;
  return true;
}

void FillModificator::ModulateColor(Vector4D* c, float* opacity) {
  if (!Distortion || !DistortColor || !c) return;
  const float v = Result.w;
  // ColorShift moves only the colour mix; the opacity below uses the unshifted value.
  const float a = Clamp(ColorShift / 2.0f + v, 0.0f, 1.0f);
  const Vector4D m(Color2.x * a + Color1.x * (1.0f - a), Color2.y * a + Color1.y * (1.0f - a),
                   Color2.z * a + Color1.z * (1.0f - a), Color2.w * a + Color1.w * (1.0f - a));
  // Dividing by 128 lets a mixed colour above 128 brighten the pen's colour, up to about twice;
  // with 255 the mixed colour can only keep or darken it.
  const float k = UsePenColor ? 128.0f : 255.0f;
  c->x = Clamp(Result.x * m.x / k * c->x, 0.0f, 255.0f);
  c->y = Clamp(Result.y * m.y / k * c->y, 0.0f, 255.0f);
  c->z = Clamp(Result.z * m.z / k * c->z, 0.0f, 255.0f);
  if (opacity) *opacity = ((Opacity2 - Opacity1) * v + Opacity1) * *opacity;
}

bool FillModificator::ModulateSpecular(float* specular, float* /*opacity*/) {
  if (!Distortion || !DistortSpecular || !specular) return false;
  *specular = Clamp(((Specular2 - Specular1) * Result.w + Specular1) * *specular, 0.0f, 255.0f);
  return true;
}

void FillModificator::ModulateFreeze(float* mask) {
  if (!Distortion || !mask) return;
  const float x = Result.w * FreezeDegree;
  *mask = Clamp(x > *mask ? x : *mask, 0.0f, 1.0f);
}

void SetUpFillSpace(bool lineMode, bool takeLineAfresh) {
  FillMatrix.setIdentity();
  // With Scale 1 this is 0.02, so 50 units of position span one unit of the pattern.
  const float s = (1.0f / Scale) * 0.02f;
  FillBend = 0.0f;
  if (lineMode) {
    if (takeLineAfresh) {
      FillLineStart = PenPrevPoint;
      FillLineEnd = PenPoint;
      FillStartRadius = PenPrevRadius;
      FillEndRadius = PenCurRadius;
    }
    Vector3D d = FillLineEnd - FillLineStart;
    const float len = d.normalize();
    // A line without length has no direction: the pattern keeps the plain frame and is not bent.
    if (len > 0.0f) {
      Vector3D t;
      t.cross(Vector3D(1, 0, 0), d);
      // A line almost parallel to the x axis makes the first cross product vanish, so the y axis
      // takes its place.
      if (t.norm() < 0.001f) t.cross(Vector3D(0, 1, 0), d);
      Vector3D u;
      u.cross(t, d);
      t.normalize();
      u.normalize();
      FillMatrix.SetColumns(u, t, d * Anisotropy);
      // The bend follows the ratio of the radii; with a radius of 0 there is none to follow.
      if (FillStartRadius > 0.0f && FillEndRadius > 0.0f)
        FillBend = -std::log(FillStartRadius / FillEndRadius) / Anisotropy / s / len;
    }
  }
  FillMatrix *= s;
}

void SyncActiveModificator() {
  if (UseInOtherTools) {
    TheFillModificator.Prepare();
    ActiveGlobalModificator = &TheFillModificator;
  } else {
    ActiveGlobalModificator = nullptr;
  }
}

float FreezeFillTexel(float scale, StrokeTarget* target, float a, float b) {
  StrokeTarget& t = *target;
  const float r = std::sqrt(t.PenU * t.PenU + t.PenV * t.PenV);
  if (r >= 1.0f) return 0.0f;
  SurfaceSample& s = *t.Sample;
  // A stroke's own modulator decides, even when it is null: the mask then gets the flat
  // FreezeDegree and the global modulator is not consulted.
  if (GlobalModificator* modulator = t.Stroke ? t.Stroke->Modulator : ActiveGlobalModificator) {
    modulator->Evaluate(s.Pos * scale, &TargetBaseNormal(t));
    float mask = TargetFreeze(t);
    modulator->ModulateFreeze(&mask);
    SetTargetFreeze(RegionModel(), t, mask);
  } else {
    SetTargetFreeze(RegionModel(), t, FreezeDegree);
  }
  return (1.0f - r) * b / a;
}
