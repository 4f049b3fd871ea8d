// CPU cost of the simple widgets per frame over about 500 widgets (20 panels of 24 controls): the layout
// and drawing pass DrawActiveWidgets, and the dispatch of one mouse move. The render system is a null one
// that answers texture sizes (so skins are cut into their pieces and batched as in a real frame) and
// draws nothing; glyphs come from a fixed-width font that draws nothing. Targets: 2 ms and 0.1 ms.
#include <benchmark/benchmark.h>

#include "FixedFontManager.h"
#include "platform/win/Messages.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/SimpleWidgets.h"
#include "simple_widgets/TextWidget.h"
#include "support/NullRenderSystem.h"

namespace {

class SizedRenderSystem : public NullRenderSystem {
 public:
  int GetTextureWidth(int id) override { return id >= 0 ? 64 : 0; }
  int GetTextureHeight(int id) override { return id >= 0 ? 64 : 0; }
};


SizedRenderSystem g_rs;
FixedFont g_font;
bool g_checks[20][4];
float g_values[20][4];

int BuildScreen() {
  IRS = &g_rs;
  g_rs.Viewport = Rct(0, 0, 1600, 1000);
  ActiveFontManager = &g_font;
  ClearActiveWidgets();
  int count = 0;
  for (int p = 0; p < 20; ++p) {
    auto* panel = new FrameWidget;
    panel->Rect = Rct(float(p % 5) * 310, float(p / 5) * 240, 300, 230);
    panel->Text = "Panel";
    AddActiveWidget(panel);
    ++count;
    for (int i = 0; i < 24; ++i) {
      BaseWidget* w = nullptr;
      const Rct r(float(i % 2) * 150 + 4, float(i / 2) * 18 + 20, 140, 16);
      switch (i % 6) {
        case 0: {
          auto* s = new SimpleSlider(0xFF808080, &g_values[p][i / 6], 0, 10);
          w = s;
          break;
        }
        case 1: {
          auto* t = new TextWidget;
          t->Text = "Check option";
          t->CheckTarget = &g_checks[p][i / 6];
          w = t;
          break;
        }
        case 2: {
          auto* b = new FrameWidget;
          b->Text = "Button";
          w = b;
          break;
        }
        case 3: {
          auto* panelRect = new PanelWidget;
          w = panelRect;
          break;
        }
        default: {
          auto* t = new TextWidget;
          t->Text = "A label long enough to be cut with an ellipsis";
          t->Align = 0;
          w = t;
          break;
        }
      }
      w->Rect = r;
      panel->AddSubWidget(w);
      ++count;
    }
  }
  return count;
}

void BM_DrawActiveWidgets(benchmark::State& state) {
  const int count = BuildScreen();
  for (auto _ : state) DrawActiveWidgets();
  state.counters["widgets"] = count;
  ClearActiveWidgets();
}
BENCHMARK(BM_DrawActiveWidgets)->Unit(benchmark::kMillisecond);

void BM_MouseMoveDispatch(benchmark::State& state) {
  BuildScreen();
  DrawActiveWidgets();
  MSG m;
  m.message = WM_MOUSEMOVE;
  int x = 0;
  for (auto _ : state) {
    x = (x + 37) % 1500;
    m.lParam = MAKELPARAM(x, 500);
    benchmark::DoNotOptimize(HandleWidgetMessage(m));
  }
  ClearActiveWidgets();
}
BENCHMARK(BM_MouseMoveDispatch)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
