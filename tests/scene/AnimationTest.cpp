// Controllers and animation nodes: the clock and its wrap, the frame clock, binding by name, posing of
// transforms and texture matrices, the block's shared clock, records and reloading.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "SceneLibraryScopes.h"
#include "SceneTestSupport.h"
#include "scene/BasicNodes.h"
#include "platform/win/Time.h"
#include "scene/Animation.h"
#include "scene/Skin.h"
#include "scene/TransformNode.h"

using scene_test::ClassPayload;

namespace {

// Animation stacks emptied before and after each test.
class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene_test::RegisterClassesOnce();
    FrameTimeStack.clear();
    AnimationTimeStack.clear();
    SelectionDrawing = false;
  }
  void TearDown() override {
    FrameTimeStack.clear();
    AnimationTimeStack.clear();
  }
};

bool NearMatrix(const Matrix4D& a, const Matrix4D& b, float eps = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (std::fabs(a.m[r][c] - b.m[r][c]) > eps) return false;
  return true;
}

}  // namespace

TEST_F(AnimationTest, PlayedClockAdvancesWrapsAndHolds) {
  struct Case {
    bool looped;
    float start, total, current, frame, want;
  } cases[] = {
      {true, 0, 1000, 950, 100, 50},
      {false, 0, 1000, 950, 100, 1000},
      {true, 200, 1000, 1150, 100, 250},
      // A frame longer than the loop: the wrap stays inside [start, start + total).
      {true, 600, 100, 650, 700, 650},
      // A loop without length holds the clock at its start.
      {true, 300, 0, 310, 100, 300},
      {true, 0, 0, 0, 16, 0},
      {true, 0, 1000, 100, 100, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " + " << c.total << " at " << c.current);
    Animation a;
    a.Looped = c.looped;
    a.StartTime = c.start;
    a.TotalTime = c.total;
    a.Play();
    a.CurrentTime = c.current;
    FrameTimeStack = {c.frame};
    a.Render();
    EXPECT_FLOAT_EQ(a.CurrentTime, c.want);
    EXPECT_TRUE(a.Played);
  }
}

TEST_F(AnimationTest, PlayPauseStopAndTheDriverTime) {
  Animation a;
  a.StartTime = 40;
  a.TotalTime = 1000;
  a.Play();
  EXPECT_EQ(a.CurrentTime, 40);
  a.CurrentTime = 300;
  a.Play();  // playing: only un-pauses
  EXPECT_EQ(a.CurrentTime, 300);
  a.Pause();
  FrameTimeStack = {100};
  a.Render();
  EXPECT_EQ(a.CurrentTime, 300) << "paused";
  a.Play();
  a.Render();
  EXPECT_EQ(a.CurrentTime, 400);
  a.Stop();
  EXPECT_EQ(a.CurrentTime, 0);
  a.Play();
  EXPECT_EQ(a.CurrentTime, 40) << "Play after Stop restarts at StartTime";
  a.Stop();
  // Stopped, the clock follows the driver, 0 without one.
  AnimationTimeStack = {123};
  a.Render();
  EXPECT_EQ(a.CurrentTime, 123);
  AnimationTimeStack.clear();
  a.Render();
  EXPECT_EQ(a.CurrentTime, 0);
}

TEST_F(AnimationTest, FrameClockMeasuresFromThePreviousCall) {
  // Frozen, so that only the advances pass between the calls however slowly the machine runs the test.
  platform::ResetTestClock();
  platform::FreezeTestClock();
  ResetFrameClock();
  UpdateFrameClock();
  ASSERT_EQ(FrameTimeStack.size(), 1u);
  EXPECT_EQ(FrameTimeStack[0], 0.0f) << "the first frame";
  platform::AdvanceTestClock(100);
  UpdateFrameClock();
  ASSERT_EQ(FrameTimeStack.size(), 1u);
  EXPECT_EQ(FrameTimeStack[0], 100.0f);
  platform::AdvanceTestClock(16);
  UpdateFrameClock();
  EXPECT_EQ(FrameTimeStack[0], 16.0f);
  platform::ResetTestClock();
}

