// Charts: HUD dialogs that plot values over time. Chart draws a plot area inside fixed borders with a grid,
// labels and the zero axes, and maps between chart (time, value) and screen points; segments with an end
// outside the plot area are dropped whole. KeyframeChart adds marks at both ends of the time range, a line
// at the current animation time and a read-out of the time and value under the mouse; its OnClick is what
// the track editors override. An empty range (max equal to min) or a tick count below 1 draws one grid
// line at the minimum (a step that never advances would loop forever).
#pragma once
#include <functional>

#include "hud/HudNode.h"

class Chart : public Dialog {
 public:
  Chart();
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Chart"; }
  uint32_t GetClassID() const override { return MakeClassTag("CHRT"); }
  void Render() override;
  virtual void DrawLine(float t0, float v0, float t1, float v1, uint32_t colour);

  void SetRange(float minTime, float minValue, float maxTime, float maxValue);
  Rct PlotArea() const;
  // In place; true when the point lies in the plot area (edges included).
  bool ChartToScreen(float& t, float& v) const;
  bool ScreenToChart(float& x, float& y) const;
  bool MapSegment(float& t0, float& v0, float& t1, float& v1) const;
  void DrawGrid();
  // The time width of one pixel.
  float PixelTime() const;

  float MinTime = 0, MaxTime = 1, MinValue = 0, MaxValue = 1;
  int32_t HorzBorder = 30, VertBorder = 20, VertGridTicks = 10, HorzGridTicks = 20;
  uint32_t GridLineColor = 0xFF444455, AxisLineColor = 0xFF666677, AxisLabelColor = 0xFF777799;
  int32_t NumCurveSamples = 1000;
};


class KeyframeChart : public Chart {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "KeyframeChart"; }
  uint32_t GetClassID() const override { return MakeClassTag("KFCH"); }
  void Render() override;
  bool OnLButtonDown(int, int) override { return false; }
  // The cursor fields follow the mouse (also outside the range).
  bool OnMouseMove(int x, int y, int state) override;
  virtual bool OnPoint(int, int) { return false; }
  virtual bool OnClick(int, int) { return false; }

  bool InRange(float t, float v) const;
  void DrawTimeMarkers();
  // NumCurveSamples segments of the sampler across the time range.
  void PlotFunction(const std::function<float(float)>& sampler, uint32_t colour);

  uint32_t KeyframesColor = 0xFFFFFF00, BeginEndColor = 0xFF000000, CurTimeColor = 0xFFFFFFFF;
  uint32_t LabelColor = 0xFFFFFF00;
  float CursorTime = 0, CursorValue = 0;
};
