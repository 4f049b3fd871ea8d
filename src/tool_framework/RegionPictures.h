// The picture samples of one region application (StrokePictures, RegionApplication.h).
//
// In: the region collected last (RegionFaces), the stroke's context (its curve, radii, back-face setting
// and material images), for a pen region the pen frame's X and Y axes, and the application's position in
// its texel walk (`At`: the region's face index and the texel's index in the face's grid).
// Out: at the first sample a callback asks for, the texels from the walk's position to the end of the
// region that the pen may reach are gathered (points in world units, base normals), and each material
// image asked for is sampled at all of them in one call (SamplePictureAtPoints: vector lanes, spread over
// the cores in the cube mapping). Later asks are answered from the gathered samples in walk order.
// Assumed: the sample positions and normals do not change during the application (the callbacks write layer
// texels; the composition comes after the walk). Which texels the pen reaches is judged from the composed
// positions with a margin of a fifth of the radius, not from the positions without the layer's relief that
// the walk uses; a rectangle region takes every texel facing the view (the area mask is left to the walk).
// A texel the judgement leaves out answers false and its callback projects it alone, so the painted bytes
// never depend on the judgement. The buffers are kept from one application to the next.
// User-interface thread only.
#pragma once
#include <cstdint>

#include "math/Vector3D.h"
#include "math/Vector4D.h"
#include "tool_framework/RegionApplication.h"

class PolyMesh;
struct StrokeContext;
struct SurfaceSample;

class RegionPictures final : public StrokePictures {
 public:
  // A rectangle region's texels.
  RegionPictures(PolyMesh& model, const StrokeContext& stroke, float scale)
      : model_(model), stroke_(stroke), scale_(scale) {}
  // A pen region's; modeRadius: the radius follows the segment (pen modes 0, 4, 5), else it is the
  // stroke's Radius.
  RegionPictures(PolyMesh& model, const StrokeContext& stroke, float scale, const Vector3D& x, const Vector3D& y,
                 bool modeRadius)
      : model_(model), stroke_(stroke), scale_(scale), pen_(true), x_(x), y_(y), modeRadius_(modeRadius) {}

  // The walk visits texel `texel` of the region's `index`-th face.
  void At(int32_t index, int32_t texel) {
    index_ = index;
    texel_ = texel;
  }
  bool Find(int32_t slot, Vector4D& out) override;

 private:
  void Gather();
  // The pen may reach the sample (see the head comment).
  bool Reaches(const SurfaceSample& s, const Vector3D& point) const;

  PolyMesh& model_;
  const StrokeContext& stroke_;
  float scale_;
  bool pen_ = false;
  Vector3D x_, y_;
  bool modeRadius_ = false;
  int32_t index_ = 0, texel_ = 0;
  bool gathered_ = false;
  uint32_t sampled_ = 0;  // bit `slot`: image `slot` sampled at the gathered texels
  size_t cursor_ = 0;     // the first gathered texel not behind the walk
};
