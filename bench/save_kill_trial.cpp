// Fault trial of the document save (not a test): a painted grid is saved once as "doc.mvn"; then, N times,
// the model is changed and saved again by a child process that is killed (SIGKILL) at a random moment of its
// save. After each kill the folder is looked at: the document is kept when it reads whole and holds either
// the previous save or the new one, lost otherwise; any other file left in the folder is a temporary file
// the killed save left behind. Prints one line per trial and the totals.
//
// Usage: save_kill_trial [trials = 30] [grid n = 160] [samples = 3000000]  (n x n quads; the samples set the
// document's size: the default writes about 80 MB). The trial folder is made under the system's temporary
// folder and removed at the end.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchPaintedModel.h"
#include "model/DocumentFile.h"
#include "model/PolyMesh.h"
#include "platform/win/LargeMemory.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Totals {
  int kept = 0, keptOld = 0, keptNew = 0, lost = 0, trialsLeavingFiles = 0;
  uintmax_t leftBytes = 0;
  int leftFiles = 0;
};

bool ReadsWhole(const std::vector<uint8_t>& bytes) {
  PolyMesh back;
  std::string error;
  return back.ReadDocument(bytes.data(), int64_t(bytes.size()), "doc.mvn", &error, nullptr);
}

}  // namespace

MORVANE_START_WITH_LARGE_PAGES()

int main(int argc, char** argv) {
  const int trials = argc > 1 ? std::atoi(argv[1]) : 30;
  const int n = argc > 2 ? std::atoi(argv[2]) : 160;
  const int samples = argc > 3 ? std::atoi(argv[3]) : 3000000;
  if (trials < 1 || n < 1 || samples < 1) {
    std::fprintf(stderr, "usage: save_kill_trial [trials] [grid n] [samples]\n");
    return 2;
  }
  const fs::path dir = fs::temp_directory_path() / ("save_kill_trial-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);

  PolyMesh& m = GetPolyMesh();
  bench_support::ImportBenchMesh(m, bench_support::UnitGridMesh(n));
  m.RenderTexW = m.RenderTexH = 2048;
  m.BuildTexelGrids(samples, true);

  const char* doc = "doc.mvn";
  const auto start = Clock::now();
  if (!m.SaveDocument(doc)) {
    std::fprintf(stderr, "the first save failed\n");
    return 1;
  }
  const double saveMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::vector<uint8_t> previous;
  ReadDocumentFile(doc, previous);
  std::printf("document %.1f MB, one save %.0f ms, %d trials, kills at 0 .. %.0f ms\n", previous.size() / 1048576.0,
              saveMs, trials, saveMs * 2.0);

  std::mt19937 random(12345);
  std::uniform_real_distribution<double> when(0.0, saveMs * 2.0);
  Totals total;
  for (int t = 0; t < trials; ++t) {
    // A change the file shows: the next save differs from the previous one.
    m.SetExportCoef(0, float(t + 1));
    std::vector<uint8_t> next;
    {
      MemoryBinStream out;
      std::string error;
      m.WriteDocument(out, &error);
      next.assign(out.GetData(), out.GetData() + out.Size());
    }
    const double killMs = when(random);
    const pid_t child = ::fork();
    if (child == 0) {
      m.SaveDocument(doc);
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(killMs));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const bool finished = WIFEXITED(status);

    std::vector<uint8_t> now;
    const bool readable = ReadDocumentFile(doc, now);
    const char* outcome = "lost";
    if (readable && now == previous && ReadsWhole(now)) {
      outcome = "kept (previous)";
      ++total.keptOld;
    } else if (readable && now == next && ReadsWhole(now)) {
      outcome = "kept (new)";
      ++total.keptNew;
      previous = now;
    } else {
      ++total.lost;
    }
    int files = 0;
    uintmax_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().filename() == doc) continue;
      ++files;
      std::error_code ec;
      bytes += fs::file_size(entry.path(), ec);
    }
    const int newFiles = files - total.leftFiles;
    if (newFiles > 0) ++total.trialsLeavingFiles;
    total.leftFiles = files;
    total.leftBytes = bytes;
    std::printf("trial %2d: killed at %6.0f ms%s: %s; temporary files in the folder: %d (%.1f MB)\n", t + 1, killMs,
                finished ? " (the save had ended)" : "", outcome, files, bytes / 1048576.0);
  }
  total.kept = total.keptOld + total.keptNew;
  std::printf("\n%d trials: documents kept %d (previous %d, new %d), lost %d; trials that left temporary files %d; "
              "temporary files left %d (%.1f MB)\n",
              trials, total.kept, total.keptOld, total.keptNew, total.lost, total.trialsLeavingFiles,
              total.leftFiles, total.leftBytes / 1048576.0);
  fs::current_path(fs::temp_directory_path());
  std::error_code ec;
  fs::remove_all(dir, ec);
  return total.lost == 0 ? 0 : 1;
}
