// The UV-mapping tool: work-mode keys, the click on seeds and edges with its undo record 'CLMS', the
// commands, and the stored marks file.
#include <gtest/gtest.h>

#include "model/PolyMesh.h"
#include "tool_framework/PenState.h"
#include "tools/UndoFixtures.h"
#include "uv_tool/UvFixtures.h"
#include "uv_tool/UvToolServices.h"
#include "uv_tool/UvMapTool.h"

namespace {

// Drives the one global UV_map_Tool as a user would. Load builds a mesh into the global model and
// activates the tool, a Hover method fakes the mouse by writing the mapper's pick record, and
// Click or a command then acts on it. Results are read from the tool's mapper and from
// UndoCounter. Tool, model, work mode, edge width and symmetry mask outlive a test, so SetUp
// resets them all and a test must call Load before it hovers.
class UvMapTool : public undo_test::UndoStoreFixture {
 protected:
  void SetUp() override {
    UndoStoreFixture::SetUp();
    // As the program's wiring: the undo store makes this library's records when it reads them back.
    InstallUvToolServices();
    // The tests compare UndoCounter with absolute numbers, so records left by an earlier test have
    // to go.
    ClearUndo();
    tool.Mapper.Clear();
    GetPolyMesh().Clear(false);
    UV_map_Tool::UV_WorkMode = 1;
    UV_map_Tool::EdgesWidth = 0;
    SymmetryMask = 0;
  }
  void TearDown() override {
    tool.Mapper.Clear();
    tool.Deactivate();
    GetPolyMesh().Clear(false);
    UndoStoreFixture::TearDown();
  }
  void Load(comms::cMesh* mesh) {
    model_test::Build(GetPolyMesh(), mesh);
    tool.Activate();
  }
  // Starts from a fresh pick and empties the loop preview, so that an edge from an earlier hover
  // cannot be taken for the thing clicked. The work mode stays at 1 for seeds and edges alike; the
  // pick alone tells them apart.
  void HoverPolygon(int32_t p) {
    tool.Mapper.PickRecord = UvPick();
    tool.Mapper.PickRecord.Polygon = p;
    tool.Mapper.LoopPreview.NValues = 0;
  }
  // Expects a < b, the order in which seams are keyed. CollectLoop fills the preview with the
  // edges a click will mark; 0 steps leave just (a, b).
  void HoverEdge(int32_t a, int32_t b, int32_t steps) {
    tool.Mapper.PickRecord = UvPick();
    tool.Mapper.PickRecord.EdgeLow = a;
    tool.Mapper.PickRecord.EdgeHigh = b;
    tool.Mapper.LoopPreview.NValues = 0;
    tool.Mapper.CollectLoop(a, b, tool.Mapper.LoopPreview, steps);
  }
  UV_map_Tool& tool = UV_map_Tool::Instance;
};

TEST_F(UvMapTool, FunctionKeysSetTheWorkModeAndF4ReachesTheUnlistedOne) {
  const struct {
    int key, mode;
    const char* hint;
  } cases[] = {{112, 0, "MARK_CLUSTERS_HINT"},
               {113, 1, "MARK_EDGES_HINT"},
               {114, 2, "MARK_LOOPS_HINT"},
               {115, 3, "UVMAP_TOOL_WORK_HINT"}};
  for (const auto& c : cases) {
    EXPECT_TRUE(tool.OnKey(c.key));
    EXPECT_EQ(UV_map_Tool::UV_WorkMode, c.mode);
    EXPECT_STREQ(tool.GetWorkHintKey(), c.hint);
  }
  // 116 is F5, which the tool does not take: the mode stays at 3 from the last case.
  EXPECT_FALSE(tool.OnKey(116));
  EXPECT_EQ(UV_map_Tool::UV_WorkMode, 3);
}

TEST_F(UvMapTool, ClickingASeedAgainRemovesItAndTheRestAreRenumbered) {
  Load(model_test::MakeSheet(3, 1));
  HoverPolygon(2);
  ASSERT_TRUE(tool.Click(false));
  HoverPolygon(0);
  ASSERT_TRUE(tool.Click(false));
  ASSERT_EQ(tool.Mapper.UserSeeds, 2);
  // Seeds are kept in the order of the clicks, not of the polygons: polygon 2 came first and has
  // id 1.
  EXPECT_EQ(tool.Mapper.Clusters[0].Seed, 2);
  EXPECT_EQ(tool.Mapper.Clusters[0].Id, 1);
  HoverPolygon(2);
  ASSERT_TRUE(tool.Click(false));
  ASSERT_EQ(tool.Mapper.UserSeeds, 1);
  // Removing the first entry moves polygon 0's seed up from id 2 to id 1. With no seams on the
  // sheet, it then covers all three quads.
  EXPECT_EQ(tool.Mapper.Clusters[0].Seed, 0);
  EXPECT_EQ(tool.Mapper.Clusters[0].Id, 1);
  EXPECT_EQ(uv_test::ClusterIds(tool.Mapper), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(UndoCounter, 3);  // one 'CLMS' record per click
}

TEST_F(UvMapTool, EdgesWidthZeroMarksExactlyTheHoveredEdgeAndCtrlRemovesIt) {
  Load(model_test::MakeSheet(3, 1));  // vertices 0..3 below, 4..7 above
  HoverEdge(1, 5, UV_map_Tool::EdgesWidth);
  ASSERT_TRUE(tool.Click(false));
  EXPECT_EQ(uv_test::SeamSet(tool.Mapper), (std::set<std::pair<int, int>>{{1, 5}}));
  HoverEdge(1, 5, 0);
  ASSERT_TRUE(tool.Click(true));
  EXPECT_TRUE(uv_test::SeamSet(tool.Mapper).empty());
  EXPECT_EQ(UndoCounter, 2);
}

TEST_F(UvMapTool, CtrlClickOnEdgesThatAreNoSeamsStillRecordsUndo) {
  Load(model_test::MakeSheet(3, 1));
  HoverEdge(1, 5, 0);
  EXPECT_TRUE(tool.Click(true));
  EXPECT_TRUE(uv_test::SeamSet(tool.Mapper).empty());
  // The record is written although the seam set was empty before and after, so the count rises for
  // each accepted click, not for each change.
  EXPECT_EQ(UndoCounter, 1);
}

TEST_F(UvMapTool, AClickOnNothingChangesNothing) {
  Load(model_test::MakeSheet(3, 1));
  tool.Mapper.PickRecord = UvPick();
  tool.Mapper.LoopPreview.NValues = 0;
  EXPECT_FALSE(tool.Click(false));
  EXPECT_EQ(UndoCounter, 0);
}

TEST_F(UvMapTool, AutoEdgesIsUndoneToTheUsersSeedsAndSeams) {
  Load(model_test::MakeCube());
  HoverPolygon(3);
  ASSERT_TRUE(tool.Click(false));
  HoverEdge(0, 1, 0);
  ASSERT_TRUE(tool.Click(false));
  const auto seams = uv_test::SeamSet(tool.Mapper);
  const auto ids = uv_test::ClusterIds(tool.Mapper);
  AutoEdgesCommand(&tool);
  EXPECT_EQ(tool.Mapper.UserSeeds, 0);
  EXPECT_EQ(tool.Mapper.Clusters.GetAmount(), 6);
  // Takes back the command's record only; the two clicks before it stay in force.
  PopUndo();
  EXPECT_EQ(tool.Mapper.UserSeeds, 1);
  EXPECT_EQ(tool.Mapper.Clusters[0].Seed, 3);
  EXPECT_EQ(uv_test::SeamSet(tool.Mapper), seams);
  EXPECT_EQ(uv_test::ClusterIds(tool.Mapper), ids);
}

TEST_F(UvMapTool, ClearCommandsRecordUndoAndRecluster) {
  Load(model_test::MakeSheet(3, 1));
  HoverPolygon(1);
  tool.Click(false);
  HoverEdge(1, 5, 0);
  tool.Click(false);
  ClearEdgesCommand(&tool);
  EXPECT_TRUE(uv_test::SeamSet(tool.Mapper).empty());
  ClearClustersCommand(&tool);
  EXPECT_EQ(tool.Mapper.UserSeeds, 0);
  ASSERT_EQ(tool.Mapper.Clusters.GetAmount(), 1);  // one automatic cluster over the sheet
  EXPECT_EQ(tool.Mapper.Clusters[0].Seed, 0);
  // Two clicks and two clear commands, one record each.
  EXPECT_EQ(UndoCounter, 4);
}

TEST_F(UvMapTool, StoredFileIsTheMarksRecordWithoutTheUndoTag) {
  Load(model_test::MakeSheet(3, 1));
  HoverEdge(1, 5, 0);
  tool.Click(false);
  tool.SaveData("marks.uv");
  const std::string bytes = testing_support::ReadWholeFile("marks.uv");
  // 'CLMS', 0 seeds, 2 automatic clusters (seed 0, id 1; seed 1, id 2) on the two sides of the seam,
  // block of 16 bytes, 1 seam (1, 5, 1).
  const uint8_t want[] = {'S', 'M', 'L', 'C', 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                          2,   0,   0,   0,   16, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0};
  // 48 bytes in all. The block's 16 are the seam count (4) and one seam of three 32-bit numbers
  // (12). The length is passed because the data holds zero bytes, at which a plain C string would
  // end.
  EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(want), sizeof want));
  ClearEdgesCommand(&tool);
  const int32_t before = UndoCounter;
  EXPECT_TRUE(tool.LoadData("marks.uv"));
  // Loading replaces the marks, so it records undo like any other edit.
  EXPECT_EQ(UndoCounter, before + 1);
  EXPECT_EQ(uv_test::SeamSet(tool.Mapper), (std::set<std::pair<int, int>>{{1, 5}}));
  EXPECT_FALSE(tool.LoadData("missing.uv"));
}

TEST_F(UvMapTool, UnwrapCommandStoresCoordinatesForEveryPolygon) {
  Load(model_test::MakeCube());
  AutoEdgesCommand(&tool);
  UnwrapCommand(&tool);
  // The cube has 8 vertices, but each lies on three sides and gets a record per island: 8 x 3 =
  // 24.
  EXPECT_EQ(tool.Mapper.UVs.GetAmount(), 24);  // six islands of four corners
}

}  // namespace
