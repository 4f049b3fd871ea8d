/*
 * Bakes ambient occlusion into the current layer's colours by lighting the model from many
 * directions and recording how much light each texel receives. Activating the tool asks for the
 * parameters and, on confirmation, runs the bake to its end. For every direction the surface is
 * rasterised into one shared depth image, and samples at or near the front surface add the cosine
 * of their angle to a flat array of sums. These sums are then optionally smoothed, scaled to the
 * brightest one and written as grey. That array is addressed by face offsets computed once, so
 * face grids must keep their size throughout the bake.
 */
#include "tools/masks/OcclusionTool.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "ClassEngine/Enumerator.h"
#include "app_options/OptionsShell.h"
#include "math/Random.h"
#include "model/ModelDescriptions.h"
#include "model/ModelRecords.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "simple_widgets/LocalText.h"
#include "tool_framework/ToolMembers.h"

OcclusionTool OcclusionTool::Instance;

namespace {

constexpr int kOcclusionIcon = 56;
constexpr int32_t kImageSize = 2048;
// The centre of the depth image; projected coordinates are offset by it, so the model's centre
// lands at pixel 1024.
constexpr float kHalfSize = kImageSize / 2;
// The model's projection reaches at most kImageSize / kMargin pixels from the image centre.
constexpr float kMargin = 2.1f;
// A sample within this many depth units of the first surface along a direction is lit by it.
constexpr float kLitDepth = 3.0f;
constexpr int32_t kCandidates = 25;
constexpr int32_t kModulateBlend = 1;
constexpr int32_t kNewLayerTarget = 0;

Vector3D Unit(Vector3D v) {
  const float n = v.norm();
  if (n > 0.0f) v *= 1.0f / n;
  return v;
}

// A candidate direction of the type from three draws of the shared generator (0 .. 32767 each).
Vector3D Candidate(int32_t type) {
  const float r1 = float(RandomInt()), r2 = float(RandomInt()), r3 = float(RandomInt());
  switch (type) {
    case 0: return Vector3D(r1 - 16384, r2 - 16384, r3 / 2);
    case 1: return Vector3D(r1 - 16384, r2 - 16384, r3 - 16384);
    default: return Vector3D(r1 - 16384, r2 - 16384, r3 - 4096);
  }
}

// Per face: where its texels start in the flat accumulator array.
struct TexelIndex {
  std::vector<int64_t> Start;
  int64_t Total = 0;

  explicit TexelIndex(PolyMesh& m) {
    const int32_t F = m.FaceRecords.GetAmount();
    Start.resize(size_t(F) + 1);
    for (int32_t f = 0; f < F; ++f) {
      Start[size_t(f)] = Total;
      const FaceRecord& fr = m.FaceRecords[f];
      if (fr.Samples && fr.GridW > 0 && fr.GridH > 0) Total += int64_t(fr.GridW) * fr.GridH;
    }
    Start[size_t(F)] = Total;
  }
  bool Has(int32_t f) const { return Start[size_t(f) + 1] > Start[size_t(f)]; }
};

// Reads the pixels ix..ix+1 and iy..iy+1, so the caller must keep both indices within
// 0..kImageSize - 2. Where an uncovered pixel, still at -FLT_MAX, has weight in the blend, the
// result is hugely negative and the sample passes the lit test.
float BilinearDepth(const float* zb, float x, float y, int32_t ix, int32_t iy) {
  const float fx = x - float(ix), fy = y - float(iy);
  const float* row0 = zb + int64_t(iy) * kImageSize;
  const float* row1 = row0 + kImageSize;
  const float a = row0[ix] + (row0[ix + 1] - row0[ix]) * fx;
  const float b = row1[ix] + (row1[ix + 1] - row1[ix]) * fx;
  return a + (b - a) * fy;
}

}  // namespace

// ---- parameters ----

AskAboutLights_class::AskAboutLights_class() { Reset(nullptr); }

