#include "painting/PaintingServices.h"
#include "tools/fill/FillPreview.h"

#include <utility>

#include "app_base/CrashHandler.h"
#include "app_shell/ShellServices.h"
#include "layers/ColorOperations.h"
#include "layers/ColorPicker.h"
#include "tools/CopyPaste.h"
#include "model/ShowProgress.h"
#include "tool_framework/AreaMasks.h"
#include "pens/PenConnector.h"
#include "pens/PenCursor.h"
#include "pens/PenLists.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImages.h"
#include "tool_framework/PenImage.h"
#include "tool_framework/PenTexels.h"
#include "simple_widgets/LocalText.h"
#include "tools/BakeTool.h"
#include "tool_framework/BasicTool.h"
#include "tool_framework/PenShapes.h"
#include "simple_widgets/LocalText.h"
#include "tools/CurveStroke.h"
#include "tools/CurveTool.h"
#include "tool_framework/PenFootprint.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tool_framework/ProgressBox.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tools/StandardPenStroke.h"
#include "tool_framework/StoredToolData.h"
#include "tools/TextureResize.h"
#include "tool_framework/UndoRecords.h"
#include "tool_framework/UndoStore.h"
#include "ui/FatLines.h"
#include "ui/PenChannels.h"
#include "model/PolyMesh.h"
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

void PaintingModelHost::OfferedTextureSize(const PolyMesh& model, int32_t& w, int32_t& h) {
  if (OfferTextureSize)
    OfferTextureSize(w, h);
  else
    ModelHost::OfferedTextureSize(model, w, h);
}

void (*MainWindowThumbnailsHook)() = nullptr;

void PaintingOptionsShell::RequestUiRebuild() { ThePaintingModelHost().RequestInterfaceRebuild(); }

void PaintingModelHost::FreeModelThumbnails() {
  if (MainWindowThumbnailsHook) MainWindowThumbnailsHook();
}

namespace {

// The crash report's facts of the painted model and the current tool. Called inside the crash handler:
// they copy into the given buffers and allocate nothing.
void CopyInto(char* out, size_t size, const char* text) {
  if (size == 0) return;
  size_t n = 0;
  if (text)
    for (; n + 1 < size && text[n]; ++n) out[n] = text[n];
  out[n] = 0;
}

void CrashModelFactsOfPaintedModel(CrashModelFacts& out) {
  PolyMesh& model = GetPolyMesh();
  CopyInto(out.Name, sizeof out.Name, model.FileName.c_str());
  CopyInto(out.Path, sizeof out.Path, CurrentDocPath.c_str());
  out.Vertices = model.Vertices.GetAmount();
  out.Polygons = model.FaceRecords.GetAmount();
  out.TextureWidth = model.RenderTexW;
  out.TextureHeight = model.RenderTexH;
}

bool CrashCurrentToolName(char* name, int32_t size) {
  BasicTool* tool = GetCurrentTool();
  if (!tool) return false;
  CopyInto(name, size > 0 ? size_t(size) : 0, tool->Name.c_str());
  return true;
}

}  // namespace

void InstallPaintingServices() {
  SetModelHost(&ThePaintingModelHost());
  SetOptionsShell(&ThePaintingOptionsShell());
  // The shell's hooks that the tools, pens and layers fill, one line each.
  ShellServices.SavePatternPenParams = &SavePatternPenParams;
  ShellServices.IsDocumentModified = &IsDocumentModified;
  ShellServices.ClearUndo = &ClearUndo;
  SetDescribeUndoRecordsHook(&DescribeUndoRecordsInto);
  SetCrashModelFactsHook(&CrashModelFactsOfPaintedModel);
  SetCurrentToolHook(&CrashCurrentToolName);
  // The fat lines of the guides (pen ring, footprint, gradient line, symmetry outline) project their world
  // points as the pen does.
  SetScreenProjectionHook([](Vector3D& point) { return ThePaintingModelHost().ProjectToScreen(point); });
  ShellServices.GetCurrentTool = []() -> ToolInput* { return GetCurrentTool(); };
  ShellServices.ToolCount = []() { return int(ToolList.GetAmount()); };
  ShellServices.ToolAt = [](int i) -> ToolInput* { return GetToolAt(i); };
  SetProgressDisplay(&DrawProgressBox);
  CurrentToolAllowsCurvedStroke = [] { return GetCurrentTool()->AllowsCurvedStroke(); };
  CurrentToolEditsVertices = [] { return GetCurrentTool()->EditsVertices(); };
  BuildColorPickerPanel = &BuildColorPicker;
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
  InstallTextureResize();

  // The guides' pen cursor and the material slot's image browser of the channel panel.
  DrawPenCursorAt = [](const Vector3D& point, float radius) { DrawPenCursor(point, radius, false, false, false, false); };
  PenPatterns.BrowseImageFile = [](int slot) { if (CurrentMaterial) BrowseImageFile(*CurrentMaterial, slot); };

  // The vertex-selection undo record restores into the sculpt engine's weights.
  InstallSculptEngine();

  // The fill tool's preview ball is refreshed by the tool every frame.
  InstallFillPreview();
}
