// The main user interface's builder (see MainUI.h).
#include "main_window/MainUI.h"

#include <algorithm>
#include <cstdio>

#include "app_services/MainWindowUtils.h"
#include "app_options/AppOptions.h"
#include "math/IRenderSystem.h"
#include "layers/ColorPicker.h"
#include "layers/LayersPanel.h"
#include "main_window/MainWindowShared.h"
#include "model/PolyMesh.h"
#include "pens/ObjectPen.h"
#include "pens/PenLists.h"
#include "platform/win/Time.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/SimpleWidgets.h"
#include "simple_widgets/TextWidget.h"
#include "tool_framework/BasicTool.h"
#include "tool_framework/PenState.h"
#include "ui/ColorPickerHook.h"
#include "main_window/HelpMenu.h"
#include "main_window/ItemFolderCommands.h"
#include "main_window/MainLayout.h"
#include "main_window/MainMenus.h"
#include "main_window/MaterialOptions.h"
#include "main_window/ModelThumbnails.h"
#include "main_window/Navigator.h"
#include "main_window/PalettePanel.h"
#include "main_window/PanelRows.h"
#include "main_window/PresetsPanel.h"
#include "main_window/StripSelector.h"
#include "main_window/TexturePreview.h"
#include "main_window/ToolColumn.h"
#include "main_window/ToolPanels.h"

bool RebuildUIRequest = false;
uint32_t InvisibleLayerNoticeTime = 0;

namespace {

constexpr int kTitledSkin = -2;
constexpr int kGradientSkin = -3;
constexpr int kSheetColumns = 4;
constexpr int kSheetRows = 16;
constexpr int kBaseSheet = 0;

// The quick panel: five slider rows under a 16-pixel title strip.
constexpr int kQuickSliderWidth = 200;
constexpr int kQuickRow = 18;
constexpr int kQuickWidth = kQuickSliderWidth + kQuickRow + 8;  // 226
constexpr int kQuickHeight = 5 * kQuickRow + 8;                  // 98
constexpr int kTitleHeight = 16;
constexpr int kPopupStartWidth = 20;
// The picker's frame: its square field, the margins and 78 pixels of sliders and swatches.
constexpr int kColorPickerExtra = 78;

// Virtual keys.
constexpr int kKeyB = 66, kKeyG = 71, kKeyM = 77, kKeyT = 84, kKeyX = 88, kKeyGrave = 192;

// Group numbers of ChannelWidgetGroups.
constexpr int kDepthGroup = 0, kColorGroup = 1, kSpecularGroup = 3, kMaterialGroup = 5;

PenInterface* Pen() { return GetPenInterface(); }

struct QuickRow {
  const char* caption;
  const char* hint;
  float* value;
  float minimum, maximum, scale;
  int channel;  // the row's channel switch (index of AppOptions::EnableChannels); -1 none
};

FrameWidget* NewFrame(BaseWidget* parent, float x, float y, float w, float h, uint32_t color, int skin) {
  auto* frame = new FrameWidget;
  frame->Rect = Rct(x, y, w, h);
  frame->Color = color;
  if (skin != 0) frame->FrameTexture = skin;
  parent->AddSubWidget(frame);
  return frame;
}

DrawTexRect* NewIcon(BaseWidget* parent, float x, float y, float w, float h, int cell, uint32_t color) {
  auto* icon = new DrawTexRect;
  icon->SetIcon(kBaseSheet, cell, kSheetColumns, kSheetRows);
  icon->Rect = Rct(x, y, w, h);
  icon->Color = color;
  parent->AddSubWidget(icon);
  return icon;
}

// Removes every callback of the widget, whatever its message.
void RemoveAllCallbacks(BaseWidget* w) {
  while (w->Callbacks.NValues > 0) w->RemoveCallbacks(w->Callbacks.Values[0]->Message);
}

// The pop-up of a column selector: hidden, one cell high, left of the column, filled by a panel.
FrameWidget* NewSelectorPopup(int y) {
  auto* popup = NewFrame(MainColumn, -float(kPopupStartWidth), float(y), float(kPopupStartWidth),
                         float(CellSize), PanelColor, kGradientSkin);
  popup->Visible = false;
  return popup;
}

// Runs a panel's fill once with the popup as the current widget (so that the first opening shows it
// filled and its width is known), then binds it as the popup's draw.
void FillPopup(FrameWidget* popup, bool (PenInterface::*fill)()) {
  SetCurrentWidget(popup);
  (Pen()->*fill)();
  RestoreCurrentWidget();
  popup->AddCallback(kWidgetDraw, Callback(Pen(), fill));
}

// The popup closes once the cursor has left it and its selector; resting on the selector opens it at (x, y).
void BindPopupSelector(FrameWidget* selector, FrameWidget* popup, int x, int y) {
  popup->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::PopupAutoCloseFor, selector));
  popup->AddCallback(514, Callback(Pen(), &PenInterface::CloseCurrentPopupCmd));
  // Escape closes the open popup (opened by hover or by its key) and goes no further.
  popup->AddCallback(256, Callback<BaseWidget>(popup, &BaseWidget::CloseCurrentPopupOnEscape));
  selector->AddCallback(kWidgetHovered, Callback(Pen(), &PenInterface::HoverOpenPopup, popup, x, y));
}

