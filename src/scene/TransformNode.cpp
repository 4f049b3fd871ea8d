/*
 * Places nodes in the scene through matrices whose rows 0 to 2 are the axes and whose row 3 is the
 * position, with a world matrix being the local one times that of the parents. Rendering carries
 * world matrices down the tree on the shared WorldTMStack, whereas GetWorldTM and GetParentTM
 * climb the parent pointers and need no render pass. Scale and rotation are not stored: they are
 * measured from LocalTM and written back into its rows. The stream helpers at the end leave out
 * the fourth column and rebuild it on reading.
 */
#include "scene/TransformNode.h"

#include <algorithm>
#include <cmath>

#include "engine/NodePool.h"
#include "engine_base/kLog.h"
#include "engine_base/kStream.h"

MatrixStack WorldTMStack;
// Chooses the source of world matrices in Render: true derives WorldTM from LocalTM and the stack,
// false uses the WorldTM already held by the node.
bool ComposeWorldTM = false;
// Goes up by one at each SetScaleX, SetScaleY or SetScaleZ call and each write of "PosX", "PosY"
// or "PosZ", even when the value stays the same.
int32_t TransformEditCount = 0;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kDegToRad = kPi / 180.0f;
constexpr float kRadToDeg = 180.0f / kPi;

// The flag, set by the TransformNode constructor, spares other nodes the dynamic_cast. Null gives
// null.
const TransformNode* AsTransform(const SNode* node) {
  return node && node->isTransformNode ? dynamic_cast<const TransformNode*>(node) : nullptr;
}

bool IsTransformObject(IReflected* object) { return object && dynamic_cast<TransformNode*>(object) != nullptr; }

float RowLength3(const Matrix4D& m, int row) {
  return std::sqrt(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2]);
}

// Takes in the fourth column too. For a matrix from ReadMatrix4D that column is 0 in rows 0 to 2,
// so the result equals RowLength3.
float RowLength4(const Matrix4D& m, int row) {
  float sum = 0;
  for (int c = 0; c < 4; ++c) sum += m.m[row][c] * m.m[row][c];
  return std::sqrt(sum);
}

// The row's direction times s; the unit axis of the row when the row has (almost) no length.
Vector3D ScaledRow(const Matrix4D& m, int row, float s) {
  Vector3D v(m.m[row][0], m.m[row][1], m.m[row][2]);
  // Row (3, 4, 0) with s = 10 gives (6, 8, 0). The fallback axis lets a row that was scaled to 0
  // grow again, though its former direction is lost.
  if (v.normalize() < 1e-11f) v = row == 0 ? Vector3D::oX : row == 1 ? Vector3D::oY : Vector3D::oZ;
  return v * s;
}

ClassMember* FloatProperty(const char* name, float (*get)(TransformNode&), void (*set)(TransformNode&, float)) {
  return new Property<TransformNode, float>(name, "float", get, set);
}

}  // namespace

TransformNode::TransformNode() : LocalTM(Matrix4D::identity), InitialTM(Matrix4D::identity) {
  isTransformNode = true;
}

void TransformNode::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetSNodeClass("TransformNode", this);
  // The getter measures a length, so it never reports a negative scale: after writing -2 the row
  // is reversed and "ScaleX" reads 2.
  map->Add(FloatProperty(
      "ScaleX", [](TransformNode& n) { return RowLength3(n.LocalTM, 0); },
      [](TransformNode& n, float v) { n.SetScaleX(v); }));
  map->Add(FloatProperty(
      "ScaleY", [](TransformNode& n) { return RowLength3(n.LocalTM, 1); },
      [](TransformNode& n, float v) { n.SetScaleY(v); }));
  map->Add(FloatProperty(
      "ScaleZ", [](TransformNode& n) { return RowLength3(n.LocalTM, 2); },
      [](TransformNode& n, float v) { n.SetScaleZ(v); }));
  map->Add(FloatProperty(
      "PosX", [](TransformNode& n) { return n.LocalTM.m[3][0]; },
      [](TransformNode& n, float v) {
        n.LocalTM.m[3][0] = v;
        ++TransformEditCount;
      }));
  map->Add(FloatProperty(
      "PosY", [](TransformNode& n) { return n.LocalTM.m[3][1]; },
      [](TransformNode& n, float v) {
        n.LocalTM.m[3][1] = v;
        ++TransformEditCount;
      }));
  map->Add(FloatProperty(
      "PosZ", [](TransformNode& n) { return n.LocalTM.m[3][2]; },
      [](TransformNode& n, float v) {
        n.LocalTM.m[3][2] = v;
        ++TransformEditCount;
      }));
  map->AddMethod<TransformNode>("Reset", &TransformNode::Reset);
  map->AddMethod<TransformNode>("SetToInitial", &TransformNode::SetToInitial);
  map->AddMethod<TransformNode>("SetSubtreeToInitial", &TransformNode::SetSubtreeToInitial);
  map->AddMethod<TransformNode>("FlipAxis", &TransformNode::FlipAxis);
  map->AddMethod<TransformNode>("AttachEffect", &TransformNode::AttachEffect);
}

