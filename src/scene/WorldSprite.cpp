// WorldSprite of WorldSprite.h.
#include "scene/WorldSprite.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/ISpriteManager.h"
#include "engine/NodeStream.h"
#include "engine_base/kStream.h"
#include "math/IRenderSystem.h"
#include "math/AABoundBox.h"
#include "math/Gizmo.h"
#include "math/ICamera.h"
#include "math/Matrix3D.h"
#include "math/rsDraw.h"
#include "platform/win/Time.h"

namespace {

uint32_t PlatformTicks() { return platform::GetTickCount(); }

Matrix4D Mul(const Matrix4D& a, const Matrix4D& b) {
  Matrix4D r;
  r.mul(a, b);
  return r;
}

int32_t Directions(int32_t nDir) { return nDir > 0 ? nDir : 1; }

}  // namespace

uint32_t (*WorldSprite::TickSource)() = &PlatformTicks;

// The cut is at the last dot only, so "tree.old.gp" gives "tree.old"; a name without a dot is kept
// whole.
std::string SpritePackageName(const char* text) {
  char buffer[260];
  std::strncpy(buffer, text, sizeof buffer - 1);
  // strncpy writes no terminator when the text fills the buffer, so the last byte is set by hand
  // before strrchr reads it.
  buffer[sizeof buffer - 1] = 0;
  if (char* dot = std::strrchr(buffer, '.')) *dot = 0;
  return buffer;
}

void WorldSprite::Expose(PropertyMap* map) {
  map->SetTransformNodeClass("WorldSprite", this);
  map->Add(new Property<WorldSprite, const char*>(
      "GPName", "file", [](WorldSprite& w) { return w.GPName.c_str(); },
      [](WorldSprite& w, const char* t) { w.SetGPName(t); }));
  map->AddIntField("GPHandle", &GPHandle, "int");
  map->AddIntField("RealFrame", &RealFrame, "int");
  map->Add(new Property<WorldSprite, int32_t>(
      "AnimFrame", "int", [](WorldSprite& w) { return w.AnimFrame; },
      [](WorldSprite& w, int32_t v) { w.SetAnimFrame(v); }));
  // Read-only and asked of the sprite manager at each read. It does not call Resolve, so it gives
  // 0 until something else has found the package.
  map->Add(new Property<WorldSprite, int32_t>("FrameWidth", "int", [](WorldSprite& w) {
    return ISM && w.GPHandle >= 0 ? ISM->GetFrameWidth(w.GPHandle, w.RealFrame) : 0;
  }));
  map->Add(new Property<WorldSprite, int32_t>("FrameHeight", "int", [](WorldSprite& w) {
    return ISM && w.GPHandle >= 0 ? ISM->GetFrameHeight(w.GPHandle, w.RealFrame) : 0;
  }));
  map->AddIntField("NDir", &NDir, "int");
  map->AddBoolField("HalfCircle", &HalfCircle, "bool");
  map->AddBoolField("Billboard", &Billboard, "bool");
  map->AddBoolField("Animate", &Animate, "bool");
  map->AddFloatField("PivotX", &Pivot.x, "float");
  map->AddFloatField("PivotY", &Pivot.y, "float");
  map->AddFloatField("PivotZ", &Pivot.z, "float");
  map->AddFloatField("Scale", &Scale, "float");
  map->AddIntField("Dir", &Dir, "int");
  map->AddULongField("Color", &Color, "color");
  map->AddIntField("LOD", &LOD, "int");
  map->AddULongField("PlayerColor", &PlayerColor, "color");
  map->AddFloatField("MaxH", &MaxH, "float", true);
  map->AddFloatField("MaxHalfW", &MaxHalfW, "float", true);
  map->Add(new Property<WorldSprite, const char*>(
      "Shader", "#shaderscript", [](WorldSprite&) { return ""; },
      [](WorldSprite& w, const char* t) { w.SetShader(t); }));
}

void WorldSprite::SetGPName(const char* text) {
  if (!text) return;
  GPName = SpritePackageName(text);
  // -1 means "not looked up yet" and is the one value that makes Resolve search, so a new name
  // must reset it.
  GPHandle = -1;
}

