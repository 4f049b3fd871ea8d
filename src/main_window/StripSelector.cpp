// The strip row, the selectors' right clicks, the colour swatches and the window commands (see
// StripSelector.h).
#include "main_window/StripSelector.h"

#include <algorithm>

#include "app_services/TexImage.h"
#include "main_window/MainWindowShared.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImages.h"
#include "pens/PenLists.h"
#include "tool_framework/PenTexels.h"
#include "platform/win/Time.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/TextWidget.h"
#include "simple_widgets/WidgetsFolder.h"
#include "tool_framework/PenState.h"
#include "ui/ModalDialog.h"
#include "main_window/MainLayout.h"
#include "main_window/Navigator.h"
#include "main_window/PalettePanel.h"
#include "main_window/PresetsPanel.h"
#include "main_window/ToolPanels.h"
#include "widgets/ColorDialog.h"

namespace {

constexpr int kGradientSkin = -3;
constexpr int kStripGroup = 4;
// The strip panel opens this far above its row, level with the row's header.
constexpr int kPopupLift = 18;
constexpr int kPopupStartWidth = 20;

PenInterface* Pen() { return GetPenInterface(); }

Vector4D& SlotColour(CallbackArg slot) { return slot == 0 ? PrimaryColor : SecondaryColor; }

// The colour's components (0..1) on the 0..255 scale, packed.
uint32_t PackUnit(const Vector4D& c) {
  auto byte = [](float v) { return std::clamp(v, 0.0f, 1.0f) * 255.0f; };
  return Vector4DToColor(Vector4D(byte(c.x), byte(c.y), byte(c.z), byte(c.w)));
}

// A floating window shown where it was last left, pinned so that it stays when the cursor leaves it.
void ShowPinned(BaseWidget* window, bool markOpened) {
  // An earlier build's pointer may outlive its window.
  if (!window || !SeekW(window)) return;
  window->Pinned = true;
  window->Visible = true;
  if (!markOpened) return;
  // Opened as a pop-up opened by its hot key is: a folder shows its body, and the window counts as hovered
  // from now on.
  if (auto* folder = dynamic_cast<WidgetsFolder*>(window)) folder->SetOpen(true);
  window->MouseOver = true;
  window->OverTime = platform::GetTickCount();
}

}  // namespace

void AddStripSelector(BaseWidget* parent, int* y) {
  if (!parent || !y) return;
  AddToWidgetGroup(kStripGroup, AddPanelHeader(*y, "STRIP_SHAPE"));

  auto* selector = new FrameWidget;
  selector->Rect = Rct(0, float(*y), float(ColumnWidth), float(CellSize));
  selector->Color = PanelColor;
  selector->FrameTexture = kGradientSkin;
  parent->AddSubWidget(selector);
  AddToWidgetGroup(kStripGroup, selector);
  selector->AddCallback(517, Callback(Pen(), &PenInterface::SelectNoStrip));
  selector->SetHint("PEN_STRIP_HINT");

  auto* popup = new FrameWidget;
  popup->Visible = false;
  popup->Rect = Rct(float(ColumnWidth), float(*y), float(kPopupStartWidth), float(CellSize));
  popup->Color = PanelColor;
  parent->AddSubWidget(popup);
  SetCurrentWidget(popup);
  Pen()->RebuildStripPanel();
  RestoreCurrentWidget();
  popup->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::RebuildStripPanel));
  popup->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::PopupAutoCloseFor, selector));
  popup->AddCallback(514, Callback(Pen(), &PenInterface::CloseCurrentPopupCmd));

  selector->AddCallback(kWidgetHovered, Callback(Pen(), &PenInterface::HoverOpenPopup, popup,
                                                 -int(popup->Rect.w), *y - kPopupLift));

  auto* preview = new DrawTexRect;
  const float side = float(CellSize - CellMargin2);
  preview->Rect = Rct(float((ColumnWidth - CellSize) / 2 + CellMargin), float(*y + CellMargin), side, side);
  preview->Textures[0] = 0;
  preview->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::CurrentStripPreviewDraw));
  parent->AddSubWidget(preview);

  *y += CellSize;
}

bool PenInterface::SelectNoStrip() {
  CurrentStripIndex = 0;
  CurrentStrip = StripListEntry(0);
  return true;
}

bool PenInterface::SelectNoMaterial() {
  if (CurrentMaterial) CurrentMaterial->FreeImages();
  CurrentMaterialIndex = 0;
  CurrentMaterial = MaterialList.GetAmount() > 0 ? MaterialList[0] : nullptr;
  return true;
}

bool PenInterface::DrawColorSwatch(CallbackArg slot) {
  if (CurrentWidget) CurrentWidget->Color = PackUnit(SlotColour(slot)) | 0xFF000000u;
  return false;
}

bool PenInterface::PickSwatchColor(CallbackArg slot) {
  const int s = slot == 0 ? 0 : 1;
  uint32_t colour = PackUnit(SlotColour(s));
  // A cancelled dialog leaves the colour as it was, and that is stored again.
  ColorPickerDialog(&colour);
  const Vector4D c = ColorToVector4D(colour);
  SetPenColor(s, c.x / 255.0f, c.y / 255.0f, c.z / 255.0f, c.w / 255.0f);
  return true;
}

bool PenInterface::DrawSpecularSwatch() {
  const uint32_t grey = uint32_t(std::clamp(PenSpecular, 0.0f, 1.0f) * 255.0f);
  if (CurrentWidget) CurrentWidget->Color = 0xFF000000u | grey | (grey << 8) | (grey << 16);
  return false;
}

bool PenInterface::PickSpecularGrey() {
  const uint32_t grey = uint32_t(std::clamp(PenSpecular, 0.0f, 1.0f) * 255.0f);
  ColorDialog dialog(0xFF000000u | grey | (grey << 8) | (grey << 16));
  if (dialog.Show()) PenSpecular = float(dialog.Result() & 0xFF) / 255.0f;
  return true;
}

bool PenInterface::ShowColorPicker() {
  ShowPinned(ColorPickerFrame, false);
  return false;
}

bool PenInterface::ShowPaletteWindow() {
  ShowPinned(PaletteWindow, true);
  return false;
}

bool PenInterface::ShowSideWindow(CallbackArg which) {
  if (which == 0) ShowPinned(NavigatorWindow, true);
  if (which == 1) ShowPinned(PresetsWindow, true);
  return false;
}
