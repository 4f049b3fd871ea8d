// The material options panel (see MaterialOptions.h).
#include "main_window/MaterialOptions.h"

#include <cstring>

#include "app_options/AppOptions.h"
#include "math/IRenderSystem.h"
#include "main_window/MainWindowShared.h"
#include "tool_framework/ItemFolders.h"
#include "pens/PenCursor.h"
#include "tool_framework/PenImages.h"
#include "platform/win/KeyState.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/TextMenu.h"
#include "simple_widgets/TextWidget.h"
#include "main_window/MainLayout.h"

// These are references, not copies: the slider and the combo box below take their addresses, so a
// change made there lands directly in the Picture variables.
float& MaterialOpacity = PictureOpacity;
int32_t& MaterialPreviewMode = PictureShowMode;
int32_t& LockScale = PictureLocked;
int& MaterialMappingType = PictureMode;
// Stays null until BuildMaterialOptionsPanel has run with a column present, so users of it must
// allow for null.
BaseWidget* MaterialOptionsPanel = nullptr;

namespace {

constexpr int kButtonWidth = 60;
// Slots 0 to 4 hold the five buttons and slots 5 and 6 the double-width combo box; a further
// button has to raise this count, or it would lie under the slider.
constexpr int kButtonSlots = 7;  // the slider starts after seven button widths
constexpr int kTitleHeight = 16;
constexpr int kHalfWidth = kMaterialOptionsWidth / 2;
constexpr int kVirtualKeyH = 0x48;

template <class... A>
void Bind(BaseWidget* w, int message, bool (PenInterface::*f)(A...), auto... args) {
  w->AddCallback(message, Callback(GetPenInterface(), f, args...));
}

// Sets the current widget's text to the localised key, only when it differs (the text is not rebuilt each
// frame).
void ShowText(const char* key) {
  // Works on the widget whose draw callback is running; one that is not a TextWidget is left
  // alone.
  auto* text = dynamic_cast<TextWidget*>(CurrentWidget);
  if (!text) return;
  const char* wanted = GetLocalText(key);
  const char* now = text->Text.c_str();
  // The null test must come first, since strcmp may not be given a null pointer; a null text
  // counts as different.
  if (!now || std::strcmp(now, wanted) != 0) text->Text = wanted;
}

int ScreenWidth() { return IRS ? int(IRS->GetViewport().w) : int(WidgetViewport().w); }

}  // namespace

// The result is relative to the right-hand column, the panel's parent, hence the negative x. With
// a screen of 1920 and a column of 300, the screen's centre lies 960 - 300 = 660 pixels left of
// the column's edge, and half the panel's width is taken off that.
Rct MaterialOptionsRect(int screenWidth, int columnWidth) {
  const int x = -(screenWidth / 2 - columnWidth) - kHalfWidth;
  // The side panels' row (navigator, presets, palette) starts at the navigator's frame and its titles
  // stand 2 pixels above the bars' edge: the centred strip that reaches into it would hide the navigator
  // and the presets' "add" button, so it drops below the presets panel, the tallest of the row.
  const bool clearOfRow = x + kMaterialOptionsWidth + kSidePanelGap / 2 <= NavigatorPanelX();
  const int y = clearOfRow ? TopBarsHeight + 2 : TopBarsHeight + 16 + kPresetsPanelHeight + kSidePanelGap;
  return Rct(float(x), float(y), float(kMaterialOptionsWidth), float(kMaterialOptionsHeight));
}