void Group(int group, BaseWidget* w) { AddToWidgetGroup(group, w); }

// A title strip over a pop-up frame that drags it, with the pin button at its left end.
void AddTitleStrip(FrameWidget* frame, const char* textKey, uint32_t color) {
  FrameWidget* title = NewFrame(frame, 0, -float(kTitleHeight), frame->Rect.w, float(kTitleHeight), color,
                                kTitledSkin);
  if (textKey) {
    title->Text = GetLocalText(textKey);
    title->Align = 1;
  }
  title->MakeDragHandle(frame);
  FrameWidget::AddPinButton(frame, 2, -kTitleHeight);
}

void BuildQuickPanel() {
  QuickPanel = NewFrame(MainColumn, 0, 0, float(kQuickWidth), float(kQuickHeight), PanelColor, 0);
  QuickPanel->Name = "QuickPanel";
  QuickPanel->Visible = false;
  QuickPanel->SetHotKey(MainColumn, kKeyG, false, false, false);
  QuickPanel->SetHotKey(MainColumn, kKeyGrave, false, false, false);
  QuickPanel->Color &= 0x40FFFFFF;
  QuickPanel->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::PopupAutoCloseFor, QuickPanel));
  // Escape closes the popped-up panel and goes no further, as with the layers panel.
  QuickPanel->AddCallback(256, Callback<BaseWidget>(QuickPanel, &BaseWidget::CloseCurrentPopupOnEscape));
  AddTitleStrip(QuickPanel, nullptr, AppOptions::HeadersColor & 0x60FFFFFF);

  const QuickRow rows[5] = {
      {"PEN_RADIUS", "PEN_RADIUS_HINT", &PenRadius, 0, 50, 1, -1},
      {"FOCAL_SHIFT", "FOCAL_SHIFT_HINT", &FocalShift, -1, 1, 1, -1},
      {"PEN_DEPTH", "PEN_DEPTH_HINT", &PenDepth, 0, 1, 100, 0},
      {"PEN_MASK", "PEN_MASK_HINT", &PenOpacity, 0, 2, 100, 1},
      {"PEN_SPEC", "PEN_SPEC_HINT", &PenSpecular, 0, 1, 100, 3},
  };
  for (int i = 0; i < 5; ++i) {
    const QuickRow& row = rows[i];
    const float y = float(kQuickRow * i + 4);
    auto* slider = new SimpleSlider;
    slider->Rect = Rct(22, y, float(kQuickSliderWidth), float(kQuickRow));
    slider->CaptionColor = 0xA0FFFFFF;
    slider->FloatVar = row.value;
    slider->Minimum = row.minimum;
    slider->Maximum = row.maximum;
    slider->Scale = row.scale;
    slider->Caption = GetLocalText(row.caption);
    slider->SetHint(row.hint);
    QuickPanel->AddSubWidget(slider);
    if (row.channel < 0) continue;
    DrawTexRect* toggle = NewIcon(QuickPanel, 4, y, float(kQuickRow), float(kQuickRow), 55 + i, 0xCCFFFFFF);
    // The overlay lies inside the toggle, so that clicks on it still reach the toggle.
    DrawTexRect* overlay = NewIcon(toggle, 0, 0, float(kQuickRow), float(kQuickRow), 0, 0x60FFFFFF);
    toggle->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::ShowIfChannelOff, row.channel, overlay));
    toggle->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::HighlightOnHover, 0xFFFFFFFFu, 0xC0FFFFFFu));
    toggle->AddCallback(514, Callback(Pen(), &PenInterface::ToggleChannelEnabled, row.channel));
    toggle->AddCallback(517, Callback(Pen(), &PenInterface::ToggleChannelEnabled, row.channel));
  }

  BuildPresetsWindow();
  BuildNavigatorWindow();
  BuildPaletteWindow();
  // The sample models come last, drawn over the side panels: in a window 1024 pixels wide or less the
  // presets panel reaches down over the row of pictures and would hide its title and part of a picture.
  if (GetPolyMesh().Vertices.GetAmount() == 0) ShowModelThumbnails();
  if (GetPolyMesh().Vertices.GetAmount() > 0) BuildMaterialOptionsPanel();
}

