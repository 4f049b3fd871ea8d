// SpritePalette: a window that shows every frame of one sprite package as a grid of square thumbnails and
// lets the user pick frames with the left button (Ctrl adds to the selection, Ctrl with the button held
// adds each cell the pointer crosses). The frames come from the sprite manager ISM.
//
// Layout: on the first draw with a valid package the cell side is sqrt(width x height / frames), truncated;
// the grid has width / cell columns (at least one) and frames / columns + 1 rows, and the palette resizes
// to Columns x cell + 2 by Rows x cell + 2. Later draws keep the cell side and take the columns from the
// current width (at least one). A package that gives no frames, or a palette so small that the
// cell side would be 0, draws nothing. The package is looked up once, on the first draw.
//
// Selection: frame indices in the order they were added, each once; cells past the last frame (the rest of
// the last row) select their indices too. User-interface thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "widgets/Window.h"

class SpritePalette : public Window {
 public:
  // Draggable with the middle button, as any window.
  SpritePalette();
  // "SpritePackage" after the Window members.
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "SpritePalette"; }
  void Render() override;
  // Never consumed.
  bool OnMouseMove(int x, int y, int state) override;
  bool OnLButtonDown(int x, int y) override;

  // The cell index under a point in own coordinates; -1 for none (outside, or no layout yet).
  int32_t CellAt(int x, int y);
  void AddToSelection(int32_t index);

  std::string SpritePackage;
  int32_t PackageID = -1;
  int32_t CellSize = -1;
  int32_t Columns = 0;
  int32_t Rows = 0;
  std::vector<int32_t> Selection;
};
