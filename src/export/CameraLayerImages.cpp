// Camera-view layer images: which face cell each pixel of the current view shows (`TexelMap`), the layer
// and a grey shading picture read through that map, and the loader that projects every texel back into
// the edited picture through the view and depth kept from the export.
//
// Projection: a sample position times the model's view scale through the view-projection matrix into
// pixels (`RastP`/`RastZ::Project`: x and y from 0 to width and height, the depth of the clip space).
// Pictures and maps keep projected row y in row height - 1 - y.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app_services/TexImage.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "export/LayerImageParts.h"
#include "export/LayerImages.h"
#include "math/ICamera.h"
#include "math/rsDraw.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "model/TexelSamplers.h"

using namespace layer_images;

namespace {
// Depth of a pixel that no cell has covered. It lies far beyond ordinary clip depths, so a texel
// compared with such a pixel does not pass the kDepthTolerance test.
constexpr float kNoDepth = 10000000.0f;
// A texel is seen by a pixel when its depth differs from the pixel's by less than this.
constexpr float kDepthTolerance = 0.0008f;

// Without a render system the fallback decides: BuildTexelMap passes the map's own matrix and so
// leaves it as it was, RenderView passes the identity.
Matrix4D CurrentViewProj(const Matrix4D& fallback) { return IRS ? IRS->GetWorldViewProjTM() : fallback; }

// The camera's view direction: the third row of its view matrix.
Vector3D CameraVector(const Vector3D& fallback) {
  const ICamera* camera = GetCurrentCamera();
  if (!camera) return fallback;
  const Matrix4D& v = camera->GetViewTM();
  return Vector3D(v.m[2][0], v.m[2][1], v.m[2][2]);
}

// Visits the cells of a face with the one-cell ring whose four grid points exist: fn(samples[4]) with the
// grid points (i, j), (i + 1, j), (i, j + 1), (i + 1, j + 1).
template <class Fn>
void ForEachRingCell(PolyMesh& m, int32_t face, Fn&& fn) {
  const FaceRecord& r = m.FaceRecords[face];
  // Both loops start at -1 and end on the last grid index, so a 4 x 4 grid visits 5 x 5 cells: 9
  // inside and 16 in the ring. The ring closes the seams between faces, because its outer points
  // can belong to another face.
  for (int32_t j = -1; j <= r.GridH - 1; ++j)
    for (int32_t i = -1; i <= r.GridW - 1; ++i) {
      SampleRef g[4] = {m.GetCellSamples(face, i, j), m.GetCellSamples(face, i + 1, j),
                        m.GetCellSamples(face, i, j + 1), m.GetCellSamples(face, i + 1, j + 1)};
      if (!g[0].Sample || !g[1].Sample || !g[2].Sample || !g[3].Sample) continue;
      fn(g);
    }
}

bool HasGrid(const FaceRecord& r) { return r.Samples && r.GridW > 0 && r.GridH > 0; }
}  // namespace

// The absolute value lights both sides of a surface alike. For unit vectors the grey runs from 0
// to 178 (0.7 * 255 = 178.5, truncated); a dot product of -0.5 gives 89. The negated comparison
// below also turns a NaN into 0.
Vector4D ShadeLambert(const Vector3D& a, const Vector3D& b) {
  float g = std::trunc(std::fabs(0.7f * a.dot(b)) * 255.0f);
  if (!(g > 0)) g = 0;
  if (g > 255) g = 255;
  return Vector4D(g, g, g, 255);
}

// Codes number the grid points of all faces in one run, and faceStart holds faceCount + 1 entries,
// the last being the total. A face without a grid shares its start with the next face and is
// passed over: with starts 0, 16, 16, 25, code 16 gives face 2, index 0. The code -1 of an empty
// pixel answers false.
bool TexelMap::Decode(int32_t code, int32_t& face, int32_t& index) const {
  if (code < 0 || !faceStart || faceCount <= 0 || code >= faceStart[faceCount]) return false;
  // The last face whose first grid point is at or before the code.
  const int32_t* at = std::upper_bound(faceStart, faceStart + faceCount + 1, code);
  face = int32_t(at - faceStart) - 1;
  index = code - faceStart[face];
  return face >= 0 && face < faceCount;
}

// The pointers are nulled after the release, so a second call does no harm and Decode answers
// false until the map is built again.
void TexelMap::Clear() {
  delete[] cells;
  delete[] faceStart;
  cells = nullptr;
  faceStart = nullptr;
  faceCount = 0;
}

