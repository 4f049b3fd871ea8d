/*
 * Holds the parameters of one branching level of a tree and derives a branch's thickness and axis
 * from them. Reset fills in defaults and seeds, and RegisterMembers exposes the fields by name. A
 * comparison level starts with its seeds marked kNoSeed; CompleteTreeLevel later walks it and its
 * SubBranches, draws the seeds still marked and replaces floats that are not finite. For the
 * geometry, PrepareAxis has to fill AxisSpline before LocalAxisPoint reads it, while Radius needs
 * the parameters alone. The two texture ids are shared by all levels.
 */
#include "TreesGenerator/OneTreeBranch.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "TreesGenerator/TreeRandom.h"
#include "engine_base/kLog.h"
#include "engine/TextureID.h"
#include "math/IRenderSystem.h"
#include "math/Random.h"

// -1 means not looked up yet; Reset fills both ids once a render system exists.
int32_t OneTreeBranch::BarkTexture = -1;
int32_t OneTreeBranch::BillboardTextureID = -1;

namespace {

constexpr const char* kBarkTextureName = "RedOakBark.tga";
constexpr const char* kLeafAtlasName = "textures\\leafs\\2-0-composition.dds";

comms::cVec3 Normalized(comms::cVec3 v) {
  v.Normalize();
  return v;
}

// Advances the caller's seed by three draws, in separate statements so that x, y and z keep their
// order. Changing the number or order of draws changes the shape that a stored seed gives.
comms::cVec3 RandomVector(int32_t& seed) {
  comms::cVec3 r;
  r.x = SeededRandomFloat(-1, 1, seed);
  r.y = SeededRandomFloat(-1, 1, seed);
  r.z = SeededRandomFloat(-1, 1, seed);
  return r;
}

}  // namespace

// ComparisonLevel is set before Reset runs, because Reset chooses between kNoSeed and random seeds
// by it.
OneTreeBranch::OneTreeBranch(bool comparison) : ComparisonLevel(comparison) {
  // SubBranches learns its owner from New, AppendLevel and registration: asking its class here would
  // construct a level inside this constructor (the list's class name names its element class).
  D.SetParent(this);
  Reset(AsData(this));
}

OneTreeBranch::~OneTreeBranch() = default;

// Makes a comparison level, so seeds that nobody sets afterwards can still be recognised and drawn
// by CompleteTreeLevel. The caller receives the new object.
BaseClass* OneTreeBranch::New() {
  auto* level = new OneTreeBranch(true);
  level->SubBranches.SetParent(level);
  return level;
}

// The lookup is cached once it succeeds; a null result is not kept as final, so the next call
// tries again.
ClassDescriptor* OneTreeBranch::GetClassDescriptor() {
  static ClassDescriptor* descriptor = nullptr;
  if (!descriptor) descriptor = ClassTable::Get(GetClassName());
  return descriptor;
}

// Lets Reset and CompleteTreeLevel treat the seeds in one loop. The index must be 0 to 5 and is
// not checked; a seed added here needs both loops extended.
int32_t* OneTreeBranch::Seeds(int index) {
  int32_t* const seeds[6] = {&ShapeSeed, &RootCurvatureSeed, &AngleSeed, &ProportionSeed, &DividingSeed,
                             &BillboardSeed};
  return seeds[index];
}

