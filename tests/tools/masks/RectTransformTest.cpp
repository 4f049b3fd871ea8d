// The rectangle transform tool: the quad mapping, picking and dragging its handles, Enter painting the
// captured content into the current layer (depth kept on the base layer, maximize against additive), a
// quad without area applying nothing; and its exchange: the stored-data file (round trip, golden bytes,
// refused files), a picture placed from the clipboard and the PSD exchange.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "MaskFixtures.h"
#include "model/LayerDisplacements.h"
#include "model/ModelDescriptions.h"
#include "model/PixStorage.h"
#include "tool_framework/PenTexels.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Dib.h"
#include "tool_framework/AreaSelection.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tools/masks/RectExchange.h"
#include "tools/masks/RectTransformTool.h"

using mask_test::MaskTest;

namespace {

// Sets the corners in order round the quad and brings the centre in line with them. The mapping
// matrices are not refreshed here; a test that maps points directly calls UpdateQuadMatrices
// afterwards.
void SetQuad(Vector2D a, Vector2D b, Vector2D c, Vector2D d) {
  QuadCorners[0] = a, QuadCorners[1] = b, QuadCorners[2] = c, QuadCorners[3] = d;
  UpdateQuadCentre();
}

// The tolerance suits mapped points. Values that are stored and read back pass 0 to demand
// equality, and turned corners pass a wider one for the rounding of sine and cosine.
void ExpectNear(const Vector2D& a, const Vector2D& b, const char* what, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps) << what;
  EXPECT_NEAR(a.y, b.y, eps) << what;
}

class RectMapping : public ::testing::Test {
 protected:
  // The quad, the source rectangle, the picked handle and the drag mode are globals, so they are
  // reset on both sides of a test and none leaks into the next.
  void SetUp() override { ResetRectTransform(); }
  void TearDown() override { ResetRectTransform(); }
};

TEST_F(RectMapping, QuadToSourceUndoesSourceToQuad) {
  // Rct takes x, y, width and height, so the far corner is (100, 90). Of the quads below, the
  // first is this rectangle itself, the second a parallelogram and the third has no parallel
  // sides, so it needs a true perspective mapping.
  SourceRect = Rct(20, 30, 80, 60);
  const Vector2D quads[][4] = {{{20, 30}, {100, 30}, {100, 90}, {20, 90}},
                               {{50, 50}, {200, 70}, {230, 190}, {80, 170}},
                               {{40, 40}, {300, 60}, {260, 250}, {30, 200}}};
  for (const auto& q : quads) {
    SetQuad(q[0], q[1], q[2], q[3]);
    // Has to follow each SetQuad: the two mapping functions work from these matrices and would
    // otherwise still use the previous quad.
    UpdateQuadMatrices();
    // Fatal, since a quad without area has no inverse and the round trip below would mean nothing.
    ASSERT_TRUE(QuadHasArea);
    for (const Vector2D p : {Vector2D(20, 30), Vector2D(100, 90), Vector2D(45.5f, 77.25f), Vector2D(60, 30)})
      ExpectNear(QuadToSource(SourceToQuad(p)), p, "there and back");
    // The source's corners land on the quad's.
    ExpectNear(SourceToQuad(Vector2D(20, 30)), q[0], "corner 0");
    ExpectNear(SourceToQuad(Vector2D(100, 30)), q[1], "corner 1");
    ExpectNear(SourceToQuad(Vector2D(100, 90)), q[2], "corner 2");
    ExpectNear(SourceToQuad(Vector2D(20, 90)), q[3], "corner 3");
  }
}

TEST_F(RectMapping, PointInQuadTable) {
  // The sides are slanted so that a bounding box is not enough: (100, 100) lies within the box,
  // but the side from (110, 30) to (90, 120) is at about x = 94 at that height, so the point is
  // outside.
  const Vector2D q[4] = {{10, 10}, {110, 30}, {90, 120}, {0, 100}};
  struct Case {
    Vector2D p;
    bool inside;
  } cases[] = {{{50, 50}, true}, {{12, 15}, true}, {{-5, 50}, false}, {{200, 50}, false},
               {{50, 0}, false}, {{50, 130}, false}, {{100, 100}, false}, {{95, 40}, true}};
  for (const Case& c : cases) EXPECT_EQ(PointInQuad(q, c.p), c.inside) << c.p.x << ", " << c.p.y;
}

