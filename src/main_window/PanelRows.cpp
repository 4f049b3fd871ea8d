// The tool options bar's items and slider groups, the greying of widget groups and the wheel actions (see
// PanelRows.h).
#include "main_window/PanelRows.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "app_services/MainWindowUtils.h"
#include "app_options/AppOptions.h"
#include "app_options/OptionsShell.h"
#include "main_window/MainWindowShared.h"
#include "math/TextOutput.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImages.h"
#include "tool_framework/PenTexels.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/TextMenu.h"
#include "simple_widgets/UnicodeFonts.h"
#include "tool_framework/BasicTool.h"
#include "tool_framework/PenState.h"
#include "ui/PenChannels.h"
#include "main_window/MainLayout.h"
#include "main_window/Navigator.h"

namespace {

// Rows are 24 pixels high. The items below derive their y and height from H, so one placed at y 4
// with height H - 8 is 16 high and keeps 4 pixels free above and below.
constexpr int H = PanelRowHeight;
// The cursor of the collapse strip and the expand button.
constexpr int kGroupToggleCursor = 2;

PenInterface* Pen() { return GetPenInterface(); }

// The widget the items go into. Without an options bar (no interface built yet) they go into a holder that
// is never shown and is emptied at the next such append, so callers still get a widget to set up.
BaseWidget* Bar() {
  if (PenControlsPanel) return PenControlsPanel;
  static BaseWidget* holder = new BaseWidget;
  holder->SubWidgets.DeleteElements();
  return holder;
}

// The caller must read GetPanelWidth() for the item's x before calling this: once attached, a
// visible item counts in the sum itself.
template <class W>
W* Append(W* widget) {
  Bar()->AddSubWidget(widget);
  return widget;
}

// Group keys live as long as the process: the toggle callbacks carry a pointer to their text.
const char* InternKey(const char* key) {
  static std::set<std::string> keys;
  // A set never moves its elements when others are inserted, so the returned pointer stays valid.
  // Equal keys give the same pointer, and a null key is kept as the empty text.
  return keys.insert(key ? key : "").first->c_str();
}

// A key without a stored state counts as expanded, so such a group shows its slider.
bool GroupExpanded(const char* key) {
  SliderState* state = FindSliderState(key);
  return !state || state->State;
}

// The slider of collapsed groups: never attached, never drawn; built on first use, destroyed at exit.
SimpleSlider* InertSlider() {
  static SimpleSlider slider;
  // Set again on every call because all callers share this one object and may have changed its
  // fields since.
  slider.Visible = false;
  return &slider;
}

void BindGroupToggle(BaseWidget* w, const char* key) {
  w->Cursor = kGroupToggleCursor;
  w->AddCallback(513, Callback(Pen(), &PenInterface::ToggleSliderGroup, InternKey(key)));
}

// The first character of a text (one character of the text encoding, which may be several bytes).
std::string FirstCharacter(const char* text) {
  if (!text || !*text) return std::string();
  int length = 1;
  NextTextChar(text, &length);
  // Non-empty text thus gives at least one byte, and substr stops at the end of the text if the
  // length reaches past it.
  if (length < 1) length = 1;
  std::string s(text);
  return s.substr(0, size_t(length));
}

// The third switch button is channel 2 but its option is index 3; channels 0 and 1 keep their
// number. Callbacks are given the option index, not the button's channel number.
int OptionIndexOfChannel(int channel) { return channel == 2 ? 3 : channel; }

}  // namespace

int GetPanelWidth() {
  BaseWidget* bar = PenControlsPanel;
  if (!bar) return 0;
  int width = 0;
  for (int32_t i = 0; i < bar->SubWidgets.NValues; ++i) {
    // Hidden or destroyed items can still be in the list but take no room. The fraction is dropped
    // at each step: two items 10.6 wide give 10, then 20, not 21.
    BaseWidget* w = bar->SubWidgets.Values[i];
    if (w && w->Visible && !w->Destroyed) width = int(float(width) + w->Rect.w);
  }
  return width;
}