// Works in two passes: the first gives each face its range of codes, the second rasterizes the
// codes of the cells with a depth buffer. A width or height of zero or less leaves the map empty.
void BuildTexelMap(PolyMesh& model, TexelMap& map, int32_t width, int32_t height) {
  map.Clear();
  map.depth = nullptr;
  map.width = map.height = 0;
  if (width <= 0 || height <= 0) return;
  const size_t n = size_t(width) * size_t(height);
  map.cells = new int32_t[n];
  map.depth = new float[n];
  std::fill(map.cells, map.cells + n, -1);
  std::fill(map.depth, map.depth + n, kNoDepth);
  map.viewProj = CurrentViewProj(map.viewProj);
  const int32_t F = model.FaceRecords.GetAmount();
  map.faceCount = F;
  map.faceStart = new int32_t[size_t(F) + 1];
  int64_t next = 0;
  for (int32_t f = 0; f < F; ++f) {
    // The sum runs in 64 bits and is capped when stored, so the starts never wrap to negative
    // values and stay sorted, which the binary search in Decode needs.
    map.faceStart[f] = int32_t(std::min<int64_t>(next, INT32_MAX));
    const FaceRecord& r = model.FaceRecords[f];
    if (HasGrid(r)) next += int64_t(r.GridW) * r.GridH;
  }
  map.faceStart[F] = int32_t(std::min<int64_t>(next, INT32_MAX));
  if (next > INT32_MAX) Logger::Warning("The model has more grid points than a view map can tell apart");
  RastP r;
  r.valueTarget = map.cells;
  r.depthBuffer = map.depth;
  r.width = width;
  r.height = height;
  r.viewMatrix = map.viewProj;
  const std::string caption = GetModelHost().GetLocalText("SAVCOLOR_PROGRESS");
  const float W = float(width), H = float(height);
  for (int32_t f = 0; f < F; ++f) {
    if (HasGrid(model.FaceRecords[f])) {
      ForEachRingCell(model, f, [&](const SampleRef g[4]) {
        Vector3D p[4];
        bool inside = false;
        for (int k = 0; k < 4; ++k) {
          const Vector3D q = g[k].Sample->Pos * model.ViewScale;
          p[k] = r.Project(q.x, q.y, q.z);
          if (p[k].x >= 0 && p[k].x <= W && p[k].y >= 0 && p[k].y <= H) inside = true;
        }
        // One corner within the picture is enough to keep a cell, so cells crossing the border are
        // still drawn.
        if (!inside) return;
        int32_t code[4];
        for (int k = 0; k < 4; ++k) {
          // The code uses the face the point belongs to, not f, so a ring point leads back to its
          // own texel. With a start of 16 and a grid width of 4, point (2, 1) gets 16 + 2 + 4 =
          // 22.
          const int64_t c = int64_t(map.faceStart[g[k].Face]) + g[k].X + int64_t(g[k].Y) * g[k].W;
          // A code at or past the total would not decode, so it becomes -1, the value of an empty
          // pixel.
          code[k] = c < map.faceStart[F] ? int32_t(c) : -1;
        }
        r.cornerValue[0] = code[0];
        r.cornerValue[1] = code[1];
        r.cornerValue[2] = code[2];
        r.RasterizeTriangle(p[0].x, p[0].y, p[0].z, p[1].x, p[1].y, p[1].z, p[2].x, p[2].y, p[2].z);
        // The second triangle shares the diagonal 1-2 and winds the same way as the first. The
        // corner values must follow the order of the points passed to the call.
        r.cornerValue[0] = code[3];
        r.cornerValue[1] = code[2];
        r.cornerValue[2] = code[1];
        r.RasterizeTriangle(p[3].x, p[3].y, p[3].z, p[2].x, p[2].y, p[2].z, p[1].x, p[1].y, p[1].z);
      });
    }
    if ((f & 8191) == 8191) ShowProgress(f, F, caption.c_str());
  }
  // The size is set last: GetLayerImage and GetLightmapImage refuse a map whose size is zero.
  map.width = width;
  map.height = height;
}

// Returns a new[] array that the caller must release, or null for an unbuilt map. Pixels without a
// face or without the layer stay 0, fully transparent.
uint32_t* GetLayerImage(PolyMesh& model, const TexelMap& map, int32_t layerId) {
  if (!map.cells || map.width <= 0 || map.height <= 0) return nullptr;
  const size_t n = size_t(map.width) * size_t(map.height);
  auto* image = new uint32_t[n]();
  for (size_t p = 0; p < n; ++p) {
    int32_t face, index;
    // The face and index checks here and below cover a model that has changed since the map was
    // built.
    if (!map.Decode(map.cells[p], face, index) || face >= model.FaceRecords.GetAmount()) continue;
    const FaceRecord& r = model.FaceRecords[face];
    const FaceLayerRef* L = model.GetFaceLayerData(face, layerId, false);
    if (!L || !L->Texels || index >= r.GridW * r.GridH) continue;
    const LayerTexel& T = L->Texels[index];
    // The weight becomes the alpha byte, truncated and clamped: 0.5 gives 127. The top byte of the
    // texel's own colour is dropped.
    const float a = std::clamp(std::trunc(T.Weight * 255.0f), 0.0f, 255.0f);
    image[p] = uint32_t(a) << 24 | (T.Color & 0xFFFFFFu);
  }
  return image;
}

