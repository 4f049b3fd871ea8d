// The colour operations the colour-change tool applies texel by texel, the RGB <-> HSV conversions they and
// the colour picker use, and two clamps.
//
// Colours are `Vector4D` on the 0..255 scale as `ColorToVector4D` unpacks a texel: x blue, y green, z red,
// w specular. The conversions take x as their first component, so the hue the operations turn is measured
// with blue at 0 degrees, green at 120 and red at 240 (h' = (240 - h) mod 360 for the usual hue h).
//
// `ColorShader::Apply` (colour, alternate) changes the colour in place; `alternate` asks for the inverse
// use (the tool passes whether Ctrl is held). Only the default operation writes w. The neighbour operations
// (sharpen, smooth) read the texel address from `Locator`, which the caller sets before every call, and the
// current layer's texels of the one painted model as saved for the stroke.
//
// `ColorShaderList` holds the nine operations, index = the tool's colour-operation number:
//   0 default (pen colour)  1 desaturate  2 colorize  3 darken  4 lighten  5 sharpen  6 smooth
//   7 turn hue down (the usual hue up)  8 turn hue up
// It is filled once by `InitColorShaderList` (the pen lists' start-up calls it); the objects live for the run.
//
// The pen state the operations read (stroke colour, `PenOpacity`) belongs to the pen engine, which installs
// `ColorShaderPenHooks`; until then there is no stroke colour (white) and the opacity reads 1.0. A seam the
// colour-operation tests replace; InstallPaintingServices fills it.
#pragma once
#include <cstdint>

#include "ClassEngine/DynArray.h"
#include "math/Vector3D.h"
#include "math/Vector4D.h"

class PolyMesh;

// The texel an operation works on: grid column u, row v of face `face`.
struct TexelLocator {
  int32_t u = 0;
  int32_t v = 0;
  int32_t face = 0;
};

class ColorShader {
 public:
  virtual ~ColorShader() = default;
  // Paints with the stroke colour of the frame (x 255, all four channels) when the pen state's colour source
  // is set, else with white (255 in all four). The same for both uses.
  virtual void Apply(Vector4D& colour, bool alternate);
  virtual int GetIcon() { return 30; }
  // The texture id of "icons\baseicons.dds" (-1 without a render system).
  virtual int GetIconTexture();
  virtual const char* GetHintKey() { return "COLOROP_DEFAULT_HINT"; }
  virtual const char* GetNameKey() { return "COLOROP_DEFAULT"; }

  TexelLocator* Locator = nullptr;
};

// Grey (3x + 5y + 2z) / 10; alternate: saturation 1.
class ColorShaderDesaturate : public ColorShader {
 public:
  void Apply(Vector4D& colour, bool alternate) override;
  int GetIcon() override { return 31; }
  const char* GetHintKey() override { return "COLOROP_DESATURATE_HINT"; }
  const char* GetNameKey() override { return "COLOROP_DESATURATE"; }
};

// Saturation 1; alternate: grey (4x + 5y + 3z) / 12.
class ColorShaderColorize : public ColorShader {
 public:
  void Apply(Vector4D& colour, bool alternate) override;
  int GetIcon() override { return 32; }
  const char* GetHintKey() override { return "COLOROP_COLORIZE_HINT"; }
  const char* GetNameKey() override { return "COLOROP_COLORIZE"; }
};

// Value 0; alternate: value 255.
class ColorShaderDarken : public ColorShader {
 public:
  void Apply(Vector4D& colour, bool alternate) override;
  int GetIcon() override { return 33; }
  const char* GetHintKey() override { return "COLOROP_DARKEN_HINT"; }
  const char* GetNameKey() override { return "COLOROP_DARKEN"; }
};

// Value 255; alternate: value 0.
class ColorShaderLighten : public ColorShader {
 public:
  void Apply(Vector4D& colour, bool alternate) override;
  int GetIcon() override { return 34; }
  const char* GetHintKey() override { return "COLOROP_LIGHTEN_HINT"; }
  const char* GetNameKey() override { return "COLOROP_LIGHTEN"; }
};

// Away from the neighbours' average (k = -0.5); alternate: towards it (k = 1).
class ColorShaderSharpen : public ColorShader {
 public:
  void Apply(Vector4D& colour, bool alternate) override;
  const char* GetHintKey() override { return "COLOROP_SHARPEN_HINT"; }
  const char* GetNameKey() override { return "COLOROP_SHARPEN"; }
};

// Towards the neighbours' average (k = 1); alternate: away from it (k = -0.5).
class ColorShaderSmooth : public ColorShader {
 public:
  void Apply(Vector4D& colour, bool alternate) override;
  const char* GetHintKey() override { return "COLOROP_SMOOTH_HINT"; }
  const char* GetNameKey() override { return "COLOROP_SMOOTH"; }
};

// Hue lowered by PenOpacity x 64 degrees (alternate: raised), wrapped into 0..360; PenOpacity then 1.0.
class ColorShaderIncHue : public ColorShader {
 public:
  void Apply(Vector4D& colour, bool alternate) override;
  const char* GetHintKey() override { return "COLOROP_INC_HUE_HINT"; }
  const char* GetNameKey() override { return "COLOROP_INC_HUE"; }
};

// Hue raised by PenOpacity x 64 degrees (alternate: lowered), wrapped into 0..360; PenOpacity then 1.0.
class ColorShaderDecHue : public ColorShader {
 public:
  void Apply(Vector4D& colour, bool alternate) override;
  const char* GetHintKey() override { return "COLOROP_DEC_HUE_HINT"; }
  const char* GetNameKey() override { return "COLOROP_DEC_HUE"; }
};

extern DynArray<ColorShader*, 15> ColorShaderList;
// Fills `ColorShaderList` with the nine operations in their order; later calls change nothing.
void InitColorShaderList();

// What the colour operations read and write of the pen state. Null entries keep the least behaviour.
struct ColorShaderPenHooks {
  // The frame's stroke colour on the 0..1 scale (four channels) when the colour source is set; false: none.
  bool (*StrokeColor)(Vector4D& colour) = nullptr;
  float (*GetPenOpacity)() = nullptr;
  void (*SetPenOpacity)(float opacity) = nullptr;
};
void SetColorShaderPenHooks(const ColorShaderPenHooks& hooks);

// Moves the colour by k towards the weighted average of the texel's four neighbours (u - 1, v), (u + 1, v),
// (u, v - 1), (u, v + 1) in the current layer's stroke backup of `model`; addresses beyond the face continue
// into its neighbours. A neighbour with no sample or no backup is skipped; with no weight at all the colour
// is unchanged. w (specular) never changes.
void NeighbourAverage(PolyMesh& model, const TexelLocator& locator, float k, Vector4D& colour);
// The same on the one painted model; a null locator changes nothing.
void NeighbourAverage(const TexelLocator* locator, float k, Vector4D& colour);

// (a, b, c) on any common scale -> (hue in degrees 0..360, saturation 0..1, value on that scale). Grey: hue 0.
Vector3D RgbToHsv(float a, float b, float c);
// (hue in degrees, any value: wrapped into 0..360; saturation 0..1; value) -> (a, b, c).
Vector3D HsvToRgb(float h, float s, float v);
// The same on x, y, z of a colour (w untouched).
void RgbToHsvInPlace(Vector4D& colour);
void HsvToRgbInPlace(Vector4D& colour);

// x, y, z clamped to 0..255 (w untouched).
void ClampColor255(Vector4D& colour);
void ClampVec3To255(Vector3D& v);
