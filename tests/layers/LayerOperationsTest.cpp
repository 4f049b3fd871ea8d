// Whole-layer operations on the 2 x 2 sheet (base layer 0 and layer 1) in the global painted model with the
// undo store under a scratch root: duplicate, order, the merges, fill and clears, and the one undo that
// takes back each rewrite and the delete.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "layers/LayerFixtures.h"
#include "layers/LayerOperations.h"
#include "model/LayerDisplacements.h"
#include "model/PenStrokeState.h"
#include "tool_framework/PenTexels.h"
#include "tool_framework/PenState.h"
#include "tools/UndoFixtures.h"

using namespace layers_test;

namespace {

// One texel of one record, flattened with its face and layer ID, so that comparing two vectors
// also catches paint that moved to another face or layer. The floats are compared exactly, so the
// smallest drift in weight or depth counts as a change.
struct TexelState {
  int32_t face, layer;
  float dx, dy, dz;
  uint32_t colour;
  float weight;
  bool operator==(const TexelState& o) const {
    return face == o.face && layer == o.layer && dx == o.dx && dy == o.dy && dz == o.dz && colour == o.colour &&
           weight == o.weight;
  }
};

// Holds just these settings of a layer. Lock, emboss, contrast and brightness are left out, so a
// change to one of those does not make two snapshots differ.
struct LayerState {
  std::string name;
  int32_t id;
  bool visible;
  int32_t op;
  float depth, opacity;
  bool operator==(const LayerState& o) const {
    return name == o.name && id == o.id && visible == o.visible && op == o.op && depth == o.depth &&
           opacity == o.opacity;
  }
};

// What a user can see of the layers: the list, every face's stack with its texels, the composed colours,
// and the composed surface (every sample's position and normal: the relief the drawing shades).
struct Snapshot {
  std::vector<LayerState> layers;
  std::vector<TexelState> texels;
  std::vector<uint32_t> composed;
  std::vector<float> surface;
  // The surface is left out of the comparison: it holds computed floats, and the undo test
  // compares it separately with a tolerance.
  bool operator==(const Snapshot& o) const {
    return layers == o.layers && texels == o.texels && composed == o.composed;
  }
};

// Values are copied out, so a snapshot outlives any later change of the model. Layers go in list
// order and texels by face, then in the face's stacking order, so a pure reordering gives an
// unequal snapshot even when every texel keeps its value.
Snapshot Take(PolyMesh& m) {
  Snapshot s;
  for (int32_t j = 0; j < m.Layers.GetAmount(); ++j) {
    const OneLayerInfo& L = *m.Layers.Values[j];
    s.layers.push_back({L.Name.c_str(), L.LayerID, L.Visible, L.ColorOp, L.DepthTransparency, L.ColorTransparency});
  }
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    FaceRecord& r = m.FaceRecords[f];
    const int32_t n = r.GridW * r.GridH;
    for (int32_t k = 0; k < r.Layers.GetAmount(); ++k) {
      // A record with no coverage and no depth anywhere holds no paint: it counts as no record (the backup
      // of a fill makes one on every face, and its undo leaves it empty).
      bool empty = true;
      for (int32_t i = 0; i < n; ++i) {
        const LayerTexel& t = r.Layers[k].Texels[i];
        const Vector3D& d = DisplacementAt(r, r.Layers[k], i);
        empty &= t.Weight == 0 && d.x == 0 && d.y == 0 && d.z == 0;
      }
      // The base record is kept even when blank, so losing it would still show.
      if (empty && r.Layers[k].LayerID != 0) continue;
      for (int32_t i = 0; i < n; ++i) {
        const LayerTexel& t = r.Layers[k].Texels[i];
        const Vector3D& d = DisplacementAt(r, r.Layers[k], i);
        s.texels.push_back({f, r.Layers[k].LayerID, d.x, d.y, d.z, t.Color, t.Weight});
      }
    }
    for (int32_t i = 0; i < n; ++i) {
      s.composed.push_back(r.Samples[i].Color);
      // Six floats a sample, position before normal; two snapshots can be compared index by index
      // only when their sizes agree.
      for (const Vector3D& v : {r.Samples[i].Pos, r.Samples[i].Normal}) s.surface.insert(s.surface.end(), {v.x, v.y, v.z});
    }
  }
  return s;
}