void PropertyMap::SetTransformNodeClass(const char* name, TransformNode* owner) {
  // The qualified call bypasses virtual dispatch. A plain owner->Expose would run the override of
  // a derived class, and would recurse without end if that override is the caller.
  if (owner) owner->TransformNode::Expose(this);
  SetClass(name, owner);
}

void TransformNode::Render() {
  // A full stack refuses the push; the subtree then renders under the current top and nothing is popped,
  // so the entries of the ancestors stay as they are.
  if (WorldTMStack.GetCount() >= MatrixStack::kCapacity) {
    SNode::Render();
    return;
  }
  // When composing, the top of the stack is copied back into WorldTM, so the node keeps the result
  // after the pop. Otherwise WorldTM must have been set before the pass.
  if (ComposeWorldTM) {
    WorldTMStack.Push(LocalTM, false);
    WorldTM = WorldTMStack.Top();
  } else {
    WorldTMStack.Push(WorldTM, true);
  }
  SNode::Render();
  // Matches the single push above, so siblings start from the same top as this node did.
  WorldTMStack.Pop();
}

void TransformNode::Serialize(OutStream& s) {
  SNode::Serialize(s);
  WriteMatrix4D(s, LocalTM);
}

bool TransformNode::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  // Both matrices are assigned after a complete read, so a short one leaves them as they were.
  Matrix4D m = InitialTM;
  if (!ReadMatrix4D(s, m)) return false;
  InitialTM = m;
  LocalTM = m;
  return true;
}

// Works from the current LocalTM and not from the WorldTM member, so it reflects edits made since
// the last render.
Matrix4D TransformNode::GetWorldTM() const {
  Matrix4D world;
  world.mul(LocalTM, GetParentTM(this));
  return world;
}

// Solves world = LocalTM * parent for LocalTM. With a parent at x = 10 and a wanted world x of 15,
// the local x becomes 5. If the parent matrix cannot be inverted, for instance because of a zero
// scale, LocalTM stays unchanged and the caller is not told.
void TransformNode::SetWorldTM(const Matrix4D& world) {
  Matrix4D inverse = Matrix4D::identity;
  if (std::fabs(inverse.inverse(GetParentTM(this))) < 1e-11f) return;
  LocalTM.mul(world, inverse);
}

void TransformNode::SetAxisX(float x, float y, float z) {
  LocalTM.m[0][0] = InitialTM.m[0][0] = x;
  LocalTM.m[0][1] = InitialTM.m[0][1] = y;
  LocalTM.m[0][2] = InitialTM.m[0][2] = z;
}

void TransformNode::SetAxisY(float x, float y, float z) {
  LocalTM.m[1][0] = x;
  LocalTM.m[1][1] = y;
  LocalTM.m[1][2] = z;
}

void TransformNode::SetAxisZ(float x, float y, float z) {
  LocalTM.m[2][0] = x;
  LocalTM.m[2][1] = y;
  LocalTM.m[2][2] = z;
}

void TransformNode::SetScaleX(float s) {
  Vector3D v = ScaledRow(LocalTM, 0, s);
  SetAxisX(v.x, v.y, v.z);
  ++TransformEditCount;
}

void TransformNode::SetScaleY(float s) {
  Vector3D v = ScaledRow(LocalTM, 1, s);
  SetAxisY(v.x, v.y, v.z);
  ++TransformEditCount;
}

void TransformNode::SetScaleZ(float s) {
  Vector3D v = ScaledRow(LocalTM, 2, s);
  SetAxisZ(v.x, v.y, v.z);
  ++TransformEditCount;
}

float TransformNode::GetScale() const { return RowLength3(LocalTM, 0); }

// The angles are recovered from the matrix at each call. Different triples can describe the same
// rotation, so a value read back may differ from the one that was set.
float TransformNode::GetRotX() const { return Matrix3D(LocalTM).EulerXYZ().x * kRadToDeg; }
float TransformNode::GetRotY() const { return Matrix3D(LocalTM).EulerXYZ().y * kRadToDeg; }
float TransformNode::GetRotZ() const { return Matrix3D(LocalTM).EulerXYZ().z * kRadToDeg; }

