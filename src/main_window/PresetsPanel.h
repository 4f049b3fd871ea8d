// The presets window: the presets of the presets manager (app_options/Presets.h) as rows of 32 pixels
// with their icons (pen shape or random pens, strip, material), name, radius and depth. A click applies a
// preset; a button adds the live pen state as a new one; a folder shows the store flags new presets take
// (AppOptions::PresSets); the rows' menu renames, moves to the top, deletes, clears, stores the list to a
// "*.preset" file or restores it from one.
//
// Every change of the list made here (add, rename, move, delete, clear) is saved to "Presets.xml" in the
// home folder at once, through a temporary file.
//
// The callbacks are PenInterface members (ui/MainWindowShared.h). User-interface thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class FrameWidget;

constexpr int kPresetRowHeight = 32;
// The edit buffer of a rename, terminating zero included.
constexpr int kPresetNameBuffer = 1024;

// The window, null until BuildPresetsWindow made it.
extern FrameWidget* PresetsWindow;
// The preset count + 1 the rows were last built for; -1 or -2 forces a rebuild.
extern int32_t PresetsListKey;

void BuildPresetsWindow();

// The two texts of a row: "r=%d" of the radius (truncated) and "d=%d%%" of depth x 100.01, each "?" when
// the preset does not store it.
std::string PresetRadiusText(float radius, bool stored);
std::string PresetDepthText(float depth, bool stored);

// Where a row (x, w; 32 high) puts its icon squares and texts. Pen icons come first (one per random pen,
// else the pen shape's; none when the pen shape is not stored), then the strip's and the material's, each
// one square further right of the last pen square. With w > 90 both texts stand right of the last square
// (textX), else at the row's left (x + 3) with the name at the bottom and radius and depth at the top.
struct PresetRowLayout {
  std::vector<int> pens;  // x of each pen square
  int strip = -1, material = -1;  // x of their squares, -1 when not drawn
  int textX = 0;
  bool textsRight = true;
};
PresetRowLayout GetPresetRowLayout(int x, int w, bool storePen, int randomPens, bool strip, bool material);
