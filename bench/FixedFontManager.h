// A font manager for benchmarks: every glyph 6 pixels wide and 12 high, nothing drawn, so text layout is
// measured without a device.
#pragma once
#include "math/IFontManager.h"

class FixedFont : public IFontManager {
 public:
  void NotifyControls(int, int, int, int) override {}
  int FindFont(const char*) override { return 0; }
  void Reserved() override {}
  int CreateSystemFont(const char*, int, int, bool, bool) override { return 0; }
  // The id differs from the 0 given elsewhere, but no method here reads it.
  int CreateGridFont(const char*, int, int) override { return 1; }
  int GetTextWidth(int, const char* text, int spacing) override {
    int n = 0;
    while (text[n]) ++n;
    // Spacing is added after the last character too: "abc" with spacing 1 gives 3 * 7 = 21, and
    // empty text gives 0.
    return n * (6 + spacing);
  }
  int GetCharWidth(int, char) override { return 6; }
  int GetCharHeight(int, char) override { return 12; }
  bool DrawString(int, const char*, const Vector3D&, uint32_t, int) override { return true; }
  bool DrawString3D(int, const char*, const Vector3D&, uint32_t, int) override { return true; }
  bool DrawQuad(int, const Vector3D&, const Rct&, float, float, uint32_t) override { return true; }
  bool DrawRect(int, const Vector3D&, const Rct&, uint32_t) override { return true; }
  bool DrawChar(int, const Vector3D&, char, uint32_t) override { return true; }
  void Flush(int) override {}
};
