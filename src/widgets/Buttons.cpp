/*
 * Draws labels and push buttons and turns mouse presses and releases into the Pressed signal. A
 * push button keeps Down set from press to release, while a radio button flips it on each press
 * and keeps the new state. RadioGroup listens to Pressed of its radio children and settles their
 * Down states on release, so exclusivity rests on that signal and not on the mouse code.
 */
#include "widgets/Buttons.h"

#include <algorithm>

#include "math/rsDraw.h"
#include "widgets/WidgetDraw.h"
#include "widgets/WidgetSprites.h"

Label::Label() { BgColor = 0; }

void Label::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetWidgetClass("Label", this);
  map->Add(new Property<Label, const char*>(
      "Caption", "cstring", [](Label& l) { return l.Caption.c_str(); },
      [](Label& l, const char* t) { l.Caption = t ? t : ""; }));
}

void Label::Render() {
  Rct r = GetScreenRect();
  rsRect(r, 0.0f, BgColor);
  rsFlush(true);
  WidgetDrawText(int(r.x + 1), int(r.y), TextColor, Caption.c_str());
  WidgetDrawText(int(r.x + 1 + float(WidgetTextWidth(Caption.c_str())) + 2), int(r.y), TextColor, Text.c_str());
  FlushText();
}

Button::Button() {
  BgColor = 0xFFD6D3CE;
  SetFlag(WF_RESERVED, false);
}

void Button::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetWidgetClass("Button", this);
  map->AddBoolField("Down", &Down);
  map->Add(new Property<Button, const char*>(
      "SpritePack", "cstring", [](Button& b) { return b.SpritePack.c_str(); },
      [](Button& b, const char* t) { b.SpritePack = t ? t : ""; }));
  map->AddIntField("SpriteID", &SpriteID);
  map->AddBoolField("DrawBorder", &DrawBorder);
  map->Add(new SignalMember("pressed", this, &Pressed));
}

void Button::Render() {
  Rct r = GetScreenRect();
  if (Down) r.y += 1;
  // The lookup repeats on each draw while the id is -1, so a button first drawn before
  // WidgetSprites is set can still get its sprite later.
  if (PackageID == -1 && !SpritePack.empty() && WidgetSprites)
    PackageID = WidgetSprites->GetPackageID(SpritePack.c_str());
  uint32_t panel = BgColor, text = TextColor;
  if (!IsEnabled()) {
    text = DisabledTextColor;
    panel = 0x99E6E3EE;
  }
  if (DrawBorder) {
    rsColoredPanel(r, 0.0f, panel);
    rsFlush(true);
  }
  if (PackageID >= 0 && WidgetSprites) {
    int fw = WidgetSprites->GetFrameWidth(PackageID, SpriteID);
    int fh = WidgetSprites->GetFrameHeight(PackageID, SpriteID);
    WidgetSprites->SetColor(panel);
    WidgetSprites->DrawFrameAt(PackageID, SpriteID, int((r.w - float(fw)) / 2 + r.x), int((r.h - float(fh)) / 2 + r.y),
                               0.0f, false);
    WidgetSprites->Flush(true);
  }
  float tw = float(WidgetTextWidth(Text.c_str()));
  float th = float(GetTextHeight());
  // Centred, but held inside the left edge: with r.x 10, width 40 and a text 60 wide the centred
  // start would be 0, so 11 is used and the text runs over on the right.
  float x = std::max(r.x + 1, r.x + r.w / 2 - tw / 2);
  float y = std::max(r.y, r.y + r.h / 2 - th / 2);
  WidgetDrawText(int(x), int(y), text, Text.c_str());
  FlushText();
}

bool Button::OnLButtonDown(int x, int y) {
  if (!HitTest(float(x), float(y))) return false;
  Down = true;
  return true;
}

bool Button::OnLButtonUp(int x, int y) {
  if (!HitTest(float(x), float(y)) || !Down) return false;
  // Handlers run while Down is still true; it is cleared after them.
  Pressed.Fire();
  Down = false;
  return true;
}

void RadioButton::Expose(PropertyMap* map) {
  if (!map) return;
  Button::Expose(map);
  map->SetClass("RadioButton", this);
}

bool RadioButton::OnLButtonDown(int x, int y) {
  if (!HitTest(float(x), float(y))) return false;
  Down = !Down;
  return true;
}

// Down is not tested here, since the press may just have flipped it up and the group must hear of
// that too.
bool RadioButton::OnLButtonUp(int x, int y) {
  if (!HitTest(float(x), float(y))) return false;
  Pressed.Fire();
  return true;
}

RadioGroup::RadioGroup() { AlignToParent(true); }

void RadioGroup::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetWidgetClass("RadioGroup", this);
  map->AddBoolField("AllowNonePressed", &AllowNonePressed);
}

bool RadioGroup::AddChild(IReflected* child) {
  // A widget that is no radio button is still linked and answered as taken: the script loader deletes a
  // child the parent did not take, which would leave a linked widget freed.
  if (!Widget::AddChild(child)) return false;
  // The handler keeps plain pointers to the group and the button, so both must outlive the
  // connection.
  if (auto* radio = dynamic_cast<RadioButton*>(child))
    radio->Pressed.Connect([this, radio] { OnButtonPressed(radio); });
  return true;
}

// Runs after the press has already flipped `button`. With A down, a click on B sets B down and
// then lets A up here; a second click on B lifts it, and the last line puts it back when
// AllowNonePressed is false.
void RadioGroup::OnButtonPressed(RadioButton* button) {
  for (Widget* c : Children) {
    auto* r = dynamic_cast<RadioButton*>(c);
    if (r && r != button && r->Down) r->Down = false;
  }
  if (!button->Down && !AllowNonePressed) button->Down = true;
}