void TransformNode::SetRotX(float degrees) {
  // Clamps and does not wrap: 270 becomes 180, not -90. The other two angles are read from the
  // matrix before SetRotation rewrites it.
  degrees = std::clamp(degrees, -180.0f, 180.0f);
  SetRotation(degrees, GetRotY(), GetRotZ());
}

void TransformNode::SetRotY(float degrees) {
  degrees = std::clamp(degrees, -180.0f, 180.0f);
  SetRotation(GetRotX(), degrees, GetRotZ());
}

void TransformNode::SetRotZ(float degrees) {
  degrees = std::clamp(degrees, -180.0f, 180.0f);
  SetRotation(GetRotX(), GetRotY(), degrees);
}

void TransformNode::SetRotation(float rx, float ry, float rz) {
  // The lengths must be taken before setRotation replaces the rows; multiplying them back
  // afterwards keeps the scale. A row of length 2 has length 2 again after the turn, and the
  // position row is not scaled.
  const float length[3] = {RowLength4(LocalTM, 0), RowLength4(LocalTM, 1), RowLength4(LocalTM, 2)};
  Matrix3D r;
  r.rotation(rx * kDegToRad, ry * kDegToRad, rz * kDegToRad);
  LocalTM.setRotation(r);
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 4; ++c) LocalTM.m[row][c] *= length[row];
}

void TransformNode::SetSubtreeToInitial() {
  SNodeIterator it;
  for (it.Start(this, &IsTransformObject); it.Current(); it.Next())
    if (auto* t = dynamic_cast<TransformNode*>(it.Current())) t->SetToInitial();
}

// Negates the Y and Z axes, which is a half turn about the node's own X axis. Two reversed axes
// keep the handedness, the position stays, and a second call restores the matrix.
void TransformNode::FlipAxis() {
  for (int row = 1; row <= 2; ++row)
    for (int c = 0; c < 3; ++c) LocalTM.m[row][c] = -LocalTM.m[row][c];
}

void TransformNode::AttachEffect() { AddNodeOfClass("AttachedEffect", "Effect"); }

Matrix4D GetParentTM(const SNode* node) {
  Matrix4D m = Matrix4D::identity;
  if (!node) return m;
  int32_t steps = 0;
  for (const SNode* p = node->parent; p; p = p->parent) {
    // Goes from the nearest parent outwards and multiplies on the right, so the nearest transform
    // applies first. The node's own matrix is left out and parents of other kinds add nothing.
    // Parents at x = 10 and x = 5 without rotation or scale give 15.
    if (const TransformNode* t = AsTransform(p)) m.mul(m, t->LocalTM);
    if (p->parent == p) {
      Logger::Error("SNode %s is parent of its own!!!", p->GetName());
      break;
    }
    // Ends the climb if the parent links form a longer loop, which the self-parent test above does
    // not catch.
    if (++steps >= NodePool::kNumSlots) break;
  }
  return m;
}

// The climb starts at the node itself, and the first transform node met gives the answer. A node
// without a transform thus gets the matrix of its nearest transform ancestor, and identity if it
// has none or is null.
Matrix4D GetWorldTM(const SNode* node) {
  int32_t steps = 0;
  for (const SNode* n = node; n; n = n->parent) {
    if (const TransformNode* t = AsTransform(n)) return t->GetWorldTM();
    if (n->parent == n || ++steps >= NodePool::kNumSlots) break;
  }
  return Matrix4D::identity;
}

void ResetWorldTMStack(const Matrix4D* m) { WorldTMStack.Reset(m ? *m : Matrix4D::identity); }

// Twelve floats, 48 bytes, row by row. The fourth column is dropped, so a matrix with other values
// there than 0, 0, 0, 1 does not survive a round trip.
void WriteMatrix4D(OutStream& s, const Matrix4D& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) s << m.m[r][c];
}

bool ReadMatrix4D(InStream& s, Matrix4D& m) {
  float v[12];
  if (s.Read(v, sizeof v) != sizeof v) return false;
  for (int r = 0; r < 4; ++r) {
    // Row 3 starts at v[9], so the position is in v[9] to v[11].
    for (int c = 0; c < 3; ++c) m.m[r][c] = v[r * 3 + c];
    m.m[r][3] = r == 3 ? 1.0f : 0.0f;
  }
  return true;
}

void WriteMatrix3D(OutStream& s, const Matrix3D& m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) s << m.m[r][c];
}

// Nine floats, 36 bytes, in the order WriteMatrix3D writes them; m is untouched when they are not
// all there.
bool ReadMatrix3D(InStream& s, Matrix3D& m) {
  float v[9];
  if (s.Read(v, sizeof v) != sizeof v) return false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.m[r][c] = v[r * 3 + c];
  return true;
}
