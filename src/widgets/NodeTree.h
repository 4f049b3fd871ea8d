// NodeTree: a view of a hierarchy of reflected objects (scene nodes or widgets) as columns of boxes: the
// root, the root's children, the children of the selected child, and so on down the selection path (a list
// of child indices, at most 128 levels), ending with the children of the selected node unless collapsed.
//
// Input: a left press selects the node under it (pressing the selected node again hides or shows its
// children column); Delete removes the selected node from its parent (never the root); a middle-button drag
// pans the columns; a right-button drag moves (DragCopy off) or copies a node onto the node under the drop,
// or onto the root when the root is hidden and the drop lands on empty space. A moved node leaves its old
// parent only after its clone was added to the new one, so a refused drop loses nothing.
//
// Coordinates: the root box sits at the widget's screen position plus (RootX, RootY - 2); the hit search and
// the dragged node follow the cursor in client coordinates of the render window. Boxes are drawn from the
// sprite packages "kestrune_interface" (frames 0 root, 1 root selection, 2 leaf, 3 parent, 4 selection) and
// "kestrune_icons" through WidgetSprites; labels wider than their box are cut at the box.
#pragma once
#include <functional>

#include "widgets/Window.h"

class NodeTree : public Window {
 public:
  static constexpr int kMaxDepth = 128;
  // node, its box, the parent node (null when no connector is drawn), the parent's box; true stops.
  using Visitor = std::function<bool(IReflected*, const Rct&, IReflected*, const Rct&)>;

  NodeTree();
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "NodeTree"; }
  uint32_t GetClassID() const override { return 0; }
  bool HitTest(float x, float y) override;
  void Render() override;
  bool Move(float dx, float dy) override;
  bool OnLButtonDown(int x, int y) override;
  bool OnKeyDown(int key, int flags) override;
  bool BeginDrag(int x, int y) override;
  IReflected* TakeDragged() override;
  void Drop(int x, int y, IReflected* object) override;

  virtual bool DrawNode(IReflected* node, const Rct& rect, IReflected* parent, const Rct& parentRect);
  virtual void GetRootRect(Rct* out) const;
  virtual uint32_t GetNodeColor(IReflected* node) const;

  void SetRoot(IReflected* node);
  IReflected* GetRoot() const { return Root; }
  void SelectNode(IReflected* node);
  IReflected* GetSelectedNode() const;
  IReflected* NodeAt(int x, int y);
  void WalkVisible(const Visitor& visit) const;
  void SetVisibleRoot(bool on) { VisibleRoot = on; }
  void SetRightHand(bool on) { RightHand = on; }
  void SetDragLeafsOnly(bool on) { DragLeafsOnly = on; }
  void SetAcceptOnDrop(bool on) { AcceptOnDrop = on; }
  void SetEditable(bool on) { Editable = on; }
  void SetRootPos(int x, int y) {
    RootX = x;
    RootY = y;
  }

  IReflected* Root = nullptr;
  IReflected* Dragged = nullptr;
  bool DragCopy = true;
  int32_t Path[kMaxDepth] = {};
  int32_t PathLength = 0;
  bool Collapsed = false;
  bool RightHand = false, DragLeafsOnly = false, DropToItself = false, ShowGlyphs = true;
  bool VisibleRoot = true, AcceptOnDrop = true, Editable = true;
  int32_t NodeWidth = 83, NodeHeight = 20, HNodeSpacing = 10, VNodeSpacing = 0, RootX = 10, RootY = 384;
  uint32_t LinesColorBeg = 0xFF99FFFF, LinesColorEnd = 0xFFAAFFFF;
  uint32_t DefaultNodeColor = 0xCCD6D3CE;
  int32_t ProbeX = 0, ProbeY = 0;
  Rct Clip;

 private:
  IReflected* selectedCache_ = nullptr;
};

// Removes the last listed match of child from parent's children; false when it is not a child.
bool RemoveChildObject(IReflected* parent, IReflected* child);