// Needs MainColumn to be set already, otherwise nothing is built. Each call adds another panel and
// another draw callback to the column, so one call per column is enough.
void BuildMaterialOptionsPanel() {
  if (!MainColumn) return;
  const int S = ScreenWidth();
  auto* panel = new BaseWidget;
  panel->Visible = false;
  panel->Rect = MaterialOptionsRect(S, ColumnWidth);
  MainColumn->AddSubWidget(panel);
  MaterialOptionsPanel = panel;
  // The column is drawn every frame: its draw shows or hides the panel.
  Bind(MainColumn, kWidgetDraw, &PenInterface::FollowMaterialPicture, panel);

  auto* title = new FrameWidget;
  title->Rect = Rct(0, 0, float(kMaterialOptionsWidth), float(kTitleHeight));
  title->Color = AppOptions::HeadersColor;
  title->Text = GetLocalText("CHANGE_MTL_OPACITY");
  panel->AddSubWidget(title);
  title->MakeDragHandle(panel);

  const int bodyHeight = kMaterialOptionsHeight - kTitleHeight;
  auto* body = new FrameWidget;
  body->Rect = Rct(0, float(kTitleHeight), float(kMaterialOptionsWidth), float(bodyHeight));
  body->Color = PanelColor;
  panel->AddSubWidget(body);

  auto* opacity = new SimpleSlider(AppOptions::InterfaceColor, &MaterialOpacity, 0, 1);
  // The left edge is 7 * 60 = 420 pixels plus two margins; the width leaves one margin free at the
  // right. The slider reaches 2 pixels above and below the buttons.
  opacity->Rect = Rct(float(kButtonSlots * kButtonWidth + 2 * CellMargin), float(CellMargin - 2),
                      float(kMaterialOptionsWidth - 3 * CellMargin - kButtonSlots * kButtonWidth),
                      float(kMaterialOptionsHeight - 2 * CellMargin - kTitleHeight + 4));
  opacity->Color = AppOptions::InterfaceColor;
  opacity->SetHint("CHANGE_MTL_OPACITY_HINT");
  body->AddSubWidget(opacity);

  const float controlHeight = float(kMaterialOptionsHeight - 2 * CellMargin - kTitleHeight);
  // Places a button in slot n, counted from the left: slot 3 starts 180 pixels after the margin.
  // The widget is returned so that the caller can bind its callbacks.
  auto button = [&](int n, const char* text, const char* hint) {
    auto* b = new FrameWidget;
    b->Rect = Rct(float(CellMargin + kButtonWidth * n), float(CellMargin), float(kButtonWidth), controlHeight);
    b->Color = PanelColor;
    b->Font = 12;
    b->Align = 1;
    b->Text = GetLocalText(text);
    b->SetHint(hint);
    body->AddSubWidget(b);
    return b;
  };
  // The text given here is only the initial one; the draw callback replaces it to match the
  // current mode.
  FrameWidget* preview = button(0, "Hide", "TOGGLE_TEX_PREVIEW");
  Bind(preview, 514, &PenInterface::CyclePreviewMode, 0);
  Bind(preview, kWidgetDraw, &PenInterface::DrawPreviewModeText);
  // Key messages reach every shown widget: Ctrl+H works wherever the mouse is.
  Bind(preview, 256, &PenInterface::CyclePreviewMode, 1);
  FrameWidget* lock = button(1, "Lock", "TOGGLE_LOCK_SCALE");
  Bind(lock, 514, &PenInterface::ToggleLockScale);
  Bind(lock, kWidgetDraw, &PenInterface::DrawLockScaleText);
  Bind(button(2, "Reset", "RESET_HINT"), 514, &PenInterface::ResetPictureCmd);
  Bind(button(3, "FlipX", "FLIPX_HINT"), 514, &PenInterface::FlipPictureX);
  Bind(button(4, "FlipY", "FLIPY_HINT"), 514, &PenInterface::FlipPictureY);

  auto* mapping = new ComboBox;
  mapping->Rect = Rct(float(CellMargin + kButtonWidth * 5), float(CellMargin), float(2 * kButtonWidth), controlHeight);
  mapping->Color = PanelColor;
  mapping->ComboFont = 12;
  mapping->SetHint("MAPTYPE_HINT");
  body->AddSubWidget(mapping);
  // The order of the items matters: the first is mapping 0, the only value for which
  // FollowMaterialPicture updates the panel's visibility.
  mapping->AddItem("MTL_CAMERA", "MTL_CAMERA_HINT");
  mapping->AddItem("MTL_CUBE", "MTL_CUBE_HINT");
  mapping->SelectionVar = &MaterialMappingType;
  mapping->Selected = MaterialMappingType;
}

bool PenInterface::FollowMaterialPicture(CallbackArg panelArg) {
  auto* panel = reinterpret_cast<BaseWidget*>(panelArg);
  // Returning before Visible is touched keeps a shown panel on screen in the cube mapping or at
  // almost zero opacity, so its combo box and slider remain available to go back.
  if (!panel || MaterialMappingType != 0 || MaterialOpacity < 0.01f) return false;
  bool shown = false;
  // Without a current material the loop never runs and the panel is hidden. An image whose switch
  // is off does not count.
  for (int slot = 0; slot < 3 && CurrentMaterial; ++slot)
    shown |= CurrentMaterial->images[slot] != nullptr && CurrentMaterial->enabled[slot];
  panel->Visible = shown;
  return false;
}

bool PenInterface::DrawPreviewModeText() {
  static const char* const kTexts[3] = {"Hide", "Show", "Auto"};
  // The mode is the index into the texts; a value outside 0 to 2 leaves the present text standing.
  if (MaterialPreviewMode >= 0 && MaterialPreviewMode < 3) ShowText(kTexts[MaterialPreviewMode]);
  return false;
}

bool PenInterface::CyclePreviewMode(CallbackArg flag) {
  // The key-down binding passes 1 and is filtered here, while a click passes 0 and skips the test.
  // A negative GetKeyState result means that the key is held.
  if (flag == 1 && !(CurrentKey == kVirtualKeyH && platform::GetKeyState(VK_CONTROL) < 0)) return false;
  MaterialPreviewMode = (MaterialPreviewMode + 1) % 3;
  // The remainder keeps the sign in C++: a mode of -3 gives -2, which becomes 0. Normal modes run
  // 0, 1, 2, 0.
  if (MaterialPreviewMode < 0) MaterialPreviewMode = 0;
  return true;
}

bool PenInterface::DrawLockScaleText() {
  ShowText(LockScale == 0 ? "Lock" : "Unlock");
  return false;
}

bool PenInterface::ToggleLockScale() {
  // Turns 0 into 1 and 1 into 0; a negative remainder, such as -1 from a value of -2, is raised to
  // 0 by the next step.
  LockScale = (LockScale + 1) % 2;
  if (LockScale < 0) LockScale = 0;
  return true;
}