// With null data the object resets itself; data of another class is left alone. SubBranches and
// ComparisonLevel keep their state.
void OneTreeBranch::Reset(void* data) {
  auto* b = data ? dynamic_cast<OneTreeBranch*>(AsObject(data)) : this;
  if (!b) return;
  b->Enabled = true;
  b->Sides = 8;
  b->CurvingThresholdForSimplification = 10;
  b->NoiseDegree = 0.8f;
  b->NoiseSharpness = 0.3f;
  b->NoiseFrequency = 5;
  b->RootCurvatureAmplitude = 0;
  b->RootCurvatureFrequency = 3;
  b->MinProportion = 8;
  b->MaxProportion = 10;
  b->RelativeRootLength = 0.3f;
  b->BranchToRootRelativeSize = 0.6f;
  b->RootRadiusRelativeToParent = 0.9f;
  b->GravityFactor = 0;
  b->StartAngleToParent = 0.2f;
  b->FinalangleToParent = 0.35f;
  b->InversedAlignmentToParent = false;
  b->DividingStartPosition = 0.4f;
  b->DividingEndPosition = 0.995f;
  b->MinBranchesOnEachDivision = 1;
  b->MaxBranchesOnEachDivision = 2;
  b->MinDivisions = 3;
  b->MaxDivisions = 5;
  b->EnableBillboards = false;
  b->DisableBranchGeometry = false;
  b->MinDistanceToExistingBillboards = 0;
  b->NPictPerBillboardX = 2;
  b->NPictPerBillboardY = 2;
  b->BillboardColor = 0x80808080;
  b->BillboardMinSize = 10;
  b->BillboardMaxSize = 20;
  b->BillboardScale = 1;
  // A comparison level draws no random numbers, so creating one does not disturb the sequence that
  // RandomInt gives to others.
  for (int i = 0; i < 6; ++i) *b->Seeds(i) = b->ComparisonLevel ? kNoSeed : RandomInt();
  // Looked up only while still -1, so a texture chosen later survives a Reset. Without a render
  // system the ids stay -1 and a later Reset tries again.
  if (IRS) {
    if (BarkTexture == -1) BarkTexture = IRS->GetTextureID(kBarkTextureName);
    if (BillboardTextureID == -1) BillboardTextureID = IRS->GetTextureID(kLeafAtlasName);
  }
}

void OneTreeBranch::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterValueMember<_bool>(this, &Enabled, "Enabled");
  RegisterSliderMember(this, &Sides, "Sides", 2, 16, 8);
  // Set directly before the member it concerns: BarkTexture belongs to the class, not to one
  // level. BillboardTextureID below is handled the same way.
  PendingFlags().Static = 1;
  RegisterValueMember<_TextureID>(this, &BarkTexture, "BarkTexture");
  RegisterSliderMember(this, &CurvingThresholdForSimplification, "CurvingThresholdForSimplification", 0.0f, 15.0f,
                       5.0f);
  // The last number is not always the value Reset gives: NoiseDegree has 0.5 here and 0.8 there.
  // CompleteTreeLevel falls back on Reset's values, not on these.
  RegisterSliderMember(this, &NoiseDegree, "NoiseDegree", 0.0f, 4.0f, 0.5f);
  RegisterSliderMember(this, &NoiseSharpness, "NoiseSharpness", 0.0f, 1.0f, 0.5f);
  RegisterSliderMember(this, &NoiseFrequency, "NoiseFrequency", 0.0f, 10.0f, 2.0f);
  RegisterSliderMember(this, &ShapeSeed, "ShapeSeed", 0, 32767, 16384);
  RegisterObjectMember<Delimiter>(this, &D, "D");
  RegisterSliderMember(this, &RootCurvatureAmplitude, "RootCurvatureAmplitude", 0.0f, 1.0f, 0.0f);
  RegisterSliderMember(this, &RootCurvatureFrequency, "RootCurvatureFrequency", 0.0f, 10.0f, 1.0f);
  RegisterSliderMember(this, &RootCurvatureSeed, "RootCurvatureSeed", 0, 32767, 16384);
  RegisterObjectMember<Delimiter>(this, &D, "D");
  RegisterSliderMember(this, &MinProportion, "MinProportion", 0.0f, 50.0f, 12.0f);
  RegisterSliderMember(this, &MaxProportion, "MaxProportion", 0.0f, 50.0f, 18.0f);
  RegisterSliderMember(this, &RelativeRootLength, "RelativeRootLength", 0.0f, 1.0f, 0.3f);
  RegisterSliderMember(this, &BranchToRootRelativeSize, "BranchToRootRelativeSize", 0.0f, 1.0f, 0.6f);
  RegisterSliderMember(this, &RootRadiusRelativeToParent, "RootRadiusRelativeToParent", 0.0f, 1.0f, 1.0f);
  RegisterSliderMember(this, &ProportionSeed, "ProportionSeed", 0, 32767, 16384);
  RegisterObjectMember<Delimiter>(this, &D, "D");
  RegisterSliderMember(this, &GravityFactor, "GravityFactor", -1.0f, 1.0f, 0.0f);
  RegisterSliderMember(this, &StartAngleToParent, "StartAngleToParent", 0.0f, 1.0f, 0.3f);
  RegisterSliderMember(this, &FinalangleToParent, "FinalangleToParent", 0.0f, 1.0f, 0.3f);
  RegisterValueMember<_bool>(this, &InversedAlignmentToParent, "InversedAlignmentToParent");
  RegisterSliderMember(this, &AngleSeed, "AngleSeed", 0, 32767, 16384);
  RegisterObjectMember<Delimiter>(this, &D, "D");
  RegisterSliderMember(this, &DividingStartPosition, "DividingStartPosition", 0.0f, 1.0f, 0.3f);
  RegisterSliderMember(this, &DividingEndPosition, "DividingEndPosition", 0.0f, 1.0f, 0.9f);
  RegisterSliderMember(this, &MinBranchesOnEachDivision, "MinBranchesOnEachDivision", 1, 10, 1);
  RegisterSliderMember(this, &MaxBranchesOnEachDivision, "MaxBranchesOnEachDivision", 1, 10, 1);
  RegisterSliderMember(this, &MinDivisions, "MinDivisions", 0, 10, 3);
  RegisterSliderMember(this, &MaxDivisions, "MaxDivisions", 0, 10, 4);
  RegisterSliderMember(this, &DividingSeed, "DividingSeed", 0, 32767, 16384);
  RegisterObjectMember<Delimiter>(this, &D, "D");
  RegisterValueMember<_bool>(this, &EnableBillboards, "EnableBillboards");
  RegisterValueMember<_bool>(this, &DisableBranchGeometry, "DisableBranchGeometry");
  RegisterSliderMember(this, &MinDistanceToExistingBillboards, "MinDistanceToExistingBillboards", 0.0f, 10.0f,
                       0.0f);
  PendingFlags().Static = 1;
  RegisterValueMember<_TextureID>(this, &BillboardTextureID, "BillboardTextureID");
  RegisterSliderMember(this, &NPictPerBillboardX, "NPictPerBillboardX", 1, 8, 1);
  RegisterSliderMember(this, &NPictPerBillboardY, "NPictPerBillboardY", 1, 8, 1);
  RegisterValueMember<_color>(this, &BillboardColor, "BillboardColor");
  RegisterSliderMember(this, &BillboardMinSize, "BillboardMinSize", 0.0f, 50.0f, 10.0f);
  RegisterSliderMember(this, &BillboardMaxSize, "BillboardMaxSize", 0.0f, 50.0f, 20.0f);
  RegisterSliderMember(this, &BillboardScale, "BillboardScale", 0.0f, 10.0f, 1.0f);
  RegisterSliderMember(this, &BillboardSeed, "BillboardSeed", 0, 32767, 16384);
  PendingFlags().Hidden = 1;
  RegisterObjectMember<ClonesArray<OneTreeBranch>>(this, &SubBranches, "SubBranches");
}

