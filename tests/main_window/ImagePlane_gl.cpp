// The image-plane import on the OpenGL device: pictures written by the test as TGA files and loaded as
// textures, the plane's sizes, colours, opacity and relief read from the model, and the dialog answered
// from a queue (Cancel, a picture that cannot be read).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "app_options/OptionsShell.h"
#include "main_window/QueuedModalDialog.h"
#include "math/IRenderSystem.h"
#include "model/LayerDisplacements.h"
#include "model/PolyMesh.h"
#include "model/SurfaceFixtures.h"
#include "ui/DialogWindowFixture.h"
#include "main_window/ImagePlane.h"
#include "main_window/MainUI.h"

namespace {

using queued_dialog::Asked;
using queued_dialog::Buttons;

using testing_support::WriteTga;

// Builds image planes from small TGA pictures and checks the mesh that comes out. SetUp writes the
// pictures, Params turns their names into texture ids, BuildImagePlane fills the one shared
// PolyMesh, and Face finds a face in it by column and row. The import through the dialog takes its
// answers from Buttons and leaves its questions in Asked. The mesh, the import parameters and
// RebuildUIRequest outlive a test, so they are reset around it.
class ImagePlaneWindow : public DialogWindowTest {
 protected:
  std::unique_ptr<queued_dialog::Scope> dialogs;


