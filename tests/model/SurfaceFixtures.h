// Painted models with grids and a recording host for the surface services' tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_options/OptionsShell.h"
#include "model/ModelFixtures.h"
#include "model/ModelHost.h"
#include "model/PenStrokeState.h"
#include "model/PolyMesh.h"

namespace model_test {

// A host that answers whether the sculpting tool is current and records undo clears.
class SurfaceHost : public ModelHost {
 public:
  bool IsSculptTool() override { return sculpt; }
  void ClearUndo() override { ++undoClears; }
  bool sculpt = false;
  int undoClears = 0;
};

// A shell whose modal dialogs are recorded ("text|caption|buttons") and answered with the first button.
class DialogShell : public OptionsShell {
 public:
  int ShowModalDialog(const char* text, const char* caption, const std::vector<std::string>& buttons, int,
                      BaseClass*) override {
    std::string line = std::string(text) + "|" + caption + "|";
    for (size_t i = 0; i < buttons.size(); ++i) line += (i ? "," : "") + buttons[i];
    dialogs.push_back(line);
    return 1;
  }
  std::vector<std::string> dialogs;
};

struct ScopedDialogShell {
  ScopedDialogShell() { SetOptionsShell(&shell); }
  ~ScopedDialogShell() { SetOptionsShell(nullptr); }
  DialogShell shell;
};

// Installs a SurfaceHost for the life of the object.
struct ScopedSurfaceHost {
  ScopedSurfaceHost() { old = SetModelHost(&host); }
  ~ScopedSurfaceHost() { SetModelHost(old); }
  SurfaceHost host;
  ModelHost* old = nullptr;
};

// A sheet mesh (MakeSheet's, its heights set by the caller) refined once, with grids of about `samples`
// samples and the two first layers; its corner lists held flat, as an open leaves them.
inline void BuildPaintedSheet(PolyMesh& m, comms::cMesh* sheet, int32_t samples) {
  Build(m, sheet, "sheet");
  m.ComputeVertexNormals();
  for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) m.OrigPositions.Add(m.Vertices[i].Pos);
  SubdividePass(m);
  m.ComputeVertexNormals();
  m.FreezeCornerLists();
  m.RenderTexW = m.RenderTexH = 1024;
  m.BuildTexelGrids(samples, false);
}

// The same over a flat nx x ny sheet.
inline void BuildPaintedSheet(PolyMesh& m, int nx, int ny, int32_t samples) {
  BuildPaintedSheet(m, MakeSheet(nx, ny), samples);
}

// A 3 x 3 painted sheet of about 900 samples on its first layer, with a SurfaceHost installed; its backups are
// cleared after each test.
class PaintedSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildPaintedSheet(m, 3, 3, 900);
    m.CurrentLayerID = 0;
    ResetPenStrokeState();
  }
  void TearDown() override { m.ClearBackups(); }

  PolyMesh m;
  ScopedSurfaceHost scoped;
};

}  // namespace model_test
