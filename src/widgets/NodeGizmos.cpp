// Scene-node gizmos of NodeGizmos.h.
#include "widgets/NodeGizmos.h"

#include <algorithm>

#include "scene/BasicNodes.h"
#include "engine/MemberBinding.h"
#include "engine/NodeStream.h"
#include "engine_root/Root.h"
#include "engine/kClassRegistry.h"
#include "math/IRenderSystem.h"
#include "math/Gizmo.h"
#include "math/ICamera.h"
#include "math/Intersection.h"
#include "math/rsDraw.h"
#include "platform/win/KeyState.h"
#include "scene/Geometry.h"

bool SelectionPass = false;

namespace {

// GetKeyState sets the high bit of its signed result while a key is down, hence the test for a
// negative value. VK_MENU is the Alt key.
bool ModifierHeld() {
  return platform::GetKeyState(VK_CONTROL) < 0 || platform::GetKeyState(VK_MENU) < 0 ||
         platform::GetKeyState(VK_SHIFT) < 0;
}

void OnDestroyed(void* owner, IReflected* object) {
  if (SNode* node = dynamic_cast<SNode*>(object)) static_cast<SelectionTool*>(owner)->Deselect(node);
}

// The nearest transform ancestor of a node below `scene` (scene itself excluded); null when none.
TransformNode* OwnerOf(SNode* node, SNode* scene) {
  // The walk starts at the parent, so a transform node is not its own owner.
  for (SNode* p = node->parent; p && p != scene; p = p->parent)
    if (auto* t = dynamic_cast<TransformNode*>(p)) return t;
  return nullptr;
}

}  // namespace

// --- SelectionTool ---

SelectionTool::SelectionTool() {
  // Builds the chain shader, depth bias, selection group. Each step is skipped when the one before
  // it gave null, and Render and Pick test the pointers they use.
  HighlightShader = AddShader("selection");
  if (HighlightShader) {
    auto* bias = new ZBias();
    bias->SetName("SelZBias");
    bias->bias = 1e-6f;
    HighlightShader->LinkChild(bias);
    HighlightBias = bias;
  }
  SelectionGroup = AddGroup("Selection");
  if (HighlightBias && SelectionGroup) {
    // The group is pushed straight into the child list, so the reference for this second holder is
    // counted by hand on the next line.
    HighlightBias->children.push_back(SelectionGroup);  // drawn by the shader's pass as well
    ++SelectionGroup->refCount;
  }
  if (Root* root = GetRoot()) Scene = root->FindGroup("Scene");
  AddDestroyedListener(this, &OnDestroyed);
}

// The listener was registered with this as its owner; left in place, it would call Deselect on a
// destroyed tool.
SelectionTool::~SelectionTool() { RemoveDestroyedListener(this); }

void SelectionTool::Expose(PropertyMap* map) {
  map->SetSNodeClass("SelectionTool", this);
  map->AddULongField("SelectionColor", &SelectionColor, "color");
}

bool SelectionTool::IsSelected(const SNode* node) const {
  return std::find(Selected.begin(), Selected.end(), node) != Selected.end();
}

// Duplicates are not filtered: a node added twice is drawn twice by Render, and one Deselect
// removes both entries.
void SelectionTool::Select(SNode* node) { Selected.push_back(node); }

void SelectionTool::Deselect(const SNode* node) {
  Selected.erase(std::remove(Selected.begin(), Selected.end(), node), Selected.end());
}

SNode* SelectionTool::GetSelected(int i) const {
  return i >= 0 && i < GetNSelected() ? Selected[static_cast<size_t>(i)] : nullptr;
}

