// Ramp editors: ColorRampEdit and AlphaRampEdit show a ramp as gradients with a marker per key; keys are
// picked (the nearest in time, a tie picks the later), dragged between their neighbours, recoloured through
// the colour dialog (double-click), added (right press) and deleted (Backspace); the end keys are never
// moved or deleted. WeightEdit is the small vertical slider the alpha editor pops up at the mouse to set a
// key's value; it hides itself when the left button is released.
//
// The editors exchange their ramp through the widget's Text: every edit publishes the ramp's text form
// with SetText, and a text set from outside replaces the ramp (ParseText on TextChanged) and clears the
// selection, so a stale selection never lets Backspace remove another key. Own handlers never consume.
#pragma once
#include "math/Rct.h"
#include "scene/Ramp.h"
#include "widgets/Widget.h"

class WeightEdit : public Widget {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "WeightEdit"; }
  uint32_t GetClassID() const override;
  void Render() override;
  bool OnMouseMove(int x, int y, int state) override;
  bool OnLButtonDown(int x, int y) override;
  bool OnLButtonUp(int x, int y) override;

  bool Dragging = false;
  float Weight = 0.5f;
  uint32_t MarksColor = 0xFF000000, SeparatorColor = 0xFF000000, SliderColor = 0xFF0000FF, DigitColor = 0xFF0000FF;
  // The bar's screen rectangle as last drawn; the mouse handlers map through it.
  Rct BarRect{0, 0, 0, 0};
  bool HideOnRelease = true;
};

// What the ramp editors share: geometry of keys and text exchange.
class RampEditBase : public Widget {
 public:
  RampEditBase();
  // x / Width; -1 for a widget without width.
  float RampTimeOf(float x) const;
  // The key nearest in time to x within the ramp; -1 outside.
  int PickKey(float x) const;
  // 0 for i <= 0, 1 for i >= count.
  float KeyTime(int i) const;
  virtual void UpdateText() = 0;
  virtual void ParseText() = 0;

  int32_t Selected = -1;
  bool Dragging = false;

 protected:
  virtual const float* Times() const = 0;
  virtual int Count() const = 0;
  void DrawMarkers(const Rct& r) const;
  // Publishes text; ParseText then knows the text is the editor's own.
  void Publish(const char* text);
  bool publishing_ = false;
};

class ColorRampEdit : public RampEditBase {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "ColorRampEdit"; }
  uint32_t GetClassID() const override;
  void Render() override;
  bool OnMouseMove(int x, int y, int state) override;
  bool OnLButtonDown(int x, int y) override;
  bool OnRButtonDown(int x, int y) override;
  bool OnLButtonUp(int x, int y) override;
  bool OnLButtonDbl(int x, int y) override;
  bool OnKeyDown(int key, int flags) override;
  void UpdateText() override;
  void ParseText() override;

  ColorRamp Ramp;

 protected:
  const float* Times() const override { return Ramp.Times; }
  int Count() const override { return Ramp.Count; }
};

class AlphaRampEdit : public RampEditBase {
 public:
  AlphaRampEdit();
  ~AlphaRampEdit() override;
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "AlphaRampEdit"; }
  uint32_t GetClassID() const override;
  void Render() override;
  bool OnMouseMove(int x, int y, int state) override;
  bool OnLButtonDown(int x, int y) override;
  bool OnRButtonDown(int x, int y) override;
  bool OnLButtonUp(int x, int y) override;
  bool OnLButtonDbl(int x, int y) override;
  bool OnKeyDown(int key, int flags) override;
  void UpdateText() override;
  void ParseText() override;
  // The popup at (x, y), own coordinates, dragging, showing value.
  void ShowPopup(float value, int x, int y);
  float KeyValue(int i) const;

  AlphaRamp Ramp;
  WeightEdit Popup;

 protected:
  const float* Times() const override { return Ramp.Times; }
  int Count() const override { return Ramp.Count; }
};

// Opens the colour dialog (ColorBoxDialog) on the colour; on OK its red, green and blue become the chosen
// ones and its alpha stays (true); on cancel, or without a dialog, it is unchanged (false).
bool EditColour(uint32_t* colour);
