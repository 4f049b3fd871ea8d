// Operations that only read the corner lists of an opened model (the UV tool's opening, the bake's copy of
// the base polygons, the polygon overlay, the symmetry's polygon tables) read them as they are held: the
// lists stay flat, and what the operations make is, byte for byte, what they make from the table.
#include <gtest/gtest.h>

#include <string>

#include "model/SurfaceFixtures.h"
#include "platform/win/Messages.h"
#include "tool_framework/TopoSymmetry.h"
#include "tools/BakeParams.h"
#include "tools/BakePipeline.h"
#include "uv_tool/UvMapper.h"

using namespace model_test;

namespace {

template <class T>
void Put(std::string& out, const T* values, size_t count) {
  out.append(reinterpret_cast<const char*>(values), count * sizeof(T));
}

std::string UvToolOpening(PolyMesh& m) {
  UvMapper mapper;
  mapper.BuildFromModel(m);
  std::string out;
  Put(out, mapper.Positions.Values, size_t(mapper.Positions.GetAmount()));
  Put(out, mapper.UVs.Values, size_t(mapper.UVs.GetAmount()));
  for (int32_t p = 0; p < mapper.PolygonCount(); ++p) {
    DynArray<int32_t, 15> loop;
    mapper.GetPolygon(p, loop);
    Put(out, loop.Values, size_t(loop.GetAmount()));
    out += '|';
  }
  return out;
}

std::string Bake(PolyMesh&) {
  BakeParams params;
  params.TexSizeX = params.TexSizeY = 0;  // 512 x 512
  params.InScanDepth = params.OutScanDepth = 0.5f;
  struct Kept {
    std::string maps;
    static void Keep(void* context, int32_t, const BakeBuffers& b) {
      std::string& out = static_cast<Kept*>(context)->maps;
      Put(out, b.colour.data(), b.colour.size());
      Put(out, b.specular.data(), b.specular.size());
      Put(out, b.tangentNormals.data(), b.tangentNormals.size());
      Put(out, b.worldNormals.data(), b.worldNormals.size());
      Put(out, b.displacement.data(), b.displacement.size());
    }
  } kept;
  BakeRequest request;
  request.params = &params;
  const char* names[] = {"c.tga", "s.tga", "t.tga", "w.tga", "d.tif"};
  for (int i = 0; i < 5; ++i) request.names[i] = names[i];
  request.threads = 2;
  request.writeFiles = false;
  request.onRound = &Kept::Keep;
  request.context = &kept;
  EXPECT_EQ(RunTextureBake(request).outcome, BakeOutcome::Baked);
  EXPECT_FALSE(kept.maps.empty());
  return kept.maps;
}

std::string OverlayEdges(PolyMesh& m) {
  DynArray<int32_t, 15> pairs;
  m.CollectOverlayEdges(pairs);
  std::string out;
  Put(out, pairs.Values, size_t(pairs.GetAmount()));
  return out;
}

// Without a render system the overlay counts the polygons and their vertices and draws nothing.
std::string OverlayDraw(PolyMesh& m) {
  m.DrawOverlay(true);
  return {};
}

std::string SymmetryTables(PolyMesh& m) {
  DynArray<int32_t, 15> table;
  BuildFacePolygonTable(m, table);
  std::string out;
  Put(out, table.Values, size_t(table.GetAmount()));
  const int32_t polygons = CountPolygons(m);
  Put(out, &polygons, 1);
  return out;
}

TEST(FlatCornerReaders, LeaveTheListsFlatAndGiveWhatTheTableGives) {
  struct Case {
    const char* name;
    std::string (*run)(PolyMesh&);
  };
  const Case cases[] = {{"the UV tool's opening", UvToolOpening},
                        {"the bake", Bake},
                        {"the overlay's edges", OverlayEdges},
                        {"the overlay's drawing", OverlayDraw},
                        {"the symmetry's polygon tables", SymmetryTables}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ClearMessageQueue();
    PolyMesh& m = GetPolyMesh();
    m.Clear(true);
    // Polygons of four corners and of three: the base polygons are not the refined faces.
    BuildPaintedSheet(m, MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0.5f}},
                                  {{0, 0}, {0.5f, 0}, {1, 0}, {0, 1}, {0.5f, 1}, {1, 1}},
                                  {Poly({0, 1, 4, 3}, {0, 1, 4, 3}), Poly({1, 2, 5}, {1, 2, 5}),
                                   Poly({1, 5, 4}, {1, 5, 4})}),
                      600);
    m.ViewScale = 1.0f;
    m.RebuildCells();
    ASSERT_TRUE(m.Faces.IsFlat() && m.PolyCorners.IsFlat());
    const std::string flat = c.run(m);
    EXPECT_TRUE(m.Faces.IsFlat());
    EXPECT_TRUE(m.PolyCorners.IsFlat());
    m.Faces.Table();
    m.PolyCorners.Table();
    EXPECT_TRUE(flat == c.run(m)) << "the same bytes from the table";
    m.Clear(true);
  }
}

}  // namespace
