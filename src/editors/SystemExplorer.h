// SystemExplorer: the shell's window that pairs a node tree of the engine's scene Root (the default scene,
// the "Utilities" and "Debug" nodes start-up adds) with an object inspector of the node selected in it, so
// the user reaches the nodes' commands and settings. The tree takes Root when it first draws after Root
// exists; the window draws no background of its own. User-interface thread only.
#pragma once
#include "widgets/NodeTree.h"
#include "widgets/ObjectInspector.h"
#include "widgets/Window.h"

class SystemExplorer : public Window {
 public:
  // Children: the tree, then the inspector.
  SystemExplorer();
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "SystemExplorer"; }
  // Shows Root in the tree (when it changed) and hands the tree's selection to the inspector.
  void Render() override;

  ObjectInspector inspector;
  NodeTree tree;
};
