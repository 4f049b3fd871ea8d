// Lens flare nodes of LensFlare.h.
#include "scene/LensFlare.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine_base/kStream.h"
#include "math/IRenderSystem.h"
#include "math/ICamera.h"
#include "math/Primitive.h"
#include "math/Random.h"
#include "math/Vector4D.h"
#include "math/rsDraw.h"

bool LensFlareDrawing = false;

namespace {

// One corner in the layout of VertexTnL: position 16 bytes, two colours 8, texture coordinates 8,
// 32 in all. The mesh takes raw memory, so the size check below is what catches a changed layout.
struct FlareVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(FlareVertex) == 32);

}  // namespace

void LensFlare::Expose(PropertyMap* map) {
  map->SetSNodeClass("LensFlare", this);
  map->AddFloatField("SunDirX", &SunDir.x, "float");
  map->AddFloatField("SunDirY", &SunDir.y, "float");
  map->AddFloatField("SunDirZ", &SunDir.z, "float");
  map->AddFloatField("Sun Distance", &SunDistance, "float");
  map->AddFloatField("Sun Radius", &SunRadius, "float");
  map->AddFloatField("Scale", &Scale, "float");
  map->AddMethod<LensFlare>("CreateSample", &LensFlare::CreateSample);
}

// Finds the sun on the screen, places and fades the elements, then renders all children in their
// order. The placing has to come first because the elements draw from the values it stores.
void LensFlare::Render() {
  if (LensFlareDrawing) return;
  ICamera* camera = GetCurrentCamera();
  if (!camera || !IRS) return;
  const Rct viewport = IRS->GetViewport();
  // Normalized in a copy, so the edited SunDir keeps its length.
  Vector3D s = SunDir;
  s.normalize();
  Vector3D d = camera->GetDir();
  d.normalize();
  // The cosine between sun and view direction: 1 looking straight at the sun, 0.5 at 60 degrees.
  // Values near zero or below mean the sun is beside or behind the viewer.
  const float k = s.dot(d);
  if (k < 0.00001f) return;
  const Vector3D pos = camera->GetPos();
  // Placed relative to the camera, so moving through the scene does not shift the sun.
  Vector4D sun(pos.x + SunDistance * s.x, pos.y + SunDistance * s.y, pos.z + SunDistance * s.z, 1.0f);
  camera->Transform(0, 3, sun);
  const Rct square(sun.x, sun.y, Scale, Scale);
  if (square.IsOutside(viewport) || viewport.IsOutside(square)) return;
  const float cx = viewport.x + viewport.w / 2, cy = viewport.y + viewport.h / 2;
  const float dx = cx - sun.x, dy = cy - sun.y;
  // With a viewport 600 high and the sun 300 from the centre this is 1 - 0.8 * 300 / 600 = 0.6; it
  // reaches 0 at 1.25 times the height.
  const float fade = std::clamp(1.0f - 0.8f * std::sqrt(dx * dx + dy * dy) / viewport.h, 0.0f, 1.0f);
  for (SNode* child : children) {
    LensFlareElement* e = dynamic_cast<LensFlareElement*>(child);
    if (!e) continue;
    // With the centre at 400 and the sun at 300, dx is 100: for k = 1, Position -1 lands on 300
    // and 0.5 on 450. A smaller k draws the elements towards the centre.
    e->ScreenX = cx + e->Position * dx * k;
    e->ScreenY = cy + e->Position * dy * k;
    e->Size = e->Radius * Scale;
    // Alpha 128 with fade 0.6 becomes 76. The result goes to DrawColor and leaves Color alone, so
    // the fading does not add up over frames.
    const uint32_t alpha = static_cast<uint32_t>(static_cast<float>(e->Color >> 24) / 255.0f * fade * 255.0f);
    e->DrawColor = (alpha << 24) | (e->Color & 0xFFFFFF);
  }
  LensFlareDrawing = true;
  SNode::Render();
  LensFlareDrawing = false;
}

void LensFlare::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << SunDir.x << SunDir.y << SunDir.z << SunDistance << Scale << SunRadius;
}

