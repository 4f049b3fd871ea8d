// cWidget: the comms runtime's minimal widget, and the process-wide registry that keeps widgets in 33
// layers (0 the bottom, 32 the top), hands out ids, delivers the comms input queue to them and renders them.
//
// Ids: (layer << 16) + index within the layer; valid ids are 0 <= id < 0x210000. A removed widget leaves
// a null slot that the next widget added to that layer reuses. Events go to the focused widget alone when
// there is one; otherwise they are offered top layer first, index upward, until a widget answers true.
// A widget captures the focus from inside one of its input operations (cCaptureInput takes the id of the
// widget being offered the event) and releases it with cReleaseInput. Removing the focused widget also
// releases the focus, so that no later widget in that place inherits it.
#pragma once
#include <cstdint>

#include "comms/cStr.h"

namespace comms {

class cWidget {
 public:
  cWidget() = default;
  cWidget(const cWidget&) = delete;
  cWidget& operator=(const cWidget&) = delete;
  // Virtual, so that removing a registered widget releases whatever the derived widget holds.
  virtual ~cWidget() = default;

  // True when the event was handled; that stops the search for a receiver.
  virtual bool OnKeyDown(int32_t code);
  virtual bool OnKeyUp(int32_t code);
  virtual bool OnMouseMove(int32_t dx, int32_t dy);
  virtual bool OnWheel(int32_t steps);
  virtual void Render();

  cStr name;
};

constexpr int kWidgetLayers = 33;

// Stores the widget in the layer's first free slot (0..32) and returns its id; -1 for another layer.
int32_t cAddWidget(cWidget* widget, int32_t layer);
// Null for invalid ids and free slots.
cWidget* cGetWidget(int32_t id);
// The first widget, layer 0 upward, whose name equals the text exactly.
cWidget* cFindWidget(const char* name);
// Deletes the widget and frees its slot; invalid ids and empty slots are ignored.
void cRemoveWidget(int32_t id);
void cRemoveLayerWidgets(int32_t layer);
void cRemoveAllWidgets();
// focus := the widget being offered the current event; cReleaseInput: no focus.
void cCaptureInput();
void cReleaseInput();
// The focused widget's id, or -1.
int32_t cGetInputFocus();
// Delivers and deletes every queued comms input event.
void cDispatchInput();
// -1: layers 0..32 in order; 0..32: that layer only.
void cRenderWidgets(int32_t layer);

}  // namespace comms
