#include "world/WorldPasses.h"

#include <cmath>

#include "engine/BasicNodes.h"
#include "engine/render_dx9/IRenderSystem.h"
#include "math/Vector4D.h"

bool SetWorldClipPlane(int index, const Plane& plane, const Matrix4D& viewProj) {
  if (!IRS) return false;
  Matrix4D inv;
  if (std::fabs(inv.inverse(viewProj)) < 1e-11f) return false;
  // A clip-space point c = p * VP lies on the plane when (a, b, c, d) . (c * VP^-1) = 0, i.e. the plane's
  // clip-space form is VP^-1 times the plane taken as a column.
  const float w[4] = {plane.a, plane.b, plane.c, plane.d};
  float clip[4];
  for (int j = 0; j < 4; ++j)
    clip[j] = inv.m[j][0] * w[0] + inv.m[j][1] * w[1] + inv.m[j][2] * w[2] + inv.m[j][3] * w[3];
  return IRS->SetClipPlane(index, clip);
}

bool PickGroundRay(const Vector3D& origin, const Vector3D& dir, Vector3D& out) {
  ITerrain* ground = ActiveTerrain;
  if (!ground) return false;
  if (!std::isfinite(dir.x) || !std::isfinite(dir.y) || !std::isfinite(dir.z)) return false;
  if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z)) return false;
  const float len = dir.norm();
  if (len <= 0.0f) return false;
  const Vector3D span = dir * kGroundSearchDistance;
  const float distance = len * kGroundSearchDistance;
  int steps = int(distance / 16.0f);
  if (steps > kGroundSearchSteps) steps = kGroundSearchSteps;
  if (steps < 1) steps = 1;
  Vector3D step = span * (1.0f / float(steps));
  auto side = [ground](const Vector3D& p) { return p.z > ground->GetHeight(p.x, p.y) ? -1 : 1; };
  const int s0 = side(origin);
  Vector3D p = origin;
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
  // Halving: the last point on the starting side moves up to the crossing.
  for (int i = 0; i < 64 && (std::fabs(step.x) + std::fabs(step.y) + std::fabs(step.z)) > 1e-6f; ++i) {
    step *= 0.5f;
    const Vector3D q = hit + step;
    if (side(q) == s0) hit = q;
  }
  out = hit;
  return true;
}

Rct GroundExtents() {
  const float a = 128.0f * 512.0f;
  return Rct(-a / 2.0f, -a / 2.0f, a, a);
}

void RenderGround(int /*shaderOverride*/) {}
