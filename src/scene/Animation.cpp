/*
 * Advances animation clocks and turns keyframe curves into transforms on scene nodes.
 * UpdateFrameClock leaves the length of the last frame in FrameTimeStack, and Animation::Render
 * adds it to a playing clock. AnimationBlock pushes its own CurrentTime on AnimationTimeStack
 * while it renders its subtree, and the PRS and UV animations below it evaluate their curves at
 * the top of that stack. Bind has to connect a PRSAnimation to a transform node by name before its
 * Render has anything to pose. The stacks and SelectionDrawing are process-wide, so each push
 * needs its matching pop.
 */
#include "scene/Animation.h"

#include <cmath>

#include "engine/NodePool.h"
#include "engine/NodeStream.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kStream.h"
#include "platform/win/Time.h"
#include "scene/SceneResource.h"
#include "scene/Skin.h"
#include "scene/TransformNode.h"

std::vector<float> FrameTimeStack;
std::vector<float> AnimationTimeStack;
bool SelectionDrawing = false;

namespace {

// Tick of the previous UpdateFrameClock; 0 means there is none yet.
uint32_t g_lastTick = 0;

// A curve member: the getter hands out a copy of the curve, the setter assigns a whole curve. Curves have
// no text form.
template <class C, class Curve>
class CurveMember : public ClassMember {
 public:
  CurveMember(const char* memberName, const char* type, Curve C::*member) : ClassMember(memberName), member_(member) {
    typeName = type;
  }
  bool GetValue(IReflected* object, void* value) override {
    // The cast rejects an object of another class, so the call returns false instead of reading
    // through a member pointer that does not belong to it. The caller's value must point to a
    // Curve of exactly this type, which nothing here can check.
    C* c = object ? dynamic_cast<C*>(object) : nullptr;
    if (!c || !value) return false;
    *static_cast<Curve*>(value) = c->*member_;
    return true;
  }
  bool SetValue(IReflected* object, const void* value) override {
    C* c = object ? dynamic_cast<C*>(object) : nullptr;
    if (!c || !value) return false;
    const Curve& v = *static_cast<const Curve*>(value);
    (c->*member_).Times = v.Times;
    (c->*member_).Values = v.Values;
    (c->*member_).Default = v.Default;
    return true;
  }

 private:
  Curve C::*member_;
};

bool IsSkin(const SNode* node) { return node && dynamic_cast<const Skin*>(node) != nullptr; }

// Null for a null node, for one without the isTransformNode flag and for one that fails the cast,
// so callers test only the result.
TransformNode* AsTransform(SNode* node) {
  return node && node->isTransformNode ? dynamic_cast<TransformNode*>(node) : nullptr;
}

// The wrap of a looping clock into [start, start + total). A length that is not positive holds the clock
// at its start, so the time stays finite.
float WrapTime(float a, float start, float total) {
  // Written as a negated comparison so that a NaN length also takes this exit; fmod by zero would
  // give NaN.
  if (!(total > 0.0f)) return start;
  // With start 100, total 1000 and a 2600, fmod(2500, 1000) is 500 and the result 600. fmod keeps
  // the sign of its first argument, so a must not lie before start; Render calls this only once a
  // has passed the end.
  return start + std::fmod(a - start, total);
}

}  // namespace

float TopTime(const std::vector<float>& stack) { return stack.empty() ? 0.0f : stack.back(); }

void UpdateFrameClock() {
  const uint32_t now = platform::GetTickCount();
  // The first call measures against itself and so yields 0 rather than the whole system uptime.
  if (g_lastTick == 0) g_lastTick = now;
  FrameTimeStack.clear();
  // The subtraction is unsigned, so it stays right when the tick counter wraps: from 0xFFFFFFFB to
  // 5 it gives 10.
  FrameTimeStack.push_back(float(now - g_lastTick));
  g_lastTick = now;
}

void ResetFrameClock() {
  g_lastTick = 0;
  FrameTimeStack.clear();
}

// ---- Animation ----

void Animation::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetSNodeClass("Animation", this);
  map->Add(new Property<Animation, float>(
      "TotalTime", "float", [](Animation& a) { return a.TotalTime; },
      [](Animation& a, float v) { a.SetTotalTime(v); }));
  map->Add(new Property<Animation, float>(
      "StartTime", "float", [](Animation& a) { return a.StartTime; },
      [](Animation& a, float v) { a.SetStartTime(v); }));
  map->AddFloatField("CurrentTime", &CurrentTime);
  map->AddBoolField("Looped", &Looped);
  // No setter is given, so Played changes through the Play and Stop methods, which also adjust
  // CurrentTime.
  map->Add(new Property<Animation, bool>("Played", "bool", [](Animation& a) { return a.Played; }));
  map->AddMethod<Animation>("Play", &Animation::Play);
  map->AddMethod<Animation>("Pause", &Animation::Pause);
  map->AddMethod<Animation>("Stop", &Animation::Stop);
}