TEST_F(RectMapping, ALaterHandleWinsWhereTwoAreInReach) {
  // A narrow quad: corner 0 and the midpoint of edge 0 (3, 0) both reach (1, 0); midpoint 0 and corner 1
  // both reach (6, 2).
  const Vector2D q[4] = {{0, 0}, {6, 0}, {6, 40}, {0, 40}};
  // Handles are numbered round the quad, 2k for corner k and 2k + 1 for the midpoint of the edge
  // that starts there. Corner 0 is 1 away and the midpoint 2, so the order of testing decides here
  // and not the distance.
  EXPECT_EQ(HandleAt(q, Vector2D(1, 0)), 1) << "midpoint 0 is tested after corner 0";
  EXPECT_EQ(HandleAt(q, Vector2D(6, 2)), 2) << "corner 1 is tested after midpoint 0";
  const Vector2D big[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  // The squared distance is 18, still within a corner's reach; together with the 32 refused below
  // this brackets the limit without fixing it.
  EXPECT_EQ(HandleAt(big, Vector2D(3, 3)), 0);
  EXPECT_EQ(HandleAt(big, Vector2D(50, 102)), 5);
  EXPECT_EQ(HandleAt(big, Vector2D(50, 50)), -1);
  EXPECT_EQ(HandleAt(big, Vector2D(4, 4)), -1) << "a squared distance of 32 is out of a corner's reach";
}

// The cross product is not divided by the lengths, so the tolerance depends on them: for sides of
// about 100 it allows an angle of roughly one millionth of a radian. A side of length zero counts
// as parallel to anything.
bool Parallel(const Vector2D& a, const Vector2D& b) { return std::fabs(a.x * b.y - a.y * b.x) < 1e-2f; }
Vector2D Side(int from, int to) {
  return Vector2D(QuadCorners[to].x - QuadCorners[from].x, QuadCorners[to].y - QuadCorners[from].y);
}

TEST_F(RectMapping, DragTable) {
  // The captured rectangle (0, 0) - (100, 80), dragged by (17, 9).
  struct Case {
    const char* name;
    int handle;
    bool shift, ctrl;
    Vector2D after[4];
  } cases[] = {
      {"plain corner 2: neighbours follow along their far sides", 4, false, false,
       {{0, 0}, {117, 0}, {117, 89}, {0, 89}}},
      {"plain edge 1-2 slides along its neighbouring sides", 3, false, false, {{0, 0}, {117, 0}, {117, 80}, {0, 80}}},
      {"ctrl corner 2 moves alone (perspective)", 4, false, true, {{0, 0}, {100, 0}, {117, 89}, {0, 80}}},
      {"ctrl edge 1-2 moves both its corners", 3, false, true, {{0, 0}, {117, 9}, {117, 89}, {0, 80}}},
      {"plain corner 0", 0, false, false, {{17, 9}, {100, 9}, {100, 80}, {17, 80}}},
  };
  for (const Case& c : cases) {
    // Each case starts again from the captured rectangle, because DragQuad changes the global
    // corners in place.
    SetQuad({0, 0}, {100, 0}, {100, 80}, {0, 80});
    // The handle is what DragQuad acts on, numbered as HandleAt returns it: 4 is corner 2 and 3 is
    // the edge from corner 1 to corner 2. With a plain drag that edge takes the 17 and drops the
    // 9, since its neighbouring sides are horizontal.
    PickedHandle = c.handle;
    DragQuad(Vector2D(0, 0), Vector2D(17, 9), c.shift, c.ctrl);
    for (int k = 0; k < 4; ++k) ExpectNear(QuadCorners[k], c.after[k], c.name);
    if (!c.ctrl) {
      EXPECT_TRUE(Parallel(Side(0, 1), Side(3, 2))) << c.name;
      // Parallel opposite sides are the rule for drags without ctrl: when corner 2 moves to (117,
      // 89), corner 1 has to take over the new x and corner 3 the new y.
      EXPECT_TRUE(Parallel(Side(1, 2), Side(0, 3))) << c.name;
    } else if (c.handle == 4) {
      // Corner 2 alone has moved: side 1-2 is now (17, 89) against (0, 80) for side 0-3. The ctrl
      // drag of an edge is left out, as moving both its corners by the same offset keeps the
      // parallelogram.
      EXPECT_FALSE(Parallel(Side(1, 2), Side(0, 3))) << c.name;
    }
    // The centre is stored apart from the corners, and turning works about it, so a drag must
    // leave it at their mean.
    ExpectNear(QuadCentre,
               Vector2D(0.25f * (QuadCorners[0].x + QuadCorners[1].x + QuadCorners[2].x + QuadCorners[3].x),
                        0.25f * (QuadCorners[0].y + QuadCorners[1].y + QuadCorners[2].y + QuadCorners[3].y)),
               "centre");
  }
  // Shift: corner 2 moves along its diagonal from corner 0, the quad stays a parallelogram.
  SetQuad({0, 0}, {100, 0}, {100, 80}, {0, 80});
  PickedHandle = 4;
  DragQuad(Vector2D(0, 0), Vector2D(17, 9), true, false);
  // The offset (17, 9) does not lie on the diagonal (100, 80). The direction of the result and its
  // growth are checked, not the exact length.
  EXPECT_TRUE(Parallel(Side(0, 2), Vector2D(100, 80)));
  EXPECT_GT(QuadCorners[2].x, 100.0f);
  EXPECT_TRUE(Parallel(Side(0, 1), Side(3, 2)));
  EXPECT_TRUE(Parallel(Side(1, 2), Side(0, 3)));
}

TEST_F(RectMapping, MovingInsideAndAQuarterTurnOutside) {
  SetQuad({0, 0}, {100, 0}, {100, 50}, {0, 50});
  // Without a picked handle the drag mode decides: 1 moves the quad and 2 turns it about its
  // centre.
  PickedHandle = -1;
  QuadDragMode = 1;
  // The cursor's way is (10, -5), and corners and centre have to shift by just that.
  DragQuad(Vector2D(50, 25), Vector2D(60, 20), false, false);
  ExpectNear(QuadCorners[0], Vector2D(10, -5), "moved");
  ExpectNear(QuadCentre, Vector2D(60, 20), "centre moved");
  SetQuad({0, 0}, {100, 0}, {100, 50}, {0, 50});
  QuadDragMode = 2;
  // The cursor turns a quarter about the centre (50, 25): from its right to below it.
  DragQuad(Vector2D(150, 25), Vector2D(50, 125), false, false);
  // Seen from the centre, corner 0 is at (-50, -25). A quarter turn from +x to +y takes (x, y) to
  // (-y, x), here (25, -50), and adding the centre (50, 25) gives (75, -25).
  ExpectNear(QuadCorners[0], Vector2D(75, -25), "corner 0 turned with the cursor", 1e-2f);
  ExpectNear(QuadCorners[1], Vector2D(75, 75), "corner 1 turned with the cursor", 1e-2f);
  ExpectNear(QuadCentre, Vector2D(50, 25), "the centre stays");
}

TEST_F(RectMapping, PlacingFitsTheLargerSideInto512) {
  // 1024 is halved to 512 and 256 to 128 by the same factor. Half of each, 256 and 64, is then
  // taken off (400, 300) and added to it.
  PlaceQuad(Vector2D(400, 300), 1024, 256);
  ExpectNear(QuadCorners[0], Vector2D(144, 236), "corner 0");
  ExpectNear(QuadCorners[2], Vector2D(656, 364), "corner 2");
  // A picture below 512 is not enlarged. 31 / 2 gives 15 and 7 / 2 gives 3, and both corners use
  // these halves: 10 - 15 = -5 and 10 + 15 = 25, so the quad spans 30 by 6.
  PlaceQuad(Vector2D(10, 10), 31, 7);
  ExpectNear(QuadCorners[0], Vector2D(-5, 7), "odd sizes halve in integers");
  ExpectNear(QuadCorners[2], Vector2D(25, 13), "odd sizes halve in integers");
}

// ---------------------------------------------------------------------------------------------------------
// Painting the content into the sheet.

class RectApplyTest : public MaskTest {
 protected:
  // Builds a state in which Enter can paint at once: a sheet, a storage filled as if captured from
  // the view, a source rectangle, a quad equal to it and a closed outline. Tests then change just
  // the part they are about.
  void SetUp() override {
    MaskTest::SetUp();
    ResetRectTransform();
    ResetAreaSelection();
    // The lambda captures nothing, so the counter it raises is a static member and has to be set
    // back to zero for each test.
    InvisibleLayerWarning = [] { ++Warnings; };
    Warnings = 0;
    // The drawing-area mask: the whole view lies inside the area.
    AreaMaskValueAt = [](float, float) { return 1.0f; };
    previousAdditive = AdditivePenUsage;
    PolyMesh& m = Sheet(64);
    TransformStorage.Model = &m;
    // The storage covers the 100 x 100 view one texel per pixel: a flat colour, height kHeight.
    TransformStorage.Projector.Set(Matrix4D::identity, 1.0f, 100, 100);
    // The indices run to 101, past the view's edge at 100, so a lookup at the right or lower
    // border that also reads the next texel still finds painted content.
    for (uint32_t y = 0; y <= 101; ++y)
      for (uint32_t x = 0; x <= 101; ++x) {
        StoredTexel* t = TransformStorage.TileAt(x, y);
        t->Height = kHeight;
        t->Depth = 0.5f;
        // The channels are stored blue, green, red and a fourth value, so a painted texel reads
        // 0x1E140A in its low three bytes.
        t->Color[0] = 10, t->Color[1] = 20, t->Color[2] = 30, t->Color[3] = 200;
        t->Weight = 1.0f;
      }
    decltype(TransformStorage.Tiles)::Cursor c;
    // The tiles come into being through TileAt above, so they can be marked as filled only once
    // the loops are done.
    TransformStorage.Tiles.FindAll(c);
    while (PixTile** t = TransformStorage.Tiles.Next(c)) (*t)->Filled = true;
    SourceRect = Rct(0, 0, 100, 100);
    SetQuad({0, 0}, {100, 0}, {100, 100}, {0, 100});
    // The first point is repeated at the end to close the outline, which makes five points for a
    // rectangle; later tests count on that number.
    for (Vector2D p : {Vector2D(0, 0), Vector2D(100, 0), Vector2D(100, 100), Vector2D(0, 100), Vector2D(0, 0)})
      TransformOutline.Add(p);
  }
  // The hooks, the additive setting and the storage are globals that outlive the fixture. They are
  // put back so that a later test neither calls this one's lambdas nor paints through its mesh.
  void TearDown() override {
    AdditivePenUsage = previousAdditive;
    InvisibleLayerWarning = nullptr;
    AreaMaskValueAt = nullptr;
    TransformStorage.Model = nullptr;
    ResetRectTransform();
    ResetAreaSelection();
    MaskTest::TearDown();
  }
  // The current layer's texel of the sample nearest world (x, y), made when missing.
  LayerTexel& TexelAt(float x, float y) {
    // Shoots a ray straight down at the point to get the face, then takes the face's nearest
    // sample. The point has to lie on the sheet, as the face found is used as an index at once.
    PolyMesh& m = GetPolyMesh();
    // The sample is found once per point: applying moves the samples a little.
    const uint64_t key = (uint64_t(uint32_t(x)) << 32) | uint32_t(y);
    // The key is made of whole coordinates, so two points that differ by a fraction share one
    // sample. Looking the sample up again after an Enter could give a neighbour and compare two
    // different texels.
    auto found = samples.find(key);
    if (found == samples.end()) {
      int32_t face = -1;
      m.PickRay(Vector3D(x, y, 10.0f), Vector3D(0, 0, -1), face, nullptr);
      const FaceRecord& f = m.FaceRecords[face];
      int32_t best = 0;
      float bestDistance = 1e30f;
      for (int32_t j = 0; j < f.GridW * f.GridH; ++j) {
        // Sample positions are in the mesh's own units and are multiplied by kScale to compare
        // them with the world point.
        const float d = (f.Samples[j].Pos * mask_test::kScale).distance(Vector3D(x, y, 0));
        if (d < bestDistance) bestDistance = d, best = j;
      }
      found = samples.emplace(key, std::make_pair(face, best)).first;
    }
    // The stored face and index are kept rather than the texel's address, so the layer data is
    // fetched again on each call and follows a change of the current layer.
    return m.GetFaceCurrentLayerData(found->second.first, true)->Texels[found->second.second];
  }
  // The displacement of that texel.
  Vector3D DisplacementAt(float x, float y) {
    // Called for its side effect: it makes the entry in the sample table that the next line reads.
    TexelAt(x, y);
    const std::pair<int32_t, int32_t>& at = samples[(uint64_t(uint32_t(x)) << 32) | uint32_t(y)];
    PolyMesh& m = GetPolyMesh();
    // The leading :: is needed because the member of the same name hides the free function.
    return ::DisplacementAt(m.FaceRecords[at.first], *m.GetFaceCurrentLayerData(at.first, true), at.second);
  }
  float Depth(float x, float y) { return DisplacementAt(x, y).norm(); }

  static constexpr float kHeight = 0.05f;
  static int Warnings;
  bool previousAdditive = true;
  std::map<uint64_t, std::pair<int32_t, int32_t>> samples;
};
int RectApplyTest::Warnings = 0;

TEST_F(RectApplyTest, EnterOnTheBaseLayerWritesColourAndKeepsDepth) {
  PolyMesh& m = GetPolyMesh();
  m.CurrentLayerID = 0;
  const Vector3D before = DisplacementAt(1500, 1500);
  // 13 is the Enter key. The result is false when the content was painted, while the refusal on a
  // hidden layer below returns true.
  EXPECT_FALSE(RectTransformTool::Instance.OnKey(13));
  const LayerTexel& t = TexelAt(1500, 1500);
  EXPECT_EQ(t.Color & 0xFFFFFFu, 0x1E140Au) << "blue 10, green 20, red 30";
  EXPECT_NEAR(t.Weight, 1.0f, 1e-4f);
  const Vector3D after = DisplacementAt(1500, 1500);
  // Compared for equality and not within a tolerance: on the base layer the displacement must not
  // be written at all, even though the storage holds a height of 0.05.
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
  EXPECT_EQ(after.z, before.z);
  EXPECT_EQ(AreaMode, 0);
}

TEST_F(RectApplyTest, ASecondEnterRaisesDepthOnlyWhenAdditive) {
  for (bool additive : {false, true}) {
    PolyMesh& m = Sheet(64);
    // The remembered samples belong to the sheet of the previous round, so they are dropped
    // together with it.
    samples.clear();
    m.CurrentLayerID = 1;
    m.FindOrAddLayer(1);
    AdditivePenUsage = additive;
    RectTransformTool::Instance.OnKey(13);
    const float once = Depth(1500, 1500);
    EXPECT_NEAR(once, kHeight, 1e-4f) << additive;
    RectTransformTool::Instance.OnKey(13);
    const float twice = Depth(1500, 1500);
    if (additive)
      EXPECT_NEAR(twice, 2.0f * kHeight, 1e-4f);
    else
      EXPECT_NEAR(twice, once, 1e-6f) << "maximize does not raise the same depth again";
    m.ClearBackups();
    // Backups and snapshots of the first round would otherwise still be there when the second one
    // paints its new sheet.
    VertexSnapshots.Reset();
  }
}

TEST_F(RectApplyTest, AHiddenLayerIsWarnedAndNotWritten) {
  PolyMesh& m = GetPolyMesh();
  m.CurrentLayerID = 1;
  m.FindOrAddLayer(1)->Visible = false;
  const uint32_t before = TexelAt(1500, 1500).Color;
  EXPECT_TRUE(RectTransformTool::Instance.OnKey(13));
  // Exactly one warning for one key press, so a warning given per face or per texel would fail
  // here.
  EXPECT_EQ(Warnings, 1);
  EXPECT_EQ(TexelAt(1500, 1500).Color, before);
}

TEST_F(RectApplyTest, AQuadWithoutAreaAppliesNothing) {
  for (const Vector2D q : {Vector2D(50, 50), Vector2D(0, 0)}) {
    // All four corners on one point, then on one line.
    SetQuad(q, q, q, q);
    // The second round replaces the single point by (0, 0), (50, 50), (100, 100), (50, 50): the
    // corners are apart, yet they lie on one line and enclose nothing.
    if (q.x == 0) SetQuad({0, 0}, {50, 50}, {100, 100}, {50, 50});
    const uint32_t before = TexelAt(1500, 1500).Color;
    EXPECT_FALSE(ApplyTransform());
    // SetQuad does not touch this flag; ApplyTransform has to work it out from the present corners
    // before it paints, and the success below shows that an earlier refusal is not remembered.
    EXPECT_FALSE(QuadHasArea);
    EXPECT_EQ(TexelAt(1500, 1500).Color, before);
  }
  // Once it has an area again it applies.
  SetQuad({0, 0}, {100, 0}, {100, 100}, {0, 100});
  EXPECT_TRUE(ApplyTransform());
  EXPECT_EQ(TexelAt(1500, 1500).Color & 0xFFFFFFu, 0x1E140Au);
}

TEST_F(RectApplyTest, AMovedQuadPaintsWhereItNowLies) {
  // The content moved 50 pixels to the right: the left half of the view keeps its colour.
  SourceRect = Rct(0, 0, 50, 100);
  // Source x from 0 to 50 now lands on 50 to 100. The outline below stays in source coordinates
  // and follows the source rectangle, not the moved quad.
  SetQuad({50, 0}, {100, 0}, {100, 100}, {50, 100});
  TransformOutline.Free();
  for (Vector2D p : {Vector2D(0, 0), Vector2D(50, 0), Vector2D(50, 100), Vector2D(0, 100), Vector2D(0, 0)})
    TransformOutline.Add(p);
  const uint32_t left = TexelAt(600, 1500).Color;
  ASSERT_TRUE(ApplyTransform());
  // x = 600 falls in the left half of the view and 2400 in the right half, so one point must keep
  // its colour and the other take the new one.
  EXPECT_EQ(TexelAt(600, 1500).Color, left);
  EXPECT_EQ(TexelAt(2400, 1500).Color & 0xFFFFFFu, 0x1E140Au);
}

// ---------------------------------------------------------------------------------------------------------
// The stored-data file.

std::string Bytes(BinStream& s) { return std::string(reinterpret_cast<const char*>(s.GetData()), size_t(s.Size())); }

TEST_F(RectApplyTest, StoredFileRoundTrip) {
  // Each value is set to something other than what the fixture gives it, so a field the loader
  // leaves out is noticed.
  TransformStorage.Projector.Scale = 2.0f;
  SourceRect = Rct(1.5f, 2.5f, 40, 30);
  SetQuad({3, 4}, {90, 7}, {80, 66}, {5, 70});
  TransformOutline.Free();
  for (Vector2D p : {Vector2D(1.5f, 2.5f), Vector2D(41.5f, 2.5f), Vector2D(20, 32.5f)}) TransformOutline.Add(p);
  MemoryBinStream file;
  WriteRectFile(file);
  const std::string written = Bytes(file);
  const Vector2D corners[4] = {QuadCorners[0], QuadCorners[1], QuadCorners[2], QuadCorners[3]};
  const Vector2D centre = QuadCentre;

  ResetRectTransform();
  // The file carries no mesh, so the storage is attached to one by hand after the reset and before
  // loading.
  TransformStorage.Model = &GetPolyMesh();
  ASSERT_TRUE(LoadRectFileBytes(reinterpret_cast<const uint8_t*>(written.data()), written.size()));
  EXPECT_EQ(TransformStorage.Projector.Scale, 2.0f);
  EXPECT_EQ(SourceRect.x, 1.5f);
  EXPECT_EQ(SourceRect.h, 30.0f);
  // Floats are written bit for bit, so corners and centre must come back without any rounding.
  for (int k = 0; k < 4; ++k) ExpectNear(QuadCorners[k], corners[k], "corner", 0.0f);
  ExpectNear(QuadCentre, centre, "centre", 0.0f);
  ASSERT_EQ(TransformOutline.GetAmount(), 3);
  ExpectNear(TransformOutline[2], Vector2D(20, 32.5f), "outline", 0.0f);
  StoredTexel* t = TransformStorage.FetchTexel(37, 41, false);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Color[2], 30.0f);
  EXPECT_EQ(t->Height, kHeight);
  MemoryBinStream again;
  WriteRectFile(again);
  // The length alone is compared here, which leaves the order of the tiles open; exact bytes are
  // fixed by the next test, on a file without tiles.
  EXPECT_EQ(Bytes(again).size(), written.size());
}

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  std::memcpy(&s[0], &v, 4);
  return s;
}
// Copies the float's bits into an integer instead of converting the value, so it can also write a
// NaN.
std::string LeF(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return Le32(v);
}