// Sets the tint and the highlight shader once, then draws each selected node under its parent's
// world matrix. SelectionPass is raised just around the node loop, so it must be lowered on any
// exit added there.
void SelectionTool::Render() {
  if (!IRS) return;
  IRS->SetTextureFactor(SelectionColor);
  IRS->ResetWorldTM();
  if (HighlightShader) HighlightShader->Render();
  SelectionPass = true;
  const std::vector<SNode*> selected = Selected;  // a node's render may change the selection
  for (SNode* node : selected) {
    const Matrix4D parentTM = GetParentTM(node);
    IRS->SetWorldTM(parentTM);
    node->Render();
  }
  SelectionPass = false;
}

// Casts the cursor ray against each geometry node below Scene, in the iterator's order and not by
// distance. The answer is false whether or not something was hit, so callers must look at the
// selection itself.
bool SelectionTool::Pick(int x, int y) {
  ICamera* camera = GetCurrentCamera();
  if (ModifierHeld() || !camera || !Scene) return false;
  const Line3D ray = camera->GetPickRay(static_cast<float>(x), static_cast<float>(y));
  // The owners hit, collected first: selecting changes nothing in the scene, but the walk stays simple.
  SNodeIterator it;
  for (it.Start(Scene); it.Current(); it.Next()) {
    auto* geometry = dynamic_cast<Geometry*>(it.CurrentNode());
    if (!geometry) continue;
    TransformNode* owner = OwnerOf(geometry, Scene);
    if (!owner) continue;
    Matrix4D inverse;
    // The ray is taken into the owner's space instead of moving the mesh into the world. Each pass
    // copies the untouched world ray, because Transform changes the copy in place.
    inverse.inverse(owner->GetWorldTM());
    Line3D local = ray;
    local.Transform(inverse);
    Vector3D hit;
    // The bounding box is a cheap first test that spares the triangle search for geometry the ray
    // misses.
    if (!AABBRayX(geometry->AABB, local, hit)) continue;
    // Starts at -1 so that a search that finds no triangle is recognised below.
    int triangle = -1;
    geometry->Mesh.PickPoly(local, triangle);
    if (triangle < 0) continue;
    if (IsSelected(owner)) {
      Deselect(owner);
      break;
    }
    Select(owner);
  }
  return false;
}

// --- TransformTool and MoveTool ---

void TransformTool::Expose(PropertyMap* map) {
  map->SetTransformNodeClass("TransformTool", this);
  map->AddFloatField("Size", &Size);
}

// Loads the arrow and finds its shader on the first draw that needs them, then draws the one model
// three times. A failed load leaves ArrowModel null, so the next draw tries again.
void MoveTool::Render() {
  if (!ArrowModel) {
    ArrowModel = LoadNodeFile("Models\\arrow.c2m");
    if (ArrowModel) LinkChild(ArrowModel);
  }
  if (!ArrowShader && ArrowModel) {
    // The tool's own subtree, which now includes the loaded model, is searched first, so an
    // existing "transformtools" shader is used before a new one is added.
    SNodeIterator it;
    for (it.Start(this); it.Current(); it.Next()) {
      SNode* n = it.CurrentNode();
      if (n && n->GetClassID() == MakeClassTag("SHDR") && n->name == "transformtools") {
        ArrowShader = n;
        break;
      }
    }
    if (!ArrowShader) ArrowShader = AddShader("transformtools");
  }
  if (!ArrowModel || !ArrowShader || !Target || !IRS) return;
  ICamera* camera = GetCurrentCamera();
  const float s = camera ? GizmoAxisLength(camera, Target->LocalTM.getTranslation(), Size) : 1.0f;
  ArrowShader->Render();
  const Matrix4D world = Target->GetWorldTM();
  const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  for (int i = 0; i < 3; ++i) {
    Matrix4D r = Matrix4D::identity;
    // Swaps x and z, turning the model's z axis to world X; the next case swaps y and z for world
    // Y. The third pass keeps the identity, so z stays z.
    if (i == 0) r = Matrix4D(0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1);
    if (i == 1) r = Matrix4D(1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1);
    r.setTranslation(world.getTranslation());
    Matrix4D f;
    // Scaling is applied before the turn and the translation, so the arrow's size changes but its
    // position does not.
    f.scaling(s);
    f *= r;
    IRS->SetWorldTM(f);
    // ActiveAxis counts from 1, with 0 for none, hence i + 1. The active arrow is yellow.
    IRS->SetTextureFactor(ActiveAxis == i + 1 ? 0xFFFFFF00 : colours[i]);
    ArrowModel->Render();
  }
}

