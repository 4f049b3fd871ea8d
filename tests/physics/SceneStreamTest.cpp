// A whole physics scene as a node stream: written, read back with every class and link, and simulated to
// the same rest as the scene built in code. With MORVANE_PHYSICS_SEEDS set, the streams are also written
// into that folder (the fuzz target's seeds).
#include <ode/ode.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "PhysicsTestSupport.h"
#include "scene/Texture.h"

using namespace physics_test;

namespace {

class SceneStreamTest : public PhysicsTest {
 protected:
  // Two boxes and a sphere over a ground plane; a hinge between the boxes, a ball tying the sphere to the
  // world, a nested space, a push force on the sphere.
  PhysicsObject* BuildScene() {
    PhysicsObject* o = Layout();
    Add<CollidePlane>(Collidable(o), "Ground");
    Body* a = AddBodyAt(o, Vector3D(0, 0, 300), "BoxA", 2.0f);
    Body* b = AddBodyAt(o, Vector3D(150, 0, 300), "BoxB");
    Body* c = AddBodyAt(o, Vector3D(-300, 0, 200), "Ball");
    auto* boxA = Add<CollideBox>(Collidable(o), "BoxA");
    LinkTo(boxA, a);
    boxA->SetBody(a);
    auto* inner = Add<CollideSimpleSpace>(Collidable(o), "Inner");
    auto* boxB = Add<CollideBox>(inner, "BoxB");
    boxB->SetBody(b);
    auto* sphere = Add<CollideSphere>(Collidable(o), "Ball");
    sphere->radius = 50;
    sphere->SetBody(c);
    auto* hinge = Add<HingeJoint>(Joints(o), "Hinge");
    LinkTo(hinge, a);
    LinkTo(hinge, b);
    hinge->anchor = Vector3D(75, 0, 0);
    hinge->axis = Vector3D(0, 1, 0);
    auto* ball = Add<BallSocketJoint>(Joints(o), "Ball.");
    LinkTo(ball, c);
    ball->anchor = Vector3D(0, 0, 100);
    auto* push = Add<PushForce>(o, "Push");
    LinkTo(push, c);
    return o;
  }

  void SaveSeed(const char* name, const std::vector<unsigned char>& bytes) {
    const char* dir = std::getenv("MORVANE_PHYSICS_SEEDS");
    if (!dir) return;
    const std::string path = std::string(dir) + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
};

TEST_F(SceneStreamTest, WholeSceneReadsBackAndSimulates) {
  PhysicsObject* built = BuildScene();
  const std::vector<unsigned char> bytes = WriteStream(built);
  SaveSeed("scene.bin", bytes);
  SNode* read = ReadStream(bytes);
  ASSERT_TRUE(read);
  owned_.push_back(read);
  auto* o = dynamic_cast<PhysicsObject*>(read);
  ASSERT_TRUE(o);
  EXPECT_EQ(WriteStream(o), bytes) << "reads back to the same bytes";

  // The links a scene needs survive: the body's driven node, the joint's bodies, the nested space.
  auto* hinge = dynamic_cast<HingeJoint*>(o->FindNodeByName("Hinge"));
  ASSERT_TRUE(hinge);
  EXPECT_EQ(hinge->axis.y, 1.0f);
  ASSERT_TRUE(GetLinkedChild(hinge, 1));
  EXPECT_EQ(GetLinkedChild(hinge, 1)->name, "BoxB");
  auto* inner = dynamic_cast<CollideSimpleSpace*>(o->FindNodeByName("Inner"));
  ASSERT_TRUE(inner);
  // Bodies find their nodes again by "Rename"; shapes are bound by the code that builds the scene.
  for (const char* name : {"BoxA", "BoxB", "Ball"}) {
    SNode* bodies = Bodies(o);
    Body* body = dynamic_cast<Body*>(bodies->FindNodeByName(name));
    ASSERT_TRUE(body) << name;
    body->Rename();
    EXPECT_TRUE(body->GetNode()) << name;
  }
  auto bind = [&](const char* shape, SNode* from, const char* body) {
    auto* g = dynamic_cast<CollideGeom*>(from->FindNodeByName(shape));
    ASSERT_TRUE(g);
    g->SetBody(dynamic_cast<Body*>(Bodies(o)->FindNodeByName(body)));
  };
  bind("BoxA", Collidable(o), "BoxA");
  bind("BoxB", inner, "BoxB");
  bind("Ball", Collidable(o), "Ball");

  Frames(o, 400);
  EXPECT_TRUE(hinge->IsValid());
  EXPECT_TRUE(inner->IsValid());
  Body* boxA = dynamic_cast<Body*>(Bodies(o)->FindNodeByName("BoxA"));
  EXPECT_NEAR(boxA->GetNode()->LocalTM.getTranslation().z, 50.0f, 5.0f) << "the hinged pair lies on the ground";
  Body* ballBody = dynamic_cast<Body*>(Bodies(o)->FindNodeByName("Ball"));
  const Vector3D p = ballBody->GetNode()->LocalTM.getTranslation();
  EXPECT_NEAR(p.distance(Vector3D(-300, 0, 300)), 100.0f, 1.0f) << "the ball hangs from its anchor";

  for (const char* name : {"Hinge", "Inner", "Push"}) {
    SNode* n = built->FindNodeByName(name);
    SaveSeed((std::string(n->GetClassName()) + ".bin").c_str(), WriteStream(n));
  }
}

}  // namespace
