// A branch described by functions (axis point and radius along t, 0 at the base, 1 at the tip), sampled
// densely and then simplified to a few keys: the keys the tube mesh is built from and that the tree builder
// uses to place sub-branches and to cull geometry inside a parent.
//
// ParametricBranch: a straight axis along Z (t * length) with the radius 1 - t.
// ParametricBranchWithStartAngle: the branch placed in the tree: it leaves its base point along
//   StartDirection, turns into its own axis over about StartCurveLength, and bends towards +Z (Gravity > 0)
//   or -Z more and more towards the tip; Transform holds its frame (rotation and, in row 3, the base point).
//
// Radii of keys are relative to RadiusScale (world units); t runs 0..1 along Length (world units).
#pragma once
#include <cstdint>

#include "ClassEngine/DynArray.h"
#include "math/Matrix4D.h"
#include "math/Vector3D.h"

struct BranchKey {
  float t = 0;
  Vector3D position;
  float radius = 0;
};

class ParametricBranch {
 public:
  virtual ~ParametricBranch() = default;

  DynArray<BranchKey, 15> Keys;
  float RadiusScale = 0;
  float Length = 0;
  int32_t TubeSides = 0;
  int32_t KeyCount = 0;

  virtual Vector3D AxisPoint(float t, float length);
  // angleFraction is the position around the circumference, 0..1.
  virtual float Radius(float t, float angleFraction, float length);
  virtual void PrepareAxis(float length);
  virtual Vector3D PositionAt(float t);
  // An upper bound of |Radius(t, 0, length)| over t in 0..1 (1 for the base class's 1 - t).
  virtual float RadiusBound() { return 1; }

  // Samples samples + 1 keys (0 samples count as 1), closes the tip (last radius 0), then removes the least
  // bent interior key while the bend (1 - cos of the angle between neighbouring segments, or four times that
  // of the radius profile) stays below 1 - cos(thresholdRadians); the pass that stops the loop has removed
  // one key that was not below it. The end keys are never removed.
  void Build(float thresholdRadians, int32_t samples, float length, float radius, int32_t sides);
  // The distance of the point from the polyline of the keys and the t of its nearest point there
  // (1e20 and t 0 with fewer than two keys).
  float ClosestParameter(const Vector3D& point, float& t);
  // The point lies within 0.98 of the radius (taken at angle fraction 0) around the polyline of the keys.
  bool ContainsPoint(const Vector3D& point);
};

class ParametricBranchWithStartAngle : public ParametricBranch {
 public:
  int32_t LOD = 0;
  int32_t Depth = 0;
  float StartCurveLength = 0;
  Vector3D StartDirection;
  Matrix4D Transform = Matrix4D::identity;
  float Gravity = 0;

  Vector3D AxisPoint(float t, float length) override;
  // The branch's own axis in its local frame before placement: a fractal wobble along X.
  virtual Vector3D LocalAxisPoint(float t, float length);
};
