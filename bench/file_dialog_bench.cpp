// Time of one redraw of the mesh file dialog's software preview while the model is dragged round, for the
// benchmarks' mesh of about a million triangles (BenchGridObj.h), in a picture of the size the dialog layer
// gives the preview control (144 x 156 pixels). Target: 50 ms a redraw.
#include <benchmark/benchmark.h>

#include <string>

#include "comms/cBitmap.h"
#include "comms/cMesh.h"
#include "comms/cWin32FileDialog.h"
#include "BenchGridObj.h"

namespace {

void BM_MeshPreviewRedraw(benchmark::State& state) {
  comms::cWin32::MeshFileDialog dialog(nullptr, nullptr, "bench");
  comms::cStr description;
  dialog.Load(bench_support::GridObjPath().c_str(), description);
  if (!dialog.mesh) {
    state.SkipWithError("the OBJ did not load");
    return;
  }
  comms::cBitmap picture;
  picture.Create(144, 156);
  int offset = 0;
  for (auto _ : state) {
    picture.Fill({0xF0, 0xF0, 0xF0});
    dialog.RenderPreview(picture, offset++, 0);
    benchmark::DoNotOptimize(picture.Pixels());
  }
  state.counters["triangles"] = static_cast<double>(dialog.mesh->GetPolygonCount());
}

}  // namespace

BENCHMARK(BM_MeshPreviewRedraw)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_MAIN();
