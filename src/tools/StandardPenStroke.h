// The standard pen's stroke: what StdPenTool (and the airbrush, which inherits it) does in each frame
// while the left button is held over the model, and its application to a screen area.
//
// A frame applies one surface modifier, chosen anew every frame (Shift: smoothing; an additive tool:
// additive; otherwise drawing), to the pen region the frame routine collected, then once per mirror copy
// of the symmetry mask (i over X outermost, k over Z innermost: mask 7 gives 4, 2, 6, 1, 5, 3, 7), each
// copy between MirrorPenState and RestorePenState of its index and with its own region collected. Ctrl
// negates the depth for the frame; with the depth channel off it hands the frame to the eraser instead.
// The pen's DepthVariation scales the depth by one random factor per frame (the engine's generator,
// math/Random.h), shared by the pen and all its copies. No elapsed time enters a frame, and the pen depth
// leaves every frame as it entered it.
//
// The preview pen mode (6) shows only the latest frame's imprint: from a stroke's second frame on, every
// frame first puts back what the stroke changed and moves the pen hit on.
//
// Reads the frame routine's flags (BasicTool.h: CursorOnModel, PenPressed, AltHeld), the live Shift and
// Ctrl states, and the pen state (PenState.h). User-interface thread only.
#pragma once
#include <cstdint>

class StdPenTool;
class SurfaceModificator;

// The modifiers a stroke chooses from: [0] smoothing, [1] additive, [2] drawing (the global objects).
extern SurfaceModificator* StrokeModifierChoices[3];
// The modifier chosen at the start of the current frame.
extern SurfaceModificator* StrokeModifier;
// Set in the first frame of a stroke in the preview pen mode; cleared while the pen is not pressed.
extern bool StrokeStarted;

// The per-frame stroke of a standard pen tool (StdPenTool::OnFrame).
void StandardPenFrame(StdPenTool& tool);
// The area application of a standard pen tool (StdPenTool::ApplyToArea); screen pixels.
void StandardPenArea(StdPenTool& tool, float x, float y, float w, float h);
// Clears StrokeStarted while the pen is not pressed.
void ResetStrokeStarted();
// The preparation of a frame in the preview pen mode (nothing in the other modes).
void PenMode6Step();
// The depth factor of one frame: 1 + (r - 16384) * variation / 1639000 for r in 0 .. 32767, so that
// DepthVariation 10 gives 0.90004 .. 1.09996.
float DepthVariationFactor(int r, float variation);
