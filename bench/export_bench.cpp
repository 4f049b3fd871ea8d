// Time per export map and file of a generated painted model: a grid of quads (two triangles each) with a
// painted sample grid, at 100k and 1M triangles by default, maps of 4096 x 4096. Prints one line per stage
// with its wall time, and the ratio of each 1M figure to its 100k figure (linear scaling gives 10).
// Run with SDL_VIDEODRIVER=offscreen. EXPORT_BENCH_TRIANGLES=a,b picks the sizes, EXPORT_BENCH_MAP the map side.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "comms/cMesh.h"
#include "app_options/EdgeFill.h"
#include "BenchDevice.h"
#include "engine_base/kResourceManager.h"
#include "export/HeightMap.h"
#include "export/NormalMaps.h"
#include "export/ObjExport.h"
#include "export/TextureMaps.h"
#include "render_dx9/d3dapp.h"
#include "render_dx9/d3drender.h"
#include "export/DisplacementMaps.h"
#include "export/ExportDriver.h"
#include "BenchPaintedModel.h"
#include "model/LayerDisplacements.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "platform/win/Path.h"
#include "platform/win/LargeMemory.h"

namespace {
using Clock = std::chrono::steady_clock;

// A painted n x n grid of quads in 0..1 with a gentle relief in layer 1.
void MakeModel(PolyMesh& m, int n, int mapSide) {
  bench_support::ImportBenchMesh(m, bench_support::UnitGridMesh(n));
  m.RenderTexW = m.RenderTexH = mapSide;
  // About 4 samples per quad side at 1M triangles: a painted model's usual density.
  m.BuildTexelGrids(8 * n * n, false);
  for (int32_t i = 0; i < m.Materials.GetAmount(); ++i)
    if (m.Materials[i]) m.Materials[i]->rtSizeX = m.Materials[i]->rtSizeY = mapSide;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    FaceRecord& r = m.FaceRecords[f];
    FaceLayerRef* L = m.GetFaceLayerData(f, 1, true);
    KeepDisplacements(r);  // the samples are raised below
    for (int i = 0; i < r.GridW * r.GridH; ++i) {
      SurfaceSample& s = r.Samples[i];
      s.Color = 0x80000000u | uint32_t(f * 2654435761u) >> 8;
      s.Alpha = 1;
      SplitBaseNormals(r)[i] = Vector3D(0, 0, 1);
      const float h = 0.01f * std::sin(s.Pos.x * 40) * std::cos(s.Pos.y * 40);
      s.Pos.z = h;
      SetDisplacementAt(r, *L, i, Vector3D(0, 0, h));
    }
  }
  m.CurrentLayerID = 1;
}

class Stages {
 public:
  void Begin() { start_ = Clock::now(); }
  void End(const std::string& stage) {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    std::printf("  %-30s %10.1f ms\n", stage.c_str(), ms);
    std::fflush(stdout);
    times_[stage] = ms;
  }
  std::map<std::string, double> times_;

 private:
  Clock::time_point start_;
};

std::map<std::string, double> Run(int triangles, int mapSide) {
  const int n = std::max(1, int(std::lround(std::sqrt(triangles / 2.0))));
  std::printf("%d triangles (%d x %d quads), maps %d x %d\n", 2 * n * n, n, n, mapSide, mapSide);
  PolyMesh m;
  MakeModel(m, n, mapSide);
  std::printf("  faces %d, samples %d\n", m.FaceRecords.GetAmount(), m.TotalSamples);
  Stages s;
  ReuseEdgeFillAnswer = true;
  EdgeFillAnswer = true;
  SuppressDisplacementMessages = true;
  s.Begin();
  SaveColorTexture(m, "bench_color.tga", false);
  s.End("colour map (tga)");
  s.Begin();
  SaveSpecularTexture(m, "bench_specular.bmp", false);
  s.End("specular map (bmp)");
  s.Begin();
  {
    std::vector<std::vector<int32_t>> none;
    SaveNormalMapFile(m, "bench_nmap.bmp", none, false);
  }
  s.End("normal map (bmp)");
  s.Begin();
  SaveDisplacementMap(m, "bench_disp.tif", false);
  s.End("displacement 16-bit tif");
  s.Begin();
  SaveDisplacementMap(m, "bench_disp.tiff", false);
  s.End("displacement float tiff");
  s.Begin();
  {
    std::vector<std::vector<int32_t>> base(size_t(m.FaceRecords.GetAmount()));
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
      ForEachOfKey(m.Faces, UniKey1(uint32_t(f)), [&](auto& el) {
        base[size_t(f)].push_back(el.value);
        return true;
      });
    float* h = BakeHeightMap(m, base, true, false);
    SaveFloatImage("bench_height.bmp", h, mapSide, mapSide);
    delete[] h;
  }
  s.End("height map (bmp)");
  s.Begin();
  WriteObj(m, "bench_mesh.obj", false, false);
  s.End("mesh file (obj, with its map)");
  s.Begin();
  ExportObj(m, "bench_hipoly.obj", 2, false);
  s.End("hi-poly obj x4");
  SuppressDisplacementMessages = false;
  ReuseEdgeFillAnswer = false;
  return s.times_;
}
}  // namespace

MORVANE_START_WITH_LARGE_PAGES()

int main() {
  namespace fs = std::filesystem;
  SuppressProgress(true);
  std::vector<int> sizes = {100000, 1000000};
  if (const char* t = std::getenv("EXPORT_BENCH_TRIANGLES")) {
    sizes.clear();
    std::stringstream in(t);
    for (std::string item; std::getline(in, item, ',');) sizes.push_back(std::atoi(item.c_str()));
  }
  const int mapSide = std::getenv("EXPORT_BENCH_MAP") ? std::atoi(std::getenv("EXPORT_BENCH_MAP")) : 4096;
  const fs::path work = EnterBenchDataFolder("export_bench");
  std::ofstream(platform::ResolvePath(WindowRectFilePath())) << "0 0 256 256\n";
  if (IRS) IRS->Init(nullptr, nullptr);
  if (!IRS || !GetD3DDevice()) {
    std::printf("no render device: run with SDL_VIDEODRIVER=offscreen\n");
    return 1;
  }
  std::vector<std::map<std::string, double>> results;
  for (int t : sizes) results.push_back(Run(t, mapSide));
  if (results.size() >= 2) {
    std::printf("ratio of the last size to the first (target: at most 11 for 10x the triangles)\n");
    for (const auto& [stage, ms] : results.back())
      std::printf("  %-30s %6.2f\n", stage.c_str(), ms / std::max(0.001, results.front().at(stage)));
  }
  return 0;
}
