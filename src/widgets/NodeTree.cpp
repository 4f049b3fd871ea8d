// The node tree view of NodeTree.h.
#include "widgets/NodeTree.h"

#include <cmath>

#include "math/IRenderSystem.h"
#include "math/IFontManager.h"
#include "math/TextOutput.h"
#include "math/rsDraw.h"
#include "platform/win/Dialog.h"
#include "platform/win/KeyState.h"
#include "widgets/WidgetSprites.h"

namespace {

// The Windows virtual key code VK_DELETE.
constexpr int kDeleteKey = 46;

bool Contains(const Rct& r, int x, int y) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  return fx >= r.x && fx <= r.x + r.w && fy >= r.y && fy <= r.y + r.h;
}

// Rectangles that merely touch count as overlapping: x 0 with width 10 overlaps x 10.
bool Overlaps(const Rct& a, const Rct& b) {
  return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

// The cursor in client coordinates of the render window.
void CursorInClient(int* x, int* y) {
  POINT p{0, 0};
  platform::GetCursorPos(&p);
  // Without a renderer or window the point stays in screen coordinates.
  if (IRS) {
    if (HWND window = IRS->GetHWND()) platform::ScreenToClient(window, &p);
  }
  *x = p.x;
  *y = p.y;
}

// Depth-first search for node below root, filling the child indices; false when absent or deeper than max.
bool FindPath(IReflected* at, IReflected* node, int32_t* path, int depth, int max, int32_t* length) {
  // The match is tested before the depth limit, so a node exactly max levels down is still found
  // while path[max] is never written. The root itself gives length 0; the second child of the
  // root's first child gives path 0, 1 and length 2.
  if (at == node) {
    *length = depth;
    return true;
  }
  if (depth >= max) return false;
  for (int32_t i = 0; i < at->GetNChildren(); ++i) {
    IReflected* child = at->GetChild(i);
    if (!child) continue;
    // Written before the descent, and overwritten by the next sibling if the branch fails. The
    // path is meaningful only after a true result.
    path[depth] = i;
    if (FindPath(child, node, path, depth + 1, max, length)) return true;
  }
  return false;
}

// A move in progress: the node taken out of a tree by a drag leaves its parent once a drop adds its clone.
struct PendingMove {
  IReflected* node = nullptr;
  IReflected* parent = nullptr;
} g_pendingMove;

}  // namespace

bool RemoveChildObject(IReflected* parent, IReflected* child) {
  if (!parent || !child) return false;
  // Searches from the end and removes one entry, so of a child listed twice the later one goes.
  for (int32_t i = parent->GetNChildren() - 1; i >= 0; --i)
    if (parent->GetChild(i) == child) return parent->RemoveChildAt(i);
  return false;
}

NodeTree::NodeTree() {
  AlignToParent(true);
  SetFlag(WF_DRAGGABLE, true);
  SetFlag(WF_RESERVED, false);
  TextColor = 0xFF000040;
  DrawBackground = false;
  SetName("NodeTree");
}

void NodeTree::Expose(PropertyMap* map) {
  Widget::Expose(map);
  map->SetClass("NodeTree", this);
  map->AddIntField("RootX", &RootX);
  map->AddIntField("RootY", &RootY);
  map->AddIntField("NodeWidth", &NodeWidth);
  map->AddIntField("NodeHeight", &NodeHeight);
  map->AddIntField("HNodeSpacing", &HNodeSpacing);
  map->AddIntField("VNodeSpacing", &VNodeSpacing);
  map->AddBoolField("RightHand", &RightHand);
  map->AddBoolField("ShowGlyphs", &ShowGlyphs);
  map->AddBoolField("DragLeafsOnly", &DragLeafsOnly);
  map->AddBoolField("DropToItself", &DropToItself);
  map->AddBoolField("DragCopy", &DragCopy);
  map->AddBoolField("VisibleRoot", &VisibleRoot);
  map->AddBoolField("AcceptOnDrop", &AcceptOnDrop);
  map->AddULongField("LinesColorBeg", &LinesColorBeg, "color");
  map->AddULongField("LinesColorEnd", &LinesColorEnd, "color");
  map->AddULongField("DefaultNodeColor", &DefaultNodeColor, "color");
}

void NodeTree::SetRoot(IReflected* node) {
  if (node == Root) return;
  Root = node;
  // The stored path indexes into the old tree and must be rebuilt. The root is found at depth 0,
  // so the new root starts out selected.
  SelectNode(node);
}