// A PRS animation with position keys only places its target and collapses it (no scale keys give 0); the
// record's TotalTime is replaced by the last key time of the longest curve.
TEST_F(AnimationTest, PRSPosesItsTargetAndTakesItsLengthFromTheCurves) {
  PRSAnimation a;
  a.PosX.AddKey(0, 0);
  a.PosX.AddKey(10, 100);
  a.PosY.AddKey(0, 5);
  a.Rotation.AddKey(25, Quaternion(0, 0, 0, 1));
  TransformNode target;
  a.Target = &target;
  AnimationTimeStack = {5};
  a.Render();
  EXPECT_TRUE(NearMatrix(target.LocalTM, Matrix4D(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 50, 5, 0, 1)));

  // Disabled, invisible or selection drawing: the target keeps its matrix.
  target.LocalTM = Matrix4D::identity;
  a.SetFlag(NODE_DISABLED, true);
  a.Render();
  a.SetFlag(NODE_DISABLED, false);
  SelectionDrawing = true;
  a.Render();
  SelectionDrawing = false;
  target.SetFlag(NODE_INVISIBLE, true);
  a.Render();
  EXPECT_TRUE(target.LocalTM.equal(Matrix4D::identity));
  target.SetFlag(NODE_INVISIBLE, false);

  a.TotalTime = 3;
  std::vector<unsigned char> record = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  record.insert(record.begin(), 4, 0);  // payload size
  const std::vector<unsigned char> payload = ClassPayload(&a);
  record.insert(record.end(), payload.begin(), payload.end());
  PRSAnimation back;
  MemInStream in(record.data(), int32_t(record.size()));
  ASSERT_TRUE(back.Unserialize(in));
  EXPECT_EQ(back.TotalTime, 25.0f);
  EXPECT_EQ(back.PosX.GetNKeys(), 2);
  EXPECT_FALSE(back.Played);
  EXPECT_TRUE(back.Looped);

  // A record cut inside its curves fails.
  MemInStream cut(record.data(), int32_t(record.size()) - 6);
  PRSAnimation partial;
  EXPECT_FALSE(partial.Unserialize(cut));
}

TEST_F(AnimationTest, FlippingAnAxisTwiceGivesTheRotationsBack) {
  PRSAnimation a;
  Quaternion k0, k1;
  k0.FromAxisAngle(Vector3D(1, 2, 3), 0.4f);
  k1.FromAxisAngle(Vector3D(0, 1, 0), 2.0f);
  a.Rotation.AddKey(0, k0);
  a.Rotation.AddKey(1, k1);
  a.Rotation.Default = k1;
  for (void (PRSAnimation::*flip)() : {&PRSAnimation::FlipXAxis, &PRSAnimation::FlipYAxis, &PRSAnimation::FlipZAxis}) {
    PRSAnimation b;
    b.Rotation = a.Rotation;
    (b.*flip)();
    // Once: a half turn about the local axis (the key changes).
    EXPECT_LT(std::fabs(b.Rotation.Values[0].dot(k0)), 0.999f);
    (b.*flip)();
    const Quaternion want[] = {k0, k1};
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(std::fabs(b.Rotation.Values[size_t(i)].dot(want[i])), 1.0f, 1e-5f) << i;
    EXPECT_NEAR(std::fabs(b.Rotation.Default.dot(k1)), 1.0f, 1e-5f);
  }
}

// Binding finds targets by name without regard to case, never a bone of a skin, and a second bind with the
// same node changes nothing.
TEST_F(AnimationTest, BindMatchesNamesAndSkipsSkinBones) {
  Group model;
  auto* skin = new Skin;
  model.LinkChild(skin);
  auto* skinBone = new TransformNode;
  skinBone->SetName("arm");
  skin->LinkChild(skinBone);
  auto* body = new TransformNode;
  body->SetName("Body");
  model.LinkChild(body);
  auto* arm = new TransformNode;
  arm->SetName("ARM");
  body->LinkChild(arm);

  Animation root;
  root.SetName("body");
  auto* child = new PRSAnimation;
  child->SetName("Arm");
  root.LinkChild(child);
  root.Bind(&model);
  EXPECT_EQ(root.Target, &model);
  EXPECT_EQ(child->Target, arm);
  EXPECT_EQ(child->ParentNode, nullptr) << "only the target's own parent has the parent animation's name";

  // Bound already: nothing is looked up again.
  child->Target = nullptr;
  root.Bind(&model);
  EXPECT_EQ(child->Target, nullptr);
}

