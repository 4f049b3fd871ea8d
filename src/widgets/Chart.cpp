// Charts of Chart.h. Screen points are in the HUD's pixels, y down; the value axis runs bottom to top.
#include "widgets/Chart.h"

#include <cmath>
#include <cstdio>

#include "math/IFontManager.h"
#include "math/TextOutput.h"
#include "math/rsDraw.h"
#include "scene/Animation.h"

namespace {

// The grid positions from min while <= max; one line at min when the step cannot advance.
template <class Fn>
void ForEachGridLine(float min, float max, int ticks, Fn fn) {
  // Zero ticks give an infinite or NaN step, a negative count a negative one; `!(step > 0)` also
  // catches NaN, which `step <= 0` would let through. A range of 0 to 1 with 4 ticks steps by 0.25
  // and yields five lines, both ends included.
  const float step = (max - min) / static_cast<float>(ticks);
  if (!(step > 0) || !std::isfinite(step)) {
    fn(min);
    return;
  }
  for (float v = min; v <= max; v += step) {
    fn(v);
    if (v + step == v) break;  // a step below the float spacing at v never advances
  }
}

void DrawLabel(int font, float x, float y, float z, uint32_t colour, const char* text) {
  if (ActiveFontManager) ActiveFontManager->DrawString(font, text, Vector3D(x, y, z), colour, 1);
}

float LabelWidth(int font, const char* text) {
  return ActiveFontManager ? static_cast<float>(ActiveFontManager->GetTextWidth(font, text, 1)) : 0.0f;
}

}  // namespace


Chart::Chart() { BgMdl = 0x22000000; }

void Chart::Expose(PropertyMap* map) {
  Dialog::Expose(map);
  map->SetClass("Chart", this);
  map->AddFloatField("MinTime", &MinTime);
  map->AddFloatField("MaxTime", &MaxTime);
  map->AddFloatField("MinValue", &MinValue);
  map->AddFloatField("MaxValue", &MaxValue);
  map->AddIntField("NumCurveSamples", &NumCurveSamples);
  map->AddIntField("HorzBorder", &HorzBorder);
  map->AddIntField("VertBorder", &VertBorder);
  map->AddIntField("VertGridTicks", &VertGridTicks);
  map->AddIntField("HorzGridTicks", &HorzGridTicks);
  map->AddULongField("GridLineColor", &GridLineColor, "DWORD");
  map->AddULongField("AxisLineColor", &AxisLineColor);
  map->AddULongField("AxisLabelColor", &AxisLabelColor);
}

// Both minima come before both maxima: SetRange(0, -1, 10, 1) shows times 0 to 10 and values -1 to
// 1. The order is not checked.
void Chart::SetRange(float minTime, float minValue, float maxTime, float maxValue) {
  MinTime = minTime;
  MinValue = minValue;
  MaxTime = maxTime;
  MaxValue = maxValue;
}

Rct Chart::PlotArea() const {
  const float hb = static_cast<float>(HorzBorder), vb = static_cast<float>(VertBorder);
  return Rct{PosX + hb, PosY + vb, Width - 2 * hb, Height - 2 * vb};
}

// Both arguments are overwritten even when the result is false, and DrawGrid places its labels
// without looking at the result. In a plot area at (130, 70) of 340 x 160 with both ranges 0 to 1,
// the point (0.5, 0.25) becomes (300, 190); the value is subtracted from MaxValue because y grows
// downwards.
bool Chart::ChartToScreen(float& t, float& v) const {
  const Rct p = PlotArea();
  t = (t - MinTime) * p.w / (MaxTime - MinTime) + p.x;
  v = (MaxValue - v) * p.h / (MaxValue - MinValue) + p.y;
  return p.x <= t && t <= p.x + p.w && p.y <= v && v <= p.y + p.h;
}

bool Chart::ScreenToChart(float& x, float& y) const {
  const Rct p = PlotArea();
  x = MinTime + (x - p.x) * (MaxTime - MinTime) / p.w;
  y = MaxValue - (y - p.y) * (MaxValue - MinValue) / p.h;
  return MinTime <= x && x <= MaxTime && MinValue <= y && y <= MaxValue;
}

bool Chart::MapSegment(float& t0, float& v0, float& t1, float& v1) const {
  // Both calls are made before the `&&`, which would otherwise skip the second and leave that end
  // in chart units.
  const bool a = ChartToScreen(t0, v0);
  const bool b = ChartToScreen(t1, v1);
  return a && b;
}

void Chart::DrawLine(float t0, float v0, float t1, float v1, uint32_t colour) {
  if (MapSegment(t0, v0, t1, v1)) rsLine(t0, v0, t1, v1, PosZ, colour, colour);
}

// Maps two points one pixel apart, so the plot area's offset cancels in the difference. A range of
// 1 over 340 pixels gives about 0.0029.
float Chart::PixelTime() const {
  float x0 = 0, y0 = 0, x1 = 1, y1 = 0;
  ScreenToChart(x0, y0);
  ScreenToChart(x1, y1);
  return std::fabs(x1 - x0);
}