void Animation::Play() {
  // Rewinds only when starting from a stopped state. On an animation that is already playing, Play
  // just lifts a pause and the clock goes on from where it stood.
  if (!Played) CurrentTime = StartTime;
  Played = true;
  Paused = false;
}

void Animation::Render() {
  // A paused clock keeps CurrentTime, whether it plays by itself or follows a driver.
  if (Paused) return;
  if (Played) {
    float a = CurrentTime + TopTime(FrameTimeStack);
    const float end = StartTime + TotalTime;
    // With StartTime 0 and TotalTime 1000, a clock at 990 and a 30 ms frame reach 1020: looped it
    // continues at 20, otherwise it is held at 1000. Played stays true at the end, so only Stop
    // returns the clock to following the stack.
    if (a > end) a = Looped ? WrapTime(a, StartTime, TotalTime) : end;
    CurrentTime = a;
    return;
  }
  // Not playing by itself: the clock follows its driver, or reads 0 when no driver has pushed a
  // time.
  CurrentTime = TopTime(AnimationTimeStack);
}

void Animation::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << 0.0f << TotalTime << StartTime;
}

bool Animation::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  float v[3];
  // All three floats are read before a field is assigned, so a short record leaves both times as
  // they were. The first float is the reserved one and is dropped.
  if (s.Read(v, sizeof(v)) != sizeof(v)) return false;
  TotalTime = v[1];
  StartTime = v[2];
  return true;
}

// One animation of a bound subtree: its target is the first transform node under p (p included) of its
// name, letter case ignored, that is not a bone of a skin; its parent node the last node named like its
// parent animation other than the target's parent.
static void BindOne(Animation* a, SNode* p) {
  SNodeIterator find;
  find.Start(p);
  for (IReflected* o = find.Current(); o; o = find.Next()) {
    TransformNode* t = AsTransform(dynamic_cast<SNode*>(o));
    // Bones are passed over and the search goes on, so a later node of the same name outside a
    // skin can still match. Without a match, Target and ParentNode keep their earlier values.
    if (!t || !EqualsIgnoreCase(t->name.c_str(), a->name.c_str()) || IsSkin(t->parent)) continue;
    a->Target = t;
    if (Animation* b = dynamic_cast<Animation*>(a->parent)) {
      SNodeIterator again;
      again.Start(p);
      for (IReflected* q = again.Current(); q; q = again.Next()) {
        SNode* n = dynamic_cast<SNode*>(q);
        if (n && n != t->parent && EqualsIgnoreCase(n->name.c_str(), b->name.c_str())) a->ParentNode = n;
      }
    }
    return;
  }
}

void Animation::Bind(SNode* p) {
  // The node Bind was called on keeps p itself as its Target, set at the end over whatever BindOne
  // found for it. That makes a second call with the same p return at once.
  if (Target == p) return;
  if (p) {
    SNodeIterator walk;
    walk.Start(this);
    for (IReflected* o = walk.Current(); o; o = walk.Next()) {
      Animation* a = dynamic_cast<Animation*>(o);
      // The walk ends at the first node that is not an Animation; nodes after it are not bound.
      if (!a) break;
      BindOne(a, p);
    }
  }
  Target = p;
}

// ---- PRSAnimation ----

void PRSAnimation::Expose(PropertyMap* map) {
  if (!map) return;
  Animation::Expose(map);
  map->SetClass("PRSAnimation", this);
  // A null text is stored as an empty name, since a std::string cannot be built from a null
  // pointer.
  map->Add(new Property<PRSAnimation, const char*>(
      "BaseAnimationName", "cstring", [](PRSAnimation& a) { return a.BaseAnimationName.c_str(); },
      [](PRSAnimation& a, const char* text) { a.BaseAnimationName = text ? text : ""; }));
  using F = CurveMember<PRSAnimation, FloatCurve>;
  map->Add(new F("ScaleX", "floatAnimCurve", &PRSAnimation::ScaleX));
  map->Add(new F("ScaleY", "floatAnimCurve", &PRSAnimation::ScaleY));
  map->Add(new F("ScaleZ", "floatAnimCurve", &PRSAnimation::ScaleZ));
  map->Add(new F("PosX", "floatAnimCurve", &PRSAnimation::PosX));
  map->Add(new F("PosY", "floatAnimCurve", &PRSAnimation::PosY));
  map->Add(new F("PosZ", "floatAnimCurve", &PRSAnimation::PosZ));
  map->Add(new CurveMember<PRSAnimation, QuatCurve>("Rotation", "quatAnimCurve", &PRSAnimation::Rotation));
  map->AddMethod<PRSAnimation>("FlipXAxis", &PRSAnimation::FlipXAxis);
  map->AddMethod<PRSAnimation>("FlipYAxis", &PRSAnimation::FlipYAxis);
  map->AddMethod<PRSAnimation>("FlipZAxis", &PRSAnimation::FlipZAxis);
}

