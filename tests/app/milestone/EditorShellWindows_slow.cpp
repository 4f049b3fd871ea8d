// The shell's windows in the real program, reached through Escape and the shell's menu, read from the
// screen:
//  - the system explorer's tree lists Root's children with "Utilities" and "Debug" last; selecting
//    "Utilities" shows its members, and its "ArrangeTextures" button asks its question;
//  - the widget editor's tree lists the shell's nine children; selecting one shows its members;
//  - the physics editor's tree stands over the model view, which goes on drawing beneath it.
#include <gtest/gtest.h>

#include "app/milestone/EditorShellSession.h"

namespace {

using namespace milestone;

// Tree boxes: 83 x 20 from x = 60 (the root box of 40 at x = 10, 10 pixels apart), stacked without gaps
// and centred on the root box's middle, y = 402.
constexpr int kColumnX = 75, kBoxX = 100, kRootMiddle = 402, kBoxHeight = 20;
// The default scene's groups under Root before start-up's nodes.
constexpr int kDefaultSceneNodes = 4;

class EditorShellWindows : public EditorShellSession {
 protected:
  // The menu's buttons: 140 x 20 from (30, 48), one every 24 pixels.
  void Menu(int button) {
    ShowShellMenu();
    Click(100, 58 + 24 * button);
  }
  // The number of boxes in the first column of a tree: the run of pixels unlike the background at x = 75,
  // below the inspector.
  static int Boxes(const Picture& p) {
    const uint32_t background = p.At(kColumnX, p.height - 40);
    int top = -1, bottom = -1;
    for (int y = 200; y < 700; ++y)
      if (!Near(p.At(kColumnX, y), background, 8)) {
        if (top < 0) top = y;
        bottom = y;
      }
    return top < 0 ? 0 : (bottom - top + kBoxHeight / 2) / kBoxHeight;
  }
  // The screen once the tree's first column shows at least `least` boxes: the window opens a few frames
  // after the menu's click, later on a loaded machine.
  Picture TreeShot(int least) {
    Picture p;
    EXPECT_TRUE(Eventually([&] { return Boxes(p = Shot()) >= least; }, 10000ms)) << Log();
    Settle();
    return Shot();
  }
  static int BoxY(int n, int i) { return kRootMiddle - kBoxHeight * n / 2 + kBoxHeight * i + kBoxHeight / 2; }
  // The lowest row of the inspector along x, from the top of the screen down while unlike the background.
  static int InspectorBottom(const Picture& p, int x) {
    const uint32_t background = p.At(x, 300);
    int y = 0;
    while (y < 300 && !Near(p.At(x, y), background, 8)) ++y;
    return y - 1;
  }
};

TEST_F(EditorShellWindows, TheSystemExplorerListsStartUpsNodesAndReachesTheirCommands) {
  Start({"No"});
  Menu(2);
  const Picture tree = TreeShot(kDefaultSceneNodes + 1);
  const int n = Boxes(tree);
  ASSERT_GE(n, kDefaultSceneNodes + 1) << "Root's column";
  const int utilities = kDefaultSceneNodes;
  Click(kBoxX, BoxY(n, utilities));
  const Picture selected = Shot();

  // The inspector shows the node's members, the last one the command's button.
  const int bottom = InspectorBottom(selected, 300);
  ASSERT_GT(bottom, 60);
  Click(300, bottom - 5);
  ASSERT_TRUE(Eventually([&] { return Log().find("message box \"Arrange textures\" -> \"No\"") != std::string::npos; }, 5000ms))
      << ReadWholeFile(dir_ / "morvane.txt");
  EXPECT_TRUE(fs::exists(data_ / "Textures")) << "a refused question moves nothing";
  EXPECT_FALSE(fs::exists(data_ / "Textures" / "_Removed"));
  EXPECT_EQ(Quit(), 0) << Log();
}

TEST_F(EditorShellWindows, TheSystemExplorerListsTheDebugPanelAfterTheUtilities) {
  Start({});
  Menu(2);
  const Picture tree = TreeShot(kDefaultSceneNodes + 1);
  const int n = Boxes(tree);
  if (n == kDefaultSceneNodes + 1) GTEST_SKIP() << "the class Debugger is not built in: Root has no \"Debug\" node";
  ASSERT_EQ(n, kDefaultSceneNodes + 2);
  Click(kBoxX, BoxY(n, n - 1));
  Picture selected;
  EXPECT_TRUE(Eventually([&] { return InspectorBottom(selected = Shot(), 300) != InspectorBottom(tree, 300); }, 10000ms))
      << "the panel's members";
  EXPECT_EQ(Quit(), 0) << Log();
}

TEST_F(EditorShellWindows, TheWidgetEditorListsTheShellsChildrenAndInspectsTheChosenOne) {
  Start({});
  Menu(4);
  const Picture tree = TreeShot(9);
  // The seven editors, the menu and the statistics window.
  ASSERT_EQ(Boxes(tree), 9);
  const int before = InspectorBottom(tree, 512);
  Click(kBoxX, BoxY(9, 6));  // the physics editor: the window members and its six commands
  Picture chosen;
  EXPECT_TRUE(Eventually([&] { return InspectorBottom(chosen = Shot(), 512) != before; }, 10000ms));
  EXPECT_FALSE(Changed(tree, chosen, 300, 0, 730, 200).empty());
  EXPECT_EQ(Quit(), 0) << Log();
}

TEST_F(EditorShellWindows, ThePhysicsTreeStandsOverTheDrawingModelView) {
  Start({});
  MoveTo(1000, 20);
  Settle();
  const Picture model = Shot();
  Menu(6);
  MoveTo(1000, 20);
  Settle();
  const Picture physics = Shot();
  const Box changed = Changed(model, physics, 0, 0, physics.width, physics.height - 30);
  ASSERT_FALSE(changed.empty()) << "the tree's root box";
  // Only the root box at the view port's right edge differs: the model view is drawn as before.
  EXPECT_GE(changed.x0, physics.width - 60);
  EXPECT_GE(changed.y0, 370);
  EXPECT_LE(changed.y1, 430);
  EXPECT_EQ(Quit(), 0) << Log();
}

}  // namespace
