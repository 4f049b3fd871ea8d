/*
 * Keeps a layered registry of widgets, hands them queued input events and renders them. An id
 * packs the layer above a 16-bit slot index, and removal empties the slot without shifting others,
 * so remaining ids stay valid. Input goes to the focused widget if there is one, otherwise from
 * the highest layer down until a handler returns true. Rendering runs the other way, from the
 * lowest layer up. The registry owns its widgets and deletes them on removal.
 */
#include "comms/cWidget.h"

#include "comms/cInput.h"
#include "comms/cList.h"
#include "comms/cText.h"

namespace comms {

namespace {

struct Registry {
  cList<cWidget*> layers[kWidgetLayers];
  int32_t focus = -1;
  int32_t hovered = -1;
};

// Built on first use, so it is ready even for calls made during static initialisation.
Registry& R() {
  static Registry registry;
  return registry;
}

bool Offer(const cInputEvent& e, cWidget* w) {
  if (e.type == cInputEvent::kMouseMove) return w->OnMouseMove(e.dx, e.dy);
  return e.down ? w->OnKeyDown(e.code) : w->OnKeyUp(e.code);
}

}  // namespace

bool cWidget::OnKeyDown(int32_t) { return false; }
bool cWidget::OnKeyUp(int32_t) { return false; }
bool cWidget::OnMouseMove(int32_t, int32_t) { return false; }
bool cWidget::OnWheel(int32_t) { return false; }
void cWidget::Render() {}

int32_t cAddWidget(cWidget* widget, int32_t layer) {
  if (layer < 0 || layer >= kWidgetLayers) return -1;
  cList<cWidget*>& list = R().layers[layer];
  // Empty slots are reused first, so an id can later refer to a different widget. Layer 2, slot 5
  // gives 0x20005.
  for (int i = 0; i < list.Count(); ++i)
    if (!list[i]) {
      list[i] = widget;
      return (layer << 16) + i;
    }
  // A larger index would spill into the layer bits of the id.
  if (list.Count() >= 0x10000) return -1;
  const int index = list.Add(widget);
  return index < 0 ? -1 : (layer << 16) + index;
}

cWidget* cGetWidget(int32_t id) {
  // The limit is 33 << 16, which admits layers 0 to 32; it has to agree with kWidgetLayers because
  // the layer indexes the array.
  if (id < 0 || id >= 0x210000) return nullptr;
  const cList<cWidget*>& list = R().layers[id >> 16];
  const int index = id & 0xFFFF;
  return index < list.Count() ? list[index] : nullptr;
}

cWidget* cFindWidget(const char* name) {
  if (!name) return nullptr;
  for (auto& list : R().layers)
    for (cWidget* w : list)
      if (w && cStrEqual(w->name.c_str(), name)) return w;
  return nullptr;
}

void cRemoveWidget(int32_t id) {
  cWidget* w = cGetWidget(id);
  if (!w) return;
  // The slot, focus and hover are cleared before the delete, so a lookup from the destructor no
  // longer finds the widget.
  R().layers[id >> 16][id & 0xFFFF] = nullptr;
  if (R().focus == id) R().focus = -1;
  if (R().hovered == id) R().hovered = -1;
  delete w;
}

void cRemoveLayerWidgets(int32_t layer) {
  if (layer < 0 || layer >= kWidgetLayers) return;
  // Removal leaves the list length unchanged, so counting upwards visits every slot.
  for (int i = 0; i < R().layers[layer].Count(); ++i) cRemoveWidget((layer << 16) + i);
}

void cRemoveAllWidgets() {
  for (int layer = 0; layer < kWidgetLayers; ++layer) cRemoveLayerWidgets(layer);
}

void cCaptureInput() { R().focus = R().hovered; }
void cReleaseInput() { R().focus = -1; }
int32_t cGetInputFocus() { return R().focus; }

void cDispatchInput() {
  while (cInputEvent* e = cPopInputEvent()) {
    // Looked up for each event, because an earlier handler may have captured or released input or
    // removed the widget.
    cWidget* focused = R().focus != -1 ? cGetWidget(R().focus) : nullptr;
    if (e->type == cInputEvent::kKey || e->type == cInputEvent::kMouseMove) {
      const bool key = e->type == cInputEvent::kKey;
      if (focused) {
        Offer(*e, focused);
        if (key && e->wheel != 0) focused->OnWheel(e->wheel);
      } else {
        bool consumed = false;
        for (int layer = kWidgetLayers - 1; layer >= 0 && !consumed; --layer) {
          cList<cWidget*>& list = R().layers[layer];
          for (int i = 0; i < list.Count() && !consumed; ++i) {
            cWidget* w = list[i];
            if (!w) continue;
            // Set before the offer so that cCaptureInput, called inside the handler, focuses this
            // widget.
            R().hovered = (layer << 16) + i;
            if (Offer(*e, w)) {
              consumed = true;
            } else if (key && e->wheel != 0) {
              // A handler may have removed the widget; look it up again.
              if (cWidget* again = cGetWidget((layer << 16) + i)) again->OnWheel(e->wheel);
            }
          }
        }
      }
    }
    // Popped events belong to this loop, whether or not a widget consumed them.
    delete e;
  }
}

void cRenderWidgets(int32_t layer) {
  // Layer -1 stands for all layers; any other value outside the range draws nothing.
  const int from = layer == -1 ? 0 : layer, to = layer == -1 ? kWidgetLayers - 1 : layer;
  if (from < 0 || to >= kWidgetLayers) return;
  for (int l = from; l <= to; ++l)
    for (int i = 0; i < R().layers[l].Count(); ++i)
      if (cWidget* w = R().layers[l][i]) w->Render();
}

}  // namespace comms
