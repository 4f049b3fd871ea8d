// What the exporters read of the painted surface: the texture-space face rasterisers (a face's sample grid
// laid over its texture coordinates, extended by one ring of samples from the neighbours, each cell cut into
// two triangles for a `RastPN`), bilinear reads of a face at (u, v), and vertex-map values carried over to
// the subdivided mesh.
#include <cmath>
#include <vector>

#include "model/LayerDisplacements.h"
#include "model/PolyMesh.h"
#include "model/TexelSamplers.h"

namespace {
// The texture-space grid points of the face being rasterised; grows, never shrinks.
std::vector<float> GridX, GridY;

// Fills the (w + 2)(h + 2) grid points of a face from its corners' texture coordinates. False when the face
// has no samples.
bool BuildRasterGrid(PolyMesh& m, int32_t face, bool sourceUV) {
  const FaceRecord& r = m.FaceRecords[face];
  if (!r.Samples || r.GridW <= 0 || r.GridH <= 0) return false;
  float u[4] = {0, 0, 0, 0}, v[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    // A corner that is missing or out of range is skipped, so its texture coordinate stays (0, 0).
    const int32_t c = m.FaceEntry(face, k);
    if (c < 0 || c >= m.Corners.GetAmount()) continue;
    const CornerUV uv = m.Corners.UVOf(c, sourceUV);
    u[k] = uv.U;
    v[k] = uv.V;
  }
  const int32_t w = r.GridW, h = r.GridH;
  const size_t n = size_t(w + 2) * size_t(h + 2);
  // The two vectors are shared by all faces and keep old points past n, so a face's points hold
  // only until the next call of this function.
  if (GridX.size() < n) {
    GridX.resize(n);
    GridY.resize(n);
  }
  const float W = float(m.RenderTexW), H = float(m.RenderTexH);
  size_t i = 0;
  for (int32_t j = -1; j <= h; ++j)
    for (int32_t q = -1; q <= w; ++q, ++i) {
      // Samples sit at cell centres, so the ring falls just outside the face: with w = 4, q = -1
      // gives a = -0.125 and q = 4 gives a = 1.125.
      const float a = (float(q) + 0.5f) / float(w), b = (float(j) + 0.5f) / float(h);
      const float ab = a * b;
      // Bilinear blend of the corners in winding order 0, 1, 2, 3: at a = b = 1 the terms reduce
      // to u[2]. The ring extrapolates the same formula, then the result is scaled to pixels.
      GridX[i] = (u[0] + (u[1] - u[0]) * a + (u[3] - u[0]) * b + (u[0] + u[2] - u[1] - u[3]) * ab) * W;
      GridY[i] = (v[0] + (v[1] - v[0]) * a + (v[3] - v[0]) * b + (v[0] + v[2] - v[1] - v[3]) * ab) * H;
    }
  return true;
}

// Maps sample (i, j), counted from -1, to its place in GridX and GridY, and must match the fill
// order of BuildRasterGrid. With w = 4, (-1, -1) is 0 and (0, 0) is 7.
size_t GridIndex(int32_t w, int32_t i, int32_t j) { return size_t(j + 1) * size_t(w + 2) + size_t(i + 1); }

// Visits the two triangles of every cell of the extended grid whose four samples exist.
template <class Fn>
void ForEachCellTriangle(PolyMesh& m, int32_t face, Fn&& fn) {
  const FaceRecord& r = m.FaceRecords[face];
  const int32_t w = r.GridW, h = r.GridH;
  // Cells start at the ring, so a 4 by 3 face has 5 by 4 cells and gives at most 40 triangles.
  for (int32_t j = -1; j <= h - 1; ++j)
    for (int32_t i = -1; i <= w - 1; ++i) {
      const SampleRef s00 = m.GetCellSamples(face, i, j), s10 = m.GetCellSamples(face, i + 1, j);
      const SampleRef s01 = m.GetCellSamples(face, i, j + 1), s11 = m.GetCellSamples(face, i + 1, j + 1);
      if (!s00.Sample || !s10.Sample || !s01.Sample || !s11.Sample) continue;
      const size_t g00 = GridIndex(w, i, j), g10 = GridIndex(w, i + 1, j);
      const size_t g01 = GridIndex(w, i, j + 1), g11 = GridIndex(w, i + 1, j + 1);
      // Both triangles share the diagonal s10 to s01 and wind the same way. The sample and grid
      // index arrays must keep the same corner order, since callers pair them by position.
      const SampleRef a[3] = {s00, s10, s01}, b[3] = {s01, s10, s11};
      const size_t ga[3] = {g00, g10, g01}, gb[3] = {g01, g10, g11};
      fn(a, ga);
      fn(b, gb);
    }
}

void Rasterize(RastPN& r, const size_t g[3]) {
  r.RasterizeTriangle(GridX[g[0]], GridY[g[0]], 0, GridX[g[1]], GridY[g[1]], 0, GridX[g[2]], GridY[g[2]], 0);
}
}  // namespace