void BuildInvisibleLayerNotice(int width, int height) {
  InvisibleLayerNotice = new FrameWidget;
  InvisibleLayerNotice->Text = GetLocalText("PAINT_INVIS_LAYER");
  InvisibleLayerNotice->Font = 12;
  InvisibleLayerNotice->Align = 1;
  const int textWidth = InvisibleLayerNotice->GetTextWidth();
  const int textHeight = InvisibleLayerNotice->GetTextHeight();
  const int x = (width - textWidth) / 2 - 30;
  InvisibleLayerNotice->Rect = Rct(float(x - (width - ColumnWidth)), float(std::max(100, height / 8)),
                                   float(textWidth + 60), float(textHeight + 20));
  // Shown only by whoever raises the warning.
  InvisibleLayerNotice->Visible = false;
  InvisibleLayerNotice->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::FadeInvisibleLayerNotice));
  MainColumn->AddSubWidget(InvisibleLayerNotice);
}

void AddPenShapeRow(int& y) {
  AddPanelHeader(y, "PEN_SHAPE");
  FrameWidget* selector = NewFrame(MainColumn, 0, float(y), float(ColumnWidth), float(CellSize), PanelColor,
                                   kGradientSkin);
  selector->SetHint("PEN_SHAPE_HINT");
  FrameWidget* popup = NewSelectorPopup(y);
  FillPopup(popup, &PenInterface::RebuildPenShapePanel);
  BindPopupSelector(selector, popup, -int(popup->Rect.w), AppOptions::SmallInterface ? y + 16 : y);
  popup->SetHotKey(selector, kKeyT, false, false, false);
  const float side = float(CellSize - CellMargin2);
  auto* preview = new DrawTexRect;
  preview->Rect = Rct(float(CellMargin + (ColumnWidth - CellSize - 8) / 2), float(y + CellMargin), side, side);
  preview->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::CurrentPenPreviewDraw));
  MainColumn->AddSubWidget(preview);
  y += CellSize;
}

void AddMaterialRow(int& y) {
  Group(kMaterialGroup, AddPanelHeader(y, "SELECT_MTL"));
  FrameWidget* selector = NewFrame(MainColumn, 0, float(y), float(ColumnWidth), float(CellSize), PanelColor,
                                   kGradientSkin);
  selector->SetHint("SELECT_MTL_HINT");
  Group(kMaterialGroup, selector);
  const float side = float(CellSize - CellMargin2);
  auto* picture = new DrawTexRect;
  picture->Rect = Rct(float((ColumnWidth - CellSize) / 2 + CellMargin), float(CellMargin), side, side);
  picture->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::DrawMaterialCell, -1, picture));
  selector->AddSubWidget(picture);
  FrameWidget* popup = NewSelectorPopup(y);
  FillPopup(popup, &PenInterface::BuildMaterialsPanel);
  // Opened level with the row's header, as the strip panel is.
  BindPopupSelector(selector, popup, -int(popup->Rect.w), y - 18);
  selector->AddCallback(517, Callback(Pen(), &PenInterface::SelectNoMaterial));
  popup->SetHotKey(selector, kKeyM, false, false, false);
  y += CellSize;
}

