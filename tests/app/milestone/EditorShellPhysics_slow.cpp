// The bare editor shell reads a physics scene whole: a model file holding a physics object (bodies driving
// transform nodes, box and sphere shapes in a hash space, a hinge in a joint cluster) loads through `L`,
// with no record skipped and no ODE message in the log; saved again through `S`, every physics record is
// still there; the program ends through Alt+F4 with code 0.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/milestone/EditorShellSession.h"
#include "scene/BasicNodes.h"
#include "engine_base/kStream.h"
#include "physics/Body.h"
#include "physics/CollideGeom.h"
#include "physics/CollideSpace.h"
#include "physics/JointTypes.h"
#include "physics/PhysicsObject.h"
#include "scene/TransformNode.h"

namespace {

using EditorShellPhysics = milestone::EditorShellSession;

template <class T>
T* Add(SNode* parent, const char* name) {
  auto* node = new T;
  node->SetName(name);
  parent->LinkChild(node);
  return node;
}

// Links `node` under `holder` without taking it over.
void LinkTo(SNode* holder, SNode* node) {
  SNode* owner = node->parent;
  holder->LinkChild(node);
  node->parent = owner;
}

std::string PhysicsScene() {
  Group root;
  root.SetName("PhysicsScene");
  auto* object = Add<PhysicsObject>(&root, "Pile");
  SNode* bodies = Add<Group>(object, "Bodies");
  auto* joints = Add<JointCluster>(object, "Joints");
  auto* space = Add<CollideHashSpace>(object, "Collidable");
  Add<CollidePlane>(space, "Ground");
  Body* made[2] = {};
  const char* names[2] = {"Crate", "Ball"};
  for (int i = 0; i < 2; ++i) {
    auto* node = new TransformNode;
    node->SetName(names[i]);
    node->LocalTM.setTranslation(Vector3D(float(i) * 150.0f, 0, 300));
    node->InitialTM = node->LocalTM;
    made[i] = Add<Body>(bodies, names[i]);
    made[i]->LinkChild(node);
    object->LinkChild(node);
  }
  Add<CollideBox>(space, "Crate");
  Add<CollideSphere>(space, "Ball")->radius = 50;
  auto* hinge = Add<HingeJoint>(joints, "Crate.Ball");
  LinkTo(hinge, made[0]);
  LinkTo(hinge, made[1]);
  MemOutStream out(1 << 16);
  root.WriteNodeStream(out);
  return std::string(reinterpret_cast<const char*>(MemOutStream::s_pBuf), size_t(out.GetTotalBytesWritten()));
}

TEST_F(EditorShellPhysics, LoadsAPhysicsSceneWhole) {
  const std::string scene = PhysicsScene();
  ASSERT_FALSE(scene.empty());
  std::ofstream(dir_ / "pile.c2m", std::ios::binary) << scene;
  const auto saved = dir_ / "pile_again.c2m";
  Start({(dir_ / "pile.c2m").string(), saved.string()});
  MoveTo(400, 300);
  Key("l");
  Settle();
  Key("s");
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(saved); })) << Log();
  Settle();
  const std::string log = Log();
  EXPECT_EQ(log.find("Could not load model"), std::string::npos) << log;
  EXPECT_EQ(log.find("Could not read node"), std::string::npos) << log;
  EXPECT_EQ(log.find("ODE"), std::string::npos) << log;
  EXPECT_EQ(log.find("Physics:"), std::string::npos) << log;
  std::ifstream in(saved, std::ios::binary);
  const std::string again((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* tag : {"ARTJ", "RIGB", "PHJC", "CLSH", "CLPL", "COLB", "COLS", "JHIN"})
    EXPECT_NE(again.find(tag), std::string::npos) << tag << " lost on the way";
  EXPECT_EQ(Quit(), 0) << Log();
}

}  // namespace
