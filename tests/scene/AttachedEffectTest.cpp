// The attached effect against a stand-in model cache: when it plays, the matrix it hands over, the
// default effect, its instance keys, and its record.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SceneLibraryScopes.h"
#include "SceneTestSupport.h"
#include "scene/BasicNodes.h"
#include "engine/IMediaManager.h"
#include "engine/InstancePath.h"
#include "scene/AttachedEffect.h"
#include "scene/TransformNode.h"

using scene_test::ClassPayload;
using scene_test::RecordOf;

namespace {

// Records the three-step protocol of the model cache.
class FakeModelCache : public IMediaManager {
 public:
  // Snapshot of one StartModel call. The path is held by value because the effect pops its id
  // again before Render returns, so a pointer to the live path would show it empty by the time a
  // test looks.
  struct Start {
    int32_t model;
    Matrix4D transform;
    int32_t instance;
    InstancePath path;
  };
  // Logs each request, with null stored as an empty string since std::string cannot be built from
  // null. Two names are known: the default gives 1 and the fire effect 7. Everything else gives
  // -1, which is what pushes the effect onto its default.
  int32_t GetModelID(const char* name) override {
    names.push_back(name ? name : "");
    if (!name || !*name) return -1;
    const std::string n = name;
    if (n == "Effects\\default.c2m") return 1;
    if (n == "Effects\\fire.c2m") return 7;
    return -1;
  }
  void StartModel(int32_t id, const Matrix4D& transform, int32_t instance) override {
    starts.push_back({id, transform, instance, *GetInstancePath()});
  }
  void AnimateModel(int32_t, float, float) override { ++animates; }
  void DrawModel() override { ++draws; }
  int32_t GetOptionInt() override { return option; }

  // Compared with the node's EffectMask. At 1 it shares no bit with mask 2, while at 3 it does.
  int32_t option = 1;
  std::vector<std::string> names;
  std::vector<Start> starts;
  int animates = 0, draws = 0;
};

class AttachedEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene_test::RegisterClassesOnce();
    // The global manager is swapped for the member cache and put back in TearDown, because the
    // cache dies with the fixture. The instance path and matrix stack are global too, so they are
    // emptied to keep one test's state out of the next.
    previous_ = IMM;
    IMM = &cache;
    ClearInstancePath();
    ResetWorldTMStack(nullptr);
  }
  void TearDown() override { IMM = previous_; }

  FakeModelCache cache;
  IMediaManager* previous_ = nullptr;
};

bool Near(const Vector3D& a, const Vector3D& b) { return (a - b).norm() < 1e-5f; }

}  // namespace

TEST_F(AttachedEffectTest, PlaysOnlyUnderAParentAndWithAMatchingMask) {
  AttachedEffect alone;
  alone.Render();
  EXPECT_TRUE(cache.starts.empty()) << "no parent";

  TransformNode parent;
  auto* e = new AttachedEffect;
  parent.LinkChild(e);
  e->EffectMask = 2;
  e->Render();
  EXPECT_TRUE(cache.starts.empty()) << "mask 2 against option 1";
  // 3 has bits 1 and 2 set, so mask 2 now matches. The single start counted below also proves that
  // the two earlier Render calls left nothing behind.
  cache.option = 3;
  e->Render();
  ASSERT_EQ(cache.starts.size(), 1u);
  EXPECT_EQ(cache.animates, 1);
  EXPECT_EQ(cache.draws, 1);
  EXPECT_EQ(GetInstancePath()->count, 0) << "the pushed id is popped again";
}

// An empty or unknown effect plays the default; the node's own id keys its instance and extends the path,
// so two nodes with one effect run separately.
TEST_F(AttachedEffectTest, DefaultEffectAndOneInstancePerNode) {
  TransformNode p1, p2;
  auto* a = new AttachedEffect;
  auto* b = new AttachedEffect;
  p1.LinkChild(a);
  p2.LinkChild(b);
  a->Render();
  ASSERT_EQ(cache.starts.size(), 1u);
  EXPECT_EQ(cache.starts[0].model, 1) << "the default effect";
  // Model 1 was played, yet the node does not keep that id. Storing it would tie the node to the
  // default even once its own effect could be found.
  EXPECT_EQ(a->ModelID, -1) << "asked again next time";

  a->Effect = "Effects\\fire.c2m";
  b->Effect = "Effects\\fire.c2m";
  // Assigning Effect directly bypasses the reflected member that forgets the id, so the ids are
  // reset by hand to force a new lookup.
  a->ModelID = b->ModelID = -1;
  a->Render();
  b->Render();
  // One start from the default effect above, then one from each node.
  ASSERT_EQ(cache.starts.size(), 3u);
  EXPECT_EQ(cache.starts[1].model, 7);
  EXPECT_EQ(cache.starts[2].model, 7);
  EXPECT_EQ(cache.starts[1].instance, int32_t(a->id));
  EXPECT_EQ(cache.starts[2].instance, int32_t(b->id));
  EXPECT_NE(cache.starts[1].instance, cache.starts[2].instance);
  // The path was cleared in SetUp and the parent adds nothing to it, so the node's own id is the
  // single entry while the model starts.
  ASSERT_EQ(cache.starts[1].path.count, 1);
  EXPECT_EQ(cache.starts[1].path.ids[0], int32_t(a->id));
}

