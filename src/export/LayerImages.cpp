// Texture-space layer images: a layer drawn face by face into an image of the model's texture size, and
// an edited image sampled back into the layer's texels.
//
// Each face is a bilinear patch over its corner entries 0 to 3 (texture coordinates from the pair the
// UV-source flag picks): P(u, v) = C0 + (C1 - C0) u + (C3 - C0) v + (C0 - C1 + C2 - C3) u v, and grid point
// (i, j) of a w x h grid sits at u = (i + 0.5) / w, v = (j + 0.5) / h. Drawing covers one ring of cells
// beyond the grid with the neighbours' texels, so islands have no gaps along seams; where faces overlap in
// texture space the more painted face (higher raster priority) wins, ties going to the later face.
// Reading back visits the face's own texels only, each at its own patch position.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app_services/TexImage.h"
#include "app_options/EdgeFill.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "export/LayerImageParts.h"
#include "export/LayerImages.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "model/TexelSamplers.h"
#include "platform/win/Time.h"

namespace layer_images {

// Carries one layer's colour and weight between the faces' texel grids and an image, in both
// directions. Outward, each face's cells are drawn as pairs of triangles through one RastPN kept
// for the whole image, which settles overlaps by priority. Inward, the entry points check the
// image size and hand the pixels to SampleIntoLayer, which writes texels and drops records left
// without weight; the entry points then refresh the affected faces. Both ways get the corner
// coordinates from FacePatch. The drawing functions share the RingX and RingY buffers, so two
// threads must not draw at once.
bool FacePatch(PolyMesh& m, const int32_t* entries, int32_t count, bool sourceUV, float s[4], float t[4]) {
  // Quads list five entries, three-cornered faces four (the first corner repeated): both are patches.
  if (count < 4) return false;
  for (int k = 0; k < 4; ++k) {
    const int32_t c = entries[k];
    if (c < 0 || c >= m.Corners.GetAmount()) return false;
    const CornerUV uv = m.Corners.UVOf(c, sourceUV);
    s[k] = uv.U;
    t[k] = uv.V;
  }
  return true;
}

// Looks up the entries of a single face. RenderLayerColor and SampleIntoLayer gather all corner
// lists once and use the other overload.
bool FacePatch(PolyMesh& m, int32_t face, bool sourceUV, float s[4], float t[4]) {
  int32_t entries[4];
  const int32_t n = m.CountFaceEntries(face);
  // Tested before the loop, which reads entries 0 to 3 without a check of its own.
  if (n < 4) return false;
  for (int k = 0; k < 4; ++k) entries[k] = m.FaceEntry(face, k);
  return FacePatch(m, entries, n, sourceUV, s, t);
}

void TakeSample(LayerTexel& texel, const Vector4D& sample) {
  const uint32_t rgb = Vector4DToColor(Vector4D(sample.x, sample.y, sample.z, 0)) & 0xFFFFFFu;
  // Only the lower 24 bits are replaced: 0x80112233 taking 0x445566 becomes 0x80445566.
  texel.Color = (texel.Color & 0xFF000000u) | rgb;
  texel.Weight = sample.w / 255.0f;
}

// Looks at the first record with this id and stops at the first texel with weight. Returns true
// only when a record was removed; a face without the layer gives false.
bool DropIfUncovered(PolyMesh& m, int32_t face, int32_t layerId) {
  FaceRecord& r = m.FaceRecords[face];
  FaceLayerList& list = r.Layers;
  for (int32_t k = 0; k < list.GetAmount(); ++k) {
    if (list[k].LayerID != layerId) continue;
    const int32_t n = r.GridW * r.GridH;
    for (int32_t i = 0; i < n; ++i)
      if (list[k].Texels[i].Weight > 0.0001f) return false;
    // Has to come before the move, which overwrites the slot and with it the pointer to the
    // texels.
    ReleaseLayerTexels(list[k].Texels);
    // Closes the gap by moving the later records down: with 4 records and k = 1, two are moved.
    // They are moved as raw bytes, and a FaceLayerRef pointer into this list no longer points at
    // the same record afterwards.
    std::memmove(&list[k], &list[k + 1], sizeof(FaceLayerRef) * size_t(list.NValues - k - 1));
    --list.NValues;
    return true;
  }
  return false;
}

// An unknown layer gives an empty name before the colon. Text beyond 511 characters is cut off.
std::string ProgressCaption(PolyMesh& m, int32_t layerId, const char* textKey) {
  const OneLayerInfo* L = nullptr;
  for (int32_t j = 0; j < m.Layers.GetAmount(); ++j)
    if (m.Layers[j] && m.Layers[j]->LayerID == layerId) L = m.Layers[j];
  char caption[512];
  std::snprintf(caption, sizeof caption, "%s : %s", L ? L->Name.c_str() : "", GetModelHost().GetLocalText(textKey));
  return caption;
}

// Examples: 2.7 gives 2, 3.0 gives 3 and -0.25 gives -1. A value within about 1e-11 below an
// integer already counts as that integer.
int32_t FloorNear(double a) {
  // The nearest integer to a - 0.49999999999: the floor, computed as the texel lookups of the model do.
  return int32_t(std::lround(a - 0.49999999999));
}

}  // namespace layer_images

