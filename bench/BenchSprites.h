// The sprite manager on a render system that does nothing, for the benchmarks that time the processor's
// share of sprite drawing: textures are ids, buffers and locks hand out scratch memory, one pass per shader.
#pragma once
#include <cstdint>
#include <vector>

#include "support/NullRenderSystem.h"
#include "world/SpriteManager.h"
#include "world/SpriteSurfaces.h"

class BenchRenderSystem : public NullRenderSystem {
 public:
  std::vector<uint8_t> scratch = std::vector<uint8_t>(256 * 1024 + 64);
  std::vector<uint8_t> vb = std::vector<uint8_t>(16384 * 32);
  std::vector<uint16_t> ib = std::vector<uint16_t>(98304);
  int next = 100;
  int CreateTexture(const char*, int, int, int, int, int, bool, int, bool) override { return next++; }
  void* LockTextureRect(int, const Rct* r, int* pitch, int) override {
    *pitch = 1024;
    return scratch.data() + size_t(r->y) * 1024 + size_t(r->x) * 2;
  }
  int FindVB(const char*) override { return 1; }
  int FindIB(const char*) override { return 1; }
  void* AppendVB(int, int, int* first, int*) override {
    *first = 0;
    return vb.data();
  }
  void* AppendIB(int, int, int* first, int*) override {
    *first = 0;
    return ib.data();
  }
  int GetShaderNumPasses(int) override { return 1; }
};

// Installs the render system and gives the manager four sprite surfaces and its canvas on it.
inline SpriteManager* NullSetup(BenchRenderSystem& rs) {
  IRS = &rs;
  SpriteSurfaces& ss = GetSpriteSurfaces();
  ss.SetSurfaceCount(4);
  for (int i = 0; i < 4; ++i) ss.Surface(i).texture = rs.CreateTexture("s", 256, 256, 1, 1, 2, false, 0, false);
  ss.SetCanvas(rs.CreateTexture("c", 256, 256, 1, 1, 1, false, 0, false));
  SpriteManager* m = GetSpriteManagerObject();
  m->ResetForTests();
  return m;
}
