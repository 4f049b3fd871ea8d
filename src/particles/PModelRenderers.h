// Renderers that draw through other services, or whose work is moving particles:
//
//   PModelRenderer          "2DRE"  an engine model (with an animation) at every particle, along its motion,
//                                   fading out over FadeOnDeathTime once its instance is no longer driven
//   PModelRendererWithStop  "3DRE"  the same, exposing the stop frame and the fade
//   PTerrainDecal           "2TEE"  a quad per particle lying on the terrain under it (needs a terrain)
//   PWaterDecal             "2WEE"  a flat quad per particle in the xy plane, drawn in the second pass
//   PMouseBind              "2SRE"  puts the instance's particles under the pointer at Depth of the camera's
//                                   depth range; acts in the step pass with the operators
//
// The model drawn for an instance is keyed by two ids: the renderer node's handle and the newest particle's
// pool index, so no key equals a trigger's or a sub-emitter's. Both decals draw what they hold at 1020
// vertices, as billboards do.
//
// Records after the PRenderer record: PModelRenderer strings ModelObject, Animation; PModelRendererWithStop
// those, u8 UseStopFrame, f32 StopFramePercent, f32 FadeOnDeathTime; PMouseBind f32 Depth; the decals none.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>

#include "particles/PRenderer.h"

class PModelRenderer : public PRenderer {
 public:
  PModelRenderer();
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PModelRenderer"; }
  uint32_t GetClassID() const override { return MakeClassTag("2DRE"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  void Flush(EmitterInstance& instance) override;

  // Each stores the name and forgets the resolved id.
  void SetModelObject(const char* name);
  void SetAnimation(const char* name);
  // The animation time in milliseconds all particles of the instance show.
  float AnimationTime(EmitterInstance& instance);
  // The colour a particle is drawn with, or false when it has faded out.
  bool FadedColor(const EmitterInstance& instance, const Particle& p, uint32_t& color) const;

  std::string ModelObject;
  std::string Animation;
  int32_t ModelID = -1;
  int32_t AnimationID = -1;
  bool UseStopFrame = false;
  float StopFramePercent = 100.0f;
  float FadeOnDeathTime = 2.0f;

 protected:
  void ExposeModel(PropertyMap* map, const char* className);
  bool hasStopRecord_ = false;
};

class PModelRendererWithStop : public PModelRenderer {
 public:
  PModelRendererWithStop() { hasStopRecord_ = true; }
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PModelRendererWithStop"; }
  uint32_t GetClassID() const override { return MakeClassTag("3DRE"); }
};

class PTerrainDecal : public PRenderer {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PTerrainDecal"; }
  uint32_t GetClassID() const override { return MakeClassTag("2TEE"); }
  void Flush(EmitterInstance& instance) override;
};

class PWaterDecal : public PRenderer {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PWaterDecal"; }
  uint32_t GetClassID() const override { return MakeClassTag("2WEE"); }
  void Flush(EmitterInstance& instance) override;
};

class PMouseBind : public PRenderer {
 public:
  PMouseBind() { StepsWithOperators = true; }
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PMouseBind"; }
  uint32_t GetClassID() const override { return MakeClassTag("2SRE"); }
  void Serialize(OutStream& s) override;
  bool Unserialize(InStream& s) override;
  void Process(EmitterInstance& instance) override;

  float Depth = 0.5f;
};