void NodeTree::SelectNode(IReflected* node) {
  // Length 0 means the root is selected. That is also the outcome for a null node, one outside the
  // tree or one deeper than kMaxDepth.
  PathLength = 0;
  if (!Root || !node) return;
  int32_t found = 0;
  if (FindPath(Root, node, Path, 0, kMaxDepth, &found)) PathLength = found;
}

// The selection is kept as child indices, not as a pointer, and followed afresh on each call. If a
// step finds no child, the deepest node reached is returned. Indices do not follow a node when its
// siblings change, so code that edits the tree must call SelectNode afterwards.
IReflected* NodeTree::GetSelectedNode() const {
  IReflected* node = Root;
  for (int32_t i = 0; node && i < PathLength; ++i) {
    IReflected* child = node->GetChild(Path[i]);
    if (!child) break;
    node = child;
  }
  return node;
}

void NodeTree::GetRootRect(Rct* out) const {
  // The screen rectangle already holds Left and Top: they are not added again.
  const Rct s = GetScreenRect();
  *out = Rct{s.x + static_cast<float>(RootX), s.y + static_cast<float>(RootY) - 2, 40, 40};
}

uint32_t NodeTree::GetNodeColor(IReflected* node) const { return node->GetColor(); }

// The one layout routine for both drawing and hit testing, so what is clicked matches what is
// drawn. It lays out one column per level: the children of each node on the selected path. A
// visitor that returns true for an ordinary child ends the walk; the results for the root and the
// selected node are ignored, so a later hit can replace them in NodeAt.
void NodeTree::WalkVisible(const Visitor& visit) const {
  if (!Root) return;
  Rct r;
  GetRootRect(&r);
  if (VisibleRoot) visit(Root, r, nullptr, Rct());
  IReflected* selected = GetSelectedNode();
  Rct parentRect = r;
  IReflected* node = Root;
  for (int32_t level = 0; level <= PathLength && node; ++level) {
    // Collapsed hides just the last column, the children of the selected node.
    if (Collapsed && level == PathLength) break;
    const int32_t n = node->GetNChildren();
    const int32_t step = NodeHeight + VNodeSpacing;
    const int32_t height = step * n - VNodeSpacing;
    Rct box;
    // Centres the column on the parent. With NodeHeight 20, VNodeSpacing 4 and three children,
    // step is 24 and height 68; a parent at y 100 with height 20 gives 100 + 10 - 34 = 76, so the
    // rows start at 76, 100 and 124 and the middle one lines up with the parent.
    box.y = parentRect.y + std::trunc(parentRect.h / 2) - static_cast<float>(height / 2);
    box.x = RightHand ? parentRect.x - static_cast<float>(HNodeSpacing + NodeWidth)
                      : parentRect.x + parentRect.w + static_cast<float>(HNodeSpacing);
    box.w = static_cast<float>(NodeWidth);
    box.h = static_cast<float>(NodeHeight);
    Rct next = box;
    IReflected* selectedHere = nullptr;
    Rct selectedBox;
    const bool onPath = level < PathLength;
    for (int32_t i = 0; i < n; ++i, box.y += static_cast<float>(step)) {
      IReflected* child = node->GetChild(i);
      // Noted before the skips below, so the next column is placed correctly even if this child is
      // not visited. Skipped children still use up their row.
      if (onPath && i == Path[level]) next = box;
      if (!child) continue;
      // A node being moved is left out of its column, since Render draws it at the cursor; NodeAt
      // cannot hit it either. With DragCopy the original stays visible.
      if (child == Dragged && !DragCopy) continue;
      // Held back until its siblings are done, so that it is drawn over them.
      if (child == selected) {
        selectedHere = child;
        selectedBox = box;
        continue;
      }
      const bool connect = VisibleRoot || node != Root;
      if (visit(child, box, connect ? node : nullptr, connect ? parentRect : Rct())) return;
    }
    // The null parent makes DrawNode leave out the connecting line.
    if (selectedHere) visit(selectedHere, selectedBox, nullptr, parentRect);
    if (!onPath) break;
    parentRect = next;
    node = node->GetChild(Path[level]);
  }
}

IReflected* NodeTree::NodeAt(int x, int y) {
  const Rct s = GetScreenRect();
  // The arguments are relative to the widget while the layout is in screen coordinates, so the
  // widget's screen origin is added.
  ProbeX = static_cast<int>(static_cast<float>(x) + s.x);
  ProbeY = static_cast<int>(static_cast<float>(y) + s.y);
  IReflected* found = nullptr;
  WalkVisible([&](IReflected* node, const Rct& r, IReflected*, const Rct&) {
    if (!Contains(r, ProbeX, ProbeY)) return false;
    found = node;
    return true;
  });
  return found;
}

