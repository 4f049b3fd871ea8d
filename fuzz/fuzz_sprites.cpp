// Fuzz target of the sprite package readers (GU16, GN16, GU15, GU2D, GP2, G17). Any bytes, written to a file
// and opened as a package: every query, every frame built at levels 0 to 3 with two tints, drawn and
// flushed, and hit tests, against a render system whose locks give scratch memory. Nothing may read
// outside the file or write outside the locked rectangles.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "math/AABoundBox.h"
#include "math/Vector3D.h"
#include "support/NullRenderSystem.h"
#include "world/GP2Package.h"
#include "world/SpriteManager.h"
#include "world/SpriteSurfaces.h"

namespace {

// Textures are ids only; every lock hands out the same 256 x 256 scratch of 4-byte texels.
class ScratchRenderSystem : public NullRenderSystem {
 public:
  std::vector<uint8_t> scratch = std::vector<uint8_t>(256 * 1024 + 64);
  int next = 100;
  int CreateTexture(const char*, int, int, int, int, int, bool, int, bool) override { return next++; }
  void* LockTextureRect(int, const Rct* r, int* pitch, int) override {
    *pitch = 1024;
    return scratch.data() + size_t(r ? r->y : 0) * 1024 + size_t(r ? r->x : 0) * 2;
  }
  void* LockTexture(int, int* pitch, int) override {
    *pitch = 1024;
    return scratch.data();
  }
  int GetShaderID(const char* name) override { return std::string(name) == "hud" ? 1 : 2; }
  uint32_t GetAvailableTextureMem() override { return 8u << 20; }
};

ScratchRenderSystem g_RS;
std::string g_Path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  IRS = &g_RS;
  g_Path =
      (std::filesystem::temp_directory_path() / ("fuzz_sprites_" + std::to_string(std::random_device()()) + ".g16"))
          .string();
  SpriteSurfaces& ss = GetSpriteSurfaces();
  ss.SetSurfaceCount(4);
  for (int i = 0; i < 4; ++i) ss.Surface(i).texture = g_RS.CreateTexture("s", 256, 256, 1, 1, 2, false, 0, false);
  ss.SetCanvas(g_RS.CreateTexture("c", 256, 256, 1, 1, 1, false, 0, false));
  CreateGP2Ring();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  if (FILE* f = std::fopen(g_Path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  SpriteManager* m = GetSpriteManagerObject();
  m->ResetForTests();
  const int pkg = m->GetPackageID("fuzz");
  m->SetGPPath(pkg, g_Path.c_str());
  const int count = m->GetFrameCount(pkg);
  m->GetPackageTag(pkg);
  m->TouchPackage(pkg);
  m->GetMemoryUsed(1);
  const int frames = count == 0x7FFFFFFF ? 0 : (count < 64 ? count : 64);
  for (int f = -2; f < frames; ++f) {
    m->GetFrameWidth(pkg, f);
    m->GetFrameHeight(pkg, f);
  }
  const uint32_t tints[2] = {0, 0x00F08010};
  for (int level = 0; level < 4; ++level)
    for (uint32_t tint : tints) {
      m->SetLevel(level);
      for (int f = 0; f < frames; ++f) {
        m->GetFrameInstance(pkg, f, tint, level);
        Vector3D at(float(f), 3, 0.5f);
        m->DrawFrameAt(pkg, f, &at, f & 1, tint);
        m->DrawFrameTS(pkg, f, &Matrix4D::identity, tint);
        m->HitTestFrame(pkg, f, tint, f, f, (f & 2) != 0);
        Rct r;
        m->GetFrameRect(pkg, f, &r, tint);
        AABoundBox box;
        m->GetFrameBox(pkg, f, &box, tint);
        m->GetFramePartCount(pkg, f);
      }
      m->Flush(true);
    }
  AABoundBox bounds;
  m->GetPackageBounds(pkg, &bounds);
  m->PackageHasDepth(pkg);
  m->EndFrame();
  return 0;
}
