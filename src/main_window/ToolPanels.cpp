// Tool option panels, section headers, tool rows and the small shared callbacks of the main window's panels
// (see ToolPanels.h and ui/MainWindowShared.h).
#include "main_window/ToolPanels.h"

#include <string>

#include "app_services/PictureProjection.h"
#include "app_services/TexImage.h"
#include "app_options/AppOptions.h"
#include "math/IRenderSystem.h"
#include "main_window/MainWindowShared.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImages.h"
#include "platform/win/KeyState.h"
#include "platform/win/Time.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/TextMenu.h"
#include "simple_widgets/TextWidget.h"
#include "tool_framework/BasicTool.h"
#include "ui/PropertyPanel.h"
#include "main_window/MainLayout.h"

namespace {

constexpr int kPlainSkin = -1;
constexpr int kTitledSkin = -2;
constexpr int kGradientSkin = -3;
// Hover position that means "open without the left-button test, and move".
constexpr CallbackArg kForcedHover = -1000000;

bool Counts(const BaseWidget* w) { return w && w->Visible && !w->Destroyed; }

int ViewportHeight() { return IRS ? int(IRS->GetViewport().h) : int(WidgetViewport().h); }

// A row frame at the bottom of the tool column's panels.
FrameWidget* AddToolRow(int height, uint32_t color) {
  if (!ToolParamsPanel) return nullptr;
  auto* row = new FrameWidget;
  row->Rect = Rct(0, float(ToolPanelsHeight()), float(kToolRowWidth), float(height));
  row->Color = color;
  ToolParamsPanel->AddSubWidget(row);
  return row;
}

// Shows the popup of the current widget (an enabled button), with `afterRest` only once the cursor has rested
// on the button longer than the toolkit's delay; moves it to (x, y) unless it is pinned or (x, y) is (0, 0).
void OpenPopupOf(CallbackArg popup, CallbackArg x, CallbackArg y, bool afterRest) {
  auto* p = reinterpret_cast<BaseWidget*>(popup);
  BaseWidget* button = CurrentWidget;
  if (!p || !button || !button->Enabled) return;
  if (afterRest && uint32_t(platform::GetTickCount() - button->OverTime) <= PopupOpenDelay) return;
  p->Visible = true;
  if ((x != 0 || y != 0) && !p->Pinned) {
    p->Rect.x = float(x);
    p->Rect.y = float(y);
  }
}

}  // namespace

void CreateStandardToolPanel(const char* toolKey, BaseClass* object) {
  if (!ToolParamsPanel || !toolKey) return;
  auto* header = new FrameWidget;
  header->Rect = Rct(0, 0, float(kToolPanelWidth), float(kPanelHeaderHeight));
  header->Color = AppOptions::HeadersColor;
  header->Text = GetLocalText(toolKey);
  header->Name = (std::string(toolKey) + "_TOOL_PANEL").c_str();
  ToolParamsPanel->AddSubWidget(header);
  header->MakeDragHandle(header);

  auto* body = new FrameWidget;
  body->Rect = Rct(0, float(kPanelHeaderHeight), float(kToolPanelWidth), float(kPanelHeaderHeight));
  body->FrameTexture = kGradientSkin;
  body->tMargin = body->bMargin = 4;
  header->AddSubWidget(body);

  // The builder answers the height its rows use in the area's height.
  Rct area(4, 0, body->Rect.w - 8, body->Rect.h - 8);
  if (object) BuildPropertyPanel(body, &area, "", object, nullptr, 0);
  else area.h = 0;
  const float wanted = area.h + 8;
  const float limit = float(ViewportHeight() - kBottomReserve - kBottomReserve);
  if (wanted > limit) {
    body->Rect.h = limit;
    body->Rect.w += kToolPanelScrollWidth;
    body->rMargin = 4;
    body->AddVScroller();
    header->Rect.w += kToolPanelScrollWidth;
  } else {
    body->Rect.h = wanted;
  }
}

int ToolPanelsHeight() {
  if (!ToolParamsPanel) return 0;
  int total = 0;
  for (int32_t i = 0; i < ToolParamsPanel->SubWidgets.NValues; ++i) {
    BaseWidget* panel = ToolParamsPanel->SubWidgets.Values[i];
    // Pictures set beside the panels (exempt from layout) take no height of the column.
    if (!Counts(panel) || panel->LayoutExempt) continue;
    float h = panel->Rect.h;
    for (int32_t j = 0; j < panel->SubWidgets.NValues; ++j) {
      BaseWidget* w = panel->SubWidgets.Values[j];
      if (!w || w->LayoutExempt) continue;
      if (w->Rect.y + w->Rect.h > h) h = w->Rect.y + w->Rect.h;
    }
    total = int(float(total) + h);
  }
  return total;
}

FrameWidget* AddPanelHeader(int& y, const char* key) {
  if (AppOptions::SmallInterface || !MainColumn) return nullptr;
  auto* header = new FrameWidget;
  header->Rect = Rct(0, float(y), float(ColumnWidth), float(kPanelHeaderHeight));
  header->Color = AppOptions::HeadersColor;
  header->FrameTexture = kTitledSkin;
  header->Align = 1;
  header->Text = GetLocalText(key);
  MainColumn->AddSubWidget(header);
  y += kPanelHeaderHeight;
  return header;
}

