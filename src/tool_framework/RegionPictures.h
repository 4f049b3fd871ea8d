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
//
// Walks on several threads: each worker asks through a `Walk` of its own (its position and cursor in the
// gathered texels); the gather and each image's sampling are made once, by the first worker that asks,
// under a lock, and then, because workers start anywhere in the region, cover the whole region. The
// answers are the same bytes as the one-thread walk's. One application at a time (made and ended on the
// user-interface thread).
#pragma once
#include <atomic>
#include <cstdint>
#include <cstddef>
#include <mutex>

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

  // One worker's walk over the region's faces (in increasing face index within each of its chunks).
  class Walk final : public StrokePictures {
   public:
    explicit Walk(RegionPictures& shared) : shared_(&shared) {}
    void At(int32_t index, int32_t texel) {
      index_ = index;
      texel_ = texel;
    }
    bool Find(int32_t slot, Vector4D& out) override {
      return shared_->FindAt(slot, index_, texel_, cursor_, out);
    }

   private:
    RegionPictures* shared_;
    int32_t index_ = 0, texel_ = 0;
    size_t cursor_ = 0;
  };
  // From here on the gather covers the whole region (walks on several threads).
  void ShareAmongWorkers() { fromStart_ = true; }

 private:
  bool FindAt(int32_t slot, int32_t index, int32_t texel, size_t& cursor, Vector4D& out);
  // Gathers (once) and samples image `slot` at the gathered texels, for an asker at (index, texel).
  void SampleSlot(int32_t slot, int32_t index, int32_t texel);
  void Gather(int32_t index, int32_t texel);
  // The pen may reach the sample (see the head comment).
  bool Reaches(const SurfaceSample& s, const Vector3D& baseNormal, const Vector3D& point) const;

  PolyMesh& model_;
  const StrokeContext& stroke_;
  float scale_;
  bool pen_ = false;
  Vector3D x_, y_;
  bool modeRadius_ = false;
  int32_t index_ = 0, texel_ = 0;
  bool fromStart_ = false;
  bool gathered_ = false;               // under mutex_
  std::atomic<uint32_t> sampled_{0};    // bit `slot`: image `slot` sampled at the gathered texels
  std::mutex mutex_;
  size_t cursor_ = 0;     // the first gathered texel not behind the walk
};
