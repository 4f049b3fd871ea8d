// Opening a generated OBJ until it can be painted (`PolyMesh::ImportMesh` with the default import options:
// read, build, refinement, texel grids, cells and the first texture-space pass on the OpenGL device
// offscreen) at about 100k, 300k and 1M triangles; for each size the wall time, the process's CPU time and
// its peak memory (getrusage's maxrss), then how time and memory grow against the model.
//
// Each size runs in a process of its own (this program started again with the size), so each peak is that
// open's alone. Arguments are triangle counts; without any, 100000 and 300000 are measured (the million is
// slow and large: pass 1000000 to run it). A child prints one line "open N: ms cpu_ms peak_kb faces samples".
//
// After the open the child times the texture-space pass over every face once more (wall, process and calling
// thread processor time). OPEN_BENCH_TARGETS=1 in the environment runs it all as on a device that draws
// into one target at a time. OPEN_BENCH_MAPS=1 reports where the resident memory is (mappings by kind and
// file, the allocator's bytes in use and free, the device's textures and buffers) before the device, with
// it, before and after the open, and the resident memory every half second of the open.
//
// Goals: the million-triangle open within 30 s and 1 GB at its peak; time and peak memory per triangle no
// larger at a larger model than at the smallest one measured.
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BenchMeshFile.h"
#include "BenchDevice.h"
#include "engine_base/kResourceManager.h"
#include "math/IRenderSystem.h"
#include "render_dx9/d3dapp.h"
#include "render_dx9/d3dIndexBuffer.h"
#include "render_dx9/d3dVertexBuffer.h"
#include "render_dx9/d3drender.h"
#include "model/FaceBuffers.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "model/RenderCell.h"
#include "model/ShowProgress.h"
#include "platform/d3d/D3D9.h"
#include "platform/win/Path.h"
#include "platform/win/LargeMemory.h"

extern char** environ;

namespace {

constexpr double kGoalMs = 30000;           // the million-triangle open
constexpr double kGoalPeakKb = 1024 * 1024;  // 1 GB

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// What the faces' texel grids hold after the open, on stderr: grid sizes, records per face, the list room
// and the bytes of the face-buffer blocks per face against what the grids themselves need.
void PrintTexelBudget(PolyMesh& m) {
  const int32_t F = m.FaceRecords.GetAmount();
  if (F <= 0) return;
  int64_t grids[4] = {0, 0, 0, 0};  // 4 samples, 5..16, 17..64, more
  int64_t records = 0, room = 0, samples = 0, texels = 0, ownBase = 0, ownBaseSamples = 0;
  for (int32_t f = 0; f < F; ++f) {
    const FaceRecord& r = m.FaceRecords[f];
    const int64_t n = int64_t(r.GridW) * r.GridH;
    ++grids[n <= 4 ? 0 : n <= 16 ? 1 : n <= 64 ? 2 : 3];
    samples += n;
    records += r.Layers.GetAmount();
    room += r.Layers.Room();
    texels += n * r.Layers.GetAmount();
    if (r.BaseNormalSlot()) {
      ++ownBase;
      ownBaseSamples += n;
    }
  }
  int64_t blockBytes = 0;
  const int64_t blocks = FaceBufferBlocksHeld(&blockBytes);
  const double perFace = 1.0 / double(F);
  std::fprintf(stderr,
               "texel grids of %d faces: samples <=4 %.1f%%, 5-16 %.1f%%, 17-64 %.1f%%, more %.1f%%; %.2f records "
               "and %.2f list room a face\n  per face: samples %.1f B, texels %.1f B, lists %.1f B (used); face-buffer "
               "blocks %.1f B in %lld blocks\n",
               F, 100.0 * double(grids[0]) * perFace, 100.0 * double(grids[1]) * perFace,
               100.0 * double(grids[2]) * perFace, 100.0 * double(grids[3]) * perFace, double(records) * perFace,
               double(room) * perFace, double(samples) * double(sizeof(SurfaceSample)) * perFace,
               double(texels) * double(sizeof(LayerTexel)) * perFace,
               double(records) * double(sizeof(FaceLayerRef)) * perFace, double(blockBytes) * perFace,
               static_cast<long long>(blocks));
  std::fprintf(stderr, "  base normals of their own: %.1f%% of faces, %.1f B a face\n", 100.0 * double(ownBase) * perFace,
               double(ownBaseSamples) * double(sizeof(Vector3D)) * perFace);
}

// The process's resident memory now, in kB (0 when it cannot be read).
long ResidentKb() {
  long kb = 0;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status))
      if (!std::strncmp(line, "VmRSS:", 6)) kb = std::atol(line + 6);
    std::fclose(status);
  }
  return kb;
}

