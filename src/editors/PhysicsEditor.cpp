#include "editors/PhysicsEditor.h"

#include "editors/EditorRegistrations.h"
#include "editors/Kestrune.h"
#include "engine/SNode.h"

namespace {

// Shared by every physics editor: only the first one drawn attaches its tree.
bool g_TreeAttached = false;
// The root box (40 pixels wide) and 10 pixels to spare.
constexpr int kRootMargin = 50;

}  // namespace

PhysicsEditor::PhysicsEditor() {
  physicsRoot = CreatePhysicsGroup();
  AlignToViewPort(true);
  SetName("PhysicsEditor");
  SetFlag(WF_DRAGGABLE, false);
  SetFlag(WF_KEPT_ALIGNED, true);
  DrawBackground = false;
}

PhysicsEditor::~PhysicsEditor() {
  if (tree.Root == physicsRoot) tree.SetRoot(nullptr);
  if (physicsRoot) {
    physicsRoot->ReleaseChildren();
    delete physicsRoot;
  }
}

void PhysicsEditor::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetWidgetClass("PhysicsEditor", this);
  map->AddMethod<PhysicsEditor>("Play", &PhysicsEditor::Play);
  map->AddMethod<PhysicsEditor>("Stop", &PhysicsEditor::Stop);
  map->AddMethod<PhysicsEditor>("Reset", &PhysicsEditor::Reset);
  map->AddMethod<PhysicsEditor>("Load", &PhysicsEditor::Load);
  map->AddMethod<PhysicsEditor>("Save", &PhysicsEditor::Save);
  map->AddMethod<PhysicsEditor>("SaveAs", &PhysicsEditor::SaveAs);
}

uint32_t PhysicsEditor::GetClassID() const { return MakeClassTag("PHED"); }

void PhysicsEditor::Render() {
  if (!g_TreeAttached) {
    g_TreeAttached = true;
    tree.SetRoot(physicsRoot);
    tree.SetRightHand(true);
    tree.SetDragLeafsOnly(true);
    tree.AlignToViewPort(true);
    LinkChild(&tree);
  }
  // The right-hand tree grows leftwards from its root: the root stands at the view port's right edge.
  if (tree.Parent == this) tree.RootX = int(Width) - kRootMargin;
  Kestrune* shell = dynamic_cast<Kestrune*>(Parent);
  if (!shell) shell = GetKestrune();
  if (shell->ModelEditorWidget) shell->ModelEditorWidget->SetFlag(WF_VISIBLE, true);
  if (sceneNode) sceneNode->Render();
}
