// A held pen stroke spread over several workers paints exactly the bytes of one thread: the same stroke on a
// sheet large enough for every worker to get faces, run on 1, 3 and 8 processors, leaves the same layer
// texels, composed samples, face totals, vertices, normals and faces waiting to be redrawn (in their table
// order) and the same undo backups (each face's saved texels, freeze values and corners, in the backup table's
// order, which is the order the faces were first reached), and the same cells marked for rebuilding (the
// calling thread marks them while the workers walk the texels). Cases: the benchmarks' round pen plain and
// mirrored, the pens' drawing and additive texels through a painting material laid over the model (its
// picture samples taken once for all the workers), the round pen switching to a new layer and back
// within the stroke, strokes on a layer no face holds yet, and a stroke painted while another task holds
// the worker pool (every run then goes on the calling thread alone, chunk by chunk, and must neither wait
// for workers that never come nor give other bytes).
// A face whose texels a frame leaves as they were keeps its composition on several workers (one thread
// composes every face): the round pen, and the drawing pen over its own paint (most texels are already at
// the paint), keep some; the layer's blending changed, or an undo, mid-stroke recompose what they touch.
// The last frames of one stroke put back what the first painted: faces whose surface returns to its first
// bits give up their own base normals during the workers' normal update, beside faces still taking theirs.
// A disc whose centre 48 faces share: that vertex's and normal's corner sums come from many workers' faces
// and must still be added in region order.
// Where a callback does not allow it, or reaches one-thread state (a fill modulator), the stroke stays on
// one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "model/FaceBuffers.h"
#include "model/RenderCell.h"
#include "model/SurfaceBackups.h"
#include "tool_framework/UndoStore.h"
#include "platform/ParallelFor.h"
#include "platform/win/Thread.h"
#include "tools/PenFixtures.h"
#include "model/SurfaceFixtures.h"
#include "tools/StrokeFixtures.h"

