// Painted models the benchmarks share: a flat grid of quads over the texture square, and the million-triangle
// OBJ imported and refined as the program imports it.
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "comms/cIO.h"
#include "comms/cMesh.h"
#include "model/ModelOps.h"
#include "model/PolyMesh.h"

namespace bench_support {

// An n x n grid of quads over the unit square, texture coordinates equal to x and y, z from `height` (the
// plane z = 0 without one).
inline comms::cMesh* UnitGridMesh(int n, float (*height)(float, float) = nullptr) {
  auto* mesh = new comms::cMesh;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) {
      const float u = float(x) / float(n), v = float(y) / float(n);
      mesh->Positions.Add(comms::cVec3(u, v, height ? height(u, v) : 0.0f));
      comms::cVec2 t;
      t.x = u;
      t.y = v;
      mesh->TexCoords.Add(t);
    }
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x;
      const int q[4] = {a, a + 1, a + n + 2, a + n + 1};
      mesh->Polygons.Add(comms::cPolyRecord(4, 0, 0));
      for (int k = 0; k < 4; ++k) mesh->Polygons.Add(comms::cPolyRecord(q[k], q[k], -1));
    }
  return mesh;
}

// The mesh (deleted here) becomes the painted model's polygons, with vertex normals and the original
// positions kept; its texel grids are still to be built.
inline void ImportBenchMesh(PolyMesh& m, comms::cMesh* mesh) {
  bool missing = false;
  m.ImportMaterials(*mesh, "bench", &missing);
  delete mesh;
  m.ComputeVertexNormals();
  for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) m.OrigPositions.Add(m.Vertices[i].Pos);
}

// The OBJ at `path` imported as the program does: cells of a hundredth of the diagonal, subdivided and
// smoothed up to about 35,000 faces a pass, normals again, a 2048 texture. False when the file doesn't load.
inline bool ImportRefinedBenchModel(PolyMesh& m, const std::string& path) {
  comms::cMesh* mesh = comms::cIO::LoadMesh(path.c_str());
  if (!mesh) return false;
  ImportBenchMesh(m, mesh);
  const float diagonal = m.Bounds.GetDiagonal();
  m.CellSize = diagonal / 100;
  m.ViewScale = 1024 / diagonal;
  const int32_t passes = ImportPassCount(m, 35000);
  for (int32_t k = 0; k < passes; ++k) {
    VertexKinds kinds;
    kinds.AddRepeat(0, m.Vertices.GetAmount());
    const int32_t F = m.FaceRecords.GetAmount();
    for (int32_t f = 0; f < F; ++f) m.SubdivideFace(f, false, kinds);
    m.SmoothSubdivided(kinds);
  }
  m.ComputeVertexNormals();
  m.RenderTexW = m.RenderTexH = 2048;
  // As the open leaves them.
  m.FreezeCornerLists();
  return true;
}

// Processor time of the process in ms (std::clock).
inline double CpuMs() { return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC; }

// Wall time in ms from a steady clock.
inline double WallMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The machine's load over the last minute, to print beside a figure (-1 where the system does not tell).
inline double LoadAverage() {
  double load = -1;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1;
    std::fclose(f);
  }
  return load;
}

// The share of the machine's processor time its host took away (the hypervisor's steal) since the meter was
// made, in percent; -1 where the system does not tell. A virtual machine whose host is busy runs the same
// code slower, and waits on other threads longer, than the load shows: print it beside a figure.
class StealMeter {
 public:
  StealMeter() : known_(Read(total_, steal_)) {}
  double Percent() const {
    long long total = 0, steal = 0;
    if (!known_ || !Read(total, steal) || total <= total_) return -1;
    return 100.0 * double(steal - steal_) / double(total - total_);
  }

 private:
  // The first line of /proc/stat: user, nice, system, idle, iowait, irq, softirq, steal (in ticks).
  static bool Read(long long& total, long long& steal) {
    long long v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::FILE* f = std::fopen("/proc/stat", "r");
    if (!f) return false;
    const int n = std::fscanf(f, "cpu %lld %lld %lld %lld %lld %lld %lld %lld", &v[0], &v[1], &v[2], &v[3], &v[4],
                              &v[5], &v[6], &v[7]);
    std::fclose(f);
    if (n != 8) return false;
    total = 0;
    for (long long x : v) total += x;
    steal = v[7];
    return true;
  }
  long long total_ = 0, steal_ = 0;
  bool known_ = false;
};

// Switches a profiler on and off around the timed part of a bench: the path named by the environment variable
// `variable` (a profiler's control pipe, the profiler started disabled) is written "enable" and "disable", so a
// profile holds the strokes and not the model's making. Nothing when the variable is not set.
class ProfilerSwitch {
 public:
  explicit ProfilerSwitch(const char* variable) : path_(std::getenv(variable)) {}
  void Enable() const { Tell("enable\n"); }
  void Disable() const { Tell("disable\n"); }

 private:
  void Tell(const char* what) const {
    if (!path_) return;
    if (std::FILE* f = std::fopen(path_, "w")) {
      std::fputs(what, f);
      std::fclose(f);
    }
  }
  const char* path_;
};

// The cursor over world point p as the frame routine picks it: straight down onto the model.
inline void CursorOver(PolyMesh& m, const Vector3D& p) {
  int32_t face = -1;
  m.CursorPoint = m.PickRay(Vector3D(p.x, p.y, p.z + 1000.0f), Vector3D(0, 0, -1), face, nullptr);
  m.CursorFace = face;
  m.CursorHit = face >= 0;
}

}  // namespace bench_support
