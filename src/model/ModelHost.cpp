/*
 * Holds the default answers of the model's services and the one global pointer through which an
 * installed host replaces them.
 */
#include "model/ModelHost.h"

#include "engine_base/kLog.h"
#include "model/PolyMesh.h"

namespace {
ModelHost g_defaultHost;
ModelHost* g_host = nullptr;
}  // namespace

ImportOptions& ImportOptionDefaults() {
  static ImportOptions options;
  return options;
}

void ModelHost::AskObjImportOptions(int32_t uvDefault, ImportOptions& options) {
  // Saved first because the next line overwrites every field, the proposal included.
  const float proposed = options.MeshResolution;
  options = ImportOptionDefaults();
  if (options.UvMapping < 0) options.UvMapping = uvDefault;
  // The negated test also catches NaN. With a default of 0, a proposal of 2.5 gives 2.5 and one of
  // 0 gives 4.
  if (!(options.MeshResolution > 0)) options.MeshResolution = proposed > 0 ? proposed : 4.0f;
}

void ModelHost::OfferedTextureSize(const PolyMesh& model, int32_t& w, int32_t& h) {
  w = model.RenderTexW > 0 ? model.RenderTexW : 2048;
  h = model.RenderTexH > 0 ? model.RenderTexH : 2048;
}

void ModelHost::BuildAndPackClusters(PolyMesh&) {
  Logger::Message("Re-packing texture coordinates is not available: the file's coordinates are kept");
}

void ModelHost::AutoUnwrapModel(PolyMesh&, bool) {
  Logger::Message("Unwrapping is not available: the file's texture coordinates are kept");
}

void ModelHost::FindSymmetryPartners(PolyMesh& model, DynArray<int32_t, 15>& partners) {
  partners.AddRepeat(-1, model.FaceRecords.GetAmount());
}

ModelHost& GetModelHost() { return g_host ? *g_host : g_defaultHost; }

// Ownership stays with the caller, so a host must outlive its installation. Passing the result
// back, null included, restores the earlier state.
ModelHost* SetModelHost(ModelHost* host) {
  ModelHost* old = g_host;
  g_host = host;
  return old;
}