// Cheap to call on each frame, as it returns at once when the handle is set. A lookup that answers
// -1 is tried again on the next call; any other negative handle stays until the name is set again.
void WorldSprite::Resolve() {
  if (GPHandle != -1 || GPName.empty() || !ISM) return;
  GPHandle = ISM->GetPackageID(GPName.c_str());
  if (GPHandle < 0) return;
  ISM->LoadPackage(GPHandle, nullptr);
  Rct r;
  // The extents are measured once per lookup, from the frame RealFrame holds at that moment; later
  // frames do not update them.
  if (ISM->GetFrameRect(GPHandle, RealFrame, &r, PlayerColor)) {
    MaxHalfW = r.w / 2;
    MaxH = r.h;
  }
}

void WorldSprite::SetAnimFrame(int32_t v) {
  Resolve();
  if (!ISM || GPHandle < 0) return;
  // Frames are stored direction by direction within each animation step: 128 frames with NDir 16
  // give n = 8, so v = 19 selects step 3. Fewer frames than directions give 0, which must not
  // reach the remainder below.
  const int32_t n = ISM->GetFrameCount(GPHandle) / Directions(NDir);
  if (n <= 0) return;
  AnimFrame = v % n;
}

void WorldSprite::SetShader(const char* path) {
  if (!path || !IRS) return;
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  std::string name = base;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  ShaderID = IRS->GetShaderID(name.c_str());
}

// Reads the cached WorldTM, so Render has to refresh that first. The direction comes from where
// the camera stands around the node, seen in the node's own X and Y axes.
Matrix4D WorldSprite::BillboardMatrix() {
  ICamera* camera = GetCurrentCamera();
  if (!camera) return Matrix4D::identity;
  const Matrix4D& w = WorldTM;
  const Vector3D o(w.m[3][0], w.m[3][1], w.m[3][2]);
  const Vector3D cam = camera->GetPos();
  const float dx = cam.x - o.x, dy = cam.y - o.y;
  const float b = dx * w.m[0][0] + dy * w.m[0][1];
  const float a = dx * w.m[1][0] + dy * w.m[1][1];
  // The angle is measured in direction steps, from -NDir/2 to NDir/2. With NDir 16, a camera
  // straight along the node's X axis gives 4.
  float c = std::atan2(b, a) * static_cast<float>(NDir) / 6.2831855f;
  if (HalfCircle || NDir < 1) {
    // The steps are half as wide here and the sign is kept for mirroring: with NDir 16, a quarter
    // turn gives 8 or -8. An NDir below 1 also lands here, away from the remainder by NDir.
    Dir = static_cast<int32_t>(c * 2);
  } else {
    // Adding a half rounds to the nearest direction, and negative values wrap upwards: with NDir
    // 16, -4 becomes -3.5, then 12.5, so Dir is 12. The final remainder covers a sum that reaches
    // NDir itself, as 0.5 + 0.5 does with NDir 1.
    c += 0.5f;
    while (c < 0) c += static_cast<float>(NDir);
    Dir = static_cast<int32_t>(c) % NDir;
  }
  Vector3D up(-w.m[2][0], -w.m[2][1], -w.m[2][2]);
  Vector3D side = camera->GetRight();
  Vector3D view(dx, dy, 0);
  up.orthonormalize(side, view);
  up *= 1.0f / 0.8660254f;
  // Render draws the frame of |Dir|, so the sign survives only in this flip of the side axis.
  if (Dir < 0) side *= -1.0f;
  Matrix4D m = Matrix4D::identity;
  const Vector3D rows[3] = {side, up, view};
  for (int r = 0; r < 3; ++r) {
    m.m[r][0] = rows[r].x;
    m.m[r][1] = rows[r].y;
    m.m[r][2] = rows[r].z;
  }
  m.m[3][0] = o.x;
  m.m[3][1] = o.y;
  m.m[3][2] = o.z;
  if (Scale != 1.0f) {
    Matrix4D s;
    s.scaling(Scale);
    m = Mul(s, m);
  }
  Matrix4D t;
  t.translation(-Pivot.x, -Pivot.y, -Pivot.z);
  // With row vectors the left factor acts first: the pivot is subtracted, then Scale, the axes and
  // the position apply. Pivot is therefore in unscaled frame units.
  return Mul(t, m);
}

