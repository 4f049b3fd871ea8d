#include "uv/tool/UvToolServices.h"

#include "platform/win/MessageBox.h"
#include "simple_widgets/LocalText.h"
#include "tools/PaintingServices.h"
#include "uv/tool/UnWrapper.h"
#include "uv/tool/UvMapper.h"

void InstallUvToolServices() {
  TheImportUvHooks().Repack = [](PolyMesh& model) {
    ClusterSet set;
    if (set.BuildAndPack(model, true)) return;
    // Too many islands for one texture (a dense model whose every face is an island of its own): a
    // layout of overlapping or missing islands would paint nothing, so the model is unwrapped anew.
    platform::MessageBox(GetLocalText("UV_ISLANDS_NOT_PACKED"), GetLocalText("MESH_IMPORT_CAPTION"),
                         MB_OK | MB_ICONINFORMATION);
    AutoUnwrapModel(model, false);
  };
  TheImportUvHooks().Unwrap = [](PolyMesh& model, bool smooth) { AutoUnwrapModel(model, smooth); };
}

namespace {
const bool g_installed = (InstallUvToolServices(), true);
}  // namespace
