// Light nodes. LightSource is a TransformNode that also answers the light interface ILight, through which
// other code reads and sets a light without knowing its class. The light's position is row 3 of LocalTM and
// its direction row 2 (the local z axis); neither comes from the world matrix. During the scene pass a
// DirectionalLight hands itself to the render system's fixed-function lighting at its light index (-1 uses
// device light 0); point and spot lights hand themselves to their render-system operations. None of them
// renders its children.
//
// Payloads after the TransformNode part: LightSource and DirectionalLight u32 Ambient, Diffuse, Specular
// (12 bytes); PointLight adds f32 Range, Attenuation A, B, C (28); SpotLight adds f32 Inner Cone, Outer
// Cone, Cone Falloff (40). The light index is not stored.
#pragma once
#include <cstdint>

#include "math/AABoundBox.h"
#include "math/Frustum.h"
#include "scene/TransformNode.h"

class ILight {
 public:
  // Runs the node's render operation.
  virtual void Apply() = 0;
  virtual Vector3D GetPosition() = 0;
  virtual Vector3D GetDirection() = 0;
  virtual uint32_t GetAmbient() = 0;
  virtual uint32_t GetDiffuse() = 0;
  virtual uint32_t GetSpecular() = 0;
  // Range of point and spot lights; 0 for the others.
  virtual float GetRange() = 0;
  virtual int32_t GetIndex() = 0;
  virtual void SetIndex(int32_t index) = 0;
  virtual void SetPosition(const Vector3D& p) = 0;
  // Rows 0..2 of LocalTM become an orthonormal frame whose third axis is the direction (a zero direction
  // changes nothing).
  virtual void SetDirection(const Vector3D& d) = 0;
  virtual void SetDiffuse(uint32_t color) = 0;
  virtual void SetAmbient(uint32_t color) = 0;
  virtual void SetSpecular(uint32_t color) = 0;
  // Point and spot lights only.
  virtual void SetRange(float range) = 0;

 protected:
  ~ILight() = default;
};

class LightSource : public TransformNode, public ILight {
 public:
  LightSource() = default;

  // The TransformNode members, then "Diffuse", "Ambient", "Specular".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "LightSource"; }
  uint32_t GetClassID() const override { return MakeClassTag("LIHT"); }
  // Nothing: a plain light source renders neither itself nor its children.
  void Render() override {}
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  // A frustum that encloses the box as seen from the light; this one ignores the box.
  virtual Frustum GetFrustum(const AABoundBox& box);

  // ILight.
  void Apply() override { Render(); }
  Vector3D GetPosition() override { return LocalTM.getTranslation(); }
  Vector3D GetDirection() override { return LocalTM.GetZRow(); }
  uint32_t GetAmbient() override { return Ambient; }
  uint32_t GetDiffuse() override { return Diffuse; }
  uint32_t GetSpecular() override { return Specular; }
  float GetRange() override { return 0.0f; }
  int32_t GetIndex() override { return LightIndex; }
  void SetIndex(int32_t index) override { LightIndex = index; }
  void SetPosition(const Vector3D& p) override { LocalTM.setTranslation(p); }
  void SetDirection(const Vector3D& d) override;
  void SetDiffuse(uint32_t color) override { Diffuse = color; }
  void SetAmbient(uint32_t color) override { Ambient = color; }
  void SetSpecular(uint32_t color) override { Specular = color; }
  void SetRange(float) override {}

  uint32_t Ambient = 0xFF000000;
  uint32_t Diffuse = 0xFFFFFFFF;
  uint32_t Specular = 0xFFFFFFFF;
  // The device light slot; -1 until the render system assigns one.
  int32_t LightIndex = -1;
};

class DirectionalLight : public LightSource {
 public:
  DirectionalLight() = default;

  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "DirectionalLight"; }
  uint32_t GetClassID() const override { return MakeClassTag("DIRL"); }
  void Render() override;
  // A box-sized frustum along the light's direction that ends beyond the box.
  Frustum GetFrustum(const AABoundBox& box) override;
};

class PointLight : public LightSource {
 public:
  PointLight() = default;

  // The LightSource members, then "Range", "Attenuation A", "Attenuation B", "Attenuation C".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PointLight"; }
  uint32_t GetClassID() const override { return MakeClassTag("POIL"); }
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  // The cone from the light's position that just holds the box's bounding sphere. When the light lies
  // inside that sphere no such cone exists and the LightSource frustum is answered.
  Frustum GetFrustum(const AABoundBox& box) override;

  float GetRange() override { return Range; }
  void SetRange(float range) override { Range = range; }

  float Range = 10000.0f;
  float AttenuationA = 1.0f;
  float AttenuationB = 0.0f;
  float AttenuationC = 0.0f;
};

class SpotLight : public PointLight {
 public:
  SpotLight() = default;

  // The PointLight members, then "Inner Cone", "Outer Cone", "Cone Falloff".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "SpotLight"; }
  uint32_t GetClassID() const override { return MakeClassTag("SPOL"); }
  // The point light's operation, then the spot light's.
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  float InnerCone = 0.0f;
  float OuterCone = 0.0f;
  float ConeFalloff = 0.0f;
};