// Empty space between the nodes does not count as part of the widget.
bool NodeTree::HitTest(float x, float y) { return NodeAt(static_cast<int>(x), static_cast<int>(y)) != nullptr; }

void NodeTree::Render() {
  // Looked up once per frame so that DrawNode need not follow the path again for each node.
  selectedCache_ = GetSelectedNode();
  Clip = IRS ? IRS->GetViewport() : Rct(0, 0, 1e6f, 1e6f);
  CursorInClient(&ProbeX, &ProbeY);
  // Draws sprites queued earlier by others before the tree's own, so the tree appears on top of
  // them.
  if (WidgetSprites) WidgetSprites->Flush(true);
  WalkVisible([this](IReflected* n, const Rct& r, IReflected* p, const Rct& pr) { return DrawNode(n, r, p, pr); });
  if (Dragged) {
    DrawNode(Dragged,
             Rct{static_cast<float>(ProbeX - NodeWidth / 2), static_cast<float>(ProbeY - NodeHeight / 2),
                 static_cast<float>(NodeWidth), static_cast<float>(NodeHeight)},
             nullptr, Rct());
  }
  if (WidgetSprites) WidgetSprites->Flush(true);
  rsFlush(true);
  if (ActiveFontManager) {
    ActiveFontManager->Flush(GetIconFont());
    ActiveFontManager->Flush(GetDefaultFont());
  }
}

bool NodeTree::DrawNode(IReflected* node, const Rct& rect, IReflected* parent, const Rct& pr) {
  // Both package numbers are looked up on the first call and kept for the whole run, so
  // WidgetSprites must exist before the first node is drawn.
  static const int interfacePackage = WidgetSprites ? WidgetSprites->GetPackageID("kestrune_interface") : -1;
  static const int iconPackage = WidgetSprites ? WidgetSprites->GetPackageID("kestrune_icons") : -1;
  if (!node) return false;
  const int icon = node->GetIconIndex();
  const uint32_t colour = GetNodeColor(node);
  const int font = GetDefaultFont();
  if (parent) {
    // Either way the line runs from left to right, so LinesColorBeg is at the left end: at the
    // child for RightHand, at the parent otherwise.
    if (RightHand) {
      rsLine(rect.x + rect.w, rect.y + rect.h / 2, pr.x - 1, pr.y + pr.h / 2, 0, LinesColorBeg, LinesColorEnd);
    } else {
      rsLine(pr.x + pr.w, pr.y + pr.h / 2, rect.x - 1, rect.y + static_cast<float>(NodeHeight / 2), 0,
             LinesColorBeg, LinesColorEnd);
    }
  }
  const bool hasChildren = node->GetNChildren() > 0;
  const int ix = static_cast<int>(rect.x), iy = static_cast<int>(rect.y);
  auto sprite = [](int package, int frame, int x, int y, uint32_t c) {
    if (!WidgetSprites || package < 0) return;
    WidgetSprites->SetColor(c);
    WidgetSprites->DrawFrameAt(package, frame, x, y, 0, false);
  };
  if (node == Root && VisibleRoot) {
    sprite(interfacePackage, 0, ix, iy, colour);
    sprite(iconPackage, icon, ix + 10, iy + 10, colour);
    if (node == selectedCache_) sprite(interfacePackage, 1, ix, iy, 0xFFFF5555);
    // False tells WalkVisible to go on; DrawNode gives that answer on each path, so drawing covers
    // the whole layout.
    return false;
  }
  if (!Overlaps(rect, Clip)) return false;
  sprite(interfacePackage, hasChildren ? 3 : 2, ix, iy, hasChildren ? 0xDDFFFFFF : 0x77FFFFFF);
  if (node == selectedCache_) sprite(interfacePackage, 4, ix, iy, 0xFFFF5555);
  sprite(iconPackage, icon, ix, iy + 2, 0xCCFFFFFF);
  // The flushes fix the layering: sprites first, then the colour swatch, then its black frame.
  if (WidgetSprites) WidgetSprites->Flush(true);
  const Rct swatch{rect.x + rect.w - rect.h + 5, rect.y + 6, rect.h - 8, rect.h - 8};
  rsRect(swatch, 0, colour);
  rsFlushPoly2D(true);
  rsFrame(swatch, 0, 0xFF000000);
  rsFlushLines2D(true);
  // The name starts right of the icon. A 120 by 24 node at x 0 gives x 32 and width 88, or 78 with
  // children. In a node narrower than its height plus 8 the width turns negative, and the next
  // lines flip it: width 20 gives x 32 and -12, which become x 20 and 12.
  Rct t{rect.x + rect.h + 8, rect.y + 7, rect.w - rect.h - 8, rect.h - 2};
  if (t.w < 0) {
    t.x += t.w;
    t.w = -t.w;
  }
  if (t.h < 0) {
    t.y += t.h;
    t.h = -t.h;
  }
  if (hasChildren) t.w -= 10;
  if (!ActiveFontManager) return false;
  const char* name = node->GetName();
  // A name too wide for its box is cut off by shrinking the viewport to the box. Queued sprites
  // and text are flushed before the change so they are not cut, and again before the viewport is
  // restored so the name is.
  if (static_cast<float>(ActiveFontManager->GetTextWidth(font, name, 1)) > t.w && IRS) {
    if (WidgetSprites) WidgetSprites->Flush(true);
    ActiveFontManager->Flush(font);
    const Rct kept = IRS->GetViewport();
    IRS->SetViewport(&t, 0, 1, true);
    ActiveFontManager->DrawString(font, name, Vector3D(t.x, t.y, 0), TextColor, 1);
    if (WidgetSprites) WidgetSprites->Flush(true);
    ActiveFontManager->Flush(font);
    IRS->SetViewport(&kept, 0, 1, true);
  } else {
    ActiveFontManager->DrawString(font, name, Vector3D(t.x, t.y, 0), TextColor, 1);
  }
  return false;
}