bool LensFlare::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  float f[6];
  // All 24 bytes are read before any field is set, so a short record leaves the flare's own fields
  // unchanged.
  if (s.Read(f, sizeof f) != sizeof f) return false;
  SunDir = Vector3D(f[0], f[1], f[2]);
  SunDistance = f[3];
  Scale = f[4];
  SunRadius = f[5];
  return true;
}

void LensFlare::AddElement(const char* file, float position, float radius, uint32_t colour) {
  // The texture must precede its element among the children, as an element draws with what was set
  // before it. If it cannot be added, no element is made.
  if (!AddTexture(file)) return;
  // The count already includes the new texture: with one shader child before it, the first
  // element's name ends in "_2".
  const std::string elementName = name + "_" + std::to_string(GetNChildren());
  LensFlareElement* e = dynamic_cast<LensFlareElement*>(AddNodeOfClass("LensFlareElement", elementName.c_str()));
  if (!e) return;
  e->Position = position;
  e->Radius = radius;
  e->Color = (e->Color & 0xFF000000u) | colour;
}

void LensFlare::AddElementRandomColour(const char* file, float position, float radius) {
  uint32_t rgb = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    // Each channel draws its own number, from 0.65 up to about 1, so the tints stay bright: the
    // lowest byte is 165.
    const float f = 0.65f + 0.35f * static_cast<float>(RandomInt()) / 32767.0f;
    rgb |= static_cast<uint32_t>(f * 255.0f) << shift;
  }
  AddElement(file, position, radius, 0xFF000000u | rgb);
}

void LensFlare::CreateSample() {
  // Added first so that it is in force for the elements that follow.
  AddShader("LensFlare");
  SunDir = Vector3D(1.0f, -1.0f, 0.4f);
  SunDistance = 100000.0f;
  AddElementRandomColour("flares\\flare3.dds", 1.3f, 0.6f);
  AddElementRandomColour("flares\\flare2.dds", 1.0f, 0.5f);
  AddElementRandomColour("flares\\flare2.dds", 0.5f, 0.4f);
  AddElementRandomColour("flares\\flare1.dds", 0.0f, 0.25f);
  AddElementRandomColour("flares\\flare1.dds", -0.3f, 0.4f);
  AddElementRandomColour("flares\\flare3.dds", -0.6f, 0.5f);
  // Position -1 puts this one on the sun, drawn after the others; at the default Scale of 128 its
  // side is 256.
  AddElement("flares\\flare5.dds", -1.0f, 2.0f, 0xFFFFFFFF);
}

void LensFlareElement::Expose(PropertyMap* map) {
  map->SetSNodeClass("LensFlareElement", this);
  map->AddULongField("Color", &Color, "color");
  map->AddFloatField("Radius", &Radius, "float");
  map->AddFloatField("Position", &Position, "float");
}

void LensFlareElement::Render() {
  BaseMesh& mesh = g_LensFlareMesh;
  // The one mesh is shared by the elements and created by the first that draws; later calls just
  // refill it.
  if (mesh.getMaxVert() < 4) {
    mesh.create(4, 0, VertexFormat::VertexTnL, PrimitiveType::TriangleStrip);
    mesh.setVBCached(true);
  }
  const float h = Size / 2;
  const float xs[2] = {ScreenX - h, ScreenX + h}, ys[2] = {ScreenY - h, ScreenY + h};
  FlareVertex v[4];
  for (int i = 0; i < 4; ++i)
    v[i] = {xs[i & 1], ys[i >> 1], 0.0f, 1.0f, DrawColor, 0, static_cast<float>(i & 1), static_cast<float>(i >> 1)};
  mesh.setNVert(0);
  mesh.setVertices(v, 4);
  mesh.setNVert(4);
  mesh.setNPri(2);
  DrawPrimBM(mesh);
}

void LensFlareElement::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << Color << Radius << Position;
}

bool LensFlareElement::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  uint32_t color = 0;
  float f[2];
  // Both reads must succeed before a field changes.
  if (s.Read(&color, 4) != 4 || s.Read(f, sizeof f) != sizeof f) return false;
  Color = color;
  Radius = f[0];
  Position = f[1];
  return true;
}
