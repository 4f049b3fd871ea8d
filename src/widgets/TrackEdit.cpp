// Track editors of TrackEdit.h.
#include "widgets/TrackEdit.h"

#include <cmath>

#include "engine/kClassRegistry.h"
#include "math/Matrix3D.h"
#include "math/ScalarColor.h"
#include "math/rsDraw.h"
#include "platform/win/KeyState.h"
#include "widgets/NumericEdit.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr int kDeleteKey = 46;

// The high bit of a key state marks a key that is down and makes the value negative; the toggle
// bit alone leaves it positive.
bool Held(int vk) { return platform::GetKeyState(vk) < 0; }

// The time range of a curve's keys; a single time shows over [t, t + 1000].
void TimeRange(const std::vector<float>& times, float lastTime, float* tmin, float* tmax) {
  *tmin = FirstKeyTime(times);
  *tmax = lastTime;
  // Without the widening, a single key would give the chart a time axis of zero length. One key at
  // 500 shows 500 to 1500.
  if (*tmax - *tmin == 0) *tmax = *tmin + 1000;
}

// ChartToScreen rewrites its arguments in place, so t and v are taken by value and hold pixels
// afterwards.
void MarkKey(const Chart& chart, float t, float v, uint32_t colour) {
  chart.ChartToScreen(t, v);
  rsFrame(Rct{t - 1, v - 1, 4, 4}, chart.PosZ, colour);
}

// Refines the result of FindKey, the key at or before t, to the nearer of that key and its
// successor. With times 0, 100, 200 and t = 70, found is 0; 70 > 30 moves it to 1. An input of -1
// is passed on, so the callers decide what a time before the first key means.
int NearestIndex(const std::vector<float>& times, int found, float t) {
  const int count = static_cast<int>(times.size());
  if (found == -1 || count == 0) return -1;
  // The bound is tested first because the last key has no successor to compare with.
  if (found < count - 1 && t - times[static_cast<size_t>(found)] > times[static_cast<size_t>(found) + 1] - t) {
    ++found;
  }
  return found;
}

}  // namespace

float FirstKeyTime(const std::vector<float>& times) { return times.empty() ? 0.0f : times.front(); }

// The pointer leads into the curve's own Values, so use it before keys are added or removed.
float* NearestKeyValue(FloatCurve& curve, float t) {
  const int i = NearestIndex(curve.Times, curve.FindKey(t), t);
  return i < 0 ? nullptr : &curve.Values[static_cast<size_t>(i)];
}

ColorF* NearestKeyColor(ColorCurve& curve, float t) {
  const int i = NearestIndex(curve.Times, curve.FindKey(t), t);
  return i < 0 ? nullptr : &curve.Values[static_cast<size_t>(i)];
}

void AddColorKey(ColorCurve& curve, float t, const ColorF& colour) {
  // AddKey keeps the times sorted: a key before the first goes first rather than after the last.
  curve.AddKey(t, colour);
}

// Times and Values are parallel arrays, so both lose the same index. An index out of range,
// including the -1 of NearestIndex, changes nothing.
void DeleteColorKey(ColorCurve& curve, int i) {
  if (i < 0 || i >= static_cast<int>(curve.Times.size())) return;
  curve.Times.erase(curve.Times.begin() + i);
  curve.Values.erase(curve.Values.begin() + i);
}

// --- FloatTrackEdit ---

FloatTrackEdit::FloatTrackEdit() { SetName("FloatTrackEdit"); }

void FloatTrackEdit::Render() {
  if (!curve) return;
  float vmin = curve->GetMinValue(), vmax = curve->GetMaxValue();
  // A flat curve would leave the value axis without height, so a small span is widened around its
  // middle. With the default span of 2, a constant 5 is shown from 4 to 6.
  if (vmax - vmin < minValueSpan) {
    const float m = (vmin + vmax) / 2;
    vmin = m - minValueSpan / 2;
    vmax = m + minValueSpan / 2;
  }
  float tmin, tmax;
  TimeRange(curve->Times, curve->GetLastKeyTime(), &tmin, &tmax);
  SetRange(tmin, vmin, tmax, vmax);
  KeyframeChart::Render();
  PlotFunction([this](float t) { return curve->Eval(t); }, curveColor);
  for (size_t i = 0; i < curve->Times.size(); ++i) MarkKey(*this, curve->Times[i], curve->Values[i], KeyframesColor);
  rsFlushLines2D(true);
}

