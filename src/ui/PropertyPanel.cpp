/*
 * Turns a reflected object into rows of editing widgets and holds the handlers behind them.
 * BuildPropertyPanel calls itself for each shown member until it reaches a plain value, then picks
 * a control by the value's class name. Sliders, check boxes and combo boxes are given the value's
 * address directly; the other values get a box with one callback that refreshes it on drawing and
 * another that edits it on a click. Text editing goes through the class engine's XML Save and
 * Load. Widgets and callbacks hold raw addresses, so the edited object must outlive the panel.
 */
#include "ui/PropertyPanel.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ClassEngine/Enumerator.h"
#include "ClassEngine/XmlNode.h"
#include "math/IRenderSystem.h"
#include "math/TextOutput.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/TextMenu.h"
#include "simple_widgets/TextWidget.h"
#include "simple_widgets/UnicodeFonts.h"
#include "ui/ModalDialog.h"

namespace {

constexpr float kRowHeight = 20;
// Below this width a row stacks its label above its control instead of giving each one half.
constexpr float kNarrowWidth = 250;
constexpr int kFont = 12;
// Selector of the property-panel view of the class engine.
constexpr int kPanelView = 7;

TextWidget* Label(BaseWidget* parent, const Rct& r, const char* name, int align, const char* hint) {
  auto* t = new TextWidget;
  t->Rect = r;
  t->Text = GetLocalText(name);
  t->Font = kFont;
  t->Align = align;
  if (hint) t->SetHint(hint);
  parent->AddSubWidget(t);
  return t;
}

FrameWidget* Box(BaseWidget* parent, const Rct& r, const char* hint) {
  auto* f = new FrameWidget;
  f->Rect = r;
  f->Font = kFont;
  if (hint) f->SetHint(hint);
  parent->AddSubWidget(f);
  return f;
}

// Whether the `g` members after the group's delimiter at `i` show their texts whole side by side in a row
// `W` wide that starts at `x`: each cell is W / g - x wide, and a command button centres its text in it
// with a pixel free on either side.
bool GroupFitsRow(BaseClass* type, void* data, const char* cls, int i, int g, int count, float x, float W) {
  // Text is measured in the current font, so the panel's font must be set first; font 8 is made
  // current again before returning. With W = 400, g = 2 and x = 4 a cell is 196 wide, so a button
  // text of up to 194 pixels fits.
  SetCurrentFont(uint8_t(kFont));
  bool fits = true;
  for (int j = i + 1; j <= i + g && j < count && fits; ++j) {
    BaseClass* tj = type->GetShownType(j, data, kPanelView);
    // Only visible command buttons can refuse the side-by-side layout; other controls in the group
    // are not measured.
    if (!tj || !tj->IsCommand() || type->IsShownHidden(j, data, kPanelView)) continue;
    const char* label = type->GetShownLabel(j, data, cls, kPanelView);
    fits = float(GetUnicodeTextWidth(GetLocalText(label ? label : "")) + 2) <= W / float(g) - x;
  }
  SetCurrentFont(8);
  return fits;
}

// The button starts where `box` ends, so the caller must first take kRowHeight off the box's width
// to keep both inside the row.
FrameWidget* SideButton(BaseWidget* parent, const Rct& box, const char* hint) {
  FrameWidget* b = Box(parent, Rct(box.x + box.w, box.y, kRowHeight, kRowHeight), hint);
  auto* icon = new DrawTexRect;
  icon->SetIcon(0, 0, 0, 0);
  icon->Rect = Rct(0, 0, 18, 19);
  b->AddSubWidget(icon);
  return b;
}

}  // namespace

ButtonManager& GetButtonManager() {
  static ButtonManager manager;
  return manager;
}

// The value's text form is whatever its type saves as the node's value, the same form
// LoadValueText reads back.
std::string ValueText(BaseClass* type, void* data, void* extra) {
  XmlNode node("value");
  type->Save(&node, data, extra);
  return node.GetValue();
}

// Load may have changed part of the value before it refuses the text, so the old text is taken
// first and loaded back on failure. False tells the caller that the text was not accepted.
bool LoadValueText(BaseClass* type, void* data, void* extra, const char* text) {
  const std::string old = ValueText(type, data, extra);
  XmlNode node("value");
  node.SetValue(text);
  if (type->Load(&node, data, nullptr, extra)) return true;
  XmlNode back("value");
  back.SetValue(old.c_str());
  type->Load(&back, data, nullptr, extra);
  return false;
}

