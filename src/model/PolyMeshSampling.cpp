// Surface sampling: resolving a sample address (face, x, y) across face borders, rescaling a coordinate
// between grids of different size, the normal of a sample from its neighbours, the tangent frame of a
// texel, and averages over a disc of samples.
//
// A face's grid has corner c0 at (0, 0), c1 at (W - 1, 0), c2 at (W - 1, H - 1), c3 at (0, H - 1). A point
// beyond a side crosses into the neighbour named by that side's link, entering through the neighbour's side
// that links back; at most 8 crossings. A lookup that cannot be resolved (a border side, a link that does
// not lead back, 8 crossings used up) ends inside a real grid: the result is always clamped into the grid
// it names, so callers never index outside it.
#include <algorithm>
#include <cmath>

#include "model/LayerDisplacements.h"
#include "model/PolyMesh.h"
#include "app_services/TexImage.h"

thread_local SurfaceSample DefaultSample;
thread_local bool StrictSampling = false;
bool UseBaseNormal = false;

void RescaleGridIndex(int32_t& c, int32_t a, int32_t b) {
  if (a == b || a == 0) return;
  c = int32_t((int64_t(b) * c + b / 2) / a);
}

namespace {
SampleRef Fallback(int32_t x, int32_t y, int32_t f, int32_t w, int32_t h, bool strict) {
  DefaultSample.Normal = Vector3D(0, 0, 0);
  DefaultSample.Color = 0xFF808080;
  DefaultSample.Alpha = 0;
  SampleRef r;
  r.Sample = strict ? nullptr : &DefaultSample;
  r.X = x;
  r.Y = y;
  r.Face = f;
  r.W = w;
  r.H = h;
  return r;
}
}  // namespace

SampleRef PolyMesh::GetCellSamples(int32_t f0, int32_t x0, int32_t y0) {
  return GetCellSamples(f0, x0, y0, StrictSampling);
}

SampleRef PolyMesh::GetCellSamples(int32_t f0, int32_t x0, int32_t y0, bool strict) {
  const int32_t F = FaceRecords.GetAmount();
  if (f0 < 0 || f0 >= F) return Fallback(x0, y0, f0, 0, 0, strict);
  int32_t f = f0, x = x0, y = y0;
  FaceRecord* rec = &FaceRecords[f];
  int32_t W1 = rec->GridW - 1, H1 = rec->GridH - 1;
  if (!rec->Samples) return Fallback(x, y, f, W1 + 1, H1 + 1, strict);
  bool inside = false;
  for (int iter = 0; iter < 8; ++iter) {
    int32_t nb;
    if (y < 0) {
      nb = rec->NbrV0;
      int32_t nx = y, ny = W1 - x;
      x = nx;
      y = ny;
      std::swap(W1, H1);
    } else if (x > W1) {
      nb = rec->NbrU1;
      x = W1 - x;
      y = H1 - y;
    } else if (y > H1) {
      nb = rec->NbrV1;
      int32_t nx = H1 - y, ny = x;
      x = nx;
      y = ny;
      std::swap(W1, H1);
    } else if (x < 0) {
      nb = rec->NbrU0;
    } else {
      inside = true;
      break;
    }
    if (nb < 0 || nb >= F) {
      FaceRecord& r0 = FaceRecords[f0];
      int32_t cx = std::clamp(x0, 0, r0.GridW - 1), cy = std::clamp(y0, 0, r0.GridH - 1);
      SampleRef r;
      r.Sample = strict ? nullptr : &r0.Samples[cy * r0.GridW + cx];
      r.X = cx;
      r.Y = cy;
      r.Face = f0;
      r.W = r0.GridW;
      r.H = r0.GridH;
      return r;
    }
    FaceRecord* n = &FaceRecords[nb];
    if (n->NbrU1 == f) {
      x = n->GridW + x;
      RescaleGridIndex(y, H1, n->GridH - 1);
    } else if (n->NbrU0 == f) {
      x = -1 - x;
      y = H1 - y;
      RescaleGridIndex(y, H1, n->GridH - 1);
    } else if (n->NbrV0 == f) {
      int32_t nx = y, ny = -1 - x;
      x = nx;
      y = ny;
      RescaleGridIndex(x, H1, n->GridW - 1);
    } else if (n->NbrV1 == f) {
      int32_t nx = H1 - y, ny = n->GridH + x;
      x = nx;
      y = ny;
      RescaleGridIndex(x, H1, n->GridW - 1);
    }
    f = nb;
    rec = n;
    W1 = n->GridW - 1;
    H1 = n->GridH - 1;
    if (W1 < 0 || H1 < 0) break;
  }
  if (rec->Samples && W1 >= 0 && H1 >= 0) {
    // Unresolved walks end clamped into the grid they reached.
    if (!inside) {
      x = std::clamp(x, 0, W1);
      y = std::clamp(y, 0, H1);
    }
    SampleRef r;
    r.Sample = &rec->Samples[(W1 + 1) * y + x];
    r.X = x;
    r.Y = y;
    r.Face = f;
    r.W = W1 + 1;
    r.H = H1 + 1;
    return r;
  }
  return Fallback(x, y, f, W1 + 1, H1 + 1, strict);
}

