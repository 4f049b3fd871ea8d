/*
 * Keeps a number or a colour and its text form in step. A key step or a wheel turn changes Value,
 * writes it out with ShowValue and then fires TextChanged; the box's own slot on that signal
 * parses the text back, so Value ends as what the text can express. The wheel knows nothing of
 * values: it leaves its last turn as Position minus PrevPosition and fires Turned, from which the
 * box works out its step. Because ShowValue and SetColorValue store text without firing, the parse
 * slots cannot set off another round.
 */
#include "widgets/NumericEdit.h"

#include <cmath>
#include <cstdio>

#include "math/rsDraw.h"
#include "platform/win/KeyState.h"
#include "widgets/WidgetSprites.h"

bool (*ColorBoxDialog)(uint32_t initial, uint32_t* chosen) = nullptr;

int Ratchet::PackageID = -1;
int Ratchet::FrameCount = 0;

namespace {
// Kept apart from PackageID because -1 also stands for a package that was not found; without the
// flag a missing package would be searched for on every draw.
bool g_RatchetLookedUp = false;
}

// While WidgetSprites is null the flag stays unset, so a later call tries again. Once it exists
// the lookup runs a single time, whether or not it succeeds.
void Ratchet::FindPackage() {
  if (g_RatchetLookedUp || !WidgetSprites) return;
  g_RatchetLookedUp = true;
  PackageID = WidgetSprites->GetPackageID("ratchet");
  FrameCount = PackageID >= 0 ? WidgetSprites->GetFrameCount(PackageID) : 0;
}

Ratchet::Ratchet() { TextColor = 0xFFFFFFFF; }

void Ratchet::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetWidgetClass("Ratchet", this);
}

void Ratchet::Render() {
  FindPackage();
  if (PackageID < 0 || !WidgetSprites) return;
  Rct r = GetScreenRect();
  WidgetSprites->SetColor(TextColor);
  WidgetSprites->DrawFrameAt(PackageID, int(Frame), int(r.x), int(r.y), 0.0f, false);
  WidgetSprites->Flush(true);
}

bool Ratchet::OnLButtonDown(int x, int y) {
  // The wheel is as wide as its box and starts near the box's right end; the box cuts the rest away,
  // and that hidden part must not take the clicks meant for what lies beside the box.
  if (!HitTestShown(float(x), float(y))) return false;
  // PrevPosition is levelled with Position, so the difference reads 0 until the first real turn.
  Held = true;
  LastX = x;
  PrevPosition = Position;
  return true;
}

// The button state is polled because a release outside the wheel may never arrive as OnLButtonUp;
// the first move with the button up then ends the drag. A negative key state means the key is
// down.
bool Ratchet::OnMouseMove(int x, int, int) {
  if (!Held) return false;
  if (platform::GetKeyState(VK_LBUTTON) < 0) {
    Turn(x - LastX);
    // Each move turns by its own distance only; without this the whole drag would be added again
    // on every move.
    LastX = x;
  } else {
    Held = false;
  }
  return true;
}

bool Ratchet::OnLButtonUp(int, int) {
  Held = false;
  return false;
}

// PrevPosition is saved before the change and Turned fires last, so a listener sees exactly this
// turn in the difference. Moving 6 pixels right adds 3 to Position.
void Ratchet::Turn(int dx) {
  if (dx == 0) return;
  PrevPosition = Position;
  Position += float(dx) * 0.5f;
  // The picture runs against Position and jumps to the far end rather than wrapping by remainder:
  // with 8 frames, Frame 1 and dx 6 give -2, which becomes 7.
  Frame -= float(dx) * 0.5f;
  // Without a package there are no frames to wrap through.
  if (FrameCount <= 0)
    Frame = 0;
  else if (Frame < 0)
    Frame = float(FrameCount - 1);
  else if (Frame >= float(FrameCount))
    Frame = 0;
  Turned.Fire();
}

