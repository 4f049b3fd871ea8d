/*
 * Draws a box with optional text and flips its state on a click, and adds an editor that maps the
 * same state to the words "true" and "false". Clicks go through Toggle, while Check and Uncheck
 * act only on a real change. Each of the three sets Checked before firing, so a handler reads the
 * new state. The editor hangs on those signals: new text sets the state, and a changed state
 * rewrites the text.
 */
#include "widgets/CheckButton.h"

#include <strings.h>

#include "math/rsDraw.h"
#include "widgets/WidgetDraw.h"

CheckButton::CheckButton() { SetFlag(WF_RESERVED, false); }

void CheckButton::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetWidgetClass("CheckButton", this);
  map->AddBoolField("Checked", &Checked);
  map->AddIntField("ThumbW", &ThumbW);
  map->AddIntField("ThumbH", &ThumbH);
  map->AddBoolField("ShowText", &ShowText);
  map->AddMethod<CheckButton>("Toggle", &CheckButton::Toggle);
  map->AddMethod<CheckButton>("Check", &CheckButton::Check);
  map->AddMethod<CheckButton>("Uncheck", &CheckButton::Uncheck);
  map->Add(new SignalMember("checked", this, &CheckedSignal));
  map->Add(new SignalMember("unchecked", this, &UncheckedSignal));
}

void CheckButton::Toggle() {
  Checked = !Checked;
  (Checked ? CheckedSignal : UncheckedSignal).Fire();
}

void CheckButton::Check() {
  // Already checked means no signal, so repeated calls do not notify listeners again.
  if (Checked) return;
  Checked = true;
  CheckedSignal.Fire();
}

void CheckButton::Uncheck() {
  if (!Checked) return;
  Checked = false;
  UncheckedSignal.Fire();
}

bool CheckButton::OnLButtonDown(int x, int y) {
  if (!HitTest(float(x), float(y))) return false;
  Toggle();
  return true;
}

void CheckButton::Render() {
  Rct r = GetScreenRect();
  Rct box;
  box.x = r.x;
  // Centres the box vertically: a row 20 high with ThumbH 12 puts it 10 - 6 = 4 below the top.
  box.y = r.y + r.h / 2 - float(ThumbH) / 2;
  box.w = float(ThumbW);
  box.h = float(ThumbH);
  rsInnerPanel(box, 0.0f, BgColor);
  Rct inner = box;
  // The mark sits 2 pixels inside each edge, so a 12 by 12 box gets an 8 by 8 mark.
  inner.x += 2;
  inner.y += 2;
  inner.w -= 4;
  inner.h -= 4;
  if (Checked) rsThickPanel(inner, 0.0f, IsEnabled() ? 0xFF000000u : 0xFF777777u);
  if (!Text.empty() && ShowText) WidgetDrawText(int(inner.x + inner.w + 3), int(inner.y), TextColor, Text.c_str());
  rsFlush(true);
  FlushText();
}

// Any text other than "true", in whatever letter case, counts as unchecked, the empty text
// included.
BoolPropEditor::BoolPropEditor() {
  ShowText = false;
  TextChanged.Connect([this] {
    if (strcasecmp(Text.c_str(), "true") == 0)
      Check();
    else
      Uncheck();
  });
  // Stored without TextChanged, so a change of state does not come back through the first connection.
  CheckedSignal.Connect([this] { StoreText("true"); });
  UncheckedSignal.Connect([this] { StoreText("false"); });
}

void BoolPropEditor::Render() {
  // The row's rectangle is saved because the base draws from the current one; without the restore
  // the editor would shrink by 4 pixels on every frame.
  const float l = Left, t = Top, w = Width, h = Height;
  SetExt(l, t + 1, w - 4, h - 4);
  CheckButton::Render();
  SetExt(l, t, w, h);
}