// Thickness as a factor, falling with the square of the way along the branch, plus a flare near
// the root. With the defaults it is (0.6 + 0.4) * 0.9 = 0.9 at t = 0, and at t = 0.5, where a =
// 0.425, it is 0.6 * (1 - 0.181) * 0.9, about 0.44.
float OneTreeBranch::Radius(float t, float angleFraction, float) {
  // Closes the tip. The formula alone would leave a radius of about 0.15 there with the defaults,
  // since a only reaches 0.85.
  if (t > 0.9999f) return 0;
  float a = 0.85f * t;
  a = a < 0 ? 0 : (a > 1 ? 1 : a);
  float d = (1 - a * a) * BranchToRootRelativeSize;
  // The flare fades out at a = RelativeRootLength, which is t = 0.35 for the default 0.3. A root
  // length of 0 never gets in here, as a is at least 0, so the division below has no zero divisor.
  if (a < RelativeRootLength) {
    // Angle fractions 0 and 1 both become 0, so the first and last vertex of a ring get the same
    // radius and the seam closes.
    const float f = angleFraction - std::floor(angleFraction);
    // Adding the noise at f and at 1 - f makes the sum approach the same value from both sides of
    // the seam, so the outline has no step there.
    const float noiseA = ValueNoise1D(f * RootCurvatureFrequency * 4);
    const float noiseB = ValueNoise1D((1 - f) * RootCurvatureFrequency * 4);
    const float m = 1 - a / RelativeRootLength;
    d += ((noiseA + noiseB - 0.8f) * RootCurvatureAmplitude * 4 + 1) * m * m * (1 - BranchToRootRelativeSize);
  }
  return d * RootRadiusRelativeToParent;
}

