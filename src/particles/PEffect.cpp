/*
 * Drives two scene nodes: one keeps an emitter instance running by asking for it again on each
 * render, the other draws a single textured quad turned to the camera. The effect node turns its
 * file name into a model id, and remembers the last handle it got so that warm-up runs once per
 * new instance. Both nodes load a record into locals first and assign only after the whole record
 * has been read, so a short one leaves this class's fields unchanged. The overlays share one
 * shader id, looked up at the first draw and kept until ResetOverlayShader.
 */
#include "particles/PEffect.h"

#include <cmath>

#include "engine/IMediaManager.h"
#include "engine/InstancePath.h"
#include "engine_base/kStream.h"
#include "engine_base/kXMLParser.h"
#include "math/IRenderSystem.h"
#include "math/Gizmo.h"
#include "math/ICamera.h"
#include "math/Sphere.h"
#include "math/rsDraw.h"
#include "particles/PEffectManager.h"
#include "particles/ParticleMembers.h"
#include "particles/ParticleRecord.h"
#include "platform/win/Time.h"

namespace {

// -2: not looked up yet.
int32_t g_OverlayShader = -2;

// Rounding down instead of toward zero keeps backward scrolling in range: -0.25 gives 0.75. The
// product stays double until here because a float would lose the fraction once the clock grows
// large.
float Frac(double x) { return float(x - std::floor(x)); }

}  // namespace

void ResetOverlayShader() { g_OverlayShader = -2; }

// ---- PEffect ----

void PEffect::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetClass("PEffect", this);
  AddNodeName(map);
  AddNodeFlag(map, "Invisible", NODE_INVISIBLE);
  AddNodeFlag(map, "DrawGizmo", NODE_DRAW_GIZMO);
  AddNodeFlag(map, "DrawAABB", NODE_DRAW_AABB);
  // The setter writes one value to the three axes, so editing Scale makes a non-uniform node
  // uniform.
  AddProperty<PEffect, float>(
      map, "Scale", [](PEffect& e) { return e.GetScale(); },
      [](PEffect& e, float s) {
        e.SetScaleX(s);
        e.SetScaleY(s);
        e.SetScaleZ(s);
      });
  // Row 3 of the matrix is the translation, so PosY is m[3][1]. The setter writes it directly and
  // therefore counts the edit itself. The lambdas outlive the loop and must capture axis by value.
  for (int axis = 0; axis < 3; ++axis) {
    static const char* const kPos[3] = {"PosX", "PosY", "PosZ"};
    AddProperty<PEffect, float>(
        map, kPos[axis], [axis](PEffect& e) { return e.LocalTM.m[3][axis]; },
        [axis](PEffect& e, float v) {
          e.LocalTM.m[3][axis] = v;
          ++TransformEditCount;
        });
  }
  AddProperty<PEffect, float>(
      map, "RotX", [](PEffect& e) { return e.GetRotX(); }, [](PEffect& e, float v) { e.SetRotX(v); });
  AddProperty<PEffect, float>(
      map, "RotY", [](PEffect& e) { return e.GetRotY(); }, [](PEffect& e, float v) { e.SetRotY(v); });
  AddProperty<PEffect, float>(
      map, "RotZ", [](PEffect& e) { return e.GetRotZ(); }, [](PEffect& e, float v) { e.SetRotZ(v); });
  AddProperty<PEffect, int32_t>(
      map, "Priority", [](PEffect& e) { return e.GetPriority(); }, [](PEffect& e, int32_t p) { e.SetPriority(p); });
  AddProperty<PEffect, bool>(
      map, "DefaultVisible", [](PEffect& e) { return (e.Flags & EFFECT_DEFAULT_VISIBLE) != 0; },
      [](PEffect& e, bool on) { SetFlagBits(&e.Flags, EFFECT_DEFAULT_VISIBLE, on); });
  AddProperty<PEffect, const char*>(
      map, "EffectFile", [](PEffect& e) { return e.GetEffectFile(); },
      [](PEffect& e, const char* f) { e.SetEffectFile(f); }, "#effect");
}

// Null counts as an empty name. Without a media manager the id stays -1 and Render looks it up
// later. Clearing Instance makes the next Render treat its handle as new and warm it up, even for
// the same file.
void PEffect::SetEffectFile(const char* file) {
  std::string text = file ? file : "";
  if (text.size() > kMaxFileName) text.resize(kMaxFileName);
  EffectFile = text;
  EffectModel = IMM ? IMM->GetModelID(EffectFile.c_str()) : -1;
  Instance = -1;
}