std::vector<int32_t> ListIds(PolyMesh& m) {
  std::vector<int32_t> ids;
  for (int32_t j = 0; j < m.Layers.GetAmount(); ++j) ids.push_back(m.Layers.Values[j]->LayerID);
  return ids;
}

// Lists the records a face really holds, blank ones included, unlike Take. A face without paint on
// a layer usually has no record of it, so this can be shorter than ListIds.
std::vector<int32_t> StackOf(PolyMesh& m, int32_t face) {
  std::vector<int32_t> ids;
  FaceLayerList& list = m.FaceRecords[face].Layers;
  for (int32_t k = 0; k < list.GetAmount(); ++k) ids.push_back(list[k].LayerID);
  return ids;
}

int32_t Samples(PolyMesh& m, int32_t f) { return m.FaceRecords[f].GridW * m.FaceRecords[f].GridH; }

// The tests work on the one global model and on global pen settings, so whatever a test touches
// has to be put back, or it leaks into the next one.
class LayerOperations : public undo_test::UndoStoreFixture {
 protected:
  void SetUp() override {
    // The base fixture is set up first and torn down last, so the undo store is there for as long
    // as the model is being built or cleared.
    UndoStoreFixture::SetUp();
    m.Clear(true);
    BuildLayerSheet(m);
    m.FindOrAddLayer(1);
    m.CurrentLayerID = 1;
    ResetPenStrokeState();
    SurfaceLinksDirty = false;
    // Channels 1 and 3 are the two the tests switch; a test that writes another channel must have
    // it saved and restored here too.
    savedChannels[0] = PenChannels[1], savedChannels[1] = PenChannels[3];
    savedSpecular = PenSpecular;
    savedPrimary = PrimaryColor;
  }
  void TearDown() override {
    PenChannels[1] = savedChannels[0], PenChannels[3] = savedChannels[1];
    PenSpecular = savedSpecular;
    PrimaryColor = savedPrimary;
    m.ClearBackups();
    m.Clear(true);
    SurfaceLinksDirty = false;
    UndoStoreFixture::TearDown();
  }
  // Layers 1 (red, full), 2 (green on faces 0 and 1, half weight) and 3 (blue on face 0); every record
  // with a displacement of its own.
  void PaintThreeLayers() {
    // The sheet already has layers 0 and 1, and a new ID follows the highest, so these two calls
    // give 2 and 3.
    m.NewLayer(false);
    m.NewLayer(false);
    // This overload takes a face and then a layer, and writes a uniform record into that one face.
    // The overload with a bool is the operation under test. In the colours the top byte is
    // specular and the low three are red, green and blue.
    for (int32_t f = 0; f < 4; ++f) FillLayer(m, f, 1, 0x40FF0000, 1.0f, Vector3D(0, 0, 1));
    for (int32_t f = 0; f < 2; ++f) FillLayer(m, f, 2, 0x8000FF00, 0.5f, Vector3D(0, 1, 0));
    FillLayer(m, 0, 3, 0x000000FF, 1.0f);
    // Composed once the records are in, so the samples show the whole stack: face 0 ends up blue,
    // because layer 3 covers it at full weight.
    for (int32_t f = 0; f < 4; ++f) m.ComposeFaceLayers(f);
  }

  PolyMesh& m = GetPolyMesh();
  bool savedChannels[2] = {};
  float savedSpecular = 0;
  Vector4D savedPrimary;
};

