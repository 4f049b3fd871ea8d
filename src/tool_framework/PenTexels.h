// Per-texel pen application: what one texel of the current layer becomes when the current pen passes over
// it. The region application (tool_framework/RegionApplication.h) walks the texels under the pen, fills a
// `StrokeTarget` for each and calls one of the two callbacks below through its `PenTexelCallback` pointer.
//
// `DrawingPenTexel` recomputes the texel from the copy saved for the stroke (`StrokeTarget::BaseTexel`), so
// passing over a texel again does not build up beyond one pass; `AdditivePenTexel` starts from the present
// texel, so repeated passes accumulate.
//
// Both return the texel's weight in the stroke (0 for texels outside the pen disc or skipped as back-facing).
// They read the stroke's values from the target's stroke context (`StrokeTarget::Stroke`, StrokeContext.h);
// a target without one (filled by hand) has them taken from the pen state below at the call.
// User-interface thread only (DrawingPenTexelWith also on worker threads, see below); they allocate nothing.
#pragma once
#include <cstdint>

#include "math/Vector3D.h"
#include "math/Vector4D.h"

struct ColorDependenceSettings;
struct StrokeContext;
struct StrokeTarget;
class GlobalModificator;
class TexImage;

float DrawingPenTexel(float scale, StrokeTarget* target, float radius, float strength);
// DrawingPenTexel through the given modulator (null: none) in place of the stroke's (ActiveGlobalModificator):
// the form a worker thread calls with a modulator of its own, since a modulator keeps its last evaluation.
float DrawingPenTexelWith(GlobalModificator* modulator, float scale, StrokeTarget* target, float radius,
                          float strength);
float AdditivePenTexel(float scale, StrokeTarget* target, float radius, float strength);

// A colour of 0..255 components packed, each clamped to 0..255 first (a negative colour-dependence factor or
// the fill's adjustments can leave the range) and rounded to nearest.
uint32_t PackClampedColor(const Vector4D& v);
// The layer a stroke texel is written to: the target's own layer, else the model's current one (0 without).
int32_t StrokeTargetLayerId(const StrokeTarget& t);

// ---- stroke settings (pen panel); a stroke context takes them at the start of an application ----
extern bool AdditivePenUsage;   // true: "ADDITIVE_PEN_USAGE"; false: "MAXIMIZE_PEN_USAGE" (true)
extern bool UsePenColor;        // paint StrokeColor (true) or white (false)
// How the painting frame chooses StrokeColor each step, the colour channel popup's choice: 0 "USE_1ST_COLOR"
// (the primary colour), 1 "USE_ONEOF_COLORS" (either colour at random), 2 "USE_RANDOM_COLOR" (a random mix
// of the two); 3 mixed by the pen pressure along the stroke. The strokes paint StrokeColor as it is.
extern int32_t ColorUsageMode;
extern Vector4D StrokeColor;    // colour strokes paint, 0..1 (x blue, y green, z red, w opacity); white
extern Vector4D PrimaryColor;   // pen colour slot 0 (PenLists.h), 0..1; the reference of dependence modes 9, 10
extern Vector4D SecondaryColor;    // pen colour slot 1 ((0, 0, 0, 1))
extern Vector4D* PenColorSlots[2];  // {&PrimaryColor, &SecondaryColor}
// "PRESSURE_DEPENDS_ON_COLOR": 0 none, 1..8 red/green/blue/grey direct and inverse around AverageColor,
// 9/10 nearness to PrimaryColor (spread ColorDistance), 11 the inverse of the saved texel's weight.
extern int32_t ColorDependence;
extern float AverageColor;      // "AVERAGE_COLOR", 0..255 (128)
extern float ColorDistance;     // "COLOR_DISTANCE" (128)

// The factor a texel's composed colour (packed) puts on the stroke in `ColorDependence` mode `mode`;
// `baseWeight` is the saved texel's weight (mode 11). Not clamped: modes 1-8 turn negative past the centre.
float ColorDependenceFactor(int32_t mode, uint32_t composedColor, float baseWeight);
// The same with the mode, centre, spread and reference colour given (a stroke context's).
float ColorDependenceFactor(const ColorDependenceSettings& settings, uint32_t composedColor, float baseWeight);

// ---- the painting material ----
// The painting material is the material list's CurrentMaterialIndex (tool_framework/ItemFolders.h; 0: none).
// Image `slot` of the current material (0 depth, 1 colour and opacity, 2 opacity, 3 specular) when the
// material is set, the image present and its flag on; else null. The picture coordinates a material image
// is sampled at come from SamplePictureAt (app_services/PictureProjection.h).
const TexImage* MaterialImageInUse(int32_t slot);

// The painting material's images at one texel, where the picture projection lays them: the samples the
// application took for many texels at once (StrokeTarget::Pictures) where it has the texel's, else the
// texel's own projection (SamplePictureAt, made once at the first image asked). The same bytes either way.
// Lives no longer than the texel's callback.
class MaterialSamples {
 public:
  MaterialSamples(const StrokeContext& stroke, float scale, const StrokeTarget& target)
      : stroke_(stroke), target_(target), scale_(scale) {}
  // Image `slot` of the stroke's material (0 depth, 1 colour and opacity, 2 opacity, 3 specular), or null.
  const TexImage* Image(int32_t slot) const;
  // The sample (0..255 components) of image `slot`, which is in use (Image(slot) is not null).
  Vector4D Sample(int32_t slot);

 private:
  const StrokeContext& stroke_;
  const StrokeTarget& target_;
  float scale_;
  bool projected_ = false;
  Vector4D a_{0, 0, 0, 0}, b_{0, 0, 0, 0};
};
// The paint colour `p` (0..255) tinted by the material's colour image (slot 1), and the paint opacity
// `alpha` and the material's own opacity `own` scaled by that image's alpha and by the opacity image (slot 2).
void TintByMaterial(MaterialSamples& material, Vector4D& p, float& alpha, float& own);

// ---- the fill tool's adjustments ----
// A per-texel modulator: the fill tool's pattern shaping the values a stroke is about to write. For each
// texel, Evaluate runs first (position in world units, the sample's facing normal) and keeps its result in
// the object; the Modulate operations that follow read it. The defaults leave every value as it is.
class GlobalModificator {
 public:
  virtual ~GlobalModificator() = default;
  virtual void Evaluate(Vector3D /*position*/, const Vector3D* /*normal*/) {}
  // The depth about to be applied; true when changed.
  virtual bool ModulateDepth(float* /*depth*/) { return false; }
  // A colour (four channels 0..255, byte 0 of a packed colour first) and its opacity.
  virtual void ModulateColor(Vector4D* /*colour*/, float* /*opacity*/) {}
  // A specular value 0..255 and its opacity; true when changed.
  virtual bool ModulateSpecular(float* /*specular*/, float* /*opacity*/) { return false; }
  // A freeze mask value 0..1.
  virtual void ModulateFreeze(float* /*mask*/) {}
};
// The modulator the drawing texel function applies: the fill modulator or null (set by the fill tool).
extern GlobalModificator* ActiveGlobalModificator;

// Every setting above back to its start value (tests, new document).
void ResetPenTexelSettings();