bool NodeTree::Move(float dx, float dy) {
  // Bit 2 is the middle button, the one MainFrame::OnMButtonUp clears. Dragging with it pans the
  // whole tree by shifting the root.
  if (DragButtons & 2u) {
    RootX = static_cast<int32_t>(static_cast<float>(RootX) + dx);
    RootY = static_cast<int32_t>(static_cast<float>(RootY) + dy);
  }
  return false;
}

bool NodeTree::OnLButtonDown(int x, int y) {
  IReflected* node = NodeAt(x, y);
  if (!node) return false;
  // A click on the selected node folds or unfolds its children; a click on another node selects it
  // and shows its children.
  if (node == GetSelectedNode()) {
    Collapsed = !Collapsed;
  } else {
    SelectNode(node);
    Collapsed = false;
  }
  return false;
}

bool NodeTree::OnKeyDown(int key, int) {
  if (key != kDeleteKey || !Editable) return false;
  IReflected* selected = GetSelectedNode();
  if (!selected || selected == Root) return false;
  // The parent is fetched before the removal, as the node may be gone afterwards. Selecting it
  // then replaces a path that still led to the removed child. True is returned only after a
  // removal, so in other cases MainFrame offers the key to the rest of the tree.
  IReflected* parent = selected->GetParent();
  if (!parent || !RemoveChildObject(parent, selected)) return false;
  SelectNode(parent);
  return true;
}

bool NodeTree::BeginDrag(int x, int y) {
  IReflected* node = NodeAt(x, y);
  Dragged = (node && !(DragLeafsOnly && node->GetNChildren() > 0)) ? node : nullptr;
  return Dragged != nullptr;
}

IReflected* NodeTree::TakeDragged() {
  IReflected* node = Dragged;
  Dragged = nullptr;
  // Drops any move left over from an earlier drag that never reached a tree. The record is shared
  // by all NodeTree objects, so a node taken from one tree can be dropped on another.
  g_pendingMove = PendingMove{};
  if (node && IsVisible() && !DragCopy) g_pendingMove = PendingMove{node, node->GetParent()};
  return node;
}

void NodeTree::Drop(int x, int y, IReflected* object) {
  const PendingMove move = g_pendingMove;
  // Cleared before the checks below, so a refused drop leaves the node where it was and no stale
  // move behind.
  if (move.node == object) g_pendingMove = PendingMove{};
  if (!IsVisible() || !object || !AcceptOnDrop || !Editable) return;
  IReflected* target = NodeAt(x, y);
  // With a hidden root there is no box to aim at, so a drop on empty space goes to the root,
  // unless the payload is this widget itself.
  if (!target && !VisibleRoot && object != static_cast<IReflected*>(this)) target = Root;
  if (!target || target == object) return;
  IReflected* clone = object->Clone();
  if (!clone) return;
  if (!target->AddChild(clone)) {
    delete clone;  // the caller owns a clone nobody took
    return;
  }
  // The moved node leaves its parent only now that its clone has a place.
  if (move.node == object) RemoveChildObject(move.parent, object);
  // Must follow the removal, which can shift the indices. If the first of three children is
  // dropped on its own parent and the clone is appended at index 3, it ends up at index 2.
  SelectNode(clone);
  Collapsed = false;
}
