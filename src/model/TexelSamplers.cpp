// The texel samplers; see TexelSamplers.h.
#include "model/TexelSamplers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app_services/TexImage.h"

float ClampNonNegative(float& value) {
  // Infinity takes this branch; the negated test of the second also catches NaN, for which value >
  // 0 is false.
  if (value > 0 && double(value) > 1e30)
    value = 1e30f;
  else if (!(value > 0))
    value = 0;
  return value;
}

namespace {
uint32_t PackClamped(const Vector4D& c0, const Vector4D& c1, const Vector4D& c2, float s, float t) {
  auto one = [&](float a, float b, float c) {
    float v = a + (b - a) * s + (c - a) * t;
    if (!(v > 0)) v = 0;
    if (v > 255) v = 255;
    return v;
  };
  return Vector4DToColor(Vector4D(one(c0.x, c1.x, c2.x), one(c0.y, c1.y, c2.y), one(c0.z, c1.z, c2.z),
                                  one(c0.w, c1.w, c2.w)));
}
}  // namespace

RastPN::RastPN() = default;

RastPN::~RastPN() {
  std::free(priorityBuffer);
  std::free(writtenMask);
}

void RastPN::PutTexel(int x, int y, float, float s, float t) {
  if (width <= 0 || height <= 0) return;
  const size_t n = size_t(width) * size_t(height);
  // Made once for the width and height of that moment, so the size must not grow afterwards. It
  // starts at 0, so a negative priority loses even on an untouched texel.
  if (!priorityBuffer) {
    priorityBuffer = static_cast<float*>(std::calloc(n, sizeof(float)));
    if (!priorityBuffer) return;
  }
  // The remainder keeps the sign: x = -1 at width 4 stays -1, and adding the width makes it 3.
  x %= width;
  if (x < 0) x += width;
  y %= height;
  if (y < 0) y += height;
  const size_t k = size_t(x) + size_t(y) * size_t(width);
  // Below the stored priority (or NaN on either side): an earlier face keeps the texel.
  if (!(priority >= priorityBuffer[k])) return;
  priorityBuffer[k] = priority;
  if (positionTarget)
    positionTarget[k] = cornerPos[0] + (cornerPos[1] - cornerPos[0]) * s + (cornerPos[2] - cornerPos[0]) * t;
  if (normalTarget)
    normalTarget[k] =
        cornerNormal[0] + (cornerNormal[1] - cornerNormal[0]) * s + (cornerNormal[2] - cornerNormal[0]) * t;
  if (scalarTarget)
    scalarTarget[k] = cornerScalar[0] + (cornerScalar[1] - cornerScalar[0]) * s + (cornerScalar[2] - cornerScalar[0]) * t;
  if (colorTarget || normalColorTarget || greyTarget) {
    const size_t row = size_t(height - 1 - y);
    // Colour rows can be longer than width, so this index may differ from the one writtenMask uses
    // below.
    const size_t m = size_t(x) + row * size_t(colorRowWords > 0 ? colorRowWords : width);
    const uint32_t word = PackClamped(cornerColor[0], cornerColor[1], cornerColor[2], s, t);
    if (colorTarget) colorTarget[m] = word;
    if (normalColorTarget) normalColorTarget[m] = word;
    if (greyTarget) greyTarget[m] = word;
    if (trackWritten) {
      if (!writtenMask) writtenMask = static_cast<uint8_t*>(std::calloc(n, 1));
      if (writtenMask) writtenMask[size_t(x) + row * size_t(width)] = 1;
    }
  }
}

void RastZ::PutTexel(int x, int y, float depth, float s, float t) {
  // Texels outside the image are dropped here, not wrapped as in RastPN.
  if (!colorTarget || !depthBuffer || x < 0 || y < 0 || x >= width || y >= height) return;
  const size_t m = size_t(x) + size_t(height - 1 - y) * size_t(width);
  // A texel behind by less than the tolerance still overwrites: over 0.5, a depth of 0.500005 is
  // drawn and stored.
  if (depthBuffer[m] + 0.00001f < depth) return;
  depthBuffer[m] = depth;
  colorTarget[m] = PackClamped(cornerColor[0], cornerColor[1], cornerColor[2], s, t);
}

namespace {
Vector3D ProjectPoint(const Matrix4D& view, int width, int height, float x, float y, float z) {
  Vector4D p(x, y, z, 1.0f);
  p.mul(view);
  // A w of 0 skips the divide. The mapping then takes -1..1 to 0..width, so x = 0 at width 640
  // lands on 320.
  if (p.w != 0) p /= p.w;
  return Vector3D((p.x + 1) * float(width) / 2, (p.y + 1) * float(height) / 2, p.z);
}
}  // namespace

Vector3D RastZ::Project(float x, float y, float z) const { return ProjectPoint(viewMatrix, width, height, x, y, z); }

void RastP::PutTexel(int x, int y, float depth, float s, float t) {
  if (!valueTarget || !depthBuffer || x < 0 || y < 0 || x >= width || y >= height) return;
  const size_t m = size_t(x) + size_t(height - 1 - y) * size_t(width);
  if (depthBuffer[m] + 0.00001f < depth) return;
  depthBuffer[m] = depth;
  // Corner values are picked whole, never blended: s = 0.6 takes corner 1, while s = 0.4, t = 0.4
  // falls through to corner 0.
  valueTarget[m] = s > 0.5f ? cornerValue[1] : (t > 0.5f ? cornerValue[2] : cornerValue[0]);
}

Vector3D RastP::Project(float x, float y, float z) const { return ProjectPoint(viewMatrix, width, height, x, y, z); }