const char* PEffect::GetParentBoneName() {
  if (parent) ParentBone = parent->name;
  return ParentBone.c_str();
}

// The node's id must stay on the instance path until SetTransform is done: it is part of the key
// that gives two nodes with the same file separate instances. The pop has to match the push on
// every route through here.
void PEffect::Render() {
  PushInstanceID(int32_t(id));
  if (EffectModel == -1 && IMM) EffectModel = IMM->GetModelID(EffectFile.c_str());
  // The effect file's root emitter, by its node handle (a model id is no node handle).
  SNode* root = IMM && EffectModel != -1 ? IMM->GetModelRoot(EffectModel) : nullptr;
  const int32_t h = IEM && root ? IEM->SpawnNode(int32_t(root->id)) : -1;
  // The handle changes on the first render, after SetEffectFile, or when the old instance is gone.
  // A failed spawn is stored as -1 too, so a later success counts as new and gets its warm-up.
  if (h != Instance) {
    if (IEM) IEM->WarmUp(h, Warmup, PEffectManager::kWarmUpStep, true);
    Instance = h;
  }
  Matrix4D world;
  // The local matrix applies first, then the parents'. The result is handed over on each render,
  // even when nothing moved, because SetTransform also marks the instance as touched.
  world.mul(LocalTM, WorldTMStack.Top());
  if (IEM) IEM->SetTransform(h, &world);
  PopInstanceID();

  if (GetFlag(NODE_DRAW_GIZMO) && IRS) {
    IRS->ResetWorldTM();
    rsEnableZ(false);
    DrawSphere(Sphere(world.getTranslation(), kGizmoRadius), 0, 0xFFFFFFFF, 8);
    rsFlushLines3D(true);
  }
}

// The order is the record format and must match Unserialize. EffectModel, Instance and UserValue
// are not stored.
void PEffect::Serialize(OutStream& s) {
  TransformNode::Serialize(s);
  s << EffectFile.c_str() << Priority << ParentBone.c_str() << StartTime << ActiveTime << Warmup << Flags
    << uint32_t(0);
}

bool PEffect::Unserialize(InStream& s) {
  if (!TransformNode::Unserialize(s)) return false;
  std::string file, bone;
  int32_t priority = 0;
  float start = 0, active = 0, warmup = 0;
  uint32_t flags = 0, reserved = 0;
  RecordReader r(s);
  r >> file >> priority >> bone >> start >> active >> warmup >> flags >> reserved;
  if (!r.ok()) return false;
  // Goes through the setter, unlike the fields below, so that the model id follows the name and
  // Instance is reset.
  SetEffectFile(file.c_str());
  Priority = priority;
  ParentBone = bone;
  StartTime = start;
  ActiveTime = active;
  Warmup = warmup;
  Flags = flags;
  return true;
}

bool PEffect::FromXML(XMLElement* element) {
  if (!element) return false;
  if (const XMLElement* a = element->FindAttribute("Name")) SetName(a->value.c_str());
  if (const XMLElement* f = element->FindChild("EffectFile")) SetEffectFile(f->value.c_str());
  if (const XMLElement* b = element->FindChild("ParentBone")) ParentBone = b->value;
  ReadFloatChild(element, "StartTime", StartTime);
  ReadFloatChild(element, "ActiveTime", ActiveTime);
  ReadIntChild(element, "Priority", Priority);
  ReadFloatChild(element, "Warmup", Warmup);
  // An element without this child clears the bit, while the other absent children leave their
  // fields as they were.
  bool visible = false;
  if (!ReadBoolChild(element, "DefaultVisible", visible)) visible = false;
  SetFlagBits(&Flags, EFFECT_DEFAULT_VISIBLE, visible);
  Vector3D position;
  if (ReadVec3Child(element, "Position", position)) LocalTM.setTranslation(position);
  float scale = 1.0f;
  if (ReadFloatChild(element, "Scale", scale)) {
    SetScaleX(scale);
    SetScaleY(scale);
    SetScaleZ(scale);
  }
  return false;
}

// ---- Overlay ----

