// Collision shapes, spaces and contacts, and the push force: sizes and masses as ODE gets them, offsets,
// refused values, the contact budget, nested spaces, the shape records, and where and how a push acts.
#include <ode/ode.h>

#include <functional>
#include <map>

#include "PhysicsTestSupport.h"
#include "scene/Geometry.h"

using namespace physics_test;

namespace {

using CollisionTest = PhysicsTest;

// Creates the node and sets its links only; the ODE shape is made by a later Render, so a test can
// still change sizes after this call. A null body gives a static shape, and without a space the
// shape goes into the object's own collision space.
template <class G>
G* AddShape(PhysicsObject* o, Body* body, SNode* placement = nullptr, SNode* space = nullptr) {
  auto* g = Add<G>(space ? space : Collidable(o));
  g->SetBody(body);
  g->SetPlacementNode(placement);
  return g;
}

TEST_F(CollisionTest, SphereSizeAndMassOnABody) {
  PhysicsObject* o = Layout();
  Body* b = AddBodyAt(o, Vector3D(0, 0, 0), "Ball", 2.0f);
  auto* sphere = AddShape<CollideSphere>(o, b);
  o->Render();
  ASSERT_TRUE(sphere->IsValid());
  EXPECT_NEAR(dGeomSphereGetRadius(sphere->geom), 1.0, 1e-6);
  dMass m;
  dBodyGetMass(b->GetODEBody(), &m);
  EXPECT_NEAR(m.mass, 2.0, 1e-9);
  // ODE stores the 3 x 3 matrix in rows of four numbers, so the diagonal sits at 0, 5 and 10.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.I[i * 4 + i], 0.8, 1e-6);
  EXPECT_EQ(b->mass, 2.0f) << "the body's own fields stay";
}

TEST_F(CollisionTest, StaticShapesFollowPlacementScale) {
  PhysicsObject* o = Layout();
  TransformNode* place = AddTransform(o, Vector3D(100, 0, 0), "Place", Vector3D(2, 1, 1));
  auto* box = AddShape<CollideBox>(o, nullptr, place);
  auto* ray = AddShape<CollideRay>(o, nullptr, place);
  auto* capsule = AddShape<CollideCapsule>(o, nullptr, place);
  auto* plane = AddShape<CollidePlane>(o, nullptr);
  plane->plane.d = 50;
  auto* cylinder = AddShape<CollideCylinder>(o, nullptr);
  o->Render();
  dVector3 l;
  dGeomBoxGetLengths(box->geom, l);
  // The default box is 100 units on each side, and the placement stretches X by 2, which gives 2,
  // 1 and 1 in ODE.
  EXPECT_NEAR(l[0], 2.0, 1e-6);
  EXPECT_NEAR(l[1], 1.0, 1e-6);
  EXPECT_NEAR(l[2], 1.0, 1e-6);
  EXPECT_NEAR(dGeomGetPosition(box->geom)[0], 1.0, 1e-6);
  EXPECT_NEAR(dGeomRayGetLength(ray->geom), 10.0, 1e-6) << "a ray is never scaled";
  dReal r, len;
  dGeomCapsuleGetParams(capsule->geom, &r, &len);
  // The default radius of 20 and height of 60 both take the factor 2, although the placement is
  // stretched along X alone: 20 * 2 / 100 = 0.4 and 60 * 2 / 100 = 1.2.
  EXPECT_NEAR(r, 0.4, 1e-6);
  EXPECT_NEAR(len, 1.2, 1e-6);
  dVector4 p;
  dGeomPlaneGetParams(plane->geom, p);
  EXPECT_NEAR(p[2], 1.0, 1e-9);
  // The sign turns because ODE writes a plane as ax + by + cz = d, while the node keeps d on the
  // same side as the normal. So 50 units become -0.5.
  EXPECT_NEAR(p[3], -0.5, 1e-6);
  // The cylinder node yields no ODE shape here, while the other shapes in the same space are made
  // as usual.
  EXPECT_FALSE(cylinder->IsValid());
}

TEST_F(CollisionTest, RefusedSizesMakeNoShape) {
  struct Case {
    const char* what;
    // The common return type lets one loop drive five different classes. Each function spoils a
    // single value and leaves the rest at their defaults; the default plane normal is (0, 0, 1),
    // so c = 0 alone makes it a zero vector.
    std::function<CollideGeom*(PhysicsObject*)> make;
  } cases[] = {
      {"negative box", [](PhysicsObject* o) { auto* g = AddShape<CollideBox>(o, nullptr); g->ext.y = -1; return g; }},
      {"zero radius", [](PhysicsObject* o) { auto* g = AddShape<CollideSphere>(o, nullptr); g->radius = 0; return g; }},
      {"nan height", [](PhysicsObject* o) { auto* g = AddShape<CollideCapsule>(o, nullptr); g->height = NAN; return g; }},
      {"zero plane normal", [](PhysicsObject* o) { auto* g = AddShape<CollidePlane>(o, nullptr); g->plane.c = 0; return g; }},
      {"infinite ray", [](PhysicsObject* o) { auto* g = AddShape<CollideRay>(o, nullptr); g->length = INFINITY; return g; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new layout for each case, so that a refused shape cannot affect the next one.
    PhysicsObject* o = Layout();
    CollideGeom* g = c.make(o);
    o->Render();
    EXPECT_FALSE(g->IsValid());
  }
}

TEST_F(CollisionTest, OffsetsOnBodiesAndStaticShapes) {
  PhysicsObject* o = Layout();
  Body* b = AddBodyAt(o, Vector3D(0, 0, 0), "B");
  auto* identity = AddShape<CollideSphere>(o, b);
  // An identity matrix counts as no offset at all, so hasOffset stays false.
  identity->SetOffsetTM(Matrix4D::identity);
  EXPECT_FALSE(identity->hasOffset);
  Matrix4D shift = Matrix4D::identity;
  shift.setTranslation(Vector3D(0, 0, 50));
  auto* onBody = AddShape<CollideSphere>(o, b);
  onBody->SetOffsetTM(shift);
  TransformNode* place = AddTransform(o, Vector3D(100, 0, 0), "Place");
  auto* still = AddShape<CollideBox>(o, nullptr, place);
  still->SetOffsetTM(shift);
  o->Render();
  EXPECT_EQ(identity->transformGeom, nullptr);
  ASSERT_TRUE(onBody->IsValid());
  EXPECT_NEAR(dGeomGetOffsetPosition(onBody->geom)[2], 0.5, 1e-6);
  // The body stands at the origin, so the shape's world position equals its offset, 50 / 100 =
  // 0.5.
  EXPECT_NEAR(dGeomGetPosition(onBody->geom)[2], 0.5, 1e-6);
  ASSERT_TRUE(still->IsValid());
  const dReal* p = dGeomGetPosition(still->geom);
  // A static shape has no body to be offset from, so placement and offset are combined into one
  // position: 1.0 along X from the placement and 0.5 along Z from the offset.
  EXPECT_NEAR(p[0], 1.0, 1e-6);
  EXPECT_NEAR(p[2], 0.5, 1e-6);
  // Releasing leaves nothing behind; the next render makes the shape again.
  onBody->Release();
  EXPECT_FALSE(onBody->IsValid());
  o->Render();
  EXPECT_TRUE(onBody->IsValid());
}

// A shape whose body is not there yet is held back; it must not turn into a static shape in the
// meantime.
TEST_F(CollisionTest, ShapeWaitsForItsBody) {
  PhysicsObject* o = Layout();
  auto* body = Add<Body>(Bodies(o), "NoNodeYet");
  auto* sphere = AddShape<CollideSphere>(o, body);
  o->Render();
  EXPECT_FALSE(sphere->IsValid());
  TransformNode* t = AddTransform(nullptr, Vector3D(0, 0, 0), "Late");
  body->LinkChild(t);
  o->LinkChild(t);
  body->Rename();
  // One render is enough for both, which requires the body to be made before the shapes that refer
  // to it.
  o->Render();
  EXPECT_TRUE(sphere->IsValid());
  EXPECT_EQ(dGeomGetBody(sphere->geom), body->GetODEBody());
}

TEST_F(CollisionTest, TriMeshBakesUnderItsMatrixAndScale) {
  PhysicsObject* o = Layout();
  auto* mesh = AddShape<CollideTriMesh>(o, nullptr);
  // The transform hangs below the mesh node and carries the geometry, so the triangles are found
  // by walking down from the shape.
  TransformNode* t = AddTransform(mesh, Vector3D(0, 0, 100), "MeshPlace", Vector3D(2, 2, 2));
  BaseMesh& m = Add<Geometry>(t, "Tri")->Mesh;
  m.create(3, 3, VertexFormat::VertexN, PrimitiveType::TriangleList);
  m.setNVert(3);
  const float pts[9] = {0, 0, 0, 100, 0, 0, 0, 100, 0};
  // The position is at the start of a vertex, and 12 bytes are its three floats.
  for (int i = 0; i < 3; ++i) std::memcpy(m.getVertexData(i), pts + i * 3, 12);
  const uint16_t idx[3] = {0, 1, 2};
  m.setIndices(idx, 3);
  o->Render();
  ASSERT_TRUE(mesh->IsValid());
  EXPECT_TRUE(mesh->IsMeshValid());
  EXPECT_EQ(mesh->GetNTriangles(), 1);
  ASSERT_EQ(mesh->vertices.size(), 9u);
  // The baked vertices lie flat as x, y, z. Index 3 is the second point's x, 100 * 2 / 100 = 2,
  // and index 2 is the first point's z, which comes from the placement alone: 100 / 100 = 1.
  EXPECT_NEAR(mesh->vertices[3], 2.0f, 1e-6);
  EXPECT_NEAR(mesh->vertices[2], 1.0f, 1e-6);
  // With no geometry beneath it, the node has nothing to bake and makes no shape.
  auto* empty = AddShape<CollideTriMesh>(o, nullptr);
  o->Render();
  EXPECT_FALSE(empty->IsValid());
}

TEST_F(CollisionTest, ShapeRecords) {
  // A shape's record starts with 48 bytes common to all shapes, followed by the values of its own
  // class, given as tail. Writing the copy again and comparing the bytes covers each stored field
  // without naming it.
  auto check = [](CollideGeom& a, CollideGeom& b, std::vector<unsigned char> tail) {
    SCOPED_TRACE(a.GetClassName());
    const std::vector<unsigned char> payload = ClassPayload(&a);
    ASSERT_EQ(payload.size(), 48 + tail.size());
    EXPECT_EQ(std::vector<unsigned char>(payload.begin() + 48, payload.end()), tail);
    ASSERT_TRUE(RoundTrip(a, b));
    EXPECT_EQ(ClassPayload(&b), payload);
    EXPECT_EQ(b.hasOffset, a.hasOffset);
  };
  Matrix4D shifted = Matrix4D::identity;
  shifted.setTranslation(Vector3D(1, 2, 3));
  CollideBox box, box2;
  box.ext = Vector3D(1, 2, 3);
  box.SetOffsetTM(shifted);
  check(box, box2, Floats({1, 2, 3}));
  CollideSphere sphere, sphere2;
  // Sphere, cylinder, capsule and ray are written untouched, so these numbers also pin down the
  // default sizes.
  check(sphere, sphere2, Floats({100}));
  CollideCylinder cyl, cyl2;
  check(cyl, cyl2, Floats({50, 200}));
  CollideCapsule cap, cap2;
  check(cap, cap2, Floats({20, 60}));
  CollideRay ray, ray2;
  check(ray, ray2, Floats({1000}));
  CollidePlane plane, plane2;
  plane.plane.d = 7;
  check(plane, plane2, Floats({0, 0, 1, 7}));
  CollideTriMesh tri, tri2;
  check(tri, tri2, {});
  // A space is no shape and has no 48-byte start. Its record mixes floats with single bytes and no
  // padding: 8 + 1 + 32 + 2 = 43 bytes, the last two being fDir1 and approx2 as set here.
  CollideHashSpace space, space2;
  space.bounce = 0.5f;
  space.fDir1 = true;
  space.approx2 = false;
  std::vector<unsigned char> want = Floats({0.2f, 0.2f});
  want.push_back(1);
  for (unsigned char c : Floats({0.5f, 0, 0.1f, 0.001f, 0, 0, 0.01f, 0.01f})) want.push_back(c);
  want.push_back(1);
  want.push_back(0);
  EXPECT_EQ(ClassPayload(&space), want);
  ASSERT_TRUE(RoundTrip(space, space2));
  EXPECT_TRUE(space2.fDir1);
  EXPECT_FALSE(space2.approx2);
}

// A box of 100 units resting on the plane z = 0.
struct Resting {
  PhysicsObject* o;
  Body* body;
  CollideSpace* space;
};

class ContactTest : public PhysicsTest {
 protected:
  Body* BoxAt(PhysicsObject* o, const Vector3D& pos, const char* name, SNode* space = nullptr) {
    Body* b = AddBodyAt(o, pos, name);
    AddShape<CollideBox>(o, b, nullptr, space);
    return b;
  }
  Resting BoxOnPlane() {
    PhysicsObject* o = Layout();
    AddShape<CollidePlane>(o, nullptr);
    // Half the box is 50 units, so a centre at 49 sinks it one unit into the plane and the very
    // first frame finds a contact.
    Body* b = BoxAt(o, Vector3D(0, 0, 49), "Box");
    return {o, b, Collidable(o)};
  }
};

TEST_F(ContactTest, BoxOnPlaneTouchesOncePerFrame) {
  Resting r = BoxOnPlane();
  for (int frame = 0; frame < 3; ++frame) {
    r.o->Render();
    // Stays at 1 in each frame, so the counters start afresh and do not add up over time.
    EXPECT_EQ(r.space->nCollided, 1);
    EXPECT_GE(r.space->nContacts, 1);
    EXPECT_LE(r.space->nContacts, 5);
  }
  // With no contacts allowed per pair, the pair is still counted as touching but produces nothing.
  r.space->maxPerBodyContacts = 0;
  r.o->Render();
  EXPECT_EQ(r.space->nCollided, 1);
  EXPECT_EQ(r.space->nContacts, 0);
}

TEST_F(ContactTest, JointedPairMakesNoContacts) {
  PhysicsObject* o = Layout();
  Body* a = BoxAt(o, Vector3D(0, 0, 0), "A");
  Body* b = BoxAt(o, Vector3D(50, 0, 0), "B");
  o->Render();
  // The boxes are 100 wide and 50 apart, so they overlap; this shows that it is the hinge, and not
  // the distance, that silences the pair below.
  EXPECT_EQ(Collidable(o)->nCollided, 1);
  auto* hinge = Add<HingeJoint>(Joints(o), "H");
  LinkTo(hinge, a);
  LinkTo(hinge, b);
  o->Render();
  // Two bodies held by a joint are skipped before the pair is counted, so nCollided drops to 0 as
  // well.
  EXPECT_EQ(Collidable(o)->nCollided, 0);
}

TEST_F(ContactTest, FrameBudgetOf128Contacts) {
  PhysicsObject* o = Layout();
  CollideSpace* space = Collidable(o);
  // 30 pairs of boxes far apart, each a box with a second one turned 45 degrees sunk into its top face: the
  // square and the turned square overlap in an octagon, 8 points per pair.
  std::vector<Body*> boxes;
  for (int i = 0; i < 30; ++i) {
    // Pairs stand 300 units apart. Even a turned box reaches only about 71 units from its centre,
    // so no pair touches its neighbour.
    boxes.push_back(BoxAt(o, Vector3D(float(i) * 300.0f, 0, 0), "Lower"));
    // The lower box ends at 50 and the upper one begins at 95 - 50 = 45, an overlap of 5 units.
    Body* upper = BoxAt(o, Vector3D(float(i) * 300.0f, 0, 95), "Upper");
    Matrix3D turn;
    turn.rotation(0.0f, 0.0f, 0.7853982f);
    upper->GetNode()->LocalTM.setRotation(turn);
  }
  // Thirty pairs with 5 contacts each would need 150, which is more than the 128 a frame may hold.
  space->maxPerBodyContacts = 5;
  o->Render();
  EXPECT_EQ(space->nCollided, 30);
  EXPECT_EQ(space->nContacts, 128);
  // In the order the pairs came: 5 each for 25 of them, 3 for the next, none for the rest.
  std::map<int, int> perBody;
  // Contacts are joints in ODE and are still attached after the render, so counting the joints of
  // each lower box shows how the budget was shared out: 25 * 5 + 3 = 128, leaving 4 boxes with
  // none.
  for (Body* b : boxes) ++perBody[dBodyGetNumJoints(b->GetODEBody())];
  EXPECT_EQ(perBody, (std::map<int, int>{{0, 4}, {3, 1}, {5, 25}}));
}

TEST_F(ContactTest, NestedSpaceIsMadeInsideItsParent) {
  PhysicsObject* o = Layout();
  AddShape<CollidePlane>(o, nullptr);
  auto* inner = Add<CollideSimpleSpace>(Collidable(o), "Inner");
  BoxAt(o, Vector3D(0, 0, 49), "InnerBox", inner);
  // This box begins at 98 and the one below it ends at 99, so they touch by one unit, while the
  // upper box stays well clear of the plane.
  BoxAt(o, Vector3D(0, 0, 49 + 99), "Stacked", inner);
  o->Render();
  ASSERT_TRUE(inner->IsValid());
  // In ODE a space is itself a geom, which is why its handle can be cast and asked for its
  // enclosing space.
  EXPECT_EQ(dGeomGetSpace(reinterpret_cast<dGeomID>(inner->space)), Collidable(o)->space);
  EXPECT_EQ(inner->nCollided, 1) << "the two boxes inside";
  EXPECT_EQ(Collidable(o)->nCollided, 1) << "the lower box against the outer plane";
}

TEST_F(ContactTest, FirstFrictionDirectionIsNormalToTheContact) {
  Resting r = BoxOnPlane();
  r.space->fDir1 = true;
  r.o->Render();
  ASSERT_GT(r.space->nContacts, 0);
  const dContact& c = r.space->contacts[0];
  EXPECT_TRUE(c.surface.mode & dContactFDir1);
  const double dot = c.fdir1[0] * c.geom.normal[0] + c.fdir1[1] * c.geom.normal[1] + c.fdir1[2] * c.geom.normal[2];
  const double len = std::sqrt(c.fdir1[0] * c.fdir1[0] + c.fdir1[1] * c.fdir1[1] + c.fdir1[2] * c.fdir1[2]);
  // ODE expects the first friction direction to be of unit length and perpendicular to the contact
  // normal; both are computed here by hand.
  EXPECT_NEAR(dot, 0.0, 1e-9);
  EXPECT_NEAR(len, 1.0, 1e-9);
}

TEST_F(ContactTest, SpaceWithoutBufferCollidesNothing) {
  Resting r = BoxOnPlane();
  // Without room for contacts the space is still made, but pairs are not even counted.
  r.space->capacity = 0;
  r.o->Render();
  EXPECT_TRUE(r.space->IsValid());
  EXPECT_EQ(r.space->nCollided, 0);
  EXPECT_EQ(r.space->nContacts, 0);
}

TEST_F(ContactTest, DestroyedSpaceLeavesItsShapesToTheirNodes) {
  Resting r = BoxOnPlane();
  r.o->Render();
  CollideSpace* space = r.space;
  // Copied before the space goes, because the child list is emptied below.
  std::vector<SNode*> shapes(space->children.begin(), space->children.end());
  r.o->RemoveChild(space);
  // Emptied first, so that deleting the space node does not take the shape nodes with it.
  space->children.clear();
  delete space;
  for (SNode* n : shapes) {
    auto* g = dynamic_cast<CollideGeom*>(n);
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->IsValid()) << "the shape is still its node's";
    // The shapes must have been taken out of the ODE space before it was destroyed; otherwise they
    // would still refer to it.
    EXPECT_EQ(dGeomGetSpace(g->geom), nullptr);
    Destroy(g);
  }
}

TEST_F(ContactTest, QuadSpaceRefusesHugeDepth) {
  PhysicsObject* o = Layout();
  auto* quad = Add<CollideQuadSpace>(o, "Quad");
  quad->depth = 40;
  o->Render();
  EXPECT_FALSE(quad->IsValid());
  // A refusal is not final: once the depth is acceptable, the next render makes the same node's
  // space.
  quad->depth = 3;
  o->Render();
  EXPECT_TRUE(quad->IsValid());
}

TEST_F(ContactTest, PushActsOnlyAfterRenderAlongTheCone) {
  struct Case {
    const char* what;
    float cone, radius;
    bool bodyRelative;
    bool turned;
  } cases[] = {
      {"cone 0 pushes along local +Z", 0.0f, 0.0f, false, false},
      {"radius 0 adds no torque", 0.3f, 0.0f, false, false},
      {"body-relative force turns with the body", 0.0f, 0.0f, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PhysicsObject* o = Layout();
    Body* b = AddBodyAt(o, Vector3D(0, 0, 0), "B");
    o->Render();
    if (c.turned) {
      // ODE puts w first, followed by x, y, z, and takes half the angle: 0.25 * pi for 90 degrees.
      // This turns +Z into -Y, hence the expected force of -3 along Y.
      const dQuaternion q = {std::cos(0.25 * M_PI), std::sin(0.25 * M_PI), 0, 0};  // 90 degrees about X
      dBodySetQuaternion(b->GetODEBody(), q);
    }
    auto* push = Add<PushForce>(o, "Push");
    LinkTo(push, b);
    push->cone = c.cone;
    push->radius = c.radius;
    push->amount = 3.0f;
    push->bodyRelative = c.bodyRelative;
    push->Apply();
    EXPECT_EQ(dBodyGetForce(b->GetODEBody())[2], 0.0) << "no target before the first render";
    // Only the push is rendered, not the whole object. No simulation step runs that would clear
    // the body's force before it is read.
    push->Render();
    push->Apply();
    const dReal* f = dBodyGetForce(b->GetODEBody());
    const dReal* t = dBodyGetTorque(b->GetODEBody());
    // The length equals the amount whatever the cone, because the cone changes only the direction.
    EXPECT_NEAR(std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]), 3.0, 1e-5);
    if (c.turned) EXPECT_NEAR(f[1], -3.0, 1e-5);
    else if (c.cone == 0) EXPECT_NEAR(f[2], 3.0, 1e-5);
    EXPECT_NEAR(t[0] * t[0] + t[1] * t[1] + t[2] * t[2], 0.0, 1e-12);
  }
}

TEST_F(ContactTest, ConeDirectionsStayInsideTheCap) {
  for (float cone : {0.0f, 0.1f, 1.0f, 3.1415927f}) {
    for (int i = 0; i < 200; ++i) {
      const Vector3D d = RandomConeDirection(cone);
      ASSERT_NEAR(d.norm(), 1.0f, 1e-4);
      // For a unit vector, z is the cosine of its angle to +Z, so lying inside the cone means z >=
      // cos(cone). A cone of 0 leaves only +Z, and one of pi allows the whole sphere.
      ASSERT_GE(d.z, std::cos(cone) - 1e-4f);
    }
  }
}

}  // namespace
