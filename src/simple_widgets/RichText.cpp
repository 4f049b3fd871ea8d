// Rich text layout. Each line is scanned twice: a measure pass finds where the line ends (wrapping at the
// last break opportunity before the width), its height and its width, and the space added per space when
// justifying; a second pass draws it (or lays it out again without drawing), starting from the same fonts
// and colours. Tags are parsed in both passes. No allocation: fixed-size state and tag buffer.
#include "simple_widgets/RichText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "math/TextOutput.h"
#include "platform/win/Time.h"
#include "simple_widgets/SimpleWidgets.h"
#include "simple_widgets/UnicodeFonts.h"

namespace {

// Copies a text into a fixed buffer, cut to fit.
void CopyText(char* out, size_t size, const char* text) {
  // A null text gives an empty string. The size must be at least 1, for the closing zero.
  size_t n = 0;
  for (; text && text[n] && n + 1 < size; ++n) out[n] = text[n];
  out[n] = 0;
}

// Name of the link last found under the cursor. It is shared by all rich texts, so links of the
// same name light up together, across lines and texts.
char g_hoveredLink[256] = "";
// Tick at which a drawn text first missed the cursor; 0 while no miss is being timed.
uint32_t g_hoverLostTick = 0;

// A block of text set at the left or right edge, which the lines beside it make room for. Width 0
// means there is none.
struct Frame {
  int top = 0, bottom = 0, width = 0;
  int x = 0;
};

// The whole state of one layout, held by value so that DrawRichText can copy it before a line and
// go back for the second pass. Y is the line's top while measuring and its bottom in the second
// pass, which lets characters of different fonts stand on a common lower edge.
struct RichTextLayout {
  uint32_t Color = 0, LinkColor = 0, DefaultColor = 0;
  int Font = 12, DefaultFont = 12;
  int X = 0, Y = 0, Width = 0;
  // 1000000 stands for a line end not found yet.
  int LineStart = 0, LineEnd = 1000000;
  // TextHeight is the tallest character of the line; LineHeight also takes in the extra space of a
  // "{dy" tag.
  int TextHeight = 0, Gap = 0, CursorX = 0, LineHeight = 0;
  // The last place where the line may wrap, with the cursor and character count there, so that a
  // wrap can take back what came after it.
  int BreakPos = -1, BreakX = 0, BreakCount = 0;
  int Spaces = 0;
  Frame LeftFrame, RightFrame;
  int CharCount = 0;
  const char* Text = nullptr;
  int SpaceExtra = 0;
  int HoverLinkIndex = -1;
  char LinkName[256] = "", HoverName[256] = "";
  int LinkIndex = 0;
  bool InLink = false, LinkHovered = false;
  uint32_t ColorStack[64];
  int ColorDepth = 0;
  int Align = 0, DefaultAlign = 0;
  bool HasLinks = false;
  // Double quotes in the text before LineStart (tags and characters alike): braces open tags only while
  // the count is even.
  int QuotesBefore = 0;

