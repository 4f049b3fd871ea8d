#include "uv_tool/UvToolServices.h"

#include "model/ShowProgress.h"
#include "platform/win/MessageBox.h"
#include "simple_widgets/LocalText.h"
#include "painting/PaintingServices.h"
#include "tool_framework/UndoRecords.h"
#include "uv_lscm/UnwrapProgress.h"
#include "uv_tool/UnWrapper.h"
#include "uv_tool/UvMapper.h"
#include "uv_tool/UvMapTool.h"

void InstallUvToolServices() {
  TheImportUvHooks().Repack = [](PolyMesh& model) {
    ClusterSet set;
    if (set.BuildAndPack(model, true)) return;
    // Too many islands for one texture (a dense model whose every face is an island of its own): a
    // layout of overlapping or missing islands would paint nothing, so the model is unwrapped anew.
    platform::MessageBox(GetLocalText("UV_ISLANDS_NOT_PACKED"), GetLocalText("MESH_IMPORT_CAPTION"),
                         MB_OK | MB_ICONINFORMATION);
    AutoUnwrapModel(model, false);  // its islands stand in rows when even these do not pack: the text holds
  };
  TheImportUvHooks().Unwrap = [](PolyMesh& model, bool smooth) {
    if (!AutoUnwrapModel(model, smooth))
      platform::MessageBox(GetLocalText("UV_UNWRAP_NOT_PACKED"), GetLocalText("MESH_IMPORT_CAPTION"),
                           MB_OK | MB_ICONINFORMATION);
  };
  // The conformal core's clustering reports through the program's progress box.
  // The undo store makes the 'UVUN' records of this library when it reads them back.
  NewUvUndoMaker = &NewUvUndo;
  SetUnwrapProgressDisplay(
      [](const char* caption, int32_t done, int32_t total) { ShowProgress(done, total, caption); });
}
