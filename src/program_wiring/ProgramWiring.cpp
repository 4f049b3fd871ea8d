#include "program_wiring/ProgramWiring.h"

#include <cstdio>

#include "app_base/CrashHandler.h"
#include "app_devices/SpaceMouse.h"
#include "app_devices/Tablet.h"
#include "app_options/AppOptions.h"
#include "app_options/OptionsShell.h"
#include "app_shell/AppClasses.h"
#include "app_shell/ShellServices.h"
#include "app_shell/AppMain.h"
#include "app_view/ModelEditor.h"
#include "app_view/ModelEditorServices.h"
#include "editors/Kestrune.h"
#include "scene/BasicNodes.h"
#include "engine_base/kLog.h"
#include "render_dx9/d3dapp.h"
#include "simple_widgets/WidgetShell.h"
#include "layers/ColorPicker.h"
#include "layers/LayersPanel.h"
#include "math/IFontManager.h"
#include "model/ModelDescriptions.h"
#include "model/ModelHost.h"
#include "model/ShowProgress.h"
#include "tool_framework/PenImages.h"
#include "tool_framework/BasicTool.h"
#include "tools/CopyPaste.h"
#include "tools/CurveStroke.h"
#include "painting/PaintingServices.h"
#include "tool_framework/PenFootprint.h"
#include "tool_framework/PenHit.h"
#include "tools/PickTool.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tools/StandardPenSettings.h"
#include "tool_framework/StoredToolData.h"
#include "tool_framework/UndoRecords.h"
#include "tool_framework/UndoStore.h"
#include "tools/fill/FillTool.h"
#include "ui/ColorPickerHook.h"
#include "ui/FatLines.h"
#include "ui/ModalDialog.h"
#include "ui/PenChannels.h"
#include "main_window/MainWindowServices.h"
#include "uv_lscm/UnwrapProgress.h"
#include "uv_tool/UvToolServices.h"
#include "widgets/MainFrame.h"
#include "widgets/NumericEdit.h"
#include "world/FontManager.h"
#include "world/ShadowManager.h"
#include "world/SkyRenderer.h"