// Sets up the targets and priority, then hands over the triangles with position, normal and colour
// per corner. The size and target fields of r are overwritten here; the colour targets and
// greenSign must be set by the caller beforehand.
void PolyMesh::RasterizeFaceTexels(int32_t face, Vector3D* positionTarget, Vector3D* normalTarget, RastPN& r,
                                   bool sourceUV, bool tangentSpace) {
  if (face < 0 || face >= FaceRecords.GetAmount()) return;
  r.width = RenderTexW;
  r.height = RenderTexH;
  r.positionTarget = positionTarget;
  r.normalTarget = normalTarget;
  r.scalarTarget = nullptr;
  float p = ExportCoefOf(face);
  r.priority = ClampNonNegative(p);
  if (!BuildRasterGrid(*this, face, sourceUV)) return;
  ForEachCellTriangle(*this, face, [&](const SampleRef s[3], const size_t g[3]) {
    for (int k = 0; k < 3; ++k) {
      const SurfaceSample& q = *s[k].Sample;
      r.cornerPos[k] = q.Pos;
      r.cornerNormal[k] = q.Normal;
      // The top byte of the sample's colour; it becomes the normal map's fourth channel and the
      // grey map's value.
      const float spec = float(q.Color >> 24);
      if (r.normalColorTarget) {
        Vector3D e = q.Normal;
        if (tangentSpace) {
          Vector3D T, N, B;
          GetTangentFrame(s[k], T, N, B);
          // The components go out in the order N, B, T, with greenSign applied to the middle one.
          e = Vector3D(N.dot(q.Normal), r.greenSign * B.dot(q.Normal), T.dot(q.Normal));
        }
        // Maps -1..1 to 1..255, with 0 at 128.
        r.cornerColor[k] = Vector4D(128 + 127 * e.x, 128 + 127 * e.y, 128 + 127 * e.z, spec);
      }
      // All three kinds of colour share cornerColor, so a colour target replaces the normal
      // written above, and a grey target replaces both.
      if (r.colorTarget)
        r.cornerColor[k] = Vector4D(float(q.Color & 0xFF), float((q.Color >> 8) & 0xFF),
                                    float((q.Color >> 16) & 0xFF), q.Alpha * 255);
      // An opaque grey texel: alpha 255 (a grey map with alpha 1 reads as transparent elsewhere).
      if (r.greyTarget) r.cornerColor[k] = Vector4D(spec, spec, spec, 255);
    }
    Rasterize(r, g);
  });
}

// Like RasterizeFaceTexels, but interpolates one number per corner, which value computes from the
// sample and context. Without clampPriority a negative export coefficient is kept as the priority.
void PolyMesh::RasterizeFaceScalars(int32_t face, float* map, RastPN& r, bool sourceUV, SampleScalarFn value,
                                    void* context, bool clampPriority) {
  if (face < 0 || face >= FaceRecords.GetAmount()) return;
  r.width = RenderTexW;
  r.height = RenderTexH;
  r.positionTarget = nullptr;
  r.normalTarget = nullptr;
  r.scalarTarget = map;
  float p = ExportCoefOf(face);
  r.priority = clampPriority ? ClampNonNegative(p) : p;
  if (!BuildRasterGrid(*this, face, sourceUV)) return;
  ForEachCellTriangle(*this, face, [&](const SampleRef s[3], const size_t g[3]) {
    for (int k = 0; k < 3; ++k) r.cornerScalar[k] = value(context, s[k]);
    Rasterize(r, g);
  });
}

namespace {
struct LayerScalar {
  PolyMesh* model;
  int32_t layerId;
};
// The layer's displacement measured along the base normal, so sideways movement is lost. The
// sample may belong to a neighbour of the face being rasterised, hence s.Face; where the layer has
// no texels the result is 0.
float LayerDisplacementOf(void* context, const SampleRef& s) {
  auto* c = static_cast<LayerScalar*>(context);
  const FaceLayerRef* L = c->model->GetFaceLayerData(s.Face, c->layerId, false);
  const int32_t i = s.X + s.Y * s.W;
  if (!L || !L->Texels || i < 0 || i >= s.W * s.H) return 0.0f;
  return DisplacementAt(c->model->FaceRecords[s.Face], *L, i).dot(BaseNormalOfRef(*c->model, s));
}
}  // namespace

void PolyMesh::RasterizeFaceDisplacement(int32_t face, float* map, int32_t layerId, RastPN& r, bool sourceUV) {
  // The context can live on the stack because value is called only while RasterizeFaceScalars
  // runs.
  LayerScalar c{this, layerId};
  RasterizeFaceScalars(face, map, r, sourceUV, &LayerDisplacementOf, &c, true);
}

Vector3D PolyMesh::GetGridPoint(int32_t face, float u, float v) {
  Vector3D p, n;
  InterpolatePoint(face, u, v, p, n);
  return p;
}

