/*
 * Hands a set of lighting values to the render system during the scene pass, and moves the same
 * values to and from the property map and the stream. Writing and reading must agree on order and
 * width, because the reader takes the payload apart by fixed byte offsets.
 */
#include "scene/SurfaceMaterial.h"

#include <cstring>

#include "engine_base/kStream.h"
#include "math/IRenderSystem.h"

void SurfaceMaterial::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetSNodeClass("SurfaceMaterial", this);
  map->AddULongField("Ambient", &Ambient, "color");
  map->AddULongField("Diffuse", &Diffuse, "color");
  map->AddULongField("Specular", &Specular, "color");
  map->AddFloatField("Shininess", &Shininess);
  map->Add(new Field<unsigned char>("Transparency", "BYTE", this, &Transparency, false));
}

void SurfaceMaterial::Render() {
  if (IRS) IRS->SetMaterial(Ambient, Diffuse, Specular, 0, Shininess);
}

// Shininess is compared exactly, without a tolerance, so a NaN there makes a material differ even
// from itself.
bool SurfaceMaterial::IsSame(const SNode* other) const {
  if (!SNode::IsSame(other)) return false;
  auto* m = dynamic_cast<const SurfaceMaterial*>(other);
  return m && m->Ambient == Ambient && m->Diffuse == Diffuse && m->Specular == Specular &&
         m->Shininess == Shininess && m->Transparency == Transparency;
}

void SurfaceMaterial::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << Ambient << Diffuse << Specular << Shininess << static_cast<unsigned char>(Transparency);
}

bool SurfaceMaterial::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  // The payload is read whole before a field is touched: three colours at 0, 4 and 8, the float at
  // 12, the byte at 16. By then the SNode part has already been read.
  unsigned char bytes[17];
  if (s.Read(bytes, sizeof bytes) != sizeof bytes) return false;
  std::memcpy(&Ambient, bytes, 4);
  std::memcpy(&Diffuse, bytes + 4, 4);
  std::memcpy(&Specular, bytes + 8, 4);
  std::memcpy(&Shininess, bytes + 12, 4);
  Transparency = bytes[16];
  return true;
}