  void SetUp() override {
    DialogWindowTest::SetUp();
    // When the base skips, nothing below may run. dialogs then stays null, and TearDown, which
    // gtest still calls, has to cope with that.
    if (IsSkipped()) return;
    dialogs = std::make_unique<queued_dialog::Scope>();
    RebuildUIRequest = false;
    // Red and opaque above, half-transparent blue below.
    WriteTga("picture.tga", 300, 200, [](int, int y) { return y < 100 ? 0xFFFF0000u : 0x800000FFu; });
    WriteTga("depth.tga", 16, 16, [](int, int) { return 0xFF00FF00u; });
    std::ofstream("broken.tga", std::ios::binary) << "not a picture at all";
  }
  void TearDown() override {
    dialogs.reset();
    PolyMesh& m = GetPolyMesh();
    m.Clear(true);
    // IRS may be null after a skipped SetUp. The textures are deleted before their ids are
    // overwritten with -1, or they would leak.
    if (IRS) {
      if (m.NormalsRT != -1) IRS->DeleteTexture(m.NormalsRT);
      if (m.ColorsRT != -1) IRS->DeleteTexture(m.ColorsRT);
    }
    m.NormalsRT = m.ColorsRT = -1;
    RebuildUIRequest = false;
    DialogWindowTest::TearDown();
  }
  static ImagePlaneParams Params(const char* colour, const char* depth, float scale) {
    ImagePlaneParams p;
    p.ColorTexture = colour ? IRS->GetTextureID(colour) : -1;
    p.DepthTexture = depth ? IRS->GetTextureID(depth) : -1;
    p.DepthScale = scale;
    return p;
  }
  // Faces are stored row by row, 128 to a row: Face(64, 64) is 64 * 128 + 64 = 8256 and the last,
  // Face(127, 127), is 16383.
  static int32_t Face(int32_t i, int32_t j) { return j * 128 + i; }
};

// The longer side, 300, rounds up to a 512 texture. 128 x 128 faces of 4 x 4 samples fill it
// exactly: 16384 * 16 = 512 * 512.
TEST_F(ImagePlaneWindow, AColourPictureGivesA512PlaneOf16384FacesOfFourByFourSamples) {
  ASSERT_EQ(IRS->GetTextureWidth(IRS->GetTextureID("picture.tga")), 300);
  ASSERT_TRUE(BuildImagePlane(Params("picture.tga", nullptr, 1.0f)));
  PolyMesh& m = GetPolyMesh();
  EXPECT_EQ(m.RenderTexW, 512);
  EXPECT_EQ(m.RenderTexH, 512);
  ASSERT_EQ(m.FaceRecords.GetAmount(), 16384);
  EXPECT_EQ(m.Vertices.GetAmount(), 129 * 129);
  EXPECT_EQ(m.TotalSamples, 16384 * 16);
  EXPECT_TRUE(RebuildUIRequest);
  const FaceRecord& corner = m.FaceRecords[Face(0, 0)];
  EXPECT_EQ(corner.GridW, 4);
  EXPECT_EQ(corner.GridH, 4);
  // -1 means no neighbour on that side. Across U1 of face 0 lies face 1, across V1 the face one
  // row on, 128.
  EXPECT_EQ(corner.NbrU0, -1);
  EXPECT_EQ(corner.NbrV0, -1);
  EXPECT_EQ(corner.NbrU1, 1);
  EXPECT_EQ(corner.NbrV1, 128);
  EXPECT_EQ(m.FaceRecords[Face(127, 127)].NbrU1, -1);
  EXPECT_EQ(m.FaceRecords[Face(127, 127)].NbrV1, -1);
  // The square: 100 x 100 around the origin, the first row at +Y.
  EXPECT_NEAR(m.Vertices[0].Pos.y, 50.0f, 0.5f);
  EXPECT_NEAR(m.Vertices[0].Pos.x, -50.0f, 0.5f);
  const VertexRecord& centre = m.Vertices[64 * 129 + 64];
  EXPECT_NEAR(centre.Pos.x, 0.0f, 1e-3f);
  EXPECT_NEAR(centre.Pos.y, 0.0f, 1e-3f);
  EXPECT_NEAR(centre.Pos.z, 2.0f, 1e-3f);  // no depth picture: flat
  EXPECT_EQ(centre.W, 1.0f);
  EXPECT_EQ(centre.ScratchFlag, 0);
  EXPECT_FLOAT_EQ(m.Bounds.maxv.x, 50.0f);
  EXPECT_FLOAT_EQ(m.Bounds.minv.z, -2.0f);
  // D is the diagonal of the bounds, 100 x 100 x 4 with Z from -2 to 2, about 141.5. That makes
  // ViewScale about 7.24 and CellSize about 3.54.
  const float D = std::sqrt(100.0f * 100 + 100 * 100 + 16);
  EXPECT_NEAR(m.ViewScale, 1024.0f / D, 1e-5f);
  EXPECT_NEAR(m.CellSize, D / 40.0f, 1e-4f);
}

TEST_F(ImagePlaneWindow, ThePictureLiesOnThePlaneAsTheModelsTexturesDo) {
  ASSERT_TRUE(BuildImagePlane(Params("picture.tga", nullptr, 1.0f)));
  PolyMesh& m = GetPolyMesh();
  // Texture coordinates run from V 0 at the first row (+Y) to 1 at the last (-Y); the picture is read at
  // 1 - V as every texture of the model, so its top lies on the last rows: the far side in the start view.
  struct Case {
    int32_t row;
    uint32_t colour;
    float opacity;
  };
  const Case cases[] = {{96, 0xFF0000, 1.0f}, {120, 0xFF0000, 1.0f}, {8, 0x0000FF, 128.0f / 255}, {32, 0x0000FF, 128.0f / 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    for (int32_t i : {0, 40, 127}) {
      const int32_t f = Face(i, c.row);
      const FaceLayerRef* top = m.GetFaceLayerData(f, 1, false);
      const FaceLayerRef* base = m.GetFaceLayerData(f, 0, false);
      ASSERT_NE(top, nullptr);
      ASSERT_NE(base, nullptr);
      for (int32_t n = 0; n < 16; ++n) {
        EXPECT_EQ(top->Texels[n].Color, c.colour);
        EXPECT_NEAR(top->Texels[n].Weight, c.opacity, 1e-6f);
        // The picture goes to layer 1; the grey base in layer 0 has weight 0 even under the
        // half-transparent part.
        EXPECT_EQ(base->Texels[n].Weight, 0.0f);
        EXPECT_EQ(base->Texels[n].Color, 0x808080u);
        EXPECT_EQ(m.FaceRecords[f].Samples[n].Normal.z, 1.0f);
      }
    }
  }
}

// Green 0xFF counts as full depth: 255 / 255 * 20 = 20, straight along Z. The vertices follow,
// from 2 to 22.
TEST_F(ImagePlaneWindow, AFullGreenDepthPictureRaisesEveryTexelByTheScale) {
  ASSERT_TRUE(BuildImagePlane(Params(nullptr, "depth.tga", 20.0f)));
  PolyMesh& m = GetPolyMesh();
  for (int32_t f : {Face(0, 0), Face(64, 64), Face(127, 3)}) {
    const FaceLayerRef* top = m.GetFaceLayerData(f, 1, false);
    ASSERT_NE(top, nullptr);
    for (int32_t n = 0; n < 16; ++n) {
      const Vector3D& d = DisplacementAt(m.FaceRecords[f], *top, n);
      EXPECT_NEAR(d.z, 20.0f, 1e-4f);
      EXPECT_EQ(d.x, 0.0f);
      EXPECT_EQ(d.y, 0.0f);
    }
  }
  EXPECT_NEAR(m.Vertices[64 * 129 + 64].Pos.z, 22.0f, 0.05f);
}

// The scale of 5 must have no effect without a depth picture, so Z stays 2. No layer 1 record is
// made, and the base carries the full weight.
TEST_F(ImagePlaneWindow, WithoutPicturesAFlatGreyPlaneOfOneLayerRecordPerFace) {
  ASSERT_TRUE(BuildImagePlane(Params(nullptr, nullptr, 5.0f)));
  PolyMesh& m = GetPolyMesh();
  ASSERT_EQ(m.FaceRecords.GetAmount(), 16384);
  for (int32_t f : {Face(0, 0), Face(77, 100)}) {
    EXPECT_EQ(m.FaceRecords[f].Layers.GetAmount(), 1);
    const LayerTexel* base = m.GetFaceLayerData(f, 0, false)->Texels;
    for (int32_t n = 0; n < 16; ++n) {
      EXPECT_EQ(base[n].Weight, 1.0f);
      EXPECT_EQ(m.FaceRecords[f].Samples[n].Color, 0x808080u);
      EXPECT_NEAR(m.FaceRecords[f].Samples[n].Pos.z, 2.0f, 1e-4f);
    }
  }
}

TEST_F(ImagePlaneWindow, CancelAndAnUnreadablePictureLeaveTheModelAsItWas) {
  PolyMesh& m = GetPolyMesh();
  m.Clear(true);
  model_test::BuildPaintedSheet(m, 2, 2, 64);
  const int32_t faces = m.FaceRecords.GetAmount();
  ImagePlaneParams& params = GetImagePlaneParams();
  params.ColorTexture = IRS->GetTextureID("broken.tga");
  params.DepthTexture = -1;
  Buttons = {2};
  // The return value is true for Cancel and for a failed read alike, so the outcome is checked on
  // the model and RebuildUIRequest.
  EXPECT_TRUE(ImportImagePlane());
  EXPECT_EQ(m.FaceRecords.GetAmount(), faces);
  EXPECT_FALSE(RebuildUIRequest);
  Buttons = {1, 1};  // Ok in the dialog, then Ok under the message
  EXPECT_TRUE(ImportImagePlane());
  EXPECT_EQ(m.FaceRecords.GetAmount(), faces);
  EXPECT_FALSE(RebuildUIRequest);
  EXPECT_EQ(Asked, (std::vector<std::string>{"IMAGE_PLANE_DESC|IMAGE_PLANE_HDR", "IMAGE_PLANE_DESC|IMAGE_PLANE_HDR",
                                              "IMAGE_PLANE_UNREADABLE|IMAGE_PLANE_HDR"}));
  // The parameters outlive the test, so the broken picture's id is taken out again.
  params.ColorTexture = -1;
}

// The size is the first of 512, 1024, 2048 and 4096 that holds the largest side, with 4096 as the
// cap; samples are size / 128. So 513 gives 1024 and 8, while 5000 gives 4096 and 32.
TEST(ImagePlaneLayoutTable, TheTextureSizeDoublesFrom512To4096AndTheGridStays128) {
  struct Case {
    int32_t largest, T, G, s;
  };
  const Case cases[] = {{0, 512, 128, 4},    {200, 512, 128, 4},     {300, 512, 128, 4},   {512, 512, 128, 4},
                        {513, 1024, 128, 8}, {2048, 2048, 128, 16},  {2049, 4096, 128, 32}, {5000, 4096, 128, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.largest);
    const ImagePlaneLayout l = ComputeImagePlaneLayout(c.largest);
    EXPECT_EQ(l.TextureSize, c.T);
    EXPECT_EQ(l.Grid, c.G);
    EXPECT_EQ(l.Samples, c.s);
  }
}

}  // namespace