SimpleSlider* AddPanelSlider(const char* groupKey, const char* hintKey, int width, float* value, float min,
                             float max) {
  // Tested before anything is allocated, so a collapsed group leaves the bar's width and its items
  // untouched.
  if (!GroupExpanded(groupKey)) return InertSlider();
  const int x = GetPanelWidth();
  auto* slider = new SimpleSlider;
  slider->Caption = GetLocalText(groupKey);
  slider->SetHint(hintKey);
  slider->FloatVar = value;
  slider->Minimum = min;
  slider->Maximum = max;
  slider->CaptionFont = 12;
  // Text is measured in the current font, so 12 must be selected first to match CaptionFont;
  // afterwards font 8 is current whatever was selected before.
  SetCurrentFont(12);
  const int captionWidth = SimpleSlider::WidthForCaption(GetTextWidth("%s", slider->Caption.c_str()));
  SetCurrentFont(8);
  // The requested width is only a minimum: a caption 100 pixels wide needs 148, so a slider asked
  // for at 140 becomes 148.
  if (captionWidth > width) width = captionWidth;
  slider->Rect = Rct(float(x), 0, float(width), float(H));
  return Append(slider);
}

DrawTexRect* AddPanelIcon(const char* hintKey, int cell, int texture, bool highlight) {
  const int x = GetPanelWidth();
  auto* icon = new DrawTexRect;
  icon->Rect = Rct(float(x), 0, float(H), float(H));
  icon->SetIcon(texture, cell, 0, 0);
  icon->SetHint(hintKey);
  if (highlight)
    icon->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::HighlightOnHover, 0xFFFFFFFFu, 0xD0FFFFFFu));
  return Append(icon);
}

ComboBox* AddPanelCombo(const char* hintKey, int width) {
  const int x = GetPanelWidth();
  auto* combo = new ComboBox;
  combo->Rect = Rct(float(x), 2, float(width), float(H - 4));
  combo->ComboFont = 12;
  combo->SetHint(hintKey);
  return Append(combo);
}

TextWidget* AddPanelLabel(const char* textKey, const char* hintKey) {
  const int x = GetPanelWidth();
  auto* label = new TextWidget;
  label->Rect = Rct(float(x), 2, 100, float(H - 4));
  label->Font = 12;
  label->Text = GetLocalText(textKey);
  label->SetHint(hintKey);
  // The 100 above is provisional. The width can only be measured once font and text are set: a
  // text of 50 pixels gives a label 62 wide.
  label->Rect.w = float(label->GetTextWidth() + 12);
  return Append(label);
}

BaseWidget* AddPanelSpacer(int width) {
  const int x = GetPanelWidth();
  auto* spacer = new BaseWidget;
  spacer->Rect = Rct(float(x), 4, float(width), float(H - 8));
  return Append(spacer);
}

FrameWidget* AddPanelSeparator() {
  // The name marks the first item of a group, which the arrangement keeps together when it moves
  // items to another row.
  AddPanelSpacer(3)->Name = kBarGroupStart;
  // Read again after the spacer was appended. In a bar 100 wide the spacer stands at 100, the line
  // at 103 and the second spacer at 105, so the next item starts at 108.
  const int x = GetPanelWidth();
  auto* line = new FrameWidget;
  line->Rect = Rct(float(x), 4, 2, float(H - 8));
  Append(line);
  AddPanelSpacer(3);
  return line;
}

BaseWidget* AddSliderHeader(const char* groupKey) {
  // The group's state picks the header's form here and decides in AddPanelSlider whether a slider
  // follows. Both read it by the same key, so a tool must pass the same groupKey to both.
  if (GroupExpanded(groupKey)) {
    BaseWidget* start = AddPanelSpacer(3);
    start->Name = kBarGroupStart;
    BindGroupToggle(start, groupKey);
    const int x = GetPanelWidth();
    auto* line = new FrameWidget;
    line->Rect = Rct(float(x), 4, 2, float(H - 8));
    line->SetHint("COLLAPSE_SLIDER");
    BindGroupToggle(line, groupKey);
    Append(line);
    // All three pieces carry the toggle, so the full 8 pixels of the strip react and not just the
    // 2-pixel line.
    BindGroupToggle(AddPanelSpacer(3), groupKey);
    return line;
  }
  const int x = GetPanelWidth();
  auto* button = new FrameWidget;
  button->Text = FirstCharacter(GetLocalText(groupKey)).c_str();
  button->Align = 1;
  // Sized after Text is set, since the width comes from the character's own width plus 8.
  button->Rect = Rct(float(x), 1, float(button->GetTextWidth() + 8), float(H - 4));
  button->SetHint("EXPAND_SLIDER");
  button->Name = kBarGroupStart;
  BindGroupToggle(button, groupKey);
  return Append(button);
}

