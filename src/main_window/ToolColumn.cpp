// The tool column and the stroke-mode pop-up (see ToolColumn.h).
#include "main_window/ToolColumn.h"

#include <algorithm>

#include "app_services/TexImage.h"
#include "main_window/MainWindowShared.h"
#include "math/Vector4D.h"
#include "tool_framework/AreaMasks.h"
#include "pens/PenLists.h"
#include "tool_framework/PenTexels.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/TextWidget.h"
#include "tool_framework/AreaSelection.h"
#include "tool_framework/BasicTool.h"
#include "tool_framework/PenState.h"
#include "main_window/MainLayout.h"
#include "main_window/PanelRows.h"

// Builds the strip of tool buttons with its stroke-mode pop-up and supplies the PenInterface
// callbacks that keep both up to date. BuildToolColumn runs once per build and binds raw widget
// pointers and indexes into callbacks. After that the draw callbacks read shared globals (PenMode,
// AreaMode, SelectedToolIndex) and adjust icons, veils and backgrounds to match. Presses go the
// other way: they write those globals or pass an item to SelectPenUsage, and a later draw shows
// the result. Several callbacks act on CurrentWidget, so they depend on the toolkit having set it
// to the widget being handled.
int ToolButtonSize = 40;
// Const arrays have internal linkage by default; the extern declaration in the included header is
// what makes this one visible to other files.
const int StrokeModeIcons[11] = {14, 15, 16, 17, 36, 46, 61, 49, 50, 41, 51};

namespace {

constexpr int kGradientSkin = -3;
// Must equal the length of StrokeModeIcons, since both the item loop and the range test in
// DrawStrokeModeIcon rely on it.
constexpr int kPopupItems = 11;
// Items from here on are area modes: AreaMode a is item a + 6, so AreaMode 1 is this item.
constexpr int kFirstAreaItem = 7;
constexpr int kPopupKey = 69;  // E
constexpr int kSliderHeight = 24;
constexpr int kStartButtonSize = 40;
constexpr uint32_t kSelectedBackground = 0x80FFFFFF;
constexpr uint32_t kAreaVeil = 0x40FFFFFF;
// The hints of the seven stroke-mode items (and the names of the modes).
const char* const kStrokeModeKeys[7] = {"PENPRESS_DEFAULT", "PENPRESS_SOFT",   "PENPRESS_CONSTANT", "PENPRESS_POINTS",
                                        "PENPRESS_LINES",   "PENPRESS_CURVES", "PENPRESS_PREVIEW"};

// Colour slot 0 or 1 (0..1 components in the packed order) as an opaque packed colour.
uint32_t OpaqueSlotColour(int slot) {
  const Vector4D& c = slot == 0 ? PrimaryColor : SecondaryColor;
  auto byte = [](float v) { return std::clamp(v, 0.0f, 1.0f) * 255.0f; };
  // Alpha goes in as 0 and is then forced to 255, so the slot's own fourth component never reaches
  // the result.
  return Vector4DToColor(Vector4D(byte(c.x), byte(c.y), byte(c.z), 0.0f)) | 0xFF000000u;
}

PenInterface* Pen() { return GetPenInterface(); }

int ViewportHeight() { return int(WidgetViewport().h); }

}  // namespace

