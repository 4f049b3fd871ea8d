// Track editors: keyframe charts that show one animation curve each, fitting the time range (and for
// floats the value range) to the curve's keys at every draw. FloatTrackEdit adds a key at the cursor on a
// click or, with Ctrl, sets the nearest key's value; QuatTrackEdit shows Euler angles (mode 0) or the
// quaternion's components (mode 1); ColorTrackEdit shows four component curves and a strip of the key
// colours, sets a component of the nearest key with the digit keys '1'..'4' held, adds a key through the
// colour dialog, and removes the key nearest the cursor with Delete.
//
// The curve is not owned: the owner binds it with SetCurve and unbinds it before it goes away. Without a
// curve nothing is drawn and input changes nothing. A host calls OnClick with the point of a left click and
// OnKey with the key code of a key press.
#pragma once
#include "engine_root/Root.h"
#include "scene/AnimationCurve.h"
#include "widgets/Chart.h"

class Shader;

// Key helpers of the editors.
float FirstKeyTime(const std::vector<float>& times);
// The value of the key nearest t (a tie keeps the earlier); null for no key or t before the first key.
float* NearestKeyValue(FloatCurve& curve, float t);
ColorF* NearestKeyColor(ColorCurve& curve, float t);
// Inserted in time order: before the first key when t is earlier, after an equal time.
void AddColorKey(ColorCurve& curve, float t, const ColorF& colour);
void DeleteColorKey(ColorCurve& curve, int i);

class FloatTrackEdit : public KeyframeChart, public PSingleton<FloatTrackEdit> {
 public:
  FloatTrackEdit();
  const char* GetClassName() const override { return "FloatTrackEdit"; }
  uint32_t GetClassID() const override { return MakeClassTag("TRED"); }
  void Render() override;
  bool OnClick(int x, int y) override;
  void SetCurve(FloatCurve* c) { curve = c; }

  FloatCurve* curve = nullptr;
  float minValueSpan = 2.0f;
  uint32_t curveColor = 0xFFFF0000;
};

class QuatTrackEdit : public KeyframeChart, public PSingleton<QuatTrackEdit> {
 public:
  QuatTrackEdit();
  const char* GetClassName() const override { return "QuatTrackEdit"; }
  uint32_t GetClassID() const override { return MakeClassTag("QTED"); }
  void Render() override;
  void SetCurve(QuatCurve* c) { curve = c; }

  QuatCurve* curve = nullptr;
  uint32_t componentColor[4] = {0xAAFF0000, 0xAA00FF00, 0xAA0000FF, 0xAAEEEEEE};
  uint32_t keyMarkerColor = 0xFFFFFF00;
  int32_t mode = 1;
  SNode* lineShader = nullptr;
};

class ColorTrackEdit : public KeyframeChart, public PSingleton<ColorTrackEdit> {
 public:
  ColorTrackEdit();
  const char* GetClassName() const override { return "ColorTrackEdit"; }
  uint32_t GetClassID() const override { return MakeClassTag("CTED"); }
  void Render() override;
  bool OnClick(int x, int y) override;
  virtual bool OnKey(int key, int flags);
  void SetCurve(ColorCurve* c) { curve = c; }

  ColorCurve* curve = nullptr;
  uint32_t componentColor[4] = {0xAAEEEEEE, 0xAAFF0000, 0xAA00FF00, 0xAA0000FF};
  uint32_t keyMarkerColor = 0xFFFFFF00;
  float stripTop = 0;
  float stripHeight = 10.0f;
};

// Registers the charts and track editors by name.
void RegisterChartClasses();
