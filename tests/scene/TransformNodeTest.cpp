// Transform nodes: world matrices through the hierarchy, the transform stack of the scene pass, the scale
// and rotation setters; and the reflected members of the other scene nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "SceneTestSupport.h"
#include "engine/EngineLogCapture.h"
#include "scene/Geometry.h"
#include "scene/LightSource.h"
#include "scene/SurfaceMaterial.h"
#include "scene/Texture.h"
#include "scene/TransformNode.h"

namespace {

// The caller supplies the map, so it still exists while the returned member is in use. The result
// can be null for an unknown name.
ClassMember* Member(IReflected* object, PropertyMap& map, const char* name) {
  object->Expose(&map);
  return map.FindMember(name);
}

// A failed ToString becomes the text "<refused>", so a test can check a refusal with the same
// string comparison as a value.
std::string Text(ClassMember* member, IReflected* object) {
  char buffer[64] = {};
  return member->ToString(object, buffer, sizeof buffer) ? buffer : "<refused>";
}

}  // namespace

TEST(TransformNodeTest, WorldMatrixSkipsPlainNodesBetweenTransforms) {
  TransformNode top, bottom;
  SNode plain;
  top.LocalTM.setTranslation(Vector3D(10, 0, 0));
  bottom.LocalTM.setTranslation(Vector3D(0, 1, 0));
  top.LinkChild(&plain);
  plain.LinkChild(&bottom);
  EXPECT_TRUE(bottom.GetWorldTM().getTranslation().isEqual(Vector3D(10, 1, 0), 1e-6f));
  // A plain node's world matrix is its nearest transforming ancestor's.
  EXPECT_TRUE(GetWorldTM(&plain).getTranslation().isEqual(Vector3D(10, 0, 0), 1e-6f));
  // With no transforming node on the way up, whether the argument is null or a plain node without
  // a parent, the result is the identity.
  EXPECT_TRUE(GetWorldTM(nullptr).equal(Matrix4D::identity));
  SNode lone;
  EXPECT_TRUE(GetWorldTM(&lone).equal(Matrix4D::identity));
  // The nodes are locals, so the links between them are cut by hand before their destructors run.
  plain.children.clear();
  top.children.clear();
}

TEST(TransformNodeTest, SelfParentIsLoggedOnceAndEndsTheWalk) {
  engine_test::LogCapture log;
  TransformNode loop, child;
  loop.SetName("loop");
  loop.LocalTM.setTranslation(Vector3D(3, 0, 0));
  // The parent pointer is set directly because the test needs a cycle. A walk that just followed
  // parents would never end here; the expected x of 3 shows that the node's own matrix is counted
  // once.
  loop.parent = &loop;
  child.parent = &loop;
  EXPECT_TRUE(child.GetWorldTM().getTranslation().isEqual(Vector3D(3, 0, 0), 1e-6f));
  int errors = 0;
  for (const std::string& line : log.Lines())
    if (line.find("SNode loop is parent of its own!!!") != std::string::npos) ++errors;
  EXPECT_EQ(errors, 1);
  // The pointers are cleared so that no destructor sees the cycle or a parent that is already
  // gone.
  loop.parent = nullptr;
  child.parent = nullptr;
}

TEST(TransformNodeTest, ComposingPassCachesWorldMatricesAndKeepsTheStackBalanced) {
  TransformNode a, b;
  a.LocalTM.setTranslation(Vector3D(1, 0, 0));
  b.LocalTM.setTranslation(Vector3D(0, 2, 0));
  a.LinkChild(&b);
  ResetWorldTMStack(nullptr);
  ComposeWorldTM = true;
  a.Render();
  ComposeWorldTM = false;
  // The one entry left is the base set by the reset, so each push during the pass was matched by a
  // pop.
  EXPECT_EQ(WorldTMStack.GetCount(), 1);
  EXPECT_TRUE(b.WorldTM.getTranslation().isEqual(Vector3D(1, 2, 0), 1e-6f));
  // Without composing, the cached matrices are pushed as they are.
  b.LocalTM.setTranslation(Vector3D(50, 50, 50));
  a.Render();
  EXPECT_TRUE(b.WorldTM.getTranslation().isEqual(Vector3D(1, 2, 0), 1e-6f));
  a.children.clear();
}

