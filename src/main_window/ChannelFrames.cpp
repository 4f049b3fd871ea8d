// The pen channel frames and the colour-area commands (see ChannelFrames.h).
#include "main_window/ChannelFrames.h"

#include <cstring>
#include <string>

#include "app_options/AppOptions.h"
#include "main_window/MainWindowShared.h"
#include "model/PolyMesh.h"
#include "tool_framework/ItemFolders.h"
#include "pens/PenLists.h"
#include "tool_framework/PenTexels.h"
#include "platform/win/KeyState.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/TextMenu.h"
#include "simple_widgets/TextWidget.h"
#include "tool_framework/PenState.h"
#include "ui/PenChannels.h"
#include "main_window/MainLayout.h"
#include "main_window/MaterialsPanel.h"

// Indexed by channel: 0 depth, 1 colour, 2 opacity, 3 specular. Each row ends with the popup's key
// (0 for none), the blank icon and the number of sliders. That number is the bound SliderOf
// checks, so it must not exceed the rows held there.
const ChannelTable ChannelTables[4] = {
    {"ID_BUMP_HINT", "ID_BUMP_HDR", "ID_BUMP_OPEN_HINT", "ID_BUMP_TEX_HINT", "ID_BUMP_BLANK_HINT",
     "ID_BUMP_DISABLE_HINT", 'D', 57, 2},
    {"ID_COLOR_HINT", "ID_COLOR_HDR", "ID_COLOR_OPEN_HINT", "ID_COLOR_TEX_HINT", "ID_COLOR_BLANK_HINT",
     "ID_COLOR_DISABLE_HINT", 'C', 58, 1},
    {"ID_OPACITY_HINT", "ID_OPACITY_HDR", "ID_OPACITY_OPEN_HINT", "ID_OPACITY_TEX_HINT", "ID_OPACITY_BLANK_HINT",
     "ID_OPACITY_DISABLE_HINT", 0, 59, 0},
    {"ID_SPECULAR_HINT", "ID_SPECULAR_HDR", "ID_SPECULAR_OPEN_HINT", "ID_SPECULAR_TEX_HINT", "ID_SPECULAR_BLANK_HINT",
     "ID_SPECULAR_DISABLE_HINT", 'R', 59, 2},
};

namespace {

constexpr int kSliderRow = 24;
constexpr int kIconRow = 40;
constexpr int kIcon = 32;
constexpr int kVirtualKeyZ = 0x5A;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
constexpr uint32_t kOverlayColor = 0x60FFFFFF;

// The slider's lower end is 0 for each row. The variable is written through the pointer, so it has
// to outlive the slider; the rows below point at globals.
struct SliderRow {
  const char* label;
  const char* hint;
  float* variable;
  float maximum;
};

// Row i of channel c (rows of the table above; null past the channel's count).
const SliderRow* SliderOf(int c, int i) {
  // Static, because the caller receives a pointer into these tables.
  static const SliderRow kDepth[2] = {{"PEN_DEPTH", "PEN_DEPTH_HINT", &PenDepth, 1},
                                      {"SMOOTH_DEG", "SMOOTH_DEG_HINT", &PenSmooth, 1}};
  static const SliderRow kColor[1] = {{"PEN_MASK", "PEN_MASK_HINT", &PenOpacity, 2}};
  static const SliderRow kSpecular[2] = {{"PEN_SPEC", "PEN_SPEC_HINT", &PenSpecular, 1},
                                         {"PEN_SPEC_OPC", "PEN_SPEC_OPC_HINT", &PenSpecOpacity, 1}};
  // c is used as an index before the switch looks at it, so the caller must pass 0 to 3. Opacity
  // has no sliders and leaves here for any i.
  if (i < 0 || i >= ChannelTables[c].sliders) return nullptr;
  switch (c) {
    case 0: return &kDepth[i];
    case 1: return &kColor[i];
    case 3: return &kSpecular[i];
    default: return nullptr;
  }
}

// The handler's parameter types and the arguments are deduced separately, so callers can pass ints
// and widget pointers as they are.
template <class... A>
void Bind(BaseWidget* w, int message, bool (PenInterface::*f)(A...), auto... args) {
  w->AddCallback(message, Callback(GetPenInterface(), f, args...));
}

// The cell is already attached to the parent when it is returned; callers use the pointer only to
// bind callbacks or adjust it.
DrawTexRect* IconCell(BaseWidget* parent, const Rct& rect, int icon, const char* hint) {
  auto* cell = new DrawTexRect;
  cell->SetIcon(0, icon, 4, 16);
  cell->Color = kOpaqueWhite;
  cell->Rect = rect;
  if (hint) cell->SetHint(hint);
  parent->AddSubWidget(cell);
  return cell;
}

// The current material's image of the channel, drawn with the frame's shader (ahead of the cell's own
// drawing, so the picture of this frame is the one shown).
DrawTexRect* MaterialImageCell(BaseWidget* parent, const Rct& rect, int c, int32_t shader) {
  auto* cell = new DrawTexRect;
  cell->Color = kOpaqueWhite;
  cell->Shader = shader;
  cell->Rect = rect;
  parent->AddSubWidget(cell);
  cell->InsertCallback(kWidgetDraw, Callback(GetPenInterface(), &PenInterface::DrawChannelPreview, c, cell));
  return cell;
}

}  // namespace

