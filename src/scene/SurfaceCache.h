// SurfaceCache holds the settings of a set of render surfaces (how many, their side, pixel format, memory
// pool, whether they are render targets) and releases all its children whenever a setting is written,
// even to its current value. Its settings are not stored: its record is the SNode part alone, so a cache
// read from a stream has the defaults. It renders nothing, not even its children.
//
// SurfaceCacheItem is a Texture of a class of its own for such surfaces: the Texture in everything but its
// class name, tag and members (the SNode members only).
//
// StatManager draws "FPS: %.2f" at (10, 10) in opaque red each time it is rendered, then its children. The
// rate comes from one timer shared by every StatManager and restarted at each render, so two of them in
// one frame show the rate of the time between their two renders. Its record is the SNode part alone.
#pragma once
#include <cstdint>

#include "engine/SNode.h"
#include "scene/SceneEnums.h"
#include "scene/Texture.h"

class SurfaceCache : public SNode {
 public:
  // "NumSurfaces", "SurfaceSide", "ColorFormat", "RenderTarget", "MemoryPool": each setter stores the
  // value and rebuilds.
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "SurfaceCache"; }
  uint32_t GetClassID() const override { return MakeClassTag("SCAC"); }
  void Render() override {}
  // Releases every child.
  virtual void Rebuild() { ReleaseChildren(); }

  int32_t NumSurfaces = 0;
  PowerOfTwo SurfaceSide = PowerOfTwo::P256;
  ::ColorFormat Format = ::ColorFormat::ARGB4444;
  ::MemoryPool Pool = ::MemoryPool::VideoMemory;
  bool RenderTarget = false;
};

class SurfaceCacheItem : public Texture {
 public:
  void Expose(PropertyMap* map) override { map->SetSNodeClass("SurfaceCacheItem", this); }
  const char* GetClassName() const override { return "SurfaceCacheItem"; }
  uint32_t GetClassID() const override { return MakeClassTag("SCAI"); }
};

// The statistics interface: the first operation runs the statistics node's per-frame work, the others
// answer 0.
class IStatistics {
 public:
  virtual void Update() = 0;
  virtual double GetValue0() { return 0.0; }
  virtual double GetValue1() { return 0.0; }
  virtual double GetValue2() { return 0.0; }
  virtual double GetValue3() { return 0.0; }

 protected:
  ~IStatistics() = default;
};

class StatManager : public SNode, public IStatistics {
 public:
  void Expose(PropertyMap* map) override { map->SetSNodeClass("StatManager", this); }
  const char* GetClassName() const override { return "StatManager"; }
  uint32_t GetClassID() const override { return MakeClassTag("STAT"); }
  void Render() override;
  void Update() override { Render(); }

  // The rate drawn by the last render (frames per second; 0 when no time had passed).
  float LastRate = 0.0f;
};