DrawTexRect* AddPenToggleButton(int channel) {
  static const char* const kHints[3] = {"PEN_TOGGLE_DEPTH_HINT", "PEN_TOGGLE_MASK_HINT", "PEN_TOGGLE_SPEC_HINT"};
  // A channel out of range is treated as depth, which keeps the kHints index valid. The icon cells
  // follow the channel: 57, 58 and 59.
  if (channel < 0 || channel > 2) channel = 0;
  DrawTexRect* icon = AddPanelIcon(kHints[channel], 57 + channel, 0, true);
  auto* overlay = new DrawTexRect;
  overlay->SetIcon(0, 0, 0, 0);
  // The overlay is a child of the icon, so it starts at 0, 0 and covers the icon exactly, wherever
  // the icon stands in the bar.
  overlay->Rect = Rct(0, 0, icon->Rect.w, icon->Rect.h);
  overlay->Color = 0x80FFFFFF;
  icon->AddSubWidget(overlay);
  const int option = OptionIndexOfChannel(channel);
  // Visibility is worked out from the switch at each draw, so the overlay also follows changes
  // made elsewhere, such as by TogglePenChannel.
  icon->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::ShowIfChannelOff, option, overlay));
  icon->AddCallback(514, Callback(Pen(), &PenInterface::ToggleChannelEnabled, option));
  icon->AddCallback(517, Callback(Pen(), &PenInterface::ToggleChannelEnabled, option));
  return icon;
}

void ClearToolOptionsBar() {
  if (PenControlsPanel) PenControlsPanel->DestroySubWidgets();
}

void AddRadiusSliders() {
  AddSliderHeader("PEN_RADIUS");
  AddPanelSlider("PEN_RADIUS", "PEN_RADIUS_HINT", PanelSliderWidth, &PenRadius, 0, 50);
  AddSliderHeader("FOCAL_SHIFT");
  AddPanelSlider("FOCAL_SHIFT", "FOCAL_SHIFT_HINT", PanelSliderWidth, &FocalShift, -1, 1);
}

void AddDepthSliders() {
  AddSliderHeader("PEN_DEPTH");
  // Appended whatever the group's state is, so the channel can still be switched while its slider
  // is collapsed.
  AddPenToggleButton(0);
  AddPanelSlider("PEN_DEPTH", "PEN_DEPTH_HINT", PanelSliderWidth, &PenDepth, 0, 1);
  AddSliderHeader("SMOOTH_DEG");
  AddPanelSlider("SMOOTH_DEG", "SMOOTH_DEG_HINT", PanelSliderWidth, &PenSmooth, 0, 1);
}

void AddMaskSlider() {
  AddSliderHeader("PEN_MASK");
  AddPenToggleButton(1);
  AddPanelSlider("PEN_MASK", "PEN_MASK_HINT", PanelSliderWidth, &PenOpacity, 0, 2);
}

void AddSpecSlider() {
  AddSliderHeader("PEN_SPEC");
  AddPenToggleButton(2);
  AddPanelSlider("PEN_SPEC", "PEN_SPEC_HINT", PanelSliderWidth, &PenSpecular, 0, 1);
}

void AddViewRow() {
  DrawTexRect* ortho = AddPanelIcon("VIEW_ORTHO_HINT", 28, 0, true);
  ortho->AddCallback(514, Callback(Pen(), &PenInterface::ToggleOrthoView));
  AddPanelSpacer(6);
  ComboBox* combo = AddPanelCombo("CAMERA_DIRECTION_HINT", 120);
  // The order must match the rows of kAxes in ApplyCameraDirection, which uses the selected index
  // directly. The first entry is a prompt and chooses no view.
  for (const char* key : {"SELECT_VIEW", "VIEW_FRONT", "VIEW_BACK", "VIEW_LEFT", "VIEW_RIGHT", "VIEW_TOP",
                          "VIEW_BOTTOM"})
    combo->AddItem(key, "");
  // Widened only after the items are in, as the fitting width depends on them; it never drops
  // below the 120 asked for.
  combo->Rect.w = std::max(combo->Rect.w, combo->FittingWidth());
  combo->AddCallback(kWidgetChanged, Callback(Pen(), &PenInterface::ApplyCameraDirection, combo));
  AddPanelSpacer(3);
}

