// Keyframe curves of AnimationCurve.h.
#include "scene/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine_base/kStream.h"
#include "math/rsDraw.h"

// Index of the key at or before t, or -1 before the first key; times must ascend. For {0, 10, 20},
// t = 15 gives 1, t = 20 gives 2 and t = 25 gives 2.
int FindKeyIndex(float t, const float* times, int n) {
  if (!times || n <= 0) return -1;
  if (t <= times[0]) return t == times[0] ? 0 : -1;
  if (t > times[n - 1]) return n - 1;
  int lo = 0, hi = n - 1;
  // Holds times[lo] < t <= times[hi] throughout, which the two tests above establish. With equal
  // times the search therefore settles on the first of them.
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (t > times[mid]) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return t == times[hi] ? hi : lo;
}

template <class T>
void AnimationCurve<T>::AddKey(float t, const T& v) {
  // Inserts behind the key found, which keeps Times ascending and Values parallel to it. Adding 5
  // to {0, 10} finds key 0 and inserts at 1; adding -1 finds none and inserts at the front.
  const int i = Values.empty() ? -1 : FindKey(t);
  const int count = static_cast<int>(Times.size());
  size_t at;
  if (Values.empty() || i >= count - 1) {
    at = Times.size();
  } else if (i < 0) {
    at = 0;
  } else {
    at = static_cast<size_t>(i + 1);
  }
  Times.insert(Times.begin() + static_cast<ptrdiff_t>(at), t);
  Values.insert(Values.begin() + static_cast<ptrdiff_t>(at), v);
}

namespace {

void WriteValue(OutStream& out, float v) { out << v; }
void WriteValue(OutStream& out, const Quaternion& q) { out << q.x << q.y << q.z << q.s; }
// Alpha goes first; ReadValue for ColorF relies on this order.
void WriteValue(OutStream& out, const ColorF& c) { out << c.a << c.r << c.g << c.b; }
bool ReadValue(InStream& in, float& v) { return in.Read(&v, 4) == 4; }
bool ReadValue(InStream& in, ColorF& c) {
  float f[4];
  if (in.Read(f, sizeof f) != sizeof f) return false;
  c.a = f[0];
  c.r = f[1];
  c.g = f[2];
  c.b = f[3];
  return true;
}
bool ReadValue(InStream& in, Quaternion& q) {
  float f[4];
  if (in.Read(f, sizeof f) != sizeof f) return false;
  q = Quaternion(f[0], f[1], f[2], f[3]);
  return true;
}

// Reads a u32 count and that many elements one by one, so a hostile count costs only what the stream holds.
template <class T>
bool ReadArray(InStream& in, std::vector<T>& out) {
  uint32_t n = 0;
  if (in.Read(&n, 4) != 4) return false;
  out.clear();
  for (uint32_t i = 0; i < n; ++i) {
    T v{};
    if (!ReadValue(in, v)) return false;
    out.push_back(v);
  }
  return true;
}

}  // namespace

template <class T>
void AnimationCurve<T>::Serialize(OutStream& out) const {
  WriteValue(out, Default);
  // Times and values each carry their own count, so the reader handles them as two independent
  // arrays.
  out << static_cast<uint32_t>(Times.size());
  for (float t : Times) out << t;
  out << static_cast<uint32_t>(Values.size());
  for (const T& v : Values) WriteValue(out, v);
}

template <class T>
bool AnimationCurve<T>::Unserialize(InStream& in) {
  T def{};
  std::vector<float> times;
  std::vector<T> values;
  // Everything is read into locals and swapped in at the end, so a failed read leaves the curve
  // unchanged.
  if (!ReadValue(in, def) || !ReadArray(in, times) || !ReadArray(in, values)) return false;
  // Unequal arrays are cut to the shorter one: 5 times with 4 values leave 4 keys, so an index
  // into Times is valid in Values too.
  const size_t n = std::min(times.size(), values.size());
  times.resize(n);
  values.resize(n);
  Default = def;
  Times.swap(times);
  Values.swap(values);
  return true;
}

// The member templates are defined in this file, so a further element type needs its own line here
// to link.
template class AnimationCurve<float>;
template class AnimationCurve<Quaternion>;
template class AnimationCurve<ColorF>;