// Without a drag, picks the axis nearest the cursor's direction; during a drag, keeps that axis
// and moves the target along it. The axis is therefore settled by the last move before the button
// press.
bool MoveTool::OnMouseMove(int x, int y, int buttons) {
  if (GetFlag(NODE_INVISIBLE)) return false;
  // A release that never reached OnButtonUp is caught here by the button state. Pressing Alt also
  // ends the drag.
  if (Dragging && (!(buttons & 1) || platform::GetKeyState(VK_MENU) < 0)) Dragging = false;
  ICamera* camera = GetCurrentCamera();
  if (!camera || !Target) return false;
  Matrix4D m = Target->LocalTM;
  m *= camera->GetTM(ICamera::World, ICamera::Screen);
  // Divides by the homogeneous w, so row 3 holds the projected origin of LocalTM in screen units.
  // A zero w is left undivided.
  if (m.m[3][3] != 0) {
    const float w = 1.0f / m.m[3][3];
    for (auto& row : m.m)
      for (float& e : row) e *= w;
  }
  if (Dragging) {
    if (ActiveAxis >= 1 && ActiveAxis <= 3) {
      // Both cursor points get the target's own screen depth, so their difference after the
      // transform to world space is a step at the target's distance.
      Vector4D a(static_cast<float>(LastX), static_cast<float>(LastY), m.m[3][2], 1);
      Vector4D b(static_cast<float>(x), static_cast<float>(y), m.m[3][2], 1);
      camera->Transform(ICamera::Screen, ICamera::World, a);
      camera->Transform(ICamera::Screen, ICamera::World, b);
      const float delta[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
      // The step goes along the world axis: the world matrix's translation moves by the axis component.
      Matrix4D world = Target->GetWorldTM();
      Vector3D t = world.getTranslation();
      (&t.x)[ActiveAxis - 1] += delta[ActiveAxis - 1];
      world.setTranslation(t);
      Target->SetWorldTM(world);
    }
  } else {
    // Projects the cursor's offset from the origin onto each axis's unit direction on screen; the
    // largest positive length wins. With directions (1, 0) and (0, -1) and an offset of (30, -10),
    // the lengths are 30 and 10, so axis 1 is chosen. When none is positive, ActiveAxis stays 0.
    const float vx = static_cast<float>(x) - m.m[3][0], vy = static_cast<float>(y) - m.m[3][1];
    float best = 0;
    ActiveAxis = 0;
    for (int i = 0; i < 3; ++i) {
      float ux = m.m[i][0], uy = m.m[i][1];
      const float len = std::sqrt(ux * ux + uy * uy);
      // An axis seen end-on has no screen length; skipping the division leaves its projection at
      // 0, which cannot win.
      if (len > 0) {
        ux /= len;
        uy /= len;
      }
      const float d = ux * vx + uy * vy;
      if (d > best) {
        best = d;
        ActiveAxis = i + 1;
      }
    }
  }
  // Stored on each completed move, so the next drag step covers just the distance since this one.
  LastX = x;
  LastY = y;
  return false;
}

bool MoveTool::OnButtonDown(int x, int y) {
  // A press with Ctrl, Alt or Shift held does not start a drag.
  if (!ModifierHeld()) {
    Dragging = true;
    LastX = x;
    LastY = y;
  }
  return false;
}

bool MoveTool::OnButtonUp(int, int) {
  Dragging = false;
  return false;
}

// --- RotateTool ---

void RotateTool::Expose(PropertyMap* map) {
  map->SetSNodeClass("RotateTool", this);
  map->AddIntField("DragMode", &Mode, nullptr, true);
  map->AddULongField("XColor", &XColor, "color");
  map->AddULongField("YColor", &YColor, "color");
  map->AddULongField("ZColor", &ZColor, "color");
  map->AddULongField("SColor", &SColor, "color");
  map->AddFloatField("ArrowLen", &ArrowLen);
  map->AddFloatField("MinSelDist", &MinSelDist);
  map->AddFloatField("HeadLen", &HeadLen);
}

void RotateTool::SetTarget(TransformNode* target) {
  Target = target;
  // The gizmo jumps to the new target; a null target leaves the old position, and Render then
  // draws nothing.
  if (target) Position = Start = target->GetWorldTM().getTranslation();
}

void RotateTool::Render() {
  ICamera* camera = GetCurrentCamera();
  if (!camera || !Target) return;
  const float L = GizmoAxisLength(camera, Position, ArrowLen);
  const Vector3D tips[3] = {Position + Vector3D(L, 0, 0), Position + Vector3D(0, L, 0), Position + Vector3D(0, 0, L)};
  // Depth testing is off so that the scene cannot hide the gizmo. The flushes at the end draw the
  // queued lines and boxes while that state holds.
  rsEnableZ(false);
  if (IRS) IRS->ResetWorldTM();
  const uint32_t plain[3] = {XColor, YColor, ZColor};
  // Only the boxes show the active colour; the axis lines keep their plain ones. The fourth entry
  // is for the centre box.
  const uint32_t c[4] = {Mode == DM_X ? ActiveColor : XColor, Mode == DM_Y ? ActiveColor : YColor,
                         Mode == DM_Z ? ActiveColor : ZColor, Mode == DM_CENTER ? ActiveColor : SColor};
  const float h = L * HeadLen * 0.5f;
  for (int i = 0; i < 3; ++i) {
    rsLine(Position, tips[i], plain[i]);
    DrawAABB(AABoundBox(tips[i], h), c[i], 0);
  }
  DrawAABB(AABoundBox(Position, h), c[3], 0);
  rsFlushLines2D(true);
  rsFlushLines3D(true);
  rsFlushPoly3D(true);
}

bool RotateTool::OnButtonDown(int x, int y) {
  ICamera* camera = GetCurrentCamera();
  if (!camera || !Target) return false;
  const float L = GizmoAxisLength(camera, Position, ArrowLen);
  // The press point and Start are the base that OnMouseMove measures from. They are kept when a
  // mode is still active, so a second press does not shift a running drag.
  if (Mode == DM_NONE) {
    PressX = x;
    PressY = y;
    Start = Position;
  }
  Mode = GizmoPick(camera, x, y, Position, L, MinSelDist);
  return false;
}

bool RotateTool::OnMouseMove(int x, int y, int buttons) {
  if (!(buttons & 1)) Mode = DM_NONE;
  ICamera* camera = GetCurrentCamera();
  if (Mode == DM_NONE || !camera || !Target) return false;
  // The position is worked out from Start and the whole distance since the press, not from the
  // last step, so rounding does not add up. A press at x 100 followed by moves to 110 and 130
  // gives offsets of 10 and then 30, both from Start.
  Position = Start + GizmoDragOffset(camera, static_cast<DragMode>(Mode), Start, x - PressX, y - PressY);
  Matrix4D world = Target->GetWorldTM();
  world.setTranslation(Position);
  Target->SetWorldTM(world);
  return false;
}

bool RotateTool::OnButtonUp(int, int) {
  Mode = DM_NONE;
  return false;
}

void RegisterNodeGizmoClasses() {
  RegisterSClass<SelectionTool>("SelectionTool");
  RegisterSClass<TransformTool>("TransformTool");
  RegisterSClass<MoveTool>("MoveTool");
  RegisterSClass<RotateTool>("RotateTool");
}
