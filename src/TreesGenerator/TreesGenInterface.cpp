/*
 * Turns a tree's branch levels into an editable widget column and button presses into calls on the
 * tree. The tab list is given the address of SelectedTab, and UpdateTab compares that field with
 * ShownTab to decide when to rebuild. A tab number is resolved to a level by TabLevel, and
 * CurrentBranch carries that level to the property panel. CreateInterface has to run before
 * CreateParamsPanel, which hangs its panel on the root widget.
 */
#include "TreesGenerator/TreesGenInterface.h"

#include <cmath>

#include "TreesGenerator/TreeDrawing.h"
#include "simple_widgets/SimpleWidgets.h"
#include "simple_widgets/TextMenu.h"
#include "simple_widgets/TextWidget.h"
#include "ui/PropertyPanel.h"

TreesGenInterface TreesGenUI;

namespace {

struct CommandRow {
  const char* text;
  bool (TreesGenInterface::*handler)();
};
// The order here is the order on screen. Six rows put the tab list at y 5 + 6 * 18 = 113, ending
// at 129 inside the panel's 136; a seventh row would move it to 131 .. 147, so CommandPanelHeight
// would have to grow with it.
constexpr CommandRow kCommands[] = {
    {"Reset", &TreesGenInterface::OnReset},
    {"SaveParamsToXML", &TreesGenInterface::OnSaveParams},
    {"LoadParamsFromXML", &TreesGenInterface::OnLoadParams},
    {"AutoSaveToC2M", &TreesGenInterface::OnAutoSaveC2M},
    {"AutoSaveToOBJ", &TreesGenInterface::OnAutoSaveOBJ},
    {"GenerateRandom", &TreesGenInterface::OnGenerateRandom},
};
constexpr float kRowTop = 5, kRowHeight = 16, kRowStep = 18, kRowLeft = 10;

// Only the upper bound is checked, so i must not be negative.
OneTreeBranch* Element(ClonesArray<OneTreeBranch>& list, int32_t i) {
  return i < list.GetAmount() ? list[i] : nullptr;
}

}  // namespace

// Matters when the view is smaller than the panels: a view 100 high gives the parameter panel y
// 136 and height -36, which becomes y 100 and height 36.
Rct NormalizedRect(float x, float y, float w, float h) {
  if (w < 0) x += w, w = -w;
  if (h < 0) y += h, h = -h;
  return Rct(x, y, w, h);
}

// Element 0 of each list leads one level deeper, while the roots are element 1 of the main branch.
// Tab 4 thus reads SubBranches[0] three times: once for tab 2, then in the loop for t = 3 and t =
// 4.
OneTreeBranch* TabLevel(WholeTree& tree, int32_t tab) {
  OneTreeBranch* main = tree.MainBranch();
  if (!main || tab < 0 || tab > 5) return nullptr;
  if (tab == 0) return main;
  if (tab == 1) return Element(main->SubBranches, 1);
  OneTreeBranch* level = Element(main->SubBranches, 0);
  for (int32_t t = 3; t <= tab && level; ++t) level = Element(level->SubBranches, 0);
  return level;
}

// An item's index is its tab number, so the order must match TabLevel. The loop stops at the first
// absent level, so at most one "<new>" appears and six slots are enough.
int32_t TabItems(WholeTree& tree, const char* items[6]) {
  static const char* const kLevels[] = {"Branches_Level_2", "Branches_Level_3", "Branches_Level_4"};
  int32_t n = 0;
  items[n++] = "MainBranch";
  items[n++] = "Roots";
  items[n++] = "Branches_Level_1";
  for (int32_t tab = 3; tab <= 5; ++tab) {
    if (!TabLevel(tree, tab)) {
      items[n++] = "<new>";
      break;
    }
    items[n++] = kLevels[tab - 3];
  }
  return n;
}

// The panels and the tab list hang below the root, so their pointers are cleared with it; LayOut
// tests the panel pointers for null.
void DestroyTreeInterface() {
  if (TreesGenUI.RootWidget) TreesGenUI.RootWidget->Destroy();
  TreesGenUI.RootWidget = nullptr;
  TreesGenUI.ParamsPanel = nullptr;
  TreesGenUI.CommandPanel = nullptr;
  TreesGenUI.TabList = nullptr;
}

