// Stages of importing the 1,002,528-triangle OBJ of the mesh benchmark into the painted model with the
// default import options, drawing it offscreen, and saving and loading its document; with the references
// the targets compare against (assimp's read of the same file, a plain write and read of the document's
// bytes). Prints one line per stage with its wall time, then the peak memory. Run with
// SDL_VIDEODRIVER=offscreen; without a device the drawing stages are skipped. MODEL_BENCH_GRID=n runs the same
// stages on an n x n grid.
#include <assimp/scene.h>
#include <sys/resource.h>

#include <assimp/Importer.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "comms/cIO.h"
#include "comms/cMesh.h"
#include "BenchMeshFile.h"
#include "ClassEngine/BinStream.h"
#include "BenchDevice.h"
#include "engine_base/kResourceManager.h"
#include "render_dx9/d3dapp.h"
#include "render_dx9/d3drender.h"
#include "model/DocumentFile.h"
#include "model/ModelHost.h"
#include "model/ModelOps.h"
#include "model/PolyMesh.h"
#include "model/ShowProgress.h"
#include "platform/d3d/D3D9.h"
#include "platform/win/Path.h"
#include "platform/win/LargeMemory.h"

namespace {
using Clock = std::chrono::steady_clock;
Clock::time_point g_start;
double g_cpuStart = 0;
// CPU time of the whole process (every thread, the device's rasteriser too) in ms: on a shared machine it
// moves far less with the load than the wall time does.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
void Begin() {
  g_start = Clock::now();
  g_cpuStart = CpuMs();
}
double End(const char* stage) {
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - g_start).count();
  std::printf("%-34s %10.1f ms (cpu %.1f ms)\n", stage, ms, CpuMs() - g_cpuStart);
  std::fflush(stdout);
  return ms;
}

// The chains of a table with its fixed bucket count: entries, longest chain, and the mean length of the
// chain a walk of a random entry's key meets (what a plain table walks; the indexed ones walk short lists).
template <class H>
void ChainStats(const char* name, H& h) {
  std::vector<int64_t> count(H::kBuckets, 0);
  typename H::Cursor c;
  h.FindAll(c);
  int64_t n = 0;
  for (int32_t i; (i = h.NextIndex(c)) >= 0; ++n)
    ++count[h.GetElement(i)->key.KeyValue() % uint32_t(H::kBuckets)];
  int64_t longest = 0, squares = 0;
  for (int64_t v : count) {
    longest = std::max(longest, v);
    squares += v * v;
  }
  std::printf("%-10s %lld entries in %d buckets, longest chain %lld, mean chain met %.1f\n", name, (long long)n,
              H::kBuckets, (long long)longest, n ? double(squares) / double(n) : 0.0);
}
}  // namespace

MORVANE_START_WITH_LARGE_PAGES()

int main() {
  namespace fs = std::filesystem;
  SuppressProgress(true);
  // MODEL_BENCH_GRID gives a smaller grid of quads (two triangles each) for a quick run.
  const char* gridText = std::getenv("MODEL_BENCH_GRID");
  const int grid = gridText ? std::atoi(gridText) : kGrid;
  const std::string obj = BenchObjPath(grid > 0 ? grid : kGrid);
  std::printf("grid %d: %d triangles\n", grid, 2 * grid * grid);
  const fs::path work = EnterBenchDataFolder("model_bench");

  Begin();
  {
    Assimp::Importer importer;
    importer.ReadFile(obj, 0);
  }
  const double assimpMs = End("reference: assimp read");

  PolyMesh& m = GetPolyMesh();
  Begin();
  comms::cMesh* mesh = comms::cIO::LoadMesh(obj.c_str());
  End("read (cIO::LoadMesh)");
  if (!mesh) return 1;
  const auto importStart = Clock::now();
  Begin();
  bool missing = false;
  m.ImportMaterials(*mesh, "bench", &missing);
  delete mesh;
  End("build (ImportMaterials)");
  Begin();
  const bool unusable = IsUvLayoutUnusable(m);
  End("texture-coordinate check");
  (void)unusable;
  const float diagonal = m.Bounds.GetDiagonal();
  m.CellSize = diagonal / 100;
  m.ViewScale = 1024 / diagonal;
  Begin();
  m.ComputeVertexNormals();
  for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) m.OrigPositions.Add(m.Vertices[i].Pos);
  End("normals");
  const int32_t passes = ImportPassCount(m, 35000);
  for (int32_t k = 0; k < passes; ++k) {
    Begin();
    VertexKinds kinds;
    kinds.AddRepeat(0, m.Vertices.GetAmount());
    const int32_t F = m.FaceRecords.GetAmount();
    for (int32_t f = 0; f < F; ++f) m.SubdivideFace(f, false, kinds);
    End("subdivision pass");
    Begin();
    m.SmoothSubdivided(kinds);
    End("smoothing");
  }
  Begin();
  m.ComputeVertexNormals();
  End("normals");
  Begin();
  m.BuildTexelGrids(4000000, true);
  End("texel grids (samples, compose, normals)");
  Begin();
  m.RebuildCells();
  m.MarkAllFacesDirty();
  End("cells");
  const double importMs = std::chrono::duration<double, std::milli>(Clock::now() - importStart).count();
  std::printf("%-34s %10.1f ms (%.1f x assimp's read)\n", "import after the read", importMs, importMs / assimpMs);
  std::printf("faces %d, samples %d\n", m.FaceRecords.GetAmount(), m.TotalSamples);
  ChainStats("Faces", m.Faces);
  m.EdgeFaces.Visit([](auto& edges) { ChainStats("EdgeFaces", edges); });

  std::ofstream(platform::ResolvePath(WindowRectFilePath())) << "0 0 1024 768\n";
  if (IRS) IRS->Init(nullptr, nullptr);
  if (IRS && GetD3DDevice()) {
    m.RenderTexW = m.RenderTexH = 2048;
    m.CreateRenderTargets();
    Begin();
    m.RefreshCells();
    End("render cells");
    Begin();
    m.Render(false);
    End("texture-space pass");
    for (int i = 0; i < 2; ++i) {
      Begin();
      if (IRS->BeginFrame()) {
        m.UpdatePendingCells();
        m.DrawCells();
        IRS->EndFrame();
      }
      End(i == 0 ? "frame (first)" : "frame");
    }
  } else {
    std::printf("no device: drawing stages skipped\n");
  }

  const std::string doc = (work / "bench.mvn").string();
  Begin();
  m.SaveDocument(doc.c_str());
  const double saveMs = End("save");
  Begin();
  m.LoadDocument(doc.c_str());
  const double loadMs = End("load");
  std::vector<uint8_t> bytes;
  Begin();
  ReadDocumentFile(doc.c_str(), bytes);
  const double readMs = End("reference: plain read of the file");
  // The load without its device passes (texture-space pass and render cells): reading, checking, normals and
  // cells into a second model, as the load does before it swaps.
  {
    auto* fresh = new PolyMesh;
    std::string error;
    Begin();
    fresh->ReadDocument(bytes.data(), int64_t(bytes.size()), doc.c_str(), &error, nullptr);
    End("load's reading alone (no device)");
    delete fresh;
  }
  Begin();
  {
    std::FILE* f = std::fopen((work / "plain.bin").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  const double writeMs = End("reference: plain write of the file");
  std::printf("document %.1f MB; save %.1f x plain write, load %.1f x plain read\n", bytes.size() / 1e6,
              saveMs / writeMs, loadMs / readMs);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory %.1f MB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