// OPEN_BENCH_MAPS=1: where the process's resident memory is, on stderr: /proc/self/smaps's mappings in
// groups (the heap, the anonymous mappings, each file by name), the largest anonymous mappings alone, and
// the render system's textures with their sizes and formats.
void PrintMemoryMap(const char* when) {
  if (!std::getenv("OPEN_BENCH_MAPS")) return;
  std::FILE* maps = std::fopen("/proc/self/smaps", "r");
  if (!maps) return;
  std::map<std::string, long> groups;  // kB resident by group
  std::vector<std::pair<long, std::string>> anonymous;  // kB resident, address range
  std::string group, range;
  char line[512];
  while (std::fgets(line, sizeof line, maps)) {
    unsigned long lo = 0, hi = 0;
    char name[400] = "";
    // A mapping's first line: its address range, then permissions, offset, device, inode and the name.
    if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %399[^\n]", &lo, &hi, name) >= 2) {
      const char* slash = std::strrchr(name, '/');
      group = !*name ? "anonymous" : slash ? slash + 1 : name;
      char at[64];
      std::snprintf(at, sizeof at, " at %lx", lo);
      range = std::to_string((hi - lo) >> 10) + " kB mapping" + at;
      continue;
    }
    long kb = 0;
    if (std::sscanf(line, "Rss: %ld kB", &kb) == 1) {
      groups[group] += kb;
      if (group == "anonymous") anonymous.emplace_back(kb, range);
    }
  }
  std::fclose(maps);
  std::vector<std::pair<long, std::string>> sorted;
  long total = 0;
  for (const auto& [name, kb] : groups) {
    sorted.emplace_back(kb, name);
    total += kb;
  }
  std::sort(sorted.rbegin(), sorted.rend());
  std::fprintf(stderr, "memory %s: %.1f MB resident\n", when, total / 1024.0);
  for (const auto& [kb, name] : sorted)
    if (kb >= 1024) std::fprintf(stderr, "  %-28s %8.1f MB\n", name.c_str(), kb / 1024.0);
  // The allocator's own count: bytes handed out (its arenas and its direct mappings) against the bytes it
  // holds free; free bytes that stay resident are room the model does not use.
  const struct mallinfo2 heap = mallinfo2();
  std::fprintf(stderr, "  allocator: %.1f MB in use (%.1f MB in mappings of their own), %.1f MB free in its arenas\n",
               double(heap.uordblks + heap.hblkhd) / 1048576.0, double(heap.hblkhd) / 1048576.0,
               double(heap.fordblks) / 1048576.0);
  std::sort(anonymous.rbegin(), anonymous.rend());
  for (size_t i = 0; i < anonymous.size() && anonymous[i].first >= 4096; ++i)
    std::fprintf(stderr, "    anonymous: %8.1f MB resident of a %s\n", anonymous[i].first / 1024.0,
                 anonymous[i].second.c_str());
  if (!IRS) return;
  for (int id = 0; id < IRS->GetNumTextures(); ++id) {
    const char* name = IRS->GetTextureName(id);
    if (!name || !*name || IRS->GetTextureWidth(id) <= 0) continue;
    std::fprintf(stderr, "    texture %-20s %5d x %-5d format %2d kind %d: %7.1f MB\n", name, IRS->GetTextureWidth(id),
                 IRS->GetTextureHeight(id), IRS->GetTextureFormat(id), IRS->GetTextureKind(id),
                 IRS->GetTextureMemorySize(id) / 1048576.0);
  }
  // The render system's vertex and index buffers of 256 kB or more, and the rest summed: a static buffer of
  // up to 4 MB is held by the driver alone, a larger or a dynamic one twice (the device keeps a copy).
  RenderSystemDX9* rs = RenderSystemDX9::Get();
  int64_t smallBytes = 0;
  int smallCount = 0;
  auto buffer = [&](const char* kind, const char* name, int64_t bytes, bool dynamic) {
    if (bytes >= 256 * 1024) {
      std::fprintf(stderr, "    %s buffer %-20s %7.2f MB%s\n", kind, name, bytes / 1048576.0, dynamic ? ", dynamic" : "");
    } else {
      smallBytes += bytes;
      ++smallCount;
    }
  };
  for (int id = 0; id < 65536; ++id)  // ids past the table's end answer null
    if (IVertexBuffer* vb = rs->VertexBufferAt(id)) buffer("vertex", vb->GetName(), vb->GetSizeBytes(), vb->IsDynamic());
  for (int id = 0; id < 65536; ++id)
    if (IIndexBuffer* ib = rs->IndexBufferAt(id)) buffer("index", ib->GetName(), ib->GetSize(), ib->IsDynamic());
  std::fprintf(stderr, "    %d smaller buffers: %.2f MB\n", smallCount, smallBytes / 1048576.0);
}

