/*
 * Draws text labels, with an optional check box, and the skinned frames that carry them.
 * TextWidget::Draw shortens unwrapped text to the widget's width, measures it, then draws the box,
 * a shadow, the text and the hotkey. Press and release work together through Pressed to toggle
 * CheckTarget. FrameWidget::Draw picks skin, background and colour and leaves the rest to
 * DrawSkinRect. Measuring depends on the current font, so the text methods set theirs first.
 */
#include "simple_widgets/TextWidget.h"

#include <cstring>
#include <set>
#include <string>

#include "simple_widgets/RichText.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "math/TextOutput.h"
#include "math/rsDraw.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SkinRect.h"
#include "simple_widgets/UnicodeFonts.h"

// ---------------------------------------------------------------------------------------------------------
// TextWidget

TextWidget::TextWidget() {
  Text.SetParent(this);
  InitFields();
}

void TextWidget::InitFields() {
  BoxHeight = 0;
  Align = 1;
  Font = 12;
  // 10000 stands for no wrapping. Draw shortens text only from this value up; a smaller one is
  // handed to DrawRichText as the wrap width.
  WrapWidth = 10000;
  TextColor = 0xFFFFFFFF;
  ShadowColor = 0x80000000;
  Pressed = false;
  CheckTarget = nullptr;
  Cursor = 0;
  AddCallback(kWidgetDraw, Callback(this, &TextWidget::Draw));
  AddCallback(513, Callback(this, &TextWidget::OnLeftDown));
  AddCallback(514, Callback(this, &TextWidget::OnLeftUp));
}

void TextWidget::Reset(void* data) {
  if (auto* w = dynamic_cast<TextWidget*>(AsObject(data))) w->TextWidget::InitFields();
}

void TextWidget::RegisterMembers() {
  if (!BeginRegistration()) return;
  LinkParentClass(this, GetPrototype<BaseWidget>());
  RegisterObjectMember<_str>(this, &Text, "Text");
  RegisterValueMember<_int>(this, &Align, "Align");
}

int TextWidget::GetTextHeight() {
  SetCurrentFont(uint8_t(Font));
  return ::GetTextHeight();
}

int TextWidget::TextMargins() const {
  // Left-aligned text starts 4 pixels in and keeps as much free at the right; centred text needs only a
  // pixel on either side of the frame's border. (A check box's room is part of GetTextWidth.)
  return Align == 0 ? 8 : 2;
}

int TextWidget::GetTextWidth() {
  SetCurrentFont(uint8_t(Font));
  int w = GetUnicodeTextWidth(Text.c_str());
  // The box is as high as a text line and has a gap of 8: a line of 14 adds 22. Draw reserves the
  // same amount, so both must change together.
  if (CheckTarget) w += ::GetTextHeight() + 8;
  return w;
}

bool TextWidget::OnLeftDown() {
  Pressed = true;
  return false;
}

bool TextWidget::OnLeftUp() {
  // A release counts only after a press on this widget; Draw clears Pressed when the mouse leaves.
  // The value is flipped before the callbacks run, so they see the new state.
  if (CheckTarget && Pressed) {
    *CheckTarget = !*CheckTarget;
    RunCallbacks(kWidgetChanged);
    return true;
  }
  return false;
}

namespace {

std::vector<std::string>& CutTexts() {
  static std::vector<std::string> texts;
  return texts;
}

void RecordCutText(const std::string& text, int width, int maximum) {
  static std::set<std::string> reported;
  // Drawing repeats each frame, so a text is recorded and logged just the first time, with the
  // widths of that moment.
  if (!reported.insert(text).second) return;
  CutTexts().push_back(text);
  Logger::Warning("Text cut to fit: \"%s\" (%d of %d pixels)", text.c_str(), width, maximum);
}

}  // namespace

const std::vector<std::string>& TextsCutToFit() { return CutTexts(); }

