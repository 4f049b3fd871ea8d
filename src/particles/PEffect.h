// PEffect ("2PIS"): a transform node that plays an effect file. Rendered by the scene pass, it makes sure an
// emitter instance of the file's root emitter exists under the current owner chain (its own handle pushed on
// the instance path) and hands it the node's world matrix; the effect manager does the rest in its own
// frame. Each effect node, and each model instance carrying one, plays its own copy; a node no longer
// rendered lets its instance time out. Effect nodes are also the cells of the effect tables.
//
// Overlay ("OVER"): a scene node drawing one textured quad facing the current camera (half-extents SizeX,
// SizeY, shifted by ShiftX, ShiftY along the camera's axes), with scrolling texture rectangles when Animate
// is on (fraction of the seconds of GetTickCount times the speeds) and the pixel shader "overlay".
//
// Records after the base's record: PEffect (after the transform node's) string EffectFile, i32 Priority,
// string ParentBone, f32 StartTime, f32 ActiveTime, f32 Warmup, u32 Flags, u32 0 (reserved); Overlay (after
// the SNode part, 69 bytes) f32 SizeX, SizeY, ShiftX, ShiftY, USpeed, VSpeed, U2Speed, V2Speed, u32 Color,
// UV and UV2 as four f32 each (x, y, w, h), u8 OverlayFlags.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>

#include "math/Rct.h"
#include "scene/TransformNode.h"

class XMLElement;

// What effect tables and their users see of an effect node.
class IEffect {
 public:
  virtual int32_t GetEffectModel() = 0;
  virtual const char* GetName() const = 0;
  virtual void Render() = 0;
  virtual const char* GetEffectFile() = 0;
  virtual void SetEffectFile(const char* name) = 0;
  virtual int32_t GetPriority() = 0;
  virtual void SetPriority(int32_t priority) = 0;
  virtual float GetUserValue() = 0;
  virtual void SetUserValue(float value) = 0;

 protected:
  ~IEffect() = default;
};

// Bits of PEffect::Flags.
enum : uint32_t { EFFECT_DEFAULT_VISIBLE = 0x1 };

class PEffect : public TransformNode, public IEffect {
 public:
  static constexpr size_t kMaxFileName = 259;
  static constexpr float kGizmoRadius = 5.0f;

  // "Name", "Invisible", "DrawGizmo", "DrawAABB", "Scale", "PosX", "PosY", "PosZ", "RotX", "RotY", "RotZ",
  // "Priority", "DefaultVisible", "EffectFile" (hint "#effect").
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PEffect"; }
  uint32_t GetClassID() const override { return MakeClassTag("2PIS"); }
  const char* GetName() const override { return name.c_str(); }
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  // Fills the node from one element of an effect table; always false (as every node's XML reading).
  bool FromXML(XMLElement* element) override;

  int32_t GetEffectModel() override { return EffectModel; }
  const char* GetEffectFile() override { return EffectFile.c_str(); }
  // Keeps at most 259 characters, looks the model up again and forgets the instance.
  void SetEffectFile(const char* file) override;
  int32_t GetPriority() override { return Priority; }
  void SetPriority(int32_t priority) override { Priority = priority; }
  float GetUserValue() override { return UserValue; }
  void SetUserValue(float value) override { UserValue = value; }
  // ParentBone, first replaced by the current parent's name when the node has one.
  const char* GetParentBoneName();

  int32_t EffectModel = -1;
  int32_t Instance = -1;
  std::string EffectFile;
  float Warmup = 0.0f;
  int32_t Priority = 0;
  std::string ParentBone;
  float StartTime = 0.0f;
  float ActiveTime = 0.0f;
  float UserValue = 0.0f;
  uint32_t Flags = 0;
};

// Bits of Overlay::OverlayFlags.
enum : uint8_t {
  OVERLAY_ANIMATE = 0x1,
  OVERLAY_SHIFT_BACK = 0x2,
};

class Overlay : public SNode {
 public:
  static constexpr float kShiftBackBias = 4.0f;

  // "SizeX", "SizeY", "ShiftX", "ShiftY", "USpeed", "VSpeed", "U2Speed", "V2Speed", "Color" (hint "color"),
  // "u", "v", "du", "dv", "u2", "v2", "du2", "dv2", "Animate", "ShiftBack".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Overlay"; }
  uint32_t GetClassID() const override { return MakeClassTag("OVER"); }
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  // The four corners A, B, C, D of the quad as the next Render places them (scroll offsets not advanced).
  void Corners(Vector3D out[4]) const;

  float SizeX = 256.0f, SizeY = 256.0f;
  float ShiftX = 0.0f, ShiftY = 0.0f;
  float USpeed = 0.0f, VSpeed = 0.0f;
  float U2Speed = 0.0f, V2Speed = 0.0f;
  uint32_t Color = 0xFFFFFFFF;
  Rct UV = Rct::unit;
  Rct UV2 = Rct::unit;
  uint8_t OverlayFlags = 0;
};

// Forgets the overlay's shader lookup (a new render system).
void ResetOverlayShader();
