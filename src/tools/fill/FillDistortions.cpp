// The procedural fill distortions (see FillDistortions.h). Products by constant factors are taken in single
// precision in the order the formulas name them, so values match the tables' own rounding.
#include "tools/fill/FillDistortions.h"

#include <algorithm>
#include <cmath>

#include "ClassEngine/ValueTypes.h"
#include "math/Random.h"
#include "tool_framework/PenState.h"
#include "tools/fill/FillModulator.h"
#include "tools/fill/FillNoise.h"

namespace {

// Because floor rounds down, negative input repeats the same way as positive: -0.25 gives 0.75, so
// patterns are not mirrored at 0.
float Frac(float a) { return a - std::floor(a); }

// A class-wide slider member: range 0..1 with the default as the slider's third value.
void RegisterClassParam(BaseClass* owner, float* value, const char* name, float middle) {
  // Set before each registration, since the address is that of a class static and does not lie
  // inside owner.
  PendingFlags().Static = 1;
  RegisterSliderMember(owner, value, name, 0.0f, 1.0f, middle);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

BasicDistortion::~BasicDistortion() { TheFillModificator.Forget(this); }

float BasicDistortion::Evaluate(float, float, float) { return 0.0f; }

Vector4D& BasicDistortion::EvaluateColor(Vector4D& out, const Vector3D& point, const Vector3D&) {
  // The call is virtual, so a shape that overrides only Evaluate still gets its value here, with
  // neutral colour factors.
  const float value = Evaluate(point.x, point.y, point.z);
  out = Vector4D(1.0f, 1.0f, 1.0f, value);
  return out;
}

float SimpleNoise::Evaluate(float, float, float) { return float(RandomInt()) / 32768.0f; }

float GaussianNoise::Evaluate(float, float, float) {
  // r lies between -0.5 and just under 0.5, which keeps the cubic within 0..1. A draw of 24576
  // gives r = 0.25 and the value 0.5625.
  const float r = float(RandomInt()) / 32768.0f - 0.5f;
  return 4.0f * r * r * r + 0.5f;
}

float FractalNoise::Evaluate(float x, float y, float z) { return FractalOctaves(x, y, z); }

// Folds the noise at 0.5: both 0.3 and 0.7 give 0.4, and 0.5 itself gives 0.
float FractalNoise2::Evaluate(float x, float y, float z) { return std::fabs(FractalOctaves(x, y, z) - 0.5f) * 2.0f; }

float FractalNoise3::Evaluate(float x, float y, float z) {
  // The divisor is 3.1415, not pi: the range ends just outside 0..1.
  return std::atan((FractalOctaves(x, y, z) - 0.5f) * 10.0f) / 3.1415f + 0.5f;
}

// ---------------------------------------------------------------------------------------------------------

float FractalNoise4::EdgeThickness = 0.3f;

FractalNoise4::FractalNoise4() { EdgeThickness = 0.3f; }
// The data pointer is not needed: the setting is a class static, so no object holds a copy of its
// own.
void FractalNoise4::Reset(void*) { EdgeThickness = 0.3f; }
void FractalNoise4::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterClassParam(this, &EdgeThickness, "EdgeThickness", 0.3f);
}

float FractalNoise4::Evaluate(float x, float y, float z) {
  // Dividing the coordinates by 3 makes the noise features three times as large as in
  // FractalNoise.
  const float v = FractalOctaves(x / 3.0f, y / 3.0f, z / 3.0f);
  // At a thickness of 0.3 the value reaches 1 where the noise is 0.1 away from 0.5; noise of 0.55
  // gives 0.5.
  const float value = std::fabs((v - 0.5f) / EdgeThickness * 3.0f);
  // A thickness of 0 divides by zero: the line then covers everything (and 0 / 0 must not leak a NaN).
  return value <= 1.0f ? value : 1.0f;
}

// The crest of 1 is at z = 0, the trough of 0 at z = pi / 8, and the period is about 0.785.
float SinualShape::Evaluate(float, float, float z) { return (std::cos(8.0f * z) + 1.0f) / 2.0f; }

// ---------------------------------------------------------------------------------------------------------

float StepsShape::RelativeWidth = 0.5f;

StepsShape::StepsShape() { RelativeWidth = 0.5f; }
void StepsShape::Reset(void*) { RelativeWidth = 0.5f; }
void StepsShape::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterClassParam(this, &RelativeWidth, "RelativeWidth", 0.5f);
}

