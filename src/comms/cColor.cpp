/*
 * Packs float colours into 32-bit words and hex text, and adjusts them around their luma or
 * mid-grey; alpha passes through the adjustments unscaled.
 */
#include "comms/cColor.h"

#include "comms/cStr.h"

namespace comms {

namespace {

constexpr float kLumaR = 0.2125f, kLumaG = 0.7154f, kLumaB = 0.0721f;

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

}  // namespace

uint32_t cColorChannelToByte(float channel) {
  if (channel >= 1) return 255;
  // The negated test also catches NaN, whose conversion to an integer below would be undefined.
  if (!(channel > 0)) return 0;
  // Adding 0.5 before truncation rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
  return static_cast<uint32_t>(channel * 255 + 0.5f);
}

uint32_t cColor::ToArgb() const {
  return cColorChannelToByte(a) << 24 | cColorChannelToByte(r) << 16 | cColorChannelToByte(g) << 8 |
         cColorChannelToByte(b);
}

uint32_t cColor::ToAbgr() const {
  return cColorChannelToByte(a) << 24 | cColorChannelToByte(b) << 16 | cColorChannelToByte(g) << 8 |
         cColorChannelToByte(r);
}

cStr cColor::ToHex() const {
  static const char kDigits[] = "0123456789abcdef";
  const uint32_t rgb = ToArgb() & 0xFFFFFF;
  char text[8];
  text[0] = '#';
  // Red's high digit comes first, at shift 20; i = 5 reaches shift 0, blue's low digit.
  for (int i = 0; i < 6; ++i) text[1 + i] = kDigits[(rgb >> (20 - 4 * i)) & 15];
  text[7] = 0;
  return cStr(text);
}

cColor cColor::ToGray() const {
  const float y = kLumaR * r + kLumaG * g + kLumaB * b;
  return {y, y, y, a};
}

cColor cColor::Saturation(float f) const {
  const float y = kLumaR * r + kLumaG * g + kLumaB * b;
  // Factors above 1 can push channels outside 0..1; nothing is clamped here.
  return {y + (r - y) * f, y + (g - y) * f, y + (b - y) * f, a};
}

cColor cColor::Contrast(float f) const {
  return {0.5f + (r - 0.5f) * f, 0.5f + (g - 0.5f) * f, 0.5f + (b - 0.5f) * f, a};
}

cColor cColor::Clamp() const { return {Clamp01(r), Clamp01(g), Clamp01(b), Clamp01(a)}; }

}  // namespace comms
