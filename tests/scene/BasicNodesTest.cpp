/*
 * Exercises the basic scene nodes by rendering small trees, writing them to streams and reading
 * them back. Probe nodes placed as children record how often they were rendered or activated and
 * which matrices were current, while a render recorder and a recording patch mesh capture what the
 * nodes send to the renderer. World matrix stack, current camera, patch mesh factory, terrain
 * query and ComposeWorldTM are global state, so the fixture or the test itself has to put them
 * back. Many children live on the stack and must be unlinked before they go out of scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/NodeTestSupport.h"
#include "engine/SceneRenderRecorder.h"
#include "scene/BasicNodes.h"
#include "engine_root/Camera.h"
#include "engine_root/Root.h"
#include "math/rsDraw.h"
#include "scene/TransformNode.h"

namespace {

using node_test::CapturedLog;
using node_test::FreshNodePool;

// Counts its renders and activations and remembers the world matrix it was rendered under.
class Probe : public SNode {
 public:
  const char* GetClassName() const override { return "Probe"; }
  void Render() override {
    ++renders;
    // Copied during the call, because the entries pushed by the ancestors are popped again before
    // the test can look at them.
    seenWorld = WorldTMStack.Top();
    seenDepth = WorldTMStack.GetCount();
    // Guarded so that a probe can also render in tests that set up no render system.
    if (IRS) seenProjection = IRS->GetProjTM();
  }
  void OnActivate() override { ++activations; }
  int renders = 0;
  int activations = 0;
  int seenDepth = 0;
  Matrix4D seenWorld = Matrix4D::identity;
  Matrix4D seenProjection = Matrix4D::identity;
};

class BasicNodesTest : public ::testing::Test {
 protected:
  // Creation by name, property maps and stream reading go through the class registry, so the
  // classes are registered before the first test runs.
  static void SetUpTestSuite() { RegisterEngineCoreNodeClasses(); }
  void SetUp() override { ResetWorldTMStack(nullptr); }
  void TearDown() override {
    // The camera is a local of the test that set it, so the global pointer must not survive into
    // the next test.
    SetCurrentCamera(nullptr);
    ResetWorldTMStack(nullptr);
  }
  FreshNodePool pool_;
};

TEST_F(BasicNodesTest, ClassNamesAndTags) {
  struct Case {
    std::unique_ptr<SNode> node;
    const char* name;
    const char* tag;
  };
  // The tag cannot be derived from the class name: Background is stored as VPRT.
  Case cases[] = {{std::make_unique<Group>(), "Group", "GRUP"},       {std::make_unique<Locator>(), "Locator", "LCTR"},
                  {std::make_unique<Bone>(), "Bone", "BONE"},         {std::make_unique<Switch>(), "Switch", "SWIT"},
                  {std::make_unique<ZBias>(), "ZBias", "ZBIA"},       {std::make_unique<FieldPatch>(), "FieldPatch", "FPAT"},
                  {std::make_unique<Background>(), "Background", "VPRT"}};
  for (Case& c : cases) {
    EXPECT_STREQ(c.node->GetClassName(), c.name);
    uint32_t tag;
    // Copies the four characters in memory order, which is how the tag appears in a stream,
    // without reading a char array through an integer pointer.
    std::memcpy(&tag, c.tag, 4);
    EXPECT_EQ(c.node->GetClassID(), tag) << c.name;
    EXPECT_NE(GetClassRegistry()->CreatorByName(c.name), nullptr) << c.name;
  }
  ZBias z;
  uint32_t bits;
  // Comparing bits instead of floats makes even a change in the last place of the default bias
  // fail.
  std::memcpy(&bits, &z.bias, 4);
  EXPECT_EQ(bits, 0x350637BDu);
}

TEST_F(BasicNodesTest, SwitchShowsOneChildAtATime) {
  Switch sw;
  Probe kids[3];
  for (Probe& k : kids) sw.LinkChild(&k);

  // The rows build on each other: each starts from the state the row before it left, and the
  // activation counts are running totals. Going from 1 to 2 hides child 1 and activates child 2,
  // and a refused index changes nothing. The final -1 hides child 2 and activates nobody.
  struct Step {
    int32_t set;
    int32_t active;
    bool invisible[3];
    int activations[3];
  };
  const Step steps[] = {
      {1, 1, {false, false, false}, {0, 1, 0}},  // none was active: nothing hidden
      {2, 2, {false, true, false}, {0, 1, 1}},
      {3, 2, {false, true, false}, {0, 1, 1}},   // past the children
      {-2, 2, {false, true, false}, {0, 1, 1}},  // below -1
      {2, 2, {false, true, false}, {0, 1, 1}},   // already active: no second activation
      {-1, -1, {false, true, true}, {0, 1, 1}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.set);
    sw.SetActiveChild(s.set);
    EXPECT_EQ(sw.activeChild, s.active);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(kids[i].GetFlag(NODE_INVISIBLE), s.invisible[i]) << i;
      EXPECT_EQ(kids[i].activations, s.activations[i]) << i;
    }
  }
  // With -1 active nothing renders, although child 0 was never flagged invisible. Render goes by
  // the index and not by the flags.
  sw.Render();
  for (Probe& k : kids) EXPECT_EQ(k.renders, 0);

  // The active child renders even when flagged invisible; the others never do.
  sw.SetActiveChild(0);
  kids[0].SetFlag(NODE_INVISIBLE, true);
  sw.Render();
  EXPECT_EQ(kids[0].renders, 1);
  EXPECT_EQ(kids[1].renders + kids[2].renders, 0);

  // The property goes through SetActiveChild.
  PropertyMap* map = GetClassRegistry()->GetPropertyMap("Switch");
  ASSERT_NE(map, nullptr);
  ClassMember* member = map->FindMember("ActiveChild");
  ASSERT_NE(member, nullptr);
  EXPECT_TRUE(member->FromString(&sw, "2"));
  EXPECT_EQ(sw.activeChild, 2);
  EXPECT_TRUE(kids[0].GetFlag(NODE_INVISIBLE));
  // One activation comes from the table above and the second from the property write, which shows
  // that the setter ran and the field was not just overwritten.
  EXPECT_EQ(kids[2].activations, 2);
  // The probes are declared after the switch and so are destroyed first. The links have to go
  // before that.
  sw.ReleaseChildren();
}

TEST_F(BasicNodesTest, SwitchReadWithAnIndexPastItsChildrenStaysDark) {
  Switch sw;
  sw.SetName("S");
  Probe a, b;
  sw.LinkChild(&a);
  sw.LinkChild(&b);
  sw.activeChild = 5;
  sw.Render();
  EXPECT_EQ(a.renders + b.renders, 0);
  // While the stored index is past the children, even valid requests are refused: neither -1, 0
  // nor 1 replaces the 5, and no child is activated.
  for (int32_t i : {-1, 0, 1}) sw.SetActiveChild(i);
  EXPECT_EQ(sw.activeChild, 5);
  EXPECT_EQ(a.activations + b.activations, 0);
  sw.ReleaseChildren();

  // The same from a stream: the index is stored as read.
  Switch stored;
  // Written without children, so 5 is out of range on reading too and must come back neither
  // clamped nor rejected.
  stored.activeChild = 5;
  SNode* read = node_test::ReadBytes(node_test::Written(stored));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(static_cast<Switch*>(read)->activeChild, 5);
  node_test::DeleteTree(read);
}

TEST_F(BasicNodesTest, BackgroundSetsTheViewportAndClearsByItsFlags) {
  // Flag bits: 0x1 clears colour, 0x2 depth and 0x4 stencil, while 0x8 scales the rectangle with
  // the viewport. 0xC therefore clears stencil only and, under this 512 by 384 viewport, halves
  // 100, 50, 512, 384 to 50, 25, 256, 192.
  struct Case {
    const char* name;
    uint32_t flags;
    uint32_t color;
    Rct expected;
    bool clears;
    bool target, z, stencil;
  };
  const Case cases[] = {
      {"defaults scale with the viewport", 0x8, 0, Rct(50, 25, 256, 192), false, false, false, false},
      {"colour and depth", 0x3, 0xFF000000, Rct(100, 50, 512, 384), true, true, true, false},
      {"stencil only, scaled", 0xC, 0x12345678, Rct(50, 25, 256, 192), true, false, false, true},
      {"no flags", 0x0, 0, Rct(100, 50, 512, 384), false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new recorder for each case, so the viewport and clear counts start from zero.
    SceneRenderRecorder rs;
    rs.Viewport = Rct(0, 0, 512, 384);
    Background bg;
    bg.rect = Rct(100, 50, 512, 384);
    bg.clearFlags = c.flags;
    bg.backColor = c.color;
    Probe child;
    bg.LinkChild(&child);
    bg.Render();
    ASSERT_EQ(rs.Viewports.size(), 1u);
    const Rct& r = rs.Viewports[0].rect;
    EXPECT_FLOAT_EQ(r.x, c.expected.x);
    EXPECT_FLOAT_EQ(r.y, c.expected.y);
    EXPECT_FLOAT_EQ(r.w, c.expected.w);
    EXPECT_FLOAT_EQ(r.h, c.expected.h);
    EXPECT_EQ(rs.Viewports[0].minZ, 0.0f);
    EXPECT_EQ(rs.Viewports[0].maxZ, 1.0f);
    // Without any of the three clear bits no clear call may be made at all, not even an empty one.
    ASSERT_EQ(rs.Clears.size(), c.clears ? 1u : 0u);
    if (c.clears) {
      EXPECT_EQ(rs.Clears[0].color, c.color);
      EXPECT_EQ(rs.Clears[0].target, c.target);
      EXPECT_EQ(rs.Clears[0].z, c.z);
      EXPECT_EQ(rs.Clears[0].stencil, c.stencil);
    }
    // The background sets up the view but does not render its children.
    EXPECT_EQ(child.renders, 0);
    bg.RemoveChild(&child);
  }
}

TEST_F(BasicNodesTest, BackgroundClearPropertiesSetTheirBits) {
  Background bg;
  PropertyMap* map = GetClassRegistry()->GetPropertyMap("Background");
  ASSERT_NE(map, nullptr);
  const char* names[] = {"Left", "Top", "Width", "Height", "Back Color", "Clear Color", "Clear Depth", "Clear Stencil"};
  for (const char* n : names) EXPECT_NE(map->FindMember(n), nullptr) << n;
  EXPECT_STREQ(map->FindMember("Back Color")->typeName.c_str(), "color");
  map->FindMember("Clear Depth")->FromString(&bg, "true");
  map->FindMember("Clear Stencil")->FromString(&bg, "true");
  // The scaling bit 0x8 is on by default, and depth 0x2 and stencil 0x4 are added to it, giving
  // 0xE. Switching depth off must remove only its own bit, which leaves 0xC.
  EXPECT_EQ(bg.clearFlags, 0xEu);
  map->FindMember("Clear Depth")->FromString(&bg, "false");
  EXPECT_EQ(bg.clearFlags, 0xCu);
  map->FindMember("Width")->FromString(&bg, "640.0");
  EXPECT_EQ(bg.rect.w, 640.0f);
}

TEST_F(BasicNodesTest, ZBiasRendersUnderTheCamerasProjection) {
  SceneRenderRecorder rs;
  ZBias z;
  Probe child;
  z.LinkChild(&child);
  // Without a current camera there is no projection to work from, so neither the child nor the
  // render system is touched.
  z.Render();
  EXPECT_EQ(child.renders, 0);  // no current camera
  EXPECT_TRUE(rs.Calls.empty());

  PerspCamera cam;
  SetCurrentCamera(&cam);
  z.Render();
  EXPECT_EQ(child.renders, 1);
  // Two projection calls are expected in all. The last one has to equal the camera's matrix, so
  // that whatever is drawn after the node runs under the normal projection.
  ASSERT_EQ(rs.Projections.size(), 2u);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(child.seenProjection.m[r][c], cam.GetProjTM().m[r][c]);
      EXPECT_EQ(rs.Projections[1].m[r][c], cam.GetProjTM().m[r][c]);
    }
  z.RemoveChild(&child);
}

// A patch mesh that holds `capacity` patches and records what it drew.
class RecordingPatchMesh : public IFieldPatchMesh {
 public:
  struct Patch {
    Vector3D corners[4];
    float age, scale;
  };
  // Static because the mesh is made by the factory inside FieldPatch. The test reads the results
  // without a handle on the recording class and has to reset them before each pass.
  static inline std::vector<Patch> drawn;
  static inline int flushes = 0;
  static inline size_t capacity = 1000;

  bool AddPatch(const Vector3D corners[4], float age, float scale) override {
    // False tells the caller that the batch is full and has to be flushed before the patch is
    // offered again. With capacity 0 the second attempt fails as well, so the caller has to give
    // up at some point.
    if (pending_.size() >= capacity) return false;
    Patch p{{corners[0], corners[1], corners[2], corners[3]}, age, scale};
    pending_.push_back(p);
    return true;
  }
  void Flush() override {
    ++flushes;
    // Patches count as drawn only once flushed, so a forgotten final flush shows up as missing
    // patches.
    drawn.insert(drawn.end(), pending_.begin(), pending_.end());
    pending_.clear();
  }

 private:
  std::vector<Patch> pending_;
};

// Depends on both coordinates with different slopes, so swapped axes or heights sampled in local
// instead of world space give wrong values.
float SlopedTerrain(float x, float y) { return 0.01f * x + 2.0f * y; }

TEST_F(BasicNodesTest, FieldPatchLaysItsPatchesOnTheTerrain) {
  // Must be set before a FieldPatch is constructed, since its mesh already exists when the
  // constructor returns.
  SetFieldPatchMeshFactory([]() -> IFieldPatchMesh* { return new RecordingPatchMesh; });
  SetTerrainHeightQuery(&SlopedTerrain);
  for (size_t capacity : {size_t(1000), size_t(10), size_t(0)}) {
    SCOPED_TRACE(capacity);
    RecordingPatchMesh::drawn.clear();
    RecordingPatchMesh::flushes = 0;
    RecordingPatchMesh::capacity = capacity;
    FieldPatch field;
    ASSERT_NE(field.mesh, nullptr);
    Matrix4D world = Matrix4D::identity;
    world.setTranslation(Vector3D(1000, -300, 7));
    WorldTMStack.Push(world, true);
    field.Render();
    WorldTMStack.Pop();
    if (capacity == 0) {
      EXPECT_TRUE(RecordingPatchMesh::drawn.empty());  // dropped, and no endless retry
      continue;
    }
    ASSERT_EQ(RecordingPatchMesh::drawn.size(), 64u);
    // 64 patches in batches of 10 take six full flushes and one for the last 4, which makes 7.
    // With room for 1000 a single flush is enough.
    EXPECT_EQ(RecordingPatchMesh::flushes, capacity == 10 ? 7 : 1);
    float sumX = 0, sumY = 0;
    for (const auto& p : RecordingPatchMesh::drawn) {
      const Vector3D& top = p.corners[0];
      const Vector3D& bottom = p.corners[3];
      // Each cell is a square of side 62.5 turned by 45 degrees, so opposite corners lie one
      // diagonal apart: 62.5 * 1.41421 = 88.388. Corners 0 and 3 span it along y, corners 1 and 2
      // along x.
      EXPECT_NEAR(top.y - bottom.y, 2 * 62.5f * 0.70710677f, 1e-3f);
      EXPECT_NEAR(p.corners[1].x - p.corners[2].x, 2 * 44.19417f, 1e-3f);
      for (const Vector3D& c : p.corners) EXPECT_NEAR(c.z, SlopedTerrain(c.x, c.y), 1e-2f);
      EXPECT_EQ(p.age, 1.0f);
      EXPECT_EQ(p.scale, 1.0f);
      // Corner 1 lies half a diagonal, 44.194, to the right of the centre and level with it.
      // Subtracting that from x gives the centre, and y can be used as it is.
      sumX += p.corners[1].x - 44.19417f;
      sumY += p.corners[1].y;
    }
    // Cells start at -250 and step 62.5: the centres average to -31.25 per axis before the 45-degree turn.
    EXPECT_NEAR(sumX / 64, 1000.0f, 1e-2f);
    // The turn maps the mean (-31.25, -31.25) onto the y axis: x cancels out and y becomes -44.19,
    // so the centres average to (1000, -344.19).
    EXPECT_NEAR(sumY / 64, -300.0f - 2 * 31.25f * 0.70710677f, 1e-2f);
  }
  SetFieldPatchMeshFactory(nullptr);
  SetTerrainHeightQuery(nullptr);
  // Built after the factory was removed, so it has no mesh and Render must cope with the null
  // pointer.
  FieldPatch bare;
  EXPECT_EQ(bare.mesh, nullptr);
  bare.Render();  // no mesh: nothing to do
}

// The payload sizes after the node part, and every field read back.
TEST_F(BasicNodesTest, RecordPayloadSizesAndRoundTrip) {
  Group root;
  root.SetName("N");
  auto* sw = new Switch;
  auto* z = new ZBias;
  auto* fp = new FieldPatch;
  auto* bg = new Background;
  auto* loc = new Locator;
  auto* bone = new Bone;
  SNode* all[] = {sw, z, fp, bg, loc, bone};
  for (SNode* n : all) {
    n->SetName("N");
    root.LinkChild(n);
  }
  auto* leaf = new Group;
  leaf->SetName("N");
  sw->LinkChild(leaf);
  // Called only after the leaf is linked, because an index without a matching child is refused.
  sw->SetActiveChild(0);
  z->bias = 0.25f;
  fp->patchesW = 3;
  fp->patchesH = 4;
  fp->width = 10;
  fp->height = 20;
  fp->age = 0.5f;
  bg->rect = Rct(1, 2, 3, 4);
  bg->clearFlags = 0x7;
  bg->backColor = 0xFF102030;
  loc->LocalTM.setTranslation(Vector3D(1, 2, 3));
  bone->LocalTM.setTranslation(Vector3D(4, 5, 6));

  const std::string bytes = node_test::Written(root);
  // Each record: 8 header bytes, the node part (name "N": 4 + 1 + 2 + 4 + 4 + 4 per child), the class's own.
  struct Expect {
    const char* tag;
    uint32_t payload;
  };
  // Records run depth first, so the switch's leaf follows it directly. The root lists six
  // children, 15 + 24 = 39 bytes, and the switch has one child entry plus its index, 15 + 4 + 4 =
  // 23. The field patch adds five 4-byte values and the background a rectangle, flags and colour.
  // A locator or bone adds 48 bytes, the size of twelve floats.
  const Expect records[] = {{"GRUP", 15 + 6 * 4}, {"SWIT", 15 + 4 + 4}, {"GRUP", 15}, {"ZBIA", 15 + 4},
                            {"FPAT", 15 + 20},    {"VPRT", 15 + 24},   {"LCTR", 15 + 48}, {"BONE", 15 + 48}};
  size_t at = 0;
  for (const Expect& e : records) {
    ASSERT_LE(at + 8, bytes.size());
    EXPECT_EQ(bytes.substr(at, 4), e.tag);
    uint32_t size;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    EXPECT_EQ(size, e.payload) << e.tag;
    at += 8 + size;
  }
  // Ending exactly on the last byte proves that the stored sizes are right and that nothing
  // follows the last record.
  EXPECT_EQ(at, bytes.size());
  // The background's own 24 bytes, exactly.
  const size_t bgOwn = (8 + 15 + 24) + (8 + 15 + 4 + 4) + (8 + 15) + (8 + 15 + 4) + (8 + 15 + 20) + (8 + 15);
  // Rectangle, flags and colour in little-endian order, so the colour 0xFF102030 is stored as 30
  // 20 10 FF.
  const unsigned char golden[24] = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40,
                                    0x00, 0x00, 0x80, 0x40, 0x07, 0x00, 0x00, 0x00, 0x30, 0x20, 0x10, 0xFF};
  // The records before the background take 47 + 31 + 23 + 27 + 43 = 171 bytes, and its own header
  // and node part 23 more, so its fields start at byte 194.
  EXPECT_EQ(bytes.substr(bgOwn, 24), std::string(reinterpret_cast<const char*>(golden), 24));

  SNode* read = node_test::ReadBytes(bytes);
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->GetNChildren(), 6);
  auto* rsw = dynamic_cast<Switch*>(read->children[0]);
  auto* rz = dynamic_cast<ZBias*>(read->children[1]);
  auto* rfp = dynamic_cast<FieldPatch*>(read->children[2]);
  auto* rbg = dynamic_cast<Background*>(read->children[3]);
  auto* rloc = dynamic_cast<Locator*>(read->children[4]);
  auto* rbone = dynamic_cast<Bone*>(read->children[5]);
  // dynamic_cast gives null for a wrong class, so this one check covers the type and the order of
  // all six children before they are used.
  ASSERT_TRUE(rsw && rz && rfp && rbg && rloc && rbone);
  EXPECT_EQ(rsw->activeChild, 0);
  EXPECT_EQ(rsw->GetNChildren(), 1);
  EXPECT_EQ(rz->bias, 0.25f);
  EXPECT_EQ(rfp->patchesW, 3);
  EXPECT_EQ(rfp->patchesH, 4);
  EXPECT_EQ(rfp->width, 10.0f);
  EXPECT_EQ(rfp->height, 20.0f);
  EXPECT_EQ(rfp->age, 0.5f);
  EXPECT_EQ(rbg->rect.h, 4.0f);
  EXPECT_EQ(rbg->clearFlags, 7u);
  EXPECT_EQ(rbg->backColor, 0xFF102030u);
  // The translation sits in row 3, so m[3][2] is z and m[3][1] is y.
  EXPECT_EQ(rloc->LocalTM.m[3][2], 3.0f);
  EXPECT_EQ(rbone->LocalTM.m[3][1], 5.0f);
  node_test::DeleteTree(read);

  // A record cut inside the class's own fields fails the stream rather than inventing values.
  Switch lone;
  lone.SetName("N");
  std::string one = node_test::Written(lone);
  // Byte 4 is the low byte of the stored size. Size and data are shortened together, so the record
  // agrees with itself and only the read of activeChild can run short.
  one[4] = char(15 + 2);  // the stored size now ends two bytes into activeChild
  one.resize(8 + 15 + 2);
  EXPECT_EQ(node_test::ReadBytes(one), nullptr);
  root.ReleaseChildren();
}

TEST_F(BasicNodesTest, LocatorsComposeThroughPlainNodesAndBonesDoNotApplyTheirMatrix) {
  // A global switch that the fixture does not restore, so the test turns it off again at its end.
  ComposeWorldTM = true;
  Locator outer;
  outer.LocalTM.setTranslation(Vector3D(10, 0, 0));
  auto* plain = new Group;
  auto* inner = new Locator;
  inner->LocalTM.setTranslation(Vector3D(0, 5, 0));
  auto* probe = new Probe;
  outer.LinkChild(plain);
  plain->LinkChild(inner);
  inner->LinkChild(probe);
  // Walks up the parents without rendering. The group between the two locators has no matrix and
  // must not break the chain, so 10 in x and 5 in y both arrive. Rendering from the top has to
  // give the probe the same result.
  const Matrix4D w = GetWorldTM(probe);
  EXPECT_EQ(w.m[3][0], 10.0f);
  EXPECT_EQ(w.m[3][1], 5.0f);
  outer.Render();
  EXPECT_EQ(probe->seenWorld.m[3][0], 10.0f);
  EXPECT_EQ(probe->seenWorld.m[3][1], 5.0f);

  Bone bone;
  bone.LocalTM.setTranslation(Vector3D(7, 7, 7));
  Probe underBone;
  bone.LinkChild(&underBone);
  bone.Render();
  EXPECT_EQ(underBone.seenWorld.m[3][0], 0.0f);
  // A depth of 1 shows that the bone pushes nothing, not even an identity matrix.
  EXPECT_EQ(underBone.seenDepth, 1);  // only the reset entry
  bone.RemoveChild(&underBone);
  // The links are dropped from the top down while all nodes still exist. Only then are the heap
  // nodes deleted by hand, so no node is left holding a deleted child.
  outer.ReleaseChildren();
  plain->ReleaseChildren();
  inner->ReleaseChildren();
  delete probe;
  delete inner;
  delete plain;
  ComposeWorldTM = false;
}

TEST_F(BasicNodesTest, ASelfParentedAncestorIsLoggedOnceAndEndsTheWalk) {
  CapturedLog log;
  Locator loop;
  loop.SetName("Loop");
  loop.LocalTM.setTranslation(Vector3D(3, 0, 0));
  // Only the parent pointers are set, without linking, which is enough because the walk goes
  // upwards. A walk that did not notice the loop would never end. The loop's own matrix still
  // counts once, hence x = 3.
  loop.parent = &loop;
  Locator child;
  child.parent = &loop;
  const Matrix4D w = GetWorldTM(&child);
  EXPECT_EQ(w.m[3][0], 3.0f);
  const std::string text = log.Text();
  const std::string line = "SNode Loop is parent of its own!!!";
  const size_t first = text.find(line);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.find(line, first + 1), std::string::npos);
  // The hand-made pointers are cleared before the nodes are destroyed, so no destructor meets the
  // loop.
  loop.parent = nullptr;
  child.parent = nullptr;
}

TEST_F(BasicNodesTest, NestingDeeperThanTheMatrixStackStaysInBounds) {
  ComposeWorldTM = true;
  std::vector<std::unique_ptr<Locator>> chain;
  for (int i = 0; i < 140; ++i) {
    chain.push_back(std::make_unique<Locator>());
    chain.back()->LocalTM.setTranslation(Vector3D(1, 0, 0));
    // Linked by raw pointer while the vector owns the locators, which is why all links are removed
    // again at the end.
    if (i > 0) chain[size_t(i) - 1]->LinkChild(chain.back().get());
  }
  Probe leaf;
  chain.back()->LinkChild(&leaf);
  chain.front()->Render();
  EXPECT_EQ(leaf.renders, 1);
  // 140 locators and the reset entry are more than the stack holds, so the depth stops at its
  // capacity instead of running past the array.
  EXPECT_EQ(leaf.seenDepth, MatrixStack::kCapacity);
  // The reset entry and the first 127 locators fill the stack; the deeper ones render under its top.
  EXPECT_EQ(leaf.seenWorld.m[3][0], float(MatrixStack::kCapacity - 1));
  // A locator whose push found no room must not pop an entry of an ancestor, otherwise the count
  // would not come back to 1.
  EXPECT_EQ(WorldTMStack.GetCount(), 1);  // back to the reset entry
  // Running out of room is handled quietly: the deeper nodes still render and no assertion is
  // raised.
  EXPECT_TRUE(testing_support::TakeAssertions().empty());
  chain.back()->RemoveChild(&leaf);
  // Goes from the deepest pair upwards, leaving every locator without children when the vector
  // destroys it.
  for (size_t i = chain.size() - 1; i > 0; --i) chain[i - 1]->RemoveChild(chain[i].get());
  ComposeWorldTM = false;
}

}  // namespace
