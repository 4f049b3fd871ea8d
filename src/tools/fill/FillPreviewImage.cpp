// The fill preview's patch (see FillPreviewImage.h).
#include "tools/fill/FillPreviewImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app_services/TexImage.h"
#include "math/IRenderSystem.h"
#include "layers/ColorOperations.h"
#include "math/Vector4D.h"

namespace {
// 32-bit colour textures that the system locks and writes itself.
constexpr int kTextureFormat = 3;
constexpr int kTextureUsage = 3;
constexpr int kSmoothingPasses = 4;

// True for cells that lack a neighbour on some side. The normal loops read i - 1, i + 1, i - w and
// i + w, so they must skip these cells.
bool OnBorder(int i, int w, int h) {
  const int row = i / w, column = i % w;
  return row == 0 || column == 0 || row == h - 1 || column == w - 1;
}
}  // namespace

// Can be called repeatedly: the pointer, the texture ids and the size all return to their empty
// values. The zero size also keeps the next Build from taking its early return.
void FillPreviewImage::Free() {
  delete[] Cells;
  Cells = nullptr;
  if (IRS) {
    if (ColorTexture != -1) IRS->DeleteTexture(ColorTexture);
    if (NormalTexture != -1) IRS->DeleteTexture(NormalTexture);
  }
  ColorTexture = NormalTexture = -1;
  Width = Height = 0;
}

void FillPreviewImage::Build(int w, int h) {
  if (w == Width && h == Height) return;
  Free();
  if (w <= 0 || h <= 0) return;
  Width = w;
  Height = h;
  Cells = new Cell[size_t(w) * size_t(h)];
  if (IRS) {
    char name[64];
    std::snprintf(name, sizeof name, "filtmc%dx%d", w, h);
    ColorTexture = IRS->CreateTexture(name, w, h, kTextureFormat, 0, kTextureUsage, false, 0, false);
    std::snprintf(name, sizeof name, "filtmn%dx%d", w, h);
    NormalTexture = IRS->CreateTexture(name, w, h, kTextureFormat, 0, kTextureUsage, false, 0, false);
  }
  // For 128 x 128 the radius is 57.6 cells, which leaves a flat margin around the dome.
  const float r = float(std::min(w, h)) * 0.45f;
  for (int j = 0; j < h; ++j)
    for (int k = 0; k < w; ++k) {
      const float t = float(k - w / 2) / r, u = float(j - h / 2) / r;
      const float d = t * t + u * u;
      // Cells outside the unit circle lie at height 0; the test also keeps the square root's
      // argument positive.
      const float height = d < 1.0f ? std::sqrt(1.0f - d) : 0.0f;
      At(j, k).Position = Vector3D(t, height, u);
    }
  // Each pass weighs a cell 4/8 and its four neighbours 1/8 each. It works in place, so the left
  // and upper neighbours already hold this pass's values. Border cells keep their positions.
  for (int pass = 0; pass < kSmoothingPasses; ++pass)
    for (int j = 1; j < h - 1; ++j)
      for (int k = 1; k < w - 1; ++k) {
        const int i = j * w + k;
        Vector3D p = Cells[i - 1].Position + Cells[i + 1].Position + Cells[i - w].Position +
                     Cells[i + w].Position + Cells[i].Position * 4.0f;
        Cells[i].Position = p * 0.125f;
      }
  for (int i = 0; i < w * h; ++i) {
    // The byte rises steeply at the rim and is full from a height of 1/30: height 0.02 gives 153.
    // It is taken from the smoothed heights, so it has to follow the passes.
    const float v = Cells[i].Position.y * 255.0f * 30.0f;
    Cells[i].HeightByte = v < 255.0f ? uint8_t(int(v)) : uint8_t(255);
  }
  ComputeNormals();
}

void FillPreviewImage::ComputeNormals() {
  const int w = Width, h = Height;
  for (int i = 0; i < w * h; ++i) {
    if (OnBorder(i, w, h)) {
      Cells[i].Normal = Vector3D(0, 1, 0);
      continue;
    }
    Vector3D n;
    n.cross(Cells[i + 1].Position - Cells[i - 1].Position, Cells[i + w].Position - Cells[i - w].Position);
    n.normalize();
    Cells[i].Normal = n;
  }
}

void FillPreviewImage::EncodeNormals() {
  const int w = Width, h = Height;
  for (int i = 0; i < w * h; ++i) {
    Vector3D n(0, 1, 0);
    if (!OnBorder(i, w, h)) {
      // The operands are in the opposite order to ComputeNormals, so the same positions would give
      // a normal of opposite sign here.
      n.cross(Cells[i + w].Displaced - Cells[i - w].Displaced, Cells[i + 1].Displaced - Cells[i - 1].Displaced);
      n.normalize();
    }
    // Maps each component from -1 .. 1 to 1 .. 255, with 128 standing for zero.
    Vector3D c = Vector3D(128, 128, 128) + n * 127.0f;
    ClampVec3To255(c);
    const uint32_t packed = Vector4DToColor(Vector4D(c.x, c.y, c.z, 1.0f));
    // The colour's own high byte is dropped and replaced by the height.
    Cells[i].PackedNormal = (packed & 0x00FFFFFFu) | (uint32_t(Cells[i].HeightByte) << 24);
  }
}

void FillPreviewImage::Upload() {
  if (!IRS || !Cells) return;
  int colorPitch = 0, normalPitch = 0;
  auto* colors = static_cast<uint8_t*>(IRS->LockTexture(ColorTexture, &colorPitch, 0));
  // Nothing is locked yet at this point. If only the second lock fails, the copy is skipped but
  // the colour texture is still unlocked below.
  if (!colors) return;
  if (auto* normals = static_cast<uint8_t*>(IRS->LockTexture(NormalTexture, &normalPitch, 0))) {
    // Each texture is written with its own pitch: the two locks need not agree.
    for (int j = 0; j < Height; ++j) {
      // The pitch counts bytes, so the row is found on the byte pointer before the cast to 32-bit
      // pixels.
      auto* colorRow = reinterpret_cast<uint32_t*>(colors + size_t(j) * size_t(colorPitch));
      auto* normalRow = reinterpret_cast<uint32_t*>(normals + size_t(j) * size_t(normalPitch));
      for (int k = 0; k < Width; ++k) {
        colorRow[k] = At(j, k).Color;
        normalRow[k] = At(j, k).PackedNormal;
      }
    }
    IRS->UnlockTexture(NormalTexture, 0);
  }
  IRS->UnlockTexture(ColorTexture, 0);
}

FillPreviewImage& TheFillPreviewImage() {
  static FillPreviewImage image;
  return image;
}
