/*
 * Finds touching shapes with ODE and turns them into contact joints, once per render. Render makes
 * the ODE space and contact group on first use, renders the children so that their shapes exist,
 * empties the group and starts the pass. ODE then reports close pairs to a free callback, which
 * forwards to the member function that fills one shared contact buffer and makes the joints. The
 * static currentSpace links the two and is set only while a pass runs. Derived classes choose the
 * kind of ODE space through CreateSpace.
 */
#include "physics/CollideSpace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine_base/kStream.h"
#include "math/IRenderSystem.h"
#include "math/Gizmo.h"
#include "math/rsDraw.h"
#include "physics/CollideGeom.h"
#include "physics/PhysicsRecords.h"
#include "scene/Texture.h"

namespace {

// The space whose pass is running; saved and restored around each pass, so nested passes (a space rendered
// inside another's children) do not disturb each other.
CollideSpace* currentSpace = nullptr;

void NearCallback(void*, dGeomID o1, dGeomID o2) {
  if (currentSpace) currentSpace->NearCallback(o1, o2);
}

// A unit vector normal to n.
void FrictionDirection(const dReal* n, dReal* out) {
  // Cross with the axis least aligned with the normal.
  const double ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
  double a[3] = {0, 0, 0};
  // For n = (0, 0, 1) the X and Y parts tie at 0, the first test picks a = (1, 0, 0), and the
  // cross product below is (0, 1, 0).
  if (ax <= ay && ax <= az) a[0] = 1;
  else if (ay <= az) a[1] = 1;
  else a[2] = 1;
  double c[3] = {n[1] * a[2] - n[2] * a[1], n[2] * a[0] - n[0] * a[2], n[0] * a[1] - n[1] * a[0]};
  const double len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  // A unit normal crossed with its least aligned axis has a length of at least sqrt(2/3), so only
  // a normal of about zero length ends here.
  if (len < 1e-12) {
    out[0] = 1;
    out[1] = out[2] = 0;
  } else {
    for (int i = 0; i < 3; ++i) out[i] = c[i] / len;
  }
  out[3] = 0;
}

constexpr uint32_t kContactColour = 0x66FFA8C6;

}  // namespace

CollideSpace::~CollideSpace() { DestroySpace(); }

void CollideSpace::DestroySpace() {
  if (contactGroup) dJointGroupDestroy(contactGroup);
  contactGroup = nullptr;
  if (space) dSpaceDestroy(space);
  space = nullptr;
}

// Contact joints go in phase 0 and the space in phase 2. Render makes the contact group only
// together with the space, so collision resumes once both are gone.
void CollideSpace::DropODEObjects(int32_t phase) {
  if (phase == 0 && contactGroup) {
    dJointGroupDestroy(contactGroup);
    contactGroup = nullptr;
  }
  if (phase == 2) DestroySpace();
}

dSpaceID CollideSpace::CreateSpace(dSpaceID) { return nullptr; }

CollideSpace* CollideSpace::FindParentSpace() const {
  int32_t guard = 0;
  for (SNode* p = parent; p && guard < 4096; p = p->parent, ++guard)
    if (auto* s = dynamic_cast<CollideSpace*>(p)) return s;
  return nullptr;
}

// Only direct children are renamed; a geometry without a linked child keeps its name.
void CollideSpace::RenameGeoms() {
  for (SNode* child : children) {
    if (!dynamic_cast<CollideGeom*>(child)) continue;
    if (SNode* linked = GetLinkedChild(child, 0)) child->name = linked->name;
  }
}

int CollideSpace::GetSurfaceMode() const {
  int mode = dContactBounce | dContactSoftERP | dContactSoftCFM;
  if (fDir1) mode |= dContactFDir1;
  if (approx1) mode |= dContactApprox1_1;
  if (approx2) mode |= dContactApprox1_2;
  return mode;
}

bool CollideSpace::SurfaceIsFinite() const {
  const float values[10] = {mu, mu2, bounce, bounceVel, softERP, softCFM, motion1, motion2, slip1, slip2};
  for (float v : values)
    if (!physics::CheckFinite(this, "surface parameter", v)) return false;
  return true;
}

