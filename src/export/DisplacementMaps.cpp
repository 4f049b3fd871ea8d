// Displacement maps; see DisplacementMaps.h.
#include "export/DisplacementMaps.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app_services/TexImage.h"
#include "app_options/EdgeFill.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "export/ExportDriver.h"
#include "imagefiles/TiffImage.h"
#include "model/LayerDisplacements.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "model/TexelSamplers.h"
#include "platform/win/MessageBox.h"
#include "tool_geometry/BezierPatch.h"

namespace {
// Turns signed per-texel distances on a mesh into an image file and reads such images back into
// the current layer. The three savers share one routine, which rasterises its source into a float
// buffer, finds the largest magnitude, encodes the buffer as the file extension asks and returns
// the coefficient. Loading runs the other way: it samples the image across a face's grid and
// stores vectors along the base normal. Patch distances sit in one shared table that must be
// filled before their saver runs, because that saver empties it.
constexpr float kNoValue = FLT_MAX;
// Marks empty texels for the 16-bit edge filling. A real value near -0.943 M encodes to the same
// number, so the key alone does not prove a texel empty.
constexpr uint16_t kEmpty16 = 1872;
// Its three low bytes differ from each other, while a grey texel repeats one byte three times, so
// no stored height can equal this key.
constexpr uint32_t kEmpty8 = 0xFF000080u;

std::string Upper(const char* s) {
  std::string u = s ? s : "";
  // The cast matters: toupper is undefined for negative values, which a plain char can give for
  // non-ASCII bytes.
  for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// The file name's extension, upper case with its dot ("" when it has none). Only the extension picks the
// format: a folder named "maps.tiff" or "x.tif" says nothing about the file inside it.
std::string UpperExtension(const char* path) {
  const std::string p = path ? path : "";
  const size_t dot = p.rfind('.');
  const size_t slash = p.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Upper(p.c_str() + dot);
}

bool IsTiffName(const std::string& ext) { return ext == ".TIF" || ext == ".TIFF"; }

// With source UVs only the faces of the current material take part; otherwise no face is left out.
// Saving and loading share this test, so both touch the same faces.
bool Skipped(PolyMesh& m, int32_t f, bool sourceUV) {
  return sourceUV && m.FaceRecords[f].Material != m.CurrentMaterial;
}

enum class Source { Layer, Sum, Patch };

// Rasterises the patch distances of one face as scalars (as the layer displacement, from another source).
void RasterizePatchFace(PolyMesh& m, int32_t f, float* map, RastPN& r, bool sourceUV);

void ShowInfo(const std::string& text) {
  platform::MessageBox(text.c_str(), GetModelHost().GetLocalText("LAYERDISP_SAVING"), MB_OK | MB_ICONINFORMATION);
}
void ShowError(const std::string& text) {
  platform::MessageBox(text.c_str(), GetModelHost().GetLocalText("LAYERDISP_SAVING"), MB_OK | MB_ICONERROR);
}

// Common path of the savers. Texels stay at kNoValue until a face covers them, so "no surface
// here" remains distinct from "distance zero" up to the encoding. A return of 0 means nothing was
// saved.
float SaveValues(PolyMesh& m, const char* path, bool sourceUV, Source source) {
  ModelHost& host = GetModelHost();
  const int W = m.RenderTexW, H = m.RenderTexH;
  if (!path || !*path || W <= 0 || H <= 0) return 0;
  const size_t N = size_t(W) * size_t(H);
  std::vector<float> values(N, kNoValue);
  const int32_t F = m.FaceRecords.GetAmount();
  const char* progress = host.GetLocalText("SAVDISP_PROGRESS");
  {
    RastPN r;
    if (source == Source::Sum) {
      // Each visible layer is rasterised into its own buffer and then added, so the FLT_MAX marker
      // never enters a sum.
      std::vector<float> layer(N);
      int32_t n = 0;
      const int32_t layers = m.Layers.GetAmount();
      for (int32_t li = 1; li < layers; ++li) {
        OneLayerInfo* info = m.Layers[li];
        if (!info || !info->Visible) continue;
        std::fill(layer.begin(), layer.end(), kNoValue);
        RastPN lr;
        for (int32_t f = 0; f < F; ++f) {
          if (!Skipped(m, f, sourceUV)) m.RasterizeFaceDisplacement(f, layer.data(), info->LayerID, lr, sourceUV);
          if (++n % 4096 == 2047) ShowProgress(n, (layers - 1) * F, progress);
        }
        // The first layer that covers a texel sets it and later ones add to it: 0.5 and then -0.2
        // leave 0.3. A texel no layer covers keeps kNoValue.
        for (size_t i = 0; i < N; ++i)
          if (layer[i] != kNoValue) values[i] = values[i] == kNoValue ? layer[i] : values[i] + layer[i];
      }
    } else {
      for (int32_t f = 0; f < F; ++f) {
        if (!Skipped(m, f, sourceUV)) {
          if (source == Source::Layer)
            m.RasterizeFaceDisplacement(f, values.data(), m.CurrentLayerID, r, sourceUV);
          else
            RasterizePatchFace(m, f, values.data(), r, sourceUV);
        }
        if (f % 4096 == 2047) ShowProgress(f, F, progress);
      }
    }
  }
  // The largest magnitude, not the largest value, is the divisor, so the encoded range is
  // symmetric about neutral and the sign survives.
  float M = 0;
  for (float v : values)
    if (v != kNoValue) M = std::max(M, std::fabs(v));
  const float scale = m.ViewScale != 0 ? m.ViewScale : 1.0f;
  // A flat or wholly empty map has no magnitude to divide by. This choice keeps the divisions
  // below defined and makes the coefficient 1.
  if (!(M > 0)) M = 1.0f / scale;
  // With a ViewScale of 2 and a largest distance of 0.25 the coefficient is 0.5.
  const float coefficient = scale * M;
  const std::string ext = UpperExtension(path);
  const std::string coefText = FormatCoefficientText(host.GetLocalText("EXP_COEF"), coefficient);
  const std::string errorText = std::string(host.GetLocalText("EXP_ERROR")) + "\n" + path;
  if (IsTiffName(ext)) {
    const bool wide = ext == ".TIFF";
    TiffImage tiff;
    if (!tiff.Create(W, H, 1, wide ? 32 : 16)) {
      if (!SuppressDisplacementMessages) ShowError(errorText);
      return 0;
    }
    uint8_t* px = tiff.GetPixels();
    const int rowBytes = tiff.GetRowBytes();
    if (wide) {
      // Both keys have the top bit set, which as a float means a negative number or a NaN. Encoded
      // heights lie between 0 and 1, so none of them can be taken for an empty texel.
      const uint32_t sentinel = source == Source::Sum ? 0xFFFFFFFFu : 0xABCDEFABu;
      for (int y = 0; y < H; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(px + size_t(H - 1 - y) * size_t(rowBytes));
        for (int x = 0; x < W; ++x) {
          const float v = values[size_t(x) + size_t(y) * size_t(W)];
          if (v == kNoValue) {
            row[x] = sentinel;
          } else {
            // Maps -M to 0, zero to 0.5 and M to 1. The bits are copied unchanged because the row
            // is addressed as integers for the key comparison.
            const float e = v / M / 2 + 0.5f;
            std::memcpy(&row[x], &e, 4);
          }
        }
      }
      FillTextureEdges(reinterpret_cast<uint32_t*>(px), W, H, rowBytes, sentinel, 50, 0);
      const float half = 0.5f;
      // Texels the edge filling did not reach still hold the key and become neutral. No row flip
      // is needed, as this pass looks only at the image itself.
      for (int y = 0; y < H; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(px + size_t(y) * size_t(rowBytes));
        for (int x = 0; x < W; ++x)
          if (row[x] == sentinel) std::memcpy(&row[x], &half, 4);
      }
    } else {
      for (int y = 0; y < H; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(px + size_t(H - 1 - y) * size_t(rowBytes));
        for (int x = 0; x < W; ++x) {
          const float v = values[size_t(x) + size_t(y) * size_t(W)];
          // Maps -M to 1, zero to 32768 and M to 65535, so the result fits 16 bits without
          // clamping.
          row[x] = v == kNoValue ? kEmpty16 : uint16_t(int32_t(v * 32767 / M + 32768));
        }
      }
      FillTextureEdges16(reinterpret_cast<uint16_t*>(px), W, H, rowBytes, kEmpty16, 50, 32768);
      // A declined edge growing leaves the key in the empty texels: they become neutral all the same.
      for (int y = 0; y < H; ++y) {
        // This pass flips the row again because it consults the unflipped float buffer. That
        // second test spares a real height that happens to encode to the key.
        auto* row = reinterpret_cast<uint16_t*>(px + size_t(H - 1 - y) * size_t(rowBytes));
        for (int x = 0; x < W; ++x)
          if (row[x] == kEmpty16 && values[size_t(x) + size_t(y) * size_t(W)] == kNoValue) row[x] = 32768;
      }
    }
    if (!tiff.Write(path)) {
      Logger::Warning("Displacement map %s could not be written", path);
      if (!SuppressDisplacementMessages) ShowError(errorText);
      return 0;
    }
    if (!SuppressDisplacementMessages) ShowInfo(coefText);
    return coefficient;
  }
  // 8-bit image through a temporary texture.
  if (!IRS) return 0;
  // A texture left under this name is removed first, so the name refers to the one created next.
  if (int old = IRS->GetTextureID("temp_disp"); old >= 0) IRS->DeleteTexture(old);
  const int id = IRS->CreateTexture("temp_disp", W, H, 3, 0, 3, false, 0, false);
  int pitch = 0;
  auto* bits = id >= 0 ? static_cast<uint8_t*>(IRS->LockTexture(id, &pitch, 0)) : nullptr;
  // Rows are written as four-byte texels; a shorter pitch would make each row run into its
  // neighbour. Whatever was obtained so far, lock or texture, is given back before leaving.
  if (!bits || pitch < W * 4) {
    if (bits) IRS->UnlockTexture(id, 0);
    if (id >= 0) IRS->DeleteTexture(id);
    if (source != Source::Patch || !SuppressDisplacementMessages) ShowError(errorText);
    return 0;
  }
  for (int y = 0; y < H; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(bits + size_t(H - 1 - y) * size_t(pitch));
    for (int x = 0; x < W; ++x) {
      const float v = values[size_t(x) + size_t(y) * size_t(W)];
      if (v == kNoValue) {
        row[x] = kEmpty8;
      } else {
        // Maps -M to 1, zero to 128 and M to 255, the scale the image branch of
        // LoadDisplacementMap undoes.
        const uint32_t b = uint32_t(int32_t(v * 127 / M + 128)) & 0xFF;
        row[x] = 0xFF000000u | b | b << 8 | b << 16;
      }
    }
  }
  FillTextureEdges(reinterpret_cast<uint32_t*>(bits), W, H, pitch, kEmpty8, 3, kEmpty8);
  IRS->UnlockTexture(id, 0);
  const bool saved = IRS->SaveTexture(id, path);
  // The texture goes before the result is examined, so a failed save does not leave it behind.
  IRS->DeleteTexture(id);
  if (!saved) {
    Logger::Warning("Displacement map %s could not be written", path);
    if (!SuppressDisplacementMessages) ShowError(errorText);
    return 0;
  }
  const bool show = source == Source::Layer ? true : source == Source::Sum ? !SuppressDisplacementMessages : false;
  if (show) ShowInfo(coefText);
  return coefficient;
}

// Sampler handed to the rasteriser. Samples are stored row by row: X 2, Y 1 in a grid 4 wide is
// index 6. Faces without measured distances answer 0 and come out flat.
float PatchDistanceOf(void*, const SampleRef& s) {
  const auto& all = PatchDistances();
  if (s.Face < 0 || size_t(s.Face) >= all.size()) return 0.0f;
  const auto& d = all[size_t(s.Face)];
  const size_t i = size_t(s.X + s.Y * s.W);
  return i < d.size() ? d[i] : 0.0f;
}

// The patch distances as corner scalars, with the face's stored priority.
void RasterizePatchFace(PolyMesh& m, int32_t f, float* map, RastPN& r, bool sourceUV) {
  m.RasterizeFaceScalars(f, map, r, sourceUV, &PatchDistanceOf, nullptr, false);
}
}  // namespace

std::vector<std::vector<float>>& PatchDistances() {
  static std::vector<std::vector<float>> distances;
  return distances;
}

std::string FormatCoefficientText(const char* text, float coefficient) {
  std::string t = text ? text : "";
  // Large enough for FLT_MAX, which "%f" prints with 39 digits before the point and 6 after.
  char number[64];
  std::snprintf(number, sizeof number, "%f", double(coefficient));
  // Looks for the first '%' that ends in a floating conversion. In "100% of %f" the first one
  // stops at 'o' and is passed over. Width and precision are dropped with the placeholder: "%.2f
  // mm" with 0.5 gives "0.500000 mm".
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] != '%') continue;
    size_t j = i + 1;
    while (j < t.size() && std::strchr("-+ #0123456789.lL", t[j])) ++j;
    if (j < t.size() && std::strchr("fFgGeE", t[j])) return t.substr(0, i) + number + t.substr(j + 1);
  }
  return t.empty() ? std::string(number) : t + " " + number;
}