// Shortens the text in place and returns true only if it was cut. Text under 3 bytes and a
// negative maximum are refused before wholeWidth is written.
bool CutTextToWidth(char* text, int maximum, int* wholeWidth) {
  if (!text || maximum < 0 || std::strlen(text) < 3) return false;
  const int whole = GetUnicodeTextWidth(text);
  if (wholeWidth) *wholeWidth = whole;
  if (whole <= maximum) return false;
  // 0x85 is the ellipsis in the Windows-1252 code page, one byte that takes the place of three
  // dots.
  const int ellipsis = ::GetTextWidth("%c", char(0x85));
  int p = 0, w = 0;
  for (;;) {
    int n = 1;
    const uint16_t c = NextTextChar(text + p, &n);
    if (c == 0) return false;
    const int cw = GetUnicodeCharWidth(c);
    // Room for the ellipsis is kept with each character. With a maximum of 50, an ellipsis of 10
    // and characters 8 wide, five fit exactly (40 + 10) and the sixth is replaced. If not even the
    // first fits, the ellipsis stands alone.
    if (w + cw + ellipsis > maximum) {
      text[p] = char(0x85);
      text[p + 1] = 0;
      return true;
    }
    // A character may take several bytes; stepping by n keeps the cut from splitting one.
    p += n;
    w += cw;
  }
}

char* FitTextToWidth(const char* source, char* buffer, int size, int maximum) {
  // A buffer too small for the reserve below gets an empty string, if it has any room at all.
  if (!buffer || size < 5) {
    if (buffer && size > 0) buffer[0] = 0;
    return buffer;
  }
  std::memset(buffer, 0, size_t(size));
  if (source) std::strncpy(buffer, source, size_t(size - 4));
  // Ends the copy before the reserved bytes: a buffer of 256 holds at most 251 bytes of text, even
  // before any cut for width.
  buffer[size - 5] = 0;
  // The cut overwrites the copy; the logged text is the copy before it, still there in source.
  const size_t copied = std::strlen(buffer);
  int whole = 0;
  if (CutTextToWidth(buffer, maximum, &whole)) RecordCutText(std::string(source, copied), whole, maximum);
  return buffer;
}

bool TextWidget::Draw() {
  if (!MouseOver) Pressed = false;
  if (Text.len == 0) return false;
  SetCurrentFont(uint8_t(Font));
  const int th = ::GetTextHeight();
  char fitted[256];
  const char* s = Text.c_str();
  if (WrapWidth >= 10000) {
    // A left-aligned widget 120 wide has room for 112 pixels, or 90 with a check box and a line
    // height of 14. If the result is negative, the text is left whole.
    const int room = int(Rect.w) - TextMargins() - (CheckTarget ? th + 8 : 0);
    s = FitTextToWidth(Text.c_str(), fitted, sizeof fitted, room);
  }
  int w = WrapWidth;
  // The last argument is false for this measuring pass. Its height and the width in w are needed
  // to centre the text.
  const int h = DrawRichText(0, 0, s, Font, 0, &w, 10000, Align, false);
  const float box = BoxHeight != 0 ? BoxHeight : Rect.h;
  const int dy = int((box - float(h)) / 2);
  float x = 0;
  if (CheckTarget) {
    const uint32_t c = WidgetShell().InterfaceColor;
    // What is queued goes out before DrawSkinRect changes textures and shader.
    rsFlush(true);
    Rct frame(AbsX - 1, AbsY + float(dy) - 1, float(th + 2), float(th + 2));
    DrawSkinRect(frame, -2, Rct(0, 0, 1, 1), c, -1, 1, 1);
    if (*CheckTarget) {
      Rct inner(AbsX, AbsY + float(dy), float(th), float(th));
      DrawSkinRect(inner, -1, Rct(0, 0, 1, 1), c, -1, 1, 1);
      DrawBaseIconCell(Rct(AbsX, AbsY + float(dy) - 1, float(th), float(th)), 55, 0xFFFFFFFF);
    }
    rsFlush(true);
    x = float(th + 8);
  }
  if (Align != 0)
    x = float(int(x + (Rect.w - float(w)) / 2));
  else
    x += 4;
  const Rct r(AbsX, AbsY + float(dy), Rect.w, Rect.h - float(dy));
  int ww = WrapWidth;
  // The shadow goes first, one pixel left of and below the text, so the text covers it.
  DrawRichText(int(x + r.x - 1), int(r.y), s, Font, ShadowColor, &ww, 10000, Align, true);
  // Set again because DrawRichText gets a pointer to the width and may have changed it.
  ww = WrapWidth;
  DrawRichText(int(x + r.x), int(r.y - 1), s, Font, TextColor, &ww, 10000, Align, true);
  const char* k = HotkeyText(this);
  if (*k) DrawTextA(int(r.x + r.w - float(::GetTextWidth("%s", k)) - 1), int(r.y), TextColor, "%s", k);
  SetCurrentFont(8);
  FlushTextBatch();
  return false;
}