using namespace layer_images;

namespace {
// Texture-space pixel positions of the face being drawn, (w + 2) x (h + 2) with the ring; grow only.
std::vector<float> RingX, RingY;

// Draws one face's cells, the ring included. The caller must have set up r for this face and
// checked that its grid is not empty, since the patch positions divide by its width and height.
void DrawFace(PolyMesh& m, int32_t face, int32_t layerId, RastPN& r, const float s[4],
              const float t[4]) {
  const FaceRecord& rec = m.FaceRecords[face];
  const int32_t w = rec.GridW, h = rec.GridH;
  const size_t need = size_t(w + 2) * size_t(h + 2);
  if (RingX.size() < need) {
    RingX.resize(need);
    RingY.resize(need);
  }
  const float W = float(m.RenderTexW), H = float(m.RenderTexH);
  size_t k = 0;
  for (int32_t j = -1; j <= h; ++j)
    for (int32_t i = -1; i <= w; ++i, ++k) {
      // The ring lies outside 0..1: with w = 4, column -1 is at u = -0.125 and column 4 at 1.125,
      // so the patch is extended beyond its corners.
      const float u = (float(i) + 0.5f) / float(w), v = (float(j) + 0.5f) / float(h), uv = u * v;
      RingX[k] = W * (s[0] + (s[1] - s[0]) * u + (s[3] - s[0]) * v + (s[0] - s[1] + s[2] - s[3]) * uv);
      RingY[k] = H * (t[0] + (t[1] - t[0]) * u + (t[3] - t[0]) * v + (t[0] - t[1] + t[2] - t[3]) * uv);
    }
  // Shifts by one row and one column for the ring and must match the fill order above. With w = 4
  // a row holds 6 points, so (-1, -1) is entry 0 and (0, 0) is entry 7.
  auto at = [&](int32_t i, int32_t j) { return size_t(j + 1) * size_t(w + 2) + size_t(i + 1); };
  // Cells join point (i, j) to (i + 1, j + 1), so the last one starts at w - 1 and reaches the
  // ring at w.
  for (int32_t j = -1; j <= h - 1; ++j)
    for (int32_t i = -1; i <= w - 1; ++i) {
      const int32_t dx[4] = {0, 1, 0, 1}, dy[4] = {0, 0, 1, 1};
      Vector4D color[4];
      bool all = true;
      for (int q = 0; q < 4 && all; ++q) {
        const SampleRef g = m.GetCellSamples(face, i + dx[q], j + dy[q]);
        const FaceLayerRef* L = g.Sample ? m.GetFaceLayerData(g.Face, layerId, false) : nullptr;
        const int32_t n = g.Y * g.W + g.X;
        // One point without the layer's texels drops the whole cell, so colour is never blended
        // with an undefined corner.
        if (!L || !L->Texels || n < 0 || n >= g.W * g.H) {
          all = false;
          break;
        }
        const LayerTexel& T = L->Texels[n];
        // Weight travels as alpha, 1.0 becoming 255, which TakeSample turns back. The top byte of
        // the colour is not drawn.
        color[q] = Vector4D(float(T.Color & 0xFF), float((T.Color >> 8) & 0xFF), float((T.Color >> 16) & 0xFF),
                            T.Weight * 255.0f);
      }
      if (!all) continue;
      const size_t p00 = at(i, j), p10 = at(i + 1, j), p01 = at(i, j + 1), p11 = at(i + 1, j + 1);
      // The cell is split along the diagonal from p10 to p01. The corner colours must follow the
      // order of the points passed to each RasterizeTriangle call, which is why the second half
      // lists 2, 1, 3.
      r.cornerColor[0] = color[0];
      r.cornerColor[1] = color[1];
      r.cornerColor[2] = color[2];
      r.RasterizeTriangle(RingX[p00], RingY[p00], 0, RingX[p10], RingY[p10], 0, RingX[p01], RingY[p01], 0);
      r.cornerColor[0] = color[2];
      r.cornerColor[1] = color[1];
      r.cornerColor[2] = color[3];
      r.RasterizeTriangle(RingX[p01], RingY[p01], 0, RingX[p10], RingY[p10], 0, RingX[p11], RingY[p11], 0);
    }
}

// Leaves colour as the sole target and sets the face's priority. Since one sampler serves many
// faces, this has to run before each face. It does not touch colorRowWords, so a caller can set
// that once for the whole image.
void PrepareRaster(PolyMesh& m, int32_t face, uint32_t* image, RastPN& r) {
  r.width = m.RenderTexW;
  r.height = m.RenderTexH;
  r.colorTarget = image;
  r.positionTarget = nullptr;
  r.normalTarget = nullptr;
  r.scalarTarget = nullptr;
  r.normalColorTarget = nullptr;
  r.greyTarget = nullptr;
  float p = m.ExportCoefOf(face);
  r.priority = ClampNonNegative(p);
}

bool Drawable(const FaceRecord& rec) { return rec.Samples && rec.GridW > 0 && rec.GridH > 0; }
}  // namespace