int ChannelPopupHeight(int c) {
  if (c < 0 || c > 3) return 0;
  // Must agree with the layout in BuildChannelFrame: the icon row, the sliders, a gap of 4, then
  // the check box or combo box of channels 0 and 1. Depth gives 48 + 40 + 4 + 24 = 116, colour 88,
  // opacity 44 and specular 92.
  return kSliderRow * ChannelTables[c].sliders + kIconRow + 4 + (c == 0 ? 20 + 4 : c == 1 ? 16 + 4 : 0);
}

void DimWidgetColor(BaseWidget* widget) {
  // The mask keeps the colour and only the top bit of alpha: 0xFF becomes 0x80, and anything below
  // 0x80 becomes 0. Dimming twice gives the same result as dimming once.
  if (widget) widget->Color &= 0x80FFFFFFu;
}

// Fills a channel's frame with its preview square and its popup of settings. Without a frame
// argument it works on CurrentWidget. A frame that already has more than one child is left alone,
// so repeated calls do not build the contents twice. The result is false whether or not anything
// was built.
bool PenInterface::BuildChannelFrame(CallbackArg channel, CallbackArg frameArg, CallbackArg shaderArg) {
  BaseWidget* frame = frameArg ? reinterpret_cast<BaseWidget*>(frameArg) : CurrentWidget;
  if (!frame || channel < 0 || channel > 3 || frame->SubWidgets.NValues > 1) return false;
  const int c = int(channel);
  const ChannelTable& t = ChannelTables[c];
  const int32_t shader = int32_t(shaderArg);
  // The render system is up by now: the slot previews' shaders can be looked up.
  RefreshPatternPreviewIds();

  // The popup, left of the frame, hidden until hover or key.
  auto* popup = new FrameWidget;
  popup->FrameTexture = -3;
  popup->Color = PanelColor;
  popup->Rect = Rct(-float(kChannelPopupWidth), 0, float(kChannelPopupWidth), float(ChannelPopupHeight(c)));
  popup->Visible = false;
  popup->Name = ("Pattern" + std::to_string(c)).c_str();
  frame->AddSubWidget(popup);
  // Opacity has no key in its table row, so its popup gets no key binding.
  if (t.key) Bind(frame, 256, &PenInterface::OpenPopupOnKey, popup, t.key, 0, 0, 0);
  Bind(popup, kWidgetDraw, &PenInterface::PopupAutoCloseFor, frame);
  Bind(popup, 514, &PenInterface::CloseCurrentPopupCmd);
  // Escape closes the open popup and goes no further, as with the column selectors' popups.
  popup->AddCallback(256, Callback<BaseWidget>(popup, &BaseWidget::CloseCurrentPopupOnEscape));
  // The position is copied into the binding here, so popup->Rect must be set first, and later
  // changes to it do not reach this callback.
  Bind(frame, kWidgetHovered, &PenInterface::HoverOpenPopup, popup, int(popup->Rect.x), int(popup->Rect.y));
  frame->SetHint(t.frameHint);

  // Ends at the first null from SliderOf. Rows start below the icon row: slider 0 at y = 40,
  // slider 1 at y = 64.
  for (int i = 0; const SliderRow* row = SliderOf(c, i); ++i) {
    auto* s = new SimpleSlider(AppOptions::InterfaceColor, row->variable, 0, row->maximum);
    s->Color = AppOptions::InterfaceColor;
    s->CaptionFont = 12;
    s->Caption = GetLocalText(row->label);
    s->Scale = 100;
    s->SetHint(row->hint);
    s->Rect = Rct(float(CellMargin + CellMargin2), float(kIconRow + kSliderRow * i),
                  float(kChannelPopupWidth - 3 * CellMargin - CellMargin2), float(kSliderRow));
    popup->AddSubWidget(s);
  }
  // The first free y below the sliders: 92 for depth, 68 for colour.
  const float extraY = float(kSliderRow * t.sliders + kIconRow + 4);
  if (c == 0) {
    auto* check = new FrameWidget;
    check->Color = PanelColor;
    check->Rect = Rct(10, extraY, 212, 20);
    check->Text = GetLocalText("ADDITIVE_PEN_USAGE");
    check->SetHint("ADDITIVE_PEN_USAGE_HINT");
    // The check box works on the same global that ToggleAdditivePenUsage flips and
    // DrawPenUsageText reads, so all three agree.
    check->CheckTarget = &AdditivePenUsage;
    popup->AddSubWidget(check);
  } else if (c == 1) {
    auto* usage = new ComboBox;
    usage->Rect = Rct(10, extraY, 212, 16);
    usage->SetHint("USE_COLOR_HINT");
    popup->AddSubWidget(usage);
    // The order of the items has to follow the values of ColorUsageMode, since the selection is
    // tied to that variable.
    for (const char* key : {"USE_1ST_COLOR", "USE_ONEOF_COLORS", "USE_RANDOM_COLOR"})
      usage->AddItem(key, (std::string(key) + "_HINT").c_str());
    usage->SelectionVar = &ColorUsageMode;
    usage->Selected = ColorUsageMode;
  }

  auto* title = new FrameWidget;
  // The title bar sits above the popup's own rectangle, which is why ChannelPopupHeight does not
  // count it.
  title->Rect = Rct(0, -16, float(kChannelPopupWidth), 16);
  title->Color = AppOptions::HeadersColor;
  title->Text = GetLocalText(t.popupTitle);
  popup->AddSubWidget(title);
  title->MakeDragHandle(popup);
  FrameWidget::AddPinButton(popup, 2, -16);

  // The icon row, right-aligned: open file, material image, blank, disable.
  const float x0 = float(kChannelPopupWidth - 4 * kIcon - 4);
  // x0 leaves room for four icons and a margin of 4 at the right edge; each further icon is placed
  // one icon width along.
  DrawTexRect* open = IconCell(popup, Rct(x0, 4, kIcon, kIcon), 1, t.openHint);
  Bind(open, 514, &PenInterface::LoadChannelTexture, c);
  DrawTexRect* image = MaterialImageCell(popup, Rct(x0 + kIcon, 4, kIcon, kIcon), c, shader);
  image->SetHint(t.materialHint);
  // The last argument picks the source: 1 the material's image, 0 the blank pattern, as bound to
  // the next icon.
  Bind(image, 514, &PenInterface::SetPatternChannel, c, 1);
  // Bound to the popup and not to the cells themselves, so the check does not depend on a hidden
  // cell being drawn.
  Bind(popup, kWidgetDraw, &PenInterface::ShowIfMaterialSelected, open);
  Bind(popup, kWidgetDraw, &PenInterface::ShowIfMaterialSelected, image);
  Bind(IconCell(popup, Rct(x0 + 2 * kIcon, 4, kIcon, kIcon), t.blankIcon, t.blankHint), 514,
       &PenInterface::SetPatternChannel, c, 0);
  Bind(IconCell(popup, Rct(x0 + 3 * kIcon, 4, kIcon, kIcon), 0, t.disableHint), 514, &PenInterface::DisablePenChannel,
       c);

  // The frame's own square: the material's image, or the blank icon, and the grey overlay while off.
  const float W = frame->Rect.w, H = frame->Rect.h;
  // The square's side comes from the frame's height, and it is centred across the width: a frame
  // of 60 x 40 puts its left edge at 10 + CellMargin.
  const Rct square((W - H) / 2 + float(CellMargin), float(CellMargin), H - float(CellMargin2), H - float(CellMargin2));
  DrawTexRect* picture = MaterialImageCell(frame, square, c, shader);
  DrawTexRect* blank = IconCell(frame, square, t.blankIcon, nullptr);
  AddToWidgetGroup(c, blank);
  DrawTexRect* overlay = IconCell(frame, square, 0, nullptr);
  overlay->Color = kOverlayColor;
  overlay->Visible = false;
  // The picture and the blank icon share one square and take opposite tests of the channel. The
  // overlay has its own test, so it can cover either of them.
  Bind(frame, kWidgetDraw, &PenInterface::ShowIfPatternChannel, c, picture);
  Bind(frame, kWidgetDraw, &PenInterface::ShowIfNotPatternChannel, c, blank);
  Bind(frame, kWidgetDraw, &PenInterface::ShowIfChannelOff, c, overlay);
  Bind(frame, 517, &PenInterface::TogglePenChannel, c);
  return false;
}