void AddChannelRow(int& y, const char* header, int channel, int group, int shader) {
  Group(group, AddPanelHeader(y, header));
  FrameWidget* frame = NewFrame(MainColumn, 0, float(y), float(ColumnWidth), float(CellSize), PanelColor,
                                kGradientSkin);
  Group(group, frame);
  frame->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::BuildChannelFrame, channel, frame, shader));
  y += CellSize;
}

void AddColorRows(int& y) {
  Group(kColorGroup, AddPanelHeader(y, "SEL_COLOR"));
  const int s = AppOptions::SmallInterface ? 12 : 16;
  const float fs = float(s), cw = float(ColumnWidth), cs = float(CellSize), fy = float(y);

  FrameWidget* swap = NewFrame(MainColumn, cw - fs, fy, fs, fs, PanelColor, 0);
  swap->HotKey = kKeyX;
  swap->AddCallback(514, Callback(Pen(), &PenInterface::SwapMainColors));
  swap->SetHint("SWAP_COLORS");
  Group(kColorGroup, swap);
  auto* swapKey = Callback(Pen(), &PenInterface::SwapMainColors);
  swapKey->HotKey = kKeyX;
  MainColumn->AddCallback(256, swapKey);

  FrameWidget* second = NewFrame(MainColumn, fs, fy + fs, cw - fs, cs - fs, PanelColor, 0);
  second->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::DrawColorSwatch, 1));
  second->AddCallback(514, Callback(Pen(), &PenInterface::PickSwatchColor, 1));
  second->SetHint("SEL_SECONDARY_COLOR_HINT");
  Group(kColorGroup, second);

  FrameWidget* primary = NewFrame(MainColumn, 0, fy, cw - fs, cs - fs, PanelColor, 0);
  primary->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::DrawColorSwatch, 0));
  primary->AddCallback(514, Callback(Pen(), &PenInterface::PickSwatchColor, 0));
  primary->AddCallback(517, Callback(Pen(), &PenInterface::ToggleUseColor));
  primary->SetHint("SEL_COLOR_HINT");
  Group(kColorGroup, primary);

  FrameWidget* swap2 = NewFrame(MainColumn, 0, fy + cs - fs, fs, fs, PanelColor, 0);
  swap2->AddCallback(514, Callback(Pen(), &PenInterface::SwapMainColors));
  swap2->SetHint("SWAP_COLORS");
  Group(kColorGroup, swap2);

  DrawTexRect* marker = NewIcon(primary, 0, 0, cw - fs, cs - fs, 0, 0x60FFFFFF);
  marker->Visible = false;
  primary->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::ShowIfColorIgnored, marker));
  y += CellSize;
}

// The picker hangs below the column's last row; where the window is too low for it (1024 x 768 and less
// with the normal interface) its fields would fall off the bottom edge, so it moves beside the column, left
// of the cells it would otherwise cover, and rises until its foot rests on the hint line: that line shows
// over the foot of the work area nearly all the time (the hint of the view under the cursor) and would
// hide the picker's last row and its "HSL" button.
Rct ColorPickerPlace(int y, int viewportHeight) {
  const float w = float(kColorPickerWidth), h = float(kColorPickerWidth + CellMargin2 + kColorPickerExtra);
  const float below = float(y + kTitleHeight), floor = float(viewportHeight - kStatusLineHeight - kHintLineHeight);
  if (below + h <= floor) return Rct(float(ColumnWidth) - w, below, w, h);
  const float top = std::max(float(TopBarsHeight + kTitleHeight), floor - h);
  return Rct(-w - float(kSidePanelGap) / 2, top, w, h);
}

void BuildColorPickerFrame(int y, int viewportHeight) {
  ColorPickerFrame = new FrameWidget;
  ColorPickerFrame->Name = "COLOR_PICKER";
  ColorPickerFrame->Rect = ColorPickerPlace(y, viewportHeight);
  ColorPickerFrame->Color = PanelColor;
  ColorPickerFrame->Pinned = true;
  MainColumn->AddSubWidget(ColorPickerFrame);
  // First among the column's widgets.
  ClassArray<BaseWidget>& list = MainColumn->SubWidgets;
  list.Del(list.NValues - 1, 1);
  list.Insert(0, ColorPickerFrame);
  AddTitleStrip(ColorPickerFrame, "COLOR_PICKER", AppOptions::HeadersColor);
  ColorPickerFrame->SetHotKey(MainColumn, kKeyB, false, false, false);
  ColorPickerFrame->AddCallback(kWidgetDraw,
                                Callback(Pen(), &PenInterface::PopupAutoCloseFor, ColorPickerFrame));
  BuildColorPicker(ColorPickerFrame, &PickerState, true);
}

