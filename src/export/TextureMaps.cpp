// The texture map savers of the painted model; see TextureMaps.h.
#include "export/TextureMaps.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine_base/kLog.h"
#include "app_options/AppOptions.h"
#include "app_options/EdgeFill.h"
#include "math/IRenderSystem.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "model/TexelSamplers.h"
#include "platform/win/MessageBox.h"

// Swaps rows from the outside in through one row of scratch memory, so an odd middle row stays
// where it is: with 5 rows, 0 swaps with 4 and 1 with 3. Null pixels, fewer than two rows or a
// stride below 4 leave the image untouched.
void FlipImageRows(void* pixels, int rows, int stride) {
  if (!pixels || rows <= 1 || stride < 4) return;
  // A stride of 10 moves 8 bytes per row; rows are still located by the full stride, so the last 2
  // bytes stay in place.
  const size_t n = size_t(stride) & ~size_t(3);
  std::vector<uint8_t> tmp(n);
  auto* p = static_cast<uint8_t*>(pixels);
  for (int r = 0; r < rows / 2; ++r) {
    uint8_t* a = p + size_t(r) * size_t(stride);
    uint8_t* b = p + size_t(rows - 1 - r) * size_t(stride);
    std::memcpy(tmp.data(), a, n);
    std::memcpy(a, b, n);
    std::memcpy(b, tmp.data(), n);
  }
}

namespace {
enum class MapKind { Color, Specular, Normal };

// Picks a word that no painted texel holds, so that painted texels equal to the empty word survive edge
// growing; answers the empty word itself when none of them collides.
uint32_t ChooseEmptyKey(const uint8_t* bits, int pitch, int width, int height, const uint8_t* written) {
  bool collides = false;
  std::vector<uint32_t> used;
  for (int y = 0; y < height; ++y) {
    // Pixel rows are `pitch` bytes apart and may carry padding, while `written` is packed with
    // `width` entries per row, so the two need separate indexing.
    const auto* row = reinterpret_cast<const uint32_t*>(bits + size_t(y) * size_t(pitch));
    for (int x = 0; x < width; ++x)
      if (written[size_t(y) * size_t(width) + size_t(x)]) {
        if (row[x] == kEmptyTexel) collides = true;
        used.push_back(row[x]);
      }
  }
  if (!collides) return kEmptyTexel;
  std::sort(used.begin(), used.end());
  // The search ends because `used` is finite, and it needs the sort above. If 0x00010203 and
  // 0x00010204 are painted, the key is 0x00010205. It cannot be the empty word, which is in `used`
  // once a collision was found.
  uint32_t key = 0x00010203u;
  while (std::binary_search(used.begin(), used.end(), key)) ++key;
  return key;
}

// With a mask, texels marked as written keep their word even when it equals `from`; with null,
// every match is replaced.
void ReplaceWord(uint8_t* bits, int pitch, int width, int height, uint32_t from, uint32_t to,
                 const uint8_t* onlyUnwritten) {
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(bits + size_t(y) * size_t(pitch));
    for (int x = 0; x < width; ++x)
      if (row[x] == from && (!onlyUnwritten || !onlyUnwritten[size_t(y) * size_t(width) + size_t(x)]))
        row[x] = to;
  }
}

