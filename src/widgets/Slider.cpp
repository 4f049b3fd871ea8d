/*
 * Draws a slider and a percentage bar, and turns mouse input into the slider's value.
 * Slider::Render sets TrackRect and ThumbRect while drawing, and the mouse handlers work from
 * them, so a draw has to come first. A press on the thumb sets Held, and OnMouseMove then adds the
 * mouse's travel until OnLButtonUp. Progress takes no input and only draws the ticks that
 * TickSpans computes.
 */
#include "widgets/Slider.h"

#include <algorithm>
#include <cstdio>

#include "math/rsDraw.h"
#include "math/TextOutput.h"
#include "math/IFontManager.h"

namespace {
bool InGrown(const Rct& r, float x, float y, float by) {
  return x >= r.x - by && x <= r.x + r.w + by && y >= r.y - by && y <= r.y + r.h + by;
}
}  // namespace

void Slider::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetWidgetClass("Slider", this);
  map->AddFloatField("MinPos", &MinPos);
  map->AddFloatField("MaxPos", &MaxPos);
  // SetPosition checks against the current ends, so MinPos and MaxPos must be set before a
  // Position outside the old range.
  map->Add(new Property<Slider, float>(
      "Position", "float", [](Slider& s) { return s.Position; }, [](Slider& s, float v) { s.SetPosition(v); }));
  map->AddIntField("ThumbWidth", &ThumbWidth);
  map->AddBoolField("DrawBorder", &DrawBorder);
}

void Slider::SetPosition(float x) {
  if (MinPos <= x && x <= MaxPos) Position = x;
}

float Slider::Share() const {
  const float range = MaxPos - MinPos;
  return range != 0 ? (Position - MinPos) / range : 0.0f;
}

void Slider::Render() {
  Rct r = GetScreenRect();
  if (DrawBorder) {
    rsThickPanel(r, 0.0f, BgColor);
    rsFlush(true);
  }
  DrawTrack();
  DrawBetween();
  DrawThumb();
}

void Slider::DrawTrack() {
  Rct r = GetScreenRect();
  TrackRect.x = r.x + 5;
  TrackRect.y = r.y + 5;
  TrackRect.w = r.w - 10;
  TrackRect.h = 6;
  rsInnerPanel(TrackRect, 0.0f, BgColor);
  rsFlush(true);
}

void Slider::DrawThumb() {
  Rct r = GetScreenRect();
  ThumbRect.x = r.x + 10;
  ThumbRect.y = r.y + 5;
  ThumbRect.w = r.w - 20;
  ThumbRect.h = r.h - 10;
  const float t = Share();
  // For a widget 220 wide the thumb's left edge runs from r.x + 2 at share 0 to r.x + 210 at share
  // 1, which keeps its middle close to the track's ends.
  ThumbRect.x = ThumbRect.x + (ThumbRect.w + 8) * t - 8;
  ThumbRect.w = 9;
  ThumbRect.y -= 3;
  const uint32_t color = BgColor | 0xFF000000u;
  // ThumbRect is already set, so the thumb can be grabbed even when no icon is drawn.
  if (!ActiveFontManager) return;
  const int icons = GetIconFont();
  const Rct uv(40.0f / 256, 247.0f / 256, 9.0f / 256, 9.0f / 256);
  ActiveFontManager->DrawRect(icons, Vector3D(ThumbRect.x, ThumbRect.y, 0.0f), uv, color);
  ActiveFontManager->Flush(icons);
}

bool Slider::OnLButtonDown(int x, int y) {
  Rct r = GetScreenRect();
  const float sx = float(int(float(x) + r.x)), sy = float(int(float(y) + r.y));
  if (InGrown(ThumbRect, sx, sy, 3)) {
    Held = true;
    LastX = x;
  } else if (InGrown(TrackRect, sx, sy, 3) && TrackRect.w > 0) {
    // Clamped: the margins around the track would give values outside the range.
    const float v = MinPos + (MaxPos - MinPos) * (sx - TrackRect.x) / TrackRect.w;
    // std::clamp needs its lower bound first, and MinPos may be larger than MaxPos.
    Position = std::clamp(v, std::min(MinPos, MaxPos), std::max(MinPos, MaxPos));
  }
  return false;
}

bool Slider::OnMouseMove(int x, int, int) {
  if (Held) {
    // On a track 200 wide with a range of 0 to 1, a move of 10 pixels adds 0.05.
    if (TrackRect.w > 0) Position += float(x - LastX) / TrackRect.w * (MaxPos - MinPos);
    Position = std::clamp(Position, std::min(MinPos, MaxPos), std::max(MinPos, MaxPos));
    LastX = x;
  }
  return false;
}

bool Slider::OnLButtonUp(int, int) {
  Held = false;
  return false;
}

void Progress::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetWidgetClass("Progress", this);
  map->AddBoolField("DrawText", &DrawText);
  map->Add(new Property<Progress, float>(
      "Progress", "float", [](Progress& p) { return p.Fraction; }, [](Progress& p, float v) { p.SetFraction(v); }));
  map->AddULongField("BarColor", &BarColor, "color");
  map->AddIntField("TickWidth", &TickWidth);
  map->AddIntField("TickSpacing", &TickSpacing);
}

void Progress::SetFraction(float x) {
  if (0 <= x && x <= 1) Fraction = x;
}

std::vector<std::pair<int, int>> Progress::TickSpans(float innerWidth) const {
  std::vector<std::pair<int, int>> ticks;
  const int filled = int(innerWidth * Fraction);
  const int step = TickWidth + TickSpacing;
  // Ticks that take no room cannot be counted: the filled length is then one bar.
  if (step <= 0) {
    ticks.emplace_back(0, filled);
    return ticks;
  }
  // With width 6, spacing 2 and 25 pixels filled, step is 8 and n is 3: full ticks at 0, 8 and 16,
  // then (24, 1) for the remainder.
  const int n = filled / step;
  for (int i = 0; i <= n; ++i) {
    const int off = step * i;
    int w = filled - off;
    if (TickSpacing < w) w = TickWidth;
    ticks.emplace_back(off, w);
  }
  return ticks;
}

void Progress::Render() {
  Rct r = GetScreenRect();
  rsPanel(r, 0.0f, 0xFFFFFFFF, BgColor, 0xFF848284);
  Rct in(r.x + 1, r.y + 1, r.w - 2, r.h - 2);
  for (const auto& [off, w] : TickSpans(in.w))
    rsPanel(Rct(in.x + float(off), in.y, float(w), in.h), 0.0f, 0xFFFFFFFF, BarColor, 0xFF848284);
  if (DrawText) {
    // The cast cuts off the fraction, so 0.999 shows as 99.
    const int p = int(Fraction * 100);
    char number[16];
    std::snprintf(number, sizeof number, "%d", p);
    const float x = in.x + in.w / 2 - float(GetTextWidth("%s", number)) / 2;
    const float y = in.y + in.h / 2 - float(GetTextHeight()) / 2;
    DrawTextA(int(x), int(y), TextColor, "%d%c", p, '%');
  }
  // The panels are flushed before the text so that the percentage stays readable over the bar.
  rsFlushPoly2D(true);
  rsFlush(true);
  FlushText();
}
