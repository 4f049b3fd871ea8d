/*
 * The constructor attaches both panes and fixes the window in place; Init then picks the tree's
 * root from the parent, and each Render hands over the current selection, so no selection event is
 * needed.
 */
#include "editors/WidgetEditor.h"

#include "editors/Kestrune.h"

WidgetEditor::WidgetEditor() {
  AppendChild(&inspector);
  AppendChild(&tree);
  AlignToParent(true);
  SetName("WidgetEditor");
  SetFlag(WF_DRAGGABLE, false);
  SetFlag(WF_KEPT_ALIGNED, true);
  DrawBackground = false;
  inspector.HAlign = WHA_Center;
  inspector.VAlign = WVA_Top;
}

void WidgetEditor::Expose(PropertyMap* map) {
  if (map) map->SetWidgetClass("WidgetEditor", this);
}

void WidgetEditor::Init() {
  Kestrune* shell = dynamic_cast<Kestrune*>(Parent);
  tree.SetRoot(shell ? shell : GetKestrune());
}

void WidgetEditor::Render() { inspector.Inspect(tree.GetSelectedNode()); }