// Linear between keys and held at the first and last value outside them. Keys 0 -> 1 and 10 -> 3
// give 1 + 2 * 2.5 / 10 = 1.5 at t = 2.5.
float FloatCurve::Eval(float t) const {
  if (Values.empty()) return Default;
  const int i = FindKey(t);
  if (i < 0) return Values[0];
  if (static_cast<size_t>(i) + 1 >= Values.size()) return Values[static_cast<size_t>(i)];
  const float t0 = Times[static_cast<size_t>(i)], t1 = Times[static_cast<size_t>(i) + 1];
  const float va = Values[static_cast<size_t>(i)], vb = Values[static_cast<size_t>(i) + 1];
  // Returning on an exact hit gives the key's value without rounding, and keeps two keys at the
  // same time from reaching the division by zero.
  if (t == t0) return va;
  if (t == t1) return vb;
  return va + (vb - va) * (t - t0) / (t1 - t0);
}

// Each key is compared with the first, not with its neighbour, so a slow drift is noticed. A curve
// with one key or none is constant.
bool FloatCurve::IsConstant(float tolerance) const {
  for (size_t i = 1; i < Times.size(); ++i)
    if (std::fabs(Values[i] - Values[0]) > tolerance) return false;
  return true;
}

float FloatCurve::GetMinValue() const {
  return Values.empty() ? Default : *std::min_element(Values.begin(), Values.end());
}

float FloatCurve::GetMaxValue() const {
  return Values.empty() ? Default : *std::max_element(Values.begin(), Values.end());
}

namespace {

float Dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.s * b.s; }

// Along the shorter arc; nearly equal keys are blended linearly. Not renormalised.
Quaternion SlerpShortest(const Quaternion& q0, Quaternion q1, float s) {
  float d = Dot(q0, q1);
  // q and -q are the same rotation; negating one makes the blend take the shorter way.
  if (d < 0) {
    q1 = Quaternion(-q1.x, -q1.y, -q1.z, -q1.s);
    d = -d;
  }
  float w0 = 1.0f - s, w1 = s;
  // For nearly equal keys sinAngle approaches 0, so the linear weights stay. At 90 degrees between
  // the quaternions and s = 0.5, both weights become 0.7071.
  if (1.0f - d > 1e-6f) {
    const float angle = std::acos(std::min(d, 1.0f));
    const float sinAngle = std::sin(angle);
    w0 = std::sin((1.0f - s) * angle) / sinAngle;
    w1 = std::sin(s * angle) / sinAngle;
  }
  return Quaternion(w0 * q0.x + w1 * q1.x, w0 * q0.y + w1 * q1.y, w0 * q0.z + w1 * q1.z, w0 * q0.s + w1 * q1.s);
}

}  // namespace

Quaternion QuatCurve::Eval(float t) const {
  if (Values.empty()) return Default;
  const int i = FindKey(t);
  if (i < 0) return Values[0];
  if (static_cast<size_t>(i) + 1 >= Times.size()) return Values[static_cast<size_t>(i)];
  const float t0 = Times[static_cast<size_t>(i)], t1 = Times[static_cast<size_t>(i) + 1];
  const Quaternion& a = Values[static_cast<size_t>(i)];
  const Quaternion& b = Values[static_cast<size_t>(i) + 1];
  if (t == t0) return a;
  if (t == t1) return b;
  return SlerpShortest(a, b, (t - t0) / (t1 - t0));
}

bool QuatCurve::IsConstant(float tolerance) const {
  for (size_t i = 1; i < Times.size(); ++i) {
    const Quaternion& a = Values[i];
    const Quaternion& b = Values[0];
    const Quaternion d(a.x - b.x, a.y - b.y, a.z - b.z, a.s - b.s);
    // Dot(d, d) is the squared distance, so a tolerance of 0.01 allows a distance of 0.1.
    if (Dot(d, d) > tolerance) return false;
  }
  return true;
}

// Flips signs so that each key has a non-negative dot product with the one before. It must run in
// ascending order, as each key is compared with a predecessor already corrected; the rotations
// themselves do not change.
void QuatCurve::MakeContinuous() {
  for (size_t i = 1; i < Times.size(); ++i) {
    Quaternion& q = Values[i];
    if (Dot(Values[i - 1], q) < 0) q = Quaternion(-q.x, -q.y, -q.z, -q.s);
  }
}
