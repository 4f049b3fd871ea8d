// The menu bar of the painting tool and its keyboard shortcuts.
//
// The menus are simple widgets on the menu bar: a header label per menu with a drop list of items below.
// An item with a hot key shows the key after its text, and the same action is bound once more as a
// key-down callback of the main column (the hot-key code: bits 0-7 the virtual key, 0x100 Ctrl, 0x200 Alt,
// 0x400 Shift, each modifier required exactly as given). Every callback targets the PenInterface.
//
// The menus are made again by every build of the main interface (the builder deletes the column's
// sub-widgets and callbacks first), so which menus exist follows the model's presence, the languages
// found and the tools' commands at that moment. The flags the items switch keep their values:
//   the wire overlay and polygon display mode   GetModelView().ShowPolyEdges, .PolyDisplayMode
//   the orthographic view                       OrthoViewEnabled (ui/MainWindowShared.h)
//   the symmetry choice and the planes' centre  SymmetryKind, SymmetryCentre (tool_framework/PenState.h)
//   the mirror planes drawn                     ShowSymmetryPlanes (main_window/PaintAppFrame.h)
//   the source texture coordinates              UseSourceUV (export/ExportDriver.h)
//   a rebuild of the interface                  RebuildUIRequest (main_window/MainUI.h)
//
// User-interface thread only.
#pragma once

class BaseWidget;
class FrameWidget;
class TextMenu;
class TextWidget;

// Builds FILE, and with a model COMMANDS, VIEW, SYMMETRY, LAYERS and TOOLS, then the language menu when a
// language was found, on the menu bar from its left edge, and binds the shortcuts on `column`.
void BuildMainMenus(FrameWidget* menuBar, BaseWidget* column, bool modelLoaded);

// --- Pieces shared by the menus of the bar ---
// A header label (font 12, text width + 8 wide, 24 high) right of the headers already on the bar.
TextWidget* AddMenuHeader(FrameWidget* menuBar, const char* textKey, const char* hintKey);
// The drop list of a header, coloured like the panels.
TextMenu* AddDropList(TextWidget* header);
// Where the next header of the bar goes: 4 pixels right of the last one, 0 on an empty bar.
float NextMenuHeaderX(FrameWidget* menuBar);
// An item showing the hot key `code` (0: none) after its text; binds nothing.
TextWidget* AddMenuItem(TextMenu* menu, const char* textKey, const char* hintKey, int code = 0);
