/*
 * Builds movable, pinnable frames with a caption and optional size limits, and supplies the
 * callbacks that tie widget sizes together. The builder hooks its callbacks to the panel's draw
 * message, so widths are brought into step again on each draw. The layout callbacks take the
 * widget being handled from CurrentWidget and the other one from their first argument.
 */
#include "main_window/SidePanels.h"

#include "main_window/MainWindowShared.h"
#include "math/rsDraw.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/TextWidget.h"

FrameWidget* CurrentSidePanel = nullptr;

FrameWidget* CreateSidePanel(const char* name, const char* captionKey, float x, float y, float w, float h,
                             bool resizable, int minWidth, int maxWidth, int minHeight, int maxHeight) {
  auto* panel = new FrameWidget;
  CurrentSidePanel = panel;
  panel->Name = name ? name : "";
  panel->Rect = Rct(x, y, w, h);
  panel->tMargin = panel->bMargin = 2.0f;

  auto* caption = new FrameWidget;
  panel->AddSubWidget(caption);
  caption->MakeDragHandle(panel);

  // Pinned unless the saved state of this name says otherwise (the pin button restores it).
  panel->Pinned = true;
  FrameWidget::AddPinButton(panel, 2, -18);

  const float H = float(FrameTitleHeight);
  // The bar lies outside the panel's own rectangle: its bottom edge ends 2 pixels above the
  // panel's top.
  caption->Rect = Rct(0, -(H + 2), panel->Rect.w, H);
  caption->Text = GetLocalText(captionKey ? captionKey : "");
  if (resizable) panel->MakeResizable(minWidth, maxWidth, minHeight, maxHeight);

  PenInterface* pen = GetPenInterface();
  panel->AddCallback(kWidgetDraw, Callback(pen, &PenInterface::MatchWidthCallback, caption, 0));
  if (MainColumn) MainColumn->AddSubWidget(panel);
  else AddActiveWidget(panel);
  panel->AddCallback(kWidgetDraw, Callback<BaseWidget>(panel, &BaseWidget::PopupAutoClose, panel));
  return panel;
}

// --- Layout callbacks ---

bool PenInterface::MatchWidthCallback(CallbackArg target, CallbackArg d) {
  if (CurrentWidget && target) reinterpret_cast<BaseWidget*>(target)->Rect.w = CurrentWidget->Rect.w + float(d);
  return false;
}

// One argument carries two modes. Up to 16384, d is added to the current height; above that, d -
// 32768 is the offset and the target's bottom edge is aligned instead. With d = 32758, a current
// height of 300 and a target y of 40, the height becomes 300 - 10 - 40 = 250.
bool PenInterface::MatchHeightCallback(CallbackArg target, CallbackArg d) {
  if (!CurrentWidget || !target) return false;
  auto* t = reinterpret_cast<BaseWidget*>(target);
  if (d <= 16384) t->Rect.h = CurrentWidget->Rect.h + float(d);
  else t->Rect.h = CurrentWidget->Rect.h + float(d - 32768) - t->Rect.y;
  return false;
}

bool PenInterface::CopyWidthCallback(CallbackArg source, CallbackArg d) {
  if (CurrentWidget && source) CurrentWidget->Rect.w = reinterpret_cast<BaseWidget*>(source)->Rect.w + float(d);
  return false;
}

bool PenInterface::DrawHoverFrame() {
  BaseWidget* w = CurrentWidget;
  if (!w || !w->MouseOver) return false;
  rsRect(Rct(w->AbsX + 1, w->AbsY + 1, w->Rect.w - 2, w->Rect.h - 2), 0.0f, 0x60FFFFFF);
  rsFlush(true);
  return false;
}

bool PenInterface::ClearLeftButtonState() {
  LeftButtonDown = false;
  return true;
}
