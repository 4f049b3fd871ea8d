// Window: a widget with its own background that the user moves with the middle mouse button; the base of
// the panel-like widgets. FrameWindow: the window of a top-level frame (the main frame, editor shells).
// Both keep Window's member list, named "Window".
#pragma once
#include "widgets/Widget.h"

class Window : public Widget {
 public:
  // Draggable (flags 0x19E), background drawn.
  Window();
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Window"; }
  // Fills the screen rectangle with BgColor when DrawBackground is set.
  void Render() override;
  // A press inside a draggable window starts moving it (DragButtons := middle); never consumed.
  bool OnMButtonDown(int x, int y) override;
  // Ends the move; never consumed.
  bool OnMButtonUp(int x, int y) override;

  bool DrawBackground = true;
};

class FrameWindow : public Window {
 public:
  const char* GetClassName() const override { return "FrameWindow"; }
};
