/*
 * Places one effect model in the world each frame and draws it through the model cache. Render
 * checks the option mask, picks the base matrix and passes the combined matrix to Play, which
 * looks up the model and draws it. ModelID is the shared cache: -1 means not looked up or not
 * found, and both a new Effect text and loading reset it.
 */
#include "scene/AttachedEffect.h"

#include "engine/IMediaManager.h"
#include "engine/InstancePath.h"
#include "engine/NodeStream.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kResourceManager.h"
#include "engine_base/kStream.h"
#include "scene/TransformNode.h"

namespace {
constexpr const char* kDefaultEffect = "Effects\\default.c2m";
}

void AttachedEffect::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetSNodeClass("AttachedEffect", this);
  map->Add(new Property<AttachedEffect, const char*>(
      "Effect", "#model", [](AttachedEffect& e) { return e.Effect.c_str(); },
      [](AttachedEffect& e, const char* text) {
        e.Effect = text ? text : "";
        e.ModelID = -1;
      }));
  map->AddULongField("EffectMask", &EffectMask);
  map->AddFloatField("EffectScale", &EffectScale);
  map->AddFloatField("DirectionVectorX", &Direction.x);
  map->AddFloatField("DirectionVectorY", &Direction.y);
  map->AddFloatField("DirectionVectorZ", &Direction.z);
  map->AddFloatField("RelativePositionX", &RelativePosition.x);
  map->AddFloatField("RelativePositionY", &RelativePosition.y);
  map->AddFloatField("RelativePositionZ", &RelativePosition.z);
}

Matrix4D AttachedEffect::EffectMatrix() const {
  Vector3D d = Direction;
  // A direction of no length has no axes: the effect keeps its own x axis.
  if (!(d.normalize() > 0.0f)) d = Vector3D(1.0f, 0.0f, 0.0f);
  Vector3D y, z;
  // Crossing world z with d gives a level y axis, but that product vanishes when d is vertical, so
  // the other branch starts from world y. For d = (1, 0, 0) the axes are the world axes; for d =
  // (0, 0, 1), z is (-1, 0, 0) and y is (0, 1, 0).
  if (d.x != 0.0f || d.y != 0.0f) {
    y.cross(Vector3D(0.0f, 0.0f, 1.0f), d);
    y.normalize();
    z.cross(d, y);
  } else {
    z.cross(d, Vector3D(0.0f, 1.0f, 0.0f));
    z.normalize();
    y.cross(z, d);
  }
  const float s = EffectScale;
  return Matrix4D(d.x * s, d.y * s, d.z * s, 0.0f, y.x * s, y.y * s, y.z * s, 0.0f, z.x * s, z.y * s, z.z * s, 0.0f,
                  RelativePosition.x, RelativePosition.y, RelativePosition.z, 1.0f);
}

void AttachedEffect::Render() {
  if (!IMM || (uint32_t(IMM->GetOptionInt()) & EffectMask) == 0) return;
  if (!parent) return;
  Matrix4D base = WorldTMStack.Top();
  if (parent->isTransformNode)
    if (const TransformNode* t = dynamic_cast<const TransformNode*>(parent)) base = t->WorldTM;
  Matrix4D m;
  // Translation sits in the last row, so the effect's own matrix comes first and the base second.
  m.mul(EffectMatrix(), base);
  Play(m);
}

void AttachedEffect::Play(const Matrix4D& m) {
  if (!IMM) return;
  if (ModelID == -1) ModelID = IMM->GetModelID(Effect.c_str());
  PushInstanceID(int32_t(id));
  // The fallback id stays out of ModelID, so a missing effect is looked up again on each Play and
  // replaces the default once found.
  const int32_t model = ModelID != -1 ? ModelID : IMM->GetModelID(kDefaultEffect);
  IMM->StartModel(model, m, int32_t(id));
  IMM->AnimateModel(0, 0.5f, 0.0f);
  IMM->DrawModel();
  PopInstanceID();
}

void AttachedEffect::Serialize(OutStream& s) {
  SNode::Serialize(s);
  std::string relative = Effect;
  if (IRM) IRM->MakeRelativeString(relative);
  s << relative.c_str();
  s << EffectMask << EffectScale << Direction.x << Direction.y << Direction.z << RelativePosition.x
    << RelativePosition.y << RelativePosition.z;
}

bool AttachedEffect::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  std::string effect;
  if (!ReadString(s, effect)) return false;
  uint32_t mask = 0;
  float f[7];
  if (s.Read(&mask, 4) != 4 || s.Read(f, sizeof(f)) != sizeof(f)) return false;
  if (IRM) IRM->MakeRelativeString(effect);
  Effect = effect;
  EffectMask = mask;
  EffectScale = f[0];
  Direction = Vector3D(f[1], f[2], f[3]);
  RelativePosition = Vector3D(f[4], f[5], f[6]);
  // Effect is relative to the resource root, so the working directory moves there before the
  // lookup and stays there.
  if (IRM) platform::SetCurrentDirectory(IRM->GetRootDir());
  ModelID = IMM ? IMM->GetModelID(Effect.c_str()) : -1;
  return true;
}
