// Face surface sampling: bilinear reads of a face's sample grid (and of the current layer's texels) at face
// parameters u, v in 0..1, continuous across the face's sides. Grid point (i, j) sits at
// ((i + 0.5) / w, (j + 0.5) / h); the four points around (u, v) come from `PolyMesh::GetBilinearCell`, which
// reaches into the neighbouring faces along the border and never reads through a missing point.
//
// `SampleFace` writes nothing and may run on the bake's worker threads while the model is still;
// `SampleFaceRecord` creates missing texel records and runs on the user-interface thread only.
#include <cmath>

#include "app_services/TexImage.h"
#include "export/FaceSampling.h"
#include "model/PolyMesh.h"

namespace {
Vector4D BlendColors(const PolyMesh::BilinearCell& c, const uint32_t q[4]) {
  const Vector4D a = ColorToVector4D(q[0]), b = ColorToVector4D(q[1]), d = ColorToVector4D(q[2]),
                 e = ColorToVector4D(q[3]);
  return Vector4D(c.Blend(a.x, b.x, d.x, e.x), c.Blend(a.y, b.y, d.y, e.y), c.Blend(a.z, b.z, d.z, e.z),
                  c.Blend(a.w, b.w, d.w, e.w));
}

// The low byte of trunc(v); values beyond the 32-bit range (or not numbers) are held at its ends.
uint8_t LowByte(float v) {
  if (!(v > -2147483648.0f)) return 0;
  if (!(v < 2147483647.0f)) return 0xFF;
  return uint8_t(uint32_t(int32_t(std::trunc(v))));
}
}  // namespace

void SampleFace(PolyMesh& model, int32_t face, float u, float v, Vector3D* position, Vector3D* normal, uint32_t* color,
                uint8_t* coverage) {
  PolyMesh::BilinearCell c;
  if (!model.GetBilinearCell(face, u, v, c)) return;
  const SurfaceSample *a = c.s[0].Sample, *b = c.s[1].Sample, *d = c.s[2].Sample, *e = c.s[3].Sample;
  if (position) *position = c.Blend(a->Pos, b->Pos, d->Pos, e->Pos);
  if (normal) *normal = c.Blend(a->Normal, b->Normal, d->Normal, e->Normal);
  if (color) {
    const uint32_t q[4] = {a->Color, b->Color, d->Color, e->Color};
    *color = Vector4DToColor(BlendColors(c, q));
  }
  if (coverage) *coverage = LowByte(c.Blend(a->Alpha, b->Alpha, d->Alpha, e->Alpha) * 255.0f);
}

uint32_t SampleFaceRecord(PolyMesh& model, int32_t face, float u, float v, LayerTexel& out) {
  out = LayerTexel();
  PolyMesh::BilinearCell c;
  if (!model.GetBilinearCell(face, u, v, c)) return 0;
  LayerTexel T[4];
  for (int k = 0; k < 4; ++k) {
    // Sampling near a side may give the neighbour an empty record of the current layer.
    const FaceLayerRef* L = model.GetFaceCurrentLayerData(c.s[k].Face, true);
    const int32_t i = c.s[k].Y * c.s[k].W + c.s[k].X;
    if (L && L->Texels && i >= 0 && i < c.s[k].W * c.s[k].H) T[k] = L->Texels[i];
  }
  out.Displacement = c.Blend(T[0].Displacement, T[1].Displacement, T[2].Displacement, T[3].Displacement);
  out.Weight = c.Blend(T[0].Weight, T[1].Weight, T[2].Weight, T[3].Weight);
  const uint32_t q[4] = {T[0].Color, T[1].Color, T[2].Color, T[3].Color};
  out.Color = Vector4DToColor(BlendColors(c, q));
  return out.Color;
}

Vector3D GridPointNormal(PolyMesh& model, int32_t face, int32_t x, int32_t y) {
  Vector3D sum;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) {
      const SampleRef g = model.GetCellSamples(face, x - i, y - j);
      if (g.Sample) sum += g.Sample->Normal;
    }
  if (sum.norm2() > 0) sum.normalize();
  return sum;
}