void AskAboutLights_class::Reset(void* /*data*/) {
  OCCLUSION_TYPE = 2;
  RENDER_TARGET = 0;
  LIGHTS_COUNT = 16;
  POST_SMOOTHING = 0;
}

void AskAboutLights_class::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterValueMember<_index>(this, &OCCLUSION_TYPE, "OCCLUSION_TYPE", EnumeratorTable::Get("OCCLUSION_TYPE_ENUM"));
  RegisterValueMember<_index>(this, &RENDER_TARGET, "RENDER_TARGET", EnumeratorTable::Get("RENDER_TARGET_ENUM"));
  RegisterSliderMember(this, &LIGHTS_COUNT, "LIGHTS_COUNT", 4, 512, 16);
  RegisterSliderMember(this, &POST_SMOOTHING, "POST_SMOOTHING", 0, 50, 2);
}

// Created on first use and kept for the rest of the run, so the dialog opens with the values last
// held.
AskAboutLights_class& OcclusionParams() {
  static std::unique_ptr<AskAboutLights_class> params;
  if (!params) {
    params = std::make_unique<AskAboutLights_class>();
    params->RegisterMembers();
  }
  return *params;
}

bool AskOcclusionParams(int32_t& type, int32_t& lights, int32_t& smoothingPasses) {
  // The lists are filled before OcclusionParams is called, because its first call registers the
  // members and looks these enumerators up by name.
  FillToolEnumerator("OCCLUSION_TYPE_ENUM", {"HEMISPHERE", "SPHERE", "MIDDLE"});
  FillToolEnumerator("RENDER_TARGET_ENUM", {"RENDER_NEW_LAYER", "RENDER_CURRENT_LAYER"});
  AskAboutLights_class& p = OcclusionParams();
  const bool ok = GetOptionsShell().ShowModalDialog("OCCLUSION_TOOL_WORKHINT", "OCCLUSION_PARAMS",
                                                    {"Ok", "Cancel"}, 0, &p) == 1;
  // The layer is created only after confirmation, so cancelling adds nothing to the model. If
  // creation fails, the function returns before the three outputs are assigned.
  if (ok && p.RENDER_TARGET == kNewLayerTarget) {
    PolyMesh& m = GetPolyMesh();
    const int32_t id = m.NewLayer(true);
    if (id < 0) return false;  // no layer to render into: nothing is rendered
    if (OneLayerInfo* L = m.FindOrAddLayer(id)) L->ColorOp = kModulateBlend;
  }
  type = p.OCCLUSION_TYPE;
  lights = p.LIGHTS_COUNT;
  smoothingPasses = p.POST_SMOOTHING;
  return ok;
}

// ---- the depth image ----

void RastZB::PutTexel(int x, int y, float z, float /*w1*/, float /*w2*/) {
  if (x < 0 || x >= Width || y < 0 || y >= Height) return;
  float& d = Buffer[int64_t(y) * Width + x];
  if (z > d) d = z;
}

std::vector<Vector3D> MakeOcclusionDirections(int32_t lights, int32_t type) {
  // Rounded down to a multiple of four: 18 lights give 16, and fewer than 4, or a negative count,
  // give an empty list.
  const int32_t n = std::max(0, lights / 4 * 4);
  std::vector<Vector3D> dirs;
  dirs.reserve(size_t(n));
  // Each direction is the best of 25 candidates: `nearest` is the largest cosine to the directions
  // already chosen, and the candidate with the smallest one, hence the widest gap, wins. The
  // starting values 10 and -10 lie outside the cosine range, so the first usable candidate is
  // accepted even while the list is empty. If all draws are zero, straight up is used.
  for (int32_t i = 0; i < n; ++i) {
    float best = 10.0f;
    Vector3D chosen(0, 0, 1);
    for (int32_t k = 0; k < kCandidates; ++k) {
      const Vector3D c0 = Candidate(type);
      if (!(c0.norm() > 0.0f)) continue;  // a zero draw has no direction
      const Vector3D c = Unit(c0);
      float nearest = -10.0f;
      for (const Vector3D& d : dirs) nearest = std::max(nearest, c.dot(d));
      if (nearest < best) {
        best = nearest;
        chosen = c;
      }
    }
    dirs.push_back(chosen);
  }
  return dirs;
}

