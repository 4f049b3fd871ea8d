#include "main_window/MainWindowServices.h"

#include "app_base/CrashHandler.h"
#include "app_shell/ShellServices.h"
#include "app_view/ModelEditorServices.h"
#include "layers/LayersPanel.h"
#include "tool_framework/PenImages.h"
#include "simple_widgets/WidgetShell.h"
#include "tool_framework/BasicTool.h"
#include "tools/CurveTool.h"
#include "painting/PaintingServices.h"
#include "tools/PickTool.h"
#include "tool_framework/RegionApplication.h"
#include "tools/StandardPenSettings.h"
#include "ui/PenChannels.h"
#include "main_window/CameraNavigation.h"
#include "main_window/Navigator.h"
#include "main_window/FileCommands.h"
#include "main_window/HudMessage.h"
#include "main_window/ImportOptionsDialog.h"
#include "main_window/LayerSymmetry.h"
#include "main_window/MainUI.h"
#include "main_window/MaterialsPanel.h"
#include "main_window/ModelThumbnails.h"
#include "main_window/PaintAppFrame.h"
#include "main_window/PanelRows.h"
#include "main_window/PatternFiles.h"
#include "main_window/ToolPanels.h"

void InstallMainWindowServices() {
  ToolPanelHooks& rows = ToolPanelServices;
  rows.AddPressureDependsCombo = &AddPressureDependsCombo;
  rows.AddRadiusSliders = &AddRadiusSliders;
  rows.AddDepthSliders = &AddDepthSliders;
  rows.AddMaskSlider = &AddMaskSlider;
  rows.AddSpecSlider = &AddSpecSlider;
  rows.AddViewRow = &AddViewRow;
  // The append operations the tools with rows of their own build their option bar from.
  rows.AddPenToggleButton = [](int channel) { AddPenToggleButton(channel); };
  rows.AddSliderHeader = [](const char* key) { AddSliderHeader(key); };
  rows.AddPanelSlider = [](const char* label, const char* hint, int width, float* value, float minimum,
                           float maximum) { AddPanelSlider(label, hint, width, value, minimum, maximum); };
  rows.AddPanelLabel = [](const char* textKey, const char* hintKey) { AddPanelLabel(textKey, hintKey); };
  rows.AddPanelSpacer = [](int width) { AddPanelSpacer(width); };
  rows.AddPanelCombo = &AddPanelCombo;
  PenPatterns.SaveAllPatterns = [] { SaveAllPatterns(); };
  MaterialFromXml = &PatternFromXml;
  CreateToolPanel = &CreateStandardToolPanel;

  // The per-frame routine, the F11 screenshot and the centred message of the main view.
  ModelEditorServices.PaintAppFrame = &PaintAppFrame;
  ShellServices.SaveScreenshot = &SaveScreenshot;
  ShowHudMessageHook = &ShowHudMessage;

  // Camera navigation and its bar, the hidden-layer warning and the layer symmetry commands.
  ShellServices.UpdateMouseDrag = &UpdateMouseDrag;
  ToolPanelServices.BuildNavigationPanel = &BuildNavigationPanel;
  WidgetShell().CameraDragMode = &CameraDragMode;
  InvisibleLayerWarning = &WarnInvisibleLayer;
  LayerSymmetryCommand = [](int32_t command, int32_t layerId) { RunLayerSymmetryCommand(layerId, command); };

  // FILE commands: the recovery copy of a crashed session or of one whose window was destroyed, the
  // import's options dialog.
  SetOfferSaveAfterCrash(&OfferSaveAfterCrash);
  ShellServices.KeepUnsavedWork = &KeepUnsavedWorkOfLostWindow;
  ThePaintingModelHost().AskImportOptions = &AskImportOptionsThroughDialog;
  ThePaintingModelHost().OfferTextureSize = &OfferedImportTextureSize;
  // An imported mesh or an opened document gets the interface of a loaded model (its menus, its panels),
  // and the view orbits about its middle.
  ThePaintingModelHost().RebuildInterface = [] {
    RebuildUIRequest = true;
    CentreOrbitOnModel();
  };

  // The sample-model pictures go with the model they were offered for.
  MainWindowThumbnailsHook = &FreeModelThumbnails;

  // The materials panel: the channel controls' view of the current material.
  InstallPatternHooks();
}
