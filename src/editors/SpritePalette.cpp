/*
 * Lays out the frames of a sprite package as a grid and turns pointer positions into selected
 * frame indices. Render computes CellSize, Columns and Rows, and CellAt uses the same values to
 * map a point to a cell, so nothing can be picked before the first successful draw. The mouse
 * handlers fill Selection, which the next Render highlights.
 */
#include "editors/SpritePalette.h"

#include <algorithm>
#include <cmath>

#include "engine/ISpriteManager.h"
#include "math/Matrix4D.h"
#include "math/rsDraw.h"
#include "platform/win/KeyState.h"

namespace {

constexpr int kNoFrames = 0x7FFFFFFF;
constexpr uint32_t kPanelColor = 0x33FFFFFF;
constexpr uint32_t kSpriteColor = 0xBBFFFFFF;
constexpr uint32_t kCellFrameColor = 0x44FFFFFF;
constexpr uint32_t kSelectionColor = 0x44FFFF00;

bool Down(int vk) { return platform::GetKeyState(vk) < 0; }

}  // namespace

SpritePalette::SpritePalette() { SetFlag(WF_DRAGGABLE, true); }

void SpritePalette::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetWidgetClass("SpritePalette", this);
  map->Add(new Property<SpritePalette, const char*>(
      "SpritePackage", "cstring", [](SpritePalette& p) { return p.SpritePackage.c_str(); },
      [](SpritePalette& p, const char* text) { p.SpritePackage = text ? text : ""; }));
}

void SpritePalette::Render() {
  if (!ISM) return;
  if (PackageID == -1) PackageID = ISM->GetPackageID(SpritePackage.c_str());
  const int n = ISM->GetFrameCount(PackageID);
  if (n <= 0 || n == kNoFrames) return;
  Rct r = GetScreenRect();
  if (CellSize <= 0) {
    // With at least one column the grid of n / Columns + 1 rows always holds every frame, so the first
    // guess stands; a palette too small for a cell of one pixel draws nothing.
    const double area = double(r.w) * double(r.h);
    // For example, 200 x 100 pixels and 50 frames give sqrt(400) = 20, then 10 columns, 50 / 10 +
    // 1 = 6 rows and a palette of 202 x 122.
    const int cell = area > 0.0 ? int(std::sqrt(area / n)) : 0;
    if (cell <= 0) return;
    CellSize = cell;
  }
  Columns = std::max(1, int(r.w) / CellSize);
  Rows = n / Columns + 1;
  SetExt(Left, Top, float(Columns * CellSize + 2), float(Rows * CellSize + 2));
  r = GetScreenRect();

  rsInnerPanel(r, 0.0f, kPanelColor);
  ISM->SetColor(kSpriteColor);
  const float cell = float(CellSize);
  float x = r.x, y = r.y;
  for (int i = 0; i < n; ++i) {
    rsFrame(Rct(x, y, cell + 1.0f, cell + 1.0f), 0.0f, kCellFrameColor);
    Rct f;
    if (ISM->GetFrameRect(PackageID, i, &f, 0) && std::max(f.w, f.h) > 0.0f) {
      // Fits the longer side to the cell and keeps the proportions: a 64 x 32 frame in a cell of
      // 20 is scaled by 0.3125 to 20 x 10. The translation takes off the frame's own scaled
      // offset, so its corner meets the cell's corner.
      const float scale = cell / std::max(f.w, f.h);
      Matrix4D m = Matrix4D::identity;
      m.m[0][0] = m.m[1][1] = m.m[2][2] = scale;
      m.setTranslation(Vector3D(x - f.x * scale, y - f.y * scale, 0.0f));
      ISM->DrawFrame(PackageID, i, &m, 0);
    }
    x += cell;
    // The 2 spare pixels of width keep this from wrapping a column early. With 10 columns of 20, x
    // = 180 gives 200 < 202 and stays in the row, while x = 200 gives 220 and wraps.
    if (x + cell >= r.x + r.w) {
      x = r.x;
      y += cell;
    }
  }
  for (int32_t s : Selection)
    rsRect(Rct(r.x + float(s % Columns) * cell, r.y + float(s / Columns) * cell, cell, cell), 0.0f,
           kSelectionColor);
  rsFlush(true);
  ISM->Flush(true);
}

int32_t SpritePalette::CellAt(int x, int y) {
  // Negative points are refused before dividing, because -5 / 20 truncates to 0 and would count as
  // the first cell.
  if (CellSize <= 0 || Columns <= 0 || !HitTest(float(x), float(y)) || x < 0 || y < 0) return -1;
  const int column = x / CellSize, row = y / CellSize;
  if (column >= Columns || row >= Rows) return -1;
  return column + row * Columns;
}

void SpritePalette::AddToSelection(int32_t index) {
  if (std::find(Selection.begin(), Selection.end(), index) == Selection.end()) Selection.push_back(index);
}

bool SpritePalette::OnLButtonDown(int x, int y) {
  const int32_t cell = CellAt(x, y);
  // Returns before the clear, so a click outside the cells keeps the selection.
  if (cell < 0) return false;
  if (!Down(VK_CONTROL)) Selection.clear();
  AddToSelection(cell);
  return false;
}

bool SpritePalette::OnMouseMove(int x, int y, int) {
  if (!Down(VK_CONTROL) || !Down(VK_LBUTTON)) return false;
  const int32_t cell = CellAt(x, y);
  if (cell >= 0) AddToSelection(cell);
  return false;
}