uint32_t* GetLightmapImage(PolyMesh& model, const TexelMap& map) {
  if (!map.cells || map.width <= 0 || map.height <= 0) return nullptr;
  const size_t n = size_t(map.width) * size_t(map.height);
  auto* image = new uint32_t[n]();
  // Without a camera the map's own view direction stands in: the third column of its matrix.
  const Vector3D light = CameraVector(Vector3D(map.viewProj.m[0][2], map.viewProj.m[1][2], map.viewProj.m[2][2]));
  for (size_t p = 0; p < n; ++p) {
    int32_t face, index;
    if (!map.Decode(map.cells[p], face, index) || face >= model.FaceRecords.GetAmount()) continue;
    const int32_t w = model.FaceRecords[face].GridW;
    if (w <= 0) continue;
    // Undoes the row-by-row numbering of the codes: index 9 in a grid 4 wide is point (1, 2).
    const SampleRef g = model.GetCellSamples(face, index % w, index / w);
    if (!g.Sample) continue;
    image[p] = Vector4DToColor(ShadeLambert(g.Sample->Normal, light));
  }
  return image;
}

// Goes from texel to pixel: each texel is projected with the export's matrix, and takes the
// picture's colour only if it is the surface seen there and the pixel was edited. Without an old
// image every visible texel counts as edited.
bool LoadLayerDepth(PolyMesh& model, const LayerDepthSource& src) {
  const int32_t W = src.width, H = src.height;
  if (!src.newImage || !src.depth || W <= 0 || H <= 0 || src.imageWidth != W || src.imageHeight != H) {
    Logger::Warning("A view picture of %d x %d does not fit the view of %d x %d it was exported from; the layer "
                    "is unchanged", src.imageWidth, src.imageHeight, W, H);
    return false;
  }
  TexImage view;
  // The view only borrows the caller's picture, which is read and not written; the pointer is
  // taken out again before the view is destroyed.
  view.Pixels = const_cast<uint32_t*>(src.newImage);
  view.Width = W;
  view.Height = H;
  RastZ z;
  z.viewMatrix = src.viewProj;
  z.width = W;
  z.height = H;
  const std::string caption = ProgressCaption(model, src.layerId, "LOADCOLOR_PROGRESS");
  const int32_t F = model.FaceRecords.GetAmount();
  for (int32_t f = 0; f < F; ++f) {
    if ((f & 4095) == 2047) ShowProgress(f, F, caption.c_str());
    const FaceRecord& rec = model.FaceRecords[f];
    // Every face the view map can show is read back, three-cornered ones included.
    if (!HasGrid(rec)) continue;
    // Looked up without creating, so faces the edit does not touch gain no layer. The layer is
    // made further down, at the first texel that takes a colour.
    FaceLayerRef* L = model.GetFaceLayerData(f, src.layerId, false);
    bool took = false;
    const int32_t n = rec.GridW * rec.GridH;
    for (int32_t i = 0; i < n; ++i) {
      const Vector3D q = model.FaceRecords[f].Samples[i].Pos * model.ViewScale;
      const Vector3D p = z.Project(q.x, q.y, q.z);
      // Adding 0.5 before the floor picks the nearest pixel: x = 10.6 gives column 11. The
      // unrounded position is kept for the bilinear sample.
      const int32_t col = FloorNear(double(p.x) + 0.5), row = FloorNear(double(p.y) + 0.5);
      if (col < 0 || col >= W || row < 0 || row >= H) continue;
      // Stored rows run the other way from projected ones: with a height of 100, projected row 0
      // is stored row 99.
      const size_t k = size_t(H - 1 - row) * size_t(W) + size_t(col);
      // A texel hidden behind another surface differs in depth and is skipped. The negated form
      // also rejects a NaN depth.
      if (!(std::fabs(src.depth[k] - p.z) < kDepthTolerance)) continue;
      if (src.oldImage && src.oldImage[k] == src.newImage[k]) continue;
      if (!L) L = model.GetFaceLayerData(f, src.layerId, true);
      if (!L || !L->Texels) break;
      // The vertical coordinate is flipped like the row above: y = 25 in a height of 100 samples
      // at 0.75.
      TakeSample(L->Texels[i], view.SampleBilinear((p.x + 1.0f) / float(W), 1.0f - p.y / float(H)));
      took = true;
    }
    // Composing once after the loop covers all texels taken on this face.
    if (took) {
      model.ComposeFaceLayers(f);
      model.MarkFaceDirty(f);
    }
    if (L) DropIfUncovered(model, f, src.layerId);
  }
  view.Pixels = nullptr;
  return true;
}

