// A user's fill pattern: a fill distortion made from two images, a colour image that tints the fill and a
// bump image whose green channel gives the pattern value. The images are projected onto the surface along
// the axis the normal faces most (a box projection), blended towards the second axis near edges; one unit
// of pattern space is one repetition of the image.
//
// Unlike the procedural distortions, a pattern's settings are its own (instance members), saved one
// pattern per file by the distortion list (FillPatternList.h). Its images are sampled from two CPU copies
// shared by all patterns (`PatternColorCache`, `PatternBumpCache`), which follow the pattern evaluated
// last: evaluating another pattern, or changing a pattern's images, copies them again.
//
// A texture id below 1 means no image: a pattern without images gives colour factors 1 and value 1.
// User-interface thread only (the caches are not guarded).
#pragma once
#include <cstdint>

#include "ClassEngine/ValueTypes.h"
#include "tools/fill/FillDistortions.h"

class TexImage;

class CustomPattern : public BasicDistortion {
 public:
  FILL_DISTORTION_CLASS(CustomPattern)
  CustomPattern();
  void Reset(void* data) override;
  void RegisterMembers() override;

  // (colour factors from the colour image / 128, the bump image's green / 128) at a point with a normal.
  Vector4D& EvaluateColor(Vector4D& out, const Vector3D& point, const Vector3D& normal) override;
  bool IsCustomPattern() override { return true; }
  bool HasScaleParams() override { return true; }
  // Copies both images into the shared caches (an image id of -1 leaves its cache empty).
  void ReloadTextures() override;

  // The "DeletePattern" button: asks, then removes the selected pattern from the list.
  void DeletePattern();

  _str Name;                 // the pattern's name in the distortion list (empty: numbered)
  int32_t ColorTexture = -1;  // colour image
  int32_t BumpTexture = -1;   // bump image
  float EdgeContrast = 0.75f;  // how sharply the projection switches axes at edges
};

// The shared image copies of the pattern evaluated last.
TexImage& PatternColorCache();
TexImage& PatternBumpCache();