void PolyMesh::UpdateSampleNormal(const SampleRef& r) {
  if (!r.Sample) return;
  // A neighbour inside the face's own grid is read straight from it; others are resolved across the sides.
  const FaceRecord* own = r.Face >= 0 && r.Face < FaceRecords.GetAmount() ? &FaceRecords[r.Face] : nullptr;
  if (own && !own->Samples) own = nullptr;
  auto neighbour = [&](int32_t x, int32_t y) {
    const SurfaceSample* s = own && x >= 0 && x < own->GridW && y >= 0 && y < own->GridH
                                 ? &own->Samples[own->GridW * y + x]
                                 : GetCellSamples(r.Face, x, y, true).Sample;
    return s ? s : r.Sample;
  };
  const SurfaceSample *a = neighbour(r.X - 1, r.Y), *b = neighbour(r.X + 1, r.Y);
  const SurfaceSample *c = neighbour(r.X, r.Y - 1), *d = neighbour(r.X, r.Y + 1);
  r.Sample->Normal = Normalized(Cross(d->Pos - c->Pos, b->Pos - a->Pos));
}

void PolyMesh::GetTangentFrame(const SampleRef& r, Vector3D& tangent, Vector3D& normal, Vector3D& binormal) {
  CornerRecord c[4];
  CornerFrame frame[4];
  for (int k = 0; k < 4; ++k) {
    int32_t e = FaceEntry(r.Face, k);
    if (e >= 0 && e < Corners.GetAmount()) {
      c[k] = Corners[e];
      frame[k] = Corners.FrameOf(e);
    }
  }
  const FaceRecord& fr = FaceRecords[r.Face];
  const float s = float((double(r.X) + 0.5) / (fr.GridW ? fr.GridW : 1));
  const float q = float((double(r.Y) + 0.5) / (fr.GridH ? fr.GridH : 1));
  auto blend = [&](const Vector3D& a0, const Vector3D& a1, const Vector3D& a2, const Vector3D& a3) {
    return a0 + (a1 - a0) * s + (a3 - a0) * q + (a0 + a2 - a1 - a3) * (s * q);
  };
  tangent = blend(frame[0].Tangent, frame[1].Tangent, frame[2].Tangent, frame[3].Tangent);
  binormal = blend(frame[0].Binormal, frame[1].Binormal, frame[2].Binormal, frame[3].Binormal);
  if (!UseBaseNormal || !r.Sample) {
    auto n = [&](int k) {
      return c[k].NIndex >= 0 && c[k].NIndex < Normals.GetAmount() ? Normals[c[k].NIndex] : Vector3D();
    };
    normal = blend(n(0), n(1), n(2), n(3));
  } else {
    normal = Normalized(BaseNormalOfRef(*this, r));
    tangent = Normalized(tangent - normal * normal.dot(tangent));
    binormal = Normalized(binormal - normal * normal.dot(binormal));
  }
}

void PolyMesh::AverageSamples(int32_t face, int32_t x, int32_t y, int32_t r, Vector3D& pos, Vector3D& normal) {
  Vector3D ps, ns;
  int32_t count = 0;
  for (int32_t j = -r; j <= r; ++j)
    for (int32_t k = -r; k <= r; ++k) {
      if (k * k + j * j >= r * (r + 1)) continue;
      SampleRef g = GetCellSamples(face, x + k, y + j);
      if (!g.Sample) continue;
      ps += g.Sample->Pos;
      ns += g.Sample->Normal;
      ++count;
    }
  pos = Vector3D();
  normal = Vector3D();
  if (count) {
    pos = ps * (1.0f / float(count));
    normal = Normalized(ns);
  }
}

