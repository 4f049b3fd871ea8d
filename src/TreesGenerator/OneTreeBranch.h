// One branch level of a generated tree: its user-editable parameters (a reflected class, one member per
// parameter, shown one row per member in the generator's parameter panel and saved in tree files) and the
// geometry of the branch being built from it (the second base and the axis spline). The tree builder builds
// every branch of a level from the same object in turn, overwriting its geometry fields each time.
//
// Member table (registration order = member index = panel row order; every member with the mask -1):
//    0 Enabled  1 Sides  2 BarkTexture (static)  3 CurvingThresholdForSimplification  4 NoiseDegree
//    5 NoiseSharpness  6 NoiseFrequency  7 ShapeSeed  8 D  9 RootCurvatureAmplitude  10 RootCurvatureFrequency
//   11 RootCurvatureSeed  12 D  13 MinProportion  14 MaxProportion  15 RelativeRootLength
//   16 BranchToRootRelativeSize  17 RootRadiusRelativeToParent  18 ProportionSeed  19 D  20 GravityFactor
//   21 StartAngleToParent  22 FinalangleToParent  23 InversedAlignmentToParent  24 AngleSeed  25 D
//   26 DividingStartPosition  27 DividingEndPosition  28 MinBranchesOnEachDivision  29 MaxBranchesOnEachDivision
//   30 MinDivisions  31 MaxDivisions  32 DividingSeed  33 D  34 EnableBillboards  35 DisableBranchGeometry
//   36 MinDistanceToExistingBillboards  37 BillboardTextureID (static)  38 NPictPerBillboardX
//   39 NPictPerBillboardY  40 BillboardColor  41 BillboardMinSize  42 BillboardMaxSize  43 BillboardScale
//   44 BillboardSeed  45 SubBranches (hidden from panels)
// Defaults and slider ranges are in kTreeBranchSliders (OneTreeBranch.cpp) and Reset.
//
// Seeds. A reset draws the six seeds from the engine's RandomInt (0..32767) in the order ShapeSeed,
// RootCurvatureSeed, AngleSeed, ProportionSeed, DividingSeed, BillboardSeed. The stored forms leave out
// members equal to those of a fresh level made by New; so that a seed is never left out (it would reload as
// another draw, another tree), the levels New makes are comparison levels whose seeds are kNoSeed, a value
// no drawn seed takes. Levels read from a file are made by New too: CompleteTreeLevel gives any seed still
// kNoSeed after the load a real draw and makes the level an ordinary one.
//
// Tree paths: the main branch is element 0 of the tree set's Branches; its SubBranches element 0 is level 1
// and element 1 the roots level; level n + 1 is element 0 of level n's SubBranches.
#pragma once
#include <cstdint>

#include "comms/cSpline.h"
#include "ClassEngine/ClassArray.h"
#include "ClassEngine/ValueTypes.h"
#include "TreesGenerator/ParametricBranch.h"

class OneTreeBranch : public BaseClass, public ParametricBranchWithStartAngle {
 public:
  static constexpr int32_t kNoSeed = INT32_MIN;

  OneTreeBranch() : OneTreeBranch(false) {}
  // A comparison level (kNoSeed seeds, nothing drawn) when `comparison` is set.
  explicit OneTreeBranch(bool comparison);
  ~OneTreeBranch() override;
  OneTreeBranch(const OneTreeBranch&) = delete;
  OneTreeBranch& operator=(const OneTreeBranch&) = delete;

  comms::cSplineTCB<comms::cVec3> AxisSpline;
  ClonesArray<OneTreeBranch> SubBranches;
  Delimiter D;

  bool Enabled = true;
  int32_t Sides = 8;
  float NoiseDegree = 0.8f, NoiseSharpness = 0.3f, NoiseFrequency = 5.0f;
  int32_t ShapeSeed = 0;
  float GravityFactor = 0, StartAngleToParent = 0.2f, FinalangleToParent = 0.35f;
  bool InversedAlignmentToParent = false;
  int32_t AngleSeed = 0;
  float MinProportion = 8, MaxProportion = 10, RelativeRootLength = 0.3f, BranchToRootRelativeSize = 0.6f,
        RootRadiusRelativeToParent = 0.9f;
  int32_t ProportionSeed = 0;
  float DividingStartPosition = 0.4f, DividingEndPosition = 0.995f;
  int32_t MinBranchesOnEachDivision = 1, MaxBranchesOnEachDivision = 2, MinDivisions = 3, MaxDivisions = 5;
  int32_t DividingSeed = 0;
  float CurvingThresholdForSimplification = 10, RootCurvatureAmplitude = 0, RootCurvatureFrequency = 3;
  int32_t RootCurvatureSeed = 0;
  bool EnableBillboards = false, DisableBranchGeometry = false;
  float MinDistanceToExistingBillboards = 0;
  int32_t NPictPerBillboardX = 2, NPictPerBillboardY = 2;
  uint32_t BillboardColor = 0x80808080;
  float BillboardMinSize = 10, BillboardMaxSize = 20, BillboardScale = 1;
  int32_t BillboardSeed = 0;

  // Class-wide texture ids of the render system (-1 none): the bark of every tube, the leaf atlas of every
  // billboard.
  static int32_t BarkTexture;
  static int32_t BillboardTextureID;

  // A level made by New (see the head comment); cleared by CompleteTreeLevel.
  bool ComparisonLevel = false;

  // --- Reflection ---
  const char* GetClassName() override { return "OneTreeBranch"; }
  BaseClass* New() override;
  ClassDescriptor* GetClassDescriptor() override;
  bool IsReflected() override { return true; }
  void Reset(void* data) override;
  void RegisterMembers() override;
  uint32_t GetMemberMask() override { return EnableBillboards ? 2u : 1u; }
  bool GetSaveFlag() override { return false; }

  // --- Geometry ---
  // 1 - (0.85 t)^2 tapering, with a flared, irregular root part over RelativeRootLength; 0 past t 0.9999.
  float Radius(float t, float angleFraction, float length) override;
  // Rebuilds the axis spline from NoiseDegree, NoiseSharpness, NoiseFrequency and a copy of ShapeSeed.
  void PrepareAxis(float length) override;
  // (1 - a^2) and m^2 are at most 1: |RootRadiusRelativeToParent| (|B| + |flare factor at angle 0| |1 - B|).
  float RadiusBound() override;
  Vector3D LocalAxisPoint(float t, float length) override;

  // The six seeds, in the order a reset draws them.
  int32_t* Seeds(int index);
};

// Builds a noisy axis from start to end (Algorithms of the axis: a first layer of `count` displaced keys, up
// to six refinement passes while the amplitude stays above 0.05, twenty smoothing passes). Draws from a copy
// of nothing: `seed` is advanced.
void BuildAxisSpline(comms::cSplineTCB<comms::cVec3>& spline, const comms::cVec3& start, const comms::cVec3& end,
                     float amplitude, float sharpness, int32_t count, int32_t seed);

// A loaded level made ordinary: seeds still kNoSeed get fresh draws and a parameter that is no finite number
// (a file's "nan" or "inf") its default, logged; then the same for its sub-levels.
void CompleteTreeLevel(OneTreeBranch* level);
