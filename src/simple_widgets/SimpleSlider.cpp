// Geometry, shared by drawing and mouse handling: inner length L = width - 10; with L above 80 a number box
// of B = 45 pixels takes 50 of it, else there is none (B = 0).
#include "simple_widgets/SimpleSlider.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "simple_widgets/RichText.h"
#include "app_services/ShellFunctions.h"
#include "math/IRenderSystem.h"
#include "math/TextOutput.h"
#include "math/rsDraw.h"
#include "simple_widgets/SkinRect.h"
#include "simple_widgets/TextWidget.h"
#include "simple_widgets/UnicodeFonts.h"

SimpleSlider::SimpleSlider() {
  Caption.SetParent(this);
  InitFields();
}

SimpleSlider::SimpleSlider(uint32_t knobColor, float* variable, float minimum, float maximum) : SimpleSlider() {
  Color = knobColor;
  FloatVar = variable;
  Minimum = minimum;
  Maximum = maximum;
  Scale = 1;
}

void SimpleSlider::InitFields() {
  FloatVar = nullptr;
  IntVar = nullptr;
  Value = 0;
  Minimum = 0;
  Maximum = 1;
  Scale = 1;
  Caption.Clear();
  CaptionColor = 0xFFFFFFFF;
  CaptionFont = 12;
  Color = WidgetShell().InterfaceColor;
  AddCallback(kWidgetDraw, Callback(this, &SimpleSlider::Draw));
  AddCallback(513, Callback(this, &SimpleSlider::OnMouse, 0));
  AddCallback(512, Callback(this, &SimpleSlider::OnMouse, 1));
  AddCallback(514, Callback<BaseWidget>(this, &BaseWidget::ReleaseLeftButton));
}

void SimpleSlider::Reset(void* data) {
  if (auto* w = dynamic_cast<SimpleSlider*>(AsObject(data))) w->SimpleSlider::InitFields();
}

void SimpleSlider::RegisterMembers() {
  if (!BeginRegistration()) return;
  LinkParentClass(this, GetPrototype<BaseWidget>());
}

namespace {

// Writes the number in the first of these forms that is at most `room` pixels wide in the current font:
// "%.0f" above 10 in magnitude, else "%.2f" (the box's own forms); then with fewer decimals; then in
// exponent form with three significant digits down to one ("1.23e8", "-4e-7"). When not even that fits, it
// is cut from its end. Only what is shown changes: the bound variable keeps its value.
void FitNumber(float shown, int room, char* text, size_t size) {
  auto fits = [&] { return GetTextWidth("%s", text) <= room; };
  const bool large = std::fabs(shown) > 10;
  std::snprintf(text, size, large ? "%.0f" : "%.2f", shown);
  if (fits()) return;
  if (!large) {
    for (const char* format : {"%.1f", "%.0f"}) {
      std::snprintf(text, size, format, shown);
      if (fits()) return;
    }
  }
  if (std::isfinite(shown)) {
    for (int digits = 3; digits >= 1; --digits) {
      char full[32];
      std::snprintf(full, sizeof full, "%.*e", digits - 1, double(shown));
      // "1.23e+08" becomes "1.23e8", "4e-07" becomes "4e-7".
      std::string compact(full);
      const size_t e = compact.find('e');
      if (e != std::string::npos) {
        std::string exponent = compact.substr(e + 1);
        const bool negative = !exponent.empty() && exponent[0] == '-';
        if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.erase(0, 1);
        while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
        compact = compact.substr(0, e + 1) + (negative ? "-" : "") + exponent;
      }
      std::snprintf(text, size, "%s", compact.c_str());
      if (fits()) return;
    }
  }
  for (size_t n = std::strlen(text); n > 0 && !fits(); --n) text[n - 1] = 0;
}

}  // namespace

void SimpleSlider::FormatBoxNumber(float shown, int room, char* text, size_t size) {
  if (!text || size == 0) return;
  FitNumber(shown, room, text, size);
}

float SimpleSlider::ShownValue() {
  float v = Value;
  if (FloatVar) v = *FloatVar;
  if (IntVar) v = float(*IntVar);
  return v;
}

