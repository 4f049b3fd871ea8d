// The fill modulator: the fill tool's distortion settings turned into per-texel changes of depth, colour,
// opacity, specular and mask value, and the fill space that positions pass through before the pattern is
// evaluated.
//
// One global `FillModificator` exists. `ActiveGlobalModificator` (tool_framework/PenTexels.h) points at it while it
// is in force: during the fill tool's own work, and for the drawing strokes of the other tools while
// `UseInOtherTools` is set (`SyncActiveModificator`).
//
// Binding. `FillModificator::Prepare` binds the distortion anew every time: the fill tool's current
// distortion when there is one, else the prototype of `DistortionType`, else none. While nothing is bound
// the modulator is inactive: every Modulate operation leaves its values alone. A distortion that is
// destroyed while bound (a load of the fill settings replacing the current one, a deleted pattern) unbinds
// itself. A current distortion that the distortion list detaches while the modulator points at it is kept
// alive by the modulator and freed at the next binding that no longer names it.
//
// Fill space: a position p maps to q = (p - FillLineStart) x FillMatrix, then, when FillBend is not 0, is
// bent exponentially along q.z so that the pattern scales with the pen radius along a fill line.
//
// User-interface thread only: the result of the last Evaluate is kept in the object, so each evaluation is
// followed by its modulations before the next one. A fill spread over worker threads gives each its own
// WorkerCopy.
#pragma once
#include "math/Matrix3D.h"
#include "math/Vector3D.h"
#include "math/Vector4D.h"
#include "tool_framework/PenTexels.h"

class BasicDistortion;
struct StrokeTarget;

class FillModificator : public GlobalModificator {
 public:
  // The last evaluation: red, green, blue factors and the pattern value v.
  Vector4D Result{1, 1, 1, 0};
  // COLOR1 and COLOR2 unpacked, byte 0 first, 0..255.
  Vector4D Color1{0, 0, 0, 0};
  Vector4D Color2{0, 0, 0, 0};
  // The distortion Evaluate asks; not owned (see the head comment); null: inactive.
  BasicDistortion* Distortion = nullptr;

  // Binds the distortion (see the head comment) and unpacks the two colours.
  void Prepare();

  void Evaluate(Vector3D position, const Vector3D* normal) override;
  bool ModulateDepth(float* depth) override;
  void ModulateColor(Vector4D* colour, float* opacity) override;
  bool ModulateSpecular(float* specular, float* opacity) override;
  void ModulateFreeze(float* mask) override;

  // A modulator for one worker thread of a fill: the same distortion, colours and last result, keeping
  // nothing alive; the distortion must evaluate on workers (BasicDistortion::EvaluatesOnWorkers).
  FillModificator WorkerCopy() const;
  // True when WorkerCopy may stand in for this modulator on worker threads (no distortion, or one that
  // evaluates on workers).
  bool RunsOnWorkers() const;

  // Binding bookkeeping for the distortion list and the distortions themselves.
  void Bind(BasicDistortion* distortion);
  // A distortion taken out of the fill tool's pointer: kept while bound, else deleted at once.
  void TakeDetached(BasicDistortion* distortion);
  // Called by every distortion's destructor: unbinds it.
  void Forget(BasicDistortion* distortion);

 private:
  // A detached distortion kept alive because it is bound; owned.
  BasicDistortion* kept_ = nullptr;
};

// The one fill modulator.
extern FillModificator TheFillModificator;

// The fill space (see the head comment); last set-up's values are kept.
extern Matrix3D FillMatrix;          // all zero at start
extern float FillBend;               // 0
extern Vector3D FillLineStart, FillLineEnd;
extern float FillStartRadius, FillEndRadius;

// Sets the fill space up. In line mode the frame follows the fill line, copied afresh from the pen's line
// (the previous and current pen points and radii) when `takeLineAfresh`, else the stored copy; the pattern
// bends only when both radii are positive and the line has a length.
void SetUpFillSpace(bool lineMode, bool takeLineAfresh);

// The fill modulator in force when UseInOtherTools is set (prepared, so that it binds what the fill tool
// holds now), else none. The standard pen calls it at every stroke.
void SyncActiveModificator();

// The freeze-mode texel function of the area fill: inside the pen footprint, the mask value becomes the
// modulator's (never lower) or FreezeDegree; answers (1 - r) b / a, 0 outside the footprint.
float FreezeFillTexel(float scale, StrokeTarget* target, float a, float b);