  // Mode 0 measures and sets LineEnd and SpaceExtra, mode 1 draws with them, mode 2 goes over the
  // line without drawing.
  bool ScanLine(int mode);
  // Applies one tag (the text between the braces); true when it ends the line ("{dy").
  bool ApplyTag(const char* tag, int mode);
  void Push() {
    // When 63 colours are saved, a further one is dropped.
    if (ColorDepth < 63) ColorStack[ColorDepth++] = Color;
  }
  void MakeFrame(Frame& f, const char* text, bool forever, bool right, int mode);
};

// Characters that may hang over the right edge instead of starting the next line.
bool IsNoBreak(unsigned char c) {
  return std::strchr(".!,?%:'\")+-=", c) != nullptr || c == 0x40;
}

// Tells whether a line may wrap between p and the c after it, even without a space: "fooBar"
// before the B, "item12" before the 1, "a/b" before the b.
bool BreakBefore(unsigned char c, unsigned char p) {
  if (c >= 'A' && c <= 'Z' && p >= 'a' && p <= 'z') return true;
  if (c >= '0' && c <= '9' && !(p >= '0' && p <= '9')) return true;
  if (p == '!' || p == '#' || p == '%' || p == '&' || (p >= ')' && p <= '/') || p == ':' || p == ';' ||
      (p >= 0x3D && p <= 0x40) || (p >= 0x5C && p <= 0x60) || (p >= 0x7C && p <= 0x7F))
    return true;
  return c == '\t' || c == '$' || c == '(' || c == '<' || c == '[' || c == '{';
}

void RichTextLayout::MakeFrame(Frame& f, const char* text, bool forever, bool right, int mode) {
  // The frame's text is laid out from the tag itself, whole, while the tag is being applied.
  int w = Width;
  const int h = DrawRichText(-100000, -100000, text, Font, Color, &w, 10000, 0, false);
  f.width = w;
  f.top = Y;
  // The 8 pixels keep the following lines clear of the frame: at Y 40 with a height of 30 it ends
  // at 78.
  f.bottom = forever ? 1000000 : Y + h + 8;
  f.x = right ? X + Width - w : X;
  if (mode == 1) {
    // The measuring call may have left another font current, and GetTextHeight below depends on
    // it. That height is taken off because Y is already the line's bottom when drawing.
    SetCurrentFont(uint8_t(Font));
    int ww = Width;
    DrawRichText(f.x, f.top - GetTextHeight(), text, Font, Color, &ww, 10000, 0, true);
  }
}

bool RichTextLayout::ApplyTag(const char* tag, int mode) {
  const size_t len = std::strlen(tag);
  if (std::strncmp(tag, "dy", 2) == 0) {
    // Added on top of the text height: "{dy10" after 16 pixel text gives 26.
    LineHeight += std::atoi(tag + 2);
    return true;
  }
  if ((tag[0] == 'l' || tag[0] == 'r' || tag[0] == 'L' || tag[0] == 'R') && std::strncmp(tag + 1, "frame ", 6) == 0) {
    const bool right = tag[0] == 'r' || tag[0] == 'R';
    const bool forever = tag[0] == 'L' || tag[0] == 'R';
    // Mode 2 keeps the frame that the measure pass made.
    if (mode == 0 || mode == 1) MakeFrame(right ? RightFrame : LeftFrame, tag + 7, forever, right, mode);
    return false;
  }
  if (tag[0] == 'R' && tag[1] == ' ') {
    ++LinkIndex;
    InLink = true;
    LinkColor = uint32_t(std::strtoul(tag + 2, nullptr, 16));
    const char* name = std::strchr(tag + 2, ' ');
    CopyText(LinkName, sizeof LinkName, name ? name + 1 : "");
    // The measure pass leaves the colour alone; afterwards a link with the hovered name starts in
    // its link colour.
    if (mode != 0 && HoverName[0] && std::strcmp(LinkName, HoverName) == 0) Color = LinkColor;
    return false;
  }
  if (tag[0] == 'C') {
    if (len == 1) {
      // A bare "{C" closes a link as well as a colour. The link tag itself saves no colour, so
      // with nothing saved the text returns to the default.
      Color = ColorDepth > 0 ? ColorStack[--ColorDepth] : DefaultColor;
      InLink = false;
      return false;
    }
    if (tag[1] == ' ') {
      Push();
      Color = uint32_t(std::strtoul(tag + 2, nullptr, 16));
      return false;
    }
    // Saved even when the letter is unknown and the colour stays, so that the closing "{C" still
    // has its partner.
    Push();
    if (len == 2) {
      switch (tag[1]) {
        case 'B': Color = 0xFF000000; break;
        case 'R': Color = 0xFFB83B3F; break;
        case 'D': Color = 0xFFFF0000; break;
        case 'N': Color = 0xFF502515; break;
        case 'W': Color = 0xFFFFFFFF; break;
        case 'Y': Color = 0xFFFFFF00; break;
        case 'G': Color = 0xFF60A05A; break;
        default: break;
      }
    }
    return false;
  }
  if (tag[0] == 'F') {
    if (len == 1) {
      // A bare "{F" resets the colour along with the font but leaves the saved colours in place.
      Font = DefaultFont;
      Color = DefaultColor;
    } else {
      Font = std::atoi(tag + 1);
    }
    SetCurrentFont(uint8_t(Font));
    return false;
  }
  if (tag[0] == 'A' && len <= 2) {
    switch (tag[1]) {
      case 'C': Align = 1; break;
      case 'R': Align = 2; break;
      case 'L': Align = 0; break;
      case 0: Align = DefaultAlign; break;
      default: break;
    }
    return false;
  }
  // An unknown tag is swallowed without effect.
  return false;
}

// Returns true at the end of the text (last line).
bool RichTextLayout::ScanLine(int mode) {
  // The later modes must keep LineEnd and SpaceExtra as measured here.
  if (mode == 0) {
    BreakPos = -1;
    BreakX = BreakCount = 0;
    TextHeight = LineHeight = Gap = 0;
    LineEnd = 1000000;
    CharCount = 0;
  }
  CursorX = 0;
  Spaces = 0;
  int previous = LineStart;
  SetCurrentFont(uint8_t(Font));
  bool first = true;
  int quotes = QuotesBefore;
  int pos = LineStart;
  bool last = false;
  for (;;) {
    if (Text[pos] == 0) {
      LineEnd = pos;
      last = true;
      break;
    }
    if (pos >= LineEnd) break;
    if (Text[pos] == '{' && quotes % 2 == 0) {
      char tag[2048];
      int depth = 1, n = 0, q = pos + 1;
      // Inner braces are counted because a frame tag holds text with tags of its own. What exceeds
      // the buffer is dropped, but the scan still runs to the matching brace.
      while (Text[q] && depth > 0) {
        if (Text[q] == '"') ++quotes;
        if (Text[q] == '{') ++depth;
        if (Text[q] == '}' && --depth == 0) break;
        if (n < 2040) tag[n++] = Text[q];
        ++q;
      }
      tag[n] = 0;
      // A tag left open is still applied and then ends the text.
      const bool open = Text[q] == 0;
      const bool endsLine = ApplyTag(tag, mode);
      if (open) {
        LineEnd = q;
        last = true;
        break;
      }
      pos = q + 1;
      if (endsLine) {
        if (mode == 0) LineEnd = pos;
        break;
      }
      continue;
    }
    // Done at the first character rather than at the line start, so that a frame opened by a
    // leading tag already narrows this line. DrawRichText puts the full width back after each
    // pass.
    if (first) {
      first = false;
      if (LeftFrame.width && Y < LeftFrame.bottom) CursorX += LeftFrame.width;
      if (RightFrame.width && Y < RightFrame.bottom) Width -= RightFrame.width;
    }
    if (mode == 1 && InLink && (LinkIndex == HoverLinkIndex || std::strcmp(LinkName, HoverName) == 0))
      Color = LinkColor;
    // A line wrapped at a space starts with that space; skipping it keeps the left edge straight.
    if (Text[pos] == ' ' && pos == LineStart) {
      ++pos;
      previous = pos;
      continue;
    }
    SetCurrentFont(uint8_t(Font));
    int n = 1;
    const int w = RichTextCharWidth(Text + pos, &n);
    const auto c = static_cast<unsigned char>(Text[pos]);
    if (mode == 1 && InLink && X + CursorX < MouseX && MouseX <= X + CursorX + w && Y - GetTextHeight() < MouseY &&
        MouseY < Y) {
      HoverLinkIndex = LinkIndex;
      CopyText(HoverName, sizeof HoverName, LinkName);
      LinkHovered = true;
    }
    if (mode == 0 && CursorX + w > Width && !IsNoBreak(c) && LineEnd == 1000000) {
      // Wrap at the last opportunity and take the cursor back to it, so that the measured width
      // leaves out the word that moves down.
      if (BreakPos > LineStart && c != '\n') {
        LineEnd = BreakPos;
        CursorX = BreakX;
        CharCount = BreakCount;
      } else {
        // The previous character moves to the next line too; with a width under two characters every
        // line comes out empty and the layout stops at its line limit.
        LineEnd = previous;
      }
      if (pos >= LineEnd) break;
    }
    if (pos >= LineEnd) break;
    if (c == '\n' || c == '\r') {
      // A carriage return and line feed together count as one line end.
      if (mode == 0) LineEnd = pos + 1 + (c == '\r' && Text[pos + 1] == '\n' ? 1 : 0);
      break;
    }
    if (mode == 0 && pos > 0 && BreakBefore(c, static_cast<unsigned char>(Text[pos - 1]))) {
      BreakPos = pos;
      BreakX = CursorX;
      BreakCount = CharCount;
    }
    if (c == ' ' && pos > LineStart) {
      if (mode == 0) {
        BreakPos = pos;
        BreakX = CursorX;
        BreakCount = CharCount;
      }
      ++Spaces;
    }
    // Drawing upwards from Y makes small and large fonts share the line's lower edge.
    if (mode == 1) DrawRichTextChar(X + CursorX, Y - GetTextHeight(), Text + pos, Color);
    const int h = GetTextHeight();
    TextHeight = std::max(TextHeight, h);
    LineHeight = std::max(LineHeight, h);
    Gap = std::max(Gap, h / 8);
    if (c == '"') ++quotes;
    if (c == ' ' && mode != 0) CursorX += SpaceExtra;
    CursorX += w;
    previous = pos;
    pos += n;
    if (mode == 0) ++CharCount;
  }
  if (mode == 0) {
    SpaceExtra = 0;
    if (!HasLinks && Spaces > 1) {
      // Spreads the room left over the spaces: width 300, text 288 and 4 spaces give 3 pixels
      // each. Above 5 the line stays ragged, so short lines are not torn apart. Text containing
      // "{R" is not justified.
      SpaceExtra = (Width - CursorX) / Spaces;
      if (SpaceExtra > 5) SpaceExtra = 0;
    }
  }
  return last;
}

}  // namespace

