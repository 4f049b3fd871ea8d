/*
 * Builds a test window over the engine's active sky, shadow and terrain renderers. Init loads the
 * toolbar and ties its switches to the members that Expose also offers to the inspector, and
 * Render reads those members afresh on each call, so a change by either route shows in the next
 * drawing. A key press copies the camera's frustum into a member that Render goes on drawing. The
 * engine objects come from globals that may be null, so each is tested before use.
 */
#include "editors/AlgorithmDebugger.h"

#include <string>

#include "scene/BasicNodes.h"
#include "engine/IShadowManager.h"
#include "engine/ISkyRenderer.h"
#include "math/IRenderSystem.h"
#include "math/Gizmo.h"
#include "math/ICamera.h"
#include "math/rsDraw.h"
#include "widgets/Buttons.h"
#include "widgets/CheckButton.h"

namespace {

constexpr int kKeyC = 67;
// The shadow qualities the toolbar steps through (0: the largest map).
constexpr int32_t kQualities = 5;
constexpr uint32_t kFrustumFaces = 0x22FFFF00;
constexpr uint32_t kFrustumEdges = 0xAAFFFF00;

// The first widget of the subtree (the widget itself excluded) with the name and class; null when none.
template <class T>
T* FindChild(Widget* root, const char* name) {
  // Depth first: a child is tested before its own subtree, and that subtree before the next
  // sibling. With duplicate names the earliest in this order wins.
  for (Widget* child : root->Children) {
    if (T* found = dynamic_cast<T*>(child); found && found->Name == name) return found;
    if (T* found = FindChild<T>(child, name)) return found;
  }
  return nullptr;
}

}  // namespace

AlgorithmDebugger::AlgorithmDebugger() {
  AppendChild(&Inspector);
  AppendChild(&Controller);
  AppendChild(&Toolbar);
  AlignToParent(true);
  SetName("Debugger");
  SetFlag(WF_DRAGGABLE, false);
  SetFlag(WF_KEPT_ALIGNED, true);
  Controller.AlignToParent(true);
}

// Fields are bound by address, so an inspector edit writes the member with no method called in
// between.
void AlgorithmDebugger::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetClass("AlgorithmDebugger", this);
  map->AddBoolField("Backdrop", &Backdrop);
  map->AddIntField("Number", &Number, "int");
  map->AddFloatField("Scale", &Scale, "float");
  map->AddFloatField("PosX", &PosX, "float");
  map->AddFloatField("PosY", &PosY, "float");
  map->AddFloatField("PosZ", &PosZ, "float");
  map->AddFloatField("DirX", &DirX, "float");
  map->AddFloatField("DirY", &DirY, "float");
  map->AddFloatField("DirZ", &DirZ, "float");
  map->AddFloatField("FocusDistance", &FocusDistance, "float");
  map->AddFloatField("FocusRatio", &FocusRatio, "float");
  map->AddBoolField("DebugStuff", &DebugStuff);
  map->AddULongField("Color", &Color, "DWORD");
  map->AddIntField("LOD", &LOD, "int");
  map->AddMethod<AlgorithmDebugger>("Reset", &AlgorithmDebugger::Reset);
}

void AlgorithmDebugger::Init() {
  Toolbar.LoadScript("debug_anim_toolbar");
  // The switches write the members directly; the inspector shows the change on its next refresh.
  if (auto* backdrop = FindChild<CheckButton>(&Toolbar, "Backdrop")) {
    // The handlers keep a bare this pointer, so the window must outlive the connections.
    backdrop->CheckedSignal.Connect([this] { Backdrop = true; });
    backdrop->UncheckedSignal.Connect([this] { Backdrop = false; });
  }
  if (auto* debug = FindChild<CheckButton>(&Toolbar, "DebugStuff")) {
    debug->CheckedSignal.Connect([this] { DebugStuff = true; });
    debug->UncheckedSignal.Connect([this] { DebugStuff = false; });
  }
  // A toolbar without the named button just leaves that switch unconnected, because FindChild
  // answers null.
  if (auto* lod = FindChild<Button>(&Toolbar, "LOD")) lod->Pressed.Connect([this] { NextLOD(); });
  ShowToolbarState();
}

void AlgorithmDebugger::NextLOD() {
  // 3 goes to 4 and 4 back to 0. A value typed in the inspector outside the range, such as -2 or
  // 9, also restarts at 0.
  LOD = LOD >= 0 && LOD < kQualities - 1 ? LOD + 1 : 0;
  ShowToolbarState();
}

void AlgorithmDebugger::ShowToolbarState() {
  if (auto* backdrop = FindChild<CheckButton>(&Toolbar, "Backdrop")) backdrop->Checked = Backdrop;
  if (auto* debug = FindChild<CheckButton>(&Toolbar, "DebugStuff")) debug->Checked = DebugStuff;
  if (auto* lod = FindChild<Button>(&Toolbar, "LOD")) lod->StoreText(("LOD " + std::to_string(LOD)).c_str());
}

void AlgorithmDebugger::Render() {
  ICamera* camera = GetCurrentCamera();
  if (!camera) return;
  camera->Render();
  if (ActiveShadowManager) ActiveShadowManager->SetQuality(LOD);
  Inspector.Inspect(this);
  if (Backdrop && ActiveSkyRenderer) ActiveSkyRenderer->Render();
  // Sends the queued sky drawing out before the shadows and the ground are drawn.
  if (IRS) IRS->FlushDrawCalls();
  if (Backdrop) {
    // A copy is normalized so that the inspector keeps the numbers as typed: (-1.5, -1, -1.5) has
    // length 2.35 and gives about (-0.64, -0.43, -0.64).
    Vector3D dir(DirX, DirY, DirZ);
    dir.normalize();
    if (ActiveShadowManager) {
      ActiveShadowManager->SetLightDir(dir);
      ActiveShadowManager->Render();
    }
    if (ActiveTerrain) ActiveTerrain->Render();
  }
  if (DebugStuff && ActiveShadowManager) ActiveShadowManager->DrawDebug();
  if (IRS) IRS->FlushDrawCalls();
  // Drawn whatever the switches say, after the scene has been flushed, so the translucent faces
  // come on top of finished drawing.
  DrawFrustum(FrozenFrustum, kFrustumFaces, kFrustumEdges, false);
  rsFlush(true);
}

bool AlgorithmDebugger::OnKeyDown(int key, int /*flags*/) {
  if (key == kKeyC) {
    if (ICamera* camera = GetCurrentCamera()) FrozenFrustum = camera->GetFrustum();
  }
  return false;
}