TEST(TransformNodeTest, NestingDeeperThanTheStackLeavesItsEntriesIntact) {
  // The test depends on this depth exceeding the stack's capacity. If the capacity is raised to
  // 200 or more, raise this too, or the overflow path is no longer exercised.
  constexpr int kDepth = 200;
  std::vector<std::unique_ptr<TransformNode>> chain;
  for (int i = 0; i < kDepth; ++i) {
    chain.push_back(std::make_unique<TransformNode>());
    chain.back()->LocalTM.setTranslation(Vector3D(1, 0, 0));
    if (i > 0) chain[size_t(i - 1)]->LinkChild(chain.back().get());
  }
  Matrix4D root = Matrix4D::identity;
  // The base is offset along z while the nodes move along x, so a nested matrix written over the
  // base entry would show in the comparison below.
  root.setTranslation(Vector3D(0, 0, 9));
  ResetWorldTMStack(&root);
  ComposeWorldTM = true;
  chain[0]->Render();
  ComposeWorldTM = false;
  EXPECT_EQ(WorldTMStack.GetCount(), 1);
  EXPECT_TRUE(WorldTMStack.Top().equal(root));
  EXPECT_TRUE(testing_support::TakeAssertions().empty());
  // The vector owns the nodes and the child links refer to the same objects, so the links are
  // dropped before the vector frees them.
  for (auto& n : chain) n->children.clear();
}

TEST(TransformNodeTest, ScaleSettersKeepDirectionsAndRebuildACollapsedAxis) {
  PropertyMap map;
  TransformNode t;
  ClassMember* scaleX = Member(&t, map, "ScaleX");
  ASSERT_NE(scaleX, nullptr);
  // The counter is global and other tests may have advanced it, so the check is relative: two
  // successful writes add two.
  const int32_t edits = TransformEditCount;
  ASSERT_TRUE(scaleX->FromString(&t, "0"));
  EXPECT_TRUE(t.LocalTM.GetXRow().isEqual(Vector3D(0, 0, 0), 1e-12f));
  // A zero scale leaves a zero row with no direction to rescale. The setter then falls back to the
  // x axis, which gives (3, 0, 0) and not another zero row.
  ASSERT_TRUE(scaleX->FromString(&t, "3"));
  EXPECT_TRUE(t.LocalTM.GetXRow().isEqual(Vector3D(3, 0, 0), 1e-6f));
  EXPECT_EQ(TransformEditCount, edits + 2);

  // X scale reaches the initial matrix too; Y does not.
  t.SetScaleY(2);
  // Restoring the initial matrix shows which setters wrote to it: the x scale of 3 survives, while
  // the y scale of 2 returns to 1.
  t.SetToInitial();
  EXPECT_EQ(t.LocalTM.m[0][0], 3.0f);
  EXPECT_EQ(t.LocalTM.m[1][1], 1.0f);
}

TEST(TransformNodeTest, RotationSettersClampTheNewAngleAndKeepScaleAndPosition) {
  struct Case {
    float given, used;
  } cases[] = {{270, 180}, {-200, -180}, {45, 45}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    TransformNode t;
    t.SetScaleY(2);
    t.LocalTM.setTranslation(Vector3D(4, 5, 6));
    t.SetRotX(c.given);
    TransformNode expected;
    Matrix3D r;
    r.rotation(c.used * 3.1415927f / 180, 0, 0);
    expected.LocalTM.setRotation(r);
    for (int col = 0; col < 3; ++col) {
      EXPECT_NEAR(t.LocalTM.m[0][col], expected.LocalTM.m[0][col], 1e-5f);
      // Scale sits in the rows, so after the rotation the y row must be exactly twice the unscaled
      // one while the other two match it.
      EXPECT_NEAR(t.LocalTM.m[1][col], 2 * expected.LocalTM.m[1][col], 1e-5f);
      EXPECT_NEAR(t.LocalTM.m[2][col], expected.LocalTM.m[2][col], 1e-5f);
    }
    EXPECT_TRUE(t.LocalTM.getTranslation().isEqual(Vector3D(4, 5, 6), 1e-6f));
  }
}

