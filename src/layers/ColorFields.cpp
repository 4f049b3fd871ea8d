#include "layers/ColorFields.h"

#include <algorithm>
#include <cmath>

#include "app_services/MainWindowUtils.h"
#include "app_services/ShellFunctions.h"
#include "app_services/TexImage.h"
#include "math/IRenderSystem.h"
#include "layers/ColorOperations.h"
#include "layers/ColorPicker.h"
#include "math/Triangle2D.h"
#include "math/rsDraw.h"
#include "platform/win/KeyState.h"
#include "simple_widgets/SimpleWidgets.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Picking corners of the mode-0 triangle: white, full hue, black.
constexpr float kAx = 81, kAy = 46, kBx = 221, kBy = 126, kCx = 79, kCy = 204;

float AngleDegrees(float dx, float dy) {
  float a = std::atan2(dy, dx) * 180.0f / kPi;
  if (a < 0) a += 360.0f;
  return a;
}

// Hue of segment i of n: 360 i / n, and 0 for i = n.
float SegmentHue(int i, int n) { return i == n ? 0.0f : 360.0f * float(i) / float(n); }

uint32_t HsvColor(float h, float s, float v) {
  const Vector3D c = HsvToRgb(h, s, v);
  return PackSwatchColor(c.x, c.y, c.z);
}

// Reduces an angle (radians) by multiples of pi/2 into (-pi/4, pi/4].
float ReduceQuarter(float a) {
  const float q = kPi / 2;
  a -= q * std::floor(a / q);  // 0 .. pi/2
  if (a > kPi / 4) a -= q;
  return a;
}

struct FieldResources {
  bool made = false;
  int shader = -1, lt = -1, rb = -1, smooth = -1;
  int textures[4] = {-1, -1, -1, -1};
};

FieldResources& Resources() {
  static FieldResources r;
  if (!r.made && IRS) {
    r.made = true;
    static const char* const kNames[4] = {"Textures\\cp_hsv.dds", "Textures\\cp_hsv2.dds", "Textures\\cp_hsv3.dds",
                                          "Textures\\cp_hsv4.dds"};
    for (int i = 0; i < 4; ++i) r.textures[i] = IRS->GetTextureID(kNames[i]);
    r.shader = IRS->GetShaderID("inrect");
    if (r.shader >= 0) {
      r.lt = IRS->FindShaderParam(r.shader, "LT");
      r.rb = IRS->FindShaderParam(r.shader, "RB");
    }
    r.smooth = IRS->GetShaderID("hud_smooth");
  }
  return r;
}

void Marker(const Rct& sq, float x, float y) {
  float sx, sy;
  PickerToScreen(sq, x, y, sx, sy);
  rsRect(sx, sy, 4, 0xFFFFFFFF);
  rsRect(sx, sy, 2, 0xFF000000);
}

Vector3D P(float x, float y) { return Vector3D(x, y, 0); }

void PickPicture(ColorPickerState* state, BaseWidget* field, int swatch) {
  const int tex = state->ImageTexture;
  if (tex < 0 || !IRS) return;
  const int pw = IRS->GetTextureWidth(tex), ph = IRS->GetTextureHeight(tex);
  if (pw <= 0 || ph <= 0) return;
  const float w = field->Rect.w, h = field->Rect.h;
  const float k = std::min(w / float(pw), (h - 20) / float(ph));
  if (!(k > 0)) return;
  POINT c{0, 0};
  GetCursorClientPos(&c);
  const int mx = int(float(c.x) - field->AbsX), my = int(float(c.y) - field->AbsY);
  const int px = int(float(pw) / 2 + (float(mx) - w / 2) / k);
  const int py = int(float(ph) / 2 + (float(my) - (h - 20) / 2) / k);
  if (px < 0 || px >= pw || py < 0 || py >= ph) return;
  int pitch = 0;
  auto* bits = static_cast<const uint8_t*>(IRS->LockTexture(tex, &pitch, 0));
  if (!bits) return;
  const uint32_t p = *reinterpret_cast<const uint32_t*>(bits + size_t(py) * size_t(pitch) + size_t(px) * 4);
  IRS->UnlockTexture(tex, 0);
  const Vector4D v = ColorToVector4D(p);
  state->SetSwatch(swatch, v.x / 255.0f, v.y / 255.0f, v.z / 255.0f);
}

}  // namespace