int RichTextCharWidth(const char* p, int* bytes) {
  const uint16_t code = NextTextChar(p, bytes);
  // Other characters get one pixel of spacing added to their width.
  if (code > 255) return GetUnicodeCharWidth(code);
  return GetCharWidthA(char(code)) + 1;
}

void DrawRichTextChar(int x, int y, const char* p, uint32_t color) {
  int n = 1;
  DrawUnicodeChar(x, y, color, NextTextChar(p, &n));
}

// `width` brings in the room available and takes back the width used; the result is the height.
// Null text or font 0 returns 0 and leaves the width untouched.
int DrawRichText(int x, int y, const char* text, int font, uint32_t color, int* width, int, int align, bool draw) {
  if (!text || font == 0 || !width) return 0;
  FlushTextBatch();
  const int w0 = *width;
  RichTextLayout state;
  state.Color = state.DefaultColor = color;
  state.Font = state.DefaultFont = font;
  state.X = x;
  state.Y = y;
  state.Width = *width;
  state.Text = text;
  state.Align = state.DefaultAlign = align;
  state.HasLinks = std::strstr(text, "{R") != nullptr;
  if (draw) CopyText(state.HoverName, sizeof state.HoverName, g_hoveredLink);
  int height = 0, widest = 0;
  // The limit ends a layout whose lines make no progress.
  for (int line = 0; line < 2500; ++line) {
    RichTextLayout before = state;
    const bool last = state.ScanLine(0);
    state.Width = *width;
    // From here Y is the line's bottom, as the second pass expects.
    state.Y += state.TextHeight;
    height += state.LineHeight + (last ? 0 : state.Gap);
    const bool singleLine = last && line == 0;
    // Single and aligned lines are not stretched. Otherwise the measured width grows by the added
    // space, less one share, since the space at which a line wraps is counted too.
    if (singleLine || state.Align != 0)
      state.SpaceExtra = 0;
    else
      state.CursorX += (state.Spaces - 1) * state.SpaceExtra;
    widest = std::max(widest, state.CursorX);
    // The alignment in force at the end of the line applies to all of it, so a tag in the middle
    // still moves the whole line.
    const int measuredAlign = state.Align;
    RichTextLayout copy = state;
    // Everything tags can change goes back to the line's start, because the second pass applies
    // the same tags again; a link would otherwise be numbered twice.
    copy.Font = before.Font;
    copy.Color = before.Color;
    copy.Align = before.Align;
    copy.ColorDepth = before.ColorDepth;
    std::memcpy(copy.ColorStack, before.ColorStack, sizeof copy.ColorStack);
    copy.InLink = before.InLink;
    copy.LinkIndex = before.LinkIndex;
    std::memcpy(copy.LinkName, before.LinkName, sizeof copy.LinkName);
    copy.LinkColor = before.LinkColor;
    if (measuredAlign != 0 && copy.Width > 0 && copy.Width < 2000) {
      copy.X += (copy.Width - state.CursorX) / 2;
      if (w0 > 0 && w0 < 2000) widest = w0;
    }
    copy.ScanLine(draw ? 1 : 2);
    if (!last) {
      // 16 pixel text has a gap of 2, so "{dy10" moves down by 10, not by 12.
      const int step = std::max(state.LineHeight - state.TextHeight, state.Gap);
      state.Y += step;
    }
    const int keepX = state.X, keepWidth = *width, lineEnd = state.LineEnd;
    const int keepY = state.Y;
    // Carries on with the fonts, colours and hover found by the second pass, but not with its
    // shifted X or narrowed width.
    state = copy;
    state.X = keepX;
    state.Y = keepY;
    state.Width = keepWidth;
    if (state.RightFrame.width) widest = *width;
    // The next line must know whether it starts inside quotes, where braces are plain characters.
    for (int i = state.LineStart; i < lineEnd && text[i]; ++i) state.QuotesBefore += text[i] == '"';
    state.LineStart = lineEnd;
    if (last) break;
  }
  // A frame may reach below the last line. One that lasts to the end of the text has no real
  // bottom and is left out.
  for (const Frame* f : {&state.LeftFrame, &state.RightFrame})
    if (f->width && f->bottom < 1000000) height = std::max(height, f->bottom - y);
  *width = widest;
  if (draw) {
    CopyText(g_hoveredLink, sizeof g_hoveredLink, state.HoverName);
    // The name outlives a miss by 200 ms, so that other texts drawn in the same frame, which do
    // not contain the cursor, do not put the highlight out.
    if (!state.LinkHovered) {
      const uint32_t now = platform::GetTickCount();
      if (g_hoverLostTick == 0)
        g_hoverLostTick = now;
      else if (now - g_hoverLostTick > 200)
        g_hoveredLink[0] = 0;
    } else {
      g_hoverLostTick = 0;
    }
  }
  return height;
}

// `y` is the bottom edge: the text is measured first and then drawn upwards from there. With y 500
// and a height of 60 it starts at 440, which is returned whether or not it is drawn.
int DrawRichTextUp(int x, int y, const char* text, int width, int font, uint32_t color, int align, bool draw) {
  int w = width;
  const int h = DrawRichText(0, 0, text, font, color, &w, 10000, align, false);
  if (draw) {
    int dw = w;
    DrawRichText(x, y - h, text, font, color, &dw, 10000, align, true);
  }
  return y - h;
}