TEST_F(RectApplyTest, StoredFileGoldenBytes) {
  // Emptied so that the tile count is zero and the whole file can be spelled out by hand. The
  // scale is set after this, not before.
  TransformStorage.Clear();
  TransformStorage.Projector.Scale = 2.0f;
  SourceRect = Rct(1, 2, 3, 4);
  for (Vector2D& c : QuadCorners) c = Vector2D(0, 0);
  QuadCorners[2] = Vector2D(1, 1);
  QuadCentre = Vector2D(0.5f, 0.25f);
  TransformOutline.Free();
  TransformOutline.Add(Vector2D(1, 2));
  MemoryBinStream file;
  WriteRectFile(file);
  // The layout gives the offsets the next test relies on: tag at 0, scale at 4, source rectangle
  // at 8, corners at 24, centre at 56, point count at 64 and the points from 68.
  const std::string expected = std::string("TCER", 4) +
                               std::string("\x00\x00\x00\x40", 4) +                      // scale 2
                               std::string("\x00\x00\x80\x3F\x00\x00\x00\x40", 8) +      // x 1, y 2
                               std::string("\x00\x00\x40\x40\x00\x00\x80\x40", 8) +      // w 3, h 4
                               std::string(16, '\0') +                                   // corners 0, 1
                               std::string("\x00\x00\x80\x3F\x00\x00\x80\x3F", 8) +      // corner 2 (1, 1)
                               std::string(8, '\0') +                                    // corner 3
                               std::string("\x00\x00\x00\x3F\x00\x00\x80\x3E", 8) +      // centre
                               std::string("\x01\x00\x00\x00", 4) +                      // one point
                               std::string("\x00\x00\x80\x3F\x00\x00\x00\x40", 8) +      // (1, 2)
                               std::string("\x00\x00\x00\x00", 4) +                      // no tiles
                               std::string("\x00\x00\x7A\x44", 4);                       // view scale 1000
  EXPECT_EQ(Bytes(file), expected);
}

