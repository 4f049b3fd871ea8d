// Painted models with grids and a recording host for the surface services' tests.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ClassEngine/BinStream.h"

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

// FNV-1a over bytes: the byte tests' fingerprint of a document or a file (`h` carries one on).
inline uint64_t Fnv1a64(const void* data, size_t n, uint64_t h = 0xcbf29ce484222325ull) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

// The document the model writes, as bytes.
inline std::vector<uint8_t> DocumentBytes(PolyMesh& m) {
  MemoryBinStream doc;
  EXPECT_TRUE(m.WriteDocument(doc, nullptr));
  const auto* p = static_cast<const uint8_t*>(doc.GetData());
  return std::vector<uint8_t>(p, p + doc.Size());
}

// The byte tests' bumpy 4 x 3 sheet.
inline comms::cMesh* BumpySheet() { return MakeBumpySheet(4, 3, 2.0f, 1.5f, 0.8f, 0.5f, 0.01f); }

// The bumpy sheet as the import holds it before its refinement (the steps of the import's texture layout run
// on it), and the refinement and grids of about 1200 samples that follow them.
inline void BuildImportedSheet(PolyMesh& m) {
  Build(m, BumpySheet(), "sheet");
  m.ComputeVertexNormals();
  for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) m.OrigPositions.Add(m.Vertices[i].Pos);
}
inline void RefineImportedSheet(PolyMesh& m) {
  SubdividePass(m);
  m.ComputeVertexNormals();
  m.RenderTexW = m.RenderTexH = 1024;
  m.BuildTexelGrids(1200, false);
}

}  // namespace model_test
