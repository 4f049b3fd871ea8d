// MainFrame: the top widget. It is the input root (the render window's messages arrive at it), offers keys
// to the focus holder before the tree, records the cursor for widgets being moved, receives the drops of
// right-button drags, and clears the screen before the tree is drawn. One instance, made on first use.
#pragma once
#include "widgets/Window.h"

class MainFrame : public FrameWindow {
 public:
  // Aligned to the viewport and kept aligned, not draggable: flags 0x58E.
  MainFrame();
  const char* GetClassName() const override { return "MainFrame"; }
  // Clears target and depth with GuiBackgroundColor, selects no shader and hands the viewport to the
  // current camera.
  void Render() override;
  bool OnMouseMove(int x, int y, int state) override;
  bool OnLButtonUp(int x, int y) override;
  bool OnMButtonUp(int x, int y) override;
  bool OnRButtonUp(int x, int y) override;
  // Every widget under the screen point but the main frame gets the drop, outer widgets first, each in its
  // own coordinates.
  void Drop(int x, int y, IReflected* payload) override;
  // The focus holder is offered the key first (with its subtree and signal), then the tree.
  bool key_down(int key, int flags) override;
  bool char_(int ch, int flags) override;
  bool key_up(int key, int flags) override;

  // The first widget in pre-order (the frame itself first) whose screen rectangle holds the point.
  Widget* WidgetAt(int x, int y);
};

MainFrame* GetMainFrame();

// Called when the main frame is drawn for the first time, before InitTree: the editor shell appends itself
// here when it is linked into the program. Null: nothing is attached.
extern void (*MainFrameFirstDrawHook)(MainFrame* frame);

// Draws the widget tree from the main frame (the first call attaches the editor shell and initialises the
// tree). Called by the render system at the end of a frame.
void DrawMainFrame();
// Makes the next DrawMainFrame a first call again (tests).
void ResetMainFrameFirstDraw();
