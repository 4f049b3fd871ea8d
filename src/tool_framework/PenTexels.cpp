/*
 * Computes what one pen application does to a single texel of a painted layer: its displacement,
 * its packed colour with specular in the top byte, and its weight. There are two ways of painting.
 * The drawing path blends from the base texel and keeps whichever effect is stronger, so
 * overlapping applications do not pile up; the additive path blends from the texel's present
 * state, so each call adds more. Both read their settings from a StrokeContext, reject texels
 * outside the pen disc or facing away, and then handle depth before colour and specular. Material
 * pictures are sampled on demand through MaterialSamples.
 */
#include "tool_framework/PenTexels.h"

#include <cmath>

#include "app_services/TexImage.h"
#include "model/ModelDescriptions.h"
#include "model/ModelRecords.h"
#include "model/PolyMesh.h"
#include "app_services/PictureProjection.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImages.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/StrokeContext.h"

bool AdditivePenUsage = true;
bool UsePenColor = true;
int32_t ColorUsageMode = 0;
Vector4D StrokeColor(1, 1, 1, 1);
Vector4D PrimaryColor(1, 1, 1, 1);
Vector4D SecondaryColor(0, 0, 0, 1);
Vector4D* PenColorSlots[2] = {&PrimaryColor, &SecondaryColor};
int32_t ColorDependence = 0;
float AverageColor = 128.0f;
float ColorDistance = 128.0f;
GlobalModificator* ActiveGlobalModificator = nullptr;

// Index 0 stands for no material. Null also comes back for a slot outside 0..3 or a disabled one,
// so callers can use the result as the test for whether the slot takes part.
const TexImage* MaterialImageInUse(int32_t slot) {
  if (CurrentMaterialIndex == 0 || !CurrentMaterial || slot < 0 || slot > 3) return nullptr;
  return CurrentMaterial->enabled[slot] ? CurrentMaterial->images[slot] : nullptr;
}

void ResetPenTexelSettings() {
  AdditivePenUsage = true;
  UsePenColor = true;
  ColorUsageMode = 0;
  StrokeColor = Vector4D(1, 1, 1, 1);
  PrimaryColor = Vector4D(1, 1, 1, 1);
  ColorDependence = 0;
  AverageColor = 128.0f;
  ColorDistance = 128.0f;
  ActiveGlobalModificator = nullptr;
}

// Only the mode comes from the caller; average, reference colour and distance are taken from the
// current pen state.
float ColorDependenceFactor(int32_t mode, uint32_t composedColor, float baseWeight) {
  ColorDependenceSettings settings = ColorDependenceSettings::FromPenState();
  settings.Mode = mode;
  return ColorDependenceFactor(settings, composedColor, baseWeight);
}

// Modes 1 to 8 are signed differences from the average, in pairs of opposite sign: with an average
// of 128, a byte of 192 gives 0.5 in mode 1 and -0.5 in mode 2. A negative factor therefore
// reverses the stroke's depth. Unlisted modes give 1, which leaves the stroke unchanged.
float ColorDependenceFactor(const ColorDependenceSettings& settings, uint32_t composedColor, float baseWeight) {
  const int32_t mode = settings.Mode;
  const float c0 = float(composedColor & 0xFF), c1 = float((composedColor >> 8) & 0xFF),
              c2 = float((composedColor >> 16) & 0xFF);
  const float A = settings.Average;
  switch (mode) {
    case 1: return (c2 - A) / 128.0f;
    case 2: return (A - c2) / 128.0f;
    case 3: return (c1 - A) / 128.0f;
    case 4: return (A - c1) / 128.0f;
    case 5: return (c0 - A) / 128.0f;
    case 6: return (A - c0) / 128.0f;
    case 7: return ((c0 + c1 + c2) / 3.0f - A) / 128.0f;
    case 8: return (A - (c0 + c1 + c2) / 3.0f) / 128.0f;
    case 9:
    case 10: {
      const float d0 = c0 - settings.Reference.x * 255.0f, d1 = c1 - settings.Reference.y * 255.0f,
                  d2 = c2 - settings.Reference.z * 255.0f;
      // Falls from 1 at the reference colour towards 0 with distance in byte units: with Distance
      // 128, a colour 129 away gives exp(-1), about 0.37. The added 1 keeps the divisor above zero
      // when Distance is 0.
      const float e = std::exp(-std::sqrt(d0 * d0 + d1 * d1 + d2 * d2) / (settings.Distance + 1.0f));
      return mode == 9 ? e : 1.0f - e;
    }
    case 11: return 1.0f - baseWeight;
    default: return 1.0f;
  }
}