// The loop climbs, so the highest digit held wins: 2 and 3 together give 1000, or 0.001 with Ctrl
// when fractional. With no digit the step is 1 either way.
double NumericStep(bool fractional) {
  double step = 1;
  for (int d = 1; d <= 8; ++d)
    if (platform::GetKeyState(0x30 + d) < 0) step = std::pow(10.0, d);
  if (fractional && platform::GetKeyState(VK_CONTROL) < 0) step = 1 / step;
  return step;
}

namespace {

// Places the wheel fw pixels before the box's right edge, one pixel down, as wide as the box (the box's
// clipping cuts the rest).
void PlaceWheel(EditBox& box, Ratchet& wheel) {
  // The box places its wheel before any wheel has been drawn, so the lookup cannot be left to
  // Ratchet::Render. A box 100 wide with 16-pixel frames puts the wheel at x 84; without the
  // package fw stays 0 and the wheel begins at the right edge.
  Ratchet::FindPackage();
  int fw = 0;
  if (Ratchet::PackageID >= 0 && WidgetSprites) fw = WidgetSprites->GetFrameWidth(Ratchet::PackageID, 0);
  Rct r = box.GetScreenRect();
  wheel.SetExt(r.w - float(fw), 1, r.w, r.h);
}

}  // namespace

// ---- FloatEditBox ----

FloatEditBox::FloatEditBox() {
  LinkChild(&Wheel);
  Wheel.Turned.Connect(MakeSlot(this, &FloatEditBox::OnRatchet));
  TextChanged.Connect(MakeSlot(this, &FloatEditBox::ParseText));
}

void FloatEditBox::Expose(PropertyMap* map) {
  if (!map) return;
  EditBox::Expose(map);
  map->SetClass("FloatEditBox", this);
  map->AddFloatField("Value", &Value);
}

void FloatEditBox::ShowValue() {
  char text[64];
  if (FormatFloatTrimmed(&Value, text, sizeof text)) StoreText(text);
}

// Firing after the text is stored lets listeners see the starting value, and runs ParseText, which
// cuts Value to the digits shown.
void FloatEditBox::Init() {
  ShowValue();
  TextChanged.Fire();
}

void FloatEditBox::Render() {
  PlaceWheel(*this, Wheel);
  EditBox::Render();
}

bool FloatEditBox::OnKeyDown(int key, int flags) {
  if (key != VK_LEFT && key != VK_RIGHT) return EditBox::OnKeyDown(key, flags);
  // Only the box being edited steps: an unfocused box is offered every key that passes through its parent.
  if (!IsFocused() || !IsEnabled()) return false;
  const double step = NumericStep(true);
  Value = float(double(Value) + (key == VK_LEFT ? -step : step));
  ShowValue();
  TextChanged.Fire();
  return true;
}

void FloatEditBox::ParseText() {
  // Empty text counts as 0, while text that does not scan leaves the last good Value in place.
  if (Text.empty()) {
    Value = 0;
    return;
  }
  float v;
  if (ScanFloat(Text.c_str(), &v)) Value = v;
}

void FloatEditBox::OnRatchet() {
  const double step = NumericStep(true);
  // The wheel gives half a unit per pixel, so the factor 2 makes one pixel one step.
  Value = float(double(Value) + double(Wheel.Position - Wheel.PrevPosition) * step * 2);
  ShowValue();
  TextChanged.Fire();
}

// ---- IntEditBox ----

IntEditBox::IntEditBox() {
  LinkChild(&Wheel);
  Wheel.Turned.Connect(MakeSlot(this, &IntEditBox::OnRatchet));
  TextChanged.Connect(MakeSlot(this, &IntEditBox::ParseText));
}

void IntEditBox::Expose(PropertyMap* map) {
  if (!map) return;
  EditBox::Expose(map);
  map->SetClass("IntEditBox", this);
  map->AddIntField("Value", &Value);
}