TEST_F(RectApplyTest, RefusedFilesChangeNothing) {
  MemoryBinStream file;
  WriteRectFile(file);
  const std::string good = Bytes(file);
  std::string wrongTag = good;
  wrongTag[0] = 'X';
  std::string countTooLarge = good;
  const std::string huge = Le32(0x10000000u);
  // Overwrites the point count. At 8 bytes a point this number claims 2 GiB, so the loader has to
  // hold it against the bytes really there before it makes room.
  countTooLarge.replace(64, 4, huge);
  std::string notFinite = good;
  // Offset 8 is the x of the source rectangle; the size of the file stays right, so only a look at
  // the value itself can refuse it.
  notFinite.replace(8, 4, LeF(std::nanf("")));
  // Keeps the header and the five outline points, 68 + 40 bytes, then announces three tiles and
  // goes straight on to the view scale.
  std::string damagedStorage = good.substr(0, 68 + 5 * 8) + Le32(3) + LeF(1000.0f);
  // The cuts fall inside the tag, at the start of corner 2 and one byte before the end of the
  // point count. The last case loses its final 100 bytes, so its front part reads well and the
  // error shows late.
  const std::string cases[] = {good.substr(0, 3), good.substr(0, 40), good.substr(0, 67), wrongTag, countTooLarge,
                               notFinite, damagedStorage, good.substr(0, good.size() - 100)};
  // Set after the good file was written, so these values differ from those in the file. A loader
  // that assigns fields while it is still reading would leave traces of a refused file here.
  SetQuad({1, 2}, {3, 4}, {5, 6}, {7, 8});
  SourceRect = Rct(9, 9, 9, 9);
  for (const std::string& c : cases) {
    std::string why;
    EXPECT_FALSE(LoadRectFileBytes(reinterpret_cast<const uint8_t*>(c.data()), c.size(), &why)) << c.size();
    EXPECT_FALSE(why.empty());
    ExpectNear(QuadCorners[3], Vector2D(7, 8), "quad kept");
    EXPECT_EQ(SourceRect.x, 9.0f);
    EXPECT_EQ(TransformOutline.GetAmount(), 5);
    EXPECT_NE(TransformStorage.FetchTexel(50, 50, false), nullptr) << "the content is kept";
  }
}