// Draws a single face into an image that may already hold others. Pass the same r for all faces of
// one image, because a fresh sampler knows nothing of the priorities drawn before. An invalid face
// number or a null image draws nothing.
void RasterFaceLayerColor(PolyMesh& m, int32_t face, uint32_t* image, int32_t layerId, RastPN& r, bool sourceUV) {
  if (face < 0 || face >= m.FaceRecords.GetAmount() || !image) return;
  PrepareRaster(m, face, image, r);
  if (!Drawable(m.FaceRecords[face])) return;
  float s[4], t[4];
  if (!FacePatch(m, face, sourceUV, s, t)) return;
  DrawFace(m, face, layerId, r, s, t);
}

// The caller owns the returned array and frees it with delete[]; null means that the model has no
// texture size. Pixels no face covers stay 0, which reads as no weight.
uint32_t* RenderLayerColor(PolyMesh& model, int32_t layerId, bool sourceUV) {
  const int32_t W = model.RenderTexW, H = model.RenderTexH;
  if (W <= 0 || H <= 0) return nullptr;
  auto* image = new uint32_t[size_t(W) * size_t(H)]();
  // Comes before the caption, which finds the layer's name by its id.
  model.FindOrAddLayer(layerId);
  const std::string caption = ProgressCaption(model, layerId, "SAVCOLOR_PROGRESS");
  const int32_t F = model.FaceRecords.GetAmount();
  PolyMesh::FaceCornerLists lists;
  model.GatherFaceCorners(lists, F);
  RastPN r;
  for (int32_t f = 0; f < F; ++f) {
    PrepareRaster(model, f, image, r);
    float s[4], t[4];
    if (Drawable(model.FaceRecords[f]) && FacePatch(model, lists.Of(f), lists.Count(f), sourceUV, s, t))
      DrawFace(model, f, layerId, r, s, t);
    // Reports at faces 2047, 6143 and so on, once per 4096 faces; a model of fewer than 2048 faces
    // reports nothing.
    if ((f & 4095) == 2047) ShowProgress(f, F, caption.c_str());
  }
  return image;
}

