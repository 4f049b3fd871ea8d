// AttachedEffect ("ATEF"): plays an effect file at its parent's place. The node hands the effect model, its
// matrix and itself as the instance key to the model cache (IMM), whose drawing of the model runs the
// effect; the effect manager keeps the running state under the instance path, which the node extends with
// its own id, so every AttachedEffect has particles of its own.
//
// Record after the SNode part: Effect (u32 length, bytes; relative to the resource root), u32 EffectMask,
// f32 EffectScale, f32 DirectionVectorX, Y, Z, f32 RelativePositionX, Y, Z.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>

#include "engine/SNode.h"
#include "math/Matrix4D.h"
#include "math/Vector3D.h"

class AttachedEffect : public SNode {
 public:
  // "Effect" ("#model"; writing it forgets the model id), "EffectMask", "EffectScale", "DirectionVectorX/Y/Z",
  // "RelativePositionX/Y/Z", after the SNode members.
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "AttachedEffect"; }
  uint32_t GetClassID() const override { return MakeClassTag("ATEF"); }
  // Plays the effect at the parent's place when the cache's effect option shares a bit with EffectMask.
  void Render() override;
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;

  // The effect's matrix relative to the base matrix: rows direction x scale, the two axes made from it,
  // translation RelativePosition. A zero direction counts as (1, 0, 0).
  Matrix4D EffectMatrix() const;
  // Starts, poses and draws the effect model (or "Effects\default.c2m" while the effect cannot be found).
  void Play(const Matrix4D& m);

  int32_t ModelID = -1;
  std::string Effect;
  uint32_t EffectMask = 1;
  float EffectScale = 1.0f;
  Vector3D Direction{1.0f, 0.0f, 0.0f};
  Vector3D RelativePosition{0.0f, 0.0f, 0.0f};
};
