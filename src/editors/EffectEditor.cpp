// The effect editor window of EffectEditor.h: construction, members, play controls, cameras, keys and the
// per-frame drawing.
#include "editors/EffectEditor.h"

#include <cmath>

#include "app_view/ISceneEditor.h"
#include "app_view/ModelEditor.h"
#include "engine/IEffectManager.h"
#include "engine/IShadowManager.h"
#include "engine/InstancePath.h"
#include "engine_base/kResourceManager.h"
#include "math/IRenderSystem.h"
#include "math/Gizmo.h"
#include "math/Matrix3D.h"
#include "math/Primitive.h"
#include "math/rsDraw.h"
#include "particles/PEmitter.h"
#include "platform/win/KeyState.h"
#include "platform/win/Time.h"
#include "scene/TransformNode.h"


namespace {

constexpr float kPi = 3.14159265f;
// F1 to F5 must stay consecutive, since OnKeyDown tests them as a range and subtracts F1 to get
// the backdrop index.
constexpr int kKeyF1 = 0x70, kKeyF5 = 0x74, kKeyEnter = 0x0D, kKeyHome = 0x24;

// A property that works through a getter and an optional setter instead of a member's address. It
// is used where a write has side effects or the value is computed.
template <class T>
using Prop = Property<EffectEditor, T>;

Vector3D Normalized(Vector3D v) {
  v.normalize();
  return v;
}

}  // namespace

// Gives the editor a usable state before Init: the target 300 units up, the parabolic shot
// numbers, and the widgets linked as children. The casts are needed because the list mixes several
// widget types. The palette has no root until Init builds one.
EffectEditor::EffectEditor() {
  TargetTransform.setTranslation(Vector3D(0.0f, 0.0f, 300.0f));
  SetFireMode(EFM_Parabolic);
  for (Widget* w : {static_cast<Widget*>(&EffectMover), static_cast<Widget*>(&TargetMover),
                    static_cast<Widget*>(&EffectScaler), static_cast<Widget*>(&Navigation),
                    static_cast<Widget*>(&EffectTree), static_cast<Widget*>(&Inspector),
                    static_cast<Widget*>(&PaletteTree)})
    AppendChild(w);
  EffectTree.SetRoot(&TreeRoot);
  Inspector.HAlign = WHA_Center;
  Inspector.VAlign = WVA_Top;
  AlignToParent(true);
  AppendChild(&Toolbar);
  SetName("EffectEditor");
  SetFlag(WF_DRAGGABLE, false);
  SetFlag(WF_KEPT_ALIGNED, true);
}

// The gizmos, trees and inspector hold pointers to this object's transforms and nodes, so they are
// detached before the nodes are released. The running instance is killed first, unless the id is
// -1, which means there is none.
EffectEditor::~EffectEditor() {
  if (IEM && instance_ != -1) IEM->Kill(instance_);
  EffectMover.SetTarget(nullptr);
  TargetMover.SetTarget(nullptr);
  EffectScaler.SetTarget(nullptr);
  EffectTree.SetRoot(nullptr);
  PaletteTree.SetRoot(nullptr);
  Inspector.Inspect(nullptr);
  if (PaletteRoot) PaletteRoot->Release();
  TreeRoot.ReleaseChildren();
}

