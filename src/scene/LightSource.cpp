/*
 * Stores, saves and restores the values of light nodes, lists them for property editing, and
 * builds a frustum from a light towards a box. In Expose, Serialize and Unserialize a class
 * handles its base part first and then its own, so reading and writing must keep the same field
 * order at every level. Render only passes the light and the address of its LightIndex to the
 * render system, and does nothing while IRS is null.
 */
#include "scene/LightSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine_base/kStream.h"
#include "math/IRenderSystem.h"

namespace {

// Reads n 32-bit words; false (nothing stored) when they are not all there.
bool ReadWords(InStream& s, void* out, uint32_t n) {
  // Sixteen bytes hold the largest request, four words; a bigger n is refused before the stream is
  // touched.
  unsigned char bytes[16];
  if (n > 4 || s.Read(bytes, 4 * n) != 4 * n) return false;
  std::memcpy(out, bytes, 4 * n);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// LightSource

void LightSource::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetTransformNodeClass("LightSource", this);
  map->AddULongField("Diffuse", &Diffuse, "color");
  map->AddULongField("Ambient", &Ambient, "color");
  map->AddULongField("Specular", &Specular, "color");
}

void LightSource::Serialize(OutStream& s) {
  TransformNode::Serialize(s);
  s << Ambient << Diffuse << Specular;
}

bool LightSource::Unserialize(InStream& s) {
  if (!TransformNode::Unserialize(s)) return false;
  // The three words are read before a field is set, so a short read leaves the colours as they
  // were.
  uint32_t colors[3];
  if (!ReadWords(s, colors, 3)) return false;
  Ambient = colors[0];
  Diffuse = colors[1];
  Specular = colors[2];
  return true;
}

Frustum LightSource::GetFrustum(const AABoundBox&) {
  Frustum f;
  f.Create(LocalTM, 1, 1, 1, 0, 10000);
  return f;
}

void LightSource::SetDirection(const Vector3D& d) {
  Vector3D z = d;
  if (z.normalize() <= 0.0f) return;
  Vector3D x, y;
  z.CreateBasis(x, y);
  // y is recomputed from z and x, which fixes the handedness of the frame whatever CreateBasis put
  // in y.
  y.cross(z, x);
  SetAxisX(x.x, x.y, x.z);
  SetAxisY(y.x, y.y, y.z);
  SetAxisZ(z.x, z.y, z.z);
}

// ---------------------------------------------------------------------------------------------------------
// DirectionalLight

void DirectionalLight::Expose(PropertyMap* map) {
  if (!map) return;
  LightSource::Expose(map);
  map->SetClass("DirectionalLight", this);
}

void DirectionalLight::Render() {
  if (IRS) IRS->AddDirectionalLight(this, &LightIndex);
}

Frustum DirectionalLight::GetFrustum(const AABoundBox& box) {
  const float r = box.GetDiagonal() * 0.5f;
  const Vector3D c = box.GetCenter();
  const float d = GetPosition().distance(c);
  Matrix4D m = LocalTM;
  // Keeps the light's rotation but moves the eye onto the line through the box centre. With d = 20
  // and r = 5 the eye stands 20 before the centre and the planes lie at 15 and 25, touching the
  // bounding sphere.
  m.setTranslation(c - GetDirection() * std::max(d, r));
  Frustum f;
  f.Create(m, 2 * r, 2 * r, 1, d - r, d + r);
  return f;
}

// ---------------------------------------------------------------------------------------------------------
// PointLight

void PointLight::Expose(PropertyMap* map) {
  if (!map) return;
  LightSource::Expose(map);
  map->SetClass("PointLight", this);
  map->AddFloatField("Range", &Range);
  map->AddFloatField("Attenuation A", &AttenuationA);
  map->AddFloatField("Attenuation B", &AttenuationB);
  map->AddFloatField("Attenuation C", &AttenuationC);
}

void PointLight::Render() {
  if (IRS) IRS->AddPointLight(this, &LightIndex);
}

void PointLight::Serialize(OutStream& s) {
  LightSource::Serialize(s);
  s << Range << AttenuationA << AttenuationB << AttenuationC;
}

bool PointLight::Unserialize(InStream& s) {
  if (!LightSource::Unserialize(s)) return false;
  float v[4];
  if (!ReadWords(s, v, 4)) return false;
  Range = v[0];
  AttenuationA = v[1];
  AttenuationB = v[2];
  AttenuationC = v[3];
  return true;
}

Frustum PointLight::GetFrustum(const AABoundBox& box) {
  const float r = box.GetDiagonal() * 0.5f;
  const Vector3D c = box.GetCenter();
  const Vector3D pos = GetPosition();
  const float d = pos.distance(c);
  // Written as a negation so that d equal to r, where the tangent below would blow up, and a NaN
  // distance take this branch too.
  if (!(d > r)) return LightSource::GetFrustum(box);
  // k is the full width of the cone per unit of distance. With r = 3 and d = 5 the sine is 0.6 and
  // the tangent 0.75, so k = 1.5: the near plane at 2 is 3 wide and the far plane at 8 is 12 wide.
  const float k = 2.0f * std::tan(std::asin(r / d));
  Vector3D a = c - pos;
  Vector3D b0, b1;
  a.CreateBasis(b0, b1);
  Matrix4D m;
  m.fromBasis(b0, b1, a, pos);
  Frustum f;
  f.Create(m, (d - r) * k, (d + r) * k, 1, d - r, d + r);
  return f;
}

// ---------------------------------------------------------------------------------------------------------
// SpotLight

void SpotLight::Expose(PropertyMap* map) {
  if (!map) return;
  PointLight::Expose(map);
  map->SetClass("SpotLight", this);
  map->AddFloatField("Inner Cone", &InnerCone);
  map->AddFloatField("Outer Cone", &OuterCone);
  map->AddFloatField("Cone Falloff", &ConeFalloff);
}

void SpotLight::Render() {
  PointLight::Render();
  if (IRS) IRS->AddSpotLight(this, &LightIndex);
}

void SpotLight::Serialize(OutStream& s) {
  PointLight::Serialize(s);
  s << InnerCone << OuterCone << ConeFalloff;
}

bool SpotLight::Unserialize(InStream& s) {
  if (!PointLight::Unserialize(s)) return false;
  float v[3];
  if (!ReadWords(s, v, 3)) return false;
  InnerCone = v[0];
  OuterCone = v[1];
  ConeFalloff = v[2];
  return true;
}