// Radius's formula at t = 0 and angle fraction 0, with each factor made absolute so that negative
// parameters cannot cancel each other. The defaults give 0.9 * (0.6 + 1 * 0.4) = 0.9.
float OneTreeBranch::RadiusBound() {
  const float flare = (ValueNoise1D(0) + ValueNoise1D(RootCurvatureFrequency * 4) - 0.8f) * RootCurvatureAmplitude * 4 + 1;
  return std::fabs(RootRadiusRelativeToParent) *
         (std::fabs(BranchToRootRelativeSize) + std::fabs(flare) * std::fabs(1 - BranchToRootRelativeSize));
}

// Rebuilds the axis from the origin along z. ShapeSeed is passed by value and stays unchanged, so
// the same parameters give the same axis each time.
void OneTreeBranch::PrepareAxis(float length) {
  AxisSpline.Clear();
  // The frequency is a whole number of keys; a file's value is bounded so that the axis stays small.
  const float frequency = std::isfinite(NoiseFrequency) ? std::clamp(NoiseFrequency, 0.0f, 64.0f) : 0.0f;
  BuildAxisSpline(AxisSpline, comms::cVec3(0, 0, 0), comms::cVec3(0, 0, length), NoiseDegree, NoiseSharpness,
                  int32_t(frequency), ShapeSeed);
}

// Reads the curve that PrepareAxis left, so that must have run for the current parameters.
Vector3D OneTreeBranch::LocalAxisPoint(float t, float) {
  const comms::cVec3 p = AxisSpline.EvalTCB(t);
  return Vector3D(p.x, p.y, p.z);
}

// Bends a straight line in three stages: count random keys, midpoints displaced by ever smaller
// amounts, then smoothing. The spline must be empty on entry and count not negative, because n
// below is worked out from count and used to index the keys. PrepareAxis ensures both.
void BuildAxisSpline(comms::cSplineTCB<comms::cVec3>& spline, const comms::cVec3& start, const comms::cVec3& end,
                     float amplitude, float sharpness, int32_t count, int32_t seed) {
  float A = amplitude * 0.125f;
  // The end key goes in before the inner ones; the later reading of times[k - 1] and times[k] as
  // neighbours relies on the spline keeping its keys in order of time.
  spline.AddKeyTCB(0, start, 0, 0, 0);
  spline.AddKeyTCB(1, end, 0, 0, 0);
  const float L = (end - start).Length();
  for (int32_t i = 1; i <= count; ++i) {
    const float t = float(i) / float(count + 1);
    spline.EvalTCB(t);
    // The vector has unit length before z is dropped, so the shift stays within A * L and lies
    // across an axis that runs along z. For degree 0.8 and length 200 that is at most 0.1 * 200 =
    // 20.
    comms::cVec3 r = Normalized(RandomVector(seed));
    r.z = 0;
    spline.AddKeyTCB(t, start + (end - start) * t + r * (A * L), 0, 0, 0);
  }
  int32_t n = count + 2;
  struct Midpoint {
    float time;
    comms::cVec3 point;
  };
  // The defaults start at A = 0.1 and drop to 0.03 after one pass, which ends the loop with 13
  // keys. The cap of 6 passes matters for a sharpness near 1: 7 keys then grow to 385.
  for (int pass = 0; pass < 6 && A > 0.05f; ++pass) {
    // New points are held back until the pass is over. Adding them at once would shift the indices
    // being walked and bend the curve that the remaining midpoints are taken from.
    std::vector<Midpoint> collected;
    collected.reserve(size_t(n));
    for (int32_t k = 1; k < n; ++k) {
      const float tm = (spline.times[k - 1] + spline.times[k]) / 2;
      comms::cVec3 m = spline.EvalTCB(tm);
      const comms::cVec3 d = Normalized(spline.GetDerivative(tm));
      comms::cVec3 r = Normalized(RandomVector(seed));
      // Removes the part along the curve, so a midpoint moves sideways and does not crowd one of
      // its neighbours.
      r -= d * r.Dot(d);
      m += r * (A * L);
      collected.push_back({tm, m});
    }
    for (const Midpoint& c : collected) spline.AddKeyTCB(c.time, c.point, 0, 0, 0);
    // Each of the n - 1 gaps has gained one key: 7 become 13.
    n = 2 * n - 1;
    A *= sharpness;
  }
  // Copied out because the spline is cleared before the smoothed points go back in.
  std::vector<comms::cVec3> points(static_cast<size_t>(n));
  std::vector<float> times(static_cast<size_t>(n));
  for (int32_t l = 0; l < n; ++l) {
    points[size_t(l)] = spline.values[l];
    times[size_t(l)] = spline.times[l];
  }
  // The weights 1, 0.05 and 0.05 are divided by their sum 1.1, so a straight, evenly spaced run is
  // kept while a spike shrinks: 11 between two zeros becomes 10. Points change in place, so each
  // one sees its already smoothed predecessor. The two ends are never moved, and the key times
  // stay as they were.
  for (int smoothing = 0; smoothing < 20; ++smoothing)
    for (int32_t l = 1; l + 1 < n; ++l)
      points[size_t(l)] = (points[size_t(l)] + (points[size_t(l - 1)] + points[size_t(l + 1)]) * 0.05f) * (1 / 1.1f);
  spline.Clear();
  for (int32_t l = 0; l < n; ++l) spline.AddKeyTCB(times[size_t(l)], points[size_t(l)], 0, 0, 0);
}