void EffectEditor::Expose(PropertyMap* map) {
  map->SetClass("EffectEditor", this);
  map->AddFloatField("AlphaFactor", &AlphaFactor);
  map->AddFloatField("IntensityFactor", &IntensityFactor);
  map->AddFloatField("ShotTime", &ShotTime);
  map->AddFloatField("ShotVelocity", &ShotVelocity);
  map->AddFloatField("ShotAhgle", &ShotAhgle);
  map->AddFloatField("ShotHeight", &ShotHeight);
  map->AddFloatField("ShotGravity", &ShotGravity);
  // Writing the mode goes through SetFireMode, which also overwrites the shot numbers exposed
  // above, so a script should set the mode first and adjust the numbers afterwards.
  map->Add(new Prop<EffectFireMode>("FireMode", nullptr, [](EffectEditor& e) { return e.FireMode; },
                                    [](EffectEditor& e, EffectFireMode m) { e.SetFireMode(m); }));
  map->AddMethod<EffectEditor>("Fire", &EffectEditor::Fire);
  map->AddMethod<EffectEditor>("ResetCameras", &EffectEditor::ResetCameras);
  map->Add(new Prop<bool>("ShowBackdrop", nullptr, [](EffectEditor& e) { return e.ShowBackdrop; },
                          [](EffectEditor& e, bool v) { e.ShowBackdrop = v; }));
  map->Add(new Prop<bool>("ShowGrid", nullptr, [](EffectEditor& e) { return e.ShowGrid; },
                          [](EffectEditor& e, bool v) { e.ShowGrid = v; }));
  map->Add(new Prop<bool>("InvertMouse", nullptr, [](EffectEditor& e) { return e.InvertMouse; },
                          [](EffectEditor& e, bool v) { e.SetInvertMouse(v); }));
  map->AddBoolField("SaveTextures", &SaveTextures);
  // The camera choice belongs to the current scene editor, not to this window. Without a scene
  // editor it reads as AEC_Editor and a write is dropped.
  map->Add(new Prop<ActiveEditorCamera>(
      "Camera", nullptr,
      [](EffectEditor&) {
        return CurrentSceneEditor ? ActiveEditorCamera(CurrentSceneEditor->GetActiveCamera()) : AEC_Editor;
      },
      [](EffectEditor&, ActiveEditorCamera c) {
        if (CurrentSceneEditor) CurrentSceneEditor->SetActiveCamera(c);
      }));
  // The counters are computed on each read and have no setter.
  map->Add(new Prop<int32_t>("NumEmitters", nullptr, [](EffectEditor& e) { return e.GetNumEmitters(); }));
  map->Add(new Prop<int32_t>("NumParticles", nullptr, [](EffectEditor& e) { return e.GetNumParticles(); }));
  map->Add(new Prop<int32_t>("ParticleArea", nullptr, [](EffectEditor& e) { return e.GetParticleArea(); }));
  map->Add(new Prop<uint32_t>("DangerColor", "DWORD", [](EffectEditor& e) { return e.GetDangerColor(); }));
  map->Add(new Prop<bool>("IsEffectLoaded", nullptr, [](EffectEditor& e) { return e.IsEffectLoaded(); }));
  map->AddBoolField("LowPersp", &LowPersp);
  map->AddBoolField("LockFPS", &LockFPS);
  map->Add(new Prop<float>("CurEffectTimeRatio", nullptr,
                           [](EffectEditor& e) { return e.GetCurEffectTimeRatio(); },
                           // There is no seek in the effect manager: the time the ratio names is applied
                           // nowhere; the member is writable so that the toolbar's slider can move.
                           [](EffectEditor&, float) {}));
  map->AddIntField("DumpSide", &DumpSide);
  map->AddFloatField("DumpFPS", &DumpFPS);
  map->AddBoolField("DumpSetupMode", &DumpSetupMode);
  map->AddMethod<EffectEditor>("DumpSequence", &EffectEditor::DumpSequence);
  map->AddMethod<EffectEditor>("KillAutoUpdate", &EffectEditor::KillAutoUpdate);
  map->Add(new Prop<float>("TotalTime", nullptr, [](EffectEditor& e) { return e.GetTotalTime(); }));
  // The setter rebuilds EffectTransform, so writing the angle turns the effect as well as storing
  // the number.
  map->Add(new Prop<float>("DirAngle", nullptr, [](EffectEditor& e) { return e.DirAngle; },
                           [](EffectEditor& e, float v) { e.SetDirAngle(v); }));
  map->Add(new Prop<float>("CurrentTime", nullptr, [](EffectEditor& e) { return e.GetCurrentTime(); }));
  map->Add(new Prop<float>("PlayRate", nullptr, [](EffectEditor& e) { return e.PlayRate; },
                           [](EffectEditor& e, float v) { e.SetPlayRate(v); }));
  map->Add(new Prop<const char*>("EffectFile", nullptr, [](EffectEditor& e) { return e.EffectFile.c_str(); }));
  map->AddMethod<EffectEditor>("Reset", &EffectEditor::Reset);
  map->AddMethod<EffectEditor>("Load", &EffectEditor::Load);
  map->AddMethod<EffectEditor>("Save", &EffectEditor::Save);
  map->AddMethod<EffectEditor>("SaveAs", &EffectEditor::SaveAs);
  map->AddMethod<EffectEditor>("Play", &EffectEditor::Play);
  map->AddMethod<EffectEditor>("Pause", &EffectEditor::Pause);
  map->AddMethod<EffectEditor>("Stop", &EffectEditor::Stop);
}