namespace {

// The 3D mouse's reset key puts the model editor's cameras back.
void ResetModelEditorCamera() {
  if (auto* editor = dynamic_cast<ModelEditor*>(GetModelEditor())) editor->ResetCamera();
}

// The input devices lie above the start-up: the pen tablet starts on its render window.
void InstallInputDevices() {
  StartupServices.InitTablet = &InitTablet;
  SetSpaceMouseCameraReset(&ResetModelEditorCamera);
}

// The painted model's reflected records, which the shell registers by class name for the documents and
// the options (the shell lies beside the model, not above it).
void InstallModelClasses() {
  ShellServices.NewOneMaterial = []() -> BaseClass* { return new OneMaterial; };
  ShellServices.NewOneSubObject = []() -> BaseClass* { return new OneSubObject; };
  ShellServices.NewOneLayerInfo = []() -> BaseClass* { return new OneLayerInfo; };
}

// The model editor's backdrop draws the ground through the active terrain.
// A slot that is filled when the expression is not null; named by the expression as written.
#define SLOT(expression) \
  ServiceSlot { #expression, [] { return (expression) != nullptr; } }

std::vector<ServiceSlot> MakeSlots() {
  return {
      // --- engine core, render system, widgets, world ---
      SLOT(ActiveFontManager),
      SLOT(QueryExitHandler),
      SLOT(ColorBoxDialog),
      SLOT(MainFrameFirstDrawHook),
      // --- shell services: crash handler, options, painted model ---
      ServiceSlot{"CrashModelFacts", [] { return InstalledCrashHooks().ModelFacts; }},
      ServiceSlot{"CrashUndoRecords", [] { return InstalledCrashHooks().UndoRecords; }},
      ServiceSlot{"CrashCurrentTool", [] { return InstalledCrashHooks().CurrentTool; }},
      ServiceSlot{"OfferSaveAfterCrash", [] { return InstalledCrashHooks().OfferSave; }},
      SLOT(OptionsModalDialog),
      SLOT(WidgetShell().InputTextDialog),
      ServiceSlot{"OptionsShell", [] { return &GetOptionsShell() == &ThePaintingOptionsShell(); }},
      ServiceSlot{"ModelHost", [] { return &GetModelHost() == &ThePaintingModelHost(); }},
      SLOT(GetProgressDisplay()),
      // --- start-up and shell ---
      SLOT(StartupServices.InitTablet),
      SLOT(ShellServices.UpdateMouseDrag),
      SLOT(ShellServices.SaveScreenshot),
      SLOT(ShellServices.MsgBoxYesNo),
      SLOT(ShellServices.GetCurrentTool),
      SLOT(ShellServices.ToolCount),
      SLOT(ShellServices.ToolAt),
      SLOT(ShellServices.IsDocumentModified),
      SLOT(ShellServices.ClearUndo),
      SLOT(ShellServices.KeepUnsavedWork),
      SLOT(ShellServices.SavePatternPenParams),
      SLOT(ShellServices.SetEffectsFlag),
      SLOT(ShellServices.NewOneMaterial),
      SLOT(ShellServices.NewOneSubObject),
      SLOT(ShellServices.NewOneLayerInfo),
      // --- the model editor's view ---
      SLOT(ModelEditorServices.PaintAppFrame),
      SLOT(ModelEditorServices.AdvanceEffects),
      SLOT(ModelEditorServices.DrawEffectsPassA),
      SLOT(ModelEditorServices.DrawEffectsPassB),
      SLOT(ModelEditorServices.EndEffectsFrame),
      SLOT(ModelEditorServices.RenderSky),
      SLOT(ModelEditorServices.SetShadowQuality),
      SLOT(ModelEditorServices.AddShadowCaster),
      SLOT(ModelEditorServices.RenderShadows),
      SLOT(ModelEditorServices.RenderTerrain),
      // --- input devices ---
      ServiceSlot{"SpaceMouseCameraReset", [] { return SpaceMouseCameraResetInstalled(); }},
      // --- main-window services below the painting ---
      SLOT(GetScreenProjectionHook()),
      SLOT(BuildColorPickerPanel),
      SLOT(DrawModalFrame),
      SLOT(PenPatterns.SlotTexture),
      SLOT(PenPatterns.SlotFlag),
      SLOT(PenPatterns.SetSlotFlag),
      SLOT(PenPatterns.SaveAllPatterns),
      SLOT(PenPatterns.BrowseImageFile),
      // --- the unwrapper's core ---
      SLOT(GetUnwrapProgressDisplay()),
      // --- painting: what the main window and the UV tool answer ---
      SLOT(ToolPanelServices.AddPressureDependsCombo),
      SLOT(ToolPanelServices.AddRadiusSliders),
      SLOT(ToolPanelServices.AddDepthSliders),
      SLOT(ToolPanelServices.AddMaskSlider),
      SLOT(ToolPanelServices.AddSpecSlider),
      SLOT(ToolPanelServices.AddViewRow),
      SLOT(ToolPanelServices.BuildNavigationPanel),
      SLOT(ToolPanelServices.AddPenToggleButton),
      SLOT(ToolPanelServices.AddSliderHeader),
      SLOT(ToolPanelServices.AddPanelSlider),
      SLOT(ToolPanelServices.AddPanelLabel),
      SLOT(ToolPanelServices.AddPanelSpacer),
      SLOT(ToolPanelServices.AddPanelCombo),
      SLOT(CreateToolPanel),
      SLOT(ShowHudMessageHook),
      SLOT(InvisibleLayerWarning),
      SLOT(LayerSymmetryCommand),
      SLOT(MaterialFromXml),
      SLOT(MainWindowThumbnailsHook),
      SLOT(ThePaintingModelHost().AskImportOptions),
      SLOT(ThePaintingModelHost().OfferTextureSize),
      SLOT(ThePaintingModelHost().RebuildInterface),
      SLOT(TheImportUvHooks().Repack),
      SLOT(TheImportUvHooks().Unwrap),
      SLOT(NewUvUndoMaker),
      // --- painting: seams inside the library that its tests replace ---
      SLOT(NewOffsetUndoMaker),
      SLOT(CurveUndoHooks.CurrentCurve),
      SLOT(CurveUndoHooks.RestoreCurve),
      SLOT(CurveStrokeHooks.CollectBox),
      SLOT(CurveStrokeHooks.DrawTexel),
      SLOT(CurveStrokeHooks.FinishRegion),
      SLOT(CurveStrokeHooks.SetSkipBackfaces),
      SLOT(CurveStrokeHooks.StripAspect),
      SLOT(CurrentToolAllowsCurvedStroke),
      SLOT(CurrentToolEditsVertices),
      SLOT(CommitSurfaceEditHook),
      SLOT(RegionNormalSum),
      SLOT(AreaMaskValueAt),
      SLOT(RebuildAreaBuffers),
      SLOT(DrawPenCursorAt),
      SLOT(ReadPenStrokeSettings),
      SLOT(RefreshFillPreview),
      SLOT(RectTransformPasteFromClipboard),
      SLOT(PickerClipboardReader),
  };
}

#undef SLOT

}  // namespace

namespace {

// The model editor's backdrop through the world renderer: the sky box, and the shadow map the edited model
// casts into (the model editor asks quality 0, the painting frame 2; the quality taken is logged).
void RenderWorldSky() {
  if (ActiveSkyRenderer) ActiveSkyRenderer->Render();
}
void SetWorldShadowQuality(int32_t level) {
  ShadowManager& shadows = TheShadowManager();
  shadows.SetQuality(level);
  Logger::Info("Shadow quality %d taken: a %d x %d shadow map", shadows.GetQuality(), shadows.MapWidth(),
               shadows.MapHeight());
}
bool AddWorldShadowCaster(int32_t modelId, const Matrix4D& world) {
  return ActiveShadowManager && ActiveShadowManager->AddCaster(modelId, world);
}
void RenderWorldShadows() {
  if (ActiveShadowManager) ActiveShadowManager->Render();
}

void InstallWorldServices() {
  ModelEditorServices.RenderSky = &RenderWorldSky;
  ModelEditorServices.SetShadowQuality = &SetWorldShadowQuality;
  ModelEditorServices.AddShadowCaster = &AddWorldShadowCaster;
  ModelEditorServices.RenderShadows = &RenderWorldShadows;
  ModelEditorServices.RenderTerrain = [] {
    if (ActiveTerrain) ActiveTerrain->Render();
  };
}

}  // namespace

void WireProgram() {
  // Engine class libraries: the scene, the model cache, the widget library with the editor shell, sprites.
  InstallProgramLibraries();
  // World: text is drawn through its font manager; the model editor's sky, ground and shadows.
  RegisterFontManagerClass();
  InstallWorldServices();
  // Start-up and shell: the exit question of the render window, the input devices, the model's records.
  QueryExitHandler = &QueryExit;
  InstallInputDevices();
  InstallModelClasses();
  // Main-window services below the painting: the modal dialogs answer the options' and the shell's questions.
  InstallDialogServices();
  // The simple widgets' text dialog (a slider's number box, a property row's text) in every mode: the tree
  // generator and the bare editor shell never load the options, which would otherwise fill it.
  InstallWidgetShellHooks();
  // Painting: the pens, layers and tools answer the painted model, the options and the shell.
  InstallPaintingServices();
  // The UV tool answers the import's texture-coordinate choices and shows the unwrapper's progress.
  InstallUvToolServices();
  // The main window answers the tools' panel rows, the pattern files and the per-frame routine.
  InstallMainWindowServices();
}

const std::vector<ServiceSlot>& ProgramServiceSlots() {
  static const std::vector<ServiceSlot> slots = MakeSlots();
  return slots;
}

std::vector<std::string> EmptyServiceSlots() {
  std::vector<std::string> empty;
  for (const ServiceSlot& slot : ProgramServiceSlots())
    if (!slot.Filled()) empty.emplace_back(slot.Name);
  return empty;
}

int LogEmptyServiceSlots() {
  const std::vector<std::string> empty = EmptyServiceSlots();
  for (const std::string& name : empty) Logger::Warning("Service slot left empty: %s", name.c_str());
  return int(empty.size());
}

int CheckWiring() {
  WireProgram();
  const std::vector<std::string> empty = EmptyServiceSlots();
  for (const std::string& name : empty) std::printf("empty service slot: %s\n", name.c_str());
  std::printf("%zu of %zu service slots empty\n", empty.size(), ProgramServiceSlots().size());
  return empty.empty() ? 0 : 1;
}
