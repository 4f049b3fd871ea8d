// EffectEditor: the editor shell's window for particle effects. It edits one effect at a time, a tree of
// particle nodes whose root emitter is the first child of the window's EffectTreeRoot, and plays it through
// the global effect manager (IEM) over a textured backdrop ("Scripts\F1.dds" .. "F5.dds", F1 to F5) and an
// optional grid, through the wide editor camera or the narrow low-perspective one (Z). It can fire the
// effect along a ballistic or ground path (Enter), place it and a target point with move and scale gizmos
// (W, R, T, Q, Home), load and save effect files (EffectEditorFiles.cpp), dump the effect into numbered TGA
// frames (EffectDump.cpp) and build it from the operator palette (EffectPalette.cpp), dragged with the
// right button into the effect tree. Space plays.
//
// The editor's instance of the effect in the manager is keyed by the instance path (0xFF7AFF7A, the node-
// pool handle of the effect node). A shot's flight is timed by the shot timer, paused exactly while the
// manager is. With Scroll Lock held the instance keeps its transform while the target still follows.
//
// Files are resolved in folders the editor keeps (the process's working directory never changes): the
// remembered folder starts as "Models\Effects" under the data root when that folder exists (else the data
// root) and follows every chosen file of Load, Ctrl+L and Ctrl+S; Save puts a relative "EffectFile" into
// "Models\Effects" under the data root.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>

#include "editors/EditorWindow.h"
#include "scene/BasicNodes.h"
#include "engine_root/Camera.h"
#include "engine_base/kTimer.h"
#include "math/Matrix4D.h"
#include "app_view/MayaController.h"
#include "widgets/NodeTree.h"
#include "widgets/ObjectInspector.h"
#include "widgets/WidgetGizmos.h"

enum EffectFireMode : int32_t { EFM_Parabolic = 1, EFM_GroundMove = 2 };

template <>
struct EnumTraits<EffectFireMode> {
  static const char* DisplayName() { return "EffectFireMode"; }
  static void Fill(EnumValueTable& table) {
    table.Add(EFM_Parabolic, "Parabolic");
    table.Add(EFM_GroundMove, "GroundMove");
  }
};

// The owner of the effect being edited, its first child. A group that lists no members.
class EffectTreeRoot : public Group {
 public:
  void Expose(PropertyMap* map) override { map->SetClass("EffectTreeRoot", this); }
  const char* GetClassName() const override { return "EffectTreeRoot"; }
  int32_t GetIconIndex() const override { return 0; }
};

class EffectEditor : public EditorWindow {
 public:
  static constexpr int32_t kInstanceOwnerID = int32_t(0xFF7AFF7A);

  EffectEditor();
  ~EffectEditor() override;

  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "EffectEditor"; }
  void Init() override;
  void Render() override;
  bool OnKeyDown(int key, int flags) override;
  bool OnChar(int ch, int flags) override;

  // --- play controls ---
  void Play();
  void Stop();
  void Pause();
  void Fire();
  void Reset();
  void KillAutoUpdate();
  void ResetCameras();
  void SetFireMode(EffectFireMode mode);
  void SetDirAngle(float degrees);
  void SetPlayRate(float rate);
  void SetInvertMouse(bool on);

  // --- read-only views of the effect manager ---
  int32_t GetNumEmitters() const;
  int32_t GetNumParticles() const;
  int32_t GetParticleArea() const;
  // Colour of the particle area: white up to 10,000, green above, yellow above 100,000, red above 1,000,000.
  uint32_t GetDangerColor() const;
  static uint32_t DangerColorOf(int32_t area);
  bool IsEffectLoaded() const { return TreeRoot.GetNChildren() > 0; }
  float GetTotalTime() const;
  float GetCurrentTime() const;
  float GetCurEffectTimeRatio() const;

  // --- files (EffectEditorFiles.cpp) ---
  void Load();
  void Save();
  void SaveAs();
  // Ctrl+L: a node file linked under the node selected in the effect tree; Ctrl+S: the selected node saved.
  void LoadUnderSelected();
  void SaveSelected();
  // Copies the texture of every renderer of the effect into the folder of the saved effect file.
  void CopyTextures(const char* effectPath);
  // The folder the dialogs of Load, Ctrl+L and Ctrl+S start in.
  const std::string& RememberedFolder() const { return rememberedFolder_; }
  void SetRememberedFolder(const std::string& folder) { rememberedFolder_ = folder; }
  // "Models\Effects" under the data root.
  static std::string EffectsFolder();

  // --- frame dump (EffectDump.cpp) ---
  void DumpSequence();
  // The dump into the files base000.tga, base001.tga ... of `basePath` (folder and base name, no
  // extension); the number of frames written, -1 when the dump was refused. No dialog.
  int32_t DumpFrames(const std::string& basePath);

  // --- palette (EffectPalette.cpp) ---
  SNode* BuildPalette();

  SNode* CurrentEffect() const { return currentEffect_; }
  int32_t Instance() const { return instance_; }
  float Firing() const { return firing_; }
  float ShotElapsed() const { return shotTime_; }
  // The effect's placement this frame (the flight of a shot, or the effect transform).
  const Matrix4D& FrameTransform() const { return frameTransform_; }
  int32_t BackdropIndex() const { return backdrop_; }

  std::string EffectFile;
  bool LowPersp = false;
  float AlphaFactor = 1.0f;
  float IntensityFactor = 1.0f;
  bool ShowBackdrop = true;
  bool ShowGrid = false;
  bool InvertMouse = false;
  float PlayRate = 1.0f;
  float ShotTime = 5.0f;
  float ShotVelocity = 200.0f;
  float ShotAhgle = 0.7853982f;
  float ShotHeight = 30.0f;
  float ShotGravity = 100.0f;
  bool SaveTextures = false;
  int32_t DumpSide = 512;
  float DumpFPS = 25.0f;
  bool DumpSetupMode = false;
  EffectFireMode FireMode = EFM_Parabolic;
  float DirAngle = 0.0f;
  Matrix4D EffectTransform = Matrix4D::identity;
  Matrix4D TargetTransform = Matrix4D::identity;
  bool LockFPS = true;

  NodeTree PaletteTree;
  SNode* PaletteRoot = nullptr;
  Window Toolbar;
  PerspCamera LowPerspCamera;
  PerspCamera EditorCamera;
  MayaController Navigation;
  NodeTree EffectTree;
  ObjectInspector Inspector;
  EffectTreeRoot TreeRoot;
  uiMoveTool EffectMover;
  uiMoveTool TargetMover;
  ScaleTool EffectScaler;
  Timer ShotTimer;

 private:
  void PushPath() const;
  void PopPath() const;
  void DrawBackdrop();
  // The flight of a shot at t seconds, applied to the placement m (keeps m's y and w).
  void ShotTransform(float t, Matrix4D& m) const;

  SNode* currentEffect_ = nullptr;
  int32_t instance_ = -1;
  int32_t backdrop_ = 0;
  float shotTime_ = 0.0f;
  float firing_ = 0.0f;
  Matrix4D frameTransform_ = Matrix4D::identity;
  std::string rememberedFolder_;
};