// Loads the toolbar and builds the palette, then places the cameras and picks the starting folder
// for file dialogs. A second call releases the earlier palette before building a new one.
void EffectEditor::Init() {
  Toolbar.LoadScript("effect_editor_toolbar");
  if (PaletteRoot) PaletteRoot->Release();
  PaletteRoot = BuildPalette();
  // The editor takes its own reference here. It is given back by Release in the destructor or at
  // the start of another Init.
  ++PaletteRoot->refCount;
  PaletteTree.SetRoot(PaletteRoot);
  PaletteTree.SetRightHand(true);
  PaletteTree.SetVisibleRoot(false);
  PaletteTree.SetAcceptOnDrop(false);
  PaletteTree.SetDragLeafsOnly(true);
  PaletteTree.HAlign = WHA_ViewPort;
  PaletteTree.VAlign = WVA_ViewPort;
  const Rct viewport = IRS ? IRS->GetViewport() : Rct{0, 0, 1024, 768};
  // Near the right edge at half height: a 1024 x 768 view port gives (1019, 384).
  PaletteTree.SetRootPos(int(viewport.w - 5.0f), int(viewport.h / 2.0f));
  PaletteTree.SetExt(viewport.x, viewport.y, viewport.w, viewport.h);
  EffectTree.SetRoot(&TreeRoot);
  ResetCameras();
  const std::string effects = EffectsFolder();
  // Falls back to the resource root when the effects folder does not exist, and to an empty path
  // without a resource manager.
  rememberedFolder_ = DirectoryExists(effects.c_str()) ? effects : std::string(IRM ? IRM->GetRootDir() : "");
}

// Adds a separator only to a non-empty root that lacks one: "C:\Game" gives
// "C:\Game\Models\Effects", and an empty root gives the relative "Models\Effects".
std::string EffectEditor::EffectsFolder() {
  std::string root = IRM ? IRM->GetRootDir() : "";
  if (!root.empty() && root.back() != '\\' && root.back() != '/') root += '\\';
  return root + "Models\\Effects";
}

// --- play controls ------------------------------------------------------------------------------------

void EffectEditor::PushPath() const {
  // Two ids name the editor's instance: the fixed owner and the effect. SpawnNode and the ByPath
  // calls of the effect manager work under this path, so they must stand between PushPath and
  // PopPath. Without an effect a 0 is pushed, which keeps the depth at two for PopPath to remove.
  PushInstanceID(kInstanceOwnerID);
  PushInstanceID(currentEffect_ ? int32_t(currentEffect_->id) : 0);
}

void EffectEditor::PopPath() const {
  PopInstanceID();
  PopInstanceID();
}

// Restarts the effect: kills the running instance, lifts a pause and cancels a shot in progress.
// Without a current effect it ends there and spawns nothing.
void EffectEditor::Play() {
  if (!IEM) return;
  IEM->Kill(instance_);
  IEM->SetPaused(false);
  firing_ = 0.0f;
  if (!currentEffect_) return;
  PushPath();
  instance_ = IEM->SpawnNode(int32_t(currentEffect_->id));
  PopPath();
}

void EffectEditor::Stop() {
  if (!IEM) return;
  IEM->Kill(instance_);
  IEM->SetPaused(false);
}

// A toggle. The shot timer and the effect manager switch together, so the flight does not run on
// while the particles stand still.
void EffectEditor::Pause() {
  if (!IEM) return;
  const bool paused = IEM->IsPaused();
  if (paused)
    ShotTimer.Resume();
  else
    ShotTimer.Pause();
  IEM->SetPaused(!paused);
}

// Play must come first because it clears firing_. Render then moves the effect along the shot path
// while firing_ is non-zero.
void EffectEditor::Fire() {
  Play();
  firing_ = 1.0f;
  shotTime_ = 0.0f;
  ShotTimer.Reset(0.0f);
}

// Empties the editor. Everything that points into the tree, namely the current effect, the
// inspector and the selection, is dropped before the nodes are released, or it would be left
// pointing at freed nodes.
void EffectEditor::Reset() {
  if (IEM) IEM->Kill(instance_);
  instance_ = -1;
  // The effect is the tree root's first child: releasing the children releases it, once.
  currentEffect_ = nullptr;
  EffectFile.clear();
  if (Inspector.GetInspected()) Inspector.Inspect(nullptr);
  EffectTree.SelectNode(nullptr);
  TreeRoot.ReleaseChildren();
  if (IEM) IEM->Clear();
}

