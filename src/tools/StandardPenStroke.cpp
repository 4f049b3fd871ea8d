#include "tools/StandardPenStroke.h"

#include "app_services/ShellFunctions.h"
#include "math/Random.h"
#include "math/Rct.h"
#include "model/PolyMesh.h"
#include "tool_framework/PenMirror.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenTexels.h"
#include "platform/win/KeyState.h"
#include "tools/EraserTool.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tools/StandardPenSettings.h"
#include "tool_framework/SurfaceModifiers.h"
#include "tools/fill/FillModulator.h"

SurfaceModificator* StrokeModifierChoices[3] = {&SmoothModifier, &AdditiveModifier, &DrawingModifier};
SurfaceModificator* StrokeModifier = nullptr;
bool StrokeStarted = false;

namespace {

constexpr int32_t kPreviewPenMode = 6;
// Below this distance (world units) between the last two pen points the pen counts as held still.
constexpr float kStillDistance = 0.00001f;

// The cursor position of the last frame of a moved-only tool (client pixels).
int32_t LastCursorX = 0, LastCursorY = 0;

bool KeyHeld(int vk) { return platform::GetKeyState(vk) < 0; }

// Applies the modifier for every mirror copy, each between the mirroring of its index and its restoring.
void ApplyToMirrorCopies(SurfaceModificator& modifier) {
  ForEachSymmetryCopy([&] {
    Vector3D unused;
    CollectPenRegion(unused);
    modifier.Apply();
  });
}

}  // namespace

float DepthVariationFactor(int r, float variation) {
  return float(r - 16384) * variation / 1639000.0f + 1.0f;
}

void ResetStrokeStarted() {
  if (!PenPressed) StrokeStarted = false;
}

void PenMode6Step() {
  if (PenMode != kPreviewPenMode) return;
  if (StrokeStarted) {
    RevertToStrokeBackups();
    // Twice: the pen's previous point follows the current one, so the imprint sits at the latest hit.
    UpdatePenHit(&GetPolyMesh(), PenCurRadius);
    UpdatePenHit(&GetPolyMesh(), PenCurRadius);
  }
  StrokeStarted = true;
}

void StandardPenFrame(StdPenTool& tool) {
  // The fill tool's modulator shapes the stroke while its parameters apply to the pens ("UseFillParams").
  SyncActiveModificator();
  ResetStrokeStarted();

  bool skip = false;
  if (PenMode != kPreviewPenMode && CurrentPenSettings().RotateAlongMotion &&
      PenPoint.distance(PenPrevPoint) < kStillDistance)
    skip = true;

  StrokeModifier = KeyHeld(VK_SHIFT) ? StrokeModifierChoices[0]
                                     : (tool.IsAdditive ? StrokeModifierChoices[1] : StrokeModifierChoices[2]);

  if (tool.PaintsOnlyWhenMoved) {
    POINT p{};
    GetCursorClientPos(&p);
    if (p.x == LastCursorX && p.y == LastCursorY) return;
    LastCursorX = p.x;
    LastCursorY = p.y;
  }

  if (!CursorOnModel || !PenPressed || AltHeld || skip) return;
  PenMode6Step();

  const float savedDepth = PenDepth;
  bool erasing = false;
  if (KeyHeld(VK_CONTROL)) {
    PenDepth = -PenDepth;
    if (!PenChannels[0]) erasing = true;
  }
  const float variation = CurrentPenSettings().DepthVariation;
  if (variation > 0.0f && PenMode != kPreviewPenMode) PenDepth *= DepthVariationFactor(RandomInt(), variation);

  if (erasing) {
    EraserTool::Instance.OnFrame();
  } else if (StrokeModifier) {
    StrokeModifier->Apply();
    ApplyToMirrorCopies(*StrokeModifier);
  }
  PenDepth = savedDepth;
}

void StandardPenArea(StdPenTool& /*tool*/, float x, float y, float w, float h) {
  const float savedDepth = PenDepth;
  if (KeyHeld(VK_CONTROL)) PenDepth *= -1.0f;
  const Rct area(x, y, w, h);
  CollectRectRegion(area);
  if (KeyHeld(VK_SHIFT)) {
    SurfaceModificator& smoothing = *StrokeModifierChoices[0];
    smoothing.Apply();
    ForEachSymmetryCopy([&] {
      CollectRectRegion(area);
      smoothing.Apply();
    });
  } else {
    // Drawn even for an additive tool: the area has no stroke to add up along.
    ApplyToRectRegionSymmetric(&DrawingPenTexel, area, 0.0f, true);
  }
  PenDepth = savedDepth;
}
