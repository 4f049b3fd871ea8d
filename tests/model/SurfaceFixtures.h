// Painted models with grids and a recording host for the surface services' tests.
#pragma once
#include <string>
#include <vector>

#include "model/ModelFixtures.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"

namespace model_test {

// A host that answers whether the sculpting tool is current and records undo clears and dialogs.
class SurfaceHost : public ModelHost {
 public:
  bool IsSculptTool() override { return sculpt; }
  void ClearUndo() override { ++undoClears; }
  int32_t ShowModalDialog(const char* text, const char* caption, const char* buttons) override {
    dialogs.push_back(std::string(text) + "|" + caption + "|" + buttons);
    return 1;
  }
  bool sculpt = false;
  int undoClears = 0;
  std::vector<std::string> dialogs;
};

// Installs a SurfaceHost for the life of the object.
struct ScopedSurfaceHost {
  ScopedSurfaceHost() { old = SetModelHost(&host); }
  ~ScopedSurfaceHost() { SetModelHost(old); }
  SurfaceHost host;
  ModelHost* old = nullptr;
};

// An nx x ny sheet refined once, with grids of about `samples` samples and the two first layers.
inline void BuildPaintedSheet(PolyMesh& m, int nx, int ny, int32_t samples) {
  Build(m, MakeSheet(nx, ny), "sheet");
  m.ComputeVertexNormals();
  for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) m.OrigPositions.Add(m.Vertices[i].Pos);
  SubdividePass(m);
  m.ComputeVertexNormals();
  m.RenderTexW = m.RenderTexH = 1024;
  m.BuildTexelGrids(samples, false);
}

}  // namespace model_test
