// Held strokes through the undo store leave exactly the bytes they always left, also where an edit is cut
// into by what happens between frames: a second stroke after a commit, the line mode's mid-stroke saves, a
// layer made current mid-stroke, an undo mid-stroke. Hashed after the strokes: every layer texel, composed
// sample, vertex and normal, the faces waiting to be redrawn in their table order, and the undo records'
// files; then after undoing every step. The golden hashes were taken from the plain per-face stroke path,
// before the stroke kept anything of a face from frame to frame; the faces to redraw were taken again when
// the faces beside the region came to be redrawn too (their drawn rings read the region's samples).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/PenStrokeState.h"
#include "model/SurfaceFixtures.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tools/StrokeFixtures.h"
#include "tools/UndoFixtures.h"

using namespace undo_test;

namespace {

using EditHash = stroke_test::ByteHash;
using stroke_test::RoundRedTexel;

// What happens between the frames of the edit.
enum class Between { Nothing, CommitAfter6, LineSaves, NewLayerAfter6, UndoAfter6 };

struct EditCase {
  const char* Name;
  Between What;
  int32_t Mirror;          // SymmetryMask
  uint64_t Painted;        // texels, surface and the dirty faces after the edit
  uint64_t Records;        // the undo records' files
  uint64_t Undone;         // texels and surface after undoing every step
};

class StrokeEditBytesTest : public UndoStoreFixture, public ::testing::WithParamInterface<EditCase> {
 protected:
  void SetUp() override {
    UndoStoreFixture::SetUp();
    ResetPenState();
    CurrentToolAllowsCurvedStroke = nullptr;  // a tool list made by another test answers for its tool
    CommitSurfaceEditHook = &CommitTouchedVertices;
    // A 6 x 6 sheet with a bump and a ripple, refined once, about 36 samples a face, in the painted model
    // emptied of what earlier tests left (cells of one model unit).
    m.Clear(true);
    m.CellSize = 1.0f;
    comms::cMesh* mesh = model_test::MakeSheet(6, 6);
    for (int32_t i = 0; i < mesh->Positions.Count(); ++i) {
      comms::cVec3& p = mesh->Positions[i];
      const float dx = p.x - 2.5f, dy = p.y - 3.0f;
      p.z = 0.8f / (1.0f + dx * dx + dy * dy) + 0.05f * float((i * 7) % 5);
    }
    model_test::BuildPaintedSheet(m, mesh, 144 * 36);
    m.ViewScale = 100.0f;
    m.CurrentLayerID = 0;
    m.RebuildCells();
    CurrentPen = nullptr;
    InvisibleLayerWarning = [] {};
    PenViewDir = Vector3D(0, 0, 1);
    PenViewUp = Vector3D(0, 1, 0);
    PenViewRight = Vector3D(1, 0, 0);
    PenNormal = Vector3D(0, 0, -1);
  }
  void TearDown() override {
    VertexSnapshots.Reset();
    m.ClearBackups();
    m.Clear(true);
    InvisibleLayerWarning = nullptr;
    ResetPenState();
    UndoStoreFixture::TearDown();
  }

  // Frame i of twelve from (120, 150) to (420, 380) world units with a pen of radius 70.
  void Frame(int i) {
    const float t = float(i) / 11.0f;
    int32_t face = -1;
    m.CursorPoint = m.PickRay(Vector3D(120 + 300 * t, 150 + 230 * t, 1000.0f), Vector3D(0, 0, -1), face, nullptr);
    m.CursorFace = face;
    m.CursorHit = face >= 0;
    UpdatePenHit(&m, 70.0f);
    Vector3D n;
    PenNormal = CollectPenRegion(n);
    if (PenModel) ApplyToPenRegionSymmetric(&RoundRedTexel, true);
  }