Vector3D PolyMesh::SampleSurface(int32_t face, int32_t x, int32_t y, int32_t r, Vector3D* normal, Vector4D* color,
                                 float& weight) {
  Vector3D sum;
  if (normal) *normal = Vector3D();
  if (color) *color = Vector4D(0, 0, 0, 0);
  float wsum = 0;
  weight = 0;
  int32_t count = 0;
  for (int32_t j = -r; j <= r; ++j)
    for (int32_t k = -r; k <= r; ++k) {
      if (k * k + j * j >= r * (r + 1)) continue;
      SampleRef g = GetCellSamples(face, x + k, y + j);
      if (!g.Sample || g.W <= 0) continue;
      const int32_t i = g.W * g.Y + g.X;
      // Making a face's record moves its other records: both are made before either is held.
      if (CurrentLayerID != 0 && !GetFaceLayerData(g.Face, 0, true)) continue;
      FaceLayerRef* T = GetFaceCurrentLayerData(g.Face, true);
      if (!T) continue;
      if (CurrentLayerID != 0) {
        const FaceLayerRef* B = GetFaceLayerData(g.Face, 0, false);
        const FaceRecord& gr = FaceRecords[g.Face];
        sum += DisplacementAt(gr, *T, i) + DisplacementAt(gr, *B, i);
      } else {
        sum += DisplacementAt(FaceRecords[g.Face], *T, i);
      }
      if (normal) *normal += g.Sample->Normal;
      if (color) {
        const float w = T->Texels[i].Weight;
        Vector4D c = ColorToVector4D(T->Texels[i].Color);
        color->x += c.x * w;
        color->y += c.y * w;
        color->z += c.z * w;
        color->w += c.w * w;
        wsum += w;
        weight += w * w;
      }
      ++count;
    }
  if (count) {
    sum = sum * (1.0f / float(count));
    if (CurrentLayerID != 0 && face >= 0 && face < FaceRecords.GetAmount()) {
      FaceLayerRef* B = GetFaceLayerData(face, 0, true);
      const FaceRecord& fr = FaceRecords[face];
      const int32_t i = x + y * fr.GridW;
      if (B && i >= 0 && i < fr.GridW * fr.GridH) sum -= DisplacementAt(fr, *B, i);
    }
    if (normal) normal->normalize();
    if (color && wsum > 0) {
      color->x /= wsum;
      color->y /= wsum;
      color->z /= wsum;
      color->w /= wsum;
      weight /= wsum;
    }
  }
  return sum;
}

bool PolyMesh::GetBilinearCell(int32_t face, float u, float v, BilinearCell& cell) {
  if (face < 0 || face >= FaceRecords.GetAmount()) return false;
  const FaceRecord& r = FaceRecords[face];
  const float X = float(r.GridW) * u - 0.5f, Y = float(r.GridH) * v - 0.5f;
  const float x0 = std::floor(X), y0 = std::floor(Y);
  cell.fx = X - x0;
  cell.fy = Y - y0;
  const int32_t ix = int32_t(x0), iy = int32_t(y0);
  SampleRef* s = cell.s;
  s[0] = GetCellSamples(face, ix, iy);
  s[1] = GetCellSamples(face, ix + 1, iy);
  s[2] = GetCellSamples(face, ix, iy + 1);
  s[3] = GetCellSamples(face, ix + 1, iy + 1);
  if (s[0].Sample && s[1].Sample && s[2].Sample && s[3].Sample) return true;
  // A missing point (an open border under StrictSampling) is never read through: it takes the nearest
  // existing one of the four, along its row first, then its column, then across.
  const int order[4][3] = {{1, 2, 3}, {0, 3, 2}, {3, 0, 1}, {2, 1, 0}};
  SampleRef found[4] = {s[0], s[1], s[2], s[3]};
  for (int k = 0; k < 4; ++k) {
    if (s[k].Sample) continue;
    for (int q : order[k])
      if (s[q].Sample) {
        found[k] = s[q];
        break;
      }
    if (!found[k].Sample) return false;
  }
  for (int k = 0; k < 4; ++k) s[k] = found[k];
  return true;
}

void PolyMesh::InterpolatePoint(int32_t face, float u, float v, Vector3D& position, Vector3D& vector) {
  position = Vector3D();
  vector = Vector3D();
  BilinearCell c;
  if (!GetBilinearCell(face, u, v, c)) return;
  position = c.Blend(c.s[0].Sample->Pos, c.s[1].Sample->Pos, c.s[2].Sample->Pos, c.s[3].Sample->Pos);
  vector = c.Blend(c.s[0].Sample->Normal, c.s[1].Sample->Normal, c.s[2].Sample->Normal, c.s[3].Sample->Normal);
}
