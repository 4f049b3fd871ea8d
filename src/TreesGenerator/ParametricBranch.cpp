/*
 * Turns a branch given as functions of t into a short polyline of keys and answers questions about
 * it. Build comes first: it lets PrepareAxis ready the axis, samples AxisPoint and Radius, then
 * thins the keys. PositionAt, ClosestParameter and ContainsPoint read the keys, scale and length
 * it stored, so they describe the last branch built.
 */
#include "TreesGenerator/ParametricBranch.h"

#include <cmath>

#include "TreesGenerator/TreeRandom.h"
#include "tool_framework/PenHit.h"

namespace {

Vector3D Normalized(Vector3D v) {
  v.normalize();
  return v;
}

// 1 minus the cosine of the turn at b: 0 for a straight run, 1 for a right angle, 2 for a full
// reversal.
float Bend(const Vector3D& a, const Vector3D& b, const Vector3D& c) {
  return 1 - Normalized(b - a).dot(Normalized(c - b));
}

}  // namespace

Vector3D ParametricBranch::AxisPoint(float t, float length) { return Vector3D(0, 0, t * length); }

float ParametricBranch::Radius(float t, float, float) { return 1 - t; }

void ParametricBranch::PrepareAxis(float) {}

// Interpolates linearly between the two keys around t. A t below the first key gives a negative f
// and so extends the first segment backwards.
Vector3D ParametricBranch::PositionAt(float t) {
  for (int32_t i = 1; i < KeyCount; ++i) {
    const BranchKey& b = Keys[i];
    if (t < b.t) {
      const BranchKey& a = Keys[i - 1];
      const float span = b.t - a.t;
      const float f = span != 0 ? (t - a.t) / span : 0;
      return a.position + (b.position - a.position) * f;
    }
  }
  // At or past the last key the tip: a sub-branch placed there keeps the branch's direction.
  if (KeyCount > 0) return Keys[KeyCount - 1].position;
  return Vector3D();
}

void ParametricBranch::Build(float thresholdRadians, int32_t samples, float length, float radius, int32_t sides) {
  Keys.Free();
  if (samples <= 0) samples = 1;
  PrepareAxis(length);
  for (int32_t i = 0; i <= samples; ++i) {
    BranchKey key;
    key.t = float(i) / float(samples);
    key.position = AxisPoint(key.t, length);
    key.radius = Radius(key.t, 0, length);
    Keys.Add(key);
  }
  KeyCount = Keys.GetAmount();
  RadiusScale = radius;
  Length = length;
  TubeSides = sides;
  Keys[KeyCount - 1].radius = 0;

  const float threshold = 1 - std::cos(thresholdRadians);
  float best;
  do {
    // Higher than any bend can be, so with no interior key left the loop ends.
    best = 1000;
    int32_t bestIndex = -1;
    for (int32_t j = 1; j + 1 < KeyCount; ++j) {
      const BranchKey &a = Keys[j - 1], &b = Keys[j], &c = Keys[j + 1];
      const float axisBend = Bend(a.position, b.position, c.position);
      // The radius profile as a curve in a plane, length against radius, so a key is also kept
      // where the thickness changes suddenly on a straight axis.
      const Vector3D qa(a.t * Length, a.radius * radius, 0), qb(b.t * Length, b.radius * radius, 0),
          qc(c.t * Length, c.radius * radius, 0);
      const float profileBend = 4 * Bend(qa, qb, qc);
      const float bend = axisBend > profileBend ? axisBend : profileBend;
      if (bend < best) {
        best = bend;
        bestIndex = j;
      }
    }
    if (bestIndex != -1) {
      Keys.Del(bestIndex, 1);
      --KeyCount;
    }
  } while (threshold > best);
}

float ParametricBranch::ClosestParameter(const Vector3D& point, float& t) {
  float best = 1e20f;
  t = 0;
  for (int32_t i = 1; i < Keys.GetAmount(); ++i) {
    float f = 0;
    const float d = SegmentDistance(point, Keys[i - 1].position, Keys[i].position, f);
    if (d < best) {
      best = d;
      t = Keys[i - 1].t + (Keys[i].t - Keys[i - 1].t) * f;
    }
  }
  return best;
}

bool ParametricBranch::ContainsPoint(const Vector3D& point) {
  float t = 0;
  const float d = ClosestParameter(point, t);
  // The radius comes from Radius at the found t, not from the keys, so detail lost in thinning
  // still counts.
  return Radius(t, 0, Length) * RadiusScale * 0.98f > d;
}

Vector3D ParametricBranchWithStartAngle::AxisPoint(float t, float length) {
  if (t < 0) t = 0;
  // The 0.01 keeps the division defined when StartCurveLength is 0.
  const float x = t * length / (StartCurveLength + 0.01f);
  const float g = 1 - std::exp(-x);
  Vector3D p = LocalAxisPoint(t, length);
  Transform.transformVec(p);
  // Near the base g is small and g * g far smaller, so the start direction leads and the branch's
  // own axis takes over later: g 0.1 gives weights 0.1 and 0.01.
  p *= g * g;
  const Vector3D s = StartDirection * (g * StartCurveLength);
  const Vector3D o = Transform.getTranslation();
  Vector3D z(0, 0, 1);
  Transform.transformVec(z);
  // The pull grows with t * t, so the base stays in place. With z (1, 0, 0), Gravity 1 and length
  // 10 the tip moves by about (-2.9, 0, 7.1).
  const Vector3D w = (Normalized(z + Vector3D(0, 0, Gravity)) - z) * (length * t * t);
  return p + s + o + w;
}

Vector3D ParametricBranchWithStartAngle::LocalAxisPoint(float t, float length) {
  return Vector3D(FractalNoise1D(5 * t, 0.3f, 123) * length / 4, 0, t * length);
}
