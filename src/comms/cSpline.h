// Keyed splines over a value type T: cSpline<T> (keys of time and value, step evaluation) and cSplineTCB<T>
// (keys with tension, continuity and bias, smooth Kochanek-Bartels evaluation through cubic Bezier segments).
// The tree generator keys branch axes with cVec3 values; the curve tool keys five channels per control point
// with cVector<float, 5>. Both instances are compiled once, in cSpline.cpp.
//
// Times are kept ascending (AddKey inserts in order; a key of an existing key's time goes in front of it).
// Every change sets `dirty`; the smooth evaluation rebuilds its segment keys (ComputeTangents) on the next
// call after a change, so a caller may re-add all keys and then evaluate many times cheaply. Evaluation
// before the first key or after the last answers that key's value (no extrapolation); with no keys it
// answers the zero value. A closed spline (at least two keys) wraps with its period.
#pragma once
#include "comms/BezierSegment.h"
#include "comms/cList.h"

namespace comms {

// A key prepared for the smooth evaluation: the key with its incoming and outgoing tangents.
template <class T>
struct TCBSegmentKey {
  float time = 0;
  T value{};
  float tension = 0, continuity = 0, bias = 0;
  T incoming{}, outgoing{};
};

// The Kochanek-Bartels tangents at p between its neighbours, without their factor 1/2.
template <class T>
void KochanekBartelsTangents(const T& previous, const T& p, const T& next, float T_, float C, float B, T& incoming,
                             T& outgoing) {
  const T d0 = p - previous, d1 = next - p;
  incoming = d0 * ((1 - T_) * (1 - C) * (1 + B)) + d1 * ((1 - T_) * (1 + C) * (1 - B));
  outgoing = d0 * ((1 - T_) * (1 + C) * (1 + B)) + d1 * ((1 - T_) * (1 - C) * (1 - B));
}

template <class T>
class cSpline {
 public:
  cSpline() = default;
  virtual ~cSpline() = default;

  // Frees times and values; cached index -1, open, period 0, dirty.
  virtual void Clear();
  // Copies times, values, the closed flag and the period.
  virtual void Assign(const cSpline& other);
  // Inserts the key in time order; returns its index.
  virtual int AddKey(float time, const T& value);
  virtual void RemoveKey(int index);
  // Step evaluation: the value of the first key at or after the time (the last key's beyond it).
  virtual T GetValue(float time);
  // The zero value of T (the first value minus itself).
  virtual T GetDerivative(float time);
  virtual T GetDerivative2(float time);

  // The index of the first key whose time is at least x (the key count beyond the last); tries the cached
  // index and its successor before a binary search, and caches the result.
  int FindSegment(float x);
  int KeyCount() const { return times.Count(); }

  int lastIndex = -1;
  bool dirty = false;
  bool closed = false;
  float period = 0;
  cList<float> times{32};
  cList<T> values{32};
};

template <class T>
class cSplineTCB : public cSpline<T> {
 public:
  ~cSplineTCB() override { FreeKeys(); }

  // Frees the five key lists (the prepared keys stay until the next rebuild).
  void Clear() override;
  void RemoveKey(int index) override;
  // Copies the five key lists, the closed flag and the period.
  virtual void AssignTCB(const cSplineTCB& other);
  virtual int AddKeyTCB(float time, const T& value, float tension, float continuity, float bias);
  // The smooth value at the time.
  virtual T EvalTCB(float time);

  // Rebuilds the prepared keys from the key lists and fills their tangents (wrap copies for a closed spline).
  void ComputeTangents();
  // Releases the prepared keys, bias, continuity, tension, values and times, in this order.
  void FreeKeys();

  cList<float> tensions{32};
  cList<float> continuities{32};
  cList<float> biases{32};
  cList<TCBSegmentKey<T>> keys{32};
};

extern template class cSpline<cVec3>;
extern template class cSplineTCB<cVec3>;
extern template class cSpline<cVector<float, 5>>;
extern template class cSplineTCB<cVector<float, 5>>;

}  // namespace comms
