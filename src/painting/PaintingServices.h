// The painting library's services to the layers below it. The painted model, the options and the
// application shell declare what they need of the pens, layers and tools (ModelHost, OptionsShell,
// ShellServices); this library answers through the two host classes below, one instance each, and the
// program installs them once at start-up (InstallPaintingServices, called by program_wiring/ProgramWiring.cpp).
//
// Each part of the library overrides in these classes the operations it owns; what is not overridden keeps
// the base class's least behaviour.
#pragma once
#include "app_options/OptionsShell.h"
#include "model/ModelHost.h"

class PaintingModelHost : public ModelHost {
 public:
  // The model's progress and message texts come from the text table (simple_widgets/LocalText.h).
  const char* GetLocalText(const char* key) override;
  // The pen state (tool_framework/PenState.cpp).
  float PenJitter() override;
  bool JitterDependsOnPressure() override;
  float PenRadius() override;
  float PenPressure() override;
  bool IsLeftButtonDown() override;
  // The view ray goes through the simple widgets' last mouse position (client pixels).
  bool GetCursorClientPos(int32_t& x, int32_t& y) override;
  bool ProjectToScreen(Vector3D& point) override;

  // The image-editor links end with the model (src/tools/EditorLinkServices.cpp).
  void ClearImageEditorConnectors() override;
  // ---- the undo store (UndoStore.cpp, UndoRecords.cpp) ----
  void WriteSurfaceUndoStep(PolyMesh& model) override;
  void PopUndo() override;
  void ClearUndo() override;
  bool IsDocumentModified() override;
  void SetDocumentModified(bool modified) override;

  // --- The tool list (tool_framework/ToolList.cpp) ---
  void SelectToolByName(const char* name) override;
  void ResetToolsModelData() override;
  void ConcludeToolEdit() override;
  void ResumeToolEdit() override;
  bool IsSculptTool() override;
  bool PicksHiddenFaces() override;
  void NotifyToolsCellsChanged() override;
  int32_t GetToolCount() override;
  uint32_t GetToolDocTag(int32_t tool) override;
  void WriteToolDocBlock(int32_t tool, MemoryBinStream& out) override;
  void ReadToolDocBlock(int32_t tool, MemoryBinStream& in) override;

  // The layers panel (src/layers/LayersPanel.cpp): a new model hides it; an undone layer change selects.
  void HideLayersPanel() override;
  void SelectLayer(int32_t layerId) override;

  // ---- the region engine (tool_framework/RegionApplication.cpp) ----
  void ClearCachedBuffers() override;
  void ClearTouchedVertices() override;

  // ---- the import's texture-coordinate choices: answered by the UV tool library through ImportUvHooks ----
  void BuildAndPackClusters(PolyMesh& model) override;
  void AutoUnwrapModel(PolyMesh& model, bool smooth) override;

  // ---- the topological symmetry (tool_framework/TopoSymmetry.cpp): the face pairing of the last match ----
  void FindSymmetryPartners(PolyMesh& model, DynArray<int32_t, 15>& partners) override;

  // ---- the import options dialog: the main window installs it in AskImportOptions; unset, the model
  //      host's defaults answer ----
  void AskObjImportOptions(int32_t uvDefault, ImportOptions& options) override;
  void (*AskImportOptions)(int32_t uvDefault, ImportOptions& options) = nullptr;
  // The texture size that dialog offers, installed with it in OfferTextureSize; unset, the model host's.
  void OfferedTextureSize(const PolyMesh& model, int32_t& w, int32_t& h) override;
  void (*OfferTextureSize)(int32_t& w, int32_t& h) = nullptr;

  // ---- the main window's sample-model pictures, released with the model: MainWindowThumbnailsHook ----
  void FreeModelThumbnails() override;

  // ---- the main window's interface, built again for a new model: the main window installs
  //      RebuildInterface; unset, nothing ----
  void RequestInterfaceRebuild() override {
    if (RebuildInterface) RebuildInterface();
  }
  void (*RebuildInterface)() = nullptr;
};

// Installed by the main window (above this library): releases its sample-model pictures; null: nothing.
extern void (*MainWindowThumbnailsHook)();

// The UV tool library sits above this one; it installs its repack ("REMAIN_CLUSTERS") and unwrap
// ("FULL_UNWRAP") of an imported model here. Unset, the model host's defaults keep the file's coordinates.
struct ImportUvHooks {
  void (*Repack)(PolyMesh& model) = nullptr;
  void (*Unwrap)(PolyMesh& model, bool smooth) = nullptr;
};
ImportUvHooks& TheImportUvHooks();

class PaintingOptionsShell : public OptionsShell {
 public:
  // The pen state (tool_framework/PenState.cpp): pens and strips by their index in the pen and strip lists.
  float GetPenValue(PenValue which) override;
  void SetPenValue(PenValue which, float value) override;
  void GetPenChannels(uint8_t out[4]) override;
  void SetPenChannels(const uint8_t channels[4]) override;
  int PenCount() override;
  int CurrentPen() override;
  void SetCurrentPen(int i) override;
  std::vector<int32_t>& RandomPens() override;
  int CurrentStrip() override;
  void SetCurrentStrip(int i) override;
  // Whether the pen paints its colour (tool_framework/PenTexels.h UsePenColor); presets store it as IgnoreColor.
  bool GetMaterialColorToggle() override;
  void SetMaterialColorToggle(bool on) override;

  // --- The tool list (tool_framework/ToolList.cpp) ---
  void RebuildToolPanel() override;
  // The options dialog's rebuild of the main interface: the same request as a new model's
  // (PaintingModelHost::RequestInterfaceRebuild, which the main window answers).
  void RequestUiRebuild() override;
  // Colour picker (layers/ColorPicker.cpp): the picker type is the field mode the colour dialog starts in
  // and hands back (also the main picker's mode), the picker mode the main picker's slider kind.
  int GetPickerType() override;
  void SetPickerType(int type) override;
  int GetPickerMode() override;
  void SetPickerMode(int mode) override;

  // The pen, strip and material lists of the item folders and their images (tool_framework/ItemFolders.cpp).
  bool PenIsPattern(int i) override;
  std::string PenName(int i) override;
  int PenPreview(int i) override;
  void FreePenImage(int i) override;
  void LoadPenImage(int i) override;
  void FreeAllPenImages() override;
  int StripCount() override;
  bool StripIsPattern(int i) override;
  std::string StripName(int i) override;
  int StripPreview(int i) override;
  void FreeStripImage(int i) override;
  void LoadStripImage(int i) override;
  int MaterialCount() override;
  int MaterialPreview(int i) override;
  int CurrentMaterial() override;
  void SelectMaterial(int i) override;

  // The pen colour slots (pens/PenLists.cpp): the live colours are PrimaryColor and SecondaryColor.
  void SetColorSlot(int slot, float c0, float c1, float c2, float c3) override;
  void GetLiveColor(int slot, float out[4]) override;
  void SetLiveColor(int slot, const float color[4]) override;
  // The fill tool's reflected settings (tools/fill/FillTool.cpp), stored and brought back by the presets.
  BaseClass* FillToolSettings() override;
};

PaintingModelHost& ThePaintingModelHost();
PaintingOptionsShell& ThePaintingOptionsShell();

// Installs both hosts and the painting library's hooks of the application shell. Tests that need the
// painting services call it too; calling it again changes nothing.
void InstallPaintingServices();
