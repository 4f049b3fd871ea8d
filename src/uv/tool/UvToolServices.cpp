#include "uv/tool/UvToolServices.h"

#include "tools/PaintingServices.h"
#include "uv/tool/UnWrapper.h"
#include "uv/tool/UvMapper.h"

void InstallUvToolServices() {
  TheImportUvHooks().Repack = [](PolyMesh& model) {
    ClusterSet set;
    set.BuildAndPack(model, true);
  };
  TheImportUvHooks().Unwrap = [](PolyMesh& model, bool smooth) { AutoUnwrapModel(model, smooth); };
}

namespace {
const bool g_installed = (InstallUvToolServices(), true);
}  // namespace