namespace {
float Clamp255(float v) { return v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v); }
}  // namespace

// Clamping comes first so that a component above 255 or below 0 cannot reach the packing step.
uint32_t PackClampedColor(const Vector4D& v) {
  return Vector4DToColor(Vector4D(Clamp255(v.x), Clamp255(v.y), Clamp255(v.z), Clamp255(v.w)));
}

int32_t StrokeTargetLayerId(const StrokeTarget& t) {
  if (t.Layer) return t.Layer->LayerID;
  return PenModel ? PenModel->CurrentLayerID : 0;
}

const TexImage* MaterialSamples::Image(int32_t slot) const { return stroke_.MaterialImages[slot]; }

// A picture value already held by the target wins. Otherwise the texel is projected once and the
// coordinates are reused for the other slots. The last line dereferences the slot's image, so
// callers check Image(slot) first.
Vector4D MaterialSamples::Sample(int32_t slot) {
  Vector4D v;
  if (target_.Pictures && target_.Pictures->Find(slot, v)) return v;
  if (!projected_) {
    SamplePictureAt(target_.Sample->Pos * scale_, TargetBaseNormal(target_), a_, b_);
    projected_ = true;
  }
  return stroke_.MaterialImages[slot]->SampleBlend(a_, b_);
}

namespace {

// Uses the layer id stored in the stroke context, where StrokeTargetLayerId reads it from
// PenModel.
int32_t TargetLayerId(const StrokeContext& stroke, const StrokeTarget& t) {
  return t.Layer ? t.Layer->LayerID : stroke.ModelLayerId;
}

// The rim itself is outside. A corner point such as (0.8, 0.8) has radius 1.13 and is rejected
// although it lies in the pen's square.
bool InsidePen(const StrokeTarget& t) { return std::sqrt(t.PenU * t.PenU + t.PenV * t.PenV) < 1.0f; }

// A positive dot product means the normal points along the view direction, away from the viewer;
// an edge-on texel with 0 is still painted.
bool SkippedAsBackFacing(const StrokeContext& stroke, const StrokeTarget& t) {
  return stroke.SkipBackfaces && TargetBaseNormal(t).dot(stroke.ViewDir) > 0.0f;
}

}  // namespace

// Slot 1 tints the paint and scales its opacity, slot 2 is a mask read from one component. `own`
// gathers the material's opacity without the stroke's, so that the specular step can apply it
// separately; callers start it at 1 for the case where neither image is in use.
void TintByMaterial(MaterialSamples& material, Vector4D& p, float& alpha, float& own) {
  if (material.Image(1)) {
    Vector4D m = material.Sample(1);
    m *= 1.0f / 256.0f;
    p.x *= m.x;
    p.y *= m.y;
    p.z *= m.z;
    alpha *= m.w;
    own = m.w;
  }
  if (material.Image(2)) {
    const float g = material.Sample(2).y / 256.0f;
    alpha *= g;
    own *= g;
  }
}

namespace {

float Abs3(float a, float b, float c) { return std::fabs(a) + std::fabs(b) + std::fabs(c); }

}  // namespace

// A stroke context brings its own modulator, even a null one; the global modulator counts only
// when the target has no context.
float DrawingPenTexel(float scale, StrokeTarget* target, float radius, float strength) {
  return DrawingPenTexelWith(target->Stroke ? target->Stroke->Modulator : ActiveGlobalModificator, scale, target,
                             radius, strength);
}

