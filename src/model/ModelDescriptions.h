// The reflected descriptions the painted model keeps in lists: materials, sub-objects, vertex-map types and
// layers. Their XML forms (members in registration order) are what the document stores in its "MTLS",
// "OBJS", "VMTP" and "LR01" blocks.
//
// OneMaterial   Name, TexName, rtSizeX, rtSizeY, Visible, UseLimitAngle, LimitAngle; plus the exchange
//               material `Mtl` (stored in "MTEX") and an import-time CPU copy of its texture (`Image`).
// OneSubObject  Name, Visible.
// VMapType      Name, Type (the vertex map's four-character type id).
// OneLayerInfo  the layer settings (name, ID, visibility, blend operation and adjustments); the layer
//               operations that use them beyond composition belong to the layers subsystem.
// Members the constructors leave unset elsewhere start at 0 here.
#pragma once
#include <cstdint>

#include "comms/cMesh.h"
#include "ClassEngine/ClassArray.h"
#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/ValueTypes.h"

class TexImage;

class OneMaterial : public BaseClass {
  CLASS_ENGINE_CLASS(OneMaterial)
 public:
  OneMaterial() = default;
  ~OneMaterial() override;
  OneMaterial(const OneMaterial&) = delete;
  OneMaterial& operator=(const OneMaterial&) = delete;

  comms::cMaterial Mtl;
  _str Name;
  _str TexName;
  TexImage* Image = nullptr;  // owned
  bool Visible = true;
  int32_t rtSizeX = 0;
  int32_t rtSizeY = 0;
  bool UseLimitAngle = false;
  float LimitAngle = 0;

  bool IsReflected() override { return true; }
  void RegisterMembers() override;
};

class OneSubObject : public BaseClass {
  CLASS_ENGINE_CLASS(OneSubObject)
 public:
  _str Name;
  bool Visible = true;

  bool IsReflected() override { return true; }
  void RegisterMembers() override;
};

class VMapType : public BaseClass {
  CLASS_ENGINE_CLASS(VMapType)
 public:
  _str Name;
  int32_t Type = 0;

  bool IsReflected() override { return true; }
  void RegisterMembers() override;
};

class OneLayerInfo : public BaseClass {
  CLASS_ENGINE_CLASS(OneLayerInfo)
 public:
  _str Name;
  int32_t LayerID = 0;
  bool Visible = true;
  bool LockTransparency = false;
  int32_t ColorOp = 0;
  float DepthTransparency = 1.0f;
  float ColorTransparency = 1.0f;
  float EmbossPower = 0;
  float Contrast = 0;
  float Brightness = 0;
  float SpecContrast = 0;
  float SpecBrightness = 0;

  bool IsReflected() override { return true; }
  void RegisterMembers() override;
  // Visible, unlocked, blend operation 0, both transparencies 1.0, every adjustment 0.
  void SetDefaults();
};

// Registers the four description classes with the class engine (idempotent); the document code calls it
// before it reads or writes their lists.
void RegisterModelClasses();
