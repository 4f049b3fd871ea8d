// The node tree view under input delivered through the main frame: selection and collapsing, Delete, drag
// and drop copying and moving nodes, the hidden root, and the label cut at its box.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "math/IFontManager.h"
#include "widgets/NodeTree.h"
#include "widgets/WidgetTestSupport.h"

namespace {

using namespace widget_test;

// A small hierarchy that owns its children and clones deeply.
class Item : public IReflected {
 public:
  explicit Item(std::string n) : name(std::move(n)) {}
  void Expose(PropertyMap*) override {}
  const char* GetName() const override { return name.c_str(); }
  IReflected* GetParent() const override { return parent; }
  int32_t GetNChildren() const override { return static_cast<int32_t>(children.size()); }
  IReflected* GetChild(int32_t i) const override {
    return i >= 0 && i < GetNChildren() ? children[static_cast<size_t>(i)].get() : nullptr;
  }
  bool AddChild(IReflected* child) override {
    auto* item = dynamic_cast<Item*>(child);
    // A refusal comes before anything is changed, so the child keeps its parent and still belongs
    // to the caller. On success the unique_ptr below takes ownership.
    if (!item || refuseChildren) return false;
    item->parent = this;
    children.emplace_back(item);
    return true;
  }
  IReflected* Clone() override {
    // The apostrophe lets tests tell a copy from its original: "a1" becomes "a1'". The children
    // are cloned as well, and the copy has no parent until somebody adds it.
    auto* copy = new Item(name + "'");
    for (auto& c : children) copy->AddChild(c->Clone());
    return copy;
  }
  bool RemoveChildAt(int32_t i) override {
    if (i < 0 || i >= GetNChildren()) return false;
    // Erasing destroys the child with everything below it, so raw pointers to those items, such as
    // the fixture's a, b and a1, must not be used afterwards.
    children.erase(children.begin() + i);
    return true;
  }
  // Returns the last child without looking at AddChild's answer, so the item must be accepting
  // children when this is called.
  Item* Add(const std::string& n) {
    AddChild(new Item(n));
    return children.back().get();
  }
  std::string name;
  Item* parent = nullptr;
  std::vector<std::unique_ptr<Item>> children;
  bool refuseChildren = false;
};

// Glyphs 7 pixels wide; records the strings drawn.
class FixedFont : public IFontManager {
 public:
  void NotifyControls(int, int, int, int) override {}
  int FindFont(const char*) override { return 0; }
  void Reserved() override {}
  int CreateSystemFont(const char*, int, int, bool, bool) override { return 0; }
  int CreateGridFont(const char*, int, int) override { return 0; }
  int GetTextWidth(int, const char* text, int spacing) override {
    return static_cast<int>(std::string(text).size()) * (7 + spacing);
  }
  int GetCharWidth(int, char) override { return 7; }
  int GetCharHeight(int, char) override { return 10; }
  bool DrawString(int, const char* text, const Vector3D&, uint32_t, int) override {
    Drawn.push_back(text);
    return true;
  }
  bool DrawString3D(int, const char*, const Vector3D&, uint32_t, int) override { return true; }
  bool DrawQuad(int, const Vector3D&, const Rct&, float, float, uint32_t) override { return true; }
  bool DrawRect(int, const Vector3D&, const Rct&, uint32_t) override { return true; }
  bool DrawChar(int, const Vector3D&, char, uint32_t) override { return true; }
  void Flush(int) override {}
  std::vector<std::string> Drawn;
};

class NodeTreeTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // The hierarchy is built before the tree gets its root: root holds a and b, and a holds a1.
    // These pointers only observe, since each item is owned by its parent.
    a = root.Add("a");
    b = root.Add("b");
    a1 = a->Add("a1");
    tree.SetRootPos(10, 50);
    // Linked to the main frame so that the mouse calls in Click and RightDrag reach the tree the
    // way real input does. TearDown unlinks it again, because the tree is a member of the fixture
    // and is about to be destroyed.
    GetMainFrame()->LinkChild(&tree);
    tree.SetExt(0, 0, 600, 400);
    tree.SetRoot(&root);
  }
  void TearDown() override {
    GetMainFrame()->UnlinkChild(&tree);
    WidgetTest::TearDown();
  }
  // The centre of a node's box on screen, from the layout walk.
  POINT Centre(IReflected* node) {
    // A node the walk does not visit keeps (-1, -1), which is how the tests recognise a hidden
    // node.
    POINT p{-1, -1};
    tree.WalkVisible([&](IReflected* n, const Rct& r, IReflected*, const Rct&) {
      if (n != node) return false;
      p = POINT{static_cast<LONG>(r.x + r.w / 2), static_cast<LONG>(r.y + r.h / 2)};
      return true;
    });
    return p;
  }
  void Click(IReflected* node) {
    // The position is worked out once, before the press, because the press may change the layout.
    // The node must be visible, or the click goes to (-1, -1).
    const POINT p = Centre(node);
    GetMainFrame()->mouse_lb_down(p.x, p.y);
    GetMainFrame()->mouse_lb_up(p.x, p.y);
  }
  // Both points are computed by the caller before the drag begins, so a layout change during the
  // drag cannot shift the target.
  void RightDrag(POINT from, POINT to) {
    GetMainFrame()->mouse_rb_down(from.x, from.y);
    GetMainFrame()->mouse_move(to.x, to.y, 4);
    GetMainFrame()->mouse_rb_up(to.x, to.y);
  }
  Item root{"root"};
  Item *a = nullptr, *b = nullptr, *a1 = nullptr;
  // Declared after root, so the view is destroyed while the nodes it shows still exist.
  NodeTree tree;
};

