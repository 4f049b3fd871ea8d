// IRenderSystem: the render system's interface, reached through the global IRS (null until the render
// system exists; callers test it). Viewport is in pixels (x, y, width, height); matrices follow the
// row-vector convention.
#pragma once
#include "math/Matrix4D.h"
#include "math/Rct.h"

class IRenderSystem {
 public:
  virtual ~IRenderSystem() = default;

  // The current viewport rectangle, by value.
  virtual Rct GetViewport() = 0;
  // The view and projection matrices kept by the last SetViewTM / SetProjTM.
  virtual const Matrix4D& GetViewTM() = 0;
  virtual const Matrix4D& GetProjTM() = 0;
};

extern IRenderSystem* IRS;
