// Slider: a horizontal track with a 9-pixel thumb; Position runs from MinPos (left) to MaxPos (right). A
// press on the thumb starts a drag (clamped to the range), a press on the track sets the value there
// (clamped too). No signal: owners and bindings read "Position". Both hit tests use the rectangles of the
// last draw (screen coordinates).
// Progress: a horizontal bar filling Fraction of its width with ticks of BarColor, the percentage over it.
#pragma once
#include <utility>
#include <vector>

#include "widgets/Widget.h"

class Slider : public Widget {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Slider"; }
  void Render() override;
  bool OnLButtonDown(int x, int y) override;
  bool OnMouseMove(int x, int y, int state) override;
  bool OnLButtonUp(int x, int y) override;
  bool Layout() override { return true; }
  virtual void DrawThumb();
  virtual void DrawTrack();
  virtual void DrawBetween() {}

  // Stored only within MinPos..MaxPos.
  void SetPosition(float x);
  // (Position - MinPos) / (MaxPos - MinPos); 0 for an empty range.
  float Share() const;

  float Position = 0;
  int32_t ThumbWidth = 6;
  bool Held = false;
  int32_t LastX = 0;
  float MinPos = 0;
  float MaxPos = 1;
  bool DrawBorder = false;
  Rct ThumbRect;
  Rct TrackRect;
};

class Progress : public Widget {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Progress"; }
  void Render() override;
  // Stored only within 0..1.
  void SetFraction(float x);
  // The ticks over a bar `innerWidth` wide: (offset, width) pairs from the bar's left edge. The last tick
  // is the remainder of the filled length when no more than TickSpacing pixels of it remain (possibly 0).
  std::vector<std::pair<int, int>> TickSpans(float innerWidth) const;

  float Fraction = 0;
  int32_t TickWidth = 6;
  int32_t TickSpacing = 0;
  uint32_t BarColor = 0xFF0000FF;
  bool DrawText = true;
};