void TreesGenInterface::CreateInterface() {
  // The first frame of the mode supplies its own root; after DestroyTreeInterface a new one is
  // made here.
  if (!RootWidget) {
    RootWidget = new BaseWidget;
    RootWidget->Rect = Viewport;
    AddActiveWidget(RootWidget);
  }
  CommandPanel = new FrameWidget;
  CommandPanel->Rect = NormalizedRect(Viewport.w - float(PanelWidth), 0, float(PanelWidth), float(CommandPanelHeight));
  RootWidget->AddSubWidget(CommandPanel);
  const float width = float(PanelWidth - 20);
  float y = kRowTop;
  for (const CommandRow& row : kCommands) {
    auto* button = new FrameWidget;
    button->Rect = NormalizedRect(kRowLeft, y, width, kRowHeight);
    button->Text = row.text;
    button->Align = 1;
    button->HoverColor = 0xFFAAAAAA;
    button->AddCallback(514, new wpcallback<TreesGenInterface>(this, row.handler));
    CommandPanel->AddSubWidget(button);
    y += kRowStep;
  }
  TabList = new ComboBox;
  TabList->Rect = NormalizedRect(kRowLeft, y, width, kRowHeight);
  TabList->SelectionVar = &SelectedTab;
  CommandPanel->AddSubWidget(TabList);
  const char* items[6];
  const int32_t n = TabItems(Tree, items);
  for (int32_t i = 0; i < n; ++i) TabList->AddItem(items[i], "");
  TabList->Selected = SelectedTab;
}

void TreesGenInterface::CreateParamsPanel() {
  ParamsPanel = new FrameWidget;
  ParamsPanel->Rect = NormalizedRect(Viewport.w - float(PanelWidth), float(CommandPanelHeight), float(PanelWidth),
                                     Viewport.h - float(CommandPanelHeight));
  RootWidget->AddSubWidget(ParamsPanel);
  Rct inner(8, 8, float(PanelWidth - 16), ParamsPanel->Rect.h - 16);
  // Without a current level the panel stays empty.
  if (CurrentBranch) BuildPropertyPanel(ParamsPanel, &inner, "", CurrentBranch, nullptr, 0);
}

void TreesGenInterface::LayOut() {
  if (ParamsPanel)
    ParamsPanel->Rect = NormalizedRect(Viewport.w - float(PanelWidth), float(CommandPanelHeight), float(PanelWidth),
                                       Viewport.h - float(CommandPanelHeight));
  if (CommandPanel)
    CommandPanel->Rect =
        NormalizedRect(Viewport.w - float(PanelWidth), 0, float(PanelWidth), float(CommandPanelHeight));
}

void TreesGenInterface::UpdateTab() {
  if (SelectedTab == ShownTab) return;
  if (RootWidget) {
    RootWidget->SubWidgets.DeleteElements();
    RootWidget->Callbacks.DeleteElements();
    WidgetTreeChanged = true;
  }
  ShownTab = SelectedTab;
  // Picking "<new>" lands here: for tab 3 the parent is the level of tab 2, and the appended level
  // lets TabLevel below find tab 3. The parent's list is tested first, so an existing level is
  // kept.
  if (ShownTab >= 3 && ShownTab <= 5) {
    OneTreeBranch* parent = TabLevel(Tree, ShownTab - 1);
    if (parent && parent->SubBranches.GetAmount() == 0) AppendLevel(parent->SubBranches);
  }
  // When the tab has no level, CurrentBranch keeps the one shown before.
  if (OneTreeBranch* level = TabLevel(Tree, ShownTab)) CurrentBranch = level;
  // Clearing RootWidget first makes CreateInterface build a new root, and its TabItems call then
  // lists a level just created.
  DestroyTreeInterface();
  CreateInterface();
  CreateParamsPanel();
}

void RetireTreeLevels(WholeTree& tree) {
  // The levels stay alive until the next retirement: the destroyed interface, whose rows point into them,
  // is deleted by the widget system after the frame.
  static WholeTree retired;
  // One retired set is held at a time, so the interface of the previous retirement must be gone
  // before the next call.
  retired.Branches.DeleteElements();
  TakeTree(tree, retired);
}

bool TreesGenInterface::OnReset() {
  // Must come first: BuildDefaultTree appends, so the list has to be empty by then.
  RetireTreeLevels(Tree);
  Tree.Reset(AsData(&Tree));
  BuildDefaultTree(Tree);
  // The old pointer leads into the retired levels. Setting both tab numbers to 0 keeps UpdateTab
  // from seeing a change of tab.
  CurrentBranch = Tree.MainBranch();
  SelectedTab = ShownTab = 0;
  DestroyTreeInterface();
  return true;
}

// The tree's commands return nothing, so the true of this handler and those below does not tell
// whether they succeeded.
bool TreesGenInterface::OnSaveParams() {
  Tree.SaveParametersToXML();
  return true;
}

bool TreesGenInterface::OnLoadParams() {
  Tree.LoadParametersFromXML();
  return true;
}

bool TreesGenInterface::OnAutoSaveC2M() {
  Tree.AutoSaveToC2M();
  return true;
}

bool TreesGenInterface::OnAutoSaveOBJ() {
  Tree.AutoSaveToObj();
  return true;
}

bool TreesGenInterface::OnGenerateRandom() {
  Tree.GenerateRandom();
  return true;
}
