// The ramp editors and the weight popup of RampEdit.h. Points reaching the own handlers are in the widget's
// own coordinates; drawing is in screen pixels from GetScreenRect.
#include "widgets/RampEdit.h"

#include <cmath>
#include <cstdio>

#include "engine/SNode.h"
#include "math/IFontManager.h"
#include "math/ScalarColor.h"
#include "math/TextOutput.h"
#include "math/rsDraw.h"
#include "widgets/NumericEdit.h"

namespace {

constexpr uint32_t kLight = 0xFFFFFFFF, kFace = 0xFFD6D3CE, kDark = 0xFF848284;
constexpr int kBackspace = 8;

// The corner colours repeat as left, right, left, right, so the colour changes along x only.
void GradientRect(float x, float y, float w, float h, uint32_t left, uint32_t right) {
  rsRect(Rct{x, y, w, h}, 0, left, right, left, right);
}

}  // namespace

// The top byte survives from the old value: 0x80112233 with 0xFFAABBCC chosen becomes 0x80AABBCC.
bool EditColour(uint32_t* colour) {
  uint32_t chosen = 0;
  if (!ColorBoxDialog || !ColorBoxDialog(*colour, &chosen)) return false;
  *colour = (*colour & 0xFF000000u) | (chosen & 0x00FFFFFFu);
  return true;
}

// --- WeightEdit ---

uint32_t WeightEdit::GetClassID() const { return MakeClassTag("WEET"); }

void WeightEdit::Expose(PropertyMap* map) {
  map->SetWidgetClass("WeightEdit", this);
  map->AddFloatField("Weight", &Weight);
  map->AddULongField("MarksColor", &MarksColor, "color");
  map->AddULongField("SeparatorColor", &SeparatorColor, "color");
  map->AddULongField("SliderColor", &SliderColor, "color");
  map->AddULongField("DigitColor", &DigitColor, "color");
}

void WeightEdit::Render() {
  if (!IsVisible()) return;
  const Rct r = GetScreenRect();
  // A widget that is not narrower than tall draws nothing, and BarRect keeps the rectangle of the
  // last real draw.
  if (!(r.w < r.h)) return;
  const int font = GetDefaultFont();
  const float fh = ActiveFontManager ? static_cast<float>(ActiveFontManager->GetCharHeight(font, '0')) : 0.0f;
  const Rct bar{r.x, r.y + fh + 2, r.w, r.h - (fh + 2)};
  rsPanel(bar, 0, kLight, kFace, kDark);
  rsLine(bar.x + bar.w / 2, bar.y, bar.x + bar.w / 2, bar.y + bar.h, 0, SeparatorColor);
  for (int i = 0; i <= 10; ++i) {
    // Using bar.h - 1 keeps the last of the eleven marks inside the bar: a height of 101 puts them
    // at 0, 10 and so on up to 100.
    const float y = bar.y + static_cast<float>(i) * (bar.h - 1) / 10;
    const float inset = (i == 0 || i == 5 || i == 10) ? 1.0f : 2.0f;
    rsLine(bar.x + inset, y, bar.x + bar.w - inset, y, 0, MarksColor);
  }
  rsFlushPoly2D(true);
  rsFlushLines2D(true);
  // The 4-pixel slider is centred on the value, with 1 at the top: height 100 and Weight 0.25 give
  // a centre 75 below the top, so the panel covers 73 to 77.
  rsPanel(Rct{bar.x, bar.y + (1 - Weight) * bar.h - 2, bar.w, 4}, 0, kLight, SliderColor, kDark);
  if (ActiveFontManager) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(Weight));
    // Measuring a fixed sample instead of the current text keeps the box from changing size as the
    // digits change.
    const float tw = static_cast<float>(ActiveFontManager->GetTextWidth(font, "0.00", 1));
    const Rct box{bar.x + (bar.w - tw) / 2, r.y, tw + 1, fh};
    ActiveFontManager->DrawString(font, text, Vector3D(box.x + 2, box.y, 0), DigitColor, 1);
    // The panel is issued after the text but flushed before the font, so the digits end up on top
    // of it.
    rsPanel(Rct{box.x - 1, box.y - 1, box.w + 2, box.h + 2}, 0, kLight, kFace, kDark);
    rsFlushPoly2D(true);
    ActiveFontManager->Flush(font);
  }
  BarRect = bar;
}

