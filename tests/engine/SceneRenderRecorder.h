// A render system for the scene-node tests that records the calls the nodes make, in order, on top of the
// neutral answers and kept matrices of NullRenderSystem. Install() makes it IRS for its lifetime.
#pragma once
#include <string>
#include <vector>

#include "math/IRenderSystem.h"
#include "support/NullRenderSystem.h"

class SceneRenderRecorder : public NullRenderSystem {
 public:
  struct ViewportCall {
    Rct rect;
    float minZ, maxZ;
    bool clip;
  };
  struct ClearCall {
    uint32_t color;
    bool target, z, stencil;
  };

  SceneRenderRecorder() : previous_(IRS) { IRS = this; }
  ~SceneRenderRecorder() override { IRS = previous_; }

  void SetViewport(const Rct* viewport, float minZ, float maxZ, bool clip) override {
    NullRenderSystem::SetViewport(viewport, minZ, maxZ, clip);
    if (viewport) Viewports.push_back({*viewport, minZ, maxZ, clip});
    Calls.push_back("SetViewport");
  }
  void SetViewTM(const Matrix4D& m) override {
    NullRenderSystem::SetViewTM(m);
    Calls.push_back("SetViewTM");
  }
  void SetProjTM(const Matrix4D& m) override {
    NullRenderSystem::SetProjTM(m);
    Projections.push_back(m);
    Calls.push_back("SetProjTM");
  }
  void SetWorldViewProjTM(const Matrix4D& m) override {
    WorldViewProj = m;
    Calls.push_back("SetWorldViewProjTM");
  }
  void ResetWorldTM() override {
    NullRenderSystem::ResetWorldTM();
    Calls.push_back("ResetWorldTM");
  }
  void ResetLights() override { Calls.push_back("ResetLights"); }
  void ClearDevice(uint32_t color, bool target, bool z, bool stencil) override {
    Clears.push_back({color, target, z, stencil});
    Calls.push_back("ClearDevice");
  }

  std::vector<std::string> Calls;
  std::vector<ViewportCall> Viewports;
  std::vector<ClearCall> Clears;
  std::vector<Matrix4D> Projections;
  Matrix4D WorldViewProj = Matrix4D::identity;

 private:
  IRenderSystem* previous_;
};