TEST_F(NodeTreeTest, ClickingTheSelectedNodeCollapsesItsColumn) {
  // The first click selects a and shows its column with a1. Further clicks on the same node toggle
  // the column, while a click on another node selects that one.
  Click(a);
  EXPECT_EQ(tree.GetSelectedNode(), a);
  EXPECT_NE(Centre(a1).x, -1);
  Click(a);
  EXPECT_TRUE(tree.Collapsed);
  EXPECT_EQ(Centre(a1).x, -1);  // a's children are hidden
  Click(a);
  EXPECT_FALSE(tree.Collapsed);
  Click(b);
  EXPECT_EQ(tree.GetSelectedNode(), b);
}

TEST_F(NodeTreeTest, RootBoxSitsAtTheScreenPositionOnce) {
  tree.SetExt(30, 20, 600, 400);
  Rct r;
  tree.GetRootRect(&r);
  // The tree's left edge plus the root position gives 30 + 10 = 40. Adding the tree's own position
  // twice would give 70.
  EXPECT_EQ(r.x, 40.0f);
  EXPECT_EQ(r.y, 68.0f);
}

TEST_F(NodeTreeTest, DeleteRemovesTheSelectedNodeButNeverTheRoot) {
  // Key 46 is Delete. The false answer tells the caller that the key was not used.
  EXPECT_FALSE(tree.key_down(46, 0));  // the root is selected: not consumed
  EXPECT_EQ(root.GetNChildren(), 2);
  Click(b);
  // The refused key leaves b selected, so once editing is allowed again the same key removes it
  // without another click. The selection then falls back to the root.
  tree.Editable = false;
  EXPECT_FALSE(tree.key_down(46, 0));
  tree.Editable = true;
  EXPECT_TRUE(tree.key_down(46, 0));
  EXPECT_EQ(root.GetNChildren(), 1);
  EXPECT_EQ(tree.GetSelectedNode(), &root);
}

TEST_F(NodeTreeTest, RightDragCopiesOrMovesOntoTheNodeUnderTheDrop) {
  // The column of a has to be open, or a1 has no box from which to start the drag.
  Click(a);
  RightDrag(Centre(a1), Centre(b));  // copy
  EXPECT_EQ(a->GetNChildren(), 1);
  ASSERT_EQ(b->GetNChildren(), 1);
  EXPECT_EQ(b->children[0]->name, "a1'");
  EXPECT_EQ(tree.GetSelectedNode(), b->children[0].get());
  tree.DragCopy = false;
  // The copy has moved the selection under b, so a is selected again to bring a1 back into view.
  // After the move b holds the copy and the moved node.
  Click(a);
  RightDrag(Centre(a1), Centre(b));  // move
  EXPECT_EQ(a->GetNChildren(), 0);
  EXPECT_EQ(b->GetNChildren(), 2);
}

