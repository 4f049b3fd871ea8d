// ModelHost: what the painted model asks of the subsystems above it (tools, undo, layers panel, dialogs,
// unwrapping, main window, texts). They sit higher in the build, so the model declares this interface and
// the application installs its implementation with `SetModelHost`. Until then the defaults below do the
// least each service promises:
//   - texts: a key is its own text;
//   - tools: one tool "StdPen" exists and is selected; no tool writes or claims a document block;
//   - the import options come from `ImportOptionDefaults` (tests set them, cancel included), the
//     resolution from the import's proposal unless they give one;
//   - unwrapping and re-packing keep the file's texture coordinates (logged);
//   - topological symmetry pairs no face (-1);
//   - the document-modified flag is a plain flag.
#pragma once
#include <cstdint>
#include <string>

#include "ClassEngine/BinStream.h"
#include "ClassEngine/DynArray.h"
#include "math/Vector3D.h"

class PolyMesh;

// The import options dialog's values (its defaults: the resolution the import proposes for the model,
// smoothing on, ...).
struct ImportOptions {
  bool Cancel = false;
  int32_t UvMapping = -1;  // -1: take the preselection; 0 keep, 1 re-pack clusters, 2 full unwrap
  // Millions of samples. Asking, the import hands in its proposal (`DefaultMeshResolution`); in
  // `ImportOptionDefaults` 0 stands for that proposal.
  float MeshResolution = 0.0f;
  bool SmoothObject = true;
  bool AdaptiveSubdiv = false;
  bool PreservePositions = false;
  bool AutoSmoothGroups = false;
  float AutoSmoothLimitAngle = 30.0f;
};
ImportOptions& ImportOptionDefaults();

// How the model is drawn: settings of the application options and the main window, which write them.
struct ModelView {
  int32_t ViewMode = 0;          // 0 shaded, 1 sky, 2 low, 3 non-shaded, 4 specular, 5 relief
  bool ViewModeShading = true;
  bool ShowPolyEdges = false;
  int32_t PolyDisplayMode = 0;   // 0 painted faces, 1 imported polygons, 2 imported polygons at imported places
  int32_t MeshViewQuality = 0;   // 0 fans, 1 a centre vertex per face
  bool LowShadersQuality = false;
  float LightAmbient = 0.3f;
  Vector3D Light0{0.0f, -0.7f, -0.7f};  // direction and diffuse intensity (its length)
};
ModelView& GetModelView();

class ModelHost {
 public:
  virtual ~ModelHost() = default;

  virtual const char* GetLocalText(const char* key) { return key; }

  // Tools and their per-model state (the steps of `PolyMesh::Clear` without keepTools).
  virtual void SelectToolByName(const char* name) { SelectedTool = name; }
  virtual void ResetToolsModelData() {}
  virtual void DeleteDestroyedWidgets() {}
  virtual void ClearImageEditorConnectors() {}
  virtual void ClearCachedBuffers() {}
  virtual void ClearTouchedVertices() {}
  virtual void ClearUndo() {}
  virtual void HideLayersPanel() {}
  virtual void FreeModelThumbnails() {}
  // A new model (an import or an opened document) replaced the open one: the interface is built again for it.
  virtual void RequestInterfaceRebuild() {}
  virtual void SelectLayer(int32_t /*layerId*/) {}
  virtual void ResetAutosaveTimer() {}

  // The current tool concludes its pending edit before a save, and takes up its work again after it
  // (whether the save succeeded or not).
  virtual void ConcludeToolEdit() {}
  virtual void ResumeToolEdit() {}
  virtual bool IsSculptTool() { return false; }
  virtual bool PicksHiddenFaces() { return false; }
  virtual void NotifyToolsCellsChanged() {}

  // The pen and cursor state the view ray reads (the main window and the pens own them).
  virtual bool GetCursorClientPos(int32_t& x, int32_t& y) {
    x = y = 0;
    return false;
  }
  virtual float PenJitter() { return 0; }
  virtual bool JitterDependsOnPressure() { return false; }
  virtual float PenRadius() { return 0; }
  virtual float PenPressure() { return 1; }
  virtual bool IsLeftButtonDown() { return false; }
  // Projects a drawing-space point to viewport pixels in place; false without a camera.
  virtual bool ProjectToScreen(Vector3D& /*point*/) { return false; }

  // Tool blocks of the document: tools in list order, each with its tag (0 = none).
  virtual int32_t GetToolCount() { return 0; }
  virtual uint32_t GetToolDocTag(int32_t /*tool*/) { return 0; }
  virtual void WriteToolDocBlock(int32_t /*tool*/, MemoryBinStream& /*out*/) {}
  virtual void ReadToolDocBlock(int32_t /*tool*/, MemoryBinStream& /*in*/) {}

  // The undo store: the surface step of the edit just finished in `model`; the last step.
  virtual void WriteSurfaceUndoStep(PolyMesh& /*model*/) {}
  virtual void PopUndo() {}

  // The document-modified flag of the undo store.
  virtual bool IsDocumentModified() { return DocumentModified; }
  virtual void SetDocumentModified(bool modified) { DocumentModified = modified; }

  // The import options dialog; fills `options` (or sets Cancel). `uvDefault` is the preselection and
  // `options.MeshResolution` the proposed resolution.
  virtual void AskObjImportOptions(int32_t uvDefault, ImportOptions& options);
  // The painting textures' size the import options will offer for `model`, which the proposed resolution
  // is made for: by default the model's render textures, 2048 x 2048 before it has any.
  virtual void OfferedTextureSize(const PolyMesh& model, int32_t& w, int32_t& h);
  // Texture coordinates: re-pack the file's islands / unwrap anew (both rewrite the corners' U, V).
  virtual void BuildAndPackClusters(PolyMesh& model);
  virtual void AutoUnwrapModel(PolyMesh& model, bool smooth);
  // Topological symmetry: one partner face (or -1) per face appended to `partners`.
  virtual void FindSymmetryPartners(PolyMesh& model, DynArray<int32_t, 15>& partners);

  std::string SelectedTool = "StdPen";
  bool DocumentModified = false;
};

ModelHost& GetModelHost();
// Installs the host (null: the defaults again); returns the previous one.
ModelHost* SetModelHost(ModelHost* host);
