// Fixtures of the sculpt engine's tests: the one painted model built as a small mesh (a 3 x 3 quad grid by
// default) inside the undo store's scratch folders, the engine reloaded onto it, and a cone-shaped pen.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "model/ModelFixtures.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenState.h"
#include "tools/UndoFixtures.h"
#include "tools/sculpt/SculptEngine.h"

namespace sculpt_test {

// A pen whose radial profile falls linearly from 1 at the centre to 0 at the rim: GetHeight(r, 0) = 1 - r.
class ConePen : public BasicPenShape {
 public:
  float GetHeight(float u, float) override { return 1.0f - u; }
};

// The grid's vertex at column x, row y (the sheet lists its positions row by row, 4 per row).
constexpr int32_t GridVertex(int x, int y) { return y * 4 + x; }

class SculptTest : public undo_test::UndoStoreFixture {
 protected:
  void SetUp() override {
    UndoStoreFixture::SetUp();
    ResetPenState();
    InstallSculptEngine();
    CurrentToolEditsVertices = [] { return true; };
    CurrentPen = &pen;
    engine.Reset();
    Use(model_test::MakeSheet(3, 3));
  }
  void TearDown() override {
    engine.Reset();
    engine.PositionUndo.Clear();
    engine.WeightUndo.Clear();
    model.Clear(true);
    VertexSelectionHooks = VertexSelectionAccess{};
    CurrentToolEditsVertices = nullptr;
    ResetPenState();
    UndoStoreFixture::TearDown();
  }

  // Replaces the model by the mesh and activates the engine on it.
  void Use(comms::cMesh* mesh, bool load = true) {
    model.Clear(true);
    model_test::Build(model, mesh, "sculpt");
    model.ComputeVertexNormals();
    if (load) engine.LoadFromModel();
  }
  Vector3D& P(int32_t v) { return model.Vertices[v].Pos; }
  std::vector<float> WeightsNow() { return std::vector<float>(engine.Weights.Values, engine.Weights.Values + engine.Weights.NValues); }
  void SetWeights(const std::vector<std::pair<int32_t, float>>& weights) {
    for (auto [v, w] : weights) engine.Weights[v] = w;
    engine.UpdateSelectionLists();
  }
  int32_t Entries(auto& hash) {
    int32_t n = 0;
    typename std::remove_reference_t<decltype(hash)>::Cursor c;
    hash.FindAll(c);
    while (hash.Next(c)) ++n;
    return n;
  }

  PolyMesh& model = GetPolyMesh();
  SculptEngine& engine = GetSculptEngine();
  ConePen pen;
};

}  // namespace sculpt_test
