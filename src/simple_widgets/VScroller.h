// The vertical scroll bar: an up arrow, a track with a thumb and a down arrow. It keeps its owner's
// sub-widgets shifted so that the topmost sits at minus the scroll position.
#pragma once
#include "simple_widgets/SimpleWidgets.h"

class VScroller : public BaseWidget {
  CLASS_ENGINE_CLASS(VScroller)

  float Position;
  float Range;
  float Page;
  float Step;
  int32_t DragState;  // 0 none, 1 up arrow held, 2 thumb dragged, 3 down arrow held
  uint32_t LastRepeatTime = 0;
  int32_t LastCursorY = 0;

  VScroller();
  void InitFields();
  void Reset(void* data) override;
  void RegisterMembers() override;

  void GetParts(Rct* up, Rct* thumb, Rct* down);
  bool Draw();
  bool OnLeftDown();
  bool OnMouseMove();
  bool OnHoverTick();
  bool OnWheel();
  // Sends kWidgetChanged to the scroller's own callbacks.
  void Changed();
};