bool WeightEdit::OnMouseMove(int x, int y, int) {
  if (!Dragging) return false;
  const Rct s = GetScreenRect();
  if (BarRect.w < BarRect.h) {
    // Adding s.y turns the widget's own y into the screen y that BarRect uses. With the bar at 118
    // and 100 high, screen y 143 gives 1 - 0.25 = 0.75.
    Weight = 1 - (static_cast<float>(y) + s.y - BarRect.y) / BarRect.h;
  } else {
    Weight = (static_cast<float>(x) + s.x - BarRect.x) / BarRect.w;
  }
  if (!(Weight >= 0)) Weight = 0;  // also a bar never drawn (0 / 0)
  if (Weight > 1) Weight = 1;
  return false;
}

bool WeightEdit::OnLButtonDown(int x, int y) {
  const Rct s = GetScreenRect();
  const float sx = static_cast<float>(x) + s.x, sy = static_cast<float>(y) + s.y;
  if (sx >= BarRect.x && sx <= BarRect.x + BarRect.w && sy >= BarRect.y && sy <= BarRect.y + BarRect.h) {
    // Dragging must be set before the call, because OnMouseMove ignores moves without it; the
    // press itself then already sets the weight.
    Dragging = true;
    OnMouseMove(x, y, 1);
  }
  return false;
}

bool WeightEdit::OnLButtonUp(int, int) {
  Dragging = false;
  if (HideOnRelease) SetFlag(WF_VISIBLE, false);
  return false;
}

// --- shared ---

RampEditBase::RampEditBase() {
  SetFlag(WF_CLIPPED_TO_EXT, false);
  Height = 50;
  SetFlag(WF_LOCK_HEIGHT, true);
  // ParseText is pure virtual here; the call through the member pointer still reaches the derived
  // editor's version, since it is made only when the signal fires.
  TextChanged.Connect(MakeSlot<RampEditBase>(this, &RampEditBase::ParseText));
}

// The result is not clamped: with Width 200, x = 50 gives 0.25 and x = 250 gives 1.25, so callers
// check the range themselves.
float RampEditBase::RampTimeOf(float x) const { return Width < 1e-11f ? -1.0f : x / Width; }

// Key 0 counts as time 0 whatever the ramp stores, and the index after the last key is valid too,
// so neighbours can be asked for without a bounds check.
float RampEditBase::KeyTime(int i) const {
  if (i <= 0) return 0.0f;
  if (i >= Count()) return 1.0f;
  return Times()[i];
}

// Finds the first pair of neighbouring keys that encloses the time, then takes the closer one.
// With keys at 0, 0.5 and 1, time 0.2 picks key 0 and the tie at 0.25 picks key 1. A ramp of fewer
// than two keys has no pair and gives -1.
int RampEditBase::PickKey(float x) const {
  const float t = RampTimeOf(x);
  for (int i = 1; i < Count(); ++i) {
    const float a = KeyTime(i - 1), b = KeyTime(i);
    if (a <= t && t <= b) return std::fabs(t - b) <= std::fabs(t - a) ? i : i - 1;
  }
  return -1;
}

void RampEditBase::DrawMarkers(const Rct& r) const {
  for (int i = 0; i < Count(); ++i) {
    rsPanel(Rct{r.x + r.w * KeyTime(i), r.y, 4, r.h}, 0, kLight, i == Selected ? 0xFFFF0000 : kFace, kDark);
  }
}

// The flag is up only while SetText runs, so ParseText has to be called from within SetText to
// recognise the editor's own text and keep the selection.
void RampEditBase::Publish(const char* text) {
  publishing_ = true;
  SetText(text);
  publishing_ = false;
}

// --- ColorRampEdit ---

uint32_t ColorRampEdit::GetClassID() const { return MakeClassTag("CORE"); }

void ColorRampEdit::Expose(PropertyMap* map) { map->SetWidgetClass("ColorRampEdit", this); }

void ColorRampEdit::UpdateText() {
  char text[1024];
  Ramp.ToString(text, sizeof text);
  Publish(text);
}