namespace {

float DrawTexel(const StrokeContext& stroke, GlobalModificator* modulator, float scale, StrokeTarget& t, float radius,
                float strength) {
  if (!InsidePen(t)) return 0.0f;
  SurfaceSample& S = *t.Sample;
  LayerTexel& T = *t.Texel;
  const LayerTexel& B = *t.BaseTexel;
  // The modulator is given this texel's position and normal before the calls below that modulate
  // depth, colour and specular.
  if (modulator) modulator->Evaluate(S.Pos * scale, &TargetBaseNormal(t));
  if (SkippedAsBackFacing(stroke, t)) return 0.0f;
  t.Normal = TargetBaseNormal(t);
  MaterialSamples material(stroke, scale, t);
  const int32_t layerId = TargetLayerId(stroke, t);

  Vector4D k(1, 1, 1, 1), e(1, 1, 0, 0);
  if (stroke.Pen) {
    stroke.Pen->GetTexel(t.PenU, t.PenV, k, e);
    // Freeze scales the pen's whole effect, erasing included: at 1 nothing is left, at 0.25 three
    // quarters.
    const float f = 1.0f - TargetFreeze(t);
    e = Vector4D(e.x * f, e.y * f, e.z * f, e.w * f);
    k.w *= f;
  }
  if (stroke.StripIndex > 0 && stroke.Strip) {
    Vector4D ks(1, 1, 1, 1), es(1, 1, 0, 0);
    stroke.Strip->GetTexel(t.StripV, t.StripU, ks, es);
    k = Vector4D(k.x * ks.x, k.y * ks.y, k.z * ks.z, k.w * ks.w);
    e.x *= es.x;
    e.y *= es.y;
    // Depth receives strength / radius later through `result`; the erase mask does not pass
    // through `result`, so the factor is applied here.
    e.z = es.z * strength / radius * e.z;
  }
  float result = strength / radius;
  if (stroke.Dependence.Mode != 0) result *= ColorDependenceFactor(stroke.Dependence, S.Color, B.Weight);

  if (stroke.Channels[0]) {
    // The radius cancels the division in `result`, leaving strength times height times Depth:
    // strength 5, height 0.5 and Depth 0.5 give 1.25.
    float d = result * e.x * stroke.Depth * radius;
    // The picture acts relative to its average: with an average of 128, a sample of 192 gives a
    // factor of 0.25, and darker samples push the surface the other way.
    if (const TexImage* m0 = material.Image(0)) d *= (material.Sample(0).y - m0->AverageColor.y) / 256.0f;
    // The erase mask removes existing relief, never on the base layer.
    Vector3D& D = TargetDisplacement(t);
    if (layerId > 0) D = D * (1.0f - e.z);
    if (modulator) modulator->ModulateDepth(&d);
    const Vector3D& n = TargetBaseNormal(t);
    if (stroke.AdditiveUsage) {
      const Vector3D& saved = SavedDisplacement(t);
      // Only a larger offset from the saved relief replaces the present one. If the texel already
      // stands 0.3 above it, d = 0.2 changes nothing and d = 0.5 gives 0.5, not 0.8.
      if (std::fabs(d) > std::fabs(n.dot(D - saved))) D = saved + n * d;
    } else if (std::fabs(d) > std::fabs(n.dot(D))) {
      D = n * d;
    }
  }

  if (stroke.Channels[1] || stroke.Channels[3]) {
    // `b` starts from the base colour and receives the blend, while `c` is the present colour,
    // used only to judge which of the two is nearer the paint.
    Vector4D b = ColorToVector4D(B.Color);
    const Vector4D c = ColorToVector4D(T.Color);
    float o = 1.0f, w = 0.0f;
    if (stroke.Channels[1]) {
      float a = result * k.w * stroke.Opacity;
      if (a > 1.0f) a = 1.0f;
      const Vector4D s = stroke.UsePenColor ? stroke.Color : Vector4D(1, 1, 1, 1);
      Vector4D p(s.x * 255.0f * k.x, s.y * 255.0f * k.y, s.z * 255.0f * k.z, s.w * 255.0f);
      TintByMaterial(material, p, a, o);
      if (modulator) modulator->ModulateColor(&p, &a);
      if (layerId > 0) T.Weight *= 1.0f - e.z;
      // Weighted blend of old colour and paint: a = 0.5 over a weight of 0.5 gives q = 0.25 and tw
      // = 0.75, so the paint has a two-thirds share. On an empty texel the paint is taken pure,
      // and the test on tw avoids dividing by zero.
      const float q = (1.0f - a) * T.Weight, tw = q + a;
      if (tw > 0.0f) {
        Vector4D x((q * b.x + a * p.x) / tw, (q * b.y + a * p.y) / tw, (q * b.z + a * p.z) / tw, 0);
        // The texel keeps its present colour when that is already nearer the paint.
        if (Abs3(x.x - p.x, x.y - p.y, x.z - p.z) > Abs3(c.x - p.x, c.y - p.y, c.z - p.z)) x = c;
        b.x = x.x;
        b.y = x.y;
        b.z = x.z;
        w = a;
      }
    }
    if (stroke.Channels[3]) {
      float s = stroke.Specular * 255.0f * e.y;
      float as = stroke.SpecOpacity * o * result * k.w;
      if (as > 1.0f) as = 1.0f;
      if (material.Image(3)) s *= material.Sample(3).y / 255.0f;
      if (modulator) modulator->ModulateSpecular(&s, &as);
      if (s > 255.0f) s = 255.0f;
      float v = (1.0f - as) * b.w + s * as;
      // Same rule as for colour: a present specular value already nearer the target is kept.
      if (std::fabs(v - s) > std::fabs(c.w - s)) v = c.w;
      b.w = v;
      if (!stroke.Channels[1]) w = as;
    }
    T.Color = PackClampedColor(b);
    // Weight rises to the strongest application instead of summing, and a layer with locked
    // transparency keeps its coverage.
    if (!(t.Layer && t.Layer->LockTransparency) && w > T.Weight) T.Weight = w;
  }
  return result;
}

}  // namespace

