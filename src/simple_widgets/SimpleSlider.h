// The horizontal value slider: an optional caption above a track, a knob mapping the value linearly
// between a minimum and a maximum, and (when wide enough) a box with the value that can be clicked to type
// a new one. It edits a bound float, a bound int or its own value and reports each change (kWidgetChanged).
#pragma once
#include "simple_widgets/SimpleWidgets.h"

class SimpleSlider : public BaseWidget {
  CLASS_ENGINE_CLASS(SimpleSlider)

  float* FloatVar;
  int32_t* IntVar;
  float Value;
  float Minimum;
  float Maximum;
  float Scale;
  _str Caption;
  uint32_t CaptionColor;
  int32_t CaptionFont;

  SimpleSlider();
  SimpleSlider(uint32_t knobColor, float* variable, float minimum, float maximum);
  void InitFields();
  void Reset(void* data) override;
  void RegisterMembers() override;

  bool Draw();
  // The width a slider needs to show a caption `captionWidth` pixels wide whole: the caption runs above
  // the track, and the value box takes the right 50 pixels of a slider wider than 90.
  static int WidthForCaption(int captionWidth) { return captionWidth + 50; }
  bool OnMouse(CallbackArg move);
  float ShownValue();
  // The text the number box shows for a value times the scale, fitted to `room` pixels in the current font:
  // the box's own forms ("%.00f" above 10 in magnitude, else "%.02f") when they fit, else fewer decimals,
  // then an exponent form with fewer digits ("1.23e8"), so that no digit is drawn past the box.
  static void FormatBoxNumber(float shown, int room, char* text, size_t size);
  // Pixels of the slider's number-box width B that its text cannot use: the box drawn is B - 6 wide.
  static constexpr int kBoxTextInset = 6;
};
