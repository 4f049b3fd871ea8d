// Area masks: the drawing area the user drew over the main view (tool_framework/AreaSelection.h) turned into weights.
//
// `AreaMaskValue` (x, y): the weight in [0, 1] of a screen point of the main view: 0 outside the area, rising
// to 1 over a soft border `BorderWidth` pixels wide that runs inside the outline.
//
// `CurveBuffer`: float values over the bounding box of a closed polyline plus a 2-pixel margin, row-major,
// pixel (x, y) at (y - y0) * width + (x - x0). Built from an outline, each inside pixel holds an
// approximation of its distance in pixels to the outline (0 outside); reads outside the box answer 0.
//
// `ZChecker`: a CurveBuffer over a screen rectangle holding the depth of the nearest visible surface of the
// painted model (100000000 where none); `DepthFalloff` weighs a world point by how near it lies to that
// surface, so an area operation with `IgnoreBackfaces` changes only what the viewer sees.
//
// Depths are the clip-space depth before the division by w (ProjectToScreen, tool_framework/PenHit.h): they grow
// with the distance from the viewer in world units. User-interface thread only.
#pragma once
#include <cstdint>

#include "ClassEngine/DynArray.h"
#include "math/Vector2D.h"
#include "math/Vector3D.h"
#include "model/RasterOp.h"

class PolyMesh;

class CurveBuffer : public RasterOp {
 public:
  CurveBuffer() = default;
  ~CurveBuffer() override { Clear(); }
  CurveBuffer(const CurveBuffer&) = delete;
  CurveBuffer& operator=(const CurveBuffer&) = delete;

  // Frees the values; every field back to zero.
  void Clear();
  // The value at screen pixel (x, y); 0 outside the buffer.
  float GetValue(int x, int y) const;
  // Bilinear interpolation of GetValue at a float screen position.
  float SampleBilinear(float x, float y) const;
  // The inner-distance buffer of the closed polyline through `points` (the last point joins the first).
  // Fewer than three points leave it empty. Without relax each inside pixel holds its vertical distance to
  // the outline; with relax the smaller of the vertical and horizontal ones, then relaxed so that no pixel
  // lies more than 1.41 above its lowest neighbour.
  void Build(const DynArray<Vector2D>& points, bool relax);
  // The nearest-surface weight of a world point on a buffer built by ZChecker::Build: 1 when the buffer
  // is empty, 0 behind the viewer, else 1 - c^2 with c = |nearest depth - depth| / 3 at most 1.
  float DepthFalloff(const Vector3D& p) const;

  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t width = 0;
  int32_t height = 0;
  float* values = nullptr;  // width x height, owned; null when empty
};

class ZChecker : public CurveBuffer {
 public:
  // The nearest depth of the painted model (GetPolyMesh) over the screen rectangle (truncated to
  // integers), or of the given model.
  void Build(float x, float y, float w, float h);
  void Build(PolyMesh& model, float x, float y, float w, float h);
  // The rasteriser's per-pixel operation: keeps the smaller depth; the weights are ignored.
  void PutTexel(int x, int y, float depth, float w1, float w2) override;
};

// The inner-distance buffer of the lasso or contour outline, and the nearest-surface depths over AreaRect.
extern CurveBuffer AreaCurveBuffer;
extern ZChecker AreaZChecker;

// Setting of the main window's area controls: the soft border in pixels (slider 0 .. 100). Whether an area
// operation changes only the surface nearest to the viewer is the pen state's IgnoreBackfaces.
extern float BorderWidth;

// The weight of a screen point by AreaMode: 0 with no area (or an unknown mode).
float AreaMaskValue(float x, float y);

// What an area operation does before it weighs points: clears both buffers, builds AreaCurveBuffer from
// AreaPoints (relaxed) in the lasso and contour modes, and AreaZChecker over AreaRect when an area mode is
// on and IgnoreBackfaces is set. `model` null: the painted model.
void PrepareAreaMasks(PolyMesh* model = nullptr);