// Walks the whole subtree of the current effect and clears the auto-update flag on the nodes that
// are emitters, passing over the others.
void EffectEditor::KillAutoUpdate() {
  if (!currentEffect_) return;
  SNodeIterator it;
  it.Start(currentEffect_);
  for (IReflected* node = it.Current(); node; node = it.Next())
    if (PEmitter* emitter = dynamic_cast<PEmitter*>(node)) emitter->SetEmitterFlag(EMITTER_AUTO_UPDATE, false);
}

// Loads a preset over the shot numbers, discarding values set by hand. The parabolic one throws at
// 45 degrees with gravity; the ground one has no angle and no gravity, so ShotTransform moves it
// straight along x at 50 units a second. Any other mode is stored and leaves the numbers alone.
void EffectEditor::SetFireMode(EffectFireMode mode) {
  if (mode == EFM_Parabolic) {
    ShotTime = 5.0f, ShotVelocity = 200.0f, ShotAhgle = kPi / 4.0f, ShotHeight = 30.0f, ShotGravity = 100.0f;
  } else if (mode == EFM_GroundMove) {
    ShotTime = 500.0f, ShotVelocity = 50.0f, ShotAhgle = 0.0f, ShotHeight = 30.0f, ShotGravity = 0.0f;
  }
  FireMode = mode;
}

// Splits the transform to keep scale and position, and replaces the whole rotation with a turn
// about z, so tilts made earlier are lost. 90 degrees becomes pi / 2.
void EffectEditor::SetDirAngle(float degrees) {
  Vector3D scale, translation;
  Matrix3D rotation;
  EffectTransform.Factorize(scale, rotation, translation);
  EffectTransform = Matrix4D(scale, Vector3D::oZ, degrees * 2.0f * kPi / 360.0f, translation);
  DirAngle = degrees;
}

// The rate is kept even without an effect manager, but it is passed on only here, not when a
// manager appears later.
void EffectEditor::SetPlayRate(float rate) {
  PlayRate = rate;
  if (IEM) IEM->SetTimeScale(rate);
}

// The navigation widget has no inversion of its own: the choice is kept for the toolbar and scripts.
void EffectEditor::SetInvertMouse(bool on) {
  InvertMouse = on;
  Navigation.Invert = on;
}

// These readings fall back to 0 when there is no effect manager, so the inspector can poll them at
// any time.
int32_t EffectEditor::GetNumEmitters() const { return IEM ? IEM->GetNumEmitterInstances() : 0; }
int32_t EffectEditor::GetNumParticles() const { return IEM ? IEM->GetNumParticles() : 0; }
int32_t EffectEditor::GetParticleArea() const { return IEM ? int32_t(IEM->GetScreenCoverage()) : 0; }
uint32_t EffectEditor::GetDangerColor() const { return DangerColorOf(GetParticleArea()); }

// The limits are exclusive: an area of 10000 is still white and 10001 is green; yellow starts
// above 100000 and red above 1000000.
uint32_t EffectEditor::DangerColorOf(int32_t area) {
  if (area > 1000000) return 0xFFFF0000;
  if (area > 100000) return 0xFFFFFF00;
  if (area > 10000) return 0xFF00FF00;
  return 0xFFFFFFFF;
}

float EffectEditor::GetTotalTime() const { return IEM ? IEM->GetEmitterTotalTime(instance_) : 0.0f; }
float EffectEditor::GetCurrentTime() const { return IEM ? IEM->GetAge(instance_) : 0.0f; }

// A total of zero or less answers 0 instead of dividing. Two seconds into an eight second effect
// gives 0.25.
float EffectEditor::GetCurEffectTimeRatio() const {
  const float total = GetTotalTime();
  return total > 0.0f ? GetCurrentTime() / total : 0.0f;
}

// --- cameras ------------------------------------------------------------------------------------------

void EffectEditor::ResetCameras() {
  const float aspect = IRS ? IRS->GetViewport().GetAspect() : 4.0f / 3.0f;
  const auto place = [](Camera& camera, const Vector3D& dir, const Vector3D& pos) {
    camera.SetWorldTM(Matrix4D::identity);
    camera.SetAxes(Vector3D::oX, Vector3D::oZ, dir);
    camera.SetPos(pos);
  };
  // The editor camera frames a 720-unit span (400 x 1.8) from 60 degrees above the ground, lifted by 80.
  const float fov = kPi * 45.0f / 180.0f;
  const Vector3D dir(0.0f, -std::cos(kPi / 3.0f), -std::sin(kPi / 3.0f));
  // tan(22.5 degrees) is about 0.414, so k is about 1738 and the editor camera stands near (0,
  // 869, 1585), looking back along dir. The far plane depends on k too, at roughly 1.69 million
  // units.
  const float k = (400.0f * 1.8f) / std::tan(fov / 2.0f);
  place(EditorCamera, dir, Vector3D(-dir.x * k, -dir.y * k, -dir.z * k + 80.0f));
  EditorCamera.SetPerspective(fov, 50.0f, (k - 50.0f) * 1000.0f + 50.0f, aspect);

  // Looks down at 30 degrees from a fixed place. The narrow 20 degree view from far away flattens
  // the perspective.
  const Vector3D lowDir(0.0f, -std::cos(kPi / 6.0f), -std::sin(kPi / 6.0f));
  place(LowPerspCamera, lowDir, Vector3D(0.0f, 2500.0f, 1600.0f));
  LowPerspCamera.SetPerspective(kPi * 20.0f / 180.0f, 1200.0f, 10400.0f, aspect);
}