// Completes a unit vector d to a perpendicular frame. For d = (0, 0, 1), v becomes (0, 1, 0) and u
// (1, 0, 0). The cross product with the x axis vanishes when d lies along it, so the y axis then
// takes its place.
void OcclusionFrame(const Vector3D& d, Vector3D& u, Vector3D& v) {
  Vector3D across = Cross(d, Vector3D(1, 0, 0));
  if (!(across.norm() > 1e-6f)) across = Cross(d, Vector3D(0, 1, 0));
  v = Unit(across);
  u = Unit(Cross(v, d));
}

// U, V and D are expected already scaled to pixels, which puts depth in the same unit as the image
// coordinates.
void RasterizeFaceDepth(PolyMesh& m, int32_t face, RastZB& zb, const Vector3D& U, const Vector3D& V,
                        const Vector3D& D, float halfSize, const Vector3D& centre) {
  if (face < 0 || face >= m.FaceRecords.GetAmount()) return;
  const FaceRecord& fr = m.FaceRecords[face];
  if (!fr.Samples || fr.GridW <= 0 || fr.GridH <= 0) return;
  const int32_t w = fr.GridW, h = fr.GridH;
  auto project = [&](const Vector3D& p, float out[3]) {
    const Vector3D q = p - centre;
    out[0] = U.dot(q) + halfSize;
    out[1] = V.dot(q) + halfSize;
    out[2] = D.dot(q);
  };
  auto sampleAt = [&](int32_t x, int32_t y) -> const SurfaceSample* {
    // Inside the grid the face's own samples; the ring around it follows the grid into the neighbours.
    if (x >= 0 && x < w && y >= 0 && y < h) return &fr.Samples[int64_t(y) * w + x];
    return m.GetCellSamples(face, x, y).Sample;
  };
  // Starting at -1 and reading one sample ahead covers the strips between this face and its
  // neighbours, which would otherwise stay open and let light through the seams. A 4x4 grid gives
  // 25 quads. Neighbouring faces may draw the same strip again; the depth test makes that
  // harmless.
  for (int32_t row = -1; row < h; ++row) {
    for (int32_t col = -1; col < w; ++col) {
      const SurfaceSample* s00 = sampleAt(col, row);
      const SurfaceSample* s10 = sampleAt(col + 1, row);
      const SurfaceSample* s01 = sampleAt(col, row + 1);
      const SurfaceSample* s11 = sampleAt(col + 1, row + 1);
      // A quad missing any corner, as can happen where there is no neighbour to step into, is left
      // out whole.
      if (!s00 || !s10 || !s01 || !s11) continue;
      float a[3], b[3], c[3], d[3];
      project(s00->Pos, a);
      project(s10->Pos, b);
      project(s01->Pos, c);
      project(s11->Pos, d);
      // The two triangles share the diagonal from s10 to s01, so together they cover the quad.
      zb.RasterizeTriangle(a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]);
      zb.RasterizeTriangle(d[0], d[1], d[2], b[0], b[1], b[2], c[0], c[1], c[2]);
    }
  }
}

// ---- the bake ----

void BakeOcclusion(int32_t lights, int32_t type, int32_t smoothingPasses) {
  BakeOcclusion(GetPolyMesh(), lights, type, smoothingPasses);
}

