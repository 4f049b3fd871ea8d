// The tool options bar: a row of items across the window below the menu bar, filled by the current tool
// from left to right through the append operations below, and the shared pieces around it.
//
// The bar is PenControlsPanel (tool_framework/BasicTool.h), a FrameWidget one row high; item coordinates are
// relative to it. Items stand side by side: an item's x is GetPanelWidth() at the moment it is appended,
// so nothing overlaps. When the items do not fit the window's width, the arrangement (ArrangeToolPanel)
// moves them onto more rows, a slider group or a separated group whole, and the bar grows a row at a
// time; the interface below it moves down with it (TopBarsHeight, main_window/MainLayout.h). Items live
// until the bar is emptied (every tool change and group toggle): callers must not keep them.
//
// Slider groups. A tool appends AddSliderHeader(key) and then AddPanelSlider(key, ...). The group's state
// is the options' SliderState of the key (expanded unless the user collapsed it; "FOCAL_SHIFT" and
// "SMOOTH_DEG" start collapsed). Expanded, the header is an 8-pixel strip in front of the slider that
// collapses it; collapsed, it is a button with the first character of the caption that expands it, and
// AddPanelSlider then adds nothing and answers a shared slider that is never shown, so callers may set
// its fields without checking.
//
// Shared pen values: the pen state of tool_framework/PenState.h (PenRadius, FocalShift, PenDepth, PenSmooth,
// PenOpacity as the mask, PenSpecular, PenSpecOpacity, PenAngle in radians) and the pressure dependence
// on colour, ColorDependence of tool_framework/PenTexels.h (index 0..11 of the combo of AddPressureDependsCombo).
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "math/Rct.h"

class BaseWidget;
class ComboBox;
class DrawTexRect;
class FrameWidget;
class SimpleSlider;
class TextWidget;

constexpr int PanelRowHeight = 24;
constexpr int PanelSliderWidth = 140;

// What the mouse wheel changes (the options' WHEEL_ACTION_ENUM).
enum WheelActionKind {
  kWheelRadius = 0,
  kWheelPressure = 1,
  kWheelOpacity = 2,
  kWheelSmooth = 3,
  kWheelSpecular = 4,
  kWheelSpecularOpacity = 5,
  kWheelAngle = 6,
  kWheelFocal = 7,
};

// The summed width of the bar's items that are visible and not destroyed, as an int truncated after each
// item: the x of the next item. 0 without a bar.
int GetPanelWidth();

// --- Append operations (each returns the new item) ---
// A slider bound to *value over min..max, captioned with the group key's text in font 12, at least
// caption width + 48 wide; collapsed group: nothing added, the shared hidden slider returned.
SimpleSlider* AddPanelSlider(const char* groupKey, const char* hintKey, int width, float* value, float min,
                             float max);
// A square icon of the sheet (texture 0: the base sheet, -1 the small one); highlighted under the cursor
// when asked.
DrawTexRect* AddPanelIcon(const char* hintKey, int cell, int texture, bool highlight);
ComboBox* AddPanelCombo(const char* hintKey, int width);
TextWidget* AddPanelLabel(const char* textKey, const char* hintKey);
BaseWidget* AddPanelSpacer(int width);
// 3 pixels, a 2-pixel line, 3 pixels; the line is returned.
FrameWidget* AddPanelSeparator();
// The group's header (the collapse strip's line, or the expand button).
BaseWidget* AddSliderHeader(const char* groupKey);
// The on/off switch of pen channel 0 depth, 1 colour, 2 specular (option index 3): an icon with an
// overlay shown while the channel is off; either button flips it.
DrawTexRect* AddPenToggleButton(int channel);
// Destroys every item of the bar.
void ClearToolOptionsBar();

// --- Ready-made rows ---
void AddRadiusSliders();
void AddDepthSliders();
void AddMaskSlider();
void AddSpecSlider();
void AddViewRow();
void AddPressureDependsCombo();

// --- Other services ---
// A frame of `rect` titled with the key's text, w - h wide, with an h x h close box at its right end (out
// through `closeBox` when given); a closable frame hides when the box is clicked. Not attached anywhere.
FrameWidget* CreateClosableFrame(const Rct& rect, const char* titleKey, FrameWidget** closeBox, bool closable);
// Enables or dims the widgets of ChannelWidgetGroups[group] (main_window/MainLayout.h). Dimming group 4 chooses
// no strip; dimming group 5 releases the current material's images and chooses no material.
void EnableWidgetGroup(int group, bool enabled);
// Once per frame: one step of the wheel's action per notch of WheelDelta (then cleared), chosen by the
// modifier held (Ctrl, else Alt, else Shift, else none). True.
bool ApplyWheelAction();
// The rotation of the pen per wheel notch: 90/16 degrees, in the radians of PenAngle.
constexpr float kWheelAngleStep = 3.14159265358979f / 32.0f;
