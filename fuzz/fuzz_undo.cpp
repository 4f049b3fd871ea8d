// Fuzz target of the undo store's record reading: any bytes, taken as the newest undo record file (tag
// included), are pushed and undone against a small painted model with every maker registered (the deleted
// layer's too; the vertex tool current, a fake curve tool and selection array installed):
//   - no crash and no assertion report;
//   - the model stays whole: the same faces, corners and vertices, every face's layer records point into
//     the layer list, the backup table names only real faces, and the store is empty again.
#include <cstddef>
#include <cstdint>

#include "ClassEngine/BinStream.h"
#include "FuzzModel.h"
#include "FuzzSupport.h"
#include "engine_base/kResourceManager.h"
#include "layers/LayerOperations.h"
#include "model/PenStrokeState.h"
#include "model/ShowProgress.h"
#include "model/SurfaceBackups.h"
#include "painting/PaintingServices.h"
#include "tool_framework/UndoRecords.h"
#include "tool_framework/UndoStore.h"

namespace {

uint32_t g_selection[64];
CurvePointLists g_curve;

uint32_t* SelectionValues(int32_t* count) {
  *count = 64;
  return g_selection;
}
bool CurrentCurve(uint32_t* identity, CurvePointLists* lists) {
  *identity = 1;
  *lists = g_curve;
  return true;
}
bool RestoreCurve(uint32_t identity, const CurvePointLists& lists) {
  if (identity != 1) return false;
  g_curve = lists;
  return true;
}
uint64_t PlentyOfSpace(const char*) { return 1ull << 40; }

void CheckWhole(PolyMesh& m, int32_t faces, int32_t corners, int32_t vertices) {
  fuzz_support::Check(m.FaceRecords.GetAmount() == faces, "same faces");
  fuzz_support::Check(m.Corners.GetAmount() == corners, "same corners");
  fuzz_support::Check(m.Vertices.GetAmount() == vertices, "same vertices");
  for (int32_t f = 0; f < faces; ++f) {
    FaceLayerList& list = m.FaceRecords[f].Layers;
    for (int32_t k = 0; k < list.GetAmount(); ++k) {
      bool listed = false;
      for (int32_t j = 0; j < m.Layers.GetAmount() && !listed; ++j) listed = m.Layers.Values[j] == list[k].Info;
      fuzz_support::Check(listed, "a face's layer record points into the layer list");
    }
  }
  decltype(m.FaceLayerBackups)::Cursor c;
  m.FaceLayerBackups.FindAll(c);
  while (FaceLayerTexels** p = m.FaceLayerBackups.Next(c))
    fuzz_support::Check(*p && (*p)->Face >= 0 && (*p)->Face < faces, "backups name real faces");
  fuzz_support::Check(UndoCounter == 0, "the record is consumed");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  SuppressProgress(true);
  fuzz_support::EnterScratchFolder("fuzz_undo");
  IRM = new ResourceManager;  // rooted in the scratch folder
  InstallPaintingServices();
  SetFreeDiskQuery(&PlentyOfSpace);
  CurrentToolEditsVertices = [] { return true; };
  VertexSelectionHooks.Values = &SelectionValues;
  CurveUndoHooks.CurrentCurve = &CurrentCurve;
  CurveUndoHooks.RestoreCurve = &RestoreCurve;
  RegisterUndoMakers();
  RegisterDeletedLayerUndo();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  PolyMesh& m = GetPolyMesh();
  // Restores may move vertices and replace layers: the model is built anew now and then (building it is
  // what costs most here), so that runs in between also restore into states earlier records left.
  static int runs = 0;
  if (runs++ % 256 == 0) {
    m.ClearBackups();
    m.Clear(true);
    fuzz_support::BuildSheetModel(m);
  }
  ResetPenStrokeState();
  SurfaceLinksDirty = false;
  const int32_t faces = m.FaceRecords.GetAmount(), corners = m.Corners.GetAmount(),
                vertices = m.Vertices.GetAmount();
  MemoryBinStream record;
  record.Write(data, int32_t(size));
  fuzz_support::Check(PushUndo(record), "the record is written");
  PopUndo();
  CheckWhole(m, faces, corners, vertices);
  ClearUndo();
  return 0;
}
