// The simplest controls: Label (a caption, then the text), Button (a push button with an optional sprite,
// "pressed" fires when a click completes over it), MethodButton (the inspector's button for a method
// member), RadioButton (flips on each press) and RadioGroup (keeps at most one of its radio buttons down).
// All draw in screen coordinates; texts are drawn verbatim.
#pragma once
#include "widgets/Widget.h"

class Label : public Widget {
 public:
  // Transparent background.
  Label();
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Label"; }
  void Render() override;

  std::string Caption;
};

class Button : public Widget {
 public:
  Button();
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Button"; }
  void Render() override;
  // A press over the button holds it down (consumed).
  bool OnLButtonDown(int x, int y) override;
  // A release over a held button fires "pressed" and lets it up (consumed); elsewhere nothing changes.
  bool OnLButtonUp(int x, int y) override;

  bool Down = false;
  std::string SpritePack;
  int32_t SpriteID = -1;
  // Looked up on the first draw with a package name; -1 until found.
  int32_t PackageID = -1;
  bool DrawBorder = true;
  Signal Pressed;
};

class MethodButton : public Button {
 public:
  const char* GetClassName() const override { return "MethodButton"; }
};

class RadioButton : public Button {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "RadioButton"; }
  // A press over it flips Down (consumed).
  bool OnLButtonDown(int x, int y) override;
  // A release over it fires "pressed" (consumed), Down unchanged.
  bool OnLButtonUp(int x, int y) override;
};

class RadioGroup : public Widget {
 public:
  // Covers its parent.
  RadioGroup();
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "RadioGroup"; }
  // Links a widget child; a radio button is also connected to the group.
  bool AddChild(IReflected* child) override;
  // Lets every other radio child up; keeps `button` down when none may be.
  void OnButtonPressed(RadioButton* button);

  bool AllowNonePressed = true;
};
