// The fill tool's process-wide settings. The tool binds the panel settings to its reflected members by
// address, so every fill tool object, the preset manager and the standard pen (which shows
// `UseInOtherTools` as "UseFillParams") see the same values; the modulator, region growing and the
// distortion list read them from here. User-interface thread only.
#pragma once
#include <cstdint>

// ---- region and treatment ----
// "FILL_DIFF": region growing stops at texels whose colour differs from the seed's by `ColorDiff` (true).
extern bool FillByColor;
// The colour-distance limit of "FILL_DIFF" (RGBA, 0..255 per channel) (32).
extern float ColorDiff;
// The colour-distance limit of region growing: `ColorDiff` when the tool fills by colour, else 10000
// (set before every fill; 32 at start).
extern float ColorDiffLimit;
// "FillWithFreeze": the fill writes the mask instead of painting (false).
extern bool FillWithFreeze;
// The mask value a freeze fill writes (1).
extern float FreezeDegree;
// The fill smooths the region instead of painting it (false).
extern bool FillWithSmooth;
// Fill along a line: the pen works in line mode, the pattern is laid along the line (false).
extern bool LinesMode;
// In lines mode, paint a gradient from the first to the second pen colour (true).
extern bool UseColorGradient;
// Keep the fill modulator active for the drawing strokes of the other tools (false).
extern bool UseInOtherTools;

// ---- distortion ----
// 0 none, 1..n an entry of DistortionPrototypes, n + 1 a new custom pattern (0).
extern int32_t DistortionType;
extern float Scale;       // pattern size (1)
extern float Anisotropy;  // stretch of the pattern along the fill line (1)
extern bool DistortDepth;  // the pattern modulates depth (true)
extern float Amplitude;    // depth modulation amount (0.25)
extern float ExtrudeValue;  // depth offset added to the pattern value (0)
extern bool DistortColor;  // the pattern modulates colour and opacity (true)
extern float ColorShift;   // shift of the pattern value before the colour mix (0)
extern float Opacity1, Opacity2;  // opacity at pattern value 0 and 1 (1, 1)
extern uint32_t COLOR1, COLOR2;   // colours (ARGB) at pattern value 0 and 1 (0xFFAA7080, 0xFF403020)
extern bool DistortSpecular;       // the pattern modulates specular (true)
extern float Specular1, Specular2;  // specular factor at pattern value 0 and 1 (1, 1)

// Every setting above back to its start value (tests).
void ResetFillSettings();
