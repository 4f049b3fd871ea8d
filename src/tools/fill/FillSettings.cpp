// The fill tool's process-wide settings (see FillSettings.h).
#include "tools/fill/FillSettings.h"

// Holds the single copy of the fill settings, which the tool's panel members and the painting code
// reach by address or name, and can put them back to their start values.
bool FillByColor = true;
float ColorDiff = 32.0f;
float ColorDiffLimit = 32.0f;
bool FillWithFreeze = false;
float FreezeDegree = 1.0f;
bool FillWithSmooth = false;
bool LinesMode = false;
bool UseColorGradient = true;
bool UseInOtherTools = false;

int32_t DistortionType = 0;
float Scale = 1.0f;
float Anisotropy = 1.0f;
bool DistortDepth = true;
float Amplitude = 0.25f;
float ExtrudeValue = 0.0f;
bool DistortColor = true;
float ColorShift = 0.0f;
float Opacity1 = 1.0f, Opacity2 = 1.0f;
// Alpha is the top byte: 0xFFAA7080 is opaque with red 170, green 112, blue 128.
uint32_t COLOR1 = 0xFFAA7080, COLOR2 = 0xFF403020;
bool DistortSpecular = true;
float Specular1 = 1.0f, Specular2 = 1.0f;

// Repeats the initialisers above, so a start value has to change in both places.
void ResetFillSettings() {
  FillByColor = true;
  ColorDiff = 32.0f;
  ColorDiffLimit = 32.0f;
  FillWithFreeze = false;
  FreezeDegree = 1.0f;
  FillWithSmooth = false;
  LinesMode = false;
  UseColorGradient = true;
  UseInOtherTools = false;
  // The active modulator is not cleared here; the tool's next frame does that on seeing 0.
  DistortionType = 0;
  Scale = 1.0f;
  Anisotropy = 1.0f;
  DistortDepth = true;
  Amplitude = 0.25f;
  ExtrudeValue = 0.0f;
  DistortColor = true;
  ColorShift = 0.0f;
  Opacity1 = Opacity2 = 1.0f;
  COLOR1 = 0xFFAA7080;
  COLOR2 = 0xFF403020;
  DistortSpecular = true;
  Specular1 = Specular2 = 1.0f;
}