namespace {
// Draws the ring cells of every face with colours supplied per corner by colorOf. The depth buffer
// is required, must hold width * height values and is not cleared here, so the caller fills it
// first. The caller also releases the returned new[] array.
uint32_t* RenderView(PolyMesh& m, int32_t width, int32_t height, float* depth, const char* caption,
                     Vector4D (*colorOf)(PolyMesh&, const SampleRef&, void*), void* context) {
  if (width <= 0 || height <= 0 || !depth) return nullptr;
  auto* image = new uint32_t[size_t(width) * size_t(height)]();
  RastZ z;
  z.viewMatrix = CurrentViewProj(Matrix4D::identity);
  z.width = width;
  z.height = height;
  z.depthBuffer = depth;
  z.colorTarget = image;
  const int32_t F = m.FaceRecords.GetAmount();
  for (int32_t f = 0; f < F; ++f) {
    if (HasGrid(m.FaceRecords[f])) {
      ForEachRingCell(m, f, [&](const SampleRef g[4]) {
        Vector3D p[4];
        Vector4D c[4];
        for (int k = 0; k < 4; ++k) {
          const Vector3D q = g[k].Sample->Pos * m.ViewScale;
          p[k] = z.Project(q.x, q.y, q.z);
          c[k] = colorOf(m, g[k], context);
        }
        z.cornerColor[0] = c[0];
        z.cornerColor[1] = c[1];
        z.cornerColor[2] = c[2];
        z.RasterizeTriangle(p[0].x, p[0].y, p[0].z, p[1].x, p[1].y, p[1].z, p[2].x, p[2].y, p[2].z);
        // The colours are reordered to 2, 1, 3 to match the points of the second triangle below.
        z.cornerColor[0] = c[2];
        z.cornerColor[1] = c[1];
        z.cornerColor[2] = c[3];
        z.RasterizeTriangle(p[2].x, p[2].y, p[2].z, p[1].x, p[1].y, p[1].z, p[3].x, p[3].y, p[3].z);
      });
    }
    if ((f & 4095) == 2047) ShowProgress(f, F, caption);
  }
  return image;
}

// A corner whose face lacks the layer is transparent black. The lowest byte of the colour goes
// into the first component: 0x332211 gives 17, 34, 51. The weight is scaled to 255 without
// truncation.
Vector4D LayerColorOf(PolyMesh& m, const SampleRef& g, void* context) {
  const FaceLayerRef* L = m.GetFaceLayerData(g.Face, *static_cast<int32_t*>(context), false);
  const int32_t i = g.Y * g.W + g.X;
  if (!L || !L->Texels || i < 0 || i >= g.W * g.H) return Vector4D(0, 0, 0, 0);
  const LayerTexel& T = L->Texels[i];
  return Vector4D(float(T.Color & 0xFF), float((T.Color >> 8) & 0xFF), float((T.Color >> 16) & 0xFF),
                  T.Weight * 255.0f);
}

Vector4D LightingOf(PolyMesh&, const SampleRef& g, void* context) {
  return ShadeLambert(g.Sample->Normal, *static_cast<Vector3D*>(context));
}
}  // namespace

uint32_t* RenderLayerView(PolyMesh& m, int32_t layerId, int32_t width, int32_t height, float* depth) {
  const std::string caption = ProgressCaption(m, layerId, "SAVCOLOR_PROGRESS");
  // Passing the address of a parameter is enough, since RenderView uses the context only during
  // the call.
  return RenderView(m, width, height, depth, caption.c_str(), &LayerColorOf, &layerId);
}

uint32_t* RenderLightingView(PolyMesh& m, int32_t width, int32_t height, float* depth) {
  char caption[512];
  // A translated text too long for the buffer is cut off, still terminated.
  std::snprintf(caption, sizeof caption, "Lighting : %s", GetModelHost().GetLocalText("SAVCOLOR_PROGRESS"));
  Vector3D light = CameraVector(Vector3D(0, 0, 1));
  return RenderView(m, width, height, depth, caption, &LightingOf, &light);
}
