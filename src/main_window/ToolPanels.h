// The tools' option panels in the tool column, the section headers of the main column and the small row
// builders that stack rows under the tool panels.
//
// A tool panel is a header (16 high, titled by the tool's key, dragging it moves the panel) with a body
// below it holding one row per reflected member of the tool. The body is as high as its rows plus 8 and
// never taller than the viewport less 96 (the two 48-pixel bottom reserves); a body cut to that height gets
// a scroll bar and header and body widen from 210 to 230.
//
// Everything here skips widgets that are hidden or Destroyed: a destroyed widget stays in its list until
// the next per-frame pass deletes it.
//
// User-interface thread only.
#pragma once

class BaseClass;
class BaseWidget;
class FrameWidget;
class SimpleSlider;
class TextMenu;

constexpr int kPanelHeaderHeight = 16;
constexpr int kToolPanelWidth = 210;
constexpr int kToolPanelScrollWidth = 20;
constexpr int kBottomReserve = 48;
constexpr int kToolRowWidth = 120;
constexpr int kToolIconRowHeight = 48;

// Builds the option panel of a tool at the top of the tool column (ToolParamsPanel, tool_framework/BasicTool.h):
// `toolKey` titles it, `object`'s reflected members become its rows. Installed as the tools' CreateToolPanel
// hook. Nothing without a tool column.
void CreateStandardToolPanel(const char* toolKey, BaseClass* object);
// The height the tool column's visible panels take: per panel the larger of its own height and the lowest
// bottom edge of its sub-widgets that are not layout-exempt, summed as an int truncated after each panel;
// widgets of the column that are themselves layout-exempt (a picture beside a panel) are skipped.
int ToolPanelsHeight();

// A section header of the main column at row y (y += 16); none (y unchanged) with SmallInterface on.
FrameWidget* AddPanelHeader(int& y, const char* key);
// The same at (x, y) in font 12; the new y (y unchanged with SmallInterface on).
int AddPanelHeaderAt(int x, int y, const char* key);
// A caption over the parent's width at y; at y 0 a coloured bar goes first.
void AddPanelHeading(BaseWidget* parent, const char* key, int y);

// Rows stacked under the tool column's panels (x 0, y ToolPanelsHeight()); nothing without a tool column.
FrameWidget* AddToolLabel(const char* key);
SimpleSlider* AddToolSlider(float min, float max, float* variable, unsigned color, const char* caption,
                            const char* hintKey);
FrameWidget* AddToolIconButton(int icon, const char* hintKey);
TextMenu* AddToolIconMenu(int icon, const char* hintKey);