TEST_F(LayerOperations, DuplicateLiesDirectlyAboveTheSourceEverywhereWithEqualTexels) {
  PaintThreeLayers();
  OneLayerInfo& src = Layer(m, 1);
  src.Name = "Skin";
  src.ColorOp = 3;
  src.ColorTransparency = 0.25f;
  // A layer that is neither the source nor the copy, so a switch to either would show.
  m.CurrentLayerID = 3;
  const int32_t undoBefore = UndoCounter;
  const int32_t id = DuplicateLayer(m, 1);
  EXPECT_EQ(id, 4);
  EXPECT_EQ(ListIds(m), (std::vector<int32_t>{0, 1, 4, 2, 3}));
  EXPECT_EQ(StackOf(m, 0), (std::vector<int32_t>{0, 1, 4, 2, 3}));
  // Face 3 has no record of layers 2 and 3, so the copy's record ends its stack.
  EXPECT_EQ(StackOf(m, 3), (std::vector<int32_t>{0, 1, 4}));
  OneLayerInfo& copy = Layer(m, 4);
  EXPECT_STREQ(copy.Name.c_str(), "Skin copy");
  EXPECT_EQ(copy.ColorOp, 3);
  EXPECT_EQ(copy.ColorTransparency, 0.25f);
  EXPECT_EQ(copy.LayerID, 4);
  EXPECT_EQ(m.CurrentLayerID, 3) << "the current layer does not change";
  EXPECT_EQ(UndoCounter, undoBefore) << "a duplicate records nothing";
  // LayerOrder is indexed by layer ID, not by list position: the copy, ID 4, must rank between IDs
  // 1 and 2.
  EXPECT_LT(m.LayerOrder.Values[1], m.LayerOrder.Values[4]);
  EXPECT_LT(m.LayerOrder.Values[4], m.LayerOrder.Values[2]);
  for (int32_t f = 0; f < 4; ++f) {
    const FaceLayerRef& ra = *m.GetFaceLayerData(f, 1, false);
    const FaceLayerRef& rb = *m.GetFaceLayerData(f, 4, false);
    const LayerTexel* a = ra.Texels;
    const LayerTexel* b = rb.Texels;
    // The copy must own its texels. With a shared buffer the comparisons below would pass
    // trivially, and painting one layer would change the other.
    ASSERT_NE(a, b);
    for (int32_t i = 0; i < Samples(m, f); ++i) {
      EXPECT_EQ(a[i].Color, b[i].Color);
      EXPECT_EQ(a[i].Weight, b[i].Weight);
      // Comparing z is enough to see the relief, as layer 1 was painted with displacement (0, 0,
      // 1).
      EXPECT_EQ(DisplacementAt(m.FaceRecords[f], ra, i).z, DisplacementAt(m.FaceRecords[f], rb, i).z);
    }
  }
}

TEST_F(LayerOperations, MovingTheTopLayerUpWritesOneRecordAndChangesNothing) {
  PaintThreeLayers();
  const Snapshot before = Take(m);
  const int32_t undoBefore = UndoCounter;
  MoveLayerUp(m, 3);
  // The record is written even though there is no layer above to swap with, so one undo step is
  // spent on a move without effect.
  EXPECT_EQ(UndoCounter, undoBefore + 1);
  EXPECT_TRUE(Take(m) == before);
  // The base layer is never moved below anything either.
  MoveLayerDown(m, 0);
  EXPECT_EQ(UndoCounter, undoBefore + 2);
  EXPECT_TRUE(Take(m) == before);
}