// Runs each time the box is drawn and reads the id afresh, so a newly picked or cleared texture
// shows without a rebuild. Handlers that draw return false and those that act on a click return
// true; new ones should keep to this.
bool ButtonManager::DrawTextureName(CallbackArg data) {
  auto* t = dynamic_cast<TextWidget*>(CurrentWidget);
  if (!t) return false;
  const int32_t id = *reinterpret_cast<int32_t*>(data);
  const char* name = id >= 0 && IRS ? IRS->GetTextureName(id) : nullptr;
  std::string s = name ? name : "";
  // Only the file name is shown: "Textures\\wood.tga" becomes "wood.tga".
  const size_t cut = s.find_last_of("\\/");
  if (cut != std::string::npos) s.erase(0, cut + 1);
  t->Text = s.c_str();
  return false;
}

// -1 stands for no texture; DrawTextureName shows an empty name for it.
bool ButtonManager::ClearTexture(CallbackArg data) {
  *reinterpret_cast<int32_t*>(data) = -1;
  return true;
}

bool ButtonManager::DrawColor(CallbackArg data) {
  if (CurrentWidget) CurrentWidget->Color = *reinterpret_cast<uint32_t*>(data);
  return false;
}

// The dialog's answer can be ignored because it writes the colour only on Ok.
bool ButtonManager::PickColor(CallbackArg data) {
  ColorPickerDialog(reinterpret_cast<uint32_t*>(data));
  return true;
}

// `data` is a LOGFONTA: five 4-byte numbers and eight single bytes precede the face name, hence
// the offset of 28.
bool ButtonManager::DrawFontName(CallbackArg data) {
  auto* t = dynamic_cast<TextWidget*>(CurrentWidget);
  if (!t) return false;
  // The face name field is 32 bytes; it need not be terminated.
  const char* face = reinterpret_cast<const char*>(data) + 28;
  t->Text = std::string(face, strnlen(face, 32)).c_str();
  return false;
}

// Saves the value to text again on each draw, so a change made anywhere else appears too, at the
// cost of one Save per box and draw.
bool ButtonManager::DrawValueText(CallbackArg type, CallbackArg data, CallbackArg extra) {
  auto* t = dynamic_cast<TextWidget*>(CurrentWidget);
  if (t) t->Text = ValueText(reinterpret_cast<BaseClass*>(type), reinterpret_cast<void*>(data),
                             reinterpret_cast<void*>(extra)).c_str();
  return false;
}

bool ButtonManager::EditValueText(CallbackArg type, CallbackArg data, CallbackArg extra) {
  auto* cls = reinterpret_cast<BaseClass*>(type);
  void* d = reinterpret_cast<void*>(data);
  void* e = reinterpret_cast<void*>(extra);
  // The working buffer grows with the value's text: long values are edited whole, never cut or overrun.
  const std::string old = ValueText(cls, d, e);
  // Zero filling terminates the copied text. A 40-character value gets 1032 bytes, a
  // 2000-character one 2001.
  std::vector<char> buffer(std::max<size_t>(old.size() + 1, 1032), 0);
  std::memcpy(buffer.data(), old.c_str(), old.size());
  int x = 0, y = 0;
  // The input dialog is placed at the middle of the clicked box.
  if (CurrentWidget) {
    x = int(CurrentWidget->AbsX + CurrentWidget->Rect.w / 2);
    y = int(CurrentWidget->AbsY + CurrentWidget->Rect.h / 2);
  }
  // With no input dialog installed the buffer still holds the old text, and the load below puts
  // the same value back.
  if (WidgetShell().InputTextDialog) WidgetShell().InputTextDialog(x, y, buffer.data(), int(buffer.size()));
  buffer.back() = 0;
  LoadValueText(cls, d, e, buffer.data());
  return true;
}

// Loads a node without text, so what "cleared" means is up to the value's type.
bool ButtonManager::ClearValue(CallbackArg type, CallbackArg data, CallbackArg extra) {
  XmlNode node("value");
  reinterpret_cast<BaseClass*>(type)->Load(&node, reinterpret_cast<void*>(data), nullptr,
                                           reinterpret_cast<void*>(extra));
  return true;
}