  uint64_t SurfaceHash() {
    EditHash h;
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      FaceRecord& r = m.FaceRecords[f];
      const size_t n = size_t(r.GridW) * size_t(r.GridH);
      for (int32_t k = 0; k < r.Layers.GetAmount(); ++k) {
        h.Add(&r.Layers[k].LayerID, sizeof(int32_t));
        if (r.Layers[k].Texels) {
          const std::vector<uint8_t> whole = model_test::WholeTexels(m, r.Layers[k].LayerID, r.Layers[k].Texels, n);
          h.Add(whole.data(), whole.size());
        }
      }
      const std::vector<uint8_t> whole = model_test::WholeSamples(m, f);
      h.Add(whole.data(), whole.size());
      const float weight = m.ExportCoefOf(f);
      h.Add(&weight, sizeof weight);
    }
    h.Add(m.Vertices.Values, size_t(m.Vertices.GetAmount()) * sizeof(VertexRecord));
    h.Add(m.Normals.Values, size_t(m.Normals.GetAmount()) * sizeof(Vector3D));
    return h.value;
  }
  // The faces waiting to be redrawn, in the order the texture-space pass draws them.
  uint64_t DirtyHash() {
    EditHash h;
    decltype(m.DirtyFaces)::Cursor c;
    m.DirtyFaces.FindAll(c);
    while (int32_t* f = m.DirtyFaces.Next(c)) h.Add(f, sizeof *f);
    return h.value;
  }
  // Every file of the undo folder, in name order.
  uint64_t RecordsHash() { return stroke_test::FolderFilesHash(FakeDisk::Folder); }

  PolyMesh& m = GetPolyMesh();
};

TEST_P(StrokeEditBytesTest, TheEditLeavesTheSameBytes) {
  const EditCase& c = GetParam();
  SymmetryMask = c.Mirror;
  SymmetryCentre = Vector3D(300, 300, 0);
  const uint64_t untouched = SurfaceHash();
  for (int i = 0; i < 12; ++i) {
    if (i == 6) {
      if (c.What == Between::CommitAfter6) {
        CommitTouchedVertices();
        PenHitRecord = nullptr;  // the button went up: the next frame starts a stroke
      }
      if (c.What == Between::NewLayerAfter6) m.NewLayer(true);
      if (c.What == Between::UndoAfter6) PopUndo();
    }
    if (c.What == Between::LineSaves && (i == 3 || i == 7)) PushPendingSurfaceUndo(m);
    Frame(i);
  }
  const uint64_t dirty = DirtyHash();
  CommitTouchedVertices();
  EditHash painted;
  const uint64_t surface = SurfaceHash();
  EXPECT_NE(surface, untouched);
  painted.Add(&surface, sizeof surface);
  painted.Add(&dirty, sizeof dirty);
  EXPECT_EQ(painted.value, c.Painted) << std::hex << painted.value;
  EXPECT_EQ(RecordsHash(), c.Records) << std::hex << RecordsHash();
  while (UndoCounter > 0) PopUndo();
  EXPECT_EQ(SurfaceHash(), c.Undone) << std::hex << SurfaceHash();
}

INSTANTIATE_TEST_SUITE_P(
    Edits, StrokeEditBytesTest,
    ::testing::Values(EditCase{"OneStroke", Between::Nothing, 0, 0x6620ea87c3403143ull, 0x2a8230997bfb800bull,
                               0xe8c68a56ad71a1b1ull},
                      EditCase{"OneStrokeMirrorX", Between::Nothing, 1, 0x5b250b24bc54d8acull, 0xbdeeb53c4bb685cdull,
                               0x8b8852fee9445d57ull},
                      EditCase{"TwoStrokes", Between::CommitAfter6, 0, 0x9b085926781de9caull, 0x0a84598225f47b78ull,
                               0x54d83f59b0cc8100ull},
                      EditCase{"TwoStrokesMirrorX", Between::CommitAfter6, 1, 0x96e0e4687f78f3cbull, 0x2fce0c6a4491831bull,
                               0x9a01dcd421e64485ull},
                      EditCase{"LineModeSaves", Between::LineSaves, 0, 0x6620ea87c3403143ull, 0x0a583e0ebe764c79ull,
                               0xe8c68a56ad71a1b1ull},
                      EditCase{"LineModeSavesMirrorX", Between::LineSaves, 1, 0x5b250b24bc54d8acull, 0x6fa5f0ec10ecfd58ull,
                               0x8b8852fee9445d57ull},
                      EditCase{"NewLayerMidStroke", Between::NewLayerAfter6, 0, 0xa1c8ea2e7cddc4dbull, 0x5fab52625dae4ecfull,
                               0x6a96adad7e4f5e31ull},
                      EditCase{"UndoMidStroke", Between::UndoAfter6, 0, 0x2993f9208ff51ec8ull, 0xc6034f718f0c6db9ull,
                               0x72e0c9f4bc077315ull},
                      EditCase{"UndoMidStrokeMirrorX", Between::UndoAfter6, 1, 0x3961ae2d5655c663ull, 0xb5aac9a2a1aaeedfull,
                               0x8bf07d35e56d74baull}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
