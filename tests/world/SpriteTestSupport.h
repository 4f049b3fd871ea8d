// Fixtures of the sprite tests: a recording render system whose textures can be locked by rectangle and
// copied into each other (16-bit canvas pixels land in rows of the texture's store), and a fixture that
// installs it, puts "config.txt" ("morvane": 4 surfaces, a GP2 ring of 4) in the data root, initialises the
// sprite manager and writes package files into a scratch folder.
#pragma once
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine_base/kResourceManager.h"
#include "math/RecordingRenderSystem.h"
#include "support/TestSupport.h"
#include "world/GP2Package.h"
#include "world/SpriteManager.h"
#include "sprites/SpritePackageWriter.h"
#include "world/SpriteSurfaces.h"

class SpriteRenderSystem : public RecordingRenderSystem {
 public:
  bool RefuseLocks = false;
  uint32_t FreeTextureMemory = 8u << 20;
  struct Copy {
    int destination, source;
    Rct rect;
  };
  std::vector<Copy> Copies;

  SpriteRenderSystem() {
    ShaderIds["hud"] = 5;
    ShaderIds["hudZDisable"] = 6;
  }
  void* LockTextureRect(int id, const Rct* r, int* pitch, int) override {
    Texture* t = CreatedTexture(id);
    if (!t || RefuseLocks) return nullptr;
    *pitch = t->width * 4;
    return t->bits.data() + size_t(r ? r->y : 0) * size_t(*pitch) + size_t(r ? r->x : 0) * 2;
  }
  void* LockTexture(int id, int* pitch, int level) override {
    if (RefuseLocks) return nullptr;
    return RecordingRenderSystem::LockTexture(id, pitch, level);
  }
  void CopyTexture(int destination, int source, const Rct* rectangles, int count) override {
    Copies.push_back({destination, source, rectangles && count ? rectangles[0] : Rct()});
    Texture* d = CreatedTexture(destination);
    Texture* s = CreatedTexture(source);
    if (!d || !s) return;
    if (!rectangles) {
      d->bits = s->bits;
      return;
    }
    const Rct& r = rectangles[0];
    for (int y = int(r.y); y < int(r.y + r.h); ++y)
      std::memcpy(d->bits.data() + size_t(y) * d->width * 4 + size_t(r.x) * 2,
                  s->bits.data() + size_t(y) * s->width * 4 + size_t(r.x) * 2, size_t(r.w) * 2);
  }
  uint32_t GetAvailableTextureMem() override { return FreeTextureMemory; }
  int GetCurrentShader() override { return currentShader_; }
  void SetShader(int id, int pass) override {
    currentShader_ = id;
    RecordingRenderSystem::SetShader(id, pass);
  }
  int GetShaderNumPasses(int) override { return 1; }
  void AddDeviceClient(IDeviceClient* c) override { Clients.push_back(c); }
  std::vector<IDeviceClient*> Clients;

  // The 16-bit pixel at (x, y) of a created texture (as the canvas writes it).
  uint16_t Pixel(int id, int x, int y) {
    Texture* t = CreatedTexture(id);
    uint16_t v = 0;
    if (t) std::memcpy(&v, t->bits.data() + size_t(y) * t->width * 4 + size_t(x) * 2, 2);
    return v;
  }

 private:
  int currentShader_ = -1;
};

class SpriteFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    configPath_ = std::string(IRM->GetRootDir()) + "/config.txt";
    WriteFileBytes(configPath_, Bytes{'m', 'o', 'r', 'v', 'a', 'n', 'e', '\n'});
    ResetAppModeForTests();
    ForgetGP2RingForTests();
    previous_ = IRS;
    IRS = &rs;
    manager = GetSpriteManagerObject();
    manager->ResetForTests();
    ForceInit();
  }
  void TearDown() override {
    manager->ResetForTests();
    IRS = previous_;
    std::remove(configPath_.c_str());
    ResetAppModeForTests();
  }
  // Device initialisation against this fixture's render system (the manager keeps its first otherwise).
  void ForceInit() {
    SpriteSurfaces& ss = GetSpriteSurfaces();
    ss.SetSurfaceCount(4);
    for (int i = 0; i < 4; ++i)
      ss.Surface(i).texture = rs.CreateTexture("SpriteSurf", 256, 256, 1, 1, 2, false, 0, false);
    ss.SetCanvas(rs.CreateTexture("SpriteCanvas", 256, 256, 1, 1, 1, false, 0, false));
    CreateGP2Ring();
    manager->EnableZ(false);
    manager->EnableZ(true);
    rs.Calls.clear();
  }
  // Writes the bytes as a package file and returns its slot.
  int Package(const std::string& name, const Bytes& bytes) {
    std::string path = dir_ / name;
    WriteFileBytes(path, bytes);
    int id = manager->GetPackageID(name.c_str());
    manager->SetGPPath(id, path.c_str());
    return id;
  }
  std::string PathOf(const std::string& name) { return dir_ / name; }

  SpriteRenderSystem rs;
  SpriteManager* manager = nullptr;
  testing_support::ScratchDir dir_;

 private:
  std::string configPath_;
  IRenderSystem* previous_ = nullptr;
};