void IntEditBox::ShowValue() {
  char text[16];
  std::snprintf(text, sizeof text, "%d", Value);
  StoreText(text);
}

void IntEditBox::Init() {
  ShowValue();
  TextChanged.Fire();
}

void IntEditBox::Render() {
  PlaceWheel(*this, Wheel);
  EditBox::Render();
}

bool IntEditBox::OnKeyDown(int key, int flags) {
  if (key != VK_LEFT && key != VK_RIGHT) return EditBox::OnKeyDown(key, flags);
  if (!IsFocused() || !IsEnabled()) return false;
  // Passing false makes Ctrl irrelevant: the step is a whole number from 1 to 100000000, which
  // fits in 32 bits.
  const int32_t step = int32_t(NumericStep(false));
  Value += key == VK_LEFT ? -step : step;
  ShowValue();
  TextChanged.Fire();
  return true;
}

void IntEditBox::ParseText() {
  if (Text.empty()) {
    Value = 0;
    return;
  }
  int32_t v;
  if (ScanInt(Text.c_str(), &v)) Value = v;
}

void IntEditBox::OnRatchet() {
  const int32_t step = int32_t(NumericStep(false));
  // Both positions are cut to whole numbers before subtracting, so half units add up over several
  // turns: 0 to 0.5 gives no step, 0.5 to 1 gives one. Two pixels make a step here.
  Value += (int32_t(Wheel.Position) - int32_t(Wheel.PrevPosition)) * step;
  ShowValue();
  TextChanged.Fire();
}

// ---- ColorBox ----

ColorBox::ColorBox() {
  SetColorValue(0xFFFFFFFF);
  TextChanged.Connect(MakeSlot(this, &ColorBox::ParseColor));
}

void ColorBox::Expose(PropertyMap* map) {
  if (!map) return;
  EditBox::Expose(map);
  map->SetClass("ColorWditBox", this);
  // Goes through the setter rather than a plain field, so a colour written from outside also
  // renews the text.
  map->Add(new Property<ColorBox, uint32_t>(
      "ColorValue", "DWORD", [](ColorBox& b) { return b.GetColorValue(); },
      [](ColorBox& b, uint32_t v) { b.SetColorValue(v); }));
}

void ColorBox::SetColorValue(uint32_t argb) {
  ColorValue = argb;
  char text[16];
  // No leading zeros are written: 0x00FF8000 shows as FF8000 and parses back to the same value.
  std::snprintf(text, sizeof text, "%X", argb);
  StoreText(text);
}

void ColorBox::ParseColor() {
  if (Text.empty()) {
    ColorValue = 0;
    return;
  }
  uint32_t v;
  if (ScanHex(Text.c_str(), &v)) ColorValue = v;
}

void ColorBox::Render() {
  EditBox::Render();
  Rct r = GetScreenRect();
  rsColoredPanel(Rct(r.x + r.w - r.h - 3, r.y, r.w, r.h), 0.0f, ColorValue);
  rsFlush(true);
}

// Takes the same left edge as the panel drawn in Render; the two must change together. A box 100
// by 20 answers for x 77 to 100.
bool ColorBox::InSwatch(int x, int y) const {
  return float(x) >= Width - Height - 3 && float(x) <= Width && y >= 0 && float(y) <= Height;
}

bool ColorBox::OnLButtonDown(int x, int y) {
  if (InSwatch(x, y)) {
    uint32_t chosen = 0;
    // With 0x80112233 held and 0x00FF0000 chosen, the result is 0x80FF0000. A null or cancelled
    // dialog falls through to the edit box's own handling.
    if (ColorBoxDialog && ColorBoxDialog(ColorValue, &chosen)) {
      // The dialog knows no alpha: the colour keeps the one it had.
      SetColorValue((ColorValue & 0xFF000000u) | (chosen & 0x00FFFFFFu));
      return true;
    }
  }
  return EditBox::OnLButtonDown(x, y);
}
