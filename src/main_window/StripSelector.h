// The strip row of the main window's right-hand column, and the small callbacks the builder binds to the
// column's other selectors, to the two colour swatches and to the VIEW menu's window commands (PenInterface,
// ui/MainWindowShared.h).
//
// The strip row: a section header ("STRIP_SHAPE", none with the small interface), a selector frame one cell
// high whose right click chooses no strip, the strip panel as its pop-up (opened by hovering, to the left
// of the column) and a preview of the current strip centred in the frame. The header and the selector form
// the widget group 4 (ChannelWidgetGroups), dimmed together when the current tool takes no strips.
//
// Colours: the swatches show and edit the pen colour slots 0 (main) and 1 (second), vectors of 0..1 in the
// packed order (blue, green, red, fourth); a swatch is drawn opaque.
//
// User-interface thread only.
#pragma once

class BaseWidget;

// Builds the strip row into `parent` at *y (relative to the parent) and advances *y past it.
void AddStripSelector(BaseWidget* parent, int* y);
