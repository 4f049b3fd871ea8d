// Edit boxes for one value each, the object inspector's editors of numbers and colours:
//   FloatEditBox / IntEditBox: a number shown as its text form ("%f" trimmed / "%d"), stepped with Left and
//     Right while the box holds the focus, or by dragging the Ratchet at its right end; typed characters are
//     refused, erasing and texts written from outside are parsed back into Value. No range.
//   ColorBox: an ARGB colour shown as "%X" text and as a swatch over the box's right end; a click on the
//     swatch opens the colour dialog.
//   Ratchet: a sprite wheel turned by dragging it, half a unit per pixel, firing Turned after each turn.
// Step of the numeric boxes: 1, or 10^d for the highest digit key d (1 .. 8) held down; FloatEditBox takes
// its reciprocal while Ctrl is held.
#pragma once
#include "widgets/EditBox.h"

class Ratchet : public Widget {
 public:
  // Drawn in white.
  Ratchet();
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Ratchet"; }
  void Render() override;
  bool OnLButtonDown(int x, int y) override;
  bool OnMouseMove(int x, int y, int state) override;
  bool OnLButtonUp(int x, int y) override;
  void Turn(int dx);

  float Position = 0;
  float PrevPosition = 0;
  float Frame = 0;
  bool Held = false;
  int32_t LastX = 0;
  Signal Turned;

  // The "ratchet" sprite package, looked up by the first ratchet drawn (-1 until then) and shared.
  static int PackageID;
  static int FrameCount;
  // Looks the package up once (also when drawing needs its frame width before a ratchet is drawn).
  static void FindPackage();
};

// The step of the keys and the ratchet from the digit keys held down; Ctrl gives the reciprocal when
// `fractional`.
double NumericStep(bool fractional);

class FloatEditBox : public EditBox {
 public:
  FloatEditBox();
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "FloatEditBox"; }
  void Init() override;
  void Render() override;
  bool OnKeyDown(int key, int flags) override;
  bool OnChar(int, int) override { return false; }
  void ParseText();
  void OnRatchet();
  // Value as text, without firing TextChanged.
  void ShowValue();

  Ratchet Wheel;
  float Value = 0;
};

class IntEditBox : public EditBox {
 public:
  IntEditBox();
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "IntEditBox"; }
  void Init() override;
  void Render() override;
  bool OnKeyDown(int key, int flags) override;
  bool OnChar(int, int) override { return false; }
  void ParseText();
  void OnRatchet();
  void ShowValue();

  Ratchet Wheel;
  int32_t Value = 0;
};

class ColorBox : public EditBox {
 public:
  ColorBox();
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "ColorBox"; }
  void Render() override;
  // A click on the swatch opens the colour dialog; a cancelled dialog and other clicks go to the edit box.
  bool OnLButtonDown(int x, int y) override;
  // ColorValue and its "%X" text, without firing TextChanged.
  void SetColorValue(uint32_t argb);
  uint32_t GetColorValue() const { return ColorValue; }
  void ParseColor();
  // The swatch: the last Height + 3 pixels of the box, own coordinates.
  bool InSwatch(int x, int y) const;

  uint32_t ColorValue = 0xFFFFFFFF;
};

// The colour dialog the swatch opens: true with *chosen (0x00RRGGBB) when the user confirms. Installed by
// the library that owns the dialog; while it is null the swatch acts as a cancelled dialog.
extern bool (*ColorBoxDialog)(uint32_t initial, uint32_t* chosen);
