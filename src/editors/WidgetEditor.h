// WidgetEditor: the shell's window that pairs a node tree of the shell's own widget tree (the shell, its
// editors and windows) with an object inspector of the widget selected in it; the inspector follows the
// selection on the next frame and empties when the selection is cleared. It is aligned to its parent and
// draws no background of its own. User-interface thread only.
#pragma once
#include "widgets/NodeTree.h"
#include "widgets/ObjectInspector.h"
#include "widgets/Window.h"

class WidgetEditor : public Window {
 public:
  // Children: the inspector (centred at the top), then the tree.
  WidgetEditor();
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "WidgetEditor"; }
  // The tree's root becomes the editor shell this window belongs to (the process's shell when it has none).
  void Init() override;
  // Hands the tree's selection to the inspector.
  void Render() override;

  NodeTree tree;
  ObjectInspector inspector;
};
