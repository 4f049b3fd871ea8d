// The layout values and shared widgets of the main window: what the builder of the main user interface
// sets on every build and what the panels, selectors and commands read while they build or draw.
//
// Sizes are pixels. The right-hand column holds nine square selector cells of CellSize, each framed with
// CellMargin inside; the two top bars are 24 pixels high each. Shared widgets named elsewhere:
//   MainColumn, FrameTitleHeight          ui/MainWindowShared.h (MainColumn is made by EnsureMainColumn)
//   the tool column and the options bar   ToolParamsPanel and PenControlsPanel, tool_framework/BasicTool.h
//   the work and column areas             WidgetScreenRect and KeepOutRect, simple_widgets/SimpleWidgets.h
//
// Lifecycle: ViewportWidget and MainColumn are made once and live as long as the widget loop keeps them
// (made again when the loop was emptied); the other widgets are descendants of MainColumn, made by each
// build and deleted by the next, their pointers set again by that build. The six channel groups are
// emptied (storage freed) before every build fills them again.
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "ClassEngine/DynArray.h"

class BaseWidget;
class FrameWidget;

// ---- layout values ----
extern int RowHeight;        // 18
extern int CellSize;         // 64; 40 with SmallInterface; lowered so that nine cells fit the window
extern int ColumnWidth;      // 104; 40 with SmallInterface
extern int CellMargin;       // 4
extern int CellMargin2;      // 8, twice CellMargin
extern uint32_t PanelColor;  // panels, drop lists and selector frames: InterfaceColor at build time
extern int32_t WhiteTexture;       // the texture "white"
extern int32_t IconSheetTexture;   // kIconSheetFile
extern int32_t SmoothShader;       // "hud_smooth"
extern int32_t HeightMapShader;    // "obj_preview_hmap"

constexpr const char* kIconSheetFile = "icons\\baseicons.dds";
constexpr int kTopBarHeight = 24;
// The menu bar and the tool options bar together: 48, and a bar's height more for every further row the
// options bar takes (its controls do not fit the window's width in one); set by the interface builder.
extern int TopBarsHeight;
constexpr int kColorPickerWidth = 206;
// The statistics line along the window's bottom edge; panels placed by the builder stay above it.
constexpr int kStatusLineHeight = 16;
// The hint line just above it (one line of hint text in its box); a panel that pops up at the cursor or is
// dragged stays above both, so no row of it hides under them.
constexpr int kHintLineHeight = 16;
// The floating panels that start in a row left of the column (navigator, presets, palette from left to
// right): their widths, and the gap that keeps their frames apart. Their x is relative to the column.
constexpr int kNavigatorPanelWidth = 3 * 32 + 4;
constexpr int kPresetsPanelWidth = 91;  // the narrowest; wider when its button texts need it
constexpr int kPresetsPanelHeight = 240;  // the tallest of the row as built; its frame starts 16 below the bars
constexpr int kPaletteWindowWidth = 208;
constexpr int kSidePanelGap = 8;
constexpr int kPalettePanelX = -kPaletteWindowWidth - kSidePanelGap / 2;
// The presets panel is as wide as its "add" button's and its options folder's texts need in the current
// language (font 12), at least kPresetsPanelWidth; the panels left of it move over to make room.
int PresetsPanelWidth();
int PresetsPanelX();
int NavigatorPanelX();
// Nine section headers of 16 pixels and 20 more stay free below the nine cells.
constexpr int kColumnReserve = 164;
// The smallest cell of the column, whatever the window's height: the icon inside it (the cell less its two
// margins of 4) is then empty, never turned over.
constexpr int kSmallestCell = 8;

// ---- shared widgets ----
extern BaseWidget* ViewportWidget;          // covers the whole viewport; registered with the widget loop
extern FrameWidget* QuickPanel;             // "QuickPanel", the pop-up with the five pen sliders
extern FrameWidget* InvisibleLayerNotice;   // shows "PAINT_INVIS_LAYER" and fades out
extern FrameWidget* ColorPickerFrame;       // "COLOR_PICKER"
extern FrameWidget* MenuBar;                // the first top bar (y 0)
extern FrameWidget* ColorPreviewWindow;     // the texture preview windows
extern FrameWidget* NormalPreviewWindow;
extern FrameWidget* SpecularPreviewWindow;

// ---- widgets enabled or dimmed together ----
// By channel: 0 depth, 1 colour, 3 specular, 5 material; 2 and 4 for the panels that fill them (4: the
// strip selector). EnableWidgetGroup (main_window/PanelRows.h) acts on one whole list.
constexpr int kWidgetGroupCount = 6;
extern DynArray<BaseWidget*> ChannelWidgetGroups[kWidgetGroupCount];
// Appends a widget to a group; a group outside 0..5 or a null widget is ignored.
void AddToWidgetGroup(int group, BaseWidget* widget);
// Empties the six lists and frees their storage.
void ClearChannelWidgetGroups();

// The viewport widget and the right-hand column, made and registered when missing (the first call, or the
// widget loop was emptied since); the same widgets otherwise.
BaseWidget* EnsureViewportWidget();
BaseWidget* EnsureMainColumn();

// The layout values of one build for a viewport `viewportHeight` pixels high: the fixed sizes, CellSize and
// ColumnWidth by SmallInterface, CellSize lowered to (viewportHeight - kColumnReserve) / 9 when nine cells
// would not fit (never below kSmallestCell), PanelColor from the options, and the shared texture and shader
// ids (-1 without a render system).
void SetLayoutValues(int viewportHeight);
