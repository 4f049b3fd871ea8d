// ModelEditor: the engine's model-viewing window, inside which the painting application runs. Each frame
// (Draw, the widget's Render) it renders the camera chosen by ActiveCamera, the ground grid, then runs the
// painting application's frame (ModelEditorServices.PaintAppFrame), then its own model through the model
// cache and the particle effects; the MayaController child moves the current camera with Alt and a mouse
// button. Around that sits a small generic model viewer: a ".c2m" model and up to three animations loaded
// through the model cache, node trees of the model, an object inspector, a translate gizmo, statistics
// labels, a backdrop of sky, shadow and terrain, and saving the model.
//
// Model state: no model (ModelId -1, ModelRoot null) until LoadModel succeeds. A new model is loaded first
// and swapped in only when the cache gives it a root, so a failed load keeps the model shown. Models and
// animations are let go by their model-cache id. Animation state: stopped, playing, or playing and paused;
// the model is animated with AnimTimer every frame, so a stopped or paused animation shows a frozen frame.
//
// Keys: Home resets the cameras always; every other key command acts only while ModelEditorKeysEnabled is
// set (the painting application clears it every frame in painting mode). OnKeyDown never consumes a key.
//
// The class is registered by name ("ModelEditor") so that scripts and the editor shell can create it.
// User-interface thread only.
#pragma once
#include <cstdint>

#include "app_view/ISceneEditor.h"
#include "app_view/MayaController.h"
#include "engine_root/Camera.h"
#include "engine_base/FilePath.h"
#include "engine_base/kTimer.h"
#include "math/Matrix4D.h"
#include "widgets/NodeGizmos.h"
#include "widgets/NodeTree.h"
#include "widgets/ObjectInspector.h"
#include "widgets/WidgetGizmos.h"
#include "widgets/Window.h"

class SNode;

// The camera a model editor renders each frame.
enum ActiveEditorCamera : int32_t { AEC_Editor = 0, AEC_GameOrtho = 1, AEC_GamePersp = 2 };
template <>
struct EnumTraits<ActiveEditorCamera> {
  static const char* DisplayName() { return "ActiveEditorCamera"; }
  static void Fill(EnumValueTable& table);
};

// True at start; while false the model editor's key commands other than Home do nothing.
extern bool ModelEditorKeysEnabled;

class ModelEditor : public FrameWindow, public ISceneEditor {
 public:
  ModelEditor();
  ~ModelEditor() override;

  // --- widget ---
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "ModelEditor"; }
  void Init() override;
  void Render() override { Draw(); }
  // Always false: the key still reaches the children and the "key_down" signal.
  bool OnKeyDown(int key, int flags) override;
  // True only for '`', which does nothing else.
  bool OnChar(int ch, int flags) override;

  // --- ISceneEditor ---
  void OnFrame() override { Draw(); }
  void SetActiveCamera(int32_t camera) override { ActiveCamera = ActiveEditorCamera(camera); }
  int32_t GetActiveCamera() override { return ActiveCamera; }
  void SetShowGrid(bool show) override { ShowGrid = show; }
  bool GetShowGrid() override { return ShowGrid; }
  IReflected* GetSelectedNode() override { return LeftTree.GetSelectedNode(); }
  bool SelectNode(IReflected* node) override;

  void Draw();
  void DrawGroundGrid();
  void DrawStatistics();
  // The three cameras back to their start positions; the AltCamera is current until the next Draw.
  void ResetCamera();

  // --- commands ---
  void Play();
  void Pause();
  void Stop();
  void ResetModel();
  void LoadModel();
  void SaveModel();
  void LoadAnimation() { LoadAnimationInto(0); }
  // 0: the main animation; 1, 2: the extra ones.
  void LoadAnimationInto(int index);
  void ConvertSkin2GPU();
  void ImportIntoSelection();
  void ScanCrashModels();
  void ToggleLeftTree();
  void ToggleRightTree();
  void ToggleInspector();
  void ToggleGizmo();
  void MoveSelectedUp() { MoveSelected(-1); }
  void MoveSelectedDown() { MoveSelected(+1); }

  // Animation time over the main animation's length (0 without a length).
  float GetCurAnimTimeRatio() const;
  void SetCurAnimTimeRatio(float ratio);

  bool ShowCameras = false, ShowLights = false, ShowLocators = false, ShowBones = false;
  bool ShowTransformNodes = false, ShowNormals = false;
  bool ShowModelStats = false;
  bool ShowBackdrop = false;
  bool AnimPlayed = false, AnimPaused = false;
  float AnimSpeed = 1.0f;
  IReflected* SelectedNode = nullptr;
  SNode* ModelRoot = nullptr;
  NodeTree LeftTree, RightTree, PalTree;
  MayaController Controller;
  ObjectInspector Inspector;
  int32_t ModelId = -1, AnimId = -1;
  int32_t ExtraAnimIds[2] = {0, 0};
  bool ShowPosition = false;
  Timer AnimTimer;
  float ModelTransparency = 0.5f;
  uint32_t ModelColor = 0xFFFFFFFF;
  OrthoCamera GameCamera;
  PerspCamera AltCamera;
  PerspCamera EditorCamera;
  TranslateTool Gizmo;
  SelectionTool Selection;
  ActiveEditorCamera ActiveCamera = AEC_Editor;
  bool Initialised = false;
  bool ShowGrid = true;
  uint32_t GridAxisColor = 0xFF000000, GridLineColor = 0xB8454545;
  float GridSize = 800.0f;
  int32_t GridCells = 20;
  Matrix4D GizmoTarget = Matrix4D::identity;
  Window Toolbar;
  FilePath ModelFolder;

 private:
  void MoveSelected(int step);
  // The model dialogs start in ModelFolder's folder.
  void StartDialogIn(class FileDialog& dialog) const;
};

// Registers "ModelEditor" with the class registry; the prototype the registry builds does not become
// CurrentSceneEditor in place of an existing window. Installs the skeleton view's selected-node query (the
// current scene editor's selection).
bool RegisterModelEditor();
