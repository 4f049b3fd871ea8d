#include "ui/main/MainWindowServices.h"

#include "tools/BasicTool.h"
#include "ui/main/PanelRows.h"

void InstallMainWindowServices() {
  ToolPanelHooks& rows = ToolPanelServices;
  rows.AddPressureDependsCombo = &AddPressureDependsCombo;
  rows.AddRadiusSliders = &AddRadiusSliders;
  rows.AddDepthSliders = &AddDepthSliders;
  rows.AddMaskSlider = &AddMaskSlider;
  rows.AddSpecSlider = &AddSpecSlider;
  rows.AddViewRow = &AddViewRow;
}
