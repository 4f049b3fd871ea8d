// Layer images through render textures: a layer drawn into a texture and a named texture read back into
// the layer, on the OpenGL render system.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "LayerExchangeFixtures.h"
#include "export/LayerImages.h"
#include "model/PolyMesh.h"
#include "support/GlRenderFixture.h"

using namespace exchange_test;

namespace {

class LayerTextures : public ::testing::Test {
 protected:
  void SetUp() override {
    render_test::StartedRenderSystem();
    data = std::make_unique<render_test::ScratchData>();
    MakePaintedSheet(m, 2, 2, 32, 64);
  }
  std::vector<uint32_t> Texels(int id) {
    std::vector<uint32_t> out(32 * 32);
    int pitch = 0;
    auto* bits = static_cast<const uint8_t*>(IRS->LockTexture(id, &pitch, 0));
    if (!bits) return {};
    for (int y = 0; y < 32; ++y) std::memcpy(&out[size_t(y) * 32], bits + size_t(y) * size_t(pitch), 32 * 4);
    IRS->UnlockTexture(id, 0);
    return out;
  }
  std::unique_ptr<render_test::ScratchData> data;
  PolyMesh m;
};

TEST_F(LayerTextures, TheLayerTextureHoldsTheExchangeImage) {
  std::unique_ptr<uint32_t[]> image(RenderLayerColor(m, 1, false));
  const int id = RenderLayerColorTexture(m, 1, "", false);
  ASSERT_GE(id, 0);
  // The sheet covers the whole texture: nothing is left for the edge filling to change.
  EXPECT_EQ(Texels(id), std::vector<uint32_t>(image.get(), image.get() + 32 * 32));
  IRS->DeleteTexture(id);
}

TEST_F(LayerTextures, ATextureReadBackAgainstItsExportChangesOnlyWhatDiffers) {
  const int old = RenderLayerColorTexture(m, 1, "", false);
  ASSERT_GE(old, 0);
  const std::vector<uint32_t> exported = Texels(old);
  // The texture the editor's file became (by name; the read-back deletes it).
  auto fresh = [&](const std::vector<uint32_t>& texels) {
    const int id = IRS->CreateTexture("edited_layer", 32, 32, 3, 1, 1, false, 0, false);
    int pitch = 0;
    auto* bits = static_cast<uint8_t*>(IRS->LockTexture(id, &pitch, 0));
    for (int y = 0; y < 32; ++y) std::memcpy(bits + size_t(y) * size_t(pitch), &texels[size_t(y) * 32], 32 * 4);
    IRS->UnlockTexture(id, 0);
  };
  const TexelSnapshot before = Snapshot(m);
  fresh(exported);
  EXPECT_TRUE(LoadLayerColorFrom(m, 1, "edited_layer", false, old));
  EXPECT_TRUE(Snapshot(m) == before);
  // Without the old texture every texel takes the picture.
  std::vector<uint32_t> painted(32 * 32, 0xFF204060u);
  fresh(painted);
  EXPECT_TRUE(LoadLayerColorFrom(m, 1, "edited_layer", false, -1));
  EXPECT_EQ(m.GetFaceLayerData(1, 1, false)->Texels[3].Color, 0x5A204060u);
  IRS->DeleteTexture(old);
}

}  // namespace
