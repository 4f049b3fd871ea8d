// The layer menu's symmetry commands on a small mirror-symmetric model whose halves are paired: every
// texel that crosses over lands on the mirror image of its place, the halves that should stay do, the
// layer current before stays current; without a pairing the symmetry tool is offered instead.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app_options/OptionsShell.h"
#include "main_window/QueuedModalDialog.h"
#include "tool_framework/BasicTool.h"
#include "painting/PaintingServices.h"
#include "tools/masks/SymmFixtures.h"
#include "tools/masks/TopoSymmTool.h"
#include "tool_framework/TopoSymmetry.h"
#include "main_window/LayerSymmetry.h"

using namespace symm_test;

namespace {

using queued_dialog::Asked;
using queued_dialog::Buttons;

// A texel's content names where it was made: the half (0 red, 1 blue), the pair and the texel.
uint32_t Tag(int side, int32_t pair, int32_t texel) { return uint32_t(side) << 23 | uint32_t(pair) << 10 | uint32_t(texel); }
int SideOf(uint32_t c) { return int(c >> 23); }
int32_t PairOf(uint32_t c) { return int32_t((c >> 10) & 0x1FFF); }
int32_t TexelOf(uint32_t c) { return int32_t(c & 0x3FF); }

class LayerSymmetry : public ::testing::Test {
 protected:
  std::unique_ptr<queued_dialog::Scope> dialogs;


  void SetUp() override {
    dialogs = std::make_unique<queued_dialog::Scope>();
  }
  void TearDown() override {
    dialogs.reset();
    ResetSymmetryModelData();
    PickedPairList.NValues = 0;
    PolyMesh& m = GetPolyMesh();
    m.ClearBackups();
    m.Clear(true);
  }
  // The flat symmetric model, paired, with a new layer tagged on both halves and another new layer current.
  void BuildTagged() {
    PolyMesh& m = GetPolyMesh();
    m.Clear(true);
    BuildSymmetricModel(m, MeshOptions{.N = 4, .Samples = 4000, .Flat = true});
    PickedPairList.NValues = 0;
    PickedPairList.Add(PickedPair{PolygonAt(m, 0.5f, 0.5f), PolygonAt(m, -0.5f, 0.5f)});
    ResetSymmetryModelData();
    MatchSymmetricHalves(m);
    ASSERT_GT(RedFaceList.GetAmount(), 0);
    source = m.NewLayer(false);
    other = m.NewLayer(false);
    for (int32_t k = 0; k < RedFaceList.GetAmount(); ++k)
      for (int side = 0; side < 2; ++side) {
        const int32_t f = side ? BlueFaceList[k] : RedFaceList[k];
        LayerTexel* t = m.GetFaceLayerData(f, source, true)->Texels;
        for (int32_t i = 0; i < Count(f); ++i) {
          t[i] = LayerTexel();
          t[i].Color = Tag(side, k, i);
          t[i].Weight = 1.0f;
        }
      }
    m.CurrentLayerID = other;
  }
  int32_t source = -1, other = -1;  // the tagged layer and the current one
  static int32_t Count(int32_t f) { return GetPolyMesh().FaceRecords[f].GridW * GetPolyMesh().FaceRecords[f].GridH; }
  static Vector3D SampleAt(int32_t f, int32_t i) { return GetPolyMesh().FaceRecords[f].Samples[i].Pos; }
  static float Spacing(int32_t f) {
    // Neighbouring samples of a grid at least 2 wide.
    return (SampleAt(f, 0) - SampleAt(f, 1)).norm();
  }
  // Checks that face `face` of pair k holds in `layer` either its own texels (from == side of the face) or
  // the mirror image of its partner's (from the other side).
  static void ExpectContent(int32_t layer, int32_t k, int faceSide, int from) {
    PolyMesh& m = GetPolyMesh();
    const int32_t face = faceSide ? BlueFaceList[k] : RedFaceList[k];
    const int32_t source = from ? BlueFaceList[k] : RedFaceList[k];
    const FaceLayerRef* ref = m.GetFaceLayerData(face, layer, false);
    ASSERT_NE(ref, nullptr);
    const float tolerance = 0.25f * Spacing(face);
    for (int32_t i = 0; i < Count(face); ++i) {
      const uint32_t c = ref->Texels[i].Color;
      ASSERT_EQ(SideOf(c), from) << "face " << face << " texel " << i;
      ASSERT_EQ(PairOf(c), k);
      if (from == faceSide) {
        EXPECT_EQ(TexelOf(c), i);
        continue;
      }
      // The texel came from the partner's texel at the mirror image (x -> -x) of its own place.
      Vector3D mirrored = SampleAt(face, i);
      mirrored.x = -mirrored.x;
      EXPECT_LT((SampleAt(source, TexelOf(c)) - mirrored).norm(), tolerance) << "face " << face << " texel " << i;
    }
  }
};

TEST_F(LayerSymmetry, EachCommandMovesTheHalvesAsNamedAndKeepsTheCurrentLayer) {
  struct Case {
    LayerSymmetryOp op;
    int redFrom, blueFrom;  // which half each half's texels come from afterwards
    bool newLayer;          // the result is in a new copy; the tagged layer stays as it was
  };
  const Case cases[] = {
      {kDuplicateWithFlip, 1, 0, true},
      {kFlipLayer, 1, 0, false},
      {kCopyBlueToRed, 1, 1, false},
      {kCopyRedToBlue, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.op));
    BuildTagged();
    PolyMesh& m = GetPolyMesh();
    const int32_t layers = m.Layers.GetAmount();
    EXPECT_FALSE(RunLayerSymmetryCommand(source, c.op));
    EXPECT_EQ(m.CurrentLayerID, other);
    EXPECT_EQ(m.Layers.GetAmount(), layers + (c.newLayer ? 1 : 0));
    const int32_t result = c.newLayer ? other + 1 : source;
    for (int32_t k = 0; k < RedFaceList.GetAmount(); ++k) {
      ExpectContent(result, k, 0, c.redFrom);
      ExpectContent(result, k, 1, c.blueFrom);
      if (c.newLayer) {
        ExpectContent(source, k, 0, 0);
        ExpectContent(source, k, 1, 1);
      }
      if (HasFailure()) return;
    }
    EXPECT_TRUE(Asked.empty());
    TearDown();
  }
}