float ClampPickerValue(float x) {
  if (x < 1e-10f) return 0.00001f;
  if (x > 1) return 1;
  return x;
}

Rct GetPickerSquare(const BaseWidget* field, int mode) {
  float x0 = field->AbsX, y0 = field->AbsY, w = field->Rect.w, h = field->Rect.h;
  if (mode != 1) {
    if (w > h) {
      x0 += float(int((w - h) / 2));
      w = h;
    } else if (h > w) {
      y0 += float(int((h - w) / 2));
      h = w;
    }
  }
  return Rct(x0, y0, w, h);
}

void CursorToPickerCoords(const Rct& sq, float cx, float cy, float& x, float& y) {
  x = sq.w > 0 ? (cx - sq.x) * 256.0f / sq.w : 0;
  y = sq.h > 0 ? (cy - sq.y) * 256.0f / sq.h : 0;
}

void PickerToScreen(const Rct& sq, float x, float y, float& sx, float& sy) {
  sx = sq.x + x * sq.w / 256.0f;
  sy = sq.y + y * sq.h / 256.0f;
}

int PickerPartAt(int mode, float x, float y) {
  switch (mode) {
    case 0: return std::hypot(x - 128, y - 128) > 94 ? 1 : 2;
    case 1: return y < 225 ? 1 : 2;
    case 2: return y < 234 ? 1 : 2;
    case 3: return x >= 42 && x < 214 && y >= 42 && y < 214 ? 1 : 2;
    default: return 1;
  }
}

Vector3D PickFieldHsv(int mode, int part, float x, float y, const Vector3D& hsv) {
  float H = hsv.x, S = hsv.y, V = hsv.z;
  switch (mode * 2 + (part == 2 ? 1 : 0)) {
    case 0: H = AngleDegrees(x - 128, y - 128); break;
    case 1: {
      const Vector3D abc = BaryCoords(kAx, kAy, kBx, kBy, kCx, kCy, x, y);
      V = ClampPickerValue(1 - abc.z);
      S = abc.z >= 1 ? 1 : ClampPickerValue(abc.y / (1 - abc.z));
      break;
    }
    case 2:
      H = std::clamp((x - 9) * 360.0f / 239.0f, 0.0f, 360.0f);
      S = ClampPickerValue(1 - (y - 5) / 218.0f);
      break;
    case 3: V = ClampPickerValue((x - 9) / 239.0f); break;
    case 4:
      H = AngleDegrees(x - 128, y - 119);
      S = ClampPickerValue(std::hypot(x - 128, y - 119) / 115.0f);
      break;
    case 5: V = ClampPickerValue((x - 2) / 252.0f); break;
    case 6:
      S = ClampPickerValue((x - 45) / 168.0f);
      V = ClampPickerValue(1 - (y - 45) / 168.0f);
      break;
    case 7: H = AngleDegrees(x - 128, y - 128); break;
    default: break;
  }
  return Vector3D(H, S, V);
}

void OnPickerButtonDown(ColorPickerState* state, BaseWidget* field) {
  if (!state || !field || IsAltDown()) return;
  POINT c{0, 0};
  GetCursorClientPos(&c);
  float x, y;
  CursorToPickerCoords(GetPickerSquare(field, state->Mode), float(c.x), float(c.y), x, y);
  state->DragPart = state->Mode == 4 ? 1 : PickerPartAt(state->Mode, x, y);
  field->MouseCapture = true;
  OnPickerDrag(state, field);
}

void OnPickerDrag(ColorPickerState* state, BaseWidget* field) {
  if (!state || !field) return;
  const bool right = IsKeyDown(VK_RBUTTON);
  const int swatch = right ? 1 : 0;
  if (state->DragPart != 0 && !right && !IsKeyDown(VK_LBUTTON)) {
    state->DragPart = 0;
    field->MouseCapture = false;
  }
  if (state->DragPart == 0) return;
  if (state->Mode == 4) {
    PickPicture(state, field, swatch);
    return;
  }
  POINT c{0, 0};
  GetCursorClientPos(&c);
  float x, y;
  CursorToPickerCoords(GetPickerSquare(field, state->Mode), float(c.x), float(c.y), x, y);
  // The edit starts from the swatch it writes, so a right-button pick keeps the second colour's own
  // saturation and value.
  const Vector3D start = state->GetSwatch(swatch);
  const Vector3D hsv = PickFieldHsv(state->Mode, state->DragPart, x, y, RgbToHsv(start.x, start.y, start.z));
  const Vector3D rgb = HsvToRgb(hsv.x, hsv.y, hsv.z);
  state->SetSwatch(swatch, rgb.x, rgb.y, rgb.z);
}

