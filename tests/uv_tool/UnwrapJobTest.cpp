// The unwrap preview's worker thread: one cluster flattened on its own from a copy of the mapper, handed over
// by the user-interface thread, dropped when the marks changed, stopped when cancelled. A latch in the
// worker's stages holds it while the test acts on the user-interface side.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "ClassEngine/BinStream.h"
#include "uv_tool/ClusterResult.h"
#include "uv_tool/UnwrapJob.h"
#include "uv_tool/UvFixtures.h"

namespace {

using uv_test::Mapped;

// Holds the worker at the start of the solve until released (or until its job is cancelled, so that a join
// never waits on the latch).
struct Latch {
  static inline std::mutex Mutex;
  static inline std::condition_variable Changed;
  static inline bool Released = false;
  static inline int Reached = -1;  // the last stage the worker entered
  static inline UnwrapJob* Job = nullptr;

  static void Hook(int stage) {
    std::unique_lock<std::mutex> lock(Mutex);
    Reached = stage;
    Changed.notify_all();
    if (stage != 1) return;
    // Cancel sets no condition here, so the flag is polled.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Released && !(Job && Job->CancelFlag.load()) && std::chrono::steady_clock::now() < end)
      Changed.wait_for(lock, std::chrono::milliseconds(1));
  }
  static void WaitFor(int stage) {
    std::unique_lock<std::mutex> lock(Mutex);
    Changed.wait_for(lock, std::chrono::seconds(20), [&] { return Reached >= stage; });
  }
  static void Release() {
    std::lock_guard<std::mutex> lock(Mutex);
    Released = true;
    Changed.notify_all();
  }
  static int Stage() {
    std::lock_guard<std::mutex> lock(Mutex);
    return Reached;
  }
};

void WaitIdle(UnwrapJob& job) {
  for (int i = 0; i < 20000 && job.Busy.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class UnwrapWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("OPENBLAS_NUM_THREADS", "1", 1);
    Latch::Released = false;
    Latch::Reached = -1;
    Latch::Job = &job;
    UnwrapStageHook = &Latch::Hook;
    // Three clusters of a six-quad strip: seams at x = 2 and x = 4.
    m.mapper.Job = &job;
    m.mapper.Seams.Add(UniKey2<>(2, 9), 1);
    m.mapper.Seams.Add(UniKey2<>(4, 11), 1);
    m.mapper.Recluster();
    ASSERT_EQ(m.mapper.Clusters.GetAmount(), 3);
  }
  void TearDown() override {
    Latch::Release();
    job.Join();
    m.mapper.Job = nullptr;
    UnwrapStageHook = nullptr;
    Latch::Job = nullptr;
  }
  ClusterResult* Entry(int c) { return m.mapper.Clusters[c - 1].Result; }

  UnwrapJob job;
  Mapped m{uv_test::MakeStrip(6)};
};

std::vector<float> Flattened(const ClusterResult& r) {
  std::vector<float> out;
  for (int32_t i = 0; i < r.Vertices.GetAmount(); ++i) {
    const ClusterResultVertex& v = r.Vertices[i];
    out.insert(out.end(), {v.x, v.y, v.z, v.u, v.v});
  }
  return out;
}

TEST_F(UnwrapWorker, AStartWhileBusyIsIgnoredAndTheFinishedResultIsHandedOver) {
  ASSERT_TRUE(job.Start(m.mapper, 2));
  Latch::WaitFor(1);
  EXPECT_TRUE(job.Busy.load());
  EXPECT_FALSE(job.Start(m.mapper, 3)) << "one worker at a time";
  EXPECT_EQ(job.Cluster.load(), 2);
  EXPECT_FALSE(job.Collect(m.mapper)) << "nothing to hand over while it runs";
  Latch::Release();
  WaitIdle(job);
  EXPECT_FALSE(job.Busy.load());
  EXPECT_TRUE(job.Collect(m.mapper));
  ASSERT_NE(Entry(2), nullptr);
  EXPECT_EQ(Entry(1), nullptr);
  EXPECT_EQ(Entry(3), nullptr);
  // Cluster 2 is quads 2 and 3: two outlines of four corners, listed as (4, polygon, 4 indices).
  const ClusterResult& r = *Entry(2);
  ASSERT_EQ(r.Polygons.GetAmount(), 12);
  EXPECT_EQ(r.Polygons[0], 4);
  EXPECT_EQ(r.Polygons[6], 4);
  EXPECT_EQ(std::min(r.Polygons[1], r.Polygons[7]), 2);
  EXPECT_EQ(std::max(r.Polygons[1], r.Polygons[7]), 3);
  // The next start, after the hand-over, runs.
  EXPECT_TRUE(job.Start(m.mapper, 3));
}

TEST_F(UnwrapWorker, AResultWhoseMarksChangedMeanwhileIsDropped) {
  // Each way of touching the marks record clears keep: the result is freed, not stored.
  const struct {
    const char* what;
    void (*act)(UvMapper&);
  } cases[] = {
      {"marks written (undo record)", [](UvMapper& m) { MemoryBinStream out; m.WriteMarks(out); }},
      {"recluster", [](UvMapper& m) { m.Recluster(); }},
      {"automatic seams", [](UvMapper& m) { m.AutoEdges(); }},
      {"clear", [](UvMapper& m) { m.Clear(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Latch::Released = false;
    Latch::Reached = -1;
    ASSERT_TRUE(job.Start(m.mapper, 1));
    Latch::WaitFor(1);
    c.act(m.mapper);
    EXPECT_FALSE(job.Keep.load());
    Latch::Release();
    WaitIdle(job);
    EXPECT_FALSE(job.Collect(m.mapper));
    for (int32_t i = 0; i < m.mapper.Clusters.GetAmount(); ++i) EXPECT_EQ(m.mapper.Clusters[i].Result, nullptr);
    EXPECT_EQ(job.Result, nullptr);
    if (m.mapper.PolygonCount() == 0) m.mapper.BuildFromModel(m.model);
    m.mapper.Seams.Add(UniKey2<>(2, 9), 1);
    m.mapper.Recluster();
  }
}

TEST_F(UnwrapWorker, CancelStopsAtTheNextStageWithNothingStoredAndBusyClears) {
  ASSERT_TRUE(job.Start(m.mapper, 1));
  Latch::WaitFor(1);
  job.Cancel();  // the latch lets a cancelled worker go
  WaitIdle(job);
  EXPECT_FALSE(job.Busy.load());
  EXPECT_LT(Latch::Stage(), 2) << "the worker ended before its export";
  EXPECT_FALSE(job.Collect(m.mapper));
  EXPECT_EQ(Entry(1), nullptr);
  EXPECT_EQ(job.Thread, nullptr) << "collected and joined";
}

TEST_F(UnwrapWorker, EditsOfTheMapperMeanwhileLeaveTheResultUnaffected) {
  ClusterResult* expected = m.mapper.UnwrapCluster(3);
  ASSERT_NE(expected, nullptr);
  ASSERT_TRUE(job.Start(m.mapper, 3));
  Latch::WaitFor(1);
  // The user-interface thread moves every vertex and drops the seams while the worker is held.
  for (int32_t i = 0; i < m.mapper.Positions.GetAmount(); ++i) m.mapper.Positions[i] = m.mapper.Positions[i] * 3.0f;
  m.mapper.Seams.Clear();
  Latch::Release();
  WaitIdle(job);
  ASSERT_TRUE(job.Collect(m.mapper));
  ASSERT_NE(Entry(3), nullptr);
  EXPECT_EQ(Flattened(*Entry(3)), Flattened(*expected));
  DeleteClusterResult(expected);
}

TEST_F(UnwrapWorker, AListShorterThanTheClusterIdGetsNothing) {
  ASSERT_TRUE(job.Start(m.mapper, 3));
  Latch::WaitFor(1);
  m.mapper.Clusters.Del(1, 2);  // shortened without a recluster
  Latch::Release();
  WaitIdle(job);
  EXPECT_FALSE(job.Collect(m.mapper));
  EXPECT_EQ(Entry(1), nullptr);
}

TEST_F(UnwrapWorker, JoinCancelsAndWaitsSoNoThreadOutlivesTheJob) {
  ASSERT_TRUE(job.Start(m.mapper, 2));
  Latch::WaitFor(1);
  job.Join();
  EXPECT_FALSE(job.Busy.load());
  EXPECT_EQ(job.Thread, nullptr);
  EXPECT_EQ(job.Result, nullptr);
  EXPECT_EQ(Entry(2), nullptr);
}

TEST(UnwrapCluster, CoordinatesSpanTheUnitSquarePerAxisAndTheLargestRatioIsOne) {
  setenv("OPENBLAS_NUM_THREADS", "1", 1);
  Mapped m(uv_test::MakeTorus(8, 4));
  m.mapper.AutoEdges();
  const int32_t c = m.mapper.Faces[0].Cluster;
  ClusterResult* r = m.mapper.UnwrapCluster(c);
  ASSERT_NE(r, nullptr);
  float umin = 1, umax = 0, vmin = 1, vmax = 0;
  for (int32_t i = 0; i < r->Vertices.GetAmount(); ++i) {
    umin = std::min(umin, r->Vertices[i].u);
    umax = std::max(umax, r->Vertices[i].u);
    vmin = std::min(vmin, r->Vertices[i].v);
    vmax = std::max(vmax, r->Vertices[i].v);
  }
  EXPECT_FLOAT_EQ(umin, 0);
  EXPECT_FLOAT_EQ(umax, 1);
  EXPECT_FLOAT_EQ(vmin, 0);
  EXPECT_FLOAT_EQ(vmax, 1);
  float top = 0;
  int polygons = 0;
  for (int32_t p = 0; p < m.mapper.PolygonCount(); ++p) {
    if (m.mapper.Faces[p].Cluster != c) continue;
    ++polygons;
    EXPECT_GE(m.mapper.Faces[p].AreaRatio, 0.0f);
    top = std::max(top, m.mapper.Faces[p].AreaRatio);
  }
  EXPECT_FLOAT_EQ(top, 1.0f);
  // One outline per polygon of the cluster, each a closed loop of distinct exported vertices.
  int listed = 0;
  for (int32_t k = 0; k < r->Polygons.GetAmount(); k += 2 + r->Polygons[k]) {
    ++listed;
    EXPECT_EQ(m.mapper.Faces[r->Polygons[k + 1]].Cluster, c);
  }
  EXPECT_EQ(listed, polygons);
  DeleteClusterResult(r);
  EXPECT_EQ(m.mapper.UnwrapCluster(99), nullptr) << "a cluster without polygons";
}

}  // namespace
