// Surface cache and statistics nodes of SurfaceCache.h.
#include "scene/SurfaceCache.h"

#include "engine_base/kTimer.h"
#include "math/TextOutput.h"

namespace {

// Builds a property over one data member of the cache. The setter stores before it calls Rebuild,
// which is virtual, so an override already sees the new value. Writing five settings in a row
// releases the children five times.
template <class T>
ClassMember* Setting(const char* name, const char* type, T SurfaceCache::*field) {
  return new Property<SurfaceCache, T>(
      name, type, [field](SurfaceCache& c) { return c.*field; },
      [field](SurfaceCache& c, T v) {
        c.*field = v;
        c.Rebuild();
      });
}

}  // namespace

void SurfaceCache::Expose(PropertyMap* map) {
  map->SetSNodeClass("SurfaceCache", this);
  map->Add(Setting<int32_t>("NumSurfaces", "int", &SurfaceCache::NumSurfaces));
  map->Add(Setting<PowerOfTwo>("SurfaceSide", nullptr, &SurfaceCache::SurfaceSide));
  map->Add(Setting<::ColorFormat>("ColorFormat", nullptr, &SurfaceCache::Format));
  map->Add(Setting<bool>("RenderTarget", "bool", &SurfaceCache::RenderTarget));
  map->Add(Setting<::MemoryPool>("MemoryPool", nullptr, &SurfaceCache::Pool));
}

void StatManager::Render() {
  // A function-local static, so the first render creates the timer and later renders of other
  // nodes find the same one.
  static Timer* timer = new Timer;
  const double seconds = timer->Seconds(true);
  timer->Reset(0.0f);
  // An interval of 0.02 seconds gives 50; an interval of zero gives 0 instead of a division by
  // zero.
  LastRate = seconds > 0.0 ? static_cast<float>(1.0 / seconds) : 0.0f;
  DrawTextA(10, 10, 0xFFFF0000u, "FPS: %.2f", static_cast<double>(LastRate));
  FlushText();
  SNode::Render();
}