// The panels that come back where the user last left them (those with a remembered place): a place kept
// from a larger window (or a larger interface) can lie partly or wholly outside this one, where the panel
// could be neither used nor dragged back. Each is moved the least that brings its frame and its title
// strip inside the work area, above the hint and statistics lines (as a dragged panel keeps). Nor may it
// lie on the column's rows, which end at `columnEnd` and are drawn over it (as a dragged panel keeps off
// them): the colour picker kept below the swatches of a taller window, or of a window whose options bar
// took one row fewer, would come back under them, its tabs and title hidden. Such a panel goes below the
// rows when it fits there and that is the shorter move, else left of the column, where a build in this
// window places the picker. Rects are relative to the column, whose left edge is at width - ColumnWidth.
void KeepPanelsInsideWindow(int width, int height, int columnEnd) {
  if (!WidgetShell().FindWindowPos) return;
  const float left = float(ToolButtonSize - (width - ColumnWidth)), right = float(ColumnWidth);
  const float top = float(TopBarsHeight + kTitleHeight),
              floor = float(height - kStatusLineHeight - kHintLineHeight);
  const float below = float(columnEnd + kTitleHeight), gap = float(kSidePanelGap) / 2;
  for (int32_t i = 0; i < MainColumn->SubWidgets.NValues; ++i) {
    BaseWidget* w = MainColumn->SubWidgets.Values[i];
    SavedWindowPos kept;
    if (!w || w->Destroyed || !*w->Name.c_str() || !WidgetShell().FindWindowPos(w->Name.c_str(), &kept)) continue;
    Rct& r = w->Rect;
    const float x = r.x, y = r.y;
    r.x = std::max(left, std::min(r.x, right - r.w));
    r.y = std::max(top, std::min(r.y, floor - r.h));
    if (r.x < right && r.x + r.w > 0 && r.y < below) {
      if (below + r.h <= floor && below - r.y <= r.x + r.w + gap)
        r.y = below;
      else
        r.x = std::max(left, -r.w - gap);
    }
    if (r.x != x || r.y != y) {
      w->PushedInside = true;
      w->KeptX = x, w->KeptY = y;
      w->PushedX = r.x, w->PushedY = r.y;
    }
  }
}

}  // namespace

