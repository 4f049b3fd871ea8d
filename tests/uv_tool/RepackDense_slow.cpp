// The import's repack of a dense model whose texture islands are too many for one texture (slow: some
// 32000 islands are searched for a scale, then the model is unwrapped anew).
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "model/ModelOps.h"
#include "platform/win/MessageBox.h"
#include "support/TestSupport.h"
#include "painting/PaintingServices.h"
#include "uv_tool/UnWrapper.h"
#include "uv_tool/UvFixtures.h"
#include "uv_tool/UvToolServices.h"

namespace {
// (vertex, u, v) of every corner of every face record.
std::multiset<std::tuple<int, float, float>> CornersOf(PolyMesh& model) {
  std::multiset<std::tuple<int, float, float>> out;
  for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f)
    ForEachOfKey(model.Faces, UniKey1(uint32_t(f)), [&](auto& el) {
      const CornerRecord& c = model.Corners.Values[el.value];
      out.insert({c.PosIndex, c.U, c.V});
      return true;
    });
  return out;
}
}  // namespace

namespace {
// A dense sheet of nx x ny quads whose every face is a texture island of its own (its own four
// coordinates, all of them over the same square): more islands than the 512 x 512 packing grid holds.
comms::cMesh* IslandPerFaceSheet(int nx, int ny) {
  std::vector<Vector3D> pos;
  for (int y = 0; y <= ny; ++y)
    for (int x = 0; x <= nx; ++x) pos.emplace_back(float(x), float(y), 0.0f);
  std::vector<std::pair<float, float>> uv;
  std::vector<model_test::Poly> polys;
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      const int a = y * (nx + 1) + x, t = int(uv.size());
      for (auto [u, v] : {std::pair{0.1f, 0.1f}, {0.9f, 0.1f}, {0.9f, 0.9f}, {0.1f, 0.9f}}) uv.emplace_back(u, v);
      polys.push_back({{a, a + 1, a + nx + 2, a + nx + 1}, {t, t + 1, t + 2, t + 3}});
    }
  return model_test::MakeMesh(pos, uv, polys);
}
}  // namespace

// Islands that fit at no scale leave the model as it was; the import's repack then tells the user and
// unwraps the model anew, to a layout that paints: every coordinate inside the texture, no overlaps.
TEST(Repack, IslandsThatDoNotPackAreToldAndUnwrappedAnew) {
  PolyMesh model;
  model_test::Build(model, IslandPerFaceSheet(180, 180));
  testing_support::ScratchDir dir;  // the packer writes its log under Temp
  testing_support::ChangeDir cd(dir.path());
  ClusterSet set;
  const auto before = CornersOf(model);
  EXPECT_FALSE(set.BuildAndPack(model, true));
  EXPECT_EQ(CornersOf(model), before) << "the model keeps its own coordinates";
  EXPECT_TRUE(IsUvLayoutUnusable(model)) << "every island over the same square";

  InstallUvToolServices();
  platform::TakeShownMessageBoxes();
  ASSERT_TRUE(TheImportUvHooks().Repack);
  TheImportUvHooks().Repack(model);
  const auto told = platform::TakeShownMessageBoxes();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].text, "UV_ISLANDS_NOT_PACKED");
  EXPECT_EQ(model.FaceRecords.GetAmount(), 180 * 180);
  EXPECT_FALSE(IsUvLayoutUnusable(model)) << "the new layout can be painted";
}