int AddPanelHeaderAt(int x, int y, const char* key) {
  if (AppOptions::SmallInterface || !MainColumn) return y;
  auto* header = new FrameWidget;
  header->Rect = Rct(float(x), float(y), float(ColumnWidth), float(kPanelHeaderHeight));
  header->Color = AppOptions::HeadersColor;
  header->FrameTexture = kTitledSkin;
  header->Align = 1;
  header->Font = 12;
  header->Text = GetLocalText(key);
  MainColumn->AddSubWidget(header);
  return y + kPanelHeaderHeight;
}

void AddPanelHeading(BaseWidget* parent, const char* key, int y) {
  if (!parent) return;
  if (y == 0) {
    auto* bar = new FrameWidget;
    bar->Rect = Rct(0, 0, parent->Rect.w, 12);
    bar->Color = 0xFF8080FF;
    parent->AddSubWidget(bar);
  }
  auto* caption = new TextWidget;
  caption->Rect = Rct(0, float(y), parent->Rect.w, 15);
  caption->Color = 0x60FFFFFF;
  caption->Align = 1;
  caption->Text = GetLocalText(key);
  parent->AddSubWidget(caption);
}

FrameWidget* AddToolLabel(const char* key) {
  FrameWidget* row = AddToolRow(kPanelHeaderHeight, AppOptions::HeadersColor);
  if (!row) return nullptr;
  row->Align = 1;
  row->Font = 12;
  row->Text = GetLocalText(key);
  return row;
}

SimpleSlider* AddToolSlider(float min, float max, float* variable, unsigned color, const char* caption,
                            const char* hintKey) {
  FrameWidget* row = AddToolRow(RowHeight, ToolParamsPanel ? ToolParamsPanel->Color : 0xFF808080);
  if (!row) return nullptr;
  auto* slider = new SimpleSlider(color, variable, min, max);
  slider->Rect = Rct(0, 0, float(kToolRowWidth), float(RowHeight));
  if (hintKey) slider->SetHint(hintKey);
  row->AddSubWidget(slider);
  // The caption stands over the slider as a label of its own.
  if (caption && *caption) {
    auto* label = new TextWidget;
    label->Rect = Rct(0, 3, float(kToolRowWidth), float(RowHeight));
    label->Font = 12;
    label->Text = GetLocalText(caption);
    row->AddSubWidget(label);
  }
  return slider;
}

FrameWidget* AddToolIconButton(int icon, const char* hintKey) {
  FrameWidget* row = AddToolRow(kToolIconRowHeight, ToolParamsPanel ? ToolParamsPanel->Color : 0xFF808080);
  if (!row) return nullptr;
  if (hintKey) row->SetHint(hintKey);
  auto* cell = new DrawTexRect(0, icon, 4, 16);
  cell->Rect = Rct(float(CellMargin), float(CellMargin), float(kToolRowWidth - 2 * CellMargin),
                   float(kToolIconRowHeight - 2 * CellMargin));
  row->AddSubWidget(cell);
  return row;
}

TextMenu* AddToolIconMenu(int icon, const char* hintKey) {
  FrameWidget* row = AddToolRow(kToolIconRowHeight, ToolParamsPanel ? ToolParamsPanel->Color : 0xFF808080);
  if (!row) return nullptr;
  if (hintKey) row->SetHint(hintKey);
  auto* menu = new TextMenu;
  menu->Rect = Rct(0, 0, float(kToolRowWidth), float(kToolIconRowHeight));
  row->AddSubWidget(menu);
  const float side = float(kToolIconRowHeight - 8);
  auto* cell = new DrawTexRect(0, icon, 4, 16);
  cell->Rect = Rct((float(kToolRowWidth) - side) / 2, 4, side, side);
  row->AddSubWidget(cell);
  return menu;
}

// ---- shared callbacks ----

bool PenInterface::HoverOpenPopup(CallbackArg popup, CallbackArg x, CallbackArg y) {
  if (x != kForcedHover && LeftButtonDown) return false;
  OpenPopupOf(popup, x, y, true);
  return false;
}

// Bound to a press on a header (the layers, the tools). The press is itself a mouse message that finds the
// header under the cursor and so stamps its hover time: a rest counted from that stamp never lasts, and a
// header that waited for one never opened. The press is the user's ask: the popup opens at once.
bool PenInterface::DelayedOpenPopup(CallbackArg popup, CallbackArg x, CallbackArg y) {
  OpenPopupOf(popup, x, y, false);
  return false;
}

bool PenInterface::PopupAutoCloseFor(CallbackArg popup) {
  BaseWidget* owner = CurrentWidget;
  return owner ? owner->PopupAutoClose(popup) : false;
}

bool PenInterface::CloseCurrentPopupCmd() {
  if (CurrentWidget) CurrentWidget->CloseCurrentPopup();
  return true;
}

bool PenInterface::FlipPictureX() {
  ScalePictureMatrix(0, 0, -1, 1);
  return true;
}

bool PenInterface::FlipPictureY() {
  ScalePictureMatrix(0, 0, 1, -1);
  return true;
}

bool PenInterface::ResetPictureCmd() {
  // The material's picture: its colour image, else the first image it holds.
  if (CurrentMaterial) {
    for (int slot : {1, 0, 2, 3})
      if (TexImage* image = CurrentMaterial->images[slot]) {
        ResetPictureMatrix(*image);
        break;
      }
  }
  return true;
}

bool PenInterface::SelectMaterial(CallbackArg index) {
  // An index outside the list chooses nothing (the list may have changed since the cell was made).
  if (index < 0 || index >= MaterialList.GetAmount()) return false;
  if (CurrentMaterial) CurrentMaterial->FreeImages();
  CurrentMaterialIndex = int32_t(index);
  CurrentMaterial = MaterialList[int32_t(index)];
  CurrentMaterial->LoadImages();
  return false;
}