FrameWidget* BuildToolColumn(int x) {
  if (!MainColumn) return nullptr;
  // An earlier build may have shrunk the size, so each build starts again from the full one.
  ToolButtonSize = kStartButtonSize;
  auto* frame = new FrameWidget;
  // The frame ends at the viewport's bottom edge: it starts below the two top bars and is as much shorter.
  frame->Rect = Rct(float(x), float(TopBarsHeight), float(ToolButtonSize),
                    float(ViewportHeight() - TopBarsHeight));
  frame->FrameTexture = kGradientSkin;
  MainColumn->AddSubWidget(frame);

  const int tools = CountToolsInGroup(0);
  // The extra one is the stroke-mode picture. With 14 tools and a frame 552 high, 15 * 40 = 600
  // does not fit, so the size becomes 552 / 15 = 36 and the buttons take 540. Unavailable tools
  // are counted too, which can only make the buttons smaller than necessary.
  if ((tools + 1) * ToolButtonSize > int(frame->Rect.h)) {
    // The floor of 1 keeps the size positive when the frame has less than a pixel per button or a
    // negative height.
    ToolButtonSize = std::max(1, int(frame->Rect.h) / (tools + 1));
    frame->Rect.w = float(ToolButtonSize);
  }
  const float s = float(ToolButtonSize);

  auto* picture = new DrawTexRect;
  picture->Rect = Rct(0, 0, s, s);
  picture->Color = 0xFFFFFFFF;
  picture->SetIcon(0, StrokeModeIcons[0], 4, 16);
  picture->SetHint("PENPRESS_OPERATION");
  picture->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::DrawStrokeModeIcon));
  frame->AddSubWidget(picture);

  auto* popup = new FrameWidget;
  popup->FrameTexture = kGradientSkin;
  popup->Visible = false;
  // Placed just right of the picture: one row of items with the slider and the switch below. At
  // size 40 that is 440 by 88, plus CellMargin2 each way.
  popup->Rect = Rct(s, 0, float(kPopupItems * ToolButtonSize + CellMargin2),
                    float(ToolButtonSize + CellMargin2 + 2 * kSliderHeight));
  picture->AddSubWidget(popup);
  popup->SetHotKey(picture, kPopupKey, false, false, false);
  // The position is copied into the callback here, so popup->Rect has to be set first; a later
  // change to it would be undone at the next hover unless the pop-up is pinned.
  picture->AddCallback(kWidgetHovered,
                       Callback(Pen(), &PenInterface::HoverOpenPopup, popup, int(popup->Rect.x), int(popup->Rect.y)));
  popup->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::PopupAutoCloseFor, picture));
  popup->AddCallback(514, Callback(Pen(), &PenInterface::CloseCurrentPopupCmd));

  for (int i = 0; i < kPopupItems; ++i) {
    const Rct place(float(i * ToolButtonSize + CellMargin), float(CellMargin), s, s);
    auto* item = new DrawTexRect(0, StrokeModeIcons[i], 4, 16);
    item->Rect = place;
    item->SetHint(i < kFirstAreaItem ? kStrokeModeKeys[i] : PenUsageHintKey(i));
    item->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::HighlightOnHover, 0xFFFFFFFFu, 0xA0FFFFFFu));
    item->AddCallback(514, Callback(Pen(), &PenInterface::SelectStrokeMode, i));
    popup->AddSubWidget(item);
    if (i < kFirstAreaItem) continue;
    // The veil covers the area item exactly, and DimAreaModeIcon recolours it on every draw, so it
    // follows a change of tool without a rebuild.
    auto* veil = new DrawTexRect(0, 0, 4, 16);
    veil->Rect = place;
    veil->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::DimAreaModeIcon));
    popup->AddSubWidget(veil);
  }

  const float rowWidth = float(kPopupItems * ToolButtonSize);
  // The slider is bound to the variable's address, as the switch below is, so both need targets
  // that outlive the pop-up.
  auto* slider = new SimpleSlider(0xFFFFFFFF, &BorderWidth, 0.0f, 100.0f);
  slider->Rect = Rct(float(CellMargin), float(CellMargin + ToolButtonSize), rowWidth, float(kSliderHeight));
  slider->Caption = GetLocalText("BorderWidth");
  slider->CaptionFont = 12;
  slider->SetHint("BorderWidth_HINT");
  popup->AddSubWidget(slider);

  auto* check = new TextWidget;
  check->Rect =
      Rct(float(CellMargin), float(CellMargin + ToolButtonSize + kSliderHeight), rowWidth, float(kSliderHeight));
  check->Align = 0;
  check->Font = 12;
  check->CheckTarget = &IgnoreBackfaces;
  check->Text = GetLocalText("IgnoreBackfaces");
  check->SetHint("IgnoreBackfaces_HINT");
  popup->AddSubWidget(check);

  // The first row belongs to the picture. k counts shown buttons while i counts tools: if tool 1
  // is unavailable, tool 2 gets k = 1 and stands directly under tool 0.
  int y = ToolButtonSize, k = 0;
  for (int32_t i = 0; i < tools; ++i) {
    BasicTool* tool = GetToolInGroup(0, i);
    if (!tool || !tool->IsAvailable()) continue;
    auto* background = new FrameWidget;
    background->Rect = Rct(0, float(y), s, s);
    background->Color = kSelectedBackground;
    frame->AddSubWidget(background);
    // Hung on the frame because the callback switches the background's own Visible flag. The frame
    // keeps a raw pointer, so a background must not be deleted before it.
    frame->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::ShowSelectedToolButton, background, k));

    const ToolIcon icon = tool->GetIcon();
    auto* button = new DrawTexRect(icon.Atlas ? icon.Atlas : kIconSheetFile, icon.Index, icon.Columns, icon.Rows);
    button->Rect = Rct(0, float(y), s, s);
    button->SetHint(tool->GetNameKey());
    button->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::HighlightOnHover, 0xFFFFFFFFu, 0xD0FFFFFFu));
    button->AddCallback(513, Callback(Pen(), &PenInterface::SelectToolButton, k));
    button->AddCallback(514, Callback(Pen(), &PenInterface::ClearLeftButtonState));
    frame->AddSubWidget(button);
    y += ToolButtonSize;
    ++k;
  }
  return frame;
}

