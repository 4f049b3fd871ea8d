#include "uv/tool/UvToolServices.h"

#include "model/ShowProgress.h"
#include "tools/PaintingServices.h"
#include "tools/UndoRecords.h"
#include "uv/lscm/UnwrapProgress.h"
#include "uv/tool/UnWrapper.h"
#include "uv/tool/UvMapper.h"
#include "uv/tool/uv_mapper.h"

void InstallUvToolServices() {
  TheImportUvHooks().Repack = [](PolyMesh& model) {
    ClusterSet set;
    set.BuildAndPack(model, true);
  };
  TheImportUvHooks().Unwrap = [](PolyMesh& model, bool smooth) { AutoUnwrapModel(model, smooth); };
  // The conformal core's clustering reports through the program's progress box.
  // The undo store makes the 'UVUN' records of this library when it reads them back.
  NewUvUndoMaker = &NewUvUndo;
  SetUnwrapProgressDisplay(
      [](const char* caption, int32_t done, int32_t total) { ShowProgress(done, total, caption); });
}
