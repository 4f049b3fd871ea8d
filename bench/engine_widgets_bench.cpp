// Frames of the engine widget editors on the CPU: a colour track editor drawing its four component curves of
// 1000 samples each, its key markers and colour strip (the drawing batches are filled and emptied; no device).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "widgets/NodeTree.h"
#include "widgets/TrackEdit.h"

namespace {

void BM_ColorTrackEditFrame(benchmark::State& state) {
  ColorCurve curve;
  for (int i = 0; i < 50; ++i) {
    ColorF c;
    c.a = 1.0f;
    c.r = static_cast<float>(i % 5) / 4.0f;
    c.g = static_cast<float>(i % 7) / 6.0f;
    c.b = static_cast<float>(i % 3) / 2.0f;
    curve.AddKey(static_cast<float>(i) * 20.0f, c);
  }
  ColorTrackEdit edit;
  edit.PosX = 10;
  edit.PosY = 10;
  edit.Width = 800;
  edit.Height = 300;
  edit.NumCurveSamples = 1000;
  edit.SetCurve(&curve);
  for (auto _ : state) {
    edit.Render();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ColorTrackEditFrame)->Unit(benchmark::kMicrosecond);

// A flat hierarchy item: the root holds every node, so one column of 2000 boxes is laid out and culled.
class Item : public IReflected {
 public:
  void Expose(PropertyMap*) override {}
  const char* GetName() const override { return name.c_str(); }
  int32_t GetNChildren() const override { return static_cast<int32_t>(children.size()); }
  IReflected* GetChild(int32_t i) const override { return children[static_cast<size_t>(i)].get(); }
  std::string name;
  std::vector<std::unique_ptr<Item>> children;
};

void BM_NodeTreeFrame(benchmark::State& state) {
  Item root;
  root.name = "root";
  Item* level = &root;
  for (int i = 0; i < 2000; ++i) {
    auto item = std::make_unique<Item>();
    item->name = "node " + std::to_string(i);
    // Ten nodes per column along a path, the rest in the root's column.
    Item* raw = item.get();
    (i % 200 == 0 ? level : &root)->children.push_back(std::move(item));
    if (i % 200 == 0) level = raw;
  }
  NodeTree tree;
  tree.SetExt(0, 0, 1024, 768);
  tree.SetRoot(&root);
  tree.SelectNode(level);
  for (auto _ : state) {
    tree.Render();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_NodeTreeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
