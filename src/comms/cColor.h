// cColor: red, green, blue, alpha as floats (nominally 0..1), its packed 32-bit forms and adjustments,
// and the comms runtime's named colours. Packing takes each channel to a byte as 255 at or above 1, 0 at or
// below 0, else trunc(channel·255 + 0.5).
#pragma once
#include <cstdint>

namespace comms {

class cStr;

struct cColor {
  float r = 0, g = 0, b = 0, a = 0;

  constexpr cColor() = default;
  constexpr cColor(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
  constexpr bool operator==(const cColor&) const = default;

  // 0xAARRGGBB (blue in the low byte).
  uint32_t ToArgb() const;
  // 0xAABBGGRR (red in the low byte).
  uint32_t ToAbgr() const;
  // "#rrggbb" in lower case; alpha is left out.
  cStr ToHex() const;
  // Luma Y = 0.2125 r + 0.7154 g + 0.0721 b, as (Y, Y, Y, alpha).
  cColor ToGray() const;
  // Each colour channel moved from the luma by the factor: 0 gives grey, 1 the colour itself.
  cColor Saturation(float f) const;
  // Each colour channel moved from 0.5 by the factor.
  cColor Contrast(float f) const;
  // Every channel limited to 0..1.
  cColor Clamp() const;

  constexpr cColor operator-(const cColor& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
  constexpr cColor operator+(const cColor& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  constexpr cColor operator*(float f) const { return {r * f, g * f, b * f, a * f}; }
  cColor& operator+=(const cColor& o) {
    r += o.r;
    g += o.g;
    b += o.b;
    a += o.a;
    return *this;
  }
  cColor& operator/=(float d) {
    r /= d;
    g /= d;
    b /= d;
    a /= d;
    return *this;
  }
};

constexpr cColor operator*(float f, const cColor& c) { return c * f; }

// One channel as a byte by the packing rule above (a NaN channel counts as 0).
uint32_t cColorChannelToByte(float channel);

inline constexpr cColor cColorZero{0, 0, 0, 0};
inline constexpr cColor cColorBlack{0, 0, 0, 1};
inline constexpr cColor cColorLightGrey{0.75f, 0.75f, 0.75f, 1};
inline constexpr cColor cColorGrey{0.5f, 0.5f, 0.5f, 1};
inline constexpr cColor cColorDarkGrey{0.25f, 0.25f, 0.25f, 1};
inline constexpr cColor cColorWhite{1, 1, 1, 1};
inline constexpr cColor cColorRed{1, 0, 0, 1};
inline constexpr cColor cColorGreen{0, 1, 0, 1};
inline constexpr cColor cColorBlue{0, 0, 1, 1};
inline constexpr cColor cColorCyan{0, 1, 1, 1};
inline constexpr cColor cColorMagenta{1, 0, 1, 1};
inline constexpr cColor cColorYellow{1, 1, 0, 1};
inline constexpr cColor cColorOrange{1, 0.5f, 0, 1};
inline constexpr cColor cColorPink{0.73f, 0.4f, 0.48f, 1};
inline constexpr cColor cColorOlive{0.4f, 0.35f, 0.08f, 1};
inline constexpr cColor cColorPurple{0.6f, 0, 0.6f, 1};

}  // namespace comms
