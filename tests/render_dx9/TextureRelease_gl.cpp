// Deleting a texture object gives its device objects back: every device texture and surface holds a
// reference on the device, so the device's count (and its texture memory) shows what is still alive.
#include <gtest/gtest.h>

#include <memory>

#include "render_dx9/d3drender.h"
#include "render_dx9/d3dtexture.h"
#include "platform/d3d/D3D9.h"
#include "support/GlRenderFixture.h"

namespace {

ULONG DeviceRefs(IDirect3DDevice9* device) {
  device->AddRef();
  return device->Release();
}

struct MadeTexture {
  const char* what;
  int format;
  int kind;
  bool renderTarget;
  int depthFormat;
  bool textureMemory;  // counted in the device's texture memory
};

// 512 x 512 texels of four bytes are at least 1 MB, what the device's free texture memory is counted in.
constexpr MadeTexture kMade[] = {
    {"managed colour texture", CF_ARGB8888, TEXKIND_MANAGED, false, 0, true},
    {"device-memory render target", CF_ARGB8888, TEXKIND_DEVICE, true, 0, true},
    {"system-memory texture", CF_XRGB8888, TEXKIND_SYSTEMMEM, false, 0, false},
    {"depth surface", CF_Unknown, TEXKIND_DEVICE, false, 4, false},
};

TEST(TextureRelease, DeletingATextureReleasesEveryDeviceObjectItHolds) {
  RenderSystemDX9& rs = render_test::StartedRenderSystem();
  IDirect3DDevice9* device = rs.device;
  ASSERT_NE(device, nullptr);
  for (const MadeTexture& c : kMade) {
    SCOPED_TRACE(c.what);
    const ULONG refs = DeviceRefs(device);
    const UINT freeMemory = device->GetAvailableTextureMem();
    auto texture = std::make_unique<TextureDX9>(device);
    texture->SetName("release test");
    ASSERT_TRUE(texture->Create(512, 512, c.format, 1, c.kind, c.renderTarget, c.depthFormat, false));
    EXPECT_GT(DeviceRefs(device), refs);
    if (c.textureMemory) {
      EXPECT_LT(device->GetAvailableTextureMem(), freeMemory);
    }

    texture.reset();  // no Release first
    EXPECT_EQ(DeviceRefs(device), refs);
    EXPECT_EQ(device->GetAvailableTextureMem(), freeMemory);
  }
}

TEST(TextureRelease, TheObjectDropsOnlyItsOwnReference) {
  RenderSystemDX9& rs = render_test::StartedRenderSystem();
  auto texture = std::make_unique<TextureDX9>(rs.device);
  texture->SetName("held elsewhere");
  ASSERT_TRUE(texture->Create(64, 64, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false));
  IDirect3DTexture9* held = texture->GetD3DTexture2D();
  ASSERT_NE(held, nullptr);
  held->AddRef();
  texture.reset();
  // Still alive through the extra reference, and freed by its last release.
  EXPECT_EQ(held->Release(), 0u);

  // Released first and deleted after: nothing is released twice.
  texture = std::make_unique<TextureDX9>(rs.device);
  ASSERT_TRUE(texture->Create(64, 64, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false));
  held = texture->GetD3DTexture2D();
  held->AddRef();
  texture->Release();
  texture.reset();
  EXPECT_EQ(held->Release(), 0u);
}

// A deleted entry of the texture table keeps its object for reuse but nothing on the device: a reload of
// all textures does not make it again, and a new name taking the entry costs the device nothing.
TEST(TextureRelease, ADeletedEntryIsNotMadeAgainByAReload) {
  RenderSystemDX9& rs = render_test::StartedRenderSystem();
  IDirect3DDevice9* device = rs.device;
  const int id = rs.CreateTexture("release test target", 256, 256, CF_ARGB8888, 1, TEXKIND_DEVICE, true, 0, false);
  ASSERT_NE(id, -1);
  ASSERT_TRUE(rs.DeleteTexture(id));
  // A first reload settles the entries earlier users of this render system left (a file texture whose
  // file has gone holds nothing after it), so the count below is this entry's alone.
  ASSERT_TRUE(rs.ReloadTextures());
  const ULONG refs = DeviceRefs(device);
  ASSERT_TRUE(rs.ReloadTextures());
  TextureDX9* old = rs.TextureAt(id);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->GetD3DTexture(), nullptr);
  EXPECT_EQ(DeviceRefs(device), refs);

  // No such file: the new entry is only described, it holds nothing on the device.
  ASSERT_EQ(rs.GetTextureID("release test missing.dds"), id);
  EXPECT_EQ(DeviceRefs(device), refs);
  rs.DeleteTexture(id);
}

}  // namespace