TEST(TransformNodeTest, LightsReadPositionAndDirectionFromTheirLocalMatrix) {
  TransformNode parent;
  parent.LocalTM.setTranslation(Vector3D(100, 0, 0));
  DirectionalLight light;
  parent.LinkChild(&light);
  ILight& l = light;
  l.SetPosition(Vector3D(1, 2, 3));
  l.SetDirection(Vector3D(0, 3, 0));
  // The parent's offset of 100 is not added: the light answers in its local space, so x is 1 and
  // not 101.
  EXPECT_TRUE(l.GetPosition().isEqual(Vector3D(1, 2, 3), 1e-6f));
  EXPECT_TRUE(l.GetDirection().isEqual(Vector3D(0, 1, 0), 1e-6f));
  // Setting the direction has to leave the matrix axes perpendicular, not just replace one row.
  EXPECT_NEAR(light.LocalTM.GetXRow().dot(light.LocalTM.GetZRow()), 0.0f, 1e-6f);
  EXPECT_EQ(l.GetRange(), 0.0f);
  l.SetRange(5);
  // A directional light ignores the range it is given and keeps reporting 0, whereas the point
  // light below stores it.
  EXPECT_EQ(l.GetRange(), 0.0f);
  PointLight point;
  static_cast<ILight&>(point).SetRange(5);
  EXPECT_EQ(point.Range, 5.0f);
  parent.children.clear();
}

TEST(TransformNodeTest, DirectionalFrustumEnclosesTheBoxAlongTheLight) {
  DirectionalLight light;
  light.SetDirection(Vector3D(0, 0, 1));
  const AABoundBox box(Vector3D(-1, -1, -1), Vector3D(1, 1, 1));
  // Half the diagonal of the box, about 1.73, which is the radius of the sphere around it.
  const float r = std::sqrt(3.0f);

  // Outside the box: the volume runs from d - r to d + r along the direction and holds every corner.
  light.SetPosition(Vector3D(0, 0, -10));
  // Here d is 10, so the volume covers distances 8.27 to 11.73 from the light, or z from -1.73 to
  // 1.73.
  const Frustum outside = light.GetFrustum(box);
  for (int k = 0; k < 8; ++k) {
    // Each bit of k picks the sign on one axis, so k = 5 gives (1, -1, 1). The corners are pulled
    // in by one percent to keep rounding at the planes out of the test.
    Vector3D corner((k & 1) ? 1.f : -1.f, (k & 2) ? 1.f : -1.f, (k & 4) ? 1.f : -1.f);
    EXPECT_TRUE(outside.PtIn(corner * 0.99f)) << k;
  }
  EXPECT_FALSE(outside.PtIn(Vector3D(0, 0, r + 0.1f)));

  // At the box's centre, d = 0: the near distance is -r, so the volume starts behind its own origin
  // (moved back by r from the centre) and ends at the centre.
  light.SetPosition(Vector3D(0, 0, 0));
  const Frustum inside = light.GetFrustum(box);
  // The volume spans z from -2r to 0, about -3.46 to 0, so -2.6 is inside and 0.5 is outside.
  EXPECT_TRUE(inside.PtIn(Vector3D(0, 0, -1.5f * r)));
  EXPECT_FALSE(inside.PtIn(Vector3D(0, 0, 0.5f)));
}

