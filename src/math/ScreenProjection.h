// ScreenProjection: how large a box is drawn on screen, from the render system's current view, projection
// and viewport (used by the math debugger).
#pragma once
#include "math/AABoundBox.h"
#include "math/Matrix4D.h"

struct ScreenProjection {
  Matrix4D viewProj = Matrix4D::identity;  // view matrix times projection matrix
  float halfWidth = 0;                     // half the viewport width, pixels
  float halfHeight = 0;                    // half the viewport height, pixels

  // Takes the view and projection matrices and the viewport from the render system (IRS). Without a
  // render system the record becomes the identity with a zero-sized viewport, so sizes measure 0.
  void SetViewProj();
  // The box's projected width and height in pixels into *w and *h; returns (w^2 + h^2) divided by the
  // squared diagonal of the box (screen-to-world scale). Boxes behind the camera give meaningless sizes.
  float GetProjectedSize(const AABoundBox& b, float* w, float* h) const;
};