void ColorRampEdit::ParseText() {
  Ramp.FromString(GetText());
  if (!publishing_) Selected = -1;  // a new ramp from outside: the old index means another key
}

void ColorRampEdit::Render() {
  const Rct r = GetScreenRect();
  for (int i = 1; i < Ramp.Count; ++i) {
    // The shift by 2 is half the 4-pixel marker width, so a gradient runs from the middle of one
    // marker to the middle of the next.
    GradientRect(r.x + r.w * KeyTime(i - 1) + 2, r.y, r.w * (KeyTime(i) - KeyTime(i - 1)), r.h,
                 Ramp.GetKeyARGB(i - 1), Ramp.GetKeyARGB(i));
  }
  DrawMarkers(r);
  rsFlushPoly2D(true);
  rsFlushLines2D(true);
}

bool ColorRampEdit::OnLButtonDown(int x, int y) {
  if (!HitTest(static_cast<float>(x), static_cast<float>(y))) return false;
  const int k = PickKey(static_cast<float>(x));
  if (k != -1) {
    Selected = k;
    Dragging = true;
  }
  return false;
}

bool ColorRampEdit::OnMouseMove(int x, int, int) {
  // This also covers Selected == -1. An end key can be selected and recoloured, but a drag leaves
  // it in place.
  if (!Dragging || Selected <= 0 || Selected >= Ramp.Count - 1) return false;
  const float t = RampTimeOf(static_cast<float>(x));
  // The strict comparisons keep key times in rising order: between neighbours at 0.2 and 0.6, a
  // move to 0.7 is ignored and the key stays where it was.
  if (KeyTime(Selected - 1) < t && t < KeyTime(Selected + 1)) Ramp.Times[Selected] = t;
  UpdateText();
  return false;
}

bool ColorRampEdit::OnLButtonUp(int, int) {
  Dragging = false;
  return false;
}

bool ColorRampEdit::OnLButtonDbl(int x, int y) {
  if (!HitTest(static_cast<float>(x), static_cast<float>(y))) return false;
  const int k = PickKey(static_cast<float>(x));
  if (k == -1) return false;
  Selected = k;
  uint32_t c = Ramp.GetKeyARGB(k);
  if (EditColour(&c)) {
    UnpackColorARGB(c, &Ramp.Colors[k][0], &Ramp.Colors[k][1], &Ramp.Colors[k][2], &Ramp.Colors[k][3]);
    UpdateText();
  }
  return false;
}

bool ColorRampEdit::OnRButtonDown(int x, int y) {
  if (!HitTest(static_cast<float>(x), static_cast<float>(y))) return false;
  const float t = RampTimeOf(static_cast<float>(x));
  if (t < 0 || t > 1) return false;
  // EditColour keeps the alpha it is given, so starting from opaque white makes every key added
  // here opaque.
  uint32_t c = 0xFFFFFFFF;
  if (EditColour(&c)) {
    Ramp.AddKeyARGB(t, c);
    UpdateText();
  }
  return false;
}

bool ColorRampEdit::OnKeyDown(int key, int) {
  if (key == kBackspace) {
    // After a deletion the index would name another key, so it is cleared; when nothing was
    // deleted the selection stays.
    if (ColorRampDeleteKey(Ramp, Selected)) Selected = -1;
    UpdateText();
  }
  return false;
}

// --- AlphaRampEdit ---

uint32_t AlphaRampEdit::GetClassID() const { return MakeClassTag("ALRE"); }

void AlphaRampEdit::Expose(PropertyMap* map) { map->SetWidgetClass("AlphaRampEdit", this); }

AlphaRampEdit::AlphaRampEdit() {
  LinkChild(&Popup);
  Popup.SetFlag(WF_VISIBLE, false);
}

// Popup is a member and is destroyed before the Widget base, so it has to leave the child list
// here, while both still exist.
AlphaRampEdit::~AlphaRampEdit() { UnlinkChild(&Popup); }

// Indices outside the ramp take the value of the nearest end key; for i above 0 the ramp needs at
// least one key.
float AlphaRampEdit::KeyValue(int i) const {
  if (i <= 0) return Ramp.Values[0];
  if (i >= Ramp.Count) return Ramp.Values[Ramp.Count - 1];
  return Ramp.Values[i];
}

