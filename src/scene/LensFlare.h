// Lens flare: a screen-space flare for a sun in a fixed direction, drawn as textured quads strung along the
// line from the sun's screen position through the centre of the viewport. A LensFlare's children are a
// Shader node that selects the flare shader and, per element, a Texture node followed by the
// LensFlareElement drawn with it: elements draw with whatever shader and texture the nodes before them set.
//
// Each frame in which the flare is visible (a current camera, the sun in front of the viewer, its test
// square overlapping the viewport) the flare places every element and fades it by the sun's distance from
// the centre; otherwise nothing is drawn and the elements keep their last values. Flares do not nest.
//
// Records after the SNode part: LensFlare f32 SunDir x, y, z, SunDistance, Scale, SunRadius (24 bytes,
// Scale before SunRadius); LensFlareElement u32 Color, f32 Radius, f32 Position (12 bytes).
#pragma once
#include <cstdint>

#include "engine/SNode.h"
#include "math/Vector3D.h"

// Set while a LensFlare renders its children.
extern bool LensFlareDrawing;

class LensFlare : public SNode {
 public:
  // "SunDirX", "SunDirY", "SunDirZ", "Sun Distance", "Sun Radius", "Scale", the method "CreateSample".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "LensFlare"; }
  uint32_t GetClassID() const override { return MakeClassTag("LENS"); }
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  // Adds the shader child "LensFlare", sets the sample sun direction and adds seven elements (six with
  // random colours and the sun glow). Each call appends.
  void CreateSample();
  // A Texture child named after the file, then an element named "<flare>_<children>" with the position,
  // radius and colour (the element's alpha stays).
  void AddElement(const char* file, float position, float radius, uint32_t colour);
  void AddElementRandomColour(const char* file, float position, float radius);

  Vector3D SunDir{1.0f, 1.0f, 0.1f};
  float SunDistance = 100000.0f;
  float SunRadius = 0.3f;
  float Scale = 128.0f;
};

class LensFlareElement : public SNode {
 public:
  // "Color" ("color"), "Radius", "Position".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "LensFlareElement"; }
  uint32_t GetClassID() const override { return MakeClassTag("LFEL"); }
  uint32_t GetColor() const override { return Color; }
  // A quad of side Size centred on (ScreenX, ScreenY) in DrawColor, with the current shader and textures.
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  // Computed each visible frame by the flare.
  float ScreenX = 0, ScreenY = 0, Size = 0;
  uint32_t DrawColor = 0;
  uint32_t Color = 0xFFFFFFFF;
  float Radius = 1.0f;
  // -1 the sun, 0 the viewport centre, +1 the sun's mirror image.
  float Position = 0.0f;
};
