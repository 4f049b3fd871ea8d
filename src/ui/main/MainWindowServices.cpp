/*
 * Connects the main window's functions to the hooks through which other parts of the program call
 * them. The install function only stores function addresses and small forwarding lambdas, so no
 * panel is built and no message shown while it runs. A hook has to be set before the code that
 * calls through it runs. A repeated call stores the same targets again.
 */
#include "ui/main/MainWindowServices.h"

#include "app/shell/ShellServices.h"
#include "app/view/ModelEditorServices.h"
#include "pens/PenImages.h"
#include "tools/BasicTool.h"
#include "tools/CurveTool.h"
#include "tools/PickTool.h"
#include "tools/masks/TopoSymmTool.h"
#include "tools/StandardPenSettings.h"
#include "ui/PenChannels.h"
#include "ui/main/HudMessage.h"
#include "ui/main/PaintAppFrame.h"
#include "ui/main/PanelRows.h"
#include "ui/main/PatternFiles.h"
#include "ui/main/ToolPanels.h"

void InstallMainWindowServices() {
  ToolPanelHooks& rows = ToolPanelServices;
  rows.AddPressureDependsCombo = &AddPressureDependsCombo;
  rows.AddRadiusSliders = &AddRadiusSliders;
  rows.AddDepthSliders = &AddDepthSliders;
  rows.AddMaskSlider = &AddMaskSlider;
  rows.AddSpecSlider = &AddSpecSlider;
  rows.AddViewRow = &AddViewRow;
  PenPatterns.SaveAllPatterns = [] { SaveAllPatterns(); };
  MaterialFromXml = &PatternFromXml;
  CreateToolPanel = &CreateStandardToolPanel;
  // The hook also passes a widget, which is dropped here because CreateStandardToolPanel is called
  // with the key and the tool alone.
  CurveFrameHooks.CreateToolPanel = [](const char* key, BasicTool* tool, BaseWidget*) {
    CreateStandardToolPanel(key, tool);
  };

  // The per-frame routine, the F11 screenshot and the centred message of the main view.
  ModelEditorServices.PaintAppFrame = &PaintAppFrame;
  ShellServices.SaveScreenshot = &SaveScreenshot;
  ShowHudMessageHook = &ShowHudMessage;
  TopoSymmServices.ShowMessage = &ShowHudMessage;
}
