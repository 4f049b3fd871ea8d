// SkyRenderer: the sky as an ordinary model of the model cache, "models\sky\skybox.c2m" (ISkyRenderer,
// ActiveSkyRenderer). The file is looked up once, by the first Render; the box's own shader ("skybox": no
// depth, no view translation) decides how it is drawn. A missing or damaged file leaves the sky out (the
// model cache logs it by name, once).
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "engine/ISkyRenderer.h"

class SkyRenderer : public ISkyRenderer {
 public:
  SkyRenderer();
  ~SkyRenderer();
  void Render() override;
  // The sky box's model id; -2 until the first Render looked it up, -1 when the cache has no such model.
  int32_t ModelId() const { return modelId_; }
  // Forgets the id, so the next Render looks the file up again (tests).
  void Reset() { modelId_ = -2; }

 private:
  int32_t modelId_ = -2;
};

SkyRenderer& TheSkyRenderer();