// Edits the curve at the cursor's chart position, not at the click arguments. Holding Alt leaves
// the curve alone. Every path returns false, even after a change.
bool FloatTrackEdit::OnClick(int, int) {
  if (GetFlag(NODE_INVISIBLE) || Held(VK_MENU)) return false;
  if (!curve || !InRange(CursorTime, CursorValue)) return false;
  if (Held(VK_CONTROL)) {
    // With the cursor before the first key there is no nearest key; the Ctrl click then does
    // nothing rather than adding one.
    if (float* v = NearestKeyValue(*curve, CursorTime)) *v = CursorValue;
    return false;
  }
  curve->AddKey(CursorTime, CursorValue);
  return false;
}

// --- QuatTrackEdit ---

QuatTrackEdit::QuatTrackEdit() {
  SetName("QuatTrackEdit");
  lineShader = AddShader("lines3D_blend");
}

void QuatTrackEdit::Render() {
  if (!curve) return;
  // Mode 0 plots angles in radians, hence an axis from -pi to pi; the components of a unit
  // quaternion stay within -1 and 1.
  const float range = mode == 0 ? kPi : 1.0f;
  if (lineShader) lineShader->Render();
  float tmin, tmax;
  TimeRange(curve->Times, curve->GetLastKeyTime(), &tmin, &tmax);
  SetRange(tmin, -range, tmax, range);
  KeyframeChart::Render();
  auto euler = [](const Quaternion& q) { return Matrix3D(q).EulerXYZ(); };
  if (mode == 0) {
    PlotFunction([&](float t) { return euler(curve->Eval(t)).x; }, componentColor[0]);
    PlotFunction([&](float t) { return euler(curve->Eval(t)).y; }, componentColor[1]);
    PlotFunction([&](float t) { return euler(curve->Eval(t)).z; }, componentColor[2]);
    for (size_t i = 0; i < curve->Times.size(); ++i) {
      // These markers convert the stored key values, while the branch below evaluates the curve at
      // each key time.
      const Vector3D e = euler(curve->Values[i]);
      for (float a : {e.x, e.y, e.z}) MarkKey(*this, curve->Times[i], a, keyMarkerColor);
    }
  } else {
    PlotFunction([&](float t) { return curve->Eval(t).x; }, componentColor[0]);
    PlotFunction([&](float t) { return curve->Eval(t).y; }, componentColor[1]);
    PlotFunction([&](float t) { return curve->Eval(t).z; }, componentColor[2]);
    PlotFunction([&](float t) { return curve->Eval(t).s; }, componentColor[3]);
    for (float t : curve->Times) {
      const Quaternion q = curve->Eval(t);
      for (float c : {q.x, q.y, q.z, q.s}) MarkKey(*this, t, c, keyMarkerColor);
    }
  }
  rsFlushLines2D(true);
}

// --- ColorTrackEdit ---

ColorTrackEdit::ColorTrackEdit() {
  SetName("ColorTrackEdit");
  HorzBorder = 50;
  VertBorder = 30;
}