TEST_F(LayerSymmetry, WithoutAPairingTheToolIsOfferedAndNothingChanges) {
  InstallPaintingServices();
  ASSERT_EQ(FindToolByName("TopoSymmTool"), &TopoSymmTool::Instance);
  ASSERT_NE(FindToolByName("StdPen"), nullptr);
  PolyMesh& m = GetPolyMesh();
  m.Clear(true);
  BuildSymmetricModel(m, MeshOptions{.N = 3, .Samples = 2000, .Flat = true});
  ResetSymmetryModelData();
  ASSERT_EQ(RedFaceList.GetAmount(), 0);
  const int32_t layers = m.Layers.GetAmount(), current = m.CurrentLayerID;
  for (int op = 0; op < 4; ++op) {
    SCOPED_TRACE(op);
    SelectToolByName("StdPen");
    Buttons = {2};  // Cancel: the tool stays
    EXPECT_FALSE(RunLayerSymmetryCommand(0, op));
    EXPECT_NE(GetCurrentTool(), &TopoSymmTool::Instance);
    Buttons = {1};  // Ok: the symmetry tool
    EXPECT_FALSE(RunLayerSymmetryCommand(0, op));
    EXPECT_EQ(GetCurrentTool(), &TopoSymmTool::Instance);
    EXPECT_EQ(m.Layers.GetAmount(), layers);
    EXPECT_EQ(m.CurrentLayerID, current);
  }
  ASSERT_EQ(Asked.size(), 8u);
  EXPECT_EQ(Asked[0], "SETUP_TOP_SYMM|TOP_SYMM_MISS");
  DeactivateActiveTools();
}

}  // namespace