// ---------------------------------------------------------------------------------------------------------
// FrameWidget

FrameWidget::FrameWidget() {
  uv = Rct();
  InitFields();
}

void FrameWidget::InitFields() {
  static int stdbutton = -1;
  // Without a render system the value stays -1, which SkinTextureId turns into the same texture
  // when the frame is drawn.
  if (stdbutton < 0 && IRS) stdbutton = IRS->GetTextureID("stdbutton.dds");
  FrameTexture = stdbutton;
  PushedLook = false;
  uv = Rct(0, 0, 1, 1);
  BackTexture = -1;
  BackScaleX = BackScaleY = 1;
  HoverColor = 0;
  Cursor = 0;
  Color = WidgetShell().InterfaceColor;
  AddCallback(kWidgetDraw, Callback(this, &FrameWidget::Draw));
  AddCallback(kWidgetDraw, Callback<TextWidget>(this, &TextWidget::Draw));
  AddCallback(513, Callback<BaseWidget>(this, &BaseWidget::ReleaseLeftButton));
  AddCallback(513, Callback<BaseWidget>(this, &BaseWidget::ReleaseRightButton));
}

void FrameWidget::Reset(void* data) {
  if (auto* w = dynamic_cast<FrameWidget*>(AsObject(data))) w->FrameWidget::InitFields();
}

void FrameWidget::RegisterMembers() {
  if (!BeginRegistration()) return;
  LinkParentClass(this, GetPrototype<BaseWidget>());
  RegisterValueMember<_int>(this, &FrameTexture, "FrameTexture");
  RegisterValueMember<_float>(this, &uv.x, "uv.x");
  RegisterValueMember<_float>(this, &uv.y, "uv.y");
  RegisterValueMember<_float>(this, &uv.w, "uv.w");
  RegisterValueMember<_float>(this, &uv.h, "uv.h");
}

bool FrameWidget::Draw() {
  // A copy is passed on, because DrawSkinRect floors the rectangle it is given.
  Rct r(AbsX, AbsY, Rect.w, Rect.h);
  const uint32_t colour = MouseOver && HoverColor != 0 ? HoverColor : Color;
  // The change is stored: a frame that has once been drawn with text keeps background -2 after the
  // text is emptied.
  if (BackTexture == -1 && Text.len > 0) BackTexture = -2;
  // PushedLook overrides whatever FrameTexture says, the gradient frame included.
  int skin = PushedLook ? -2 : FrameTexture;
  int back = BackTexture;
  if (skin == -3) {
    // The gradient frame is the plain frame over the gradient background; -3 is no skin texture of its
    // own, and passed on as one it drew nothing, leaving dialogs and pop-ups without their frames.
    skin = -1;
    // Only the default background gives way to the gradient. A frame with text has -2 by now and
    // keeps it.
    if (back == -1) back = -3;
  }
  DrawSkinRect(r, skin, uv, colour, back, BackScaleX, BackScaleY);
  return false;
}
