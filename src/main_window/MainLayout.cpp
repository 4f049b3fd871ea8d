#include "main_window/MainLayout.h"

#include <algorithm>

#include "app_options/AppOptions.h"
#include "math/IRenderSystem.h"
#include "main_window/MainWindowShared.h"
#include "math/TextOutput.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/UnicodeFonts.h"
#include "simple_widgets/SimpleWidgets.h"

int RowHeight = 18;
int TopBarsHeight = 2 * kTopBarHeight;
int CellSize = 64;
int ColumnWidth = 104;
int CellMargin = 4;
int CellMargin2 = 8;
uint32_t PanelColor = 0xFF808080;
int32_t WhiteTexture = -1;
int32_t IconSheetTexture = -1;
int32_t SmoothShader = -1;
int32_t HeightMapShader = -1;

BaseWidget* ViewportWidget = nullptr;
FrameWidget* QuickPanel = nullptr;
FrameWidget* InvisibleLayerNotice = nullptr;
FrameWidget* ColorPickerFrame = nullptr;
FrameWidget* MenuBar = nullptr;
FrameWidget* ColorPreviewWindow = nullptr;
FrameWidget* NormalPreviewWindow = nullptr;
FrameWidget* SpecularPreviewWindow = nullptr;
// Panels kept from build to build, which the widget loop may delete: then they read null.
const bool kLayoutWidgetsTracked =
    TrackWidgetPointer(ViewportWidget) && TrackWidgetPointer(QuickPanel) && TrackWidgetPointer(InvisibleLayerNotice) &&
    TrackWidgetPointer(ColorPickerFrame) && TrackWidgetPointer(MenuBar) && TrackWidgetPointer(ColorPreviewWindow) &&
    TrackWidgetPointer(NormalPreviewWindow) && TrackWidgetPointer(SpecularPreviewWindow);

DynArray<BaseWidget*> ChannelWidgetGroups[kWidgetGroupCount];

void AddToWidgetGroup(int group, BaseWidget* widget) {
  if (group < 0 || group >= kWidgetGroupCount || !widget) return;
  ChannelWidgetGroups[group].Add(widget);
}

void ClearChannelWidgetGroups() {
  for (DynArray<BaseWidget*>& group : ChannelWidgetGroups) group.Free();
}

namespace {

// A top-level widget made once; made again when the widget loop no longer holds it (the loop owns and
// deletes its widgets, so a pointer it dropped must not be used).
BaseWidget* EnsureActive(BaseWidget*& widget) {
  if (!widget || !SeekW(widget)) {
    widget = new BaseWidget;
    AddActiveWidget(widget);
  }
  return widget;
}

}  // namespace

BaseWidget* EnsureViewportWidget() { return EnsureActive(ViewportWidget); }

BaseWidget* EnsureMainColumn() { return EnsureActive(MainColumn); }

int PresetsPanelWidth() {
  SetCurrentFont(12);
  // The button sits 3 pixels in from either side and centres its text; the folder sits 4 pixels in,
  // indents its text by 4 and keeps its arrow (18 pixels) at the right end.
  const int button = GetUnicodeTextWidth(GetLocalText("ADD_PRESET")) + 2 + 6;
  const int folder = GetUnicodeTextWidth(GetLocalText("PRESET_OPTIONS")) + 4 + 8 + 18;
  SetCurrentFont(8);
  return std::max({kPresetsPanelWidth, button, folder});
}

int PresetsPanelX() { return kPalettePanelX - kSidePanelGap - PresetsPanelWidth(); }

int NavigatorPanelX() { return PresetsPanelX() - kSidePanelGap - kNavigatorPanelWidth; }

void SetLayoutValues(int viewportHeight) {
  RowHeight = 18;
  CellSize = AppOptions::SmallInterface ? 40 : 64;
  ColumnWidth = AppOptions::SmallInterface ? 40 : 104;
  if (9 * CellSize > viewportHeight - kColumnReserve) CellSize = (viewportHeight - kColumnReserve) / 9;
  // A window lower than the column's reserve (or one whose options bar takes many rows) would give cells of
  // no or negative size: the column's rectangle, nine cells high, would then turn over upwards and carry the
  // menu bar and the whole interface above the window's top edge. The cells keep a smallest size instead.
  CellSize = std::max(CellSize, kSmallestCell);
  CellMargin = 4;
  CellMargin2 = 2 * CellMargin;
  FrameTitleHeight = 16;
  PanelColor = AppOptions::InterfaceColor;
  WhiteTexture = IRS ? IRS->GetTextureID("white") : -1;
  IconSheetTexture = IRS ? IRS->GetTextureID(kIconSheetFile) : -1;
  SmoothShader = IRS ? IRS->GetShaderID("hud_smooth") : -1;
  HeightMapShader = IRS ? IRS->GetShaderID("obj_preview_hmap") : -1;
}

bool PenInterface::HighlightOnHover(CallbackArg on, CallbackArg off) {
  if (CurrentWidget) CurrentWidget->Color = uint32_t(CurrentWidget->MouseOver ? on : off);
  return false;
}