void CollideSpace::Render() {
  if (!space && GetPhysicsWorld()) {
    CollideSpace* parentSpace = FindParentSpace();
    // A parent makes its own space before it renders its children, so it is asked for first. If
    // the parent's CreateSpace returned null, this space becomes a top-level one.
    space = CreateSpace(parentSpace ? parentSpace->GetODESpace() : nullptr);
    if (space) {
      // The shapes stay their nodes': destroying the space must not destroy them.
      dSpaceSetCleanup(space, 0);
      contactGroup = dJointGroupCreate(0);
    }
  }
  // dCollide takes the contact limit in the low 16 bits of its flags, hence the upper bound. A
  // failed allocation leaves contacts null and is tried again at the next render.
  if (!contacts && capacity > 0 && capacity <= 0xFFFF)
    contacts.reset(new (std::nothrow) dContact[size_t(capacity)]);
  SNode::Render();
  // Without a buffer (or a contact group) nothing is collided.
  if (!space || !contacts || !contactGroup) return;
  CollideSpace* previous = currentSpace;
  currentSpace = this;
  dJointGroupEmpty(contactGroup);
  nContacts = 0;
  nCollided = 0;
  // One non-finite surface value skips the whole pass, leaving both counters at 0 and no contact
  // joints.
  if (SurfaceIsFinite()) dSpaceCollide(space, nullptr, &::NearCallback);
  currentSpace = previous;
}

void CollideSpace::NearCallback(dGeomID o1, dGeomID o2) {
  // A nested space meets this space's shapes (or another nested space) here; the pairs inside it are its
  // own render's.
  if (dGeomIsSpace(o1) || dGeomIsSpace(o2)) {
    // The pairs come back through the same callback with currentSpace unchanged, so their joints
    // land in this space's group and count against its capacity.
    dSpaceCollide2(o1, o2, nullptr, &::NearCallback);
    return;
  }
  dBodyID b1 = dGeomGetBody(o1);
  dBodyID b2 = dGeomGetBody(o2);
  if (!b1 && !b2) return;
  if (b1 && b2 && dAreConnected(b1, b2)) return;
  if (!contacts || capacity <= 0) return;
  // The stride makes ODE write into the geom member of successive dContact records. Each pair
  // reuses the buffer from index 0, which works because dJointCreateContact copies the record.
  int n = dCollide(o1, o2, capacity & 0xFFFF, &contacts[0].geom, sizeof(dContact));
  if (n <= 0) return;
  ++nCollided;
  if (drawContacts) {
    if (IRS) IRS->SetWorldTM(Matrix4D::identity);
    rsEnableZ(false);
  }
  // With 8 points found, 125 joints already made, a capacity of 128 and a limit of 5 per pair, n =
  // min(8, 3, 5) = 3. A negative limit counts as 0. The pair is already in nCollided even if n
  // ends at 0.
  n = std::min({n, capacity - nContacts, std::max(0, maxPerBodyContacts)});
  PhysicsWorldHandle world = GetPhysicsWorld();
  const float scale = GetWorldScale();
  for (int i = 0; i < n && world; ++i) {
    dContact& c = contacts[size_t(i)];
    // dCollide fills in only geom, so surface and fdir1 would otherwise hold leftovers from an
    // earlier pair.
    std::memset(&c.surface, 0, sizeof c.surface);
    std::memset(c.fdir1, 0, sizeof c.fdir1);
    c.surface.mode = GetSurfaceMode();
    c.surface.mu = std::max(0.0f, mu);
    c.surface.mu2 = std::max(0.0f, mu2);
    c.surface.bounce = bounce;
    c.surface.bounce_vel = bounceVel;
    c.surface.soft_erp = softERP;
    c.surface.soft_cfm = softCFM;
    c.surface.motion1 = motion1;
    c.surface.motion2 = motion2;
    c.surface.slip1 = slip1;
    c.surface.slip2 = slip2;
    if (fDir1) FrictionDirection(c.geom.normal, c.fdir1);
    ++nContacts;
    dJointID j = dJointCreateContact(world, contactGroup, &c);
    // The bodies keep the order of o1 and o2, because ODE's contact normal points into the first
    // one. A null body makes that side static.
    dJointAttach(j, b1, b2);
    if (drawContacts && scale > 0) {
      const Vector3D p(float(c.geom.pos[0] / scale), float(c.geom.pos[1] / scale), float(c.geom.pos[2] / scale));
      const Vector3D d(float(c.geom.normal[0]), float(c.geom.normal[1]), float(c.geom.normal[2]));
      DrawRay(Line3D(p, d), kContactColour, 30.0f, 5.0f);
    }
  }
  if (drawContacts) rsFlushLines3D(true);
}

