// The texture preview's face outlines on a model of about 500,000 quads: the time of one outline pass of the
// preview image (the walk of the face-corner table, the texture-to-image conversion of every corner and the
// lines), against the same lines handed to rsLine alone from a prepared list. Both run inside a frame of the
// real device at 1024 x 768, five times each; the medians and their ratio are printed (target: at most 1.2).
// PREVIEW_BENCH_GRID=n uses an n x n grid of quads instead of 708 x 708.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "BenchDevice.h"
#include "engine_base/kResourceManager.h"
#include "main_window/MainWindowShared.h"
#include "render_dx9/d3drender.h"
#include "math/rsDraw.h"
#include "model/PolyMesh.h"
#include "platform/win/Path.h"
#include "simple_widgets/PanelWidget.h"
#include "main_window/TexturePreview.h"
#include "platform/win/LargeMemory.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double FrameMs(F draw) {
  if (!IRS->BeginFrame()) return -1;
  IRS->ClearDevice(0xFF000000, true, true, false);
  const auto start = Clock::now();
  draw();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  IRS->EndFrame();
  return ms;
}

}  // namespace

MORVANE_START_WITH_LARGE_PAGES()

int main() {
  namespace fs = std::filesystem;
  const char* gridText = std::getenv("PREVIEW_BENCH_GRID");
  const int n = gridText ? std::max(1, std::atoi(gridText)) : 708;
  const fs::path work = EnterBenchDataFolder("preview_wireframe_bench");
  std::ofstream(platform::ResolvePath(WindowRectFilePath())) << "0 0 1024 768\n";
  IRS->Init(nullptr, nullptr);
  if (!GetD3DDevice()) {
    std::printf("no device\n");
    return 1;
  }

  // An n x n grid of quads over the texture; each face's corner list closed by its first corner.
  PolyMesh& m = GetPolyMesh();
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) {
      CornerRecord c;
      c.U = float(x) / float(n), c.V = float(y) / float(n);
      m.Corners.Add(c);
    }
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x, f = y * n + x;
      for (int c : {a, a + 1, a + n + 2, a + n + 1, a}) m.Faces.Add(UniKey1(uint32_t(f)), c);
    }
  m.RenderTexW = m.RenderTexH = 2048;
  std::printf("%d quads\n", n * n);

  PreviewState.Side = 692;
  PreviewState.Zoom = PreviewFitZoom();
  PreviewState.Wireframe = 2;
  DrawTexRect image;
  image.Rect = Rct(166, 38, 692, 692);
  image.AbsX = 166, image.AbsY = 38;

  // The reference: the same segments, prepared, through rsLine alone with the same viewport and flush.
  std::vector<float> segments;
  segments.reserve(size_t(n) * size_t(n) * 16);
  for (int f = 0; f < n * n; ++f) {
    float px = 0, py = 0;
    bool first = true;
    ForEachOfKey(m.Faces, UniKey1(uint32_t(f)), [&](auto& el) {
      float x, y;
      PreviewUvToScreen(m.Corners[el.value].U, 1.0f - m.Corners[el.value].V, x, y);
      x += image.AbsX, y += image.AbsY;
      if (!first) segments.insert(segments.end(), {x, y, px, py});
      first = false;
      px = x, py = y;
      return true;
    });
  }
  std::printf("%zu lines\n", segments.size() / 4);

  std::vector<double> outline, reference;
  for (int run = 0; run < 5; ++run) {
    outline.push_back(FrameMs([&] {
      SetCurrentWidget(&image);
      GetPenInterface()->PreviewImageDraw();
      RestoreCurrentWidget();
    }));
    reference.push_back(FrameMs([&] {
      const Rct saved = IRS->GetViewport();
      const Rct area(image.AbsX, image.AbsY, image.Rect.w, image.Rect.h);
      IRS->SetViewport(&area, 0.0f, 1.0f, true);
      rsRestoreShader();
      for (size_t i = 0; i + 3 < segments.size(); i += 4)
        rsLine(segments[i], segments[i + 1], segments[i + 2], segments[i + 3], 0.0f, 0xFFFFFF00, 0xFFFFFF00);
      rsFlush(true);
      IRS->SetViewport(&saved, 0.0f, 1.0f, true);
    }));
  }
  const double a = Median(outline), b = Median(reference);
  std::printf("outline pass   %9.1f ms (median of 5)\n", a);
  std::printf("rsLine alone   %9.1f ms (median of 5)\n", b);
  std::printf("ratio          %9.2f (target <= 1.2)\n", a / b);
  return 0;
}