// Drawing also settles the state: a nonzero PenMode clears AreaMode, so the two are not left
// active together. With PenMode 0 and AreaMode 2, m is 8 and the picture shows cell 50. An m
// outside the table keeps the previous icon.
bool PenInterface::DrawStrokeModeIcon() {
  int m = PenMode;
  if (m != 0)
    AreaMode = 0;
  else if (AreaMode != 0)
    m = AreaMode + 6;
  auto* picture = dynamic_cast<DrawTexRect*>(CurrentWidget);
  if (picture && m >= 0 && m < kPopupItems) picture->SetIcon(0, StrokeModeIcons[m], 4, 16);
  return false;
}

bool PenInterface::SelectStrokeMode(CallbackArg item) {
  SelectPenUsage(int32_t(item));
  return false;
}

bool PenInterface::DimAreaModeIcon() {
  // Colour 0 is fully transparent and leaves the icon as it is; the other value lays a
  // quarter-opaque white over it.
  if (CurrentWidget) CurrentWidget->Color = GetCurrentTool()->SupportsAreaMode() ? 0u : kAreaVeil;
  return false;
}

bool PenInterface::ShowSelectedToolButton(CallbackArg background, CallbackArg button) {
  // Button numbers are unique, so at most one background shows, and none when the index matches no
  // button.
  if (auto* w = reinterpret_cast<BaseWidget*>(background)) w->Visible = SelectedToolIndex == int32_t(button);
  return true;
}

bool PenInterface::SelectToolButton(CallbackArg button) {
  SelectedToolIndex = int32_t(button);
  // HoverOpenPopup refuses to open while this flag is set, so clearing it also lets hovering open
  // pop-ups again.
  LeftButtonDown = false;
  return true;
}

// A nonzero argument picks colour slot 0 and zero picks slot 1; `first` fills corners 0 and 1,
// `second` corners 2 and 3. So (1, 0) blends from the primary to the secondary colour, and equal
// arguments give a flat swatch. Widgets of other types are left alone.
bool PenInterface::SetSwatchColours(CallbackArg first, CallbackArg second) {
  uint32_t* corners = nullptr;
  if (auto* t = dynamic_cast<DrawTexRect*>(CurrentWidget)) corners = t->CornerColors;
  if (auto* p = dynamic_cast<PanelWidget*>(CurrentWidget)) corners = p->CornerColors;
  if (!corners) return false;
  corners[0] = corners[1] = OpaqueSlotColour(first ? 0 : 1);
  corners[2] = corners[3] = OpaqueSlotColour(second ? 0 : 1);
  return false;
}