TEST_F(RectApplyTest, SaveDataAndLoadDataThroughFiles) {
  RectTransformTool::Instance.SaveData("kept.rect");
  // Spoils the rectangle between saving and loading, so the width of 100 checked below can come
  // only from the file.
  SourceRect = Rct(7, 7, 7, 7);
  EXPECT_TRUE(RectTransformTool::Instance.LoadData("kept.rect"));
  EXPECT_EQ(SourceRect.w, 100.0f);
  EXPECT_FALSE(RectTransformTool::Instance.LoadData("missing.rect"));
}

// ---------------------------------------------------------------------------------------------------------
// Pictures brought in.

TEST_F(RectApplyTest, AWidePictureIsPlacedAsA512By128Quad) {
  const int32_t w = 1024, h = 256;
  std::vector<uint32_t> pixels(size_t(w) * h, 0xFF102030u);
  pixels[size_t(h - 1) * w] = 0xFFAABBCCu;  // bottom-first: the picture's top-left pixel
  // The rows are handed over bottom first, so the pixel marked above, at the start of the last row
  // in memory, has to arrive at storage texel (0, 0).
  PlacePictureInTransform(pixels.data(), w, h, Vector2D(400, 300));
  EXPECT_EQ(SourceRect.x, 0.0f);
  EXPECT_EQ(SourceRect.w, 1024.0f);
  EXPECT_EQ(SourceRect.h, 256.0f);
  ExpectNear(QuadCorners[0], Vector2D(144, 236), "corner 0");
  ExpectNear(QuadCorners[2], Vector2D(656, 364), "corner 2");
  EXPECT_EQ(TransformStorage.Projector.Scale, 1.0f);
  ASSERT_EQ(TransformOutline.GetAmount(), 5);
  const StoredTexel* top = TransformStorage.FetchTexel(0, 0, false);
  ASSERT_NE(top, nullptr);
  // 0xFFAABBCC holds blue in its lowest byte, so channel 0 is 0xCC, channel 2 is 0xAA and the top
  // byte becomes 255 in channel 3.
  EXPECT_EQ(top->Color[0], 0xCC);
  EXPECT_EQ(top->Color[2], 0xAA);
  EXPECT_EQ(top->Color[3], 255.0f);
  EXPECT_EQ(top->Weight, 1.0f);
  // The opposite end of the picture: the storage keeps its full 1024 by 256 pixels even though the
  // quad on screen is half that size.
  const StoredTexel* other = TransformStorage.FetchTexel(1023, 255, false);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->Color[1], 0x20);
}