void BakeOcclusion(PolyMesh& m, int32_t lights, int32_t type, int32_t smoothingPasses) {
  const int32_t F = m.FaceRecords.GetAmount();
  const int32_t nv = m.Vertices.GetAmount();
  if (F == 0 || nv == 0) return;

  // Bounds and centre of the vertex positions.
  Vector3D lo = m.Vertices[0].Pos, hi = lo;
  for (int32_t i = 1; i < nv; ++i) {
    const Vector3D& p = m.Vertices[i].Pos;
    lo = Vector3D(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = Vector3D(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  }
  const Vector3D c = (lo + hi) * 0.5f;

  const std::vector<Vector3D> dirs = MakeOcclusionDirections(lights, type);
  const int32_t n = int32_t(dirs.size());

  // The target layer's faces are backed up before anything is written, so the bake is one undo step.
  for (int32_t f = 0; f < F; ++f) {
    // The record is requested with creation allowed before the backup, so faces that had no data
    // in this layer take part too.
    m.GetFaceCurrentLayerData(f, true);
    m.TouchFaceLayer(f);
  }

  TexelIndex index(m);
  std::vector<float> acc(size_t(index.Total), 0.0f);
  // One image of 2048 x 2048 floats, 16 MiB, allocated once and cleared again for each direction.
  std::vector<float> depth(size_t(kImageSize) * kImageSize);
  RastZB zb;
  zb.Buffer = depth.data();
  const char* progressCaption = GetLocalText("OCCLUSION_PROGRESS");

  for (int32_t i = 0; i < n; ++i) {
    ShowProgress(i, n, progressCaption);
    const Vector3D d = Unit(dirs[size_t(i)]);
    Vector3D u, v;
    OcclusionFrame(d, u, v);
    // The tiny starting value keeps the division below finite when all vertices coincide.
    float K = 1e-20f;
    for (int32_t k = 0; k < nv; ++k) {
      const Vector3D q = m.Vertices[k].Pos - c;
      K = std::max(K, std::max(std::fabs(u.dot(q)), std::fabs(v.dot(q))));
    }
    // Fits the image to this direction: the farthest vertex lands 2048 / 2.1, about 975 pixels,
    // from the centre, inside the half size of 1024. D takes the same factor, so kLitDepth amounts
    // to three pixel widths at any model size.
    const float L = float(kImageSize) / K / kMargin;
    const Vector3D U = u * L, V = v * L, D = d * L;

    std::fill(depth.begin(), depth.end(), -FLT_MAX);
    for (int32_t f = 0; f < F; ++f) RasterizeFaceDepth(m, f, zb, U, V, D, kHalfSize, c);

    for (int32_t f = 0; f < F; ++f) {
      if (!index.Has(f)) continue;
      const FaceRecord& fr = m.FaceRecords[f];
      float* a = acc.data() + index.Start[size_t(f)];
      const int32_t count = fr.GridW * fr.GridH;
      for (int32_t j = 0; j < count; ++j) {
        const SurfaceSample& s = fr.Samples[j];
        const Vector3D q = s.Pos - c;
        // The half pixel moves whole coordinates onto pixel centres: a projection of 1024.5
        // becomes 1024.
        const float x = U.dot(q) + kHalfSize - 0.5f;
        const float y = V.dot(q) + kHalfSize - 0.5f;
        const float z = D.dot(q);
        const int32_t ix = RoundDownHalf(x), iy = RoundDownHalf(y);
        // A sample outside the image, or on its last row or column, gets nothing from this
        // direction; the blend needs one more pixel to the right and below.
        if (ix < 0 || ix >= kImageSize - 1 || iy < 0 || iy >= kImageSize - 1) continue;
        // The tolerance stops a surface from shadowing itself through rasterising and rounding
        // differences. Lit samples add the cosine between normal and light, and those facing away
        // add 0.
        if (z > BilinearDepth(depth.data(), x, y, ix, iy) - kLitDepth) a[j] += std::max(0.0f, d.dot(s.Normal));
      }
    }
  }

  // Smoothing: each pass replaces every sum by the mean of its four diagonal neighbours at distance 2 (a
  // texel with none keeps its sum), all computed from the sums before the pass.
  static const int32_t kDiagonal[4][2] = {{-2, -2}, {2, -2}, {-2, 2}, {2, 2}};
  std::vector<float> next;
  const char* smoothCaption = GetLocalText("SMOOTH_PROGRESS");
  for (int32_t pass = 0; pass < smoothingPasses; ++pass) {
    ShowProgress(pass, smoothingPasses, smoothCaption);
    // Starting from a copy lets a texel without usable neighbours keep its sum, and writing only
    // to `next` keeps the result independent of the visiting order.
    next = acc;
    for (int32_t f = 0; f < F; ++f) {
      if (!index.Has(f)) continue;
      const FaceRecord& fr = m.FaceRecords[f];
      for (int32_t y = 0, j = 0; y < fr.GridH; ++y) {
        for (int32_t x = 0; x < fr.GridW; ++x, ++j) {
          float sum = 0;
          int32_t found = 0;
          for (const auto& o : kDiagonal) {
            // Coordinates outside the grid are resolved into the neighbouring face, so smoothing
            // crosses face borders; the reference's own face and position select the sum to read.
            const SampleRef r = m.GetCellSamples(f, x + o[0], y + o[1]);
            if (!r.Sample || r.Face < 0 || r.Face >= F || !index.Has(r.Face)) continue;
            const FaceRecord& nr = m.FaceRecords[r.Face];
            if (r.X < 0 || r.X >= nr.GridW || r.Y < 0 || r.Y >= nr.GridH) continue;
            sum += acc[size_t(index.Start[size_t(r.Face)] + int64_t(r.Y) * nr.GridW + r.X)];
            ++found;
          }
          if (found) next[size_t(index.Start[size_t(f)] + j)] = sum / float(found);
        }
      }
    }
    acc.swap(next);
  }

  // Normalisation to the largest sum; with nothing lit every texel gets grey 0.
  float top = 0;
  for (float s : acc) top = std::max(top, s);
  for (int32_t f = 0; f < F; ++f) {
    if (!index.Has(f)) continue;
    FaceLayerRef* T = m.GetFaceCurrentLayerData(f, true);
    if (!T || !T->Texels) continue;
    const FaceRecord& fr = m.FaceRecords[f];
    const float* a = acc.data() + index.Start[size_t(f)];
    const int32_t count = fr.GridW * fr.GridH;
    for (int32_t j = 0; j < count; ++j) {
      // The fraction is cut off: with a largest sum of 8, a sum of 2 gives 63.75 and so 63. The
      // upper limit guards against rounding above 255.
      const uint32_t g = top > 0.0f ? uint32_t(std::min(255.0f, a[j] * 255.0f / top)) : 0u;
      LayerTexel& t = T->Texels[j];
      // The multiplication copies the grey into the three low bytes: 63 (0x3F) becomes 0x3F3F3F.
      // The rest of the texel, its displacement included, is not touched.
      t.Color = g * 0x010101u;
      t.Weight = 1.0f;
    }
    m.ComposeFaceLayers(f);
  }
  m.PushSurfaceUndo();
  m.RefreshFacesWithFlags(m.CurrentLayerID);
  m.MarkAllFacesDirty();
  m.Render(false);
}

// ---- the tool ----

OcclusionTool::OcclusionTool() {
  Active = false;
  RegisterTool(&Instance, "OcclusionTool");
}

ToolIcon OcclusionTool::GetIcon() {
  ToolIcon icon;
  icon.Index = kOcclusionIcon;
  return icon;
}

void OcclusionTool::Activate() {
  int32_t type = 0, lights = 0, passes = 0;
  // The two calls take type and lights in opposite order, and since both are int32_t the compiler
  // would not notice a swap. Active is not set here; the work is finished when this returns.
  if (AskOcclusionParams(type, lights, passes)) BakeOcclusion(lights, type, passes);
}