// Watches the resident memory every few milliseconds while it lives: the largest seen and when, from the
// watch's start, so the report can tell which step of the open sets the peak.
class ResidentWatch {
 public:
  ResidentWatch() : start_(std::chrono::steady_clock::now()), thread_([this] { Run(); }) {}
  ~ResidentWatch() { Stop(); }
  void Stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  long PeakKb() const { return peakKb_; }
  double PeakMs() const { return peakMs_; }
  // The resident memory every half second of the watch (read after Stop).
  const std::vector<long>& Timeline() const { return timeline_; }

 private:
  void Run() {
    while (!done_) {
      const long kb = ResidentKb();
      const double at = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
      if (at >= 500.0 * double(timeline_.size())) timeline_.push_back(kb);
      if (kb > peakKb_) {
        peakKb_ = kb;
        peakMs_ = at;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::chrono::steady_clock::time_point start_;
  std::atomic<bool> done_{false};
  long peakKb_ = 0;
  double peakMs_ = 0;
  std::vector<long> timeline_;
  std::thread thread_;
};

// The grid of quads (two triangles each) nearest to `triangles`.
int GridFor(long triangles) { return std::max(1, int(std::lround(std::sqrt(double(triangles) / 2)))); }

// One open, in this process: prints the child's result line.
int OpenOnce(long triangles, const char* self) {
  namespace fs = std::filesystem;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  SuppressProgress(true);
  const int grid = GridFor(triangles);
  const std::string obj = BenchObjPath(grid);
  const fs::path work = EnterBenchDataFolder(("open_bench_" + std::to_string(::getpid())));
  std::ofstream(platform::ResolvePath(WindowRectFilePath())) << "0 0 1024 768\n";
  PrintMemoryMap("before the device");
  if (IRS) IRS->Init(nullptr, nullptr);
  PrintMemoryMap("with the device");
  // OPEN_BENCH_TARGETS=1: the device is taken to draw into one target at a time (the pass draws each batch
  // into the two targets in turn), to compare with drawing into both at once.
  if (const char* limit = std::getenv("OPEN_BENCH_TARGETS")) RenderSystemDX9::LimitRenderTargets(std::atoi(limit));
  PolyMesh& m = GetPolyMesh();
  if (IRS && GetD3DDevice()) {
    m.RenderTexW = m.RenderTexH = 2048;
    m.CreateRenderTargets();
  } else {
    std::fprintf(stderr, "%s: no device, the texture-space pass is left out\n", self);
  }
  PrintMemoryMap("before the open");
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  const double cpu0 = CpuMs();
  ResidentWatch watch;
  const bool ok = m.ImportMesh(obj.c_str());
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  watch.Stop();
  const double cpu = CpuMs() - cpu0;
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  PrintMemoryMap("after the open");
  // Where the model's tables stand after the open: per table its entries and bytes (elements, buckets,
  // key index) and the bytes per face, on the error stream (the parent passes it through).
  if (ok) {
    const double faces = std::max(1, m.FaceRecords.GetAmount());
    double total = 0;
    auto report = [&](const char* name, const auto& table) {
      const auto use = table.GetMemoryUse();
      total += double(use.Total());
      std::fprintf(stderr, "  table %-16s %10lld entries: elements %7.1f MB, buckets %5.1f MB, index %7.1f MB = %6.1f B/face\n",
                   name, (long long)use.entries, use.elements / 1048576.0, use.buckets / 1048576.0,
                   use.index / 1048576.0, double(use.Total()) / faces);
    };
    report("Faces", m.Faces);
    // The face table's index keeps a record per run of a face's entries after its first: a face whose entries
    // are not one stretch of their chain.
    std::fprintf(stderr, "  Faces: %lld runs after a face's first\n", (long long)m.Faces.LaterRuns());
    report("PolyCorners", m.PolyCorners);
    report("EdgeFaces", m.EdgeFaces);
    report("CellFaces", m.CellFaces);
    report("CellBoxes", m.CellBoxes);
    report("VertexCells", m.VertexCells);
    report("CellVertices", m.CellVertices);
    report("RenderCellFaces", m.RenderCellFaces);
    report("RenderCellKeys", m.RenderCellKeys);
    report("DirtyFaces", m.DirtyFaces);
    std::fprintf(stderr, "  these tables: %.1f MB, %.1f B/face over %d faces\n", total / 1048576.0, total / faces,
                 m.FaceRecords.GetAmount());
    // The model's arrays (their room, not only what they use): the rest of what the open keeps.
    {
      double arrays = 0;
      auto array = [&](const char* name, const auto& a) {
        const double bytes = double(a.MaxValues) * double(sizeof(*a.Values));
        arrays += bytes;
        std::fprintf(stderr, "  array %-14s %10d of %3zu B: %7.1f MB = %6.1f B/face\n", name, a.GetAmount(),
                     sizeof(*a.Values), bytes / 1048576.0, bytes / faces);
      };
      array("Vertices", m.Vertices);
      array("Normals", m.Normals);
      array("Corners", m.Corners);
      array("CornerFrames", m.Corners.Frames);
      array("CornerOrigs", m.Corners.Origs);
      {
        // Packed (CornerParentList.h): its buffers' room, over its records.
        const double bytes = double(m.CornerParents.HeldBytes());
        arrays += bytes;
        std::fprintf(stderr, "  array %-14s %10d packed:  %7.1f MB = %6.1f B/face\n", "CornerParents",
                     m.CornerParents.GetAmount(), bytes / 1048576.0, bytes / faces);
      }
      array("OrigPositions", m.OrigPositions);
      std::fprintf(stderr, "  these arrays: %.1f MB, %.1f B/face\n", arrays / 1048576.0, arrays / faces);
    }
    // The render cells' own arrays: each buffer vertex's source, the pieces' records.
    {
      int64_t cells = 0, sources = 0, pieces = 0;
      decltype(m.RenderCells)::Cursor c;
      m.RenderCells.FindAll(c);
      for (RenderCell** cell; (cell = m.RenderCells.Next(c));) {
        ++cells;
        sources += int64_t((*cell)->VertexSources.MaxValues) * int64_t(sizeof(int32_t));
        pieces += int64_t((*cell)->Extra.capacity() * sizeof(CellMesh) + (*cell)->PieceVertices.capacity() * sizeof(int32_t));
      }
      std::fprintf(stderr, "  render cells %lld: vertex sources %.1f MB, pieces %.3f MB = %.1f B/face\n", (long long)cells,
                   sources / 1048576.0, pieces / 1048576.0, double(sources + pieces) / faces);
    }
    // Resident memory now against the peak: the peak is at the open's end when the two are close.
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, status))
        if (!std::strncmp(line, "VmRSS:", 6) || !std::strncmp(line, "VmHWM:", 6)) std::fprintf(stderr, "  %s", line);
      std::fclose(status);
    }
    // When the open's resident memory was largest (sampled every few milliseconds: a peak shorter than
    // that may be missed), against the open's length: near the end, the peak is what the model keeps.
    std::fprintf(stderr, "  resident memory largest at %.0f of %.0f ms into the open: %.1f MB\n", watch.PeakMs(), ms,
                 watch.PeakKb() / 1024.0);
    if (std::getenv("OPEN_BENCH_MAPS")) {
      std::fprintf(stderr, "  resident memory every 0.5 s of the open (MB):");
      for (long kb : watch.Timeline()) std::fprintf(stderr, " %.0f", kb / 1024.0);
      std::fprintf(stderr, "\n");
    }
    // The edge table is let go at the open's end (its key index with it): what the first later walk of one
    // edge pays to make both again.
    const auto remakeStart = std::chrono::steady_clock::now();
    const double remakeThread0 = ThreadCpuMs();
    const bool letGo = m.EdgeFaces.IsLetGo();
    (void)m.EdgeFaces.Count(UniKey2<>(0, 0));
    std::fprintf(stderr, "  the edge table%s made again by the next edge walk: %.1f ms (thread %.1f ms)\n",
                 letGo ? " (let go at the open's end)" : "'s key index",
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - remakeStart).count(),
                 ThreadCpuMs() - remakeThread0);
    // And what letting it go costs (the open's end pays it once): the check of the table against the faces.
    const auto letGoStart = std::chrono::steady_clock::now();
    const double letGoThread0 = ThreadCpuMs(), letGoCpu0 = CpuMs();
    const bool again = m.EdgeFaces.LetGo();
    std::fprintf(stderr, "  the edge table let go again%s: %.1f ms (thread %.1f ms, process %.1f ms)\n", again ? "" : " (refused)",
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - letGoStart).count(),
                 ThreadCpuMs() - letGoThread0, CpuMs() - letGoCpu0);
  }
  // The texture-space pass again over every face, timed alone: the calling thread's processor time is the
  // driver's vertex work, the process's adds the rasteriser's threads.
  double passMs = 0, passCpu = 0, passThread = 0;
  if (ok && IRS && GetD3DDevice()) {
    m.MarkAllFacesDirty();
    const auto passStart = std::chrono::steady_clock::now();
    const double passCpu0 = CpuMs(), passThread0 = ThreadCpuMs();
    m.Render(false);
    passMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - passStart).count();
    passCpu = CpuMs() - passCpu0;
    passThread = ThreadCpuMs() - passThread0;
  }
  if (ok) PrintTexelBudget(m);
  std::remove(obj.c_str());
  std::error_code ignored;
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(work, ignored);
  if (!ok) return 1;
  std::printf("open %d: %.1f %.1f %ld %ld %d %d %.1f %.1f %.1f\n", 2 * grid * grid, ms, cpu, long(after.ru_maxrss),
              long(before.ru_maxrss), m.FaceRecords.GetAmount(), m.TotalSamples, passMs, passCpu, passThread);
  std::fflush(stdout);
  std::_Exit(0);  // the model's teardown is not part of the open
}

