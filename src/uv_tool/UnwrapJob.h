// The unwrap preview's worker: one cluster flattened by least-squares conformal maps on a thread of its own
// (1,000,000-byte stack), so that hovering a cluster never stalls the user-interface thread.
//
// Hand-over, and why the worker never touches the mapper:
//   Start    (UI thread) copies what the solve reads -- the positions and the cluster's polygons as fan
//            triangles with their seam bits -- into `Input`, sets Busy and Keep, clears Cancel and starts
//            the thread.
//   worker   reads only `Input`, writes only `Result` and `Ratios`, checks Cancel between its stages and
//            ends without a result when it is set; its last action is clearing Busy (release order). It
//            calls no progress, widget, render, screen-log or random-number function.
//   Collect  (UI thread, every frame) joins a finished worker and, when Keep is still set and Cancel is not,
//            moves the result into the cluster's entry and the ratios into its polygons; anything else is
//            deleted. So the mapper can be edited, reclustered or cleared at any time.
//   Cancel   (UI thread) clears Keep and sets Cancel: every read or write of a marks record, recluster,
//            AutoEdges, clear, model reset, deactivation and exit.
//   Join     (UI thread) cancels and waits for the worker; the tool's deactivation and destruction join, so
//            no thread outlives the tool and none is detached.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/win/Thread.h"

class UvMapper;
struct ClusterResult;

// What the worker's solve reads: a private copy made on the user-interface thread. The triangles are the
// cluster's polygons cut into fans (first, j - 1, j) as the whole-model unwrap cuts them, with the seam bits
// 1, 2, 4 of the edges (first, j - 1), (j - 1, j), (j, first).
struct UnwrapInput {
  int32_t Cluster = 0;             // 1-based id of the cluster to flatten
  std::vector<float> Positions;    // x, y, z per vertex (every vertex of the mapper, so indices stay)
  std::vector<int32_t> Triangles;  // three vertex indices per triangle
  std::vector<int32_t> Source;     // the polygon of each triangle
  std::vector<int16_t> Seams;      // the seam bits of each triangle
};

// The polygons' area ratios of one solved cluster (normalised so that the largest is 1).
struct UnwrapRatio {
  int32_t Polygon = 0;
  float Ratio = 0;
};

struct UnwrapJob {
  std::atomic<int32_t> Cluster{0};   // 1-based id of the cluster being flattened
  std::atomic<bool> Busy{false};     // a worker runs
  std::atomic<bool> Keep{true};      // its result is wanted
  std::atomic<bool> CancelFlag{false};  // the worker stops at its next stage
  platform::ThreadHandle Thread = nullptr;  // joined by Collect / Join
  UnwrapInput Input;
  ClusterResult* Result = nullptr;   // written by the worker only while Busy
  std::vector<UnwrapRatio> Ratios;

  UnwrapJob() = default;
  ~UnwrapJob();
  UnwrapJob(const UnwrapJob&) = delete;
  UnwrapJob& operator=(const UnwrapJob&) = delete;

  // Starts a worker for cluster c of the mapper unless one is running (a finished one is collected first).
  // False when nothing was started.
  bool Start(UvMapper& mapper, int32_t c);
  // Hands a finished worker's result over to the mapper (see the top of the file); true when one was stored.
  bool Collect(UvMapper& mapper);
  void Cancel();
  // Cancels, waits for the worker and drops whatever it made.
  void Join();
};

// Thread body: the job as argument, answers 0.
uint32_t UnwrapThreadMain(void* job);

// The copy of what flattening cluster c reads (see UnwrapInput).
void CopyUnwrapInput(UvMapper& mapper, int32_t c, UnwrapInput& out);
// Flattens the copied cluster: a new result (null when cancelled or when the cluster has no triangle) and
// the polygons' area ratios. `cancel` (may be null) is read between the stages.
ClusterResult* UnwrapClusterInput(const UnwrapInput& in, std::vector<UnwrapRatio>& ratios,
                                  const std::atomic<bool>* cancel);

// Called by the worker at the start of each stage (0 mesh, 1 solve, 2 export, 3 result) while set; tests hold
// the worker there. Set it only while no worker runs.
extern void (*UnwrapStageHook)(int stage);
