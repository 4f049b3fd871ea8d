// ISkyRenderer: the sky box, reached through ActiveSkyRenderer. Declared in the engine core; the world
// library's static sky renderer implements it and sets the pointer before the entry point runs (null in
// programs and tests without the world renderer). User-interface thread only.
#pragma once

class IRenderable {
 public:
  virtual void Render() = 0;

 protected:
  ~IRenderable() = default;
};

class ISkyRenderer : public IRenderable {
 protected:
  ~ISkyRenderer() = default;
};
inline ISkyRenderer* ActiveSkyRenderer = nullptr;