// Makes a level and everything below it ready for building; null is accepted. Seeds that already
// have a value are kept. A new float parameter has to be added to the table below, or a value that
// is not finite stays in it.
void CompleteTreeLevel(OneTreeBranch* level) {
  if (!level) return;
  // From here on a Reset of this level draws real seeds.
  level->ComparisonLevel = false;
  for (int i = 0; i < 6; ++i)
    if (*level->Seeds(i) == OneTreeBranch::kNoSeed) *level->Seeds(i) = RandomInt();
  // A file's "nan" or "inf" reads as a number, from which no branch or leaf could be built (the whole tree
  // would vanish, and every file written from it would hold the same): such a parameter takes its default.
  static constexpr std::pair<float OneTreeBranch::*, const char*> kFloats[] = {
      {&OneTreeBranch::NoiseDegree, "NoiseDegree"},
      {&OneTreeBranch::NoiseSharpness, "NoiseSharpness"},
      {&OneTreeBranch::NoiseFrequency, "NoiseFrequency"},
      {&OneTreeBranch::GravityFactor, "GravityFactor"},
      {&OneTreeBranch::StartAngleToParent, "StartAngleToParent"},
      {&OneTreeBranch::FinalangleToParent, "FinalangleToParent"},
      {&OneTreeBranch::MinProportion, "MinProportion"},
      {&OneTreeBranch::MaxProportion, "MaxProportion"},
      {&OneTreeBranch::RelativeRootLength, "RelativeRootLength"},
      {&OneTreeBranch::BranchToRootRelativeSize, "BranchToRootRelativeSize"},
      {&OneTreeBranch::RootRadiusRelativeToParent, "RootRadiusRelativeToParent"},
      {&OneTreeBranch::DividingStartPosition, "DividingStartPosition"},
      {&OneTreeBranch::DividingEndPosition, "DividingEndPosition"},
      {&OneTreeBranch::CurvingThresholdForSimplification, "CurvingThresholdForSimplification"},
      {&OneTreeBranch::RootCurvatureAmplitude, "RootCurvatureAmplitude"},
      {&OneTreeBranch::RootCurvatureFrequency, "RootCurvatureFrequency"},
      {&OneTreeBranch::MinDistanceToExistingBillboards, "MinDistanceToExistingBillboards"},
      {&OneTreeBranch::BillboardMinSize, "BillboardMinSize"},
      {&OneTreeBranch::BillboardMaxSize, "BillboardMaxSize"},
      {&OneTreeBranch::BillboardScale, "BillboardScale"},
  };
  // Built as a comparison level, so it supplies Reset's defaults without using up random numbers.
  const OneTreeBranch defaults(true);
  for (const auto& [member, name] : kFloats)
    if (!std::isfinite(level->*member)) {
      Logger::Warning("Tree parameter %s is no finite number (%f): its default %g is used", name,
                      double(level->*member), double(defaults.*member));
      level->*member = defaults.*member;
    }
  // Children follow their parent, so seeds are drawn from the root level downwards.
  for (int32_t i = 0; i < level->SubBranches.GetAmount(); ++i) CompleteTreeLevel(level->SubBranches[i]);
}