void Overlay::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetClass("Overlay", this);
  map->AddFloatField("SizeX", &SizeX);
  map->AddFloatField("SizeY", &SizeY);
  map->AddFloatField("ShiftX", &ShiftX);
  map->AddFloatField("ShiftY", &ShiftY);
  map->AddFloatField("USpeed", &USpeed);
  map->AddFloatField("VSpeed", &VSpeed);
  map->AddFloatField("U2Speed", &U2Speed);
  map->AddFloatField("V2Speed", &V2Speed);
  map->AddULongField("Color", &Color, "color");
  map->AddFloatField("u", &UV.x);
  map->AddFloatField("v", &UV.y);
  map->AddFloatField("du", &UV.w);
  map->AddFloatField("dv", &UV.h);
  map->AddFloatField("u2", &UV2.x);
  map->AddFloatField("v2", &UV2.y);
  map->AddFloatField("du2", &UV2.w);
  map->AddFloatField("dv2", &UV2.h);
  AddByteFlag<Overlay>(map, "Animate", &Overlay::OverlayFlags, OVERLAY_ANIMATE);
  AddByteFlag<Overlay>(map, "ShiftBack", &Overlay::OverlayFlags, OVERLAY_SHIFT_BACK);
}

// The shift is divided by the size because the facing matrix multiplies it back: ShiftX 64 with
// SizeX 256 enters as 0.25, and the right edge lands at 1.25 x 256 = 320 units from the centre.
// Without a camera the corners stay at plus and minus 1, unscaled.
void Overlay::Corners(Vector3D out[4]) const {
  Matrix4D m = Matrix4D::identity;
  m.setTranslation(Vector3D(ShiftX / SizeX, ShiftY / SizeY, 0.0f));
  if (const ICamera* camera = GetCurrentCamera()) {
    const Matrix3D r(camera->GetRight(), camera->GetUp(), camera->GetViewDir());
    const Matrix4D facing(Vector3D(SizeX, SizeY, 1.0f), r, Vector3D(0.0f, 0.0f, 0.0f));
    m.mul(Matrix4D(m), facing);
  }
  // Takes only the translation of the parents' matrix, so their rotation and scale do not affect
  // the quad.
  m.setTranslation(m.getTranslation() + WorldTMStack.Top().getTranslation());
  const Vector3D corners[4] = {{-1, 1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
  for (int i = 0; i < 4; ++i) out[i].mulPt(corners[i], m);
}

void Overlay::Render() {
  const double t = double(platform::GetTickCount()) * 0.001;
  if (OverlayFlags & OVERLAY_ANIMATE) {
    // Computed from the clock, not accumulated, so the frame rate does not matter: speed 0.25 at
    // 10 s gives 2.5, hence 0.5. This overwrites the stored offsets but leaves the rectangle
    // sizes.
    UV.x = Frac(t * USpeed);
    UV.y = Frac(t * VSpeed);
    UV2.x = Frac(t * U2Speed);
    UV2.y = Frac(t * V2Speed);
  }
  ICamera* camera = GetCurrentCamera();
  const bool shiftBack = (OverlayFlags & OVERLAY_SHIFT_BACK) && camera;
  if (shiftBack) camera->ShiftZBias(-kShiftBackBias);
  Vector3D c[4];
  Corners(c);
  // Earlier polygons are flushed before the shader changes, and the quad is flushed below while
  // its shader and depth bias still hold. The corners are already in world space, hence the reset
  // world matrix.
  rsFlushPoly3D(true);
  if (IRS) IRS->ResetWorldTM();
  SNode::Render();
  if (IRS) {
    if (g_OverlayShader == -2) g_OverlayShader = IRS->GetShaderID("overlay");
    IRS->SetShader(g_OverlayShader, 0);
  }
  rsQuad(c[0], c[1], c[2], c[3], UV, UV2, Color);
  // The quad goes with the overlay's shader, whose matrices must be current when it is queued.
  if (IRS) IRS->CommitShaderParams(true);
  rsFlushPoly3D(false);
  if (shiftBack) camera->ShiftZBias(kShiftBackBias);
}

void Overlay::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << SizeX << SizeY << ShiftX << ShiftY << USpeed << VSpeed << U2Speed << V2Speed << Color;
  WriteRct(s, UV);
  WriteRct(s, UV2);
  s << OverlayFlags;
}

bool Overlay::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  float f[8] = {};
  uint32_t color = 0;
  float uv[8] = {};
  uint8_t flags = 0;
  RecordReader r(s);
  for (float& v : f) r >> v;
  r >> color;
  for (float& v : uv) r >> v;
  r >> flags;
  if (!r.ok()) return false;
  SizeX = f[0];
  SizeY = f[1];
  ShiftX = f[2];
  ShiftY = f[3];
  USpeed = f[4];
  VSpeed = f[5];
  U2Speed = f[6];
  V2Speed = f[7];
  Color = color;
  // Stored as they were: no turning around of negative sizes.
  UV.x = uv[0], UV.y = uv[1], UV.w = uv[2], UV.h = uv[3];
  UV2.x = uv[4], UV2.y = uv[5], UV2.w = uv[6], UV2.h = uv[7];
  OverlayFlags = flags;
  return true;
}