TEST_F(RectApplyTest, PsdOutAndBackAtTheSameSizeKeepsTheQuad) {
  SourceRect = Rct(10, 10, 40, 20);
  SetQuad({5, 6}, {70, 8}, {66, 50}, {2, 44});
  ASSERT_TRUE(ExportRectPsd("same.psd"));
  // Wipes the red channel of just the exported area, x 10 to 49 and y 10 to 29, so the 30 found
  // afterwards has to come from the file. It also shows that the source rectangle's offset is
  // respected on the way back.
  for (uint32_t y = 10; y < 30; ++y)
    for (uint32_t x = 10; x < 50; ++x) TransformStorage.TileAt(x, y)->Color[2] = 0;
  ImportRectPsd("same.psd");
  ExpectNear(QuadCorners[1], Vector2D(70, 8), "quad kept");
  EXPECT_EQ(SourceRect.w, 40.0f);
  EXPECT_EQ(TransformStorage.TileAt(20, 20)->Color[2], 30.0f) << "the picture came back";

  // A picture of another size places a new quad of its size.
  SourceRect = Rct(0, 0, 12, 6);
  ASSERT_TRUE(ExportRectPsd("small.psd"));
  // Goes back to 40 by 20 so that the 12 by 6 picture no longer matches, which is what makes the
  // import place a new quad instead of keeping the old one.
  SourceRect = Rct(10, 10, 40, 20);
  ImportRectPsd("small.psd");
  EXPECT_EQ(SourceRect.w, 12.0f);
  EXPECT_EQ(SourceRect.h, 6.0f);
  EXPECT_NEAR(QuadCorners[1].x - QuadCorners[0].x, 12.0f, 1e-4f);
  EXPECT_NEAR(QuadCorners[3].y - QuadCorners[0].y, 6.0f, 1e-4f);
  EXPECT_EQ(TransformOutline.GetAmount(), 5);
}

