#include "tool_framework/ProgressBox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "simple_widgets/RichText.h"
#include "math/IRenderSystem.h"
#include "math/TextOutput.h"
#include "math/rsDraw.h"
#include "platform/win/Window.h"
#include "simple_widgets/SkinRect.h"

namespace {

constexpr int kCaptionFont = 12;
constexpr int kDefaultFont = 8;
constexpr uint32_t kFrameColour = 0xFF808080;
constexpr uint32_t kBarColour = 0xFF00FF00;
constexpr uint32_t kShadowColour = 0x80000000;
constexpr uint32_t kTextColour = 0xFFFFFFFF;
// The presenting call may draw this many calls, whatever the frame spent before.
constexpr int32_t kPresentBudget = 100000;

// The width of the caption laid out on one line (font 12), not drawn.
int CaptionWidth(const char* caption) {
  int width = 10000;
  DrawRichText(0, 0, caption, kCaptionFont, kTextColour, &width, 0, 0, false);
  return width;
}

}  // namespace

ProgressBoxLayout LayoutProgressBox(int32_t done, int32_t total, const char* caption, int viewportWidth,
                                    int viewportHeight) {
  ProgressBoxLayout l{};
  int bw = 160, bh = 20, ch = 0;
  if (caption) {
    l.CaptionWidth = CaptionWidth(caption);
    bw = l.CaptionWidth + 32;
    ch = GetTextHeight() + 7;
    bh += ch;
  }
  l.Percent = total ? int32_t(int64_t(done) * 100 / total) : 0;
  bw = std::max(bw, 260);
  const int x = (viewportWidth - bw) / 2, y = (viewportHeight - bh) / 2;
  l.Box = Rct(float(x), float(y), float(bw), float(bh + 1));
  const float full = float(bw - 16);
  const float length = std::max(total ? float(done) * full / float(total) : 0.0f, 10.0f);
  l.Bar = Rct(std::floor((float(viewportWidth) - full) / 2), std::floor(float(ch + y + 2)), length, 12.0f);
  return l;
}

void DrawProgressBox(int32_t done, int32_t total, const char* caption) {
  if (!IRS || total == 0) return;
  const Rct v = IRS->GetViewport();
  rsRestoreShader();
  SetCurrentFont(kCaptionFont);
  const ProgressBoxLayout l = LayoutProgressBox(done, total, caption, int(v.w), int(v.h));

  char title[32];
  std::snprintf(title, sizeof title, "%d%%", l.Percent);
  platform::SetWindowText(IRS->GetHWND(), title);

  Rct box = l.Box;
  DrawSkinRect(box, -1, Rct(0, 0, 1, 1), kFrameColour, -1, 1, 1);
  rsFlush(true);
  if (caption) {
    const int x = int(l.Box.x) + (int(l.Box.w) - l.CaptionWidth) / 2, y = int(l.Box.y);
    int width = 10000;
    DrawRichText(x - 1, y + 5, caption, kCaptionFont, kShadowColour, &width, 0, 0, true);
    width = 10000;
    DrawRichText(x, y + 4, caption, kCaptionFont, kTextColour, &width, 0, 0, true);
    FlushText();
  }
  // The bar: filled, then outlined (a skinned rectangle would cover the fill with its opaque centre).
  rsRect(l.Bar, 0.0f, kBarColour);
  rsFlushPoly2D(true);
  rsFrame(l.Bar, 0.0f, kFrameColour);
  rsFlush(true);

  // Presented without the engine widget GUI; its flag is given back as it was.
  SetCurrentFont(kDefaultFont);
  const bool gui = IRS->IsEngineGuiEnabled();
  IRS->EnableEngineGui(false);
  IRS->SetDrawBudget(kPresentBudget);
  IRS->FlushDrawCalls();
  IRS->EndFrame();
  IRS->EnableEngineGui(gui);
}