float DrawingPenTexelWith(GlobalModificator* modulator, float scale, StrokeTarget* target, float radius,
                          float strength) {
  return StrokeContext::With(target->Stroke, [&](const StrokeContext& stroke) {
    return DrawTexel(stroke, modulator, scale, *target, radius, strength);
  });
}

namespace {

// Takes only the pen's height, not its colour or extra vector, and uses neither strip nor
// modulator. Returns that height after freeze and colour dependence, or 0 for a rejected texel.
float AddTexel(const StrokeContext& stroke, float scale, StrokeTarget& t, float strength) {
  if (!InsidePen(t)) return 0.0f;
  SurfaceSample& S = *t.Sample;
  LayerTexel& T = *t.Texel;
  if (SkippedAsBackFacing(stroke, t)) return 0.0f;
  MaterialSamples material(stroke, scale, t);

  float h = 1.0f;
  if (stroke.Pen) h = stroke.Pen->GetHeight(t.PenU, t.PenV) * (1.0f - TargetFreeze(t));
  if (stroke.Dependence.Mode != 0) h *= ColorDependenceFactor(stroke.Dependence, S.Color, t.BaseTexel->Weight);

  if (stroke.Channels[0]) {
    float d = h * stroke.Depth * strength;
    if (const TexImage* m0 = material.Image(0)) d *= (material.Sample(0).y - m0->AverageColor.y) / 256.0f;
    // Each call adds a tenth of the depth along the normal: height 1, Depth 0.5 and strength 1 add
    // 0.05, so ten calls reach 0.5.
    TargetDisplacement(t) += TargetBaseNormal(t) * (d * 0.1f);
  }

  if (stroke.Channels[1] || stroke.Channels[3]) {
    Vector4D c = ColorToVector4D(T.Color);
    float o = 1.0f, w = 0.0f;
    if (stroke.Channels[1]) {
      float a = h * stroke.Opacity;
      if (a > 1.0f) a = 1.0f;
      const Vector4D s = stroke.UsePenColor ? stroke.Color : Vector4D(1, 1, 1, 1);
      Vector4D p = s;
      p *= 255.0f;
      TintByMaterial(material, p, a, o);
      const float q = (1.0f - a) * T.Weight, tw = q + a;
      if (tw > 0.0f) {
        c.x = (q * c.x + a * p.x) / tw;
        c.y = (q * c.y + a * p.y) / tw;
        c.z = (q * c.z + a * p.z) / tw;
        w = a;
      }
    }
    if (stroke.Channels[3]) {
      float s = stroke.Specular * 255.0f;
      if (s > 255.0f) s = 255.0f;
      float as = stroke.SpecOpacity * o * h;
      if (as > 1.0f) as = 1.0f;
      if (material.Image(3)) s *= material.Sample(3).y / 255.0f;
      c.w = (1.0f - as) * c.w + s * as;
      // The texel's coverage follows the stronger of the colour and specular opacities.
      if (as > w) w = as;
    }
    T.Color = PackClampedColor(c);
    if (!(t.Layer && t.Layer->LockTransparency)) {
      // A fifth per call builds coverage gradually: at full opacity an empty texel needs five
      // calls to reach 1, where it is capped.
      T.Weight += w / 5.0f;
      if (T.Weight > 1.0f) T.Weight = 1.0f;
    }
  }
  return h;
}

}  // namespace

// Has the same parameter list as DrawingPenTexel, but the radius has no effect on the result.
float AdditivePenTexel(float scale, StrokeTarget* target, float radius, float strength) {
  (void)radius;
  return StrokeContext::With(target->Stroke,
                             [&](const StrokeContext& stroke) { return AddTexel(stroke, scale, *target, strength); });
}