// ---------------------------------------------------------------------------------------------------------
// Clipboard pictures (CF_DIB blocks).

void Put32(std::string& s, uint32_t v) { s += Le32(v); }

// A DIB: a header of `headerSize` bytes, three masks for BI_BITFIELDS, then `rows` as given.
std::string Dib(uint32_t headerSize, int32_t w, int32_t h, uint16_t bits, uint32_t compression,
                const std::string& rows) {
  std::string s;
  Put32(s, headerSize);
  Put32(s, uint32_t(w));
  // A negative height marks rows stored top first; the cast keeps its two's complement bits, so -2
  // is written as 0xFFFFFFFE.
  Put32(s, uint32_t(h));
  s += std::string("\x01\x00", 2);
  s += char(bits & 0xFF);
  s += char(bits >> 8);
  // 0 is BI_RGB, 1 is BI_RLE8 and 3 is BI_BITFIELDS.
  Put32(s, compression);
  Put32(s, uint32_t(rows.size()));
  Put32(s, 2835);
  Put32(s, 2835);
  Put32(s, 0);
  Put32(s, 0);
  // A longer header holds the masks inside its own size, so with 40 + 16 bytes written the rest is
  // headerSize - 56, or 68 for 124. The size passed has to be 40 or at least 56. With a 40-byte
  // header the three masks follow it instead.
  if (headerSize > 40) {
    // The masks of a longer header (red, green, blue, alpha), then zeros up to its size.
    Put32(s, 0x00FF0000u);
    Put32(s, 0x0000FF00u);
    Put32(s, 0x000000FFu);
    Put32(s, 0);
    s += std::string(headerSize - 56, '\0');
  } else if (compression == 3) {
    Put32(s, 0x00FF0000u);
    Put32(s, 0x0000FF00u);
    Put32(s, 0x000000FFu);
  }
  return s + rows;
}

// Two rows of width w, `top` the picture's top row and `bottom` its bottom row, b bytes per pixel (blue,
// green, red[, 0]) padded to 4; in memory bottom first unless topDown.
std::string TwoRows(int32_t w, int b, uint32_t top, uint32_t bottom, bool topDown) {
  // Writes the low byte of the colour first, so 0x302010 becomes 10 20 30, and a fourth byte, if
  // there is one, is zero.
  auto row = [&](uint32_t c) {
    std::string r;
    for (int32_t j = 0; j < w; ++j)
      for (int k = 0; k < b; ++k) r += char(k < 3 ? (c >> (8 * k)) & 0xFF : 0);
    while (r.size() % 4) r += '\0';
    return r;
  };
  return topDown ? row(top) + row(bottom) : row(bottom) + row(top);
}

