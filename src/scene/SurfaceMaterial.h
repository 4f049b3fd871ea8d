// SurfaceMaterial: a state node that sets the fixed-function lighting material when the scene pass reaches
// it; the material stays in force for the nodes rendered after it. Its children are not rendered.
// Record payload after the SNode part: u32 Ambient, u32 Diffuse, u32 Specular, f32 Shininess, one byte
// Transparency (17 bytes). Transparency is kept, shown and stored, never passed to the render system.
#pragma once
#include <cstdint>

#include "engine/SNode.h"

class SurfaceMaterial : public SNode {
 public:
  SurfaceMaterial() = default;

  // "Ambient", "Diffuse", "Specular" (colours), "Shininess", "Transparency" (a byte in hexadecimal).
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "SurfaceMaterial"; }
  uint32_t GetClassID() const override { return MakeClassTag("MATL"); }
  // The render system's material: the three colours, emissive 0 and Shininess as the power.
  void Render() override;
  // The SNode test, and the five values equal.
  bool IsSame(const SNode* other) const override;
  void Serialize(OutStream& s) override;
  // False (values unchanged) when the 17 bytes are not all there.
  bool Unserialize(InStream& s) override;

  uint32_t Ambient = 0xFFFFFFFF;
  uint32_t Diffuse = 0xFFFFFFFF;
  uint32_t Specular = 0xFFFFFFFF;
  float Shininess = 0.0f;
  uint8_t Transparency = 255;
};
