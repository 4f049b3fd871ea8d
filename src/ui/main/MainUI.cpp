#include "ui/main/MainUI.h"

#include "engine/render_dx9/IRenderSystem.h"
#include "simple_widgets/SimpleWidgets.h"
#include "ui/MainWindowShared.h"
#include "ui/main/MainLayout.h"

bool RebuildUIRequest = false;

// For now the build lays out the viewport and the (empty) right-hand column; the panels join it as they
// are written.
void BuildMainUI() {
  Rct view;
  if (IRS) view = IRS->GetViewport();
  const int width = int(view.w), height = int(view.h);
  SetLayoutValues(height);
  EnsureViewportWidget()->Rect = Rct(0, 0, float(width), float(height));
  BaseWidget* column = EnsureMainColumn();
  column->DestroySubWidgets();
  column->Rect = Rct(float(width - ColumnWidth), 0, float(ColumnWidth), float(9 * CellSize));
}