TEST_F(RectApplyTest, DibTable) {
  // The rows differ in each channel, so an upside-down picture and swapped channels both show in
  // the values checked below.
  const uint32_t top = 0x302010u, bottom = 0x605040u;  // red 0x30, green 0x20, blue 0x10 on top
  struct Case {
    const char* name;
    std::string dib;
    bool placed;
    int32_t width;
  } cases[] = {
      {"24-bit width 5: 16-byte rows", Dib(40, 5, 2, 24, 0, TwoRows(5, 3, top, bottom, false)), true, 5},
      {"32-bit BI_RGB", Dib(40, 3, 2, 32, 0, TwoRows(3, 4, top, bottom, false)), true, 3},
      {"32-bit BI_BITFIELDS", Dib(40, 3, 2, 32, 3, TwoRows(3, 4, top, bottom, false)), true, 3},
      {"header of 124 bytes", Dib(124, 3, 2, 32, 0, TwoRows(3, 4, top, bottom, false)), true, 3},
      {"top-down rows", Dib(40, 3, -2, 24, 0, TwoRows(3, 3, top, bottom, true)), true, 3},
      {"run-length compression refused", Dib(40, 3, 2, 8, 1, std::string(16, '\x01')), false, 0},
      {"16 bits refused", Dib(40, 3, 2, 16, 0, std::string(16, '\x01')), false, 0},
      {"rows cut short", Dib(40, 5, 2, 24, 0, TwoRows(5, 3, top, bottom, false)).substr(0, 40 + 20), false, 0},
      {"header cut short", std::string("\x28\x00\x00\x00\x05\x00", 6), false, 0},
  };
  EXPECT_EQ(TwoRows(5, 3, top, bottom, false).size(), 32u) << "5 pixels of 3 bytes pad to 16-byte rows";
  for (const Case& c : cases) {
    // A rectangle that no case produces, so the sizes checked afterwards must come from this
    // block.
    SourceRect = Rct(1, 1, 1, 1);
    const bool placed = PlaceDibInTransform(reinterpret_cast<const uint8_t*>(c.dib.data()), c.dib.size(), Vector2D(50, 50));
    EXPECT_EQ(placed, c.placed) << c.name;
    if (!placed) {
      // A refused block still leaves the content and outline empty, unlike a refused stored-data
      // file, which keeps them.
      EXPECT_TRUE(HashIsEmpty(TransformStorage.Tiles)) << c.name;
      EXPECT_EQ(TransformOutline.GetAmount(), 0) << c.name;
      continue;
    }
    EXPECT_EQ(SourceRect.w, float(c.width)) << c.name;
    EXPECT_EQ(SourceRect.h, 2.0f) << c.name;
    // The last pixel of the top row and, below, the first of the bottom row are read: a row length
    // that leaves out the padding, 15 bytes instead of 16 at width 5, would shift one of them.
    const StoredTexel* t = TransformStorage.FetchTexel(uint32_t(c.width - 1), 0, false);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(t->Color[0], 0x10) << c.name << ": texel row 0 is the picture's top row";
    EXPECT_EQ(t->Color[2], 0x30) << c.name;
    const StoredTexel* b = TransformStorage.FetchTexel(0, 1, false);
    EXPECT_EQ(b->Color[1], 0x50) << c.name;
    EXPECT_EQ(b->Weight, 1.0f) << c.name;
  }
}

TEST_F(RectApplyTest, PasteFromTheClipboardPlacesTheWholePicture) {
  const char* display = std::getenv("DISPLAY");
  // Copied into a string because the pointer from getenv need not stay valid once the variable is
  // removed.
  const std::string saved = display ? display : "";
  // Without DISPLAY there is no X display to connect to, so the test neither depends on a
  // desktop's clipboard nor overwrites it.
  unsetenv("DISPLAY");
  platform::ResetImageClipboard();
  std::vector<uint32_t> pixels(1024 * 256, 0xFF336699u);
  const std::vector<uint8_t> dib = platform::MakeDib32(pixels.data(), 1024, 256);
  ASSERT_TRUE(platform::SetClipboardDib(dib.data(), dib.size()));
  EXPECT_EQ(RectTransformTool::Instance.PasteFromClipboard(), 1);
  EXPECT_EQ(SourceRect.w, 1024.0f);
  EXPECT_EQ(SourceRect.h, 256.0f);
  // The same rule as for a placed picture: 1024 by 256 shown as 512 by 128, with the source
  // rectangle keeping the full size.
  EXPECT_NEAR(QuadCorners[1].x - QuadCorners[0].x, 512.0f, 1e-4f);
  EXPECT_NEAR(QuadCorners[3].y - QuadCorners[0].y, 128.0f, 1e-4f);
  EXPECT_EQ(AreaMode, 0);
  // An empty clipboard leaves an empty content and the old quad.
  platform::ResetImageClipboard();
  // Remembered because an empty clipboard treats the two parts differently: the tiles and the
  // outline go, while the quad stays where the first paste put it.
  const Vector2D corner = QuadCorners[2];
  EXPECT_EQ(RectTransformTool::Instance.PasteFromClipboard(), 0);
  EXPECT_TRUE(HashIsEmpty(TransformStorage.Tiles));
  EXPECT_EQ(TransformOutline.GetAmount(), 0);
  ExpectNear(QuadCorners[2], corner, "quad kept");
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