bool SimpleSlider::Draw() {
  const float X = AbsX, Y = AbsY, W = Rect.w, H = Rect.h;
  float L = W - 10, B = 0;
  if (L > 80) {
    B = 45;
    L -= 50;
  }
  const float v = ShownValue();
  int k = 0;
  if (Maximum != Minimum) {
    k = int(std::lround((v - Minimum) * L / (Maximum - Minimum) - 0.49999999999));
    k = std::max(0, std::min(int(L), k));
  }
  k += 5;
  const float T = L + 10;
  SetCurrentFont(uint8_t(CaptionFont));
  const float c = Caption.len > 0 ? float(GetTextHeight()) : 0;
  BaseWidget* parent = GetParentWidget();
  const uint32_t trackColour = parent ? parent->Color : Color;
  Rct track(X, Y + 3 + c, T, H - 6 - c);
  if (B == 0) {
    rsRestoreShader();
    DrawSkinRect(track, -2, Rct(0, 0, 1, 1), trackColour, -1, 1, 1);
    rsFlush(true);
  } else {
    L += 5;
    DrawSkinRect(track, -2, Rct(0, 0, 1, 1), trackColour, -1, 1, 1);
    SetCurrentFont(12);
    static int hud2mod = -2;
    if (hud2mod == -2 && IRS) hud2mod = IRS->GetShaderID("hud2mod");
    rsSetShader(hud2mod == -2 ? -1 : hud2mod);
    Rct box(X + L + 11, Y + 3, B - 6, H - 7);
    DrawSkinRect(box, -2, Rct(0, 0, 1, 1), trackColour, -1, 1, 1);
    rsRestoreShader();
    char text[32];
    FormatBoxNumber(v * Scale, int(B) - kBoxTextInset, text, sizeof text);
    const int tw = GetTextWidth("%s", text);
    DrawTextA(int(X + L + 5) + (int(B) - tw) / 2 + 3, (int(H) - GetTextHeight()) / 2 + int(Y) - 1, 0xFFFFFFFF, "%s",
              text);
    FlushTextBatch();
    rsFlush(true);
    SetCurrentFont(8);
  }
  static int knob = -2;
  if (knob == -2 && IRS) knob = IRS->GetTextureID("stdbutton.dds");
  const float o = c > 2 ? c - 2 : c;
  Rct knobRect(X - 4 + float(k), Y + o, 9, H - o);
  DrawSkinRect(knobRect, knob, Rct(0, 0, 1, 1), Color, -2, 1, 1);
  // The caption comes last, over the track: in a low row the track's frame reaches up into the caption's
  // line, and drawn after the caption it would cover it.
  if (Caption.len > 0) {
    rsFlush(true);
    SetCurrentFont(uint8_t(CaptionFont));
    char fitted[256];
    FitTextToWidth(Caption.c_str(), fitted, sizeof fitted, int(T));
    int width = 10000;
    DrawRichText(int(X), int(Y), fitted, CaptionFont, CaptionColor, &width, 10000, 0, true);
    FlushTextBatch();
    SetCurrentFont(8);
  }
  if (KeysFirst) {
    POINT p;
    GetCursorClientPos(&p);
    const int x = std::max(int(X), std::min(int(X + W), int(p.x)));
    const int y = std::max(int(Y + 2), std::min(int(Y + H - 2), int(p.y)));
    if (x != p.x || y != p.y) SetCursorClientPos(x, y);
  }
  return false;
}

bool SimpleSlider::OnMouse(CallbackArg move) {
  const float X = AbsX, W = Rect.w, H = Rect.h;
  Cursor = 2;
  const float B = W - 10 > 80 ? 45 : 0;
  // The cursor of the message being handled.
  const float d = std::max(0.0f, float(MouseX) - X - 5);
  if (d > W - 10 - B) Cursor = 0;
  if (platform::GetKeyState(VK_LBUTTON) >= 0) {
    KeysFirst = false;
    return false;
  }
  if (KeysFirst || move == 0) {
    if (d < W - 15 - B || KeysFirst) {
      const float span = W - 16 - B;
      float v = span != 0 ? (Maximum - Minimum) * d / span + Minimum : Minimum;
      if (v > Maximum) v = Maximum;
      if (KeysFirst) {
        Value = v;
        if (FloatVar) *FloatVar = v;
        if (IntVar) *IntVar = int32_t(v);
        RunCallbacks(kWidgetChanged);
      }
    } else if (d > W - 10 - B && LeftButtonDown && B > 0 && ResizeEdges == 0 && move == 0) {
      char text[32] = "";
      if (FloatVar) std::snprintf(text, sizeof text, "%.02f", *FloatVar * Scale);
      if (IntVar) std::snprintf(text, sizeof text, "%d", *IntVar);
      const int x = int(X + (W - 10 - (B + 5)) + 5) + int(B) / 2 + 3, y = int(H) / 2 + int(AbsY);
      if (WidgetShell().InputTextDialog && WidgetShell().InputTextDialog(x, y, text, sizeof text)) {
        // A text that is not a number keeps the old value, and so does one that reads as no finite number
        // ("nan", "inf", 1e999), which the variables' users could not draw or build from. A whole number
        // beyond the int range is held at its end.
        char* end = nullptr;
        const double typed = std::strtod(text, &end);
        const float value = Scale != 0 ? float(typed) / Scale : float(typed);
        if (end != text && std::isfinite(value)) {
          if (FloatVar && Scale != 0) *FloatVar = value;
          if (IntVar) *IntVar = int32_t(std::clamp<long long>(std::strtoll(text, nullptr, 10), INT32_MIN, INT32_MAX));
          RunCallbacks(kWidgetChanged);
        }
      }
      LeftButtonDown = false;
    }
  }
  if (LeftButtonDown && move == 0) KeysFirst = true;
  LeftButtonDown = false;
  return true;
}