void AlphaRampEdit::UpdateText() {
  char text[1024];
  Ramp.ToString(text, sizeof text);
  Publish(text);
}

void AlphaRampEdit::ParseText() {
  Ramp.FromString(GetText());
  if (!publishing_) Selected = -1;
}

// Setting Dragging makes the slider follow the mouse at once, without a press on its own bar; its
// OnLButtonUp ends that. The 13 x 120 size meets the narrower-than-tall condition of
// WeightEdit::Render.
void AlphaRampEdit::ShowPopup(float value, int x, int y) {
  Popup.Weight = value;
  Popup.SetExt(static_cast<float>(x), static_cast<float>(y), 13, 120);
  Popup.Dragging = true;
  Popup.SetFlag(WF_VISIBLE, true);
}

void AlphaRampEdit::Render() {
  const Rct r = GetScreenRect();
  // The popup sends no notice of changes, so its weight is fetched here on each draw while it
  // shows. This changes only the ramp; the text follows at the next UpdateText.
  if (Popup.IsVisible() && Selected >= 0 && Selected < Ramp.Count) Ramp.Values[Selected] = Popup.Weight;
  for (int i = 1; i < Ramp.Count; ++i) {
    const float v0 = KeyValue(i - 1), v1 = KeyValue(i);
    const float x0 = r.x + r.w * KeyTime(i - 1), x1 = r.x + r.w * KeyTime(i);
    GradientRect(x0, r.y, x1 - x0, r.h, PackColorARGB(1, v0, v0, v0), PackColorARGB(1, v1, v1, v1));
    rsLine(x0, r.y + (1 - v0) * r.h, x1, r.y + (1 - v1) * r.h, 0, 0xFFFF6666);
  }
  DrawMarkers(r);
  rsFlushPoly2D(true);
  rsFlushLines2D(true);
  // Drawn after the ramp's own flushes, so the popup lies over the gradients and markers.
  Popup.Render();
}

bool AlphaRampEdit::OnLButtonDown(int x, int y) {
  if (!HitTest(static_cast<float>(x), static_cast<float>(y))) return false;
  const int k = PickKey(static_cast<float>(x));
  if (k != -1) {
    Selected = k;
    Dragging = true;
    UpdateText();
  }
  return false;
}

bool AlphaRampEdit::OnMouseMove(int x, int, int) {
  if (!Dragging || Selected <= 0 || Selected >= Ramp.Count - 1) return false;
  const float t = RampTimeOf(static_cast<float>(x));
  if (KeyTime(Selected - 1) < t && t < KeyTime(Selected + 1)) {
    Ramp.Times[Selected] = t;
    UpdateText();
  }
  return false;
}

bool AlphaRampEdit::OnLButtonUp(int, int) {
  Dragging = false;
  // Publishes the value that Render took from the popup, which has not reached the text by itself.
  UpdateText();
  return false;
}

bool AlphaRampEdit::OnLButtonDbl(int x, int y) {
  if (!HitTest(static_cast<float>(x), static_cast<float>(y))) return false;
  const int k = PickKey(static_cast<float>(x));
  if (k == -1) return false;
  Selected = k;
  // The popup starts from the key's present value, because Render will copy its weight back into
  // the selected key.
  ShowPopup(KeyValue(k), x, y);
  UpdateText();
  return false;
}

bool AlphaRampEdit::OnRButtonDown(int x, int y) {
  if (!HitTest(static_cast<float>(x), static_cast<float>(y))) return false;
  const float t = RampTimeOf(static_cast<float>(x));
  if (t < 0 || t > 1) return false;
  // The new key and the popup both start at 1, so the first copy in Render changes nothing until
  // the mouse moves.
  Selected = Ramp.AddKey(t, 1.0f);
  ShowPopup(1.0f, x, y);
  UpdateText();
  return false;
}

bool AlphaRampEdit::OnKeyDown(int key, int) {
  if (key == kBackspace) {
    // Clearing Selected also stops Render from copying a visible popup's weight into whichever key
    // took the freed index.
    if (AlphaRampDeleteKey(Ramp, Selected)) Selected = -1;
    UpdateText();
  }
  return false;
}