void AddPressureDependsCombo() {
  // The position in this list is the value stored in ColorDependence, so inserting or reordering
  // entries changes what an existing value means.
  static const char* const kItems[] = {
      "NO_DEPENDENCE",           "DEPENDENCE_ON_R_DIRECT",    "DEPENDENCE_ON_R_INVERSE",
      "DEPENDENCE_ON_G_DIRECT",  "DEPENDENCE_ON_G_INVERSE",   "DEPENDENCE_ON_B_DIRECT",
      "DEPENDENCE_ON_B_INVERSE", "DEPENDENCE_ON_RGB_DIRECT",  "DEPENDENCE_ON_RGB_INVERSE",
      "DEPENDENCE_ON_CURR_DIRECT", "DEPENDENCE_ON_CURR_INVERSE", "DEPENDENCE_ON_COLOR_MASK"};
  ComboBox* combo = AddPanelCombo("PRESSURE_DEPENDS_ON_COLOR_HINT", 180);
  combo->SelectionVar = &ColorDependence;
  combo->Selected = ColorDependence;
  for (const char* key : kItems) combo->AddItem(key, (std::string(key) + "_HINT").c_str());
  combo->Rect.w = std::max(combo->Rect.w, combo->FittingWidth());
}

FrameWidget* CreateClosableFrame(const Rct& rect, const char* titleKey, FrameWidget** closeBox, bool closable) {
  const Rct r(rect.x, rect.y, rect.w, rect.h);
  auto* frame = new FrameWidget;
  frame->Rect = r;
  // The title takes the width without the box. For a rect of 200 x 20 the frame is 180 wide and
  // the box, its child at x 180, fills the remaining 20 pixels beyond the frame's own edge.
  frame->Rect.w = r.w - r.h;
  frame->Text = GetLocalText(titleKey);
  auto* box = new FrameWidget;
  box->Rect = Rct(r.w - r.h, 0, r.h, r.h);
  box->FrameTexture = -2;
  auto* cross = new DrawTexRect;
  cross->SetIcon(-1, 2, 0, 0);
  cross->Rect = Rct(0, 0, r.h, r.h);
  cross->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::HighlightOnHover, 0xFFFFFFFFu, 0x90FFFFFFu));
  box->AddSubWidget(cross);
  frame->AddSubWidget(box);
  // Clicking hides the frame and does not destroy it, so the owner can show it again. A frame that
  // is not closable still has the box, just without this callback.
  if (closable) box->AddCallback(514, Callback(Pen(), &PenInterface::HideWidget, frame));
  if (closeBox) *closeBox = box;
  return frame;
}

void EnableWidgetGroup(int group, bool enabled) {
  if (group < 0 || group >= kWidgetGroupCount) return;
  DynArray<BaseWidget*>& list = ChannelWidgetGroups[group];
  for (int32_t i = 0; i < list.NValues; ++i) {
    BaseWidget* w = list.Values[i];
    if (!w) continue;
    auto* text = dynamic_cast<TextWidget*>(w);
    if (enabled) {
      w->Color |= 0xFF000000u;
      if (text) text->TextColor = 0xFFFFFFFF;
    } else {
      // Keeps the colour and masks the alpha: 0xFF336699 becomes 0x40336699, and dimming again
      // changes nothing. Enabling sets the alpha to 0xFF rather than restoring an earlier value.
      w->Color &= 0x40FFFFFFu;
      if (text) text->TextColor = 0xFF999999;
    }
    w->Enabled = enabled;
  }
  if (enabled) return;
  if (group == 4) {
    CurrentStripIndex = 0;
    CurrentStrip = StripListEntry(0);
  } else if (group == 5) {
    // The images are released while CurrentMaterial still points at their owner; the pointer
    // changes afterwards. With an empty list it ends up null while the index is 0.
    if (CurrentMaterial) CurrentMaterial->FreeImages();
    CurrentMaterialIndex = 0;
    CurrentMaterial = MaterialList.GetAmount() > 0 ? MaterialList[0] : nullptr;
  }
}

