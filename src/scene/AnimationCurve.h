// Keyframe curves: key times ascending with one value per time, evaluated by linear (FloatCurve) or
// spherical (QuatCurve) interpolation, held at the end keys outside their range; an empty curve answers its
// Default. Times and Values always have the same count; AddKey keeps the times sorted and never merges
// keys. The track editors read and change Times and Values by index.
//
// Record (little-endian, packed): Default, u32 N, N times, u32 M, M values (a float is 4 bytes, a
// quaternion 16: x, y, z, w). Reading a record whose counts differ keeps the smaller count of both; a
// record cut short leaves the curve unchanged and answers false.
#pragma once
#include <cstdint>
#include <vector>

#include "math/Quaternion.h"
#include "math/rsDraw.h"

class InStream;
class OutStream;

// The index of the last key at or before t in a sorted array; an exact match answers that key; -1 before
// the first key (or for no keys).
int FindKeyIndex(float t, const float* times, int n);

template <class T>
class AnimationCurve {
 public:
  virtual ~AnimationCurve() = default;
  // The value of the key FindKey finds, not interpolated.
  virtual T Eval(float t) const {
    const int i = FindKey(t);
    if (Values.empty()) return Default;
    return Values[i < 0 ? 0 : static_cast<size_t>(i)];
  }
  virtual bool IsConstant(float) const { return false; }

  int FindKey(float t) const { return FindKeyIndex(t, Times.data(), static_cast<int>(Times.size())); }
  // Inserts the key after the last key at or before t (at the front before the first).
  void AddKey(float t, const T& v);
  float GetLastKeyTime() const { return Times.empty() ? 0.0f : Times.back(); }
  int GetNKeys() const { return static_cast<int>(Times.size()); }
  void Serialize(OutStream& out) const;
  bool Unserialize(InStream& in);

  std::vector<float> Times;
  std::vector<T> Values;
  T Default{};
};

class FloatCurve : public AnimationCurve<float> {
 public:
  FloatCurve() { Default = 0.0f; }
  float Eval(float t) const override;
  bool IsConstant(float tolerance) const override;
  // Smallest and largest value; Default without values.
  float GetMinValue() const;
  float GetMaxValue() const;
};

class QuatCurve : public AnimationCurve<Quaternion> {
 public:
  QuatCurve() { Default = Quaternion(0, 0, 0, 1); }
  Quaternion Eval(float t) const override;
  // On the squared length of each key's difference from the first.
  bool IsConstant(float tolerance) const override;
  // Negates every key whose dot product with its (already corrected) predecessor is negative.
  void MakeContinuous();
};

extern template class AnimationCurve<float>;
extern template class AnimationCurve<Quaternion>;
// Colour keys (a, r, g, b), evaluated as the key at or before the time.
extern template class AnimationCurve<ColorF>;
using ColorCurve = AnimationCurve<ColorF>;