namespace {
// Writes the layer's texels from `image` (W x H, checked by the caller). `changed` (face) is called for
// every face that took at least one texel.
template <class Changed>
void SampleIntoLayer(PolyMesh& m, int32_t layerId, bool sourceUV, const uint32_t* image, const uint32_t* oldImage,
                     Changed&& changed) {
  const int32_t W = m.RenderTexW, H = m.RenderTexH;
  TexImage view;
  // The view borrows the caller's pixels and is detached again at the end. The cast is for the
  // view's type; the pixels are only read here.
  view.Pixels = const_cast<uint32_t*>(image);
  view.Width = W;
  view.Height = H;
  const std::string caption = ProgressCaption(m, layerId, "LOADCOLOR_PROGRESS");
  const int32_t F = m.FaceRecords.GetAmount();
  PolyMesh::FaceCornerLists lists;
  m.GatherFaceCorners(lists, F);
  // Texel centres lie half a texel in, at (x + 0.5) / W, so this shift comes off before the texel
  // number is taken.
  const double halfW = 0.5 / W, halfH = 0.5 / H;
  for (int32_t f = 0; f < F; ++f) {
    if ((f & 4095) == 2047) ShowProgress(f, F, caption.c_str());
    float s[4], t[4];
    if (!Drawable(m.FaceRecords[f]) || !FacePatch(m, lists.Of(f), lists.Count(f), sourceUV, s, t)) continue;
    // The record is made at the first texel taken: a face the picture leaves alone keeps what it has.
    FaceLayerRef* L = m.GetFaceLayerData(f, layerId, false);
    const FaceRecord& rec = m.FaceRecords[f];
    const int32_t w = rec.GridW, h = rec.GridH;
    bool took = false;
    for (int32_t j = 0; j < h; ++j)
      for (int32_t i = 0; i < w; ++i) {
        const float u = (float(i) + 0.5f) / float(w), v = (float(j) + 0.5f) / float(h), uv = u * v;
        const float ps = s[0] + (s[1] - s[0]) * u + (s[3] - s[0]) * v + (s[0] - s[1] + s[2] - s[3]) * uv;
        // The vertical coordinate is turned over for reading: t = 0.25 is looked up at 0.75, and t
        // = 0 falls in the last row.
        const float pt = 1.0f - (t[0] + (t[1] - t[0]) * u + (t[3] - t[0]) * v + (t[0] - t[1] + t[2] - t[3]) * uv);
        const double a = ps - halfW, b = pt - halfH;
        // Dropping the whole part repeats the image outside 0..1. With W = 4 and ps = 1.3, a is
        // 1.175, its fraction 0.175, and 4 * 0.175 = 0.7 gives column 0.
        const int32_t x = FloorNear(W * (a - FloorNear(a))), y = FloorNear(H * (b - FloorNear(b)));
        // FloorNear's tolerance can put a result just outside the image, for example at -1; such a
        // texel keeps its value.
        if (x < 0 || x >= W || y < 0 || y >= H) continue;
        const size_t k = size_t(y) * size_t(W) + size_t(x);
        // A pixel equal to the old image leaves its texel alone, so areas nobody edited are not
        // softened by being sampled again. Without an old image every texel is taken.
        if (oldImage && oldImage[k] == image[k]) continue;
        if (!L) L = m.GetFaceLayerData(f, layerId, true);
        if (!L || !L->Texels) continue;
        TakeSample(L->Texels[j * w + i], view.SampleBilinear(ps, pt));
        took = true;
      }
    if (took) changed(f);
    // Also tests a record that was there before and took nothing. It may free the texels L points
    // at, so L must not be used after this.
    if (L) DropIfUncovered(m, f, layerId);
  }
  view.Pixels = nullptr;
}
}  // namespace

// Takes the whole image without comparing when oldImage is null. All faces are refreshed and
// marked afterwards, so no per-face callback is needed.
bool LoadLayerColor(PolyMesh& model, int32_t layerId, bool sourceUV, const uint32_t* image, int32_t width,
                    int32_t height, const uint32_t* oldImage) {
  // The size must match exactly, because the pixels are indexed with the model's width, not with
  // the one passed in.
  if (!image || width != model.RenderTexW || height != model.RenderTexH || width <= 0 || height <= 0) {
    Logger::Warning("A layer image of %d x %d does not fit the model's texture of %d x %d; the layer is unchanged",
                    width, height, model.RenderTexW, model.RenderTexH);
    return false;
  }
  SampleIntoLayer(model, layerId, sourceUV, image, oldImage, [](int32_t) {});
  model.RefreshFacesWithFlags(layerId);
  model.MarkAllFacesDirty();
  return true;
}