// --- keys ---------------------------------------------------------------------------------------------

bool EffectEditor::OnKeyDown(int key, int /*flags*/) {
  const bool ctrl = platform::GetKeyState(VK_CONTROL) < 0;
  if (key >= kKeyF1 && key <= kKeyF5) {
    // F3 gives index 2, and DrawBackdrop adds 1 again to load "Scripts\F3.dds".
    backdrop_ = key - kKeyF1;
  } else if (key == kKeyEnter) {
    Fire();
  } else if (key == kKeyHome) {
    // Home puts the cameras and the effect back and hides the effect's two gizmos. The target
    // keeps its position, and its mover stays as visible as it was.
    ResetCameras();
    EffectTransform = Matrix4D::identity;
    EffectMover.SetTarget(&EffectTransform);
    EffectScaler.SetTarget(&EffectTransform);
    TargetMover.SetTarget(&TargetTransform);
    EffectMover.SetFlag(WF_VISIBLE, false);
    EffectScaler.SetFlag(WF_VISIBLE, false);
  } else if (key == 'L' && ctrl) {
    LoadUnderSelected();
  } else if (key == 'S' && ctrl) {
    SaveSelected();
  } else if (key == 'Z') {
    LowPersp = !LowPersp;
  } else if (key == 'W') {
    // The scaler is never shown together with a mover: W and T hide it, and R hides both movers.
    // The effect mover and the target mover may be visible at once.
    EffectScaler.SetFlag(WF_VISIBLE, false);
    EffectMover.ToggleVisible();
    EffectMover.SetTarget(&EffectTransform);
  } else if (key == 'R') {
    EffectMover.SetFlag(WF_VISIBLE, false);
    TargetMover.SetFlag(WF_VISIBLE, false);
    EffectScaler.ToggleVisible();
    EffectScaler.SetTarget(&EffectTransform);
  } else if (key == 'Q') {
    EffectMover.SetFlag(WF_VISIBLE, false);
    TargetMover.SetFlag(WF_VISIBLE, false);
    EffectScaler.SetFlag(WF_VISIBLE, false);
  } else if (key == 'T') {
    EffectScaler.SetFlag(WF_VISIBLE, false);
    TargetMover.ToggleVisible();
    TargetMover.SetTarget(&TargetTransform);
  }
  return false;
}

bool EffectEditor::OnChar(int ch, int /*flags*/) {
  if (ch == ' ') Play();
  return false;
}

// --- drawing ------------------------------------------------------------------------------------------

void EffectEditor::ShotTransform(float t, Matrix4D& m) const {
  const float v = ShotVelocity, a = ShotAhgle, g = ShotGravity;
  const float x = v * std::cos(a) * t;
  const float z = v * std::sin(a) * t - g * t * t / 2.0f;
  // The velocity at time t, the derivative of x and z, so the effect's x axis points along the
  // flight and dips after the peak.
  const Vector3D d = Normalized(Vector3D(v * std::cos(a), 0.0f, v * std::sin(a) - g * t));
  const Vector3D up(0.0f, 1.0f, 0.0f);
  // The cross product of d and up, which lies in the flight plane at a right angle to d.
  const Vector3D s = Normalized(Vector3D(d.y * up.z - d.z * up.y, d.z * up.x - d.x * up.z, d.x * up.y - d.y * up.x));
  const float y = m.m[3][1], w = m.m[3][3];
  m = Matrix4D(d.x, d.y, d.z, 0.0f, s.x, s.y, s.z, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, x, y, z, w);
}