void Chart::DrawGrid() {
  const int font = GetDefaultFont();
  const float dt = PixelTime();
  DrawLine(0, MinValue, 0, MaxValue, AxisLineColor);
  // A second line one pixel further on makes the line at time zero two pixels wide.
  DrawLine(dt, MinValue, dt, MaxValue, AxisLineColor);
  DrawLine(MinTime, 0, MaxTime, 0, AxisLineColor);
  char label[64];
  ForEachGridLine(MinTime, MaxTime, HorzGridTicks, [&](float t) {
    DrawLine(t, MinValue, t, MaxValue, GridLineColor);
    std::snprintf(label, sizeof label, "%0.2f", static_cast<double>(t));
    float lx = t, ly = MinValue;
    ChartToScreen(lx, ly);
    lx -= LabelWidth(font, label) / 2;
    DrawLabel(font, lx, ly + 3, PosZ, AxisLabelColor, label);
  });
  ForEachGridLine(MinValue, MaxValue, VertGridTicks, [&](float v) {
    DrawLine(MinTime, v, MaxTime, v, GridLineColor);
    if (!(v > MinValue)) return;  // the bottom line carries no label
    std::snprintf(label, sizeof label, "%0.2f", static_cast<double>(v));
    float lx = MinTime, ly = v;
    ChartToScreen(lx, ly);
    const float half = ActiveFontManager ? static_cast<float>(ActiveFontManager->GetCharHeight(font, 'D')) / 2 : 0;
    // The label ends three pixels left of the plot area: one 24 wide beside an area at x 130
    // starts at 103.
    DrawLabel(font, lx - LabelWidth(font, label) - 3, ly - half, PosZ, AxisLabelColor, label);
  });
  rsFlushLines2D(true);
  if (ActiveFontManager) ActiveFontManager->Flush(font);
}

void Chart::Render() {
  Control::Render();
  DrawGrid();
}

// --- KeyframeChart ---

void KeyframeChart::Expose(PropertyMap* map) {
  Chart::Expose(map);
  map->SetClass("KeyframeChart", this);
  map->AddULongField("KeyframesColor", &KeyframesColor, "DWORD");
  map->AddULongField("BeginEndColor", &BeginEndColor, "DWORD");
  map->AddULongField("CurTimeColor", &CurTimeColor, "DWORD");
}

bool KeyframeChart::InRange(float t, float v) const {
  return MinTime <= t && t <= MaxTime && MinValue <= v && v <= MaxValue;
}

void KeyframeChart::DrawTimeMarkers() {
  const float dt = PixelTime();
  // Each end gets two adjacent lines, the second shifted inwards because DrawLine drops a line
  // outside the plot area.
  for (float t : {MinTime, MinTime + dt, MaxTime, MaxTime - dt}) DrawLine(t, MinValue, t, MaxValue, BeginEndColor);
  // The last entry of the stack counts as the current time; with an empty stack the marker stands
  // at 0.
  const float c = AnimationTimeStack.empty() ? 0.0f : AnimationTimeStack.back();
  DrawLine(c, MinValue, c, MaxValue, CurTimeColor);
  rsFlushLines2D(true);
}

void KeyframeChart::Render() {
  Chart::Render();
  DrawTimeMarkers();
  const int font = GetDefaultFont();
  if (InRange(CursorTime, CursorValue) && ActiveFontManager) {
    char text[64];
    std::snprintf(text, sizeof text, "Time: %0.4f", static_cast<double>(CursorTime));
    DrawLabel(font, PosX + 3, PosY + 3, 0, LabelColor, text);
    std::snprintf(text, sizeof text, "Value: %0.4f", static_cast<double>(CursorValue));
    DrawLabel(font, PosX + 100, PosY + 3, 0, LabelColor, text);
  }
  if (ActiveFontManager) ActiveFontManager->Flush(font);
}

bool KeyframeChart::OnMouseMove(int x, int y, int) {
  // ScreenToChart converts in place, so the fields hold pixels only until that call. Its result is
  // ignored, as Render tests the range itself before showing the read-out.
  CursorTime = static_cast<float>(x);
  CursorValue = static_cast<float>(y);
  ScreenToChart(CursorTime, CursorValue);
  return false;
}

// Samples each point once and reuses the value as the start of the next segment. A sample outside
// the value range drops the segments on both its sides and leaves a gap in the curve. Nothing is
// flushed here, so the caller has to flush the lines.
void KeyframeChart::PlotFunction(const std::function<float(float)>& sampler, uint32_t colour) {
  const float step = (MaxTime - MinTime) / static_cast<float>(NumCurveSamples);
  if (!(step > 0) || !std::isfinite(step)) return;
  float t0 = MinTime, v0 = sampler(t0);
  for (float t1 = MinTime + step; t1 < MaxTime; t1 += step) {
    const float v1 = sampler(t1);
    DrawLine(t0, v0, t1, v1, colour);
    t0 = t1;
    v0 = v1;
    // With a range from 1e8 to 1e8 + 800 and 1000 samples the step is 0.8, but floats there lie 8
    // apart, so t1 would stay put and the loop would not end.
    if (t1 + step == t1) break;
  }
}