TEST_F(NodeTreeTest, AFailedMoveDropKeepsTheNode) {
  tree.DragCopy = false;
  Click(a);
  b->refuseChildren = true;
  RightDrag(Centre(a1), Centre(b));
  ASSERT_EQ(a->GetNChildren(), 1);
  // The pointer is compared, not the name: the very same item must still be there, not a clone put
  // back in its place.
  EXPECT_EQ(a->children[0].get(), a1);
  // Onto itself: ignored, still there.
  RightDrag(Centre(a1), Centre(a1));
  EXPECT_EQ(a->GetNChildren(), 1);
}

TEST_F(NodeTreeTest, DropOnEmptySpaceGoesUnderAHiddenRootOnly) {
  // Inside the 600 by 400 view but away from the node boxes.
  const POINT empty{500, 350};
  RightDrag(Centre(b), empty);
  EXPECT_EQ(root.GetNChildren(), 2);  // root visible: ignored
  tree.SetVisibleRoot(false);
  RightDrag(Centre(b), empty);
  ASSERT_EQ(root.GetNChildren(), 3);
  // Dragging still copies by default, so b stays where it is and its clone is appended as the
  // third child.
  EXPECT_EQ(root.children[2]->name, "b'");
}

TEST_F(NodeTreeTest, LeavesOnlyDragging) {
  tree.DragLeafsOnly = true;
  // The node a has a child and is refused, while b has none and may be dragged.
  const POINT p = Centre(a);
  EXPECT_FALSE(tree.BeginDrag(p.x, p.y));
  const POINT q = Centre(b);
  EXPECT_TRUE(tree.BeginDrag(q.x, q.y));
  tree.TakeDragged();
}

TEST_F(NodeTreeTest, ALongLabelIsCutAtItsBox) {
  FixedFont font;
  IFontManager* previous = ActiveFontManager;
  ActiveFontManager = &font;
  // 23 glyphs of 7 pixels need 161 pixels, but the box leaves only 83 - 20 - 8 = 55 for text.
  // "root" with 28 and "a" with 7 fit.
  b->name = "a rather long node name";
  rs.Viewports.clear();
  tree.Render();
  // The font is a local, so the previous manager is put back straight after drawing and before any
  // check.
  ActiveFontManager = previous;
  // One clip viewport for b's label (the only one too wide), then the kept viewport put back.
  const POINT c = Centre(b);
  int clips = 0;
  for (const Rct& v : rs.Viewports) {
    // The width tells the clip, 55 wide, from the view's own much wider viewport, which is set
    // again afterwards.
    if (v.w < 100) {
      ++clips;
      // Half the box width, 41.5, leads from the centre back to the left edge. The tolerance of 1
      // allows for Centre cutting to whole pixels.
      EXPECT_NEAR(v.x, static_cast<float>(c.x) - 41.5f + 28, 1.0f);  // box x + height + 8
      EXPECT_EQ(v.w, 83.0f - 20 - 8);
    }
  }
  EXPECT_EQ(clips, 1);
  EXPECT_NE(std::find(font.Drawn.begin(), font.Drawn.end(), "a"), font.Drawn.end());
}

TEST_F(NodeTreeTest, DeepHierarchiesStopAtTheViewsDepth) {
  Item* n = a1;
  // Each new item goes under the previous one, so n ends as the deepest of a single chain that is
  // longer than the view can follow.
  for (int i = 0; i < NodeTree::kMaxDepth + 10; ++i) n = n->Add("d" + std::to_string(i));
  tree.SelectNode(n);
  EXPECT_EQ(tree.PathLength, 0);  // too deep: the root stays selected
  tree.SelectNode(a1);
  // Two steps lead from the root to a1, by way of a. The root itself counts as length 0.
  EXPECT_EQ(tree.PathLength, 2);
}

}  // namespace
