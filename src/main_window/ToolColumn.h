// The tool column down the left edge of the main window: on top the stroke-mode picture, which opens a
// pop-up of the seven stroke modes, the four area modes, the area border slider and the back-face switch;
// below it one square button per available tool of group 0.
//
// The state it edits belongs to the tool framework: PenMode (stroke mode 0..6, tool_framework/PenState.h), AreaMode
// and AreaPoints (tool_framework/AreaSelection.h), BorderWidth (tool_framework/AreaMasks.h), IgnoreBackfaces (tool_framework/PenState.h)
// and SelectedToolIndex (tool_framework/BasicTool.h: the button last pressed, counting shown buttons only; the frame
// routine makes its tool current).
//
// Layout: the column's frame stands at (x, 48) inside MainColumn, as high as the viewport less the two top
// bars, so the last button stays on screen. Buttons are ToolButtonSize square: 40, or less when the tools of
// group 0 and the picture would not fit the frame.
//
// User-interface thread only.
#pragma once

class FrameWidget;

// The edge of every button of the column and of the stroke-mode pop-up's items.
extern int ToolButtonSize;
// The base icon sheet's cells of the pop-up's eleven items: seven stroke modes, then the rectangle, lasso,
// contour and circle area modes.
extern const int StrokeModeIcons[11];

// Builds the column at x (relative to MainColumn) into MainColumn; the tool set is fixed at that moment.
// Answers the column's frame (null without MainColumn).
FrameWidget* BuildToolColumn(int x);
