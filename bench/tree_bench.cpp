// The tree builder's speed: the default tree (which must rebuild within a 60 Hz frame, 16 ms) and a
// four-level tree with billboards (which must reach at least half the default tree's triangles per second).
// Each reports ms per tree and triangles per second; the default tree's output is checked against the
// digest the builder's tests hold, so a faster builder that builds another tree does not pass unseen.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "TreesGenerator/OneTreeBranch.h"
#include "TreesGenerator/TreeMeshBuilder.h"
#include "TreesGenerator/WholeTree.h"

namespace {

constexpr uint64_t kDefaultTreeDigest = 17120275439381313021ull;  // tests/TreesGenerator/TreeBuilderTest.cpp

void FixSeeds(OneTreeBranch* level, int32_t& next) {
  for (int i = 0; i < 6; ++i) *level->Seeds(i) = (next++ * 7919) % 32768;
  for (int32_t i = 0; i < level->SubBranches.GetAmount(); ++i) FixSeeds(level->SubBranches[i], next);
}

void MakeTree(WholeTree& tree, int extra) {
  BuildDefaultTree(tree);
  OneTreeBranch* level = tree.Branches[0]->SubBranches[0];
  for (int i = 0; i < extra; ++i) {
    level = AppendLevel(level->SubBranches);
  }
  int32_t seed = 1;
  FixSeeds(tree.Branches[0], seed);
}

uint64_t Digest(const MeshPieces& meshes) {
  uint64_t h = 1469598103934665603ull;
  for (const auto& m : meshes) {
    auto add = [&](const void* p, size_t n) {
      for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
    };
    add(m->getVertexData(), size_t(m->getNVert()) * size_t(m->getVertexStride()));
    add(m->getIndices(), size_t(m->getNInd()) * 2);
  }
  return h;
}

void Report(benchmark::State& state, const TreeMeshes& m) {
  const double triangles = double(m.BranchIndices() / 3 + m.BillboardVertices() / 2);
  state.counters["triangles"] = triangles;
  state.counters["triangles_per_s"] =
      benchmark::Counter(triangles * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DefaultTree(benchmark::State& state) {
  WholeTree tree;
  MakeTree(tree, 0);
  TreeMeshes m;
  for (auto _ : state) {
    m = TreeMeshes();
    BuildTreeMeshes(tree, m, 30);
    benchmark::DoNotOptimize(m.Branches.data());
  }
  if (Digest(m.Branches) != kDefaultTreeDigest) state.SkipWithError("the default tree is not the golden one");
  Report(state, m);
}
BENCHMARK(BM_DefaultTree)->Unit(benchmark::kMillisecond);

void BM_FourLevelTreeWithBillboards(benchmark::State& state) {
  WholeTree tree;
  MakeTree(tree, 3);
  OneTreeBranch* level = tree.Branches[0]->SubBranches[0];
  for (int depth = 1; level; ++depth) {
    level->MinDivisions = level->MaxDivisions = 3;
    level->MinBranchesOnEachDivision = level->MaxBranchesOnEachDivision = 2;
    level->EnableBillboards = depth == 4;
    level = level->SubBranches.GetAmount() ? level->SubBranches[0] : nullptr;
  }
  TreeMeshes m;
  for (auto _ : state) {
    m = TreeMeshes();
    BuildTreeMeshes(tree, m, 30);
    benchmark::DoNotOptimize(m.Branches.data());
  }
  state.counters["meshes"] = double(m.Branches.size());
  Report(state, m);
}
BENCHMARK(BM_FourLevelTreeWithBillboards)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