float StepsShape::Evaluate(float, float, float z) {
  float f = Frac(3.0f * z);
  // Folds the period into a triangle of 0..0.5, so both sides of a step get the same ramp.
  if (f > 0.5f) f = 1.0f - f;
  // The factor 8 makes the ramp an eighth of the 2f range wide, centred on RelativeWidth. With
  // 0.5, z = 0.25 folds to f = 0.25 and gives 0.5, while z = 0.1 gives 1.3, clamped to 1. A larger
  // RelativeWidth narrows the plateau at 1.
  return std::clamp((2.0f * f - RelativeWidth) * 8.0f + 0.5f, 0.0f, 1.0f);
}

float SawShape::MaximumsPos = 0.75f;

SawShape::SawShape() { MaximumsPos = 0.75f; }
void SawShape::Reset(void*) { MaximumsPos = 0.75f; }
void SawShape::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterClassParam(this, &MaximumsPos, "MaximumsPos", 0.5f);
}

float SawShape::Evaluate(float, float, float z) {
  const float f = Frac(3.0f * z);
  const float m = MaximumsPos;
  // A peak at 0 (or 1) leaves one flank of zero width; the peak itself is 1.
  if (f <= m) return m > 0.0f ? f / m : 1.0f;
  // Not reached with m = 1, as f is never above 1, so the divisor is not 0. With m = 0.75, f =
  // 0.375 rises to 0.5 and f = 0.9 has fallen to 0.4.
  return 1.0f - (f - m) / (1.0f - m);
}

float HexShape::Evaluate(float x, float y, float z) {
  // The factor 1.4 scales the deepest gap, d of about 0.707, to just under 1, which keeps the
  // result above 0. A distance of 0.5 gives 0.51.
  const float d = 1.4f * HexLatticeDistance(Vector3D(x, y, z));
  return 1.0f - d * d;
}

// ---------------------------------------------------------------------------------------------------------

float RandSpheresShape::SpheresRandomShift = 0.5f;

RandSpheresShape::RandSpheresShape() { SpheresRandomShift = 0.5f; }
void RandSpheresShape::Reset(void*) { SpheresRandomShift = 0.5f; }
void RandSpheresShape::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterClassParam(this, &SpheresRandomShift, "SpheresRandomShift", 0.5f);
}

float RandSpheresShape::Evaluate(float x, float y, float z) {
  const float d = 1.4f * LatticeDistance(Vector3D(x, y, z), SpheresRandomShift);
  // There is no clamp: a distance above about 0.714 gives a value below 0.
  return 1.0f - d * d;
}

float FractalPores::PoresSize = 0.5f;

FractalPores::FractalPores() { PoresSize = 0.5f; }
void FractalPores::Reset(void*) { PoresSize = 0.5f; }
void FractalPores::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterClassParam(this, &PoresSize, "PoresSize", 0.5f);
}

float FractalPores::Evaluate(float x, float y, float z) {
  // Doubling the point halves the lattice spacing. The jitter is fixed at 1.2 and does not follow
  // SpheresRandomShift.
  const float d = LatticeDistance(Vector3D(x, y, z) * 2.0f, 1.2f);
  // 0 on a lattice point, rising towards 1 away from it: with PoresSize 0.5, a distance of 0.125
  // gives 1 - exp(-1), about 0.63.
  return 1.0f - std::exp(-4.0f * d / PoresSize);
}