// A UV animation gives linked texture matrices its transform and renders its own children untouched.
TEST_F(AnimationTest, UVAnimationMovesLinkedTextureMatrices) {
  UVAnimation uv;
  uv.ScaleU.Default = 1;
  uv.ScaleV.Default = 1;
  uv.PosU.Default = 0.25f;
  const Matrix3D m = uv.ComputeMatrix(0);
  EXPECT_NEAR(m.m[0][0], 1, 1e-6f);
  EXPECT_NEAR(m.m[2][0], 0.25f, 1e-6f);
  EXPECT_NEAR(m.m[2][2], 1, 1e-6f);

  // A texture matrix as the render-state library makes it: a transform node of that class name.
  struct TextureMatrixLike : TransformNode {
    const char* GetClassName() const override { return "TextureMatrix"; }
  };
  auto* linked = new TextureMatrixLike;
  Group elsewhere;
  elsewhere.LinkChild(linked);
  uv.LinkChild(linked);
  linked->parent = &elsewhere;
  auto* own = new TransformNode;
  uv.LinkChild(own);
  uv.Render();
  EXPECT_NEAR(linked->LocalTM.m[2][0], 0.25f, 1e-6f);
  EXPECT_NEAR(linked->LocalTM.m[0][0], 1.0f, 1e-6f);
  EXPECT_EQ(linked->LocalTM.m[3][3], 1.0f);
  // A disabled animation leaves linked matrices alone.
  linked->LocalTM = Matrix4D::identity;
  uv.SetFlag(NODE_DISABLED, true);
  uv.Render();
  EXPECT_TRUE(linked->LocalTM.equal(Matrix4D::identity));
  EXPECT_TRUE(own->LocalTM.equal(Matrix4D::identity));
}

// A stopped animation inside a block takes the block's time; the stack is balanced afterwards.
TEST_F(AnimationTest, BlockDrivesItsAnimationsWithItsClock) {
  AnimationBlock block;
  auto* inner = new Animation;
  block.LinkChild(inner);
  block.TotalTime = 1000;
  block.Play();
  FrameTimeStack = {70};
  block.Render();
  EXPECT_EQ(block.CurrentTime, 70);
  EXPECT_EQ(inner->CurrentTime, 70);
  EXPECT_TRUE(AnimationTimeStack.empty());
}

TEST_F(AnimationTest, RecordSizesAndBytes) {
  Animation a;
  a.TotalTime = 2.0f;  // 0x40000000
  a.StartTime = 1.0f;  // 0x3F800000
  a.CurrentTime = 5;
  const std::vector<unsigned char> bytes = {0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0x80, 0x3F};
  EXPECT_EQ(ClassPayload(&a), bytes);
  AnimationBlock b;
  EXPECT_EQ(ClassPayload(&b).size(), 12u);
  Controller c;
  EXPECT_EQ(ClassPayload(&c).size(), 0u);
  UVAnimation uv;
  EXPECT_EQ(ClassPayload(&uv).size(), 5u * 12u) << "five empty curves, no Animation part";
  struct Tag {
    const char* name;
    uint32_t tag;
  } tags[] = {{"Controller", MakeClassTag("CLER")},     {"Animation", MakeClassTag("ANIM")},
              {"PRSAnimation", MakeClassTag("PRSA")},   {"UVAnimation", MakeClassTag("UVAN")},
              {"AnimationBlock", MakeClassTag("ANMB")}, {"VectorField", MakeClassTag("VFLD")}};
  for (const Tag& t : tags) {
    SClassCreator create = GetClassRegistry()->CreatorByName(t.name);
    ASSERT_NE(create, nullptr) << t.name;
    std::unique_ptr<IReflected> o(create());
    EXPECT_EQ(o->GetClassID(), t.tag) << t.name;
    EXPECT_STREQ(o->GetClassName(), t.name);
  }
}

// Reloading a block: an empty or unreadable file is reported as a failure and keeps the block's children;
// a file holding a block hands its children over.
TEST_F(AnimationTest, BlockReloadTakesTheFileOrKeepsWhatItHad) {
  scene_test::ScratchResources res;
  res.dir().Write("empty.anm", "");
  res.dir().Write("junk.anm", "not a node stream");
  AnimationBlock stored;
  auto* a = new Animation;
  a->SetName("walk");
  stored.LinkChild(a);
  const std::vector<unsigned char> bytes = scene_test::WriteStream(&stored);
  res.dir().Write("walk.anm", std::string(bytes.begin(), bytes.end()));

  AnimationBlock block;
  auto* keep = new Animation;
  keep->SetName("keep");
  block.LinkChild(keep);
  for (const char* bad : {"empty.anm", "junk.anm", "missing.anm"}) {
    SCOPED_TRACE(bad);
    block.ResourceName = bad;
    EXPECT_FALSE(block.Reload());
    ASSERT_EQ(block.children.size(), 1u);
    EXPECT_EQ(block.children[0], keep);
  }
  block.ResourceName = "walk.anm";
  ASSERT_TRUE(block.Reload());
  ASSERT_EQ(block.children.size(), 1u);
  EXPECT_EQ(block.children[0]->name, "walk");
  EXPECT_EQ(block.children[0]->parent, &block);
  EXPECT_EQ(block.children[0]->refCount, 1);
  EXPECT_TRUE(block.Unload());
  EXPECT_FALSE(block.Unload());
}