bool ApplyWheelAction() {
  if (WheelDelta == 0) return true;
  // A notch is 120 units, and finer wheels may send less: 60 gives half a step. The delta is
  // cleared at once so the next frame does not apply it again.
  const float n = float(WheelDelta) / 120.0f;
  WheelDelta = 0;
  int action = AppOptions::WHEEL_ACTION;
  if (IsCtrlDown())
    action = AppOptions::CTRL_WHEEL_ACTION;
  else if (IsAltDown())
    action = AppOptions::ALT_WHEEL_ACTION;
  else if (IsShiftDown())
    action = AppOptions::SHIFT_WHEEL_ACTION;
  // Scaling by a factor makes steps proportional to the value: one notch is about 6.4 percent, 16
  // notches multiply by e, and a notch back undoes a notch forward unless a cap cut it. Depth,
  // smoothing and specular stop at 1; radius and the two opacities have no upper limit here.
  const float f = std::exp(n / 16.0f);
  switch (action) {
    case kWheelRadius: PenRadius *= f; break;
    case kWheelPressure: PenDepth = std::min(PenDepth * f, 1.0f); break;
    case kWheelOpacity: PenOpacity *= f; break;
    case kWheelSmooth: PenSmooth = std::min(PenSmooth * f, 1.0f); break;
    case kWheelSpecular: PenSpecular = std::min(PenSpecular * f, 1.0f); break;
    case kWheelSpecularOpacity: PenSpecOpacity *= f; break;
    // PenAngle is in radians: a notch turns the pen by 90/16 degrees.
    case kWheelAngle: PenAngle += n * kWheelAngleStep; break;
    case kWheelFocal: {
      // Focal shift runs through zero to negative values, so it moves by 0.1 a notch instead of
      // being scaled. Sums of 0.1 seldom hit zero exactly, hence the snap of tiny remainders to 0.
      float s = std::clamp(FocalShift + n * 0.1f, -1.0f, 1.0f);
      if (std::fabs(s) < 0.001f) s = 0;
      FocalShift = s;
      break;
    }
    default: break;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Callbacks

bool PenInterface::HideWidget(CallbackArg widget) {
  if (auto* w = reinterpret_cast<BaseWidget*>(widget)) w->Visible = false;
  return true;
}

bool PenInterface::ToggleChannelEnabled(CallbackArg channel) {
  // Takes the option index 0..3. Unlike TogglePenChannel it does not save the patterns.
  if (channel >= 0 && channel < 4) SetPenChannelSwitch(int(channel), !AppOptions::EnableChannels[channel]);
  return true;
}

bool PenInterface::ToggleSliderGroup(CallbackArg key) {
  // The key is the interned text from BindGroupToggle, so it outlives the header widget that the
  // rebuild below replaces.
  if (SliderState* state = FindSliderState(reinterpret_cast<const char*>(key))) state->State = !state->State;
  // The tool's parameter panel and the whole bar are built again for the new group state.
  RebuildToolPanels();
  // The widget that took the press has been replaced by the rebuild, so the button must not count
  // as still held over the new items.
  LeftButtonDown = false;
  return true;
}

bool PenInterface::ApplyCameraDirection(CallbackArg comboArg) {
  auto* combo = reinterpret_cast<ComboBox*>(comboArg);
  if (!combo) return true;
  static const int kAxes[7][3] = {{0, 0, 0}, {0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
  const int index = combo->Selected;
  if (index >= 1 && index <= 6) SetAxisView(kAxes[index][0], kAxes[index][1], kAxes[index][2]);
  // Back to the prompt entry, so the combo works like a menu and the same view can be chosen twice
  // in a row.
  combo->Selected = 0;
  if (combo->SelectionVar) *combo->SelectionVar = 0;
  return true;
}