float SaveLayerDisplacement(PolyMesh& m, const char* path, bool sourceUV) {
  return SaveValues(m, path, sourceUV, Source::Layer);
}
float SaveDisplacementMap(PolyMesh& m, const char* path, bool sourceUV) {
  return SaveValues(m, path, sourceUV, Source::Sum);
}
// The distances are dropped whether or not the save succeeded. Another save without measuring
// again would find an empty table and write a flat map.
float SavePatchDisplacementMap(PolyMesh& m, const char* path, bool sourceUV) {
  const float c = SaveValues(m, path, sourceUV, Source::Patch);
  PatchDistances().clear();
  return c;
}

void LoadDisplacementMap(PolyMesh& m, const char* path, float scale, bool sourceUV) {
  if (!path || !*path) return;
  // Inverse of the saved coefficient: 0.5 with a ViewScale of 2 gives back the largest distance,
  // 0.25.
  const float k = scale / (m.ViewScale != 0 ? m.ViewScale : 1.0f);
  const int32_t F = m.FaceRecords.GetAmount();
  const char* progress = GetModelHost().GetLocalText("LOADDISP_PROGRESS");
  // d at face parameters: answers false when the map cannot say.
  auto walk = [&](auto&& height) {
    for (int32_t f = 0; f < F; ++f) {
      // Only faces with five entries and existing samples are written; entries 0 to 3 supply the
      // corner UVs.
      if (!Skipped(m, f, sourceUV) && m.CountFaceEntries(f) == 5 && m.FaceRecords[f].Samples) {
        FaceRecord& r = m.FaceRecords[f];
        float cu[4], cv[4];
        for (int q = 0; q < 4; ++q) {
          const int32_t c = m.FaceEntry(f, q);
          const CornerUV uv = m.Corners.UVOf(c, sourceUV);
          cu[q] = uv.U;
          cv[q] = uv.V;
        }
        const int32_t w = r.GridW, h = r.GridH;
        std::vector<float> d(size_t(w) * size_t(h));
        bool displaces = false;
        for (int32_t j = 0; j < h; ++j)
          for (int32_t i = 0; i < w; ++i) {
            // Samples sit at cell centres: in a grid 4 wide the first is at 0.125. The corner UVs
            // are then blended bilinearly, with corner 2 at a = b = 1.
            const float a = (i + 0.5f) / w, b = (j + 0.5f) / h;
            const float u = cu[0] + (cu[1] - cu[0]) * a + (cu[3] - cu[0]) * b + (cu[0] + cu[2] - cu[1] - cu[3]) * a * b;
            const float v = cv[0] + (cv[1] - cv[0]) * a + (cv[3] - cv[0]) * b + (cv[0] + cv[2] - cv[1] - cv[3]) * a * b;
            const float x = height(u, v);
            d[size_t(i + j * w)] = x;
            displaces = displaces || x != 0;
          }
        FaceLayerRef* L = m.GetFaceCurrentLayerData(f, false);
        // A face that has no layer data and would receive only zeros is left without it. Where
        // data exists, zeros are written too and replace the earlier relief.
        if (!L && displaces) L = m.GetFaceCurrentLayerData(f, true);
        if (L && L->Texels)
          for (int32_t i = 0; i < w * h; ++i) SetDisplacementAt(r, *L, i, BaseNormalAt(r, i) * d[size_t(i)]);
      }
      if (f % 1024 == 511) ShowProgress(f, F, progress);
    }
  };
  if (IsTiffName(UpperExtension(path))) {
    TiffImage tiff;
    if (tiff.Read(path) && tiff.GetPixels())
      walk([&](float u, float v) { return (tiff.SampleBilinear(u, 1 - v, 0) - 0.5f) * k * 2; });
    else
      Logger::Warning("Displacement map %s could not be read", path);
  } else {
    TexImage image;
    if (image.Load(path, false) && image.GetWidth() > 0 && image.GetHeight() > 0) {
      const float W = float(image.GetWidth()), H0 = float(image.GetHeight());
      walk([&](float u, float v) {
        const Vector4D c = image.SampleBilinear(u - 0.5f / W, 1 - v - 0.5f / H0);
        // Grey 128 gives 0, 255 gives k and 1 gives -k, matching the 8-bit encoding of the saver.
        return (c.y - 128) * k / 127;
      });
    } else {
      Logger::Warning("Displacement map %s could not be read", path);
    }
  }
  // The touched faces' surfaces moved: their cells, composition and drawing are refreshed.
  m.RefreshFacesWithFlags(m.CurrentLayerID);
}