// The direction becomes the x row at unit length, so (0, 2, 0) gives (0, 1, 0). In each case the
// three rows are perpendicular and z is x cross y: (0, 0, 1) cross (0, 1, 0) gives (-1, 0, 0).
TEST_F(AttachedEffectTest, EffectAxesFromTheDirection) {
  struct Case {
    Vector3D dir;
    Vector3D x, y, z;
  } cases[] = {
      {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 2, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
      // Along z the second reference axis is (0, 1, 0).
      {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
      // No direction at all: the effect keeps its own axes.
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dir.x << " " << c.dir.y << " " << c.dir.z);
    AttachedEffect e;
    e.Direction = c.dir;
    const Matrix4D m = e.EffectMatrix();
    EXPECT_TRUE(Near(m.GetXRow(), c.x));
    EXPECT_TRUE(Near(m.GetYRow(), c.y));
    EXPECT_TRUE(Near(m.GetZRow(), c.z));
    // Covers the translation and the last column as well, which the three row checks do not look
    // at. Dividing by the length of a zero direction would show up here as NaN.
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(m.m[r][k]));
  }
}

// Scale 2 doubles the effect about its position; the offset is in the parent's space, before the parent's
// transform.
TEST_F(AttachedEffectTest, ScaleAndOffsetApplyBeforeTheParent) {
  TransformNode parent;
  // The parent is never rendered here. Its WorldTM is filled in directly, and the effect reads it
  // from there.
  parent.WorldTM = Matrix4D::identity;
  parent.WorldTM.m[0][0] = 3;  // parent stretched along x
  parent.WorldTM.setTranslation(Vector3D(100, 0, 0));
  auto* e = new AttachedEffect;
  parent.LinkChild(e);
  e->EffectScale = 2;
  e->RelativePosition = Vector3D(1, 0, 0);
  e->Render();
  ASSERT_EQ(cache.starts.size(), 1u);
  const Matrix4D& m = cache.starts[0].transform;
  // The offset 1 is stretched by the parent's 3 and then moved by 100, giving 103. Adding the
  // offset after the parent would give 101. The x row is 2 * 3 = 6, while y has only the effect's
  // own scale of 2.
  EXPECT_TRUE(Near(m.getTranslation(), Vector3D(103, 0, 0)));
  EXPECT_TRUE(Near(m.GetXRow(), Vector3D(6, 0, 0)));
  EXPECT_TRUE(Near(m.GetYRow(), Vector3D(0, 2, 0)));

  // A parent without a transform: the top of the stack is the base.
  Group g;
  auto* f = new AttachedEffect;
  g.LinkChild(f);
  Matrix4D top = Matrix4D::identity;
  top.setTranslation(Vector3D(0, 7, 0));
  ResetWorldTMStack(&top);
  f->Render();
  ASSERT_EQ(cache.starts.size(), 2u);
  EXPECT_TRUE(Near(cache.starts[1].transform.getTranslation(), Vector3D(0, 7, 0)));
  ResetWorldTMStack(nullptr);
}

TEST_F(AttachedEffectTest, RecordRoundTrip) {
  AttachedEffect e;
  e.Effect = "Effects\\fire.c2m";
  e.EffectMask = 0x5;
  e.EffectScale = 2;
  e.Direction = Vector3D(0, 1, 0);
  e.RelativePosition = Vector3D(1, 2, 3);
  const std::vector<unsigned char> payload = ClassPayload(&e);
  // A 4-byte length, the 16 characters of the name without a terminator, the mask, the scale and
  // two vectors of 12 bytes each. The mask therefore starts at byte 20.
  ASSERT_EQ(payload.size(), 4u + 16u + 4u + 4u + 24u);
  EXPECT_EQ(payload[0], 16);
  EXPECT_EQ(std::string(payload.begin() + 4, payload.begin() + 20), "Effects\\fire.c2m");
  EXPECT_EQ(payload[20], 5);
  const std::vector<unsigned char> record = RecordOf(payload);
  AttachedEffect back;
  MemInStream in(record.data(), int32_t(record.size()));
  ASSERT_TRUE(back.Unserialize(in));
  EXPECT_EQ(back.Effect, e.Effect);
  EXPECT_EQ(back.EffectMask, 5u);
  EXPECT_EQ(back.EffectScale, 2.0f);
  EXPECT_TRUE(Near(back.RelativePosition, Vector3D(1, 2, 3)));
  EXPECT_EQ(back.ModelID, 7) << "looked up when read";
  // Drops the last float of the record, so the read has to fail instead of leaving a half-filled
  // vector that looks valid.
  MemInStream cut(record.data(), int32_t(record.size()) - 4);
  EXPECT_FALSE(AttachedEffect().Unserialize(cut));
}

// The reflected "Effect" member forgets the model id when written.
TEST_F(AttachedEffectTest, WritingTheEffectForgetsTheModel) {
  AttachedEffect e;
  // A preset id makes the reset to -1 visible.
  e.ModelID = 7;
  PropertyMap map;
  e.Expose(&map);
  ClassMember* member = map.FindMember("Effect");
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->typeName, "#model");
  ASSERT_TRUE(member->FromString(&e, "Effects\\smoke.c2m"));
  EXPECT_EQ(e.Effect, "Effects\\smoke.c2m");
  EXPECT_EQ(e.ModelID, -1);
  EXPECT_NE(map.FindMember("RelativePositionZ"), nullptr);
}