void PRSAnimation::Render() {
  if (SelectionDrawing) return;
  // The time comes straight from the driver's stack; this node's own CurrentTime, Played and
  // Paused have no effect on the pose.
  const float t = TopTime(AnimationTimeStack);
  TransformNode* target = AsTransform(Target);
  if (!target || target->GetFlag(NODE_INVISIBLE)) return;
  // A disabled animation leaves LocalTM alone, so the target keeps its last pose.
  if (!GetFlag(NODE_DISABLED)) target->LocalTM = ComputeTransform(t);
}

Matrix4D PRSAnimation::ComputeTransform(float t) const {
  const Vector3D scale(ScaleX.Eval(t), ScaleY.Eval(t), ScaleZ.Eval(t));
  const Vector3D pos(PosX.Eval(t), PosY.Eval(t), PosZ.Eval(t));
  return Matrix4D(scale, Rotation.Eval(t), pos);
}

float PRSAnimation::GetLength() const {
  // Starting from 0 keeps the length from going negative. Position keys ending at 800 and rotation
  // keys ending at 1200 give 1200.
  float length = 0.0f;
  const float last[] = {PosX.GetLastKeyTime(),   PosY.GetLastKeyTime(),   PosZ.GetLastKeyTime(),
                        Rotation.GetLastKeyTime(), ScaleX.GetLastKeyTime(), ScaleY.GetLastKeyTime(),
                        ScaleZ.GetLastKeyTime()};
  for (float l : last)
    if (l > length) length = l;
  return length;
}

void PRSAnimation::Flip(int axis) {
  auto flip = [axis](Quaternion& q) {
    Matrix3D r(q);
    for (int row = 0; row < 3; ++row) {
      // Negating the two other rows leaves the determinant at 1, so the result is still a
      // rotation: for axis 0 the identity becomes diag(1, -1, -1), a half turn about X.
      if (row == axis) continue;
      for (int c = 0; c < 3; ++c) r.m[row][c] = -r.m[row][c];
    }
    q.FromMatrix(r);
  };
  const size_t n = std::min(Rotation.Times.size(), Rotation.Values.size());
  for (size_t i = 0; i < n; ++i) flip(Rotation.Values[i]);
  // The conversion through a matrix may return either sign of a quaternion, so neighbouring keys
  // are brought back to matching signs.
  Rotation.MakeContinuous();
  flip(Rotation.Default);
}

void PRSAnimation::Serialize(OutStream& s) {
  Animation::Serialize(s);
  PosX.Serialize(s);
  PosY.Serialize(s);
  PosZ.Serialize(s);
  Rotation.Serialize(s);
  ScaleX.Serialize(s);
  ScaleY.Serialize(s);
  ScaleZ.Serialize(s);
  s << BaseAnimationName.c_str();
}

bool PRSAnimation::Unserialize(InStream& s) {
  if (!Animation::Unserialize(s)) return false;
  // The order must match Serialize, because the curves carry no tags. A failure part way leaves
  // the curves already read in place.
  if (!PosX.Unserialize(s) || !PosY.Unserialize(s) || !PosZ.Unserialize(s) || !Rotation.Unserialize(s) ||
      !ScaleX.Unserialize(s) || !ScaleY.Unserialize(s) || !ScaleZ.Unserialize(s))
    return false;
  if (!ReadString(s, BaseAnimationName)) return false;
  TotalTime = GetLength();
  return true;
}

// ---- UVAnimation ----

void UVAnimation::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetSNodeClass("UVAnimation", this);
  using F = CurveMember<UVAnimation, FloatCurve>;
  map->Add(new F("ScaleU", "floatAnimCurve", &UVAnimation::ScaleU));
  map->Add(new F("ScaleV", "floatAnimCurve", &UVAnimation::ScaleV));
  map->Add(new F("PosU", "floatAnimCurve", &UVAnimation::PosU));
  map->Add(new F("PosV", "floatAnimCurve", &UVAnimation::PosV));
  map->Add(new F("Rotation", "floatAnimCurve", &UVAnimation::Rotation));
}

