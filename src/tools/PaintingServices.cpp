#include "tools/PaintingServices.h"
#include "tools/fill/FillPreview.h"

#include <utility>

#include "app/CrashHandler.h"
#include "app/shell/ShellServices.h"
#include "layers/ColorOperations.h"
#include "layers/ColorPicker.h"
#include "tools/CopyPaste.h"
#include "model/ShowProgress.h"
#include "pens/AreaMasks.h"
#include "pens/PenConnector.h"
#include "pens/PenCursor.h"
#include "pens/PenLists.h"
#include "pens/ItemFolders.h"
#include "pens/PenImages.h"
#include "pens/PenImage.h"
#include "pens/PenTexels.h"
#include "simple_widgets/LocalText.h"
#include "tools/BakeTool.h"
#include "tools/BasicTool.h"
#include "pens/PenShapes.h"
#include "tools/CurveStroke.h"
#include "tools/CurveTool.h"
#include "tools/PenFootprint.h"
#include "tools/PenHit.h"
#include "tools/PenState.h"
#include "tools/ProgressBox.h"
#include "tools/RegionApplication.h"
#include "tools/RegionCollection.h"
#include "tools/StandardPenStroke.h"
#include "tools/StoredToolData.h"
#include "tools/TextureResize.h"
#include "tools/UndoRecords.h"
#include "tools/UndoStore.h"
#include "ui/PenChannels.h"
#include "tools/sculpt/SculptEngine.h"
#include "tools/masks/RectTransformTool.h"

PaintingModelHost& ThePaintingModelHost() {
  static PaintingModelHost host;
  return host;
}

PaintingOptionsShell& ThePaintingOptionsShell() {
  static PaintingOptionsShell shell;
  return shell;
}

ImportUvHooks& TheImportUvHooks() {
  static ImportUvHooks hooks;
  return hooks;
}

const char* PaintingModelHost::GetLocalText(const char* key) { return ::GetLocalText(key); }

void PaintingModelHost::BuildAndPackClusters(PolyMesh& model) {
  if (TheImportUvHooks().Repack)
    TheImportUvHooks().Repack(model);
  else
    ModelHost::BuildAndPackClusters(model);
}

void PaintingModelHost::AutoUnwrapModel(PolyMesh& model, bool smooth) {
  if (TheImportUvHooks().Unwrap)
    TheImportUvHooks().Unwrap(model, smooth);
  else
    ModelHost::AutoUnwrapModel(model, smooth);
}

void PaintingModelHost::AskObjImportOptions(int32_t uvDefault, ImportOptions& options) {
  if (AskImportOptions)
    AskImportOptions(uvDefault, options);
  else
    ModelHost::AskObjImportOptions(uvDefault, options);
}

void (*MainWindowThumbnailsHook)() = nullptr;

void PaintingModelHost::FreeModelThumbnails() {
  if (MainWindowThumbnailsHook) MainWindowThumbnailsHook();
}

void InstallPaintingServices() {
  SetModelHost(&ThePaintingModelHost());
  SetOptionsShell(&ThePaintingOptionsShell());
  // The shell's hooks that the tools, pens and layers fill, one line each.
  ShellServices.SavePatternPenParams = &SavePatternPenParams;
  ShellServices.IsDocumentModified = &IsDocumentModified;
  ShellServices.ClearUndo = &ClearUndo;
  SetDescribeUndoRecordsHook(&DescribeUndoRecordsInto);
  ShellServices.GetCurrentTool = []() -> ToolInput* { return GetCurrentTool(); };
  ShellServices.ToolCount = []() { return int(ToolList.GetAmount()); };
  ShellServices.ToolAt = [](int i) -> ToolInput* { return GetToolAt(i); };
  SetProgressDisplay(&DrawProgressBox);
  CurrentToolAllowsCurvedStroke = [] { return GetCurrentTool()->AllowsCurvedStroke(); };
  CurrentToolEditsVertices = [] { return GetCurrentTool()->EditsVertices(); };
  BuildColorPickerPanel = &BuildColorPicker;
  MainPickerState = &PickerState;
  InstallCurveTool();
  InstallCopyPaste();
  InstallBakeTool();
  CommitSurfaceEditHook = &CommitTouchedVertices;
  RegionNormalSum = &RegionPointNormalSum;
  CurveStrokeHooks.CollectBox = &CollectBoxRegionFaces;
  CurveStrokeHooks.FinishRegion = &FinishRegionApplication;
  CurveStrokeHooks.DrawTexel = &DrawCurveTexel;
  CurveStrokeHooks.SetSkipBackfaces = [](bool skip) { return std::exchange(SkipBackfaces, skip); };
  CurveStrokeHooks.StripAspect = [] { return CurrentStripIndex > 0 && CurrentStrip ? CurrentStrip->GetAspect() : 1.0f; };
  AreaMaskValueAt = &AreaMaskValue;
  // The lasso's and contour's inner-distance buffer and the nearest-surface depths are rebuilt by every
  // rectangle collection; without them a lasso or contour area weighs no texel at all.
  RebuildAreaBuffers = [] { PrepareAreaMasks(); };
  AreaDepthFalloffAt = [](const Vector3D& worldPoint) { return AreaZChecker.DepthFalloff(worldPoint); };
  RectTransformPasteFromClipboard = [] { return RectTransformTool::Instance.PasteFromClipboard() > 0; };

  // The colour operations read the stroke colour and the pen opacity of the per-texel pen state.
  ColorShaderPenHooks penHooks;
  penHooks.StrokeColor = [](Vector4D& colour) {
    colour = StrokeColor;
    return true;
  };
  penHooks.GetPenOpacity = [] { return PenOpacity; };
  penHooks.SetPenOpacity = [](float opacity) { PenOpacity = opacity; };
  SetColorShaderPenHooks(penHooks);
  StripAtIndex = &StripListEntry;
  // The pen texels paint with the current material's images whose slots are switched on.
  MaterialImageInUse = [](int32_t slot) -> const TexImage* {
    if (CurrentMaterialIndex == 0 || !CurrentMaterial || slot < 0 || slot > 3) return nullptr;
    return CurrentMaterial->enabled[slot] ? CurrentMaterial->images[slot] : nullptr;
  };
  InstallTextureResize();

  // The pen cursor and the pen lists: the guides' cursor, the strip count, the material slot's image.
  DrawPenCursorAt = [](const Vector3D& point, float radius) { DrawPenCursor(point, radius, false, false, false, false); };
  StripListCount = &StripListSize;
  PenPatterns.BrowseImageFile = [](int slot) { if (CurrentMaterial) BrowseImageFile(*CurrentMaterial, slot); };

  // The vertex-selection undo record restores into the sculpt engine's weights.
  InstallSculptEngine();

  // The fill tool's preview ball is refreshed by the tool every frame.
  InstallFillPreview();

  // The pen engine and the standard pen's stroke read the stroke settings of the current pen.
}