Matrix4D WorldSprite::PlacementMatrix() {
  if (Billboard) return BillboardMatrix();
  Matrix4D r;
  // The angle is -60 degrees in radians. The tilt comes before the pivot shift, so on a card Pivot
  // is measured along the node's axes, not along those of the tilted frame.
  r.rotation(Vector3D(1, 0, 0), -1.0471976f);
  Matrix4D t;
  t.translation(-Pivot.x, -Pivot.y, -Pivot.z);
  Matrix4D m = Mul(r, t);
  if (Scale != 1.0f) {
    Matrix4D s;
    s.scaling(Scale);
    m = Mul(m, s);
  }
  return Mul(m, WorldTM);
}

void WorldSprite::Render() {
  // A full stack skips the sprite before anything is pushed, so this early return owes no Pop.
  if (WorldTMStack.GetCount() >= MatrixStack::kCapacity) return;
  WorldTMStack.Push(LocalTM, false);
  WorldTM = WorldTMStack.Top();
  Resolve();
  if (GPHandle != -1 && ISM) {
    // Has to run before RealFrame is computed, because for a billboard it also chooses Dir.
    const Matrix4D m = PlacementMatrix();
    if (!Billboard && GetFlag(NODE_DRAW_GIZMO) && IRS) {
      AABoundBox box;
      if (ISM->GetFrameBox(GPHandle, RealFrame, &box, PlayerColor)) {
        IRS->SetWorldTM(m);
        DrawAABB(box, 0, 0xFFFF0000u);
        rsFlushLines3D(true);
      }
    }
    // With AnimFrame 3, NDir 16 and Dir -5 this is frame 53.
    RealFrame = AnimFrame * NDir + std::abs(Dir);
    ISM->SetColor(Color);
    ISM->SetLevel(LOD);
    // The sprite manager gets the placement as an argument, so the world matrix is set to the
    // identity, which also replaces the one the gizmo box used.
    if (IRS) IRS->SetWorldTM(Matrix4D::identity);
    if (ShaderID != -1) ISM->SetShader(ShaderID);
    if (ISM->PackageHasDepth(GPHandle)) {
      if (IRS) IRS->SetTextureFactor(Color);
      ISM->PrepareFrame(GPHandle, RealFrame, &m, PlayerColor);
      ISM->Flush(true);
    } else {
      ISM->DrawFrame(GPHandle, RealFrame, &m, PlayerColor);
    }
    // The step comes from the clock, not from a per-sprite counter, so sprites with equal frame
    // counts run in step. At 1000 ms the value is 20, which is step 4 of 8. It shows from the next
    // Render on, as this frame is already drawn.
    if (Animate) SetAnimFrame(static_cast<int32_t>(TickSource() / 50));
  }
  WorldTMStack.Pop();
}

void WorldSprite::Serialize(OutStream& s) {
  TransformNode::Serialize(s);
  s << RealFrame << AnimFrame << NDir << HalfCircle << Billboard;
  s << static_cast<uint32_t>(GPName.size());
  if (!GPName.empty()) s.Write(GPName.data(), static_cast<uint32_t>(GPName.size()));
  s << Scale << Pivot.x << Pivot.y << Pivot.z << Animate;
}

bool WorldSprite::Unserialize(InStream& s) {
  if (!TransformNode::Unserialize(s)) return false;
  int32_t ints[3];
  unsigned char flags[2];
  std::string name;
  float f[4];
  unsigned char animate = 0;
  // Everything is read into locals first, so a short record leaves the sprite's own fields as they
  // were, although the TransformNode part has already been taken over.
  if (s.Read(ints, sizeof ints) != sizeof ints || s.Read(flags, 2) != 2 || !ReadString(s, name) ||
      s.Read(f, sizeof f) != sizeof f || s.Read(&animate, 1) != 1)
    return false;
  RealFrame = ints[0];
  AnimFrame = ints[1];
  NDir = ints[2];
  HalfCircle = flags[0] != 0;
  Billboard = flags[1] != 0;
  GPName = name;
  Scale = f[0];
  Pivot = Vector3D(f[1], f[2], f[3]);
  Animate = animate != 0;
  GPHandle = -1;
  return true;
}
