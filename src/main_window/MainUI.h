// The builder of the painting tool's main user interface: the right-hand column with its selectors, the
// quick panel, the colour picker, the tool column, the two top bars with the menus, and the texture
// preview windows. The per-frame routine calls it on its first frame and whenever the interface must be
// rebuilt; every call rebuilds everything below the main column.
//
// What a build leaves (W x H the viewport):
//   the layout values and shared widgets of main_window/MainLayout.h, the six channel groups filled again;
//   MainColumn at (W - ColumnWidth, 0), ColumnWidth x 9 CellSize, its key-down callbacks bound anew;
//   the menu bar at (0, 0), W x 24, and the tool options bar (PenControlsPanel) at (0, 24), W x 24 for each
//   row the current tool's controls take; TopBarsHeight, the two together (48 with one row);
//   the tool column's option host (ToolParamsPanel) below the bars right of the tool buttons;
//   WidgetScreenRect, the work area (ToolButtonSize, TopBarsHeight, W - ToolButtonSize, H - TopBarsHeight less the
//   statistics and hint lines at the foot),
//   and KeepOutRect, the column's area (W - ColumnWidth, 0, ColumnWidth, last row + 15).
//
// The callbacks the builder binds of its own are PenInterface members (ui/MainWindowShared.h):
// AutosaveCountdownLabel and FadeInvisibleLayerNotice.
//
// User-interface thread only.
#pragma once
#include <cstdint>

void BuildMainUI();

// Set by whatever changes what the interface shows (the language, the options, an imported mesh, a loaded
// document, an image plane); the per-frame routine rebuilds the interface on its next frame and clears it.
extern bool RebuildUIRequest;

// The moment (GetTickCount milliseconds) the hidden-layer warning was last raised. Whoever raises it shows
// InvisibleLayerNotice and sets this; the notice's draw fades it out from 2000 ms on and hides it at 3000.
extern uint32_t InvisibleLayerNoticeTime;

// The autosave countdown's text for `elapsed` milliseconds since the last autosave with autosave every
// `intervalSeconds`: the "PERFORM_AUTOSAVE" text alone up to 500 ms, else that text followed by the time
// left as " [m:ss]", never below [0:00] (an autosave that is late shows [0:00]).
void FormatAutosaveCountdown(uint32_t elapsed, int intervalSeconds, char* buffer, int size);
// The autosave interval of the options in seconds (the minutes kept within 5 .. 60, as the timer does).
int AutosaveIntervalSeconds();