Vector3D PolyMesh::InterpolateNormal(int32_t face, float u, float v) {
  Vector3D p, n;
  InterpolatePoint(face, u, v, p, n);
  // A zero normal is returned as it is, which avoids dividing by its length.
  if (n.norm2() > 0) n.normalize();
  return n;
}

Vector3D PolyMesh::GetGridNormal(int32_t face, float u, float v) { return InterpolateNormal(face, u, v); }

// Bilinear read of layer 0's displacements alone, without the layers above it.
Vector3D PolyMesh::GetBaseLayerGridPoint(int32_t face, float u, float v) {
  if (face < 0 || face >= FaceRecords.GetAmount()) return Vector3D();
  const FaceRecord& r = FaceRecords[face];
  // Shifts to sample centres: with GridW = 4, u = 0.5 gives X = 1.5, halfway between samples 1 and
  // 2. At u = 0, X is -0.5, and floor picks column -1 with a = 0.5, where truncation would pick 0.
  const float X = float(r.GridW) * u - 0.5f, Y = float(r.GridH) * v - 0.5f;
  const float x0 = std::floor(X), y0 = std::floor(Y);
  const float a = X - x0, b = Y - y0;
  const int32_t ix = int32_t(x0), iy = int32_t(y0);
  Vector3D P[4];
  const int32_t dx[4] = {0, 1, 0, 1}, dy[4] = {0, 0, 1, 1};
  for (int k = 0; k < 4; ++k) {
    const SampleRef s = GetCellSamples(face, ix + dx[k], iy + dy[k]);
    // One missing sample out of four makes the whole result a zero vector, whereas missing texels
    // below only leave that one point at zero.
    if (!s.Sample) return Vector3D();
    FaceLayerRef* L = GetFaceLayerData(s.Face, 0, true);
    const int32_t i = s.X + s.Y * s.W;
    if (L && L->Texels && i >= 0 && i < s.W * s.H) P[k] = DisplacementAt(FaceRecords[s.Face], *L, i);
  }
  // P runs row by row here, so P[3] is the far corner, unlike the winding order in
  // BuildRasterGrid.
  return P[0] + (P[1] - P[0]) * a + (P[2] - P[0]) * b + (P[0] - P[1] - P[2] + P[3]) * (a * b);
}

// Mean position of the samples around grid corner (i, j), which lies between columns i - 1 and i
// and rows j - 1 and j. Missing samples are left out of the divisor.
Vector3D PolyMesh::AverageGridSamples(int32_t face, int32_t i, int32_t j) {
  Vector3D sum;
  int32_t n = 0;
  const int32_t dx[4] = {0, 0, -1, -1}, dy[4] = {0, -1, 0, -1};
  for (int k = 0; k < 4; ++k) {
    const SampleRef s = GetCellSamples(face, i + dx[k], j + dy[k]);
    if (!s.Sample) continue;
    sum += s.Sample->Pos;
    ++n;
  }
  return n ? sum * (1.0f / float(n)) : Vector3D();
}

// Collects map k's values per vertex: stored values first, then weighted contributions from parent
// corners.
void PolyMesh::GetVertexMapValues(std::vector<VMapValue>& values, int32_t k) {
  const int32_t nV = Vertices.GetAmount();
  values.assign(size_t(nV), VMapValue());
  {
    decltype(VertexMapValues)::Cursor c;
    VertexMapValues.FindAll(c);
    for (int32_t idx; (idx = VertexMapValues.NextIndex(c)) >= 0;)
      if (auto* el = VertexMapValues.GetElement(idx); el && el->value.Map == k && el->key.k1 < uint32_t(nV))
        values[el->key.k1] = el->value;
  }
  std::vector<float> sum(size_t(nV), 0.0f);
  const int32_t nC = Corners.GetAmount();
  for (int32_t e = 0; e < CornerParents.GetAmount(); ++e) {
    const CornerParent cp = CornerParents[e];
    if (cp.Corner < 0 || cp.Corner >= nC || cp.Parent < 0 || cp.Parent >= nC) continue;
    const int32_t dst = Corners[cp.Corner].PosIndex, src = Corners[cp.Parent].PosIndex;
    if (dst < 0 || dst >= nV || src < 0 || src >= nV) continue;
    VMapValue& d = values[size_t(dst)];
    const VMapValue& s = values[size_t(src)];
    // Several corners can share a vertex, so its weights may add up to more than 1; the sum is
    // kept for the division below.
    sum[size_t(dst)] += cp.Weight;
    d.Map = s.Map;
    d.Dimension = s.Dimension;
    for (int q = 0; q < 4; ++q) d.Values[q] += cp.Weight * s.Values[q];
  }
  for (int32_t v = 0; v < nV; ++v)
    if (sum[size_t(v)] > 0)
      for (float& x : values[size_t(v)].Values) x /= sum[size_t(v)];
}
