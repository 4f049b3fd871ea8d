#include "app_services/ShellFunctions.h"

#include <cmath>

#include "math/IRenderSystem.h"
#include "platform/win/Cursor.h"
#include "platform/win/Dialog.h"
#include "platform/win/File.h"
#include "platform/win/Window.h"

bool GetCursorClientPos(POINT* point) {
  bool ok = platform::GetCursorPos(point);
  platform::ScreenToClient(IRS ? IRS->GetHWND() : nullptr, point);
  return ok;
}

bool SetCursorClientPos(int x, int y) {
  POINT p;
  p.x = x;
  p.y = y;
  platform::ClientToScreen(IRS ? IRS->GetHWND() : nullptr, &p);
  return platform::WarpCursorPos(p.x, p.y);
}

// Drives are not volumes here: the free space is that of the file system holding the path itself (a drive
// prefix is dropped by the path helper, so "D:\" asks for the root's), as the caller may use it, in 64 bits.
// A path that does not exist answers 0, as does a failed reading.
uint64_t GetFreeDiskSpace(const char* path) {
  if (!path) return 0;
  return platform::GetDiskFreeBytes(path);
}

int SolveCubic(float* roots, float a, float b, float c) {
  const float q = (a * a - 3.0f * b) / 9.0f;
  const float r = (a * (2.0f * a * a - 9.0f * b) + 27.0f * c) / 54.0f;
  const float r2 = r * r, q3 = q * q * q;
  const float third = a / 3.0f;
  if (r2 < q3) {
    const float t = r / std::sqrt(q3);
    // The arc cosine through the arc tangent: t = 0 gives an infinite quotient and so pi/2.
    float theta = std::atan2(std::sqrt((1.0f - t * t) / (t * t)), 1.0f);
    if (t < 0) theta = 3.14159265f - theta;
    const float m = -2.0f * std::sqrt(q);
    const float pi2 = 2.0f * 3.14159265f;
    roots[0] = m * std::cos(theta / 3.0f) - third;
    roots[1] = m * std::cos((theta + pi2) / 3.0f) - third;
    roots[2] = m * std::cos((theta - pi2) / 3.0f) - third;
    return 3;
  }
  float big = std::pow(std::fabs(r) + std::sqrt(r2 - q3), 1.0f / 3.0f);
  if (r > 0) big = -big;
  const float small = big == 0.0f ? 0.0f : q / big;
  roots[0] = big + small - third;
  return 1;
}

uint32_t MixColors(uint32_t c1, uint32_t c2, int w1, int w2) {
  w1 = w1 < 0 ? 0 : w1 > 255 ? 255 : w1;
  w2 = w2 < 0 ? 0 : w2 > 255 ? 255 : w2;
  const uint32_t h = uint32_t(w1 + w2) / 2;
  uint32_t result = 0;
  for (int s = 0; s < 32; s += 8) {
    uint32_t v = (((c1 >> s) & 0xFF) * uint32_t(w1) + h + ((c2 >> s) & 0xFF) * uint32_t(w2)) >> 8;
    result |= (v > 255 ? 255 : v) << s;
  }
  return result;
}

uint32_t ScaleColorChannels(uint32_t c, float k0, float k1, float k2, float k3, float s, float sA) {
  const float k[4] = {k0 * s, k1 * s, k2 * s, k3 * sA};
  uint32_t result = 0;
  for (int i = 0; i < 4; ++i) {
    float v = k[i] * float((c >> (8 * i)) & 0xFF);
    v = v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v;
    result |= uint32_t(v) << (8 * i);
  }
  return result;
}