void ColorTrackEdit::Render() {
  if (!curve) return;
  float tmin, tmax;
  TimeRange(curve->Times, curve->GetLastKeyTime(), &tmin, &tmax);
  SetRange(tmin, 0, tmax, 1);
  // With the borders set in the constructor and the default height of 10, the strip starts at PosY
  // + 30 - 10 - 3 = PosY + 17 and ends 3 pixels above the VertBorder line.
  stripTop = PosY + static_cast<float>(VertBorder) - stripHeight - 3;
  KeyframeChart::Render();
  PlotFunction([&](float t) { return curve->Eval(t).a; }, componentColor[0]);
  PlotFunction([&](float t) { return curve->Eval(t).r; }, componentColor[1]);
  PlotFunction([&](float t) { return curve->Eval(t).g; }, componentColor[2]);
  PlotFunction([&](float t) { return curve->Eval(t).b; }, componentColor[3]);
  // Only the horizontal result is wanted; v exists because ChartToScreen converts both coordinates
  // in place.
  auto screenX = [this](float t) {
    float v = MinValue;
    ChartToScreen(t, v);
    return t;
  };
  float xPrev = 0;
  for (size_t i = 0; i < curve->Times.size(); ++i) {
    const float t = curve->Times[i];
    const ColorF& c = curve->Values[i];
    for (float v : {c.a, c.r, c.g, c.b}) MarkKey(*this, t, v, keyMarkerColor);
    const float x = screenX(t);
    // Each strip segment joins a key to the one before it, so n keys give n - 1 segments and a
    // single key gives none.
    if (i > 0) {
      const ColorF& p = curve->Values[i - 1];
      const uint32_t c0 = PackColorARGB(p.a, p.r, p.g, p.b), c1 = PackColorARGB(c.a, c.r, c.g, c.b);
      rsRect(Rct{xPrev, stripTop, x - xPrev, stripHeight}, PosZ, c0, c1, c0, c1);
    }
    xPrev = x;
  }
  // The frame spans the displayed time range, so it is drawn even when there are no segments
  // inside it.
  rsFrame(Rct{screenX(tmin), stripTop, screenX(tmax) - screenX(tmin), stripHeight}, PosZ, 0x77AAAACC);
  rsFlushLines2D(true);
  rsFlushPoly2D(true);
}

bool ColorTrackEdit::OnClick(int x, int y) {
  if (GetFlag(NODE_INVISIBLE) || Held(VK_MENU)) return false;
  if (!curve || !InRange(CursorTime, CursorValue)) return false;
  float t = static_cast<float>(x), v = static_cast<float>(y);
  ScreenToChart(t, v);
  // Digits 1 to 4 stand for a, r, g and b, in the order of the channel array. The lowest held
  // digit wins, and a held digit keeps the dialog closed even when no key was found to edit.
  for (int k = 0; k < 4; ++k) {
    if (!Held('1' + k)) continue;
    if (ColorF* c = NearestKeyColor(*curve, CursorTime)) {
      float* channel[4] = {&c->a, &c->r, &c->g, &c->b};
      *channel[k] = CursorValue;
    }
    return false;
  }
  uint32_t chosen = 0;
  // The clicked height proposes the starting grey: v = 0.5 offers half intensity in every channel.
  // An unset callback or a false answer from the dialog adds no key.
  if (ColorBoxDialog && ColorBoxDialog(PackColorARGB(v, v, v, v), &chosen)) {
    AddColorKey(*curve, t, ColorF(0xFF000000u | chosen));  // the dialog's colours are opaque
  }
  return false;
}

bool ColorTrackEdit::OnKey(int key, int) {
  if (key != kDeleteKey || !curve) return false;
  // The key nearest the cursor, not always the first one.
  const int i = NearestIndex(curve->Times, curve->FindKey(CursorTime), CursorTime);
  // An index of -1 with keys present means the cursor is before the first key, which is then the
  // nearest: with keys at 100 and 200 and the cursor at 40, key 0 goes. On an empty curve -1 stays
  // and DeleteColorKey ignores it.
  DeleteColorKey(*curve, i < 0 && !curve->Times.empty() ? 0 : i);
  return false;
}

void RegisterChartClasses() {
  RegisterHudClasses();
  RegisterSClass<Chart>("Chart");
  RegisterSClass<KeyframeChart>("KeyframeChart");
  RegisterSClass<FloatTrackEdit>("FloatTrackEdit");
  RegisterSClass<QuatTrackEdit>("QuatTrackEdit");
  RegisterSClass<ColorTrackEdit>("ColorTrackEdit");
}
