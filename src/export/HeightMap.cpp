// The height map of the painted surface against a coarser base mesh that shares its corner records: both
// rasterised into texture space, each texel the distance along the base mesh's interpolated normal.
#include <cfloat>
#include <cmath>
#include <vector>

#include "app_options/EdgeFill.h"
#include "export/HeightMap.h"
#include "model/PolyMesh.h"
#include "model/TexelSamplers.h"

void RasterizeBaseTriangle(PolyMesh& model, int32_t a, int32_t b, int32_t c, Vector3D* positions, Vector3D* normals,
                           bool sourceUV) {
  RastPN r;
  RasterizeBaseTriangle(model, a, b, c, positions, normals, sourceUV, r);
}

// With one sampler for many triangles: every triangle has priority 0, so a later one still wins each texel
// as with a fresh sampler per triangle, without clearing a whole-map buffer per triangle.
void RasterizeBaseTriangle(PolyMesh& model, int32_t a, int32_t b, int32_t c, Vector3D* positions, Vector3D* normals,
                           bool sourceUV, RastPN& r) {
  const int32_t ids[3] = {a, b, c};
  for (int32_t id : ids)
    if (id < 0 || id >= model.Corners.GetAmount()) return;
  r.width = model.RenderTexW;
  r.height = model.RenderTexH;
  r.positionTarget = positions;
  r.normalTarget = normals;
  r.priority = 0;
  float x[3], y[3];
  for (int k = 0; k < 3; ++k) {
    const CornerRecord& cr = model.Corners[ids[k]];
    r.cornerPos[k] =
        cr.PosIndex >= 0 && cr.PosIndex < model.Vertices.GetAmount() ? model.Vertices[cr.PosIndex].Pos : Vector3D();
    r.cornerNormal[k] = cr.NIndex >= 0 && cr.NIndex < model.Normals.GetAmount() ? model.Normals[cr.NIndex] : Vector3D();
    const CornerUV uv = model.Corners.UVOf(ids[k], sourceUV);
    x[k] = uv.U * float(model.RenderTexW);
    y[k] = uv.V * float(model.RenderTexH);
  }
  r.RasterizeTriangle(x[0], y[0], 0, x[1], y[1], 0, x[2], y[2], 0);
}

float* BakeHeightMap(PolyMesh& model, const std::vector<std::vector<int32_t>>& base, bool normalise, bool sourceUV) {
  const int W = model.RenderTexW, H = model.RenderTexH;
  if (W <= 0 || H <= 0) return nullptr;
  const size_t N = size_t(W) * size_t(H);
  const Vector3D none(FLT_MAX, FLT_MAX, FLT_MAX);
  std::vector<Vector3D> basePos(N, none), painted(N, none), baseNormal(N, none);
  {
    RastPN r;
    for (const auto& loop : base) {
      const size_t e = loop.size();
      if (e < 4) continue;  // at least three corners and the closing repeat
      for (size_t k = 2; k + 1 < e; ++k)
        RasterizeBaseTriangle(model, loop[0], loop[k - 1], loop[k], basePos.data(), baseNormal.data(), sourceUV, r);
    }
  }
  {
    RastPN r;
    for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f)
      if (!(sourceUV && model.FaceRecords[f].Material != model.CurrentMaterial))
        model.RasterizeFaceTexels(f, painted.data(), nullptr, r, sourceUV, false);
  }
  auto* result = new float[N];
  float lo = FLT_MAX, hi = -FLT_MAX;
  for (size_t i = 0; i < N; ++i) {
    if (painted[i].x == FLT_MAX || basePos[i].y == FLT_MAX) {
      result[i] = FLT_MAX;
      continue;
    }
    Vector3D n = baseNormal[i];
    if (n.norm2() > 0) n.normalize();
    result[i] = n.dot(painted[i] - basePos[i]);
    lo = std::min(lo, result[i]);
    hi = std::max(hi, result[i]);
  }
  FillTextureEdges(reinterpret_cast<uint32_t*>(result), W, H, W * 4, 0x7F7FFFFFu, 256, 0);
  if (normalise) {
    float s = std::max(-lo, hi);
    // No height at all, or all heights zero: nothing to scale by.
    if (!(s > 0)) s = 1;
    // Texels without a height keep the marker.
    for (size_t i = 0; i < N; ++i)
      if (result[i] != FLT_MAX) result[i] /= s;
  }
  return result;
}