namespace {

using stroke_test::ByteHash;

struct WorkersCase {
  const char* Name;
  int32_t Mirror;  // SymmetryMask
  PenTexelCallback Callback;
  bool Picture;  // a painting material over the model: depth, colour and specular images
  // Frames 3 and 4 paint a new layer on one thread (a callback not allowed on several), the rest the first
  // layer (the faces reached before keep their slots, filled in between for the other layer).
  bool LayerSwitch = false;
  // Before frame 4: the layer's colour transparency and brightness change; or the stroke so far is undone
  // (the undo ends the edit first) and the stroke goes on.
  bool BlendChange = false, Undo = false;
  // The stroke paints a layer made just before it, which no face holds yet: each face's record in it is
  // made by the filling of the face's first backup (on the face's worker), its texels saved before any paint.
  bool FreshLayer = false;
  // A task holds the pool for the whole stroke: the applications' runs go on the calling thread alone.
  bool PoolBusy = false;
  // Two by two samples a face (0: the sheet's usual grids): the normals phase then reads each face's rim
  // from its slot, and a face none of whose positions, nor its neighbours', changed since its normals were
  // set keeps them; a frame that moves a neighbour's samples must set them again.
  bool SmallGrids = false;
  // Frames 5 to 7 put the texels the pen reaches back as the stroke found them (RestoringTexel).
  bool Restore = false;
  // A disc in place of the sheet, the stroke passing over its centre: one vertex and one normal take the
  // corner sums of 48 faces, which lie in many chunks of the region.
  bool Pole = false;
  // The painted layer keeps its transparency and lets half of the depth through: settings every texel call
  // reads from its face's layer, also on the frames that find a face's arrays in its slot.
  bool LockedLayer = false;
};
void PrintTo(const WorkersCase& c, std::ostream* os) { *os << c.Name; }

float NotAllowedTexel(float scale, StrokeTarget* t, float radius, float falloff) {
  return stroke_test::RoundRedTexel(scale, t, radius, falloff);
}

// Puts the texel inside the pen's circle back as the edit found it: where a face's texels and its neighbours'
// all return, its samples and normals get their first bits again, and the face gives its base normals up.
float RestoringTexel(float, StrokeTarget* t, float, float) {
  if (t->PenU * t->PenU + t->PenV * t->PenV >= 1.0f) return 0.0f;
  *t->Texel = *t->BaseTexel;
  return 1.0f;
}

// What a stroke left: hashes of the painted bytes and the most workers a frame used.
struct StrokeResult {
  uint64_t Texels = 0, Surface = 0, Dirty = 0, Backups = 0;
  uint64_t Cells = 0;  // which cell boxes and drawing cells are left invalid, in their tables' order
  int32_t InvalidCells = 0;
  int32_t BackupCount = 0;
  int32_t MostWorkers = 0;
  int32_t LeastRegionFaces = 0;
  int32_t Kept = 0;  // faces whose composition the frames kept, in all
  int64_t Released = 0;  // base-normal arrays the restoring frames let go, less those they took
};

class StrokeWorkersTest : public stroke_test::BumpySheetStrokeTest,
                          public ::testing::WithParamInterface<WorkersCase> {
 protected:
  // Eight frames across the bump with a pen of radius 650 world units, then the commit, on `processors`.
  StrokeResult Stroke(int32_t processors) {
    const WorkersCase& c = GetParam();
    platform::SetProcessorCountForTests(processors);
    if (c.Pole)
      BuildModel(3024 * 16, model_test::MakeBumpyDisc(48, 16, 12.0f, 7.5f, 11.5f, 3.0f, 0.1f, 0.05f));
    else
      BuildModel(c.SmallGrids ? 2304 * 6 : 2304 * 16);
    if (c.Picture) picture_.Lay();
    SymmetryMask = c.Mirror;
    SymmetryCentre = Vector3D(1200, 1200, 0);
    StrokeResult out;
    out.LeastRegionFaces = 1 << 30;
    SetAllCellsValid();
    if (c.FreshLayer) model.NewLayer(true);
    if (c.LockedLayer)
      for (int32_t l = 0; l < model.Layers.GetAmount(); ++l)
        if (OneLayerInfo* layer = model.Layers.Values[l]; layer->LayerID == model.CurrentLayerID) {
          layer->LockTransparency = true;
          layer->DepthTransparency = 0.5f;
        }
    // The holding task's one chunk waits on a pool thread until the frames are painted (a pool that could
    // start no thread runs it here at once: it then holds nothing).
    std::atomic<bool> release{false};
    const std::thread::id painter = std::this_thread::get_id();
    auto hold = [&](int32_t, int32_t, int32_t) {
      while (std::this_thread::get_id() != painter && !release.load()) std::this_thread::yield();
    };
    platform::ParallelTask holder;
    if (c.PoolBusy) holder.Start(1, 1, 1, hold);
    if (c.Restore) AllowParallelTexelCallback(&RestoringTexel);
    int64_t heldBeforeRestore = 0;
    for (int i = 0; i < 8; ++i) {
      if (i == 5) heldBeforeRestore = BaseNormalSlotsHeld();
      const float t = float(i) / 7.0f;
      if (c.LayerSwitch && i == 3) model.NewLayer(true);
      if (c.LayerSwitch && i == 5) model.CurrentLayerID = 0;
      if (c.BlendChange && i == 4) {
        OneLayerInfo* layer = model.Layers.Values[0];
        layer->ColorTransparency = 0.5f;
        layer->Brightness = 20.0f;
      }
      if (c.Undo && i == 4) {
        CommitSurfaceEditHook = &CommitTouchedVertices;
        PopUndo();
        CommitSurfaceEditHook = nullptr;
      }
      PointAt(500 + 500 * t, 700 + 900 * t);
      UpdatePenHit(&model, 650.0f);
      Vector3D n;
      PenNormal = CollectPenRegion(n);
      if (!PenModel) continue;
      out.LeastRegionFaces = std::min(out.LeastRegionFaces, RegionFaces.GetAmount());
      const bool otherLayer = c.LayerSwitch && (i == 3 || i == 4);
      const PenTexelCallback callback =
          otherLayer ? &NotAllowedTexel : (c.Restore && i >= 5 ? &RestoringTexel : c.Callback);
      ApplyToPenRegion(callback, true);
      out.MostWorkers = std::max(out.MostWorkers, ApplicationWorkers);
      out.Kept += KeptCompositions;
      ForEachSymmetryCopy([&] {
        Vector3D unused;
        CollectPenRegion(unused);
        ApplyToPenRegion(callback, true);
        out.MostWorkers = std::max(out.MostWorkers, ApplicationWorkers);
        out.Kept += KeptCompositions;
      });
    }
    out.Released = heldBeforeRestore - BaseNormalSlotsHeld();
    // Still holding: every frame ran beside it.
    if (c.PoolBusy) EXPECT_FALSE(holder.Done());
    release.store(true);
    holder.Wait();
    // The faces waiting to be redrawn before the commit empties nothing of them.
    out.Dirty = stroke_test::DirtyHash(model);
    // The backups waiting for the commit, as the stroke first found each face.
    out.Backups = stroke_test::BackupHash(model, &out.BackupCount);
    // The cells the frames marked, before the commit marks those of the touched vertices.
    ByteHash cells;
    decltype(model.CellBoxes)::Cursor box;
    model.CellBoxes.FindAll(box);
    for (int32_t k; (k = model.CellBoxes.NextIndex(box)) >= 0;) {
      const auto* el = model.CellBoxes.GetElement(k);
      if (!el || el->value.Valid) continue;
      cells.Add(&el->key, sizeof el->key);
      ++out.InvalidCells;
    }
    decltype(model.RenderCells)::Cursor drawn;
    model.RenderCells.FindAll(drawn);
    for (int32_t k; (k = model.RenderCells.NextIndex(drawn)) >= 0;) {
      const auto* el = model.RenderCells.GetElement(k);
      if (!el || !el->value || el->value->Valid) continue;
      cells.Add(&el->key, sizeof el->key);
      ++out.InvalidCells;
    }
    out.Cells = cells.value;
    CommitTouchedVertices();
    out.Texels = stroke_test::TexelHash(model);
    out.Surface = stroke_test::SurfaceHash(model);
    return out;
  }

  void SetAllCellsValid() {
    decltype(model.CellBoxes)::Cursor box;
    model.CellBoxes.FindAll(box);
    while (CellBox* b = model.CellBoxes.Next(box)) b->Valid = true;
    decltype(model.RenderCells)::Cursor drawn;
    model.RenderCells.FindAll(drawn);
    while (RenderCell** c = model.RenderCells.Next(drawn))
      if (*c) (*c)->Valid = true;
  }

  stroke_test::PictureMaterial picture_;
};

TEST_P(StrokeWorkersTest, SameBytesOnOneThreeAndEightWorkers) {
  const StrokeResult one = Stroke(1);
  EXPECT_EQ(one.MostWorkers, 1);
  // Every frame's region is large enough to give each of eight workers faces.
  EXPECT_GT(one.LeastRegionFaces, 400);
  EXPECT_GT(one.BackupCount, 400);
  EXPECT_GT(one.InvalidCells, 0);
  for (const int32_t processors : {3, 8}) {
    SCOPED_TRACE(processors);
    const StrokeResult many = Stroke(processors);
    EXPECT_EQ(many.MostWorkers, processors);
    EXPECT_EQ(many.Texels, one.Texels);
    EXPECT_EQ(many.Surface, one.Surface);
    EXPECT_EQ(many.Dirty, one.Dirty);
    EXPECT_EQ(many.BackupCount, one.BackupCount);
    EXPECT_EQ(many.Backups, one.Backups);
    EXPECT_EQ(many.InvalidCells, one.InvalidCells);
    EXPECT_EQ(many.Cells, one.Cells);
    EXPECT_EQ(many.Released, one.Released);
    // The pictures are gathered from the composed positions during the walk: those walks compose after.
    if (!GetParam().Picture) EXPECT_GT(many.Kept, 0);
  }
  EXPECT_EQ(one.Kept, 0);
  if (GetParam().Restore) {
    EXPECT_GT(one.Released, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Strokes, StrokeWorkersTest,
    ::testing::Values(WorkersCase{"RoundPen", 0, &stroke_test::RoundRedTexel, false},
                      WorkersCase{"RoundPenMirrorX", 1, &stroke_test::RoundRedTexel, false},
                      WorkersCase{"PictureDrawingPen", 0, &DrawingPenTexel, true},
                      WorkersCase{"PictureAdditivePenMirrorX", 1, &AdditivePenTexel, true},
                      WorkersCase{"RoundPenLayerSwitch", 0, &stroke_test::RoundRedTexel, false, true},
                      WorkersCase{"DrawingPenOverItsPaint", 0, &DrawingPenTexel, false},
                      WorkersCase{"RoundPenBlendChange", 0, &stroke_test::RoundRedTexel, false, false, true},
                      WorkersCase{"RoundPenUndoMidStroke", 0, &stroke_test::RoundRedTexel, false, false, false, true},
                      WorkersCase{"RoundPenFreshLayerMirrorX", 1, &stroke_test::RoundRedTexel, false, false, false,
                                  false, true},
                      WorkersCase{"PictureDrawingPenFreshLayer", 0, &DrawingPenTexel, true, false, false, false,
                                  true},
                      WorkersCase{"RoundPenMirrorXPoolBusy", 1, &stroke_test::RoundRedTexel, false, false, false,
                                  false, false, true},
                      WorkersCase{"RoundPenSmallGrids", 0, &stroke_test::RoundRedTexel, false, false, false, false,
                                  false, false, true},
                      WorkersCase{"RoundPenMirrorXSmallGrids", 1, &stroke_test::RoundRedTexel, false, false, false,
                                  false, false, false, true},
                      WorkersCase{"RoundPenThenRestore", 0, &stroke_test::RoundRedTexel, false, false, false, false,
                                  false, false, false, true},
                      WorkersCase{"RoundPenThenRestoreMirrorXSmallGrids", 1, &stroke_test::RoundRedTexel, false,
                                  false, false, false, false, false, true, true},
                      WorkersCase{"RoundPenOverAPole", 0, &stroke_test::RoundRedTexel, false, false, false, false,
                                  false, false, false, false, true},
                      WorkersCase{"DrawingPenLockedFreshLayer", 0, &DrawingPenTexel, false, false, false, false, true,
                                  false, false, false, false, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// A modulator keeps its last evaluation from texel to texel: with one set, the drawing texels stay on one
// thread; a callback that never allowed it does too.
class CountingModulator : public GlobalModificator {
 public:
  void Evaluate(Vector3D, const Vector3D*) override { ++evaluations; }
  int64_t evaluations = 0;
};


class StrokeOneThreadTest : public StrokeWorkersTest {};

TEST_P(StrokeOneThreadTest, StaysOnOneThread) {
  platform::SetProcessorCountForTests(8);
  BuildModel();
  CountingModulator modulator;
  const bool withModulator = GetParam().Callback == &DrawingPenTexel;
  if (withModulator) ActiveGlobalModificator = &modulator;
  PointAt(900, 1200);
  UpdatePenHit(&model, 650.0f);
  Vector3D n;
  PenNormal = CollectPenRegion(n);
  ASSERT_GT(RegionFaces.GetAmount(), 400);
  ApplyToPenRegion(GetParam().Callback, true);
  EXPECT_EQ(ApplicationWorkers, 1);
  if (withModulator) {
    EXPECT_GT(modulator.evaluations, 0);
  }
  ActiveGlobalModificator = nullptr;
  CommitTouchedVertices();
}

INSTANTIATE_TEST_SUITE_P(Callbacks, StrokeOneThreadTest,
                         ::testing::Values(WorkersCase{"DrawingPenWithModulator", 0, &DrawingPenTexel, false},
                                           WorkersCase{"NotAllowed", 0, &NotAllowedTexel, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