Matrix3D UVAnimation::ComputeMatrix(float t) const {
  const float su = ScaleU.Eval(t), sv = ScaleV.Eval(t), pu = PosU.Eval(t), pv = PosV.Eval(t), r = Rotation.Eval(t);
  const float c = std::cos(r), sn = std::sin(r);
  // A row vector (u, v, 1) is scaled, then rotated by r radians, then moved. With su 2, r 0 and pu
  // 0.5, u = 0.25 becomes 1.0.
  return Matrix3D(su * c, su * sn, 0.0f, -sv * sn, sv * c, 0.0f, pu, pv, 1.0f);
}

void UVAnimation::Render() {
  if (SelectionDrawing) return;
  const float t = TopTime(AnimationTimeStack);
  // Copied: a child's render may change this node's list.
  const std::vector<SNode*> list = children;
  for (SNode* child : list) {
    if (!child || child->GetFlag(NODE_INVISIBLE)) continue;
    // The list holds both owned children and links to nodes whose parent is elsewhere; only owned
    // ones are rendered from here.
    if (child->parent == this) {
      child->Render();
      continue;
    }
    // A texture matrix linked here from elsewhere takes the transform as its local matrix.
    if (GetFlag(NODE_DISABLED) || !EqualsIgnoreCase(child->GetClassName(), "TextureMatrix")) continue;
    TransformNode* matrix = AsTransform(child);
    if (!matrix) continue;
    const Matrix3D m = ComputeMatrix(t);
    // The 3x3 rows are widened with zeros, so the offset (pu, pv) sits in the third row, not in
    // the fourth where PRSAnimation has its translation.
    matrix->SetTransform(Matrix4D(m.m[0][0], m.m[0][1], m.m[0][2], 0.0f, m.m[1][0], m.m[1][1], m.m[1][2], 0.0f,
                                  m.m[2][0], m.m[2][1], m.m[2][2], 0.0f, 0.0f, 0.0f, 0.0f, 1.0f));
  }
}

void UVAnimation::Serialize(OutStream& s) {
  SNode::Serialize(s);
  PosU.Serialize(s);
  PosV.Serialize(s);
  ScaleU.Serialize(s);
  ScaleV.Serialize(s);
  Rotation.Serialize(s);
}

bool UVAnimation::Unserialize(InStream& s) {
  // Reads the SNode part directly, as Serialize writes no Animation times; calling
  // Animation::Unserialize here would consume 12 bytes of the first curve.
  if (!SNode::Unserialize(s)) return false;
  return PosU.Unserialize(s) && PosV.Unserialize(s) && ScaleU.Unserialize(s) && ScaleV.Unserialize(s) &&
         Rotation.Unserialize(s);
}

// ---- AnimationBlock ----

void AnimationBlock::Expose(PropertyMap* map) {
  if (!map) return;
  Animation::Expose(map);
}

void AnimationBlock::Render() {
  Animation::Render();
  // Pushed after the clock has advanced, so the subtree sees this frame's time. A paused block
  // pushes its held time and the subtree keeps its pose.
  AnimationTimeStack.push_back(CurrentTime);
  SNodeIterator walk;
  walk.Start(this);
  // Begins with Next to step past the block itself, whose Render would otherwise call itself
  // without end.
  for (IReflected* o = walk.Next(); o; o = walk.Next()) {
    SNode* node = dynamic_cast<SNode*>(o);
    if (node && !node->GetFlag(NODE_INVISIBLE)) node->Render();
  }
  AnimationTimeStack.pop_back();
}

bool AnimationBlock::Reload() {
  SNode* read = nullptr;
  if (!ReadResourceNodeStream(ResourceName.c_str(), &read, nullptr)) return false;
  // An empty or unreadable file is a failure: the block keeps what it had.
  if (!read) return false;
  if (AnimationBlock* block = dynamic_cast<AnimationBlock*>(read)) {
    ReleaseChildren();
    for (SNode* child : block->children) LinkChild(child);
    // The loaded block's references move with its children.
    for (SNode* child : block->children) --child->refCount;
    // Emptied before the release, so that releasing the temporary block cannot reach children that
    // now belong here.
    block->children.clear();
    NodePool::Release(block);
  } else {
    LinkChild(read);
  }
  ChangeToResourceRoot();
  return true;
}

bool AnimationBlock::Unload() {
  if (children.empty()) return false;
  ReleaseChildren();
  return true;
}

// ---- VectorField ----

void VectorField::Expose(PropertyMap* map) {
  if (!map) return;
  Geometry::Expose(map);
  map->SetClass("VectorField", this);
}
