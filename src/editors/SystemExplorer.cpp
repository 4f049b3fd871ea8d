#include "editors/SystemExplorer.h"

#include "engine_root/Root.h"

SystemExplorer::SystemExplorer() {
  AppendChild(&tree);
  AppendChild(&inspector);
  // Aligned to the view port like the shell's other editors, so the tree and the inspector get the clicks.
  AlignToViewPort(true);
  SetName("SystemExplorer");
  SetFlag(WF_DRAGGABLE, false);
  SetFlag(WF_KEPT_ALIGNED, true);
  DrawBackground = false;
}

void SystemExplorer::Expose(PropertyMap* map) {
  if (map) map->SetWidgetClass("SystemExplorer", this);
}

void SystemExplorer::Render() {
  Root* root = GetRoot();
  if (tree.GetRoot() != root) tree.SetRoot(root);
  inspector.Inspect(tree.GetSelectedNode());
}