void CollideSpace::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetSNodeClass("CollideSpace", this);
  map->Add(new Property<CollideSpace, bool>("Valid", nullptr, [](CollideSpace& s) { return s.IsValid(); }));
  map->AddMethod<CollideSpace>("RenameGeoms", &CollideSpace::RenameGeoms);
  map->AddBoolField("DrawContacts", &drawContacts);
  map->AddIntField("MaxPerBodyContacts", &maxPerBodyContacts);
  map->AddFloatField("Mu", &mu);
  map->AddFloatField("Mu2", &mu2);
  map->AddFloatField("Bounce", &bounce);
  map->AddFloatField("BounceVel", &bounceVel);
  map->AddFloatField("SoftERP", &softERP);
  map->AddFloatField("SoftCFM", &softCFM);
  map->AddFloatField("Motion1", &motion1);
  map->AddFloatField("Motion2", &motion2);
  map->AddFloatField("Slip1", &slip1);
  map->AddFloatField("Slip2", &slip2);
  map->AddBoolField("FDir1", &fDir1);
  map->AddBoolField("Approx1", &approx1);
  map->AddBoolField("Approx2", &approx2);
  map->AddIntField("NContacts", &nContacts, nullptr, true);
  map->AddIntField("NCollided", &nCollided, nullptr, true);
}

void CollideSpace::Serialize(OutStream& s) {
  SNode::Serialize(s);
  // This order must match Unserialize. The per-pair limit, the capacity and the drawing flag are
  // not stored.
  s << mu << mu2 << fDir1 << bounce << bounceVel << softERP << softCFM << motion1 << motion2 << slip1 << slip2
    << approx1 << approx2;
}

bool CollideSpace::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  physics::RecordReader r(s);
  r(mu)(mu2)(fDir1)(bounce)(bounceVel)(softERP)(softCFM)(motion1)(motion2)(slip1)(slip2)(approx1)(approx2);
  return true;
}

void CollideSimpleSpace::Expose(PropertyMap* map) {
  if (!map) return;
  CollideSpace::Expose(map);
  map->SetClass("CollideSimpleSpace", this);
}

dSpaceID CollideSimpleSpace::CreateSpace(dSpaceID parentSpace) { return dSimpleSpaceCreate(parentSpace); }

void CollideHashSpace::Expose(PropertyMap* map) {
  if (!map) return;
  CollideSpace::Expose(map);
  map->SetClass("CollideHashSpace", this);
}

dSpaceID CollideHashSpace::CreateSpace(dSpaceID parentSpace) { return dHashSpaceCreate(parentSpace); }

void CollideQuadSpace::Expose(PropertyMap* map) {
  if (!map) return;
  CollideSpace::Expose(map);
  map->SetClass("CollideQuadSpace", this);
  map->AddIntField("Depth", &depth);
  map->AddFloatField("CenterX", &center.x);
  map->AddFloatField("CenterY", &center.y);
  map->AddFloatField("CenterZ", &center.z);
  map->AddFloatField("ExtX", &extents.x);
  map->AddFloatField("ExtY", &extents.y);
  map->AddFloatField("ExtZ", &extents.z);
}

// A refusal leaves space null, so Render asks again each time and a corrected value takes effect
// at the next render. Once the space exists, changes to depth, centre or extents wait until it is
// dropped and made again.
dSpaceID CollideQuadSpace::CreateSpace(dSpaceID parentSpace) {
  if (depth < 1 || depth > 8) {
    physics::Refuse(this, "depth", depth);
    return nullptr;
  }
  if (!physics::CheckFiniteVector(this, "centre", center) || !physics::CheckPositive(this, "extent", extents.x) ||
      !physics::CheckPositive(this, "extent", extents.y) || !physics::CheckPositive(this, "extent", extents.z))
    return nullptr;
  const dVector3 c = {center.x, center.y, center.z, 0};
  const dVector3 e = {extents.x, extents.y, extents.z, 0};
  return dQuadTreeSpaceCreate(parentSpace, c, e, depth);
}