// Draws the shadows, then a 1024 x 1024 textured square centred on the origin at z = 0, its
// picture chosen by backdrop_.
void EffectEditor::DrawBackdrop() {
  if (ActiveShadowManager) ActiveShadowManager->Render();
  if (!IRS) return;
  struct Vertex {
    float x, y, z, weight;
    uint32_t diffuse, specular;
    float u, v;
  };
  // The corners are handed to the mesh as VertexTS vertices, so the local struct must match that
  // layout: six 4-byte values, then the two texture coordinates.
  static_assert(sizeof(Vertex) == 32);
  const Vertex corners[4] = {{-512, -512, 0, 0, 0xFFFFFFFF, 0, 0, 0},
                             {512, -512, 0, 0, 0xFFFFFFFF, 0, 1, 0},
                             {512, 512, 0, 0, 0xFFFFFFFF, 0, 1, 1},
                             {-512, 512, 0, 0, 0xFFFFFFFF, 0, 0, 1}};
  // Two triangles sharing the diagonal from corner 1 to corner 3.
  const uint16_t indices[6] = {0, 1, 3, 1, 2, 3};
  BaseMesh quad;
  quad.create(4, 6, VertexFormat::VertexTS, PrimitiveType::TriangleList);
  quad.setVertices(corners, 4);
  quad.setIndices(indices, 6);
  char name[32];
  std::snprintf(name, sizeof name, "Scripts\\F%d.dds", backdrop_ + 1);
  quad.setTexture(IRS->GetTextureID(name));
  quad.setShader(IRS->GetShaderID("kest_backdrop"));
  DrawBM(quad);
  // Flushed here so that the square is drawn before the grid and the particles that Render adds
  // next.
  IRS->FlushDrawCalls();
}

// One frame in fixed order: camera, selection, the effect's place, backdrop and grid, the particle
// system, then the effect node's own drawing. Much of the editor's state is refreshed here, so the
// other methods work with the values of the last frame.
void EffectEditor::Render() {
  if (ICamera* camera = LowPersp ? &LowPerspCamera : &EditorCamera) camera->Render();
  if (IRS) {
    IRS->ResetWorldTM();
    IRS->SetFog(0, 0.0f, 10000.0f, 0.0f, 0);
  }
  IReflected* selected = EffectTree.GetSelectedNode();
  // Inspects again only when the selection has changed.
  if (Inspector.GetInspected() != selected) Inspector.Inspect(selected);
  // The effect is whatever node is the tree root's first child now, so loading or deleting in the
  // tree needs no further notice to the editor.
  currentEffect_ = TreeRoot.GetNChildren() > 0 ? TreeRoot.children[0] : nullptr;
  Matrix4D m = EffectTransform;
  // A 40 ms sleep in each frame holds the rate to about 25 frames a second at most.
  if (LockFPS) platform::Sleep(40);

  if (firing_ != 0.0f && IEM && !IEM->IsPaused()) {
    const float t = float(ShotTimer.Seconds(true));
    // A shot that has outlived ShotTime ends the frame at once, before backdrop, grid and
    // particles. At exactly ShotTime it is still drawn.
    if (ShotTime < t) {
      Stop();
      firing_ = 0.0f;
      frameTransform_ = EffectTransform;
      return;
    }
    shotTime_ = t;
    ShotTransform(t, m);
  }
  frameTransform_ = m;

  if (ShowBackdrop) DrawBackdrop();
  if (ShowGrid) DrawGrid(800.0f, 10, 0xAF000022, 0xA8353545);
  if (!IEM) {
    ResetWorldTMStack(&m);
    return;
  }
  // Applied to the instance id kept from the last spawn, before this frame's SpawnNode may replace
  // it.
  IEM->SetAlpha(instance_, AlphaFactor);
  IEM->SetEmissionScale(instance_, IntensityFactor);

  PushPath();
  // The key state is negative while the key is down, so holding Scroll Lock suspends the spawning
  // and moving of the effect. The target point is still updated.
  if (platform::GetKeyState(VK_SCROLL) >= 0) {
    if (currentEffect_) instance_ = IEM->SpawnNode(int32_t(currentEffect_->id));
    IEM->SetTransformByPath(&m);
  }
  const Vector3D target = TargetTransform.getTranslation();
  IEM->SetTargetPointByPath(&target);
  PopPath();

  IEM->Update(0.0f);
  IEM->RenderNullLayer();
  IEM->Render();
  IEM->EndFrame();

  // The node draws with the same matrix as the particles, so its own drawing follows the shot and
  // the gizmos.
  ResetWorldTMStack(&m);
  if (currentEffect_) currentEffect_->Render();
}
