// A held pen stroke over a bumpy refined sheet leaves exactly the bytes it always left: every layer texel,
// every composed sample, every vertex and normal, hashed after the stroke and its commit. The golden hashes
// were taken from the plain per-face stroke path; a faster path (reused buffers, cached look-ups, cells
// instead of walks) must paint the same bytes, with and without a mirror copy. The picture cases paint with
// the pens' own texel functions and the eraser through a painting material whose images are laid over the
// model by the picture projection (cube mapping), so the material's samples reach every painted byte.
#include <cstdint>
#include <cstring>
#include <vector>

#include "app_services/PictureProjection.h"
#include "app_services/TexImage.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImages.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenTexels.h"
#include "tools/EraserTool.h"
#include "tools/PenFixtures.h"
#include "model/SurfaceFixtures.h"
#include "tools/StrokeFixtures.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"

namespace {

using stroke_test::ByteHash;
using stroke_test::RoundRedTexel;

struct StrokeCase {
  const char* Name;
  int32_t Mirror;      // SymmetryMask
  uint64_t Texels;     // every face's layer texels
  uint64_t Surface;    // samples, vertices and normals
  PenTexelCallback Callback = &RoundRedTexel;
  bool Picture = false;  // a painting material over the model: depth, colour and specular images
};
void PrintTo(const StrokeCase& c, std::ostream* os) { *os << c.Name; }

class StrokeBytesTest : public pen_test::PenStateTest, public ::testing::WithParamInterface<StrokeCase> {
 protected:
  void SetUp() override {
    PenStateTest::SetUp();
    // A 6 x 6 sheet with a bump and a ripple, refined once, about 36 samples a face.
    comms::cMesh* mesh = model_test::MakeSheet(6, 6);
    for (int32_t i = 0; i < mesh->Positions.Count(); ++i) {
      comms::cVec3& p = mesh->Positions[i];
      const float dx = p.x - 2.5f, dy = p.y - 3.0f;
      p.z = 0.8f / (1.0f + dx * dx + dy * dy) + 0.05f * float((i * 7) % 5);
    }
    model_test::BuildPaintedSheet(model, mesh, 144 * 36);
    model.ViewScale = 100.0f;
    model.RebuildCells();
    PenModel = &model;
    CurrentPen = nullptr;
    InvisibleLayerWarning = [] {};
    LookDownOnWorldSquare(600.0f);
    if (GetParam().Picture) LayPicture();
  }
  void TearDown() override {
    VertexSnapshots.Reset();
    model.ClearBackups();
    InvisibleLayerWarning = nullptr;
    ResetPenTexelSettings();
    PenStateTest::TearDown();
  }

  void LayPicture() { picture_.Lay(); }

  // Twelve frames from (120, 150) to (420, 380) world units with a pen of radius 70, then the commit.
  void HeldStroke(int32_t mirror) {
    SymmetryMask = mirror;
    SymmetryCentre = Vector3D(300, 300, 0);
    for (int i = 0; i < 12; ++i) {
      const float t = float(i) / 11.0f;
      int32_t face = -1;
      model.CursorPoint = model.PickRay(Vector3D(120 + 300 * t, 150 + 230 * t, 1000.0f), Vector3D(0, 0, -1), face,
                                        nullptr);
      model.CursorFace = face;
      model.CursorHit = face >= 0;
      UpdatePenHit(&model, 70.0f);
      Vector3D n;
      PenNormal = CollectPenRegion(n);
      if (PenModel) ApplyToPenRegionSymmetric(GetParam().Callback, true);
    }
    CommitTouchedVertices();
  }

  uint64_t TexelHash() { return stroke_test::TexelHash(model); }
  // Each face's layer texels hashed on their own.
  std::vector<uint64_t> FaceTexelHashes() {
    std::vector<uint64_t> out;
    for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
      FaceRecord& r = model.FaceRecords[f];
      ByteHash h;
      for (int32_t k = 0; k < r.Layers.GetAmount(); ++k)
        if (r.Layers[k].Texels) {
          const std::vector<uint8_t> whole = model_test::WholeTexels(model, r.Layers[k].LayerID, r.Layers[k].Texels,
                                                                     size_t(r.GridW) * size_t(r.GridH));
          h.Add(whole.data(), whole.size());
        }
      out.push_back(h.value);
    }
    return out;
  }
  uint64_t SurfaceHash() { return stroke_test::SurfaceHash(model); }

  stroke_test::PictureMaterial picture_;
};

TEST_P(StrokeBytesTest, HeldStrokePaintsTheSameBytes) {
  const StrokeCase& c = GetParam();
  const uint64_t untouched = TexelHash();
  const std::vector<uint64_t> before = FaceTexelHashes();
  HeldStroke(c.Mirror);
  const std::vector<uint64_t> after = FaceTexelHashes();
  int32_t painted = 0;
  for (size_t f = 0; f < before.size(); ++f) painted += before[f] != after[f] ? 1 : 0;
  // The stroke painted a part of the sheet (the mirror copy a second part), so the hashes below say what
  // it painted.
  EXPECT_NE(TexelHash(), untouched);
  const int32_t faces = model.FaceRecords.GetAmount();
  EXPECT_GT(painted, faces / (c.Mirror ? 4 : 8));
  EXPECT_LT(painted, faces * 3 / 4);
  EXPECT_EQ(TexelHash(), c.Texels) << std::hex << TexelHash();
  EXPECT_EQ(SurfaceHash(), c.Surface) << std::hex << SurfaceHash();
}

INSTANTIATE_TEST_SUITE_P(Strokes, StrokeBytesTest,
                         ::testing::Values(StrokeCase{"Plain", 0, 0x50a655901fef3312ull, 0xee338f55d4b45389ull},
                                           StrokeCase{"MirrorX", 1, 0x4a3d8c4a92b0f9bdull, 0xf70c33ab732cd594ull},
                                           StrokeCase{"PictureDrawingPen", 0, 0xca94f84f23212ca1ull,
                                                      0x72abf5c895f81cc5ull, &DrawingPenTexel, true},
                                           StrokeCase{"PictureDrawingPenMirrorX", 1, 0xfb5ac0b6aac30211ull,
                                                      0x07f136c80aea6db2ull, &DrawingPenTexel, true},
                                           StrokeCase{"PictureAdditivePen", 0, 0x024e9de452a91f5cull,
                                                      0x78d9fb5050af6b41ull, &AdditivePenTexel, true},
                                           StrokeCase{"PictureEraser", 0, 0xdd6b42d81c008b06ull,
                                                      0xd6a36c61f4914c7full, &EraserTexel, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
