/*
 * Stores keys in parallel lists ordered by time and evaluates them either as steps or as a smooth
 * curve. Adding a key finds its place with FindSegment and inserts at that one index in the lists
 * concerned, then sets dirty. EvalTCB is where dirty is acted on: it has ComputeTangents rebuild
 * the prepared keys, then blends the two keys around the time. The cached index only speeds up the
 * search and is checked against the current times before use.
 */
#include "comms/cSpline.h"

#include "comms/cSplineSegment.h"
#include "math/ScalarColor.h"

namespace comms {

// ---- cSpline ----

template <class T>
void cSpline<T>::Clear() {
  times.Free();
  values.Free();
  lastIndex = -1;
  closed = false;
  period = 0;
  dirty = true;
}

template <class T>
void cSpline<T>::Assign(const cSpline& other) {
  if (&other == this) return;
  times = other.times;
  values = other.values;
  closed = other.closed;
  period = other.period;
  lastIndex = -1;
  dirty = true;
}

template <class T>
int cSpline<T>::FindSegment(float x) {
  return cSplineFindSegment(times, lastIndex, x);
}

// With keys at 0, 1 and 2, a new key at 1 gets index 1 and pushes the old one to 2. The cached
// index may stay as it is, because the next search tests it against the times.
template <class T>
int cSpline<T>::AddKey(float time, const T& value) {
  const int i = FindSegment(time);
  times.Insert(i, time);
  values.Insert(i, value);
  dirty = true;
  return i;
}

template <class T>
void cSpline<T>::RemoveKey(int index) {
  times.RemoveAt(index);
  values.RemoveAt(index);
  dirty = true;
}

template <class T>
T cSpline<T>::GetValue(float time) {
  const int n = values.Count();
  if (n == 0 || times.Count() != n) return T{};
  const int i = FindSegment(time);
  // With keys at 0, 1 and 2, time 1.5 finds index 2 and answers the value of the key at 2. Past
  // the last key the index equals n and is pulled back to n - 1.
  return values[i < n ? i : n - 1];
}

template <class T>
T cSpline<T>::GetDerivative(float) {
  return T{};
}

template <class T>
T cSpline<T>::GetDerivative2(float time) {
  return GetDerivative(time);
}

// ---- cSplineTCB ----

template <class T>
void cSplineTCB<T>::Clear() {
  this->times.Free();
  this->values.Free();
  tensions.Free();
  continuities.Free();
  biases.Free();
  this->lastIndex = -1;
  this->closed = false;
  this->period = 0;
  // The prepared keys are still there, so this flag is what makes the next EvalTCB drop them.
  this->dirty = true;
}

template <class T>
void cSplineTCB<T>::RemoveKey(int index) {
  this->times.RemoveAt(index);
  this->values.RemoveAt(index);
  tensions.RemoveAt(index);
  continuities.RemoveAt(index);
  biases.RemoveAt(index);
  this->dirty = true;
}

template <class T>
void cSplineTCB<T>::AssignTCB(const cSplineTCB& other) {
  if (&other == this) return;
  this->times = other.times;
  this->values = other.values;
  tensions = other.tensions;
  continuities = other.continuities;
  biases = other.biases;
  this->closed = other.closed;
  this->period = other.period;
  this->lastIndex = -1;
  // The prepared keys are not copied; the flag has them rebuilt here from the copied lists.
  this->dirty = true;
}

template <class T>
int cSplineTCB<T>::AddKeyTCB(float time, const T& value, float tension, float continuity, float bias) {
  // One index serves all five lists, so entry i of each describes the same key.
  const int i = this->FindSegment(time);
  this->times.Insert(i, time);
  this->values.Insert(i, value);
  tensions.Insert(i, tension);
  continuities.Insert(i, continuity);
  biases.Insert(i, bias);
  this->dirty = true;
  return i;
}

template <class T>
void cSplineTCB<T>::FreeKeys() {
  keys.Free();
  biases.Free();
  continuities.Free();
  tensions.Free();
  this->values.Free();
  this->times.Free();
}

template <class T>
void cSplineTCB<T>::ComputeTangents() {
  keys.Free();
  const int n = this->times.Count();
  // The five lists move together; lists of different lengths (only possible through the inherited AddKey,
  // which touches times and values alone) are read as far as all of them reach.
  int m = n;
  if (this->values.Count() < m) m = this->values.Count();
  if (tensions.Count() < m) m = tensions.Count();
  if (continuities.Count() < m) m = continuities.Count();
  if (biases.Count() < m) m = biases.Count();
  if (m == 0) return;
  for (int i = 0; i < m; ++i) {
    TCBSegmentKey<T> k;
    k.time = this->times[i];
    k.value = this->values[i];
    k.tension = tensions[i];
    k.continuity = continuities[i];
    k.bias = biases[i];
    keys.Add(k);
  }
  // A closed curve needs two keys to wrap.
  if (this->closed && m >= 2) {
    // Copies are taken before the list is changed, since Insert shifts the indices. The period is
    // the time at which the first key comes round again: with keys at 0, 1, 3 and period 4, the
    // last key is repeated at -1, the first at 4 and the second at 5.
    TCBSegmentKey<T> first = keys[0], second = keys[1], last = keys[m - 1];
    last.time = first.time - (this->period - last.time);
    const float secondTime = second.time - first.time + this->period;
    first.time = this->period;
    second.time = secondTime;
    keys.Insert(0, last);
    keys.Add(first);
    keys.Add(second);
  }
  const int count = keys.Count();
  if (count == 1) return;
  // Two keys make a straight line: both tangents are the difference of the values, whatever the
  // tension, continuity and bias.
  if (count == 2) {
    keys[0].outgoing = keys[1].value - keys[0].value;
    keys[1].incoming = keys[0].outgoing;
    return;
  }
  for (int i = 0; i < count; ++i) {
    const int a = i > 0 ? i - 1 : 0, b = i + 1 < count ? i + 1 : count - 1;
    TCBSegmentKey<T>& k = keys[i];
    const float Tn = k.tension, C = k.continuity, B = k.bias;
    if (a < i && i < b) {
      KochanekBartelsTangents(keys[a].value, k.value, keys[b].value, Tn, C, B, k.incoming, k.outgoing);
      // Keys of equal times leave no span to share: the tangents then vanish rather than become NaN.
      const float span = keys[b].time - keys[a].time;
      // The shares of the span also supply the 1/2 that KochanekBartelsTangents leaves out: evenly
      // spaced keys give 0.5 each, while keys at 0, 1 and 4 give 1/4 incoming and 3/4 outgoing.
      k.incoming *= span > 0 ? (k.time - keys[a].time) / span : 0.0f;
      k.outgoing *= span > 0 ? (keys[b].time - k.time) / span : 0.0f;
    } else if (a == i) {
      // An end key has one neighbour, so only the tangent facing it is filled; with all three
      // parameters 0 it is the plain difference.
      k.outgoing = (keys[b].value - k.value) * ((1 - Tn) * (1 - C) * (1 - B));
    } else {
      k.incoming = (k.value - keys[a].value) * ((1 - Tn) * (1 - C) * (1 + B));
    }
  }
}

template <class T>
T cSplineTCB<T>::EvalTCB(float time) {
  if (this->dirty) {
    ComputeTangents();
    this->dirty = false;
  }
  const int count = keys.Count();
  if (count == 0 || this->times.Count() == 0 || this->values.Count() == 0) return T{};
  // This tests the first real key, so the copy in front of a closed curve shapes tangents but its
  // own segment is not evaluated.
  if (time <= this->times[0]) return this->values[0];
  if (time >= keys[count - 1].time) return keys[count - 1].value;
  const int k = FindFloatKey(time, &keys.items[0].time, count, sizeof(TCBSegmentKey<T>));
  if (k < count && keys[k].time == time) return keys[k].value;
  if (k <= 0 || k >= count) return keys[k <= 0 ? 0 : count - 1].value;
  const TCBSegmentKey<T>& p = keys[k - 1];
  const TCBSegmentKey<T>& q = keys[k];
  // Time 1.5 between keys at 1 and 3 gives u = 0.25.
  float u = q.time > p.time ? (time - p.time) / (q.time - p.time) : 1.0f;
  if (u < 0) u = 0;
  if (u > 1) u = 1;
  return BezierSegmentOf<T>::FromHermite(p.value, p.outgoing, q.value, q.incoming).Eval(u);
}

// The member definitions live in this file and the header declares these instances extern, so
// another value type needs its own pair of lines here and in the header.
template class cSpline<cVec3>;
template class cSplineTCB<cVec3>;
template class cSpline<cVector<float, 5>>;
template class cSplineTCB<cVector<float, 5>>;

}  // namespace comms
