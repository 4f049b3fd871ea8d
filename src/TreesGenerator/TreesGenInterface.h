// The tree generator's controls: a column PanelWidth pixels wide along the right edge of the view, built from
// the simple widgets. At the top the command panel (CommandPanelHeight high): six buttons (Reset,
// SaveParamsToXML, LoadParamsFromXML, AutoSaveToC2M, AutoSaveToOBJ, GenerateRandom; rows 16 high, 2 apart,
// from y 5) and the tab list, one tab per branch level; below it the parameter panel, one row per member of
// the level chosen in the tab list (BuildPropertyPanel).
//
// Tabs: 0 "MainBranch", 1 "Roots", 2 "Branches_Level_1", then "Branches_Level_2" .. "Branches_Level_4" for
// the levels that exist, the list ending with "<new>" where the next level does not exist yet (picking it
// creates that level). Tree paths: see OneTreeBranch.h.
//
// The interface is rebuilt at once when the user picks another tab (UpdateTab), and on the next frame when
// RootWidget was cleared (Reset, a loaded parameter file). User-interface thread only.
#pragma once
#include <cstdint>

#include "TreesGenerator/WholeTree.h"
#include "math/Rct.h"

class BaseWidget;
class FrameWidget;
class ComboBox;

class TreesGenInterface {
 public:
  Rct Viewport{0, 0, 0, 0};
  BaseWidget* RootWidget = nullptr;
  FrameWidget* ParamsPanel = nullptr;
  FrameWidget* CommandPanel = nullptr;
  int32_t CommandPanelHeight = 136;
  int32_t PanelWidth = 360;
  int32_t SelectedTab = 0;
  int32_t ShownTab = 0;
  WholeTree Tree;
  OneTreeBranch* CurrentBranch = nullptr;
  ComboBox* TabList = nullptr;

  void CreateInterface();
  void CreateParamsPanel();
  void UpdateTab();
  // Lays both panels out along the right edge of the viewport.
  void LayOut();

  bool OnReset();
  bool OnSaveParams();
  bool OnLoadParams();
  bool OnAutoSaveC2M();
  bool OnAutoSaveOBJ();
  bool OnGenerateRandom();
};

extern TreesGenInterface TreesGenUI;

// The rectangle normalised: a negative width or height moves the origin by that amount and is made positive.
Rct NormalizedRect(float x, float y, float w, float h);
// The level a tab shows (null when it does not exist); a tab above 5 answers null.
OneTreeBranch* TabLevel(WholeTree& tree, int32_t tab);
// The items of the tab list for the tree (see the head comment).
int32_t TabItems(WholeTree& tree, const char* items[6]);
// Destroys the interface's root widget (deleted by the widget system after the frame) and clears the
// pointer, so the mode loop rebuilds the interface on the next frame.
void DestroyTreeInterface();
// Moves the tree's levels (and LOD) aside, leaving it empty; they are deleted at the next retirement, when
// the interface that showed them is gone.
void RetireTreeLevels(WholeTree& tree);