void BuildMainUI() {
  // Everything below the column goes with the previous interface; a pinned layers panel opens again.
  TheLayersPanel().KeepThroughRebuild();
  if (MainColumn && SeekW(MainColumn)) MainColumn->DestroySubWidgets();

  // The panels that follow a list fill themselves again on their next draw.
  for (int32_t& signature : ItemPanelSignature) signature = -1;
  PresetsListKey = -1;
  PaletteGridKey = -1;
  TheLayersPanel().RememberedSignature = 0;
  PaletteWindow = nullptr;

  InitPenLists();
  ClearChannelWidgetGroups();

  const Rct view = WidgetViewport();
  const int width = int(view.w), height = int(view.h);
  SetLayoutValues(height);
  EnsureViewportWidget()->Rect = Rct(0, 0, float(width), float(height));

  EnsureMainColumn();
  RemoveAllCallbacks(MainColumn);
  MainColumn->AddCallback(256, Callback(Pen(), &PenInterface::UndoOnCtrlZ));

  // The two bars first: the options bar takes as many rows as the current tool's controls need, and
  // everything below starts under it (the column's cells sized for the height left).
  const float toLeftEdge = float(ColumnWidth - width);
  const uint32_t barColor = ScaleColor(AppOptions::InterfaceColor, 180) | 0xFF000000u;
  PenControlsPanel =
      NewFrame(MainColumn, toLeftEdge, float(kTopBarHeight), float(width), float(kTopBarHeight), barColor, 0);
  MenuBar = new FrameWidget;
  MenuBar->Rect = Rct(toLeftEdge, 0, float(width), float(kTopBarHeight));
  MenuBar->FrameTexture = kTitledSkin;
  MainColumn->AddSubWidget(MenuBar);
  AddViewRow();
  GetCurrentTool()->AddPenControls();
  ArrangeToolPanel();
  TopBarsHeight = kTopBarHeight + int(PenControlsPanel->Rect.h);
  MainTopBarHeight = TopBarsHeight;
  SetLayoutValues(height - (TopBarsHeight - 2 * kTopBarHeight));
  MainColumn->Rect = Rct(float(width - ColumnWidth), 0, float(ColumnWidth), float(9 * CellSize));

  BuildQuickPanel();
  BuildInvisibleLayerNotice(width, height);

  int y = TopBarsHeight + 2;
  AddPenShapeRow(y);
  AddStripSelector(MainColumn, &y);
  AddMaterialRow(y);
  AddChannelRow(y, "ID_BUMP", 0, kDepthGroup, HeightMapShader);
  AddChannelRow(y, "ID_COLOR", 1, kColorGroup, SmoothShader);
  AddChannelRow(y, "ID_SPECULAR", 3, kSpecularGroup, SmoothShader);
  AddColorRows(y);
  BuildColorPickerFrame(y, height);
  KeepOutRect = Rct(float(width - ColumnWidth), 0, float(ColumnWidth), float(y + 15));

  // The host of the current tool's option panels, right of the tool buttons below the two bars.
  auto* toolHost = new BaseWidget;
  toolHost->Rect = Rct(toLeftEdge + float(ToolButtonSize), float(TopBarsHeight), float(ColumnWidth), 1000);
  toolHost->Color = PanelColor;
  MainColumn->AddSubWidget(toolHost);
  ToolParamsPanel = toolHost;
  BuildToolColumn(ColumnWidth - width);
  WidgetScreenRect = Rct(float(ToolButtonSize), float(TopBarsHeight), float(width - ToolButtonSize),
                         float(height - TopBarsHeight - kStatusLineHeight - kHintLineHeight));
  // The current tool keeps its option panels in the new host, as its controls in the options bar above: a
  // rebuild (a resized window, the small interface switched) must not leave the tool without them.
  GetCurrentTool()->BuildParamsPanel(toolHost);

  PolyMesh& model = GetPolyMesh();
  BuildMainMenus(MenuBar, MainColumn, model.Vertices.GetAmount() > 0);
  BuildHelpMenus(MenuBar);

  const int preview = IRS ? IRS->GetShaderID("tex_preview") : -1;
  const int previewAlpha = IRS ? IRS->GetShaderID("tex_preview_alpha") : -1;
  CreateTexturePreview(model.ColorsRT, "DIFFUSE_PREVIEW", preview, &ColorPreviewWindow);
  CreateTexturePreview(model.NormalsRT, "NORMALS_PREVIEW", preview, &NormalPreviewWindow);
  CreateTexturePreview(model.NormalsRT, "SPECULAR_PREVIEW", previewAlpha, &SpecularPreviewWindow);

  KeepPanelsInsideWindow(width, height, y);
  MainColumn->UpdateLayout();
}

int AutosaveIntervalSeconds() { return std::clamp(AppOptions::AutosaveTime, int32_t(5), int32_t(60)) * 60; }

void FormatAutosaveCountdown(uint32_t elapsed, int intervalSeconds, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  const char* text = GetLocalText("PERFORM_AUTOSAVE");
  if (elapsed <= 500) {
    std::snprintf(buffer, size_t(size), "%s", text);
    return;
  }
  const int64_t left = std::max<int64_t>(0, int64_t(intervalSeconds) - int64_t(elapsed / 1000));
  std::snprintf(buffer, size_t(size), "%s [%d:%.02d]", text, int(left / 60), int(left % 60));
}

bool PenInterface::AutosaveCountdownLabel() {
  auto* label = dynamic_cast<TextWidget*>(CurrentWidget);
  if (!label) return false;
  char buffer[256];
  FormatAutosaveCountdown(platform::GetTickCount() - LastAutosaveTick, AutosaveIntervalSeconds(), buffer,
                          int(sizeof buffer));
  label->Text = buffer;
  return false;
}

bool PenInterface::FadeInvisibleLayerNotice() {
  if (auto* notice = dynamic_cast<TextWidget*>(CurrentWidget); notice && notice->Visible)
    FadeHudNotice(notice, InvisibleLayerNoticeTime, platform::GetTickCount());
  return false;
}
