#include "world/SkyRenderer.h"

#include "engine/IMediaManager.h"
#include "math/IRenderSystem.h"
#include "math/Matrix4D.h"

SkyRenderer::SkyRenderer() = default;

SkyRenderer::~SkyRenderer() {
  if (ActiveSkyRenderer == this) ActiveSkyRenderer = nullptr;
}

void SkyRenderer::Render() {
  IMediaManager* cache = IMM;
  if (!cache) return;
  if (modelId_ == -2) modelId_ = cache->GetModelID("models\\sky\\skybox.c2m");
  if (modelId_ < 0) return;
  if (IRS) {
    IRS->ResetWorldTM();
    IRS->CommitShaderParams(false);
  }
  cache->StartModel(modelId_, Matrix4D::identity, modelId_);
  cache->DrawModel();
  // The box's geometry is queued like every model's; the sky draws without depth, so it must reach the
  // screen now, before the rest of the view is drawn over it, not at the end of the frame on top of it.
  if (IRS) IRS->FlushDrawCalls();
}

SkyRenderer& TheSkyRenderer() {
  static SkyRenderer sky;
  static const bool published = (ActiveSkyRenderer = &sky, true);
  (void)published;
  return sky;
}

namespace {
const bool g_SkyBuilt = (TheSkyRenderer(), true);
}