TEST(SceneMembersTest, TextureConstantsReadZeroAndRefuseWrites) {
  PropertyMap map;
  Texture t;
  t.Expose(&map);
  for (const char* name : {"Width", "Height", "NMips"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Text(map.FindMember(name), &t), "0");
    EXPECT_FALSE(map.FindMember(name)->FromString(&t, "5"));
  }
  EXPECT_EQ(Text(map.FindMember("Usage"), &t), "Unknown");
  EXPECT_EQ(map.FindMember("Usage")->typeName, "enum_Texture Usage");
  EXPECT_EQ(Text(map.FindMember("ColorFormat"), &t), "Unknown");
  EXPECT_EQ(Text(map.FindMember("DepthStencil"), &t), "None");
  EXPECT_EQ(Text(map.FindMember("MemoryPool"), &t), "<refused>");
  t.TexID = 4;
  ASSERT_TRUE(map.FindMember("File")->FromString(&t, "Textures\\stone.png"));
  EXPECT_EQ(t.name, "Textures\\stone.png");
  // Writing the file name drops the old texture id, so the 4 set above cannot go on standing for
  // the previous image.
  EXPECT_EQ(t.TexID, -1);
  // 65539 is 65536 + 3, so the high bits are lost and 3 remains.
  ASSERT_TRUE(map.FindMember("Stage")->FromString(&t, "65539"));
  EXPECT_EQ(t.Stage, 3);
}

TEST(SceneMembersTest, TransparencyIsAHexByte) {
  PropertyMap map;
  SurfaceMaterial m;
  ClassMember* transparency = Member(&m, map, "Transparency");
  // The text is read as hexadecimal, and 1FF, which is 511, does not fit the byte and ends as FF.
  ASSERT_TRUE(transparency->FromString(&m, "1FF"));
  EXPECT_EQ(m.Transparency, 0xFF);
  m.Transparency = 0;
  // Stepping down from 0 wraps to FF and still reports success, unlike the enum steps in the next
  // test, which stop at the first value.
  ASSERT_TRUE(transparency->Decrement(&m));
  EXPECT_EQ(m.Transparency, 0xFF);
  EXPECT_EQ(Text(transparency, &m), "FF");
}

TEST(SceneMembersTest, GeometryMembersDescribeItsMesh) {
  PropertyMap map;
  Geometry g;
  g.Expose(&map);
  EXPECT_EQ(Text(map.FindMember("Diffuse"), &g), "0");
  ClassMember* type = map.FindMember("PrimitiveType");
  EXPECT_EQ(type->typeName, "enum_Primitive Type");
  g.Mesh.setPriType(PrimitiveType::TriangleFan);
  EXPECT_EQ(Text(type, &g), "TriangleFan");
  EXPECT_FALSE(type->FromString(&g, "TriangleList"));  // read-only
  PrimitiveType value = PrimitiveType::TriangleFan;
  EXPECT_TRUE(ValueTraits<PrimitiveType>::Increment(value));
  EXPECT_EQ(value, PrimitiveType::TriangleStrip);
  value = PrimitiveType::TriangleFan;
  EXPECT_FALSE(ValueTraits<PrimitiveType>::Decrement(value));
  // Enum names are matched without regard to case.
  ASSERT_TRUE(ValueTraits<PrimitiveType>::FromString(value, "trianglelist"));
  EXPECT_EQ(value, PrimitiveType::TriangleList);
}

TEST(SceneMembersTest, RandomMeshPointNeverPicksTheLastVertex) {
  Primitive mesh;
  mesh.create(3, 0, VertexFormat::VertexN, PrimitiveType::PointList);
  const Vector3D points[3] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    // The vertex count is raised first so that index i is already within it when the position is
    // written.
    mesh.setNVert(i + 1);
    mesh.getVertexXYZ(i) = points[i];
  }
  // The choice is random, so it is repeated: if all three vertices were equally likely, 200 draws
  // would practically never miss the last one.
  for (int i = 0; i < 200; ++i) EXPECT_NE(RandomMeshPoint(mesh, 1).x, 3.0f);
  EXPECT_TRUE(RandomMeshPoint(mesh, 2).isEqual(Vector3D(0, 0, 0), 1e-9f));
}
