/*
 * Changes one texel colour at a time. Hue, saturation and value changes go through one convert,
 * change, convert-back helper, while sharpening and smoothing mix in the average of the
 * neighbouring texels and clamp the result. Opacity and stroke colour come from a file-wide copy
 * of the pen hooks, and a hue turn puts the opacity back to 1 when it is done. Averaging switches
 * the global `StrictSampling` on for its lookups and restores it afterwards, so these calls must
 * not run in parallel.
 */
#include "layers/ColorOperations.h"

#include <algorithm>
#include <cmath>

#include "app_services/TexImage.h"
#include "math/IRenderSystem.h"
#include "model/PolyMesh.h"

DynArray<ColorShader*, 15> ColorShaderList;

namespace {

ColorShaderPenHooks PenHooks;

float PenOpacityNow() { return PenHooks.GetPenOpacity ? PenHooks.GetPenOpacity() : 1.0f; }

// Ends every hue turn, so an opacity counts for one texel: unless the caller sets it again, the
// next texel turns by the full 64 degrees.
void ResetPenOpacity() {
  if (PenHooks.SetPenOpacity) PenHooks.SetPenOpacity(1.0f);
}

void SetGrey(Vector4D& c, float g) { c.x = c.y = c.z = g; }

// The HSV steps of the operations: convert, change, convert back.
template <class Change>
void InHsv(Vector4D& c, Change change) {
  RgbToHsvInPlace(c);
  change(c);
  HsvToRgbInPlace(c);
}

// Turns the hue by `degrees` (either sign), kept inside 0..360 as the operations do.
void TurnHue(Vector4D& c, float degrees) {
  InHsv(c, [degrees](Vector4D& hsv) {
    hsv.x += degrees;
    // One correction is enough while the opacity is within 0..1: at 0.5 a hue of 10 lowered by 32
    // gives -22, then 338.
    if (hsv.x < 0) hsv.x += 360;
    if (hsv.x > 360) hsv.x -= 360;
  });
  ResetPenOpacity();
}

// The neighbour operations move by k, then clamp.
void Neighbours(const TexelLocator* locator, float k, Vector4D& c) {
  // A negative k can leave the range: 250 against an average of 200 at k = -0.5 gives 275, which
  // the clamp cuts to 255.
  NeighbourAverage(locator, k, c);
  ClampColor255(c);
}

}  // namespace

void SetColorShaderPenHooks(const ColorShaderPenHooks& hooks) { PenHooks = hooks; }

void ColorShader::Apply(Vector4D& colour, bool /*alternate*/) {
  Vector4D stroke;
  if (PenHooks.StrokeColor && PenHooks.StrokeColor(stroke)) {
    colour.set(stroke.x * 255, stroke.y * 255, stroke.z * 255, stroke.w * 255);
  } else {
    colour.set(255, 255, 255, 255);
  }
}

int ColorShader::GetIconTexture() { return IRS ? IRS->GetTextureID("icons\\baseicons.dds") : -1; }

void ColorShaderDesaturate::Apply(Vector4D& c, bool alternate) {
  if (alternate) {
    // Full saturation takes the smallest component to 0. Grey has hue 0, so (100, 100, 100)
    // becomes (100, 0, 0), which is blue here; black stays black.
    InHsv(c, [](Vector4D& hsv) { hsv.y = 1; });
  } else {
    SetGrey(c, (3 * c.x + 5 * c.y + 2 * c.z) / 10);
  }
}

void ColorShaderColorize::Apply(Vector4D& c, bool alternate) {
  if (alternate) {
    SetGrey(c, (4 * c.x + 5 * c.y + 3 * c.z) / 12);
  } else {
    InHsv(c, [](Vector4D& hsv) { hsv.y = 1; });
  }
}

void ColorShaderDarken::Apply(Vector4D& c, bool alternate) {
  // Value 255 keeps hue and saturation, so (50, 100, 25) becomes (127.5, 255, 63.75); black has no
  // saturation and turns white.
  InHsv(c, [alternate](Vector4D& hsv) { hsv.z = alternate ? 255.0f : 0.0f; });
}

void ColorShaderLighten::Apply(Vector4D& c, bool alternate) {
  InHsv(c, [alternate](Vector4D& hsv) { hsv.z = alternate ? 0.0f : 255.0f; });
}

void ColorShaderSharpen::Apply(Vector4D& c, bool alternate) { Neighbours(Locator, alternate ? 1.0f : -0.5f, c); }

void ColorShaderSmooth::Apply(Vector4D& c, bool alternate) { Neighbours(Locator, alternate ? -0.5f : 1.0f, c); }

void ColorShaderIncHue::Apply(Vector4D& c, bool alternate) {
  const float s = PenOpacityNow() * 64;
  TurnHue(c, alternate ? s : -s);
}

void ColorShaderDecHue::Apply(Vector4D& c, bool alternate) {
  const float s = PenOpacityNow() * 64;
  TurnHue(c, alternate ? -s : s);
}

