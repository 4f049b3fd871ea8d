// Surface modifiers: what one application of a paint stroke does to the pen region collected last
// (`CollectPenRegion`). The pen tools pick one every frame (Shift: smoothing; the additive flag: additive;
// otherwise drawing) and apply it for the pen and for each mirror copy of the pen state.
//
// While a modifier applies, `SkipBackfaces` takes the value of the "IgnoreBackfaces" option; afterwards it
// has its previous value again. User-interface thread only.
#pragma once
#include <cstdint>

class SurfaceModificator {
 public:
  SurfaceModificator();
  virtual ~SurfaceModificator() = default;
  // Applies the modifier to the pen region collected last.
  virtual void Apply() {}
  // Whether the modifier builds on the layer's previous content (nobody asks yet).
  virtual bool IsAccumulating() { return false; }
};

// Lays the current pen onto the current layer (DrawingPenTexel).
class DrawingModificator : public SurfaceModificator {
 public:
  void Apply() override;
  bool IsAccumulating() override { return false; }
};

// Adds the current pen to the current layer (AdditivePenTexel).
class AdditiveModificator : public SurfaceModificator {
 public:
  void Apply() override;
  bool IsAccumulating() override { return true; }
};

// Blurs the current layer's depth, colour, specular and coverage under the pen by `PenSmooth`.
class SmoothModificator : public SurfaceModificator {
 public:
  void Apply() override;
  bool IsAccumulating() override { return true; }
};

extern DrawingModificator DrawingModifier;
extern AdditiveModificator AdditiveModifier;
extern SmoothModificator SmoothModifier;

// The modifier a pen stroke applies this frame: smoothing while Shift is held, else additive for an
// additive tool, else drawing.
SurfaceModificator& ChooseSurfaceModifier(bool shiftHeld, bool additiveTool);
