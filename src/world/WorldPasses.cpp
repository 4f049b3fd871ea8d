/*
 * Small helpers for the passes that draw the world: constant textures, clip planes, finding the
 * ground along a ray, and the ground's extents and drawing. They work on the global render system
 * and terrain, and return a failure value, a default square or nothing done when the one they need
 * is absent.
 */
#include "world/WorldPasses.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scene/BasicNodes.h"
#include "math/IRenderSystem.h"
#include "math/Vector4D.h"

int32_t OneTexelTexture(const char* name, uint32_t argb) {
  if (!IRS) return -1;
  constexpr int kArgb8888 = 3, kManaged = 3;  // a managed texture keeps its texel through a lost device
  const int32_t id = IRS->CreateTexture(name, 1, 1, kArgb8888, 1, kManaged, false, 0, false);
  int pitch = 0;
  if (void* p = IRS->LockTexture(id, &pitch, 0)) {
    std::memcpy(p, &argb, 4);
    IRS->UnlockTexture(id, 0);
  }
  return id;
}

bool SetWorldClipPlane(int index, const Plane& plane, const Matrix4D& viewProj) {
  if (!IRS) return false;
  Matrix4D inv;
  // A value this close to zero means the matrix cannot be usefully inverted, so no plane is set.
  if (std::fabs(inv.inverse(viewProj)) < 1e-11f) return false;
  // A clip-space point c = p * VP lies on the plane when (a, b, c, d) . (c * VP^-1) = 0, i.e. the plane's
  // clip-space form is VP^-1 times the plane taken as a column.
  const float w[4] = {plane.a, plane.b, plane.c, plane.d};
  float clip[4];
  for (int j = 0; j < 4; ++j)
    clip[j] = inv.m[j][0] * w[0] + inv.m[j][1] * w[1] + inv.m[j][2] * w[2] + inv.m[j][3] * w[3];
  return IRS->SetClipPlane(index, clip);
}

// Walks the segment in steps of about 16 units until the side of the ground changes, then halves
// the last step to narrow the crossing. A length of 160 gives 10 steps. It works from above or
// below, but two crossings within one step go unnoticed.
bool MarchToGround(ITerrain& ground, const Vector3D& start, const Vector3D& end, Vector3D& out) {
  const Vector3D span = end - start;
  const float length = span.norm();
  if (!std::isfinite(length) || length == 0.0f) return false;
  // The limit is applied while the count is still a float, so a huge length cannot overflow the
  // int.
  const int steps = std::clamp(int(std::fmin(length / 16.0f, float(kGroundSearchSteps))), 1, kGroundSearchSteps);
  Vector3D step = span * (1.0f / float(steps));
  auto side = [&ground](const Vector3D& p) { return p.z > ground.GetHeight(p.x, p.y) ? -1 : 1; };
  const int s0 = side(start);
  Vector3D p = start;
  bool crossed = false;
  for (int i = 0; i < steps; ++i) {
    p += step;
    if (side(p) != s0) {
      crossed = true;
      break;
    }
  }
  if (!crossed) return false;
  Vector3D hit = p - step;
  // Each halving shrinks the step; 160 of them reach below 1e-6 from any finite float.
  for (int i = 0; i < 160 && std::fabs(step.z) > 0.000001f; ++i) {
    step *= 0.5f;
    const Vector3D q = hit + step;
    // The point advances only while it stays on the start's side, so the result never lies past
    // the crossing.
    if (side(q) == s0) hit = q;
  }
  out = hit;
  return true;
}

bool PickGroundRay(const Vector3D& origin, const Vector3D& dir, Vector3D& out) {
  ITerrain* ground = ActiveTerrain;
  if (!ground) return false;
  if (!std::isfinite(dir.x) || !std::isfinite(dir.y) || !std::isfinite(dir.z)) return false;
  if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z)) return false;
  // The direction is not normalized, so the reach grows with its length.
  return MarchToGround(*ground, origin, origin + dir * kGroundSearchDistance, out);
}

// The default is 128 x 512 = 65536 units square, centred on the origin. It also replaces extents
// that are empty or not finite, so callers can divide by the size.
Rct GroundExtents() {
  const float a = 128.0f * 512.0f;
  const Rct square(-a / 2.0f, -a / 2.0f, a, a);
  Rct r = square;
  if (ActiveTerrain) ActiveTerrain->GetExtents(r);
  if (!(r.w > 0 && r.h > 0 && std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h)))
    return square;
  return r;
}

void RenderGround(int shaderOverride) {
  if (!ActiveTerrain) return;
  ActiveTerrain->SetShader(shaderOverride);
  ActiveTerrain->Render();
  // Resets the override, so it does not carry over to later ground draws.
  ActiveTerrain->SetShader(-1);
}