void DrawColorField(ColorPickerState* state, BaseWidget* field) {
  if (!state || !field || !IRS) return;
  FieldResources& res = Resources();
  if (res.shader < 0 || res.lt < 0 || res.rb < 0) return;
  const int mode = state->Mode;
  const Rct sq = GetPickerSquare(field, mode);
  const Vector3D s0 = state->GetSwatch(0);
  const Vector3D hsv = RgbToHsv(s0.x, s0.y, s0.z);
  const float H = hsv.x, S = hsv.y, V = hsv.z;
  const float Hr = H * kPi / 180.0f;

  // What others queued is drawn with their own state first; the field's geometry is queued, then drawn
  // with the effect, which places field units into the square.
  rsFlush(true);
  if (mode >= 0 && mode <= 3) {
    constexpr float u = 1.0f / 256.0f;
    if (mode == 0) {
      const int n = 32;
      for (int i = 1; i <= n; ++i) {
        const float a0 = 2 * kPi * float(i - 1) / n, a1 = 2 * kPi * float(i) / n;
        const uint32_t c0 = HsvColor(SegmentHue(i - 1, n), S, V), c1 = HsvColor(SegmentHue(i, n), S, V);
        rsQuad(P(0.5f + 0.5f * std::cos(a0), 0.5f + 0.5f * std::sin(a0)),
               P(0.5f + 0.5f * std::cos(a1), 0.5f + 0.5f * std::sin(a1)),
               P(0.5f + 0.375f * std::cos(a0), 0.5f + 0.375f * std::sin(a0)),
               P(0.5f + 0.375f * std::cos(a1), 0.5f + 0.375f * std::sin(a1)), c0, c1, c0, c1);
      }
      rsPoly(P(0.3125f, 0.17578125f), P(0.87109375f, 0.49609375f), P(0.30078125f, 0.80859375f), HsvColor(H, 0, 1),
             HsvColor(H, 1, 1), HsvColor(H, 1, 0));
    } else if (mode == 1) {
      const int n = 64;
      for (int i = 1; i <= n; ++i) {
        const float x0 = float(9 + (i - 1) * 239 / 64) * u, x1 = float(9 + i * 239 / 64) * u;
        const float top = 5 * u, bottom = 223 * u, mid = (top + bottom) / 2;
        const float h0 = SegmentHue(i - 1, n), h1 = SegmentHue(i, n);
        rsQuad(P(x0, top), P(x1, top), P(x0, mid), P(x1, mid), HsvColor(h0, 1, V), HsvColor(h1, 1, V),
               HsvColor(h0, 0.5f, V), HsvColor(h1, 0.5f, V));
        rsQuad(P(x0, mid), P(x1, mid), P(x0, bottom), P(x1, bottom), HsvColor(h0, 0.5f, V), HsvColor(h1, 0.5f, V),
               HsvColor(h0, 0, V), HsvColor(h1, 0, V));
      }
      const uint32_t dark = HsvColor(H, S, 0), light = HsvColor(H, S, 1);
      rsQuad(P(9 * u, 228 * u), P(248 * u, 228 * u), P(9 * u, 250 * u), P(248 * u, 250 * u), dark, light, dark, light);
    } else if (mode == 2) {
      const int n = 32;
      const Vector3D centre = P(0.5f, 0.46484375f);
      for (int i = 1; i <= n; ++i) {
        const float a0 = 2 * kPi * float(i - 1) / n, a1 = 2 * kPi * float(i) / n;
        rsPoly(centre, P(0.5f + 0.453125f * std::cos(a0), 0.46484375f + 0.453125f * std::sin(a0)),
               P(0.5f + 0.453125f * std::cos(a1), 0.46484375f + 0.453125f * std::sin(a1)), HsvColor(H, 0, V),
               HsvColor(SegmentHue(i - 1, n), 1, V), HsvColor(SegmentHue(i, n), 1, V));
      }
      const uint32_t dark = HsvColor(H, S, 0), light = HsvColor(H, S, 1);
      rsQuad(P(2 * u, 236 * u), P(254 * u, 236 * u), P(2 * u, 254 * u), P(254 * u, 254 * u), dark, light, dark, light);
    } else {
      const int n = 32;
      auto ring = [](float a, float r) {
        const float k = r / std::cos(ReduceQuarter(a));
        return P(0.5f + std::cos(a) * k, 0.5f + std::sin(a) * k);
      };
      for (int i = 1; i <= n; ++i) {
        const float a0 = 2 * kPi * float(i - 1) / n, a1 = 2 * kPi * float(i) / n;
        const uint32_t c0 = HsvColor(SegmentHue(i - 1, n), S, V), c1 = HsvColor(SegmentHue(i, n), S, V);
        rsQuad(ring(a0, 0.5f), ring(a1, 0.5f), ring(a0, 0.34375f), ring(a1, 0.34375f), c0, c1, c0, c1);
      }
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
          auto pt = [&](int ii, int jj) { return P(float(45 + 42 * jj) * u, float(45 + 42 * ii) * u); };
          auto col = [&](int ii, int jj) { return HsvColor(H, float(jj) / 4, 1 - float(ii) / 4); };
          rsQuad(pt(i, j), pt(i, j + 1), pt(i + 1, j), pt(i + 1, j + 1), col(i, j), col(i, j + 1), col(i + 1, j),
                 col(i + 1, j + 1));
        }
    }
    rsSetShader(res.shader);
    IRS->SetShader(res.shader, 0);
    rsSetTexture(res.textures[mode], 0);
    const Vector4D lt(sq.x, sq.y, 1, 1), rb(sq.x + sq.w, sq.y + sq.h, 1, 1);
    IRS->SetShaderVectorB(res.shader, res.lt, &lt);
    IRS->SetShaderVectorB(res.shader, res.rb, &rb);
    rsFlush(true);
    rsRestoreShader();
    rsSetTexture(-1, 0);

    if (mode == 0) {
      float sx = sq.x + sq.w / 2 + std::cos(Hr) * sq.w * 108 / 256, sy = sq.y + sq.h / 2 + std::sin(Hr) * sq.h * 114 / 256;
      rsRect(sx, sy, 4, 0xFFFFFFFF);
      rsRect(sx, sy, 2, 0xFF000000);
      Marker(sq, kAx * V * (1 - S) + kBx * V * S + kCx * (1 - V), kAy * V * (1 - S) + kBy * V * S + kCy * (1 - V));
    } else if (mode == 1) {
      Marker(sq, H * 239 / 360 + 9, (1 - S) * 214 + 7);
      Marker(sq, V * 239 + 9, 239);
    } else if (mode == 2) {
      Marker(sq, 128 + 115 * S * std::cos(Hr), 119 + 115 * S * std::sin(Hr));
      Marker(sq, V * 252 + 2, 245);
    } else {
      Marker(sq, 45 + 168 * S, 45 + 168 * (1 - V));
      const float c = std::cos(ReduceQuarter(Hr));
      Marker(sq, 128 + 109 * std::cos(Hr) / c, 128 + 109 * std::sin(Hr) / c);
    }
    rsFlush(true);
  } else if (mode == 4 && state->ImageTexture >= 0 && res.smooth >= 0) {
    const int pw = IRS->GetTextureWidth(state->ImageTexture), ph = IRS->GetTextureHeight(state->ImageTexture);
    const float w = field->Rect.w, h = field->Rect.h;
    if (pw > 0 && ph > 0) {
      const float k = std::min(w / float(pw), (h - 20) / float(ph));
      const float dw = float(pw) * k, dh = float(ph) * k;
      rsSetShader(res.smooth);
      rsSetTexture(state->ImageTexture, 0);
      rsRect(Rct(field->AbsX + (w - dw) / 2, field->AbsY + (h - 20 - dh) / 2, dw, dh), Rct(0, 0, 1, 1), 0,
             0xFFFFFFFF);
      rsFlush(true);
      rsRestoreShader();
      rsSetTexture(-1, 0);
    }
  }
  state->Hsv = SwatchToSliderHsv(s0);
  state->Rgb = s0;
}