float FractalPimples::PimplesSize = 0.5f;

FractalPimples::FractalPimples() { PimplesSize = 0.5f; }
void FractalPimples::Reset(void*) { PimplesSize = 0.5f; }
void FractalPimples::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterClassParam(this, &PimplesSize, "PimplesSize", 0.5f);
}

float FractalPimples::Evaluate(float x, float y, float z) {
  // The same lattice and jitter as FractalPores, so at equal sizes the two values add up to 1.
  const float d = LatticeDistance(Vector3D(x, y, z) * 2.0f, 1.2f);
  return std::exp(-4.0f * d / PimplesSize);
}

// ---------------------------------------------------------------------------------------------------------
// Wood

float WoodRing(float t) {
  // The fall ends at 0, where the next rise starts, so there is no jump between rings. t = 2.55
  // gives 0.5, 5.1 the peak of 1, and 5.7 about 0.33.
  const float f = Frac(t / 6.0f);
  if (f <= 0.85f) return f / 0.85f;
  return 1.0f - (f - 0.85f) / (1.0f - 0.85f);
}

float FractalWood1::DistortionDegree = 0.25f;
float FractalWood1::DistortionScale = 0.5f;
float FractalWood1::NoiseFrequency = 0.2f;
float FractalWood1::DisplacementGain = 1.0f;

// Also runs as the base constructor of FractalWood2 and FractalWood3, so creating any wood object
// resets the shared settings. NoiseFrequency and DisplacementGain keep their values.
FractalWood1::FractalWood1() {
  DistortionDegree = 0.25f;
  DistortionScale = 0.5f;
}

void FractalWood1::Reset(void*) {
  DistortionDegree = 0.25f;
  DistortionScale = 0.5f;
}

void FractalWood1::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterClassParam(this, &DistortionDegree, "DistortionDegree", 0.25f);
  RegisterClassParam(this, &DistortionScale, "DistortionScale", 0.5f);
}

Vector3D FractalWood1::Displaced(float x, float y, float z) {
  const Vector3D p(x, y, z);
  // DistortionScale changes only where the noise is read, so it sets how fine the waves are;
  // DistortionDegree sets how far points move. By default the map is read at 0.1 p and its vector
  // is scaled by 0.25.
  const Vector3D w = FractalMapVector(p * DistortionScale * NoiseFrequency) * DistortionDegree * DisplacementGain;
  return p + w;
}

// The ring parameter c times 160, taken as c x 4 x 40.
static float Rings(float c) { return (WoodRing(c * 4.0f * 40.0f) + 1.0f) / 2.0f; }

// Only the position along PenViewDir counts, so the rings are flat layers across the view and
// change when the view turns.
float FractalWood1::Evaluate(float x, float y, float z) { return Rings(Displaced(x, y, z).dot(PenViewDir)); }

void FractalWood2::RegisterMembers() {
  if (!BeginRegistration()) return;
  LinkParentClass(this, GetPrototype<FractalWood1>());
}

float FractalWood2::Evaluate(float x, float y, float z) {
  const Vector3D q = Displaced(x, y, z);
  // The radius leaves out z, so the rings are cylinders, bent only by the displacement. One ring
  // is 6 / 160 = 0.0375 units wide.
  return Rings(std::sqrt(q.x * q.x + q.y * q.y));
}

void FractalWood3::RegisterMembers() {
  if (!BeginRegistration()) return;
  LinkParentClass(this, GetPrototype<FractalWood1>());
}

float FractalWood3::Evaluate(float x, float y, float z) {
  const Vector3D q = Displaced(x, y, z);
  // Adding the position along the view turns the cylinders into slanted surfaces: with a view
  // direction of (0, 0, 1), a ring's radius shrinks by as much as z grows.
  return Rings(std::sqrt(q.x * q.x + q.y * q.y) + q.dot(PenViewDir));
}
