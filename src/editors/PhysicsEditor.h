// PhysicsEditor: the frame of the physics editor in the editor shell. It shows a node tree of its own
// "Physics" group on the right-hand side of the view port (its root at the right edge, columns growing to
// the left) and keeps the shell's model editor visible beneath it, so the 3D view goes on drawing while it
// is shown. "Play", "Stop", "Reset", "Load", "Save" and "SaveAs" are members without effect: the operations
// of the editor behind them are not built.
//
// The tree is attached on the first draw of any physics editor in the process (one flag for all of them),
// so only the first editor drawn, the shell's own, ever shows it. User-interface thread only.
#pragma once
#include "widgets/NodeTree.h"
#include "widgets/Window.h"

class SNode;

class PhysicsEditor : public Window {
 public:
  // physicsRoot := a new unlinked group "Physics".
  PhysicsEditor();
  // Destroys the group (its children are released, not destroyed).
  ~PhysicsEditor() override;
  PhysicsEditor(const PhysicsEditor&) = delete;
  PhysicsEditor& operator=(const PhysicsEditor&) = delete;
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PhysicsEditor"; }
  uint32_t GetClassID() const override;
  void Render() override;

  void Play() {}
  void Stop() {}
  void Reset() {}
  void Load() {}
  void Save() {}
  void SaveAs() {}

  SNode* physicsRoot = nullptr;
  // Drawn with the editor when set; nothing sets it yet.
  SNode* sceneNode = nullptr;
  NodeTree tree;
};
