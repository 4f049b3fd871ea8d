/*
 * Drives the generator once per frame, from set-up through change detection to drawing. The
 * file-level variables remember between frames whether set-up is done and which parameter bytes
 * were last seen, while the tree and widgets live in TreesGenUI. The tab list is followed before
 * the bytes are taken, and the tree is drawn before the widgets. A parameter edited after the
 * comparison is noticed in the next frame.
 */
#include "TreesGenerator/TreesGeneratorMode.h"

#include <cstdio>

#include "TreesGenerator/TreeDrawing.h"
#include "TreesGenerator/TreesGenInterface.h"
#include "app_shell/AppClasses.h"
#include "app_view/ModelEditor.h"
#include "engine_base/AppConfig.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "math/TextOutput.h"
#include "platform/win/File.h"
#include "simple_widgets/SimpleWidgets.h"

namespace {

constexpr const char* kLastTreeFile = "LastTree.tree.xml";
constexpr const char* kDamagedLastTreeFile = "LastTree.damaged.xml";

bool g_setUp = false;
std::string g_lastParameters;
bool g_haveLastParameters = false;
int32_t g_changes = 0;

// Reads into a separate tree, so a failed read leaves ui.Tree as it was. A missing file passes
// without a log line.
void LoadLastTree(TreesGenInterface& ui) {
  const std::string path = TreeDataPath(kLastTreeFile);
  WholeTree loaded;
  std::string error;
  if (ReadTreeFile(path.c_str(), loaded, &error)) {
    TakeTree(loaded, ui.Tree);
    Logger::Info("Tree parameters read from %s", path.c_str());
  } else if (platform::GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    // The first frame writes the file again: a damaged one is kept aside, not lost.
    const std::string kept = TreeDataPath(kDamagedLastTreeFile);
    platform::CopyFileA(path.c_str(), kept.c_str(), false);
    Logger::Warning("%s; the default tree is used and the file is kept as %s", error.c_str(), kept.c_str());
  }
}

// Serves the first frame and each later one that finds no root widget. CurrentBranch is set before
// CreateParamsPanel, which builds its rows from it.
void ShowMainBranch(TreesGenInterface& ui) {
  ui.SelectedTab = ui.ShownTab = 0;
  if (ui.Tree.Branches.GetAmount() == 0) BuildDefaultTree(ui.Tree);
  CompleteTree(ui.Tree);
  ui.CurrentBranch = ui.Tree.MainBranch();
  ui.CreateInterface();
  ui.CreateParamsPanel();
}

}  // namespace

// Three indices make a triangle and four vertices a billboard: 300 indices and 8 billboard
// vertices print as 100 and 2.
std::string TreeStatisticsLine(int32_t vertices, int32_t indices, int32_t billboardVertices) {
  char line[128];
  std::snprintf(line, sizeof line, "Verts:%d Triangles:%d Billboards:%d", int(vertices), int(indices / 3),
                int(billboardVertices / 4));
  return line;
}

int32_t TreeParameterChanges() { return g_changes; }

// TreesGenUI is not touched: with no readable file, the next set-up goes on with the tree it still
// holds.
void ResetTreesGeneratorForTests() {
  g_setUp = false;
  g_haveLastParameters = false;
  g_lastParameters.clear();
  g_changes = 0;
}

void RunTreesGenerator() {
  if (AppModeFromConfig() != 2) return;
  TreesGenInterface& ui = TreesGenUI;
  ModelEditorKeysEnabled = false;
  ui.Viewport = IRS ? IRS->GetViewport() : Rct(0, 0, 1024, 768);
  if (!g_setUp) {
    RegisterAppClasses();
    RegisterTreeClasses();
    g_setUp = true;
    ui.RootWidget = new BaseWidget;
    ui.RootWidget->Rect = ui.Viewport;
    AddActiveWidget(ui.RootWidget);
    ui.CommandPanelHeight = 136;
    ui.PanelWidth = 360;
    LoadLastTree(ui);
    ShowMainBranch(ui);
  }
  if (ui.RootWidget) ui.RootWidget->Rect = ui.Viewport;
  ui.LayOut();
  // Runs before the parameters are compared, so a level created through "<new>" is written and
  // built in this same frame.
  ui.UpdateTab();
  TreeSet = &ui.Tree;

  // The parameters' binary form, compared byte for byte with the last frame's: any edit rewrites the file
  // and rebuilds the tree once.
  std::string parameters = TreeParameterBytes(ui.Tree);
  // With no earlier bytes the first frame counts as changed, which writes the file and builds the
  // tree.
  const bool unchanged = g_haveLastParameters && parameters == g_lastParameters;
  if (!unchanged) {
    ++g_changes;
    const std::string path = TreeDataPath(kLastTreeFile);
    // The bytes are remembered below even if this write fails, so the next attempt comes with the
    // next edit.
    if (!ui.Tree.WriteToFile(path.c_str())) Logger::Warning("Could not write %s", path.c_str());
  }
  DrawTree(unchanged);
  g_lastParameters = std::move(parameters);
  g_haveLastParameters = true;

  // Comes after the comparison, so a level that CompleteTree adds here counts as a change in the
  // next frame.
  if (!ui.RootWidget) ShowMainBranch(ui);
  DrawActiveWidgets();
  if (HaveTreeMeshes()) {
    const TreeMeshes& meshes = CurrentTreeMeshes();
    SetCurrentFont(12);
    DrawTextA(0, 0, 0xFFFFFFFF, "%s",
              TreeStatisticsLine(meshes.BranchVertices(), meshes.BranchIndices(), meshes.BillboardVertices()).c_str());
    SetCurrentFont(8);
  }
}
