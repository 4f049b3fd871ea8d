// WorldSprite: a frame of a sprite package placed in the 3D scene, either as a flat card tilted by 60
// degrees towards the viewer or as a camera-facing billboard that also picks one of NDir pre-rendered view
// directions (a negative direction draws the frame mirrored). The package is found by name through the
// sprite manager (ISM) on first use. The drawn frame is AnimFrame * NDir + |Dir|; with Animate the
// animation steps every 50 ms. Children are not rendered.
//
// An NDir of 0 or less (which a record may hold) counts as one direction wherever it divides.
//
// Record after the TransformNode part: i32 RealFrame, i32 AnimFrame, i32 NDir, u8 HalfCircle, u8 Billboard,
// string GPName (u32 length and bytes), f32 Scale, f32 x3 Pivot, u8 Animate. Dir, the colours, LOD, the
// shader and the package handle are not stored.
#pragma once
#include <cstdint>
#include <string>

#include "math/Matrix4D.h"
#include "math/Vector3D.h"
#include "scene/TransformNode.h"

class WorldSprite : public TransformNode {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "WorldSprite"; }
  uint32_t GetClassID() const override { return MakeClassTag("GPIM"); }
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  // Copied through a 260-byte buffer (at most 259 characters), cut at its last '.', and the handle reset.
  // A null text changes nothing.
  void SetGPName(const char* text);
  // Looks the package up when the handle is -1 and reads the current frame's rectangle.
  void Resolve();
  // v modulo the frames per direction; nothing when a direction holds no frame.
  void SetAnimFrame(int32_t v);
  // The file name part of the path (no folder, no extension) as the shader.
  void SetShader(const char* path);
  // The placement matrix of the frame (the card, or the billboard with the direction it chose).
  Matrix4D PlacementMatrix();
  // The billboard matrix; sets Dir. Without a current camera the identity.
  Matrix4D BillboardMatrix();

  int32_t GPHandle = -1;
  int32_t RealFrame = 0;
  int32_t AnimFrame = 0;
  int32_t NDir = 16;
  bool HalfCircle = false;
  bool Billboard = false;
  bool Animate = false;
  std::string GPName;
  Vector3D Pivot{0, 0, 0};
  float Scale = 1.0f;
  int32_t Dir = 0;
  uint32_t Color = 0xFFFFFFFF;
  uint32_t PlayerColor = 0xFFFFFFFF;
  int32_t LOD = 0;
  int32_t ShaderID = -1;
  float MaxH = 0;
  float MaxHalfW = 0;

  // The clock of the animation (milliseconds); the platform's tick count unless a test replaces it.
  static uint32_t (*TickSource)();
};

// Shared by the sprite nodes: a name copied through a 260-byte buffer and cut at its last '.'.
std::string SpritePackageName(const char* text);