TEST_F(LayerOperations, MovesSwapTheListTheSlotsAndEveryFacesRecords) {
  PaintThreeLayers();
  MoveLayerUp(m, 2);
  EXPECT_EQ(ListIds(m), (std::vector<int32_t>{0, 1, 3, 2}));
  EXPECT_EQ(StackOf(m, 0), (std::vector<int32_t>{0, 1, 3, 2}));
  EXPECT_EQ(StackOf(m, 1), (std::vector<int32_t>{0, 1, 2})) << "no record of the other layer: nothing swaps";
  EXPECT_LT(m.LayerOrder.Values[3], m.LayerOrder.Values[2]);
  // Green at half weight is now over blue on face 0.
  const uint32_t c = m.FaceRecords[0].Samples[0].Color & 0xFFFFFF;
  // Half of green 255 and half of blue 255 are 127.5 each, rounded to 0x80.
  EXPECT_EQ(c, 0x008080u) << std::hex << c;
  MoveLayerDown(m, 2);
  EXPECT_EQ(ListIds(m), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(StackOf(m, 0), (std::vector<int32_t>{0, 1, 2, 3}));
  // Blue is on top again at full weight and hides the green and red beneath.
  EXPECT_EQ(m.FaceRecords[0].Samples[0].Color & 0xFFFFFF, 0x0000FFu);
}

TEST_F(LayerOperations, MergeVisibleWithOnlyTheBaseVisibleChangesNothing) {
  Layer(m, 1).Visible = false;
  // Taken after hiding layer 1, so the hidden flag belongs to the state that must survive. The -1
  // below says that there was nothing to merge.
  const Snapshot before = Take(m);
  EXPECT_EQ(MergeVisibleLayers(m), -1);
  EXPECT_TRUE(Take(m) == before);
}

TEST_F(LayerOperations, MergeVisibleFoldsTheVisibleLayersIntoTheLowestAndKeepsHiddenOnes) {
  PaintThreeLayers();
  Layer(m, 3).Visible = false;
  Layer(m, 1).ColorTransparency = 0.5f;  // reset by the merge before it applies the layer
  Layer(m, 2).DepthTransparency = 2.0f;
  // Puts a step into the history first; otherwise the zero count after the merge would prove
  // nothing.
  PushLayersUndo(m, 1);
  ASSERT_GT(UndoCounter, 0);
  // The result keeps the ID of the lowest visible layer above the base, here 1; the base layer
  // itself takes no paint from the merge.
  EXPECT_EQ(MergeVisibleLayers(m), 1);
  EXPECT_EQ(UndoCounter, 0) << "the history is discarded";
  EXPECT_TRUE(GetModelHost().IsDocumentModified()) << "the merged work is unsaved: quitting asks, the autosave keeps it";
  EXPECT_EQ(ListIds(m), (std::vector<int32_t>{0, 1, 3}));
  const OneLayerInfo& result = Layer(m, 1);
  EXPECT_EQ(result.ColorTransparency, 1.0f);
  EXPECT_TRUE(result.Visible);
  EXPECT_EQ(StackOf(m, 0), (std::vector<int32_t>{0, 1, 3}));
  // Face 0: red at full weight, then green at half: the colour halfway, coverage 1, depth z 1 and y 1 x 2.
  const LayerTexel& t = m.GetFaceLayerData(0, 1, false)->Texels[5];
  // Each byte is halfway between 0x40FF0000 and 0x8000FF00: specular (0x40 + 0x80) / 2 = 0x60, red
  // and green 127.5 rounded to 0x80, blue 0.
  EXPECT_EQ(t.Color, 0x60808000u) << std::hex << t.Color;
  EXPECT_FLOAT_EQ(t.Weight, 1.0f);
  const Vector3D& d = DisplacementAt(m.FaceRecords[0], *m.GetFaceLayerData(0, 1, false), 5);
  // Layer 2's depth setting of 2 is baked into the displacement, while its half weight does not
  // scale it: 1 x 2 = 2, not 1.
  EXPECT_FLOAT_EQ(d.y, 2.0f);
  EXPECT_FLOAT_EQ(d.z, 1.0f);
  // Face 3 held only layer 1: unchanged red.
  EXPECT_EQ(m.GetFaceLayerData(3, 1, false)->Texels[0].Color, 0x40FF0000u);
}

TEST_F(LayerOperations, MergeDownBlendsIntoTheFirstVisibleLayerBelowAndDeletesTheSource) {
  PaintThreeLayers();
  Layer(m, 2).Visible = false;
  PushLayersUndo(m, 1);
  // The returned ID is that of the layer merged into. The hidden layer 2 is passed over and stays
  // in the list.
  EXPECT_EQ(MergeLayerDown(m, 3), 1) << "layer 2 is hidden: the destination is layer 1";
  EXPECT_EQ(UndoCounter, 0);
  EXPECT_TRUE(GetModelHost().IsDocumentModified()) << "the merged work is unsaved";
  EXPECT_EQ(ListIds(m), (std::vector<int32_t>{0, 1, 2}));
  // Blue at full weight replaces the red completely.
  EXPECT_EQ(m.GetFaceLayerData(0, 1, false)->Texels[0].Color & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(m.GetFaceLayerData(1, 1, false)->Texels[0].Color, 0x40FF0000u) << "face 1 held no layer 3";
  EXPECT_EQ(m.GetFaceLayerData(0, 3, false), nullptr);
}

TEST_F(LayerOperations, MergeDownThatMergesNothingChangesNothingNotEvenTheHistory) {
  PaintThreeLayers();
  Layer(m, 2).Visible = false;
  PushLayersUndo(m, 1);
  const Snapshot before = Take(m);
  const int32_t undoBefore = UndoCounter;
  struct Case {
    int32_t id;
    const char* what;
  };
  for (const Case& c : {Case{0, "the base layer"}, Case{2, "a hidden layer"}, Case{7, "a missing layer"}}) {
    // Getting back the ID that was passed in means nothing was merged; a refused merge must also
    // leave the history alone, although a real one discards it.
    EXPECT_EQ(MergeLayerDown(m, c.id), c.id) << c.what;
    EXPECT_EQ(UndoCounter, undoBefore) << c.what;
    EXPECT_TRUE(Take(m) == before) << c.what;
  }
  // With the base hidden, layer 1 has no destination left. The visibility changes made here would
  // differ from the earlier snapshot, so only the list and the counter are checked.
  Layer(m, 0).Visible = false;
  Layer(m, 3).Visible = false;
  EXPECT_EQ(MergeLayerDown(m, 1), 1) << "no visible layer below";
  EXPECT_EQ(ListIds(m), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(UndoCounter, undoBefore);
}

TEST_F(LayerOperations, FillWithAndWithoutKeepCoverage) {
  m.NewLayer(false);
  FillLayer(m, 0, 2, 0x11223344, 0.25f);
  PrimaryColor = Vector4D(1.0f, 0.0f, 0.5f, 1.0f);  // the pen colour: blue 255, green 0, red 128
  // 0.2 x 255 = 51, the 0x33 in the top byte of the colours expected below.
  PenSpecular = 0.2f;
  // Channel 1 lets the fill write the colour bytes and channel 3 the specular byte; with only the
  // first on, the old specular 0x11 stays.
  PenChannels[1] = true, PenChannels[3] = false;
  FillLayer(m, 2, true);
  EXPECT_EQ(m.GetFaceLayerData(0, 2, false)->Texels[0].Color, 0x118000FFu) << "colour only, specular kept";
  EXPECT_EQ(m.GetFaceLayerData(0, 2, false)->Texels[0].Weight, 0.25f);
  EXPECT_EQ(m.GetFaceLayerData(1, 2, false), nullptr) << "keep coverage: unpainted faces untouched";
  PenChannels[1] = false, PenChannels[3] = true;
  FillLayer(m, 2, true);
  EXPECT_EQ(m.GetFaceLayerData(0, 2, false)->Texels[0].Color, 0x338000FFu) << "specular only";
  PenChannels[1] = true, PenChannels[3] = true;
  // Without keep coverage, faces 1 to 3 get a record they did not have, and the weight goes from
  // 0.25 to 1.
  FillLayer(m, 2, false);
  for (int32_t f = 0; f < 4; ++f) {
    const FaceLayerRef* r = m.GetFaceLayerData(f, 2, false);
    ASSERT_NE(r, nullptr) << f;
    EXPECT_EQ(r->Texels[3].Color, 0x338000FFu);
    EXPECT_EQ(r->Texels[3].Weight, 1.0f);
    EXPECT_EQ(m.FaceRecords[f].Samples[3].Color & 0xFFFFFF, 0x8000FFu);
  }
  EXPECT_EQ(m.CurrentLayerID, 2) << "a rewrite makes its layer current";
}

TEST_F(LayerOperations, ClearedCoverageVanishesKeepsColoursAndFillRecoloursIt) {
  PaintThreeLayers();
  ClearLayerCoverage(m, 3);
  EXPECT_EQ(m.GetFaceLayerData(0, 3, false)->Texels[0].Color, 0x000000FFu);
  // With blue at weight 0, layer 2's half green over red shows again: 127.5 each, rounded to 0x80.
  EXPECT_EQ(m.FaceRecords[0].Samples[0].Color & 0xFFFFFF, 0x808000u) << "green half over red";
  PenChannels[1] = true, PenChannels[3] = false;
  FillLayer(m, 3, true);
  EXPECT_EQ(m.GetFaceLayerData(0, 3, false)->Texels[0].Color, 0x00FFFFFFu) << "white without a pen colour";
  // Keeping coverage recolours texels of weight 0 as well but leaves them at 0, so the new colour
  // stays invisible until coverage is painted.
  EXPECT_EQ(m.GetFaceLayerData(0, 3, false)->Texels[0].Weight, 0.0f);
}

TEST_F(LayerOperations, PerTexelRewrites) {
  struct Case {
    const char* name;
    std::function<void()> run;
    uint32_t colour;
    float weight, depth;
  };
  // From 0x80102030: the specular taken from the colour is 0x20, the mean of 0x10, 0x20 and 0x30;
  // inverting takes each byte from 0xFF, so 0x10 becomes 0xEF and specular 0x80 becomes 0x7F.
  const std::vector<Case> cases = {
      {"colour to specular", [&] { ColorToSpecular(m, 2); }, 0x20102030, 0.5f, 2},
      {"invert colour", [&] { InvertLayerColor(m, 2); }, 0x80EFDFCF, 0.5f, 2},
      {"invert specular", [&] { InvertLayerSpecular(m, 2); }, 0x7F102030, 0.5f, 2},
      {"clear depth", [&] { ClearLayerDepth(m, 2); }, 0x80102030, 0.5f, 0},
      {"clear coverage", [&] { ClearLayerCoverage(m, 2); }, 0x80102030, 0.0f, 2},
      {"clear specular", [&] { ClearLayerSpecular(m, 2); }, 0x00102030, 0.5f, 2},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh sheet, because the rewrites would otherwise pile up on the
    // same record.
    m.Clear(true);
    BuildLayerSheet(m);
    m.NewLayer(false);
    m.NewLayer(false);
    // Only face 1 gets paint, so the check at the end can tell that a rewrite made no record on
    // face 0.
    FillLayer(m, 1, 2, 0x80102030, 0.5f, Vector3D(0, 0, 2));
    c.run();
    const LayerTexel& t = m.GetFaceLayerData(1, 2, false)->Texels[7];
    EXPECT_EQ(t.Color, c.colour) << c.name << std::hex << " " << t.Color;
    EXPECT_EQ(t.Weight, c.weight) << c.name;
    EXPECT_EQ(DisplacementAt(m.FaceRecords[1], *m.GetFaceLayerData(1, 2, false), 7).z, c.depth) << c.name;
    EXPECT_EQ(m.GetFaceLayerData(0, 2, false), nullptr) << c.name << ": no record is made";
  }
}

TEST_F(LayerOperations, EveryRewriteVisibilityMoveAndTheDeleteIsUndoneByOneUndo) {
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  // The plain fill adds records on faces 2 and 3, where layer 2 had none; after its undo these may
  // remain blank, and Take skips them.
  const std::vector<Case> cases = {
      {"colour to specular", [&] { ColorToSpecular(m, 2); }},
      {"invert colour", [&] { InvertLayerColor(m, 2); }},
      {"invert specular", [&] { InvertLayerSpecular(m, 2); }},
      {"fill", [&] { FillLayer(m, 2, false); }},
      {"fill keeping coverage", [&] { FillLayer(m, 2, true); }},
      {"clear depth", [&] { ClearLayerDepth(m, 2); }},
      {"clear coverage", [&] { ClearLayerCoverage(m, 2); }},
      {"clear specular", [&] { ClearLayerSpecular(m, 2); }},
      {"hide", [&] { SetLayerVisible(m, 2, false); }},
      {"move up", [&] { MoveLayerUp(m, 2); }},
      {"move down", [&] { MoveLayerDown(m, 2); }},
      {"delete", [&] { DeleteLayer(m, 2, true); }},
      {"delete the top layer", [&] { DeleteLayer(m, 3, true); }},
  };
  PenChannels[1] = true, PenChannels[3] = true;
  for (const Case& c : cases) {
    m.Clear(true);
    // Drops the steps of the previous case, whose records belong to a model that has just been
    // cleared.
    ClearUndo();
    BuildLayerSheet(m);
    PaintThreeLayers();
    // Settings away from their defaults, so that undoing the delete has to bring back the real
    // entry and not merely a new layer with the same ID.
    Layer(m, 2).ColorOp = 5;
    Layer(m, 2).Name = "Kept name";
    // The blend mode was written directly, so the samples are composed again; otherwise the first
    // snapshot would hold stale colours and differ from what the undo composes.
    RefreshLayerFaces(m, 2);
    RefreshLayerFaces(m, 1);  // layer 1 lies on every face: each face's normals follow its relief
    // An earlier step that the undo must leave in place.
    SetLayerVisible(m, 3, true);
    const int32_t records = UndoCounter;
    const Snapshot before = Take(m);
    c.run();
    // Guards the case itself: an operation without effect would pass the undo checks for free.
    EXPECT_FALSE(Take(m) == before) << c.name << " changed nothing";
    UndoLastStep();
    const Snapshot after = Take(m);
    EXPECT_TRUE(after.layers == before.layers) << c.name << ": the layer list";
    EXPECT_TRUE(after.texels == before.texels) << c.name << ": the texels";
    EXPECT_TRUE(after.composed == before.composed) << c.name << ": the composed colours";
    // Stops here on unequal sizes, since the loop below reads both by the same index.
    ASSERT_EQ(after.surface.size(), before.surface.size()) << c.name;
    float apart = 0;
    for (size_t i = 0; i < after.surface.size(); ++i) apart = std::max(apart, std::fabs(after.surface[i] - before.surface[i]));
    EXPECT_LE(apart, 1e-5f) << c.name << ": the composed surface (positions and normals)";

    // Exactly the operation's own record is used up; the earlier visibility step is still there to
    // undo.
    EXPECT_EQ(UndoCounter, records) << c.name;
  }
}

// Once the highest ID is taken a new layer gets a free one, perhaps that of a layer deleted a moment ago
// whose undo record still names it. Undoing that delete must not pour the deleted layer's list entry and
// texels into the new layer (here a copy of layer 1): the history older than the new ID is given up, and
// the work stays unsaved.
TEST_F(LayerOperations, AnIdGivenAgainIsNeverChangedByAnOlderUndoRecord) {
  PaintThreeLayers();
  // With the highest allowed ID taken, a new layer can no longer be numbered above it and falls
  // back to the lowest free one.
  m.FindOrAddLayer(PolyMesh::kMaxLayerId);
  // Set before the delete, so the last check shows that giving up the history does not also mark
  // the document as saved.
  GetModelHost().SetDocumentModified(true);
  DeleteLayer(m, 2, true);
  ASSERT_EQ(DuplicateLayer(m, 1), 2) << "the deleted layer's ID is the lowest free one";
  const Snapshot copied = Take(m);
  UndoLastStep();
  EXPECT_TRUE(Take(m) == copied) << "the copy is left as it is";
  EXPECT_EQ(std::string(Layer(m, 2).Name.c_str()), std::string(Layer(m, 1).Name.c_str()) + " copy");
  // Layer 1 lies on all four faces, so the copy must have an intact red record on each.
  for (int32_t f = 0; f < 4; ++f)
    EXPECT_EQ(m.GetFaceLayerData(f, 2, false)->Texels[0].Color, 0x40FF0000u) << "face " << f;
  EXPECT_TRUE(GetModelHost().IsDocumentModified()) << "quitting still asks, the autosave still keeps it";
}

TEST_F(LayerOperations, DeleteWithoutUndoRemovesTheLayerAndItsRecordsOnly) {
  PaintThreeLayers();
  // The deleted layer is the current one on purpose: the delete leaves CurrentLayerID naming a
  // layer that is no longer in the list, and the caller must choose another.
  m.CurrentLayerID = 2;
  DeleteLayer(m, 2, false);
  EXPECT_EQ(ListIds(m), (std::vector<int32_t>{0, 1, 3}));
  EXPECT_EQ(StackOf(m, 0), (std::vector<int32_t>{0, 1, 3}));
  EXPECT_EQ(StackOf(m, 1), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(UndoCounter, 0);
  EXPECT_EQ(m.CurrentLayerID, 2) << "the panel selects another layer afterwards";
}

TEST_F(LayerOperations, ADamagedDeletedLayerRecordRestoresNothing) {
  PaintThreeLayers();
  DeleteLayer(m, 2, true);
  const Snapshot after = Take(m);
  // The record's body cut after its layer ID.
  MemoryBinStream cut;
  cut.WriteDWORD(kUndoTagDeletedLayer);
  // Names the layer that was just deleted, so a restore from this incomplete record would show as
  // an extra layer in the snapshot.
  cut.WriteDWORD(2);
  // Removes the intact record the delete made, so the undo below can only meet the cut one.
  ClearUndo();
  RegisterDeletedLayerUndo();
  ASSERT_TRUE(PushUndo(cut));
  UndoLastStep();
  EXPECT_TRUE(Take(m) == after);
}

}  // namespace