bool SaveMap(PolyMesh& m, const char* path, MapKind kind, bool tangentSpace, bool sourceUV) {
  ModelHost& host = GetModelHost();
  const bool keep = !path || !*path;
  const int W = m.RenderTexW, H = m.RenderTexH;
  if (!IRS || W <= 0 || H <= 0) {
    Logger::Warning("Texture map %s not made: no render system or no texture size", keep ? "" : path);
    return false;
  }
  // A call with an empty path leaves its texture under this same name, so it is removed before a
  // new one is created.
  if (int old = IRS->GetTextureID(kTempMapTexture); old >= 0) IRS->DeleteTexture(old);
  const int id = IRS->CreateTexture(kTempMapTexture, W, H, 3, 0, 1, false, 0, false);
  if (id < 0) {
    platform::MessageBox(host.GetLocalText("NoMemToSaveTexture"), host.GetLocalText("TextureSaveError"),
                         MB_OK | MB_ICONERROR);
    return false;
  }
  int pitch = 0;
  auto* bits = static_cast<uint8_t*>(IRS->LockTexture(id, &pitch, 0));
  // Each row must hold W words of 4 bytes, so a width of 1024 needs a pitch of at least 4096; a
  // smaller one would let writes run into the next row.
  if (!bits || pitch < W * 4) {
    if (bits) IRS->UnlockTexture(id, 0);
    IRS->DeleteTexture(id);
    Logger::Warning("Texture map %s not made: the texture could not be locked", keep ? "" : path);
    return false;
  }
  // Setting each byte to 0x80 makes every word equal `kEmptyTexel`, row padding included.
  std::memset(bits, 0x80, size_t(H) * size_t(pitch));
  bool ok = true;
  {
    RastPN r;
    // Row length in 32-bit words, taken from the pitch rather than W so that padded rows line up.
    r.colorRowWords = pitch / 4;
    r.trackWritten = true;
    r.greenSign = AppOptions::NMAP_EXPORT_TYPE == 0 ? -1.0f : 1.0f;
    uint32_t* target = reinterpret_cast<uint32_t*>(bits);
    if (kind == MapKind::Color) r.colorTarget = target;
    if (kind == MapKind::Specular) r.greyTarget = target;
    if (kind == MapKind::Normal) r.normalColorTarget = target;
    const int32_t F = m.FaceRecords.GetAmount();
    for (int32_t f = 0; f < F; ++f) {
      if (!(sourceUV && m.FaceRecords[f].Material != m.CurrentMaterial))
        m.RasterizeFaceTexels(f, nullptr, nullptr, r, sourceUV, kind == MapKind::Normal && tangentSpace);
      if (f % 2048 == 2047) ShowProgress(f, F, host.GetLocalText("SAVING_DIFFUSE_TEXTURE"));
    }
    uint32_t key = kEmptyTexel;
    if (r.writtenMask) {
      key = ChooseEmptyKey(bits, pitch, W, H, r.writtenMask);
      // A painted mid-grey of 0x80808080 would look like a hole to the edge filling. Only the
      // unpainted texels move to the key, which then stands for empty.
      if (key != kEmptyTexel) ReplaceWord(bits, pitch, W, H, kEmptyTexel, key, r.writtenMask);
    }
    FillTextureEdges(reinterpret_cast<uint32_t*>(bits), W, H, pitch, key, keep ? 1 : 64, 0);
    // Texels the growing did not reach still hold the key and go back to the usual empty word. No
    // mask is needed, since the key was chosen to match no painted texel.
    if (key != kEmptyTexel) ReplaceWord(bits, pitch, W, H, key, kEmptyTexel, nullptr);
  }
  IRS->UnlockTexture(id, 0);
  if (!keep) {
    ok = IRS->SaveTexture(id, path);
    IRS->DeleteTexture(id);
    if (!ok) Logger::Warning("Texture map %s could not be written", path);
  }
  return ok;
}
}  // namespace

bool SaveColorTexture(PolyMesh& model, const char* path, bool sourceUV) {
  return SaveMap(model, path, MapKind::Color, false, sourceUV);
}

bool SaveSpecularTexture(PolyMesh& model, const char* path, bool sourceUV) {
  return SaveMap(model, path, MapKind::Specular, false, sourceUV);
}

bool SaveNormalTexture(PolyMesh& model, const char* path, bool tangentSpace, bool sourceUV) {
  return SaveMap(model, path, MapKind::Normal, tangentSpace, sourceUV);
}

// Null skips a map, but an empty string counts as given and leaves its map in the shared temporary
// texture, where a following specular map replaces the colour map.
void SaveTextures(PolyMesh& model, const char* colorPath, const char* specularPath, bool sourceUV) {
  const char* text = GetModelHost().GetLocalText("SAVING_TEXTURES_PROGRESS");
  ShowProgress(0, 4, text);
  if (colorPath) SaveColorTexture(model, colorPath, sourceUV);
  if (specularPath) SaveSpecularTexture(model, specularPath, sourceUV);
  ShowProgress(4, 4, text);
}