// `data` is the object that owns the command, not the command member; BuildPropertyPanel passes it
// that way.
bool ButtonManager::RunCommandMember(CallbackArg type, CallbackArg data, CallbackArg) {
  reinterpret_cast<BaseClass*>(type)->RunCommand(reinterpret_cast<BaseClass*>(data), nullptr);
  return true;
}

// The number goes both to the shared DialogResult and to the dialog's own result, which is the one
// ShowModalDialog waits on. Buttons count from 1 because 0 means not answered; Escape without a
// Cancel button passes 0, and the loop then ends by its own flag.
bool ButtonManager::CloseDialog(CallbackArg button, CallbackArg dialog, CallbackArg result) {
  DialogResult = int32_t(button);
  if (result) *reinterpret_cast<int32_t*>(result) = int32_t(button);
  reinterpret_cast<BaseWidget*>(dialog)->Destroy();
  return true;
}

// `rect` brings in the position, width and a starting height, and takes back the height used,
// which callers add up to place the next row. A height of 0 means nothing was added. The position
// and width are left alone.
void BuildPropertyPanel(BaseWidget* parent, Rct* rect, const char* name, BaseClass* type, void* data,
                        intptr_t extra) {
  // Decided for each call, not for the whole panel: a 500-wide panel split into two cells gives
  // each less than 250, so their controls stack although the panel is wide.
  const bool narrow = rect->w < kNarrowWidth;
  if (!type) {
    rect->h = 0;
    return;
  }
  // A reflected object describes its own members, so the object itself takes over as the type.
  // CreateDialogPanel passes the object as `type` with null data, and it then serves as both.
  if (type->IsReflected()) {
    if (data) type = static_cast<BaseClass*>(data);
    else data = type;
  }
  if (!name) name = "";
  const std::string hintKey = name[0] ? std::string(name) + "_HINT" : std::string();
  // A leading '#' switches off this row's hints and is then removed, so "#Size" is labelled from
  // "Size" without a hint, while "Size" gets the hint key "Size_HINT".
  const bool setHints = name[0] != '#';
  if (name[0] == '#') ++name;
  const char* hint = setHints && !hintKey.empty() ? hintKey.c_str() : nullptr;
  const std::string cls = type->GetClassName() ? type->GetClassName() : "";
  const int count = type->GetShownCount(data, kPanelView);
  const float x = rect->x, y0 = rect->y, W = rect->w;
  ButtonManager* bm = &GetButtonManager();

  if (count > 0) {
    if (!type->IsReflected()) return;
    float y = y0;
    for (int i = 0; i < count; ++i) {
      BaseClass* t = type->GetShownType(i, data, kPanelView);
      void* a = type->GetShownPtr(i, data, kPanelView);
      void* e = type->GetShownExtra(i, data, kPanelView);
      const char* l = type->GetShownLabel(i, data, cls.c_str(), kPanelView);
      if (!t || !a || type->IsShownHidden(i, data, kPanelView)) continue;
      // A Delimiter labelled with one digit opens a group: "3" sets the next three members side by
      // side. "D" gives 0 in atoi and goes on as an ordinary row, drawn as a thin line.
      if (l && std::strlen(l) == 1 && std::strcmp(t->GetClassName(), "Delimiter") == 0) {
        const int g = std::atoi(l);
        // Buttons that would cut their texts side by side take a row each instead: the delimiter is passed
        // over and its members follow as ordinary rows.
        if (g > 0 && !GroupFitsRow(type, data, cls.c_str(), i, g, count, x, W)) continue;
        if (g > 0) {
          float rowH = 0;
          for (int j = i + 1; j <= i + g && j < count; ++j) {
            BaseClass* tj = type->GetShownType(j, data, kPanelView);
            void* aj = type->GetShownPtr(j, data, kPanelView);
            if (!tj || !aj || type->IsShownHidden(j, data, kPanelView)) continue;
            // The column follows the member's place in the group, so a hidden member leaves its
            // cell empty instead of moving the others.
            const int k = j - i - 1;
            // Taking cx from the right edge leaves a gap of x between cells: with x = 4, W = 400
            // and g = 2 they start at 4 and 204, each 196 wide.
            const float cx = x + k * W / g;
            Rct cell(cx, y, (k + 1) * W / g - cx, kRowHeight);
            BuildPropertyPanel(parent, &cell, type->GetShownLabel(j, data, cls.c_str(), kPanelView), tj,
                               tj->IsCommand() ? data : aj, intptr_t(type->GetShownExtra(j, data, kPanelView)));
            // The tallest cell sets the row's height, since a stacked control takes two rows.
            rowH = std::max(rowH, cell.h);
          }
          y += rowH;
          // Together with the loop's own step this passes the whole group: a delimiter at 4 with g
          // = 3 covers 5 to 7, and the loop goes on at 8.
          i += g;
          continue;
        }
      }
      Rct row(x, y, W, kRowHeight);
      // A command button runs on the object that owns it, not on the command member's own object.
      BuildPropertyPanel(parent, &row, l ? l : "", t, t->IsCommand() ? data : a, intptr_t(e));
      y += row.h;
    }
    rect->h = y - y0;
    return;
  }

  const float y = y0;
  const Rct left(x, y, W / 2, kRowHeight), right(x + W / 2, y, W / 2, kRowHeight);
  if (cls == "Delimiter") {
    // "D" draws a rule 3 pixels high; other text becomes a heading row.
    if (std::strcmp(name, "D") == 0) {
      rect->h = 3;
      Box(parent, Rct(x, y, W, 3), nullptr);
    } else {
      rect->h = kRowHeight;
      Label(parent, Rct(x, y, W, kRowHeight), name, 1, nullptr);
    }
    return;
  }
  if (cls == "CtrlFSlider" || cls == "CtrlISlider") {
    rect->h = kRowHeight;
    auto* s = new SimpleSlider;
    if (narrow) {
      s->Rect = Rct(x, y, W, 24);
      s->Caption = GetLocalText(name);
      s->CaptionFont = kFont;
      rect->h = 24;
    } else {
      Label(parent, left, name, 0, hint);
      s->Rect = right;
    }
    s->Color = WidgetShell().InterfaceColor;
    if (cls == "CtrlFSlider") {
      // `extra` points at two numbers, minimum then maximum, floats here and 32-bit integers for
      // the other slider. Without it the slider keeps its own limits.
      const float* range = reinterpret_cast<const float*>(extra);
      if (range) s->Minimum = range[0], s->Maximum = range[1];
      s->FloatVar = static_cast<float*>(data);
    } else {
      const int32_t* range = reinterpret_cast<const int32_t*>(extra);
      if (range) s->Minimum = float(range[0]), s->Maximum = float(range[1]);
      s->IntVar = static_cast<int32_t*>(data);
    }
    if (hint) s->SetHint(hint);
    parent->AddSubWidget(s);
    return;
  }
  const CallbackArg d = CallbackArg(data);
  if (cls == "_TextureID" || cls == "_WinFont" || cls == "_color") {
    rect->h = kRowHeight;
    Label(parent, narrow ? Rct(x, y, W, kRowHeight) : left, name, narrow ? 1 : 0, hint);
    const bool side = cls == "_TextureID";
    Rct r = narrow ? Rct(x, y + kRowHeight, W, kRowHeight) : right;
    // Makes room for the clear button before the box is built; SideButton then places it from the
    // same narrowed rectangle.
    if (side) r.w -= kRowHeight;
    if (narrow) rect->h = 2 * kRowHeight;
    FrameWidget* box = Box(parent, r, hint);
    if (cls == "_TextureID") {
      box->AddCallback(kWidgetDraw, Callback(bm, &ButtonManager::DrawTextureName, d));
      box->AddCallback(514, Callback(bm, &ButtonManager::PickTexture, d));
      FrameWidget* clear = SideButton(parent, r, setHints ? "CLEAR_TEXTURE_HINT" : nullptr);
      clear->AddCallback(514, Callback(bm, &ButtonManager::ClearTexture, d));
    } else if (cls == "_WinFont") {
      box->AddCallback(kWidgetDraw, Callback(bm, &ButtonManager::DrawFontName, d));
      box->AddCallback(514, Callback(bm, &ButtonManager::PickFont, d));
    } else {
      box->AddCallback(kWidgetDraw, Callback(bm, &ButtonManager::DrawColor, d));
      box->AddCallback(514, Callback(bm, &ButtonManager::PickColor, d));
    }
    return;
  }
  if (cls == "_bool") {
    rect->h = kRowHeight;
    TextWidget* t = Label(parent, Rct(x, y, W, kRowHeight), name, 0, hint);
    t->CheckTarget = static_cast<bool*>(data);
    return;
  }
  if (cls == "_index") {
    auto* en = reinterpret_cast<Enumerator*>(extra);
    // With fewer than two entries there is nothing to choose, so the member takes no row.
    if (en && en->GetAmount() < 2) {
      rect->h = 0;
      return;
    }
    rect->h = kRowHeight;
    const bool label = name[0] != 0;
    if (label) Label(parent, narrow ? Rct(x, y, W, kRowHeight) : left, name, narrow ? 1 : 0, hint);
    auto* c = new ComboBox;
    c->Color = WidgetShell().InterfaceColor;
    c->ComboFont = kFont;
    c->SelectionVar = static_cast<int32_t*>(data);
    if (!narrow) {
      c->Rect = right;
    } else if (label) {
      c->Rect = Rct(x, y + kRowHeight, W, kRowHeight);
      rect->h = 2 * kRowHeight;
    } else {
      c->Rect = Rct(x, y, W, kRowHeight);
    }
    if (hint) c->SetHint(hint);
    parent->AddSubWidget(c);
    // An enumeration's names are text keys where the table has them ("LOW-POLY"), else shown as they stand
    // ("TGA"); a name's hint is "<name>_HINT" when the table has one.
    for (int32_t i = 0; en && i < en->GetAmount(); ++i) {
      const char* item = en->GetStr(i);
      const std::string itemHint = std::string(item) + "_HINT";
      const std::string shown = FindLocalText(item) ? std::string(item) : "#" + std::string(item);
      c->AddItem(shown.c_str(), FindLocalText(itemHint.c_str()) ? itemHint.c_str() : nullptr);
    }
    return;
  }
  if (type->IsCommand()) {
    // The incoming height is used here, so callers must set it: 20 gives a button 18 high with a
    // free pixel above and below.
    FrameWidget* b = Box(parent, Rct(x, y + 1, W, rect->h - 2), hint);
    b->Text = GetLocalText(name);
    b->HoverColor = 0xFFBBBBBB;
    b->AddCallback(514, Callback(bm, &ButtonManager::RunCommandMember, CallbackArg(type), d, CallbackArg(extra)));
    rect->h = kRowHeight;
    return;
  }
  // Such a value has no control of its own; height 0 lets the next row close up.
  if (cls == name || cls.find('.') != std::string::npos) {
    rect->h = 0;
    return;
  }
  rect->h = kRowHeight;
  // Built at full width first, because the choice of layout needs the label's measured text.
  // Unlike the other controls, a narrow row stays on one line when the text fits: at W = 200 it
  // must be under 96 pixels.
  TextWidget* label = Label(parent, Rct(x, y, W, kRowHeight), name, 0, hint);
  const bool wide = !narrow || W / 2 - 4 > float(label->GetTextWidth());
  if (wide) label->Rect.w = W / 2;
  else label->Align = 1;
  Rct r = wide ? right : Rct(x, y + kRowHeight, W, kRowHeight);
  if (!wide) rect->h = 2 * kRowHeight;
  // A string with an extra is a file name: that extra is the filter for PickFileName. Strings
  // without one are edited as plain text.
  const bool file = extra && cls == "_str";
  if (file) {
    r.w -= r.h;
    FrameWidget* clear = SideButton(parent, r, nullptr);
    clear->AddCallback(514, Callback(bm, &ButtonManager::ClearValue, CallbackArg(type), d, CallbackArg(extra)));
  }
  FrameWidget* box = Box(parent, r, hint);
  box->PushedLook = true;
  box->AddCallback(kWidgetDraw, Callback(bm, &ButtonManager::DrawValueText, CallbackArg(type), d, CallbackArg(extra)));
  // Either click handler stores its result through LoadValueText, so text the type refuses leaves
  // the old value standing.
  if (file)
    box->AddCallback(514, Callback(bm, &ButtonManager::PickFileName, CallbackArg(type), d, CallbackArg(extra)));
  else
    box->AddCallback(514, Callback(bm, &ButtonManager::EditValueText, CallbackArg(type), d, CallbackArg(extra)));
}