bool PenInterface::ShowIfMaterialSelected(CallbackArg widget) {
  // Index 0 counts as no material selected; a null widget is ignored.
  if (auto* w = reinterpret_cast<BaseWidget*>(widget)) w->Visible = CurrentMaterialIndex != 0;
  return false;
}

bool PenInterface::SwapMainColors() {
  // Both colours are copied first, because setting colour 0 replaces the value that colour 1 still
  // needs.
  const Vector4D first = PrimaryColor, second = SecondaryColor;
  SetPenColor(0, second.x, second.y, second.z, second.w);
  SetPenColor(1, first.x, first.y, first.z, first.w);
  return true;
}

bool PenInterface::ToggleUseColor() {
  UsePenColor = !UsePenColor;  // presets read and restore it through the options shell
  return true;
}

bool PenInterface::ShowIfColorIgnored(CallbackArg widget) {
  if (auto* w = reinterpret_cast<BaseWidget*>(widget)) w->Visible = !UsePenColor;
  return false;
}

bool PenInterface::UndoOnCtrlZ() {
  // GetKeyState is negative while the key is held, so this passes on everything but Z with Ctrl
  // down. True is returned only when an undo was asked for.
  if (CurrentKey != kVirtualKeyZ || platform::GetKeyState(VK_CONTROL) >= 0) return false;
  UndoLastStep();
  return true;
}

bool PenInterface::ToggleAdditivePenUsage() {
  AdditivePenUsage = !AdditivePenUsage;
  return false;
}

bool PenInterface::DrawPenUsageText() {
  // Works on the widget being drawn; any other kind of widget is left untouched.
  auto* text = dynamic_cast<TextWidget*>(CurrentWidget);
  if (!text) return true;
  const char* wanted = GetLocalText(AdditivePenUsage ? "ADDITIVE_PEN_USAGE" : "MAXIMIZE_PEN_USAGE");
  // Text and hint are written only when the wanted wording differs, not on each draw. The null
  // test has to come first because strcmp cannot take a null pointer.
  if (!text->Text.c_str() || std::strcmp(text->Text.c_str(), wanted) != 0) {
    text->Text = wanted;
    text->SetHint(AdditivePenUsage ? "ADDITIVE_PEN_USAGE_HINT" : "MAXIMIZE_PEN_USAGE_HINT");
  }
  return true;
}
