// The full unwraps of a model whose islands are too many for one texture (slow: some 29000 islands are
// searched for a scale first), the import's and the UV tool's: the islands are laid out in rows so the model
// paints, and the user is told.
#include <gtest/gtest.h>

#include <vector>

#include "model/ModelOps.h"
#include "platform/win/MessageBox.h"
#include "support/TestSupport.h"
#include "painting/PaintingServices.h"
#include "uv_tool/UvFixtures.h"
#include "uv_tool/UvToolServices.h"
#include "uv_tool/UvMapTool.h"

namespace {

// n x n quads that share no vertex (a scatter of loose tiles): every quad is a cluster of its own for the
// unwrap, more of them than the 512 x 512 grid the scale is searched on holds at any scale (sets of more
// islands than kExhaustiveIslandLimit never move to the finer grid; however small, an island with
// its margin takes 3 x 3 cells: 170 x 170 of them at most).
comms::cMesh* LooseTiles(int n) {
  std::vector<Vector3D> pos;
  std::vector<model_test::Poly> polys;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = int(pos.size());
      const float x0 = float(x) * 2.0f, y0 = float(y) * 2.0f;
      for (auto [dx, dy] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}})
        pos.emplace_back(x0 + dx, y0 + dy, 0.0f);
      polys.push_back({{a, a + 1, a + 2, a + 3}});
    }
  return model_test::MakeMesh(pos, {}, polys);
}

constexpr int kTiles = 171;

class FullUnwrap : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallPaintingServices();
    InstallUvToolServices();
    model_test::Build(model, LooseTiles(kTiles));
    platform::TakeShownMessageBoxes();
  }
  void ExpectToldAndPaintable() {
    const auto told = platform::TakeShownMessageBoxes();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, "UV_UNWRAP_NOT_PACKED");
    EXPECT_EQ(model.FaceRecords.GetAmount(), kTiles * kTiles);
    EXPECT_FALSE(IsUvLayoutUnusable(model)) << "the layout in rows can be painted";
  }
  testing_support::ScratchDir dir;
  testing_support::ChangeDir cd{dir.path()};
  PolyMesh model;
};

TEST_F(FullUnwrap, TheImportsUnwrapLaysTheIslandsOutInRowsAndTellsTheUser) {
  ThePaintingModelHost().AutoUnwrapModel(model, false);
  ExpectToldAndPaintable();
}

TEST_F(FullUnwrap, TheUvToolsUnwrapLaysTheIslandsOutInRowsAndTellsTheUser) {
  UvMapper& mapper = UV_map_Tool::Instance.Mapper;
  mapper.BuildFromModel(model);
  mapper.AutoEdges();
  UnwrapCommand(&UV_map_Tool::Instance);
  mapper.WriteUVsToModel(model);
  mapper.Clear();
  ExpectToldAndPaintable();
}

}  // namespace
