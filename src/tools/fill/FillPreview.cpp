// The fill tool's preview ball (see FillPreview.h).
#include "tools/fill/FillPreview.h"

#include "ClassEngine/DString.h"
#include "ClassEngine/XmlNode.h"
#include "app_services/TexImage.h"
#include "pens/PenLists.h"
#include "tool_framework/PenTexels.h"
#include "tool_framework/PenState.h"
#include "tools/fill/FillModulator.h"
#include "tools/fill/FillPreviewImage.h"
#include "tools/fill/FillSettings.h"
#include "tools/fill/FillTool.h"

namespace {

// Hash of the last picture that UpdateFillPreview asked for. A direct call of RecomputeFillPreview
// leaves it as it was.
int32_t g_hash = 0;
constexpr int kSize = 128;
constexpr float kPatchScale = 40.0f;
constexpr int kDepthChannel = 0, kColorChannel = 1, kSpecularChannel = 3;

// Wrapping 32-bit sum.
int32_t Add(int32_t h, int64_t v) { return int32_t(uint32_t(h) + uint32_t(uint64_t(v))); }

}  // namespace

// Folds the tool's saved XML text, the switches and both pen colours into one wrapping sum, so a
// new setting takes part as soon as the tool saves it.
int32_t FillPreviewHash() {
  XmlNode node;
  FillTool::Instance.Save(&node, &FillTool::Instance, nullptr);
  DString text;
  node.Write(text, 0);
  int32_t h = 0;
  // The index as factor makes the order of characters count: "ab" adds (97 + 2) * 0 and (98 + 2) *
  // 1, which is 100. The 64-bit product cannot overflow before Add wraps it.
  for (int32_t i = 0; i < text.len; ++i) h = Add(h, int64_t(int8_t(text.buf[i]) + 2) * i);
  for (int k = 0; k < 4; ++k) h = Add(h, int64_t((PenChannels[k] ? 1 : 0) + 3) * 12348);
  h = Add(h, int64_t(UsePenColor ? 1 : 0) * 1239087);
  // The colours in single precision, as the change detector they are (colour components x blue, z red).
  float f = float(h) + PrimaryColor.z * 255.0f + PrimaryColor.y * 255.0f * 256.0f +
            PrimaryColor.x * 255.0f * 256.0f * 256.0f;
  // The sum can leave the 32-bit range, where a direct conversion to int32_t would be undefined,
  // so it goes through 64 bits first.
  h = int32_t(int64_t(f));
  // These factors differ from the primary colour's, so exchanging two different colours normally
  // changes the hash.
  f = float(h) + SecondaryColor.z * 252.0f + SecondaryColor.y * 257.0f * 256.0f +
      SecondaryColor.x * 253.0f * 256.0f * 256.0f;
  return int32_t(int64_t(f));
}

int32_t StoredFillPreviewHash() { return g_hash; }

void RecomputeFillPreview() {
  FillPreviewImage& image = TheFillPreviewImage();
  image.Build(kSize, kSize);
  // Build leaves no cells for an empty size.
  if (!image.Cells) return;
  image.Scale = kPatchScale;
  // A larger Scale gives a smaller factor: Scale 2 gives 0.01. The former FillMatrix is not
  // restored afterwards.
  const float s = (1.0f / Scale) * 0.02f;
  FillMatrix = Matrix3D(s, 0, 0, 0, s, 0, 0, 0, s * Anisotropy);
  const bool colorOn = PenChannels[kColorChannel];
  const bool depthOn = PenChannels[kDepthChannel];
  GlobalModificator* modulator = ActiveGlobalModificator;
  for (int i = 0; i < image.Width * image.Height; ++i) {
    FillPreviewImage::Cell& cell = image.Cells[i];
    const Vector3D& p = cell.Position;
    const Vector3D& n = cell.Normal;
    const Vector4D base(128, 128, 128, 0);
    Vector4D paint(220, 220, 220, PenChannels[kSpecularChannel] ? PenSpecular * 255.0f : 0.0f);
    float opacity = 1.0f, specularOpacity = 1.0f;
    // Before modulation a positive PenDepth moves the cell against its Normal.
    float depth = PenDepth * -7.0f;
    if (UsePenColor && colorOn) {
      Vector4D c = PrimaryColor;
      if (LinesMode && UseColorGradient && !FillWithFreeze) {
        // The blend runs along the rows: z = -1.05 gives t = 1, all primary, and z = 1.05 gives t
        // = 0, all secondary. The outermost rows go slightly past both ends.
        const float t = 0.5f - p.z / 2.1f;
        c = Vector4D(PrimaryColor.x * t + SecondaryColor.x * (1 - t), PrimaryColor.y * t + SecondaryColor.y * (1 - t),
                     PrimaryColor.z * t + SecondaryColor.z * (1 - t), 0);
      }
      paint.x = c.x * 255.0f;
      paint.y = c.y * 255.0f;
      paint.z = c.z * 255.0f;
    }
    const Vector3D q = p * kPatchScale;
    if (modulator) {
      // Evaluate comes first for each cell; the Modulate calls below take no position of their
      // own.
      modulator->Evaluate(q, &n);
      if (!FillWithFreeze) {
        if (depthOn) modulator->ModulateDepth(&depth);
        if (colorOn) {
          Vector4D rgb(paint.x, paint.y, paint.z, 0);
          modulator->ModulateColor(&rgb, &opacity);
          paint.x = rgb.x;
          paint.y = rgb.y;
          paint.z = rgb.z;
        }
        modulator->ModulateSpecular(&paint.w, &specularOpacity);
      } else {
        float f = 0.0f;
        modulator->ModulateFreeze(&f);
        // In freeze mode the mask is shown as darkening: full freeze leaves 0.34 of the colour
        // and, through the square below, about 0.12 of the specular value.
        f = 1.0f - f * 0.66f;
        paint.x *= f;
        paint.y *= f;
        paint.z *= f;
        paint.w *= f * f;
      }
    }
    const Vector4D colour(base.x * (1 - opacity) + paint.x * opacity, base.y * (1 - opacity) + paint.y * opacity,
                          base.z * (1 - opacity) + paint.z * opacity, base.w * (1 - opacity) + paint.w * opacity);
    cell.Color = Vector4DToColor(colour);
    cell.Displaced = q + n * depth;
  }
  // Must wait until the loop is done, because each normal is taken from the displaced positions of
  // the neighbouring cells.
  image.EncodeNormals();
  image.Upload();
}

bool UpdateFillPreview() {
  const int32_t h = FillPreviewHash();
  // An unchanged hash costs only the hashing; the cells and textures stay as they are.
  if (h == g_hash) return false;
  g_hash = h;
  RecomputeFillPreview();
  return true;
}

void InstallFillPreview() {
  RefreshFillPreview = [] { UpdateFillPreview(); };
}