bool LoadLayerColorFrom(PolyMesh& model, int32_t layerId, const char* textureFile, bool sourceUV,
                        int32_t oldTextureId) {
  if (!IRS || !textureFile) return false;
  const int id = IRS->GetTextureID(textureFile);
  if (id == -1) return false;
  TexImage fresh;
  fresh.CopyFromTexture(id, false);
  // The pixels are copied by now, so the texture goes at once and no later return has to free it.
  IRS->DeleteTexture(id);
  if (!fresh.Pixels || fresh.Width != model.RenderTexW || fresh.Height != model.RenderTexH) {
    Logger::Warning("The layer texture %s does not fit the model's texture of %d x %d; the layer is unchanged",
                    textureFile, model.RenderTexW, model.RenderTexH);
    return false;
  }
  const uint32_t* old = nullptr;
  int pitch = 0;
  uint8_t* locked = nullptr;
  // An old texture of another size is ignored: its pixels could not be compared place by place, so
  // all texels are read from the new image.
  if (oldTextureId != -1 && IRS->GetTextureWidth(oldTextureId) == model.RenderTexW &&
      IRS->GetTextureHeight(oldTextureId) == model.RenderTexH) {
    locked = static_cast<uint8_t*>(IRS->LockTexture(oldTextureId, &pitch, 0));
  }
  std::vector<uint32_t> oldCopy;
  // A locked row may be longer than the picture, say 4096 bytes for 1000 pixels of 4 bytes. The
  // rows are packed tightly because SampleIntoLayer finds pixels at y * W + x.
  if (locked && pitch >= model.RenderTexW * 4) {
    oldCopy.resize(size_t(model.RenderTexW) * size_t(model.RenderTexH));
    for (int32_t y = 0; y < model.RenderTexH; ++y)
      std::memcpy(&oldCopy[size_t(y) * size_t(model.RenderTexW)], locked + size_t(y) * size_t(pitch),
                  size_t(model.RenderTexW) * 4);
    old = oldCopy.data();
  }
  if (locked) IRS->UnlockTexture(oldTextureId, 0);
  // Only faces that took a texel are composed and marked dirty, which keeps a small edit cheap on
  // a large model.
  SampleIntoLayer(model, layerId, sourceUV, fresh.Pixels, old, [&](int32_t f) {
    model.ComposeFaceLayers(f);
    model.MarkFaceDirty(f);
  });
  return true;
}

// Returns the id of a new texture, which is left to the caller, or -1 on failure. The file is
// written only when a name is given.
int RenderLayerColorTexture(PolyMesh& m, int32_t layerId, const char* fileName, bool sourceUV) {
  const int32_t W = m.RenderTexW, H = m.RenderTexH;
  if (!IRS || W <= 0 || H <= 0) return -1;
  char name[32];
  std::snprintf(name, sizeof name, "TEX%X", unsigned(platform::GetTickCount()));
  const int id = IRS->CreateTexture(name, W, H, 3, 0, 1, false, 0, false);
  if (id == -1) return -1;
  int pitch = 0;
  auto* bits = static_cast<uint8_t*>(IRS->LockTexture(id, &pitch, 0));
  if (!bits) return -1;
  // Cleared row by row because pitch may exceed W * 4. The 0 written here is also the value that
  // FillTextureEdges is given below.
  for (int32_t y = 0; y < H; ++y) std::memset(bits + size_t(y) * size_t(pitch), 0, size_t(W) * 4);
  const std::string caption = ProgressCaption(m, layerId, "SAVCOLOR_PROGRESS");
  RastPN r;
  const int32_t F = m.FaceRecords.GetAmount();
  // The row step in pixels rather than bytes: a pitch of 4096 gives 1024. Without it, rows would
  // be drawn at the wrong offset whenever the pitch is wider than the image.
  r.colorRowWords = pitch / 4;
  for (int32_t f = 0; f < F; ++f) {
    RasterFaceLayerColor(m, f, reinterpret_cast<uint32_t*>(bits), layerId, r, sourceUV);
    if ((f & 4095) == 2047) ShowProgress(f, F, caption.c_str());
  }
  // Runs after the last face, as pixels still empty then are the real gaps, and before the unlock,
  // while bits is still valid.
  FillTextureEdges(reinterpret_cast<uint32_t*>(bits), W, H, pitch, 0, 8, 0);
  IRS->UnlockTexture(id, 0);
  if (fileName && *fileName) IRS->SaveTexture(id, fileName);
  return id;
}