struct Result {
  long triangles = 0;
  double ms = 0, cpu = 0;
  long peakKb = 0, startKb = 0;
  int faces = 0, samples = 0;
  double passMs = 0, passCpu = 0, passThread = 0;
};

bool RunChild(const char* self, long triangles, Result& r) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const std::string size = std::to_string(triangles);
  char* argv[] = {const_cast<char*>(self), const_cast<char*>("--child"), const_cast<char*>(size.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return false;
  }
  std::string out;
  char buffer[512];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const size_t at = out.find("open ");
  if (at == std::string::npos) return false;
  return std::sscanf(out.c_str() + at, "open %ld: %lf %lf %ld %ld %d %d %lf %lf %lf", &r.triangles, &r.ms, &r.cpu,
                     &r.peakKb, &r.startKb, &r.faces, &r.samples, &r.passMs, &r.passCpu, &r.passThread) == 10;
}

}  // namespace

MORVANE_START_WITH_LARGE_PAGES()

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--child") return OpenOnce(std::atol(argv[2]), argv[0]);
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i)
    if (std::atol(argv[i]) > 0) sizes.push_back(std::atol(argv[i]));
  if (sizes.empty()) sizes = {100000, 300000};
  std::vector<Result> results;
  for (long t : sizes) {
    Result r;
    if (!RunChild(argv[0], t, r)) {
      std::printf("open of %ld triangles failed\n", t);
      return 1;
    }
    results.push_back(r);
    std::printf("open %8ld triangles: %9.1f ms (cpu %9.1f ms), peak %7.1f MB (%.1f MB before the open); "
                "%d faces, %d samples\n",
                r.triangles, r.ms, r.cpu, r.peakKb / 1024.0, r.startKb / 1024.0, r.faces, r.samples);
    std::printf("  texture-space pass over every face again: %.1f ms (cpu %.1f ms, calling thread %.1f ms)\n",
                r.passMs, r.passCpu, r.passThread);
    if (r.triangles >= 900000)
      std::printf("  goal at 1M: <= %.0f ms and <= %.0f MB peak: %s\n", kGoalMs, kGoalPeakKb / 1024.0,
                  r.ms <= kGoalMs && r.peakKb <= kGoalPeakKb ? "met" : "not met");
    std::fflush(stdout);
  }
  const Result& a = results.front();
  for (size_t i = 1; i < results.size(); ++i) {
    const Result& b = results[i];
    const double model = double(b.triangles) / double(a.triangles);
    std::printf("%ld -> %ld triangles (x%.2f): time x%.2f, peak memory x%.2f (goal: no more than x%.2f each)\n",
                a.triangles, b.triangles, model, b.ms / a.ms, double(b.peakKb) / double(a.peakKb), model);
  }
  return 0;
}