void InitColorShaderList() {
  if (ColorShaderList.GetAmount() > 0) return;
  ColorShaderList.Add(new ColorShader);
  ColorShaderList.Add(new ColorShaderDesaturate);
  ColorShaderList.Add(new ColorShaderColorize);
  ColorShaderList.Add(new ColorShaderDarken);
  ColorShaderList.Add(new ColorShaderLighten);
  ColorShaderList.Add(new ColorShaderSharpen);
  ColorShaderList.Add(new ColorShaderSmooth);
  ColorShaderList.Add(new ColorShaderIncHue);
  ColorShaderList.Add(new ColorShaderDecHue);
}

void NeighbourAverage(PolyMesh& m, const TexelLocator& at, float k, Vector4D& colour) {
  static const int32_t kSteps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  Vector4D S(0, 0, 0, 0);
  float W = 0;
  // Strict lookups answer no sample beyond a border side rather than the texel's own, clamped one.
  const bool strict = StrictSampling;
  StrictSampling = true;
  for (const auto& step : kSteps) {
    const SampleRef r = m.GetCellSamples(at.face, at.u + step[0], at.v + step[1]);
    if (!r.Sample || r.Sample == &DefaultSample) continue;
    // Guards the index below, which counts in the grid of the face the lookup ended on, not
    // necessarily `at.face`.
    if (r.X < 0 || r.Y < 0 || r.X >= r.W || r.Y >= r.H) continue;
    const LayerTexel* texels = m.FindFaceLayer(r.Face);
    if (!texels) continue;
    const LayerTexel& t = texels[r.Y * r.W + r.X];
    Vector4D c = ColorToVector4D(t.Color);
    // Weighted sum: 100 at weight 1 and 200 at weight 3 average to (100 + 600) / 4 = 175.
    c *= t.Weight;
    S += c;
    W += t.Weight;
  }
  StrictSampling = strict;
  // Avoids dividing by zero; the negated test also catches a NaN weight.
  if (!(W > 0)) return;
  const float specular = colour.w;
  colour.x += (S.x / W - colour.x) * k;
  colour.y += (S.y / W - colour.y) * k;
  colour.z += (S.z / W - colour.z) * k;
  colour.w = specular;
}

void NeighbourAverage(const TexelLocator* locator, float k, Vector4D& colour) {
  if (locator) NeighbourAverage(GetPolyMesh(), *locator, k, colour);
}

Vector3D RgbToHsv(float a, float b, float c) {
  const float v = std::max(a, std::max(b, c));
  const int index = c > std::max(a, b) ? 2 : a < b ? 1 : 0;
  const float m = std::min(a, std::min(b, c));
  if (v == 0) return Vector3D(0, 0, 0);
  const float s = (v - m) / v;
  if (s == 0) return Vector3D(0, 0, v);
  const float d = v - m;
  // For (50, 100, 25) b is largest, so h = (25 - 50) / 75 + 2 = 1.67, which is 100 degrees, with s
  // = 0.75.
  float h = index == 0 ? (b - c) / d : index == 1 ? (c - a) / d + 2 : (a - b) / d + 4;
  h *= 60;
  if (h < 0) h += 360;
  return Vector3D(h, s, v);
}

Vector3D HsvToRgb(float h, float s, float v) {
  // Wrapped with fmod rather than by repeated steps of 360, which never end for a huge hue (where a step of
  // 360 no longer changes the float); the result is the same for every finite hue.
  if (!std::isfinite(h)) h = 0;
  h = std::fmod(h, 360.0f);
  if (h < 0) h += 360;
  // Adding 360 to a tiny negative hue can round to exactly 360, which would reach the default
  // sector and give a wrong colour.
  if (h >= 360) h -= 360;
  if (s == 0) return Vector3D(v, v, v);
  const float sector = std::floor(h / 60);
  const float f = h / 60 - sector;
  // Undoes the RgbToHsv example: hue 100, s = 0.75, v = 100 give sector 1, f = 0.67, p = 25 and q
  // = 50, so (50, 100, 25).
  const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (int(sector)) {
    case 0: return Vector3D(v, t, p);
    case 1: return Vector3D(q, v, p);
    case 2: return Vector3D(p, v, t);
    case 3: return Vector3D(p, q, v);
    case 4: return Vector3D(t, p, v);
    default: return Vector3D(v, p, q);
  }
}

void RgbToHsvInPlace(Vector4D& c) {
  const Vector3D hsv = RgbToHsv(c.x, c.y, c.z);
  c.x = hsv.x;
  c.y = hsv.y;
  c.z = hsv.z;
}

void HsvToRgbInPlace(Vector4D& c) {
  const Vector3D rgb = HsvToRgb(c.x, c.y, c.z);
  c.x = rgb.x;
  c.y = rgb.y;
  c.z = rgb.z;
}

void ClampColor255(Vector4D& c) {
  c.x = std::clamp(c.x, 0.0f, 255.0f);
  c.y = std::clamp(c.y, 0.0f, 255.0f);
  c.z = std::clamp(c.z, 0.0f, 255.0f);
}

void ClampVec3To255(Vector3D& v) {
  v.x = std::clamp(v.x, 0.0f, 255.0f);
  v.y = std::clamp(v.y, 0.0f, 255.0f);
  v.z = std::clamp(v.z, 0.0f, 255.0f);
}
