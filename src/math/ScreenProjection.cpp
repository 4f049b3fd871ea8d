/*
 * Projects the eight corners of a box through a stored matrix and measures the rectangle they
 * span. GetProjectedSize reads only the stored copy, so SetViewProj must run again after the
 * camera or viewport changes.
 */
#include "math/ScreenProjection.h"

#include "math/IRenderSystem.h"

void ScreenProjection::SetViewProj() {
  if (!IRS) {
    viewProj = Matrix4D::identity;
    halfWidth = halfHeight = 0;
    return;
  }
  viewProj.mul(IRS->GetViewTM(), IRS->GetProjTM());
  const Rct vp = IRS->GetViewport();
  // Halved because device coordinates run from -1 to 1: an extent of 0.5 on an 800-pixel viewport
  // is 0.5 * 400 = 200 pixels.
  halfWidth = vp.w * 0.5f;
  halfHeight = vp.h * 0.5f;
}

float ScreenProjection::GetProjectedSize(const AABoundBox& b, float* w, float* h) const {
  Vector3D corners[8];
  b.GetCorners(corners);
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int k = 0; k < 8; ++k) {
    Vector4D p(corners[k], 1.0f);
    p.mul(viewProj);
    const float x = p.x / p.w, y = p.y / p.w;
    // The first corner seeds both ranges; otherwise the starting zeros would count as a point.
    if (k == 0) {
      minX = maxX = x;
      minY = maxY = y;
      continue;
    }
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
  }
  *w = (maxX - minX) * halfWidth;
  *h = (maxY - minY) * halfHeight;
  return (*w * *w + *h * *h) / b.minv.distance2(b.maxv);
}
