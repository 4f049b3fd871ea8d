// Applying the mapper's new texture coordinates to a painted model: the question asked first, the corners'
// coordinates (blended through the corner weights, v turned into 1 - v), corner sharing and splitting,
// one "Default" material, the undo history cleared, and the painting at fixed surface points kept.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "export/FaceSampling.h"
#include "model/SurfaceFixtures.h"
#include "support/GlDevice.h"
#include "tool_framework/PenState.h"
#include "tools/UndoFixtures.h"
#include "uv_tool/UvFixtures.h"
#include "uv_tool/UvMapTool.h"

namespace {

// Answers every modal dialog with one button and records "text|caption|buttons".
class AnswerShell : public OptionsShell {
 public:
  int ShowModalDialog(const char* text, const char* caption, const std::vector<std::string>& buttons, int,
                      BaseClass*) override {
    std::string line = std::string(text) + "|" + caption + "|";
    for (size_t i = 0; i < buttons.size(); ++i) line += (i ? "," : "") + buttons[i];
    shown.push_back(line);
    return answer;
  }
  int answer = 1;
  std::vector<std::string> shown;
};

// A model refined once with texel grids, as the painting tool holds it after an import.
void BuildPainted(PolyMesh& m, comms::cMesh* mesh) {
  model_test::Build(m, mesh, "painted");
  m.ComputeVertexNormals();
  for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) m.OrigPositions.Add(m.Vertices[i].Pos);
  model_test::SubdividePass(m);
  m.ComputeVertexNormals();
  m.RenderTexW = m.RenderTexH = 1024;
  m.BuildTexelGrids(1600, false);
}

// Every face record painted on layer 1: red by face, green a ramp across the face's u.
void Paint(PolyMesh& m) {
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const FaceRecord& r = m.FaceRecords[f];
    FaceLayerRef* ref = m.GetFaceLayerData(f, 1, true);
    ASSERT_NE(ref, nullptr);
    for (int32_t y = 0; y < r.GridH; ++y)
      for (int32_t x = 0; x < r.GridW; ++x) {
        LayerTexel& t = ref->Texels[y * r.GridW + x];
        const uint32_t green = r.GridW > 1 ? uint32_t(x * 200 / (r.GridW - 1)) : 0;
        t.Color = 0xFF000000u | uint32_t(40 + 9 * f) << 16 | green << 8 | 0x30;
        t.Weight = 1;
      }
    m.ComposeFaceLayers(f);
  }
}

struct Probe {
  int32_t face;
  float u, v;
};

std::vector<uint32_t> Colours(PolyMesh& m, const std::vector<Probe>& probes) {
  std::vector<uint32_t> out;
  for (const Probe& p : probes) {
    uint32_t c = 0;
    SampleFace(m, p.face, p.u, p.v, nullptr, nullptr, &c, nullptr);
    out.push_back(c);
  }
  return out;
}

template <class Table>
std::vector<int32_t> Loop(Table& table, int32_t key) {
  std::vector<int32_t> out;
  ForEachOfKey(table, UniKey1(uint32_t(key)), [&](auto& el) {
    out.push_back(el.value);
    return true;
  });
  return out;
}

class ApplyUV : public undo_test::UndoStoreFixture {
 protected:
  void SetUp() override {
    UndoStoreFixture::SetUp();
    setenv("OPENBLAS_NUM_THREADS", "1", 1);
    SetOptionsShell(&shell);
    ClearUndo();
    tool.Mapper.Clear();
    GetPolyMesh().Clear(false);
    UV_map_Tool::UV_WorkMode = 1;
    SymmetryMask = 0;
  }
  void TearDown() override {
    SetOptionsShell(nullptr);
    tool.Deactivate();
    tool.Mapper.Clear();
    GetPolyMesh().Clear(false);
    UndoStoreFixture::TearDown();
  }
  // The model loaded, the tool activated, seams found and the clusters unwrapped.
  void Prepare(comms::cMesh* mesh, bool autoEdges) {
    BuildPainted(GetPolyMesh(), mesh);
    tool.Activate();
    if (autoEdges) AutoEdgesCommand(&tool);
    UnwrapCommand(&tool);
    ASSERT_GT(tool.Mapper.UVs.GetAmount(), 0);
  }
  // The mapper's coordinate of vertex x in polygon P (first record), false when it has none.
  bool MapperUv(int32_t P, int32_t x, float& u, float& v) {
    bool found = false;
    ForEachOfKey(tool.Mapper.PolyUVs, UniKey1(uint32_t(P)), [&](auto& el) {
      const UvRecord& r = tool.Mapper.UVs[el.value];
      if (r.Vertex != x) return true;
      u = r.U;
      v = r.V;
      found = true;
      return false;
    });
    return found;
  }

  AnswerShell shell;
  UV_map_Tool& tool = UV_map_Tool::Instance;
};

TEST_F(ApplyUV, WithoutCoordinatesOnlyTheMessageIsShown) {
  BuildPainted(GetPolyMesh(), model_test::MakeSheet(2, 2));
  tool.Activate();
  const int32_t corners = GetPolyMesh().Corners.GetAmount();
  ApplyUVCommand(&tool);
  ASSERT_EQ(shell.shown, (std::vector<std::string>{"NO_UV_SET_MSG|UV_SET_WARN|Ok"}));
  EXPECT_EQ(GetPolyMesh().Corners.GetAmount(), corners);
}

TEST_F(ApplyUV, CancelOrAClosedDialogChangesNothing) {
  for (int answer : {2, 0}) {
    SCOPED_TRACE(answer);
    tool.Mapper.Clear();
    GetPolyMesh().Clear(false);
    shell.shown.clear();
    Prepare(model_test::MakeSheet(2, 2), false);
    PolyMesh& m = GetPolyMesh();
    tool.RecordUndo();
    const std::vector<CornerRecord> before(m.Corners.Values, m.Corners.Values + m.Corners.GetAmount());
    const int32_t weights = m.CornerParents.GetAmount();
    shell.answer = answer;
    ApplyUVCommand(&tool);
    ASSERT_EQ(shell.shown, (std::vector<std::string>{"UV_NO_UNDO|UV_SET_WARN|Ok,Cancel"}));
    ASSERT_EQ(m.Corners.GetAmount(), int32_t(before.size()));
    EXPECT_EQ(std::memcmp(m.Corners.Values, before.data(), before.size() * sizeof(CornerRecord)), 0);
    EXPECT_EQ(m.CornerParents.GetAmount(), weights);
    EXPECT_EQ(UndoCounter, 1) << "the history stays";
  }
}

TEST_F(ApplyUV, CornersTakeTheMapperCoordinatesWithVTurnedAndBlendedOnesInBetween) {
  Prepare(model_test::MakeSheet(2, 2), false);
  PolyMesh& m = GetPolyMesh();
  tool.RecordUndo();
  ApplyUVCommand(&tool);
  EXPECT_EQ(UndoCounter, 0) << "the history is cleared";
  ASSERT_EQ(m.Materials.GetAmount(), 1);
  EXPECT_STREQ(m.Materials[0]->Name.c_str(), "Default");
  EXPECT_EQ(m.Materials[0]->rtSizeX, 1024);
  EXPECT_GT(m.CornerParents.GetAmount(), 0) << "the corner weights are rebuilt for the new corners";

  // Polygon vertices: exactly the mapper's coordinate, v turned; every corner finite, its second pair the
  // same coordinate.
  std::set<int32_t> polygonVertices;
  for (int32_t P = 0; P < tool.Mapper.PolygonCount(); ++P) {
    DynArray<int32_t, 15> list;
    tool.Mapper.GetPolygon(P, list);
    for (int32_t k = 0; k < list.GetAmount(); ++k) polygonVertices.insert(list[k]);
  }
  int exact = 0;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    for (int32_t c : Loop(m.Faces, f)) {
      const CornerRecord& r = m.Corners[c];
      ASSERT_TRUE(std::isfinite(r.U) && std::isfinite(r.V));
      EXPECT_EQ(m.Corners.OrigOf(c).U, r.U);
      EXPECT_EQ(m.Corners.OrigOf(c).V, r.V);
      if (!polygonVertices.count(r.PosIndex)) continue;
      bool found = false;
      for (int32_t P = 0; P < tool.Mapper.PolygonCount() && !found; ++P) {
        float u = 0, v = 0;
        if (MapperUv(P, r.PosIndex, u, v)) {
          found = true;
          EXPECT_FLOAT_EQ(r.U, u);
          EXPECT_FLOAT_EQ(r.V, 1.0f - v);
          ++exact;
        }
      }
      EXPECT_TRUE(found);
    }
  }
  EXPECT_GT(exact, 0);
  // One cluster with continuous coordinates: every vertex has one corner (shared by all its face records).
  std::set<int32_t> vertices;
  for (int32_t i = 0; i < m.Corners.GetAmount(); ++i) vertices.insert(m.Corners[i].PosIndex);
  EXPECT_EQ(m.Corners.GetAmount(), int32_t(vertices.size()));
  // The corners the polygons use come first.
  std::set<int32_t> used;
  for (int32_t P = 0; P < tool.Mapper.PolygonCount(); ++P)
    for (int32_t c : Loop(m.PolyCorners, P)) used.insert(c);
  ASSERT_FALSE(used.empty());
  EXPECT_EQ(*used.rbegin(), int32_t(used.size()) - 1);
}

TEST_F(ApplyUV, SeamsSplitCornersThatAFaceRecordOnEachSideShares) {
  Prepare(model_test::MakeCube(), true);
  PolyMesh& m = GetPolyMesh();
  ApplyUVCommand(&tool);
  // Six islands of 3 x 3 refined corners each: nothing is shared across a cube edge.
  EXPECT_EQ(m.Corners.GetAmount(), 54);
  std::map<int32_t, std::set<std::pair<float, float>>> byVertex;
  for (int32_t i = 0; i < m.Corners.GetAmount(); ++i)
    byVertex[m.Corners[i].PosIndex].insert({m.Corners[i].U, m.Corners[i].V});
  EXPECT_EQ(byVertex[0].size(), 3u) << "a cube corner lies on three islands";
}

TEST_F(ApplyUV, PaintingAtFixedSurfacePointsIsKept) {
  Prepare(model_test::MakeCube(), true);
  PolyMesh& m = GetPolyMesh();
  Paint(m);
  std::vector<Probe> probes;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
    for (const auto& [u, v] : {std::pair{0.5f, 0.5f}, {0.35f, 0.65f}, {0.7f, 0.4f}}) probes.push_back({f, u, v});
  const std::vector<uint32_t> before = Colours(m, probes);
  std::vector<std::pair<int32_t, int32_t>> gridsBefore;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
    gridsBefore.push_back({m.FaceRecords[f].GridW, m.FaceRecords[f].GridH});
  ApplyUVCommand(&tool);
  const std::vector<uint32_t> after = Colours(m, probes);
  ASSERT_EQ(after.size(), before.size());
  int resized = 0;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
    resized += gridsBefore[size_t(f)] != std::pair<int32_t, int32_t>{m.FaceRecords[f].GridW, m.FaceRecords[f].GridH} ? 1 : 0;
  EXPECT_GT(resized, 0) << "the grids follow the faces' new extents in texture space";
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_TRUE(testing_support::NearColour(after[i], before[i], testing_support::kRgbChannels, 3))
        << "face " << probes[i].face << " at " << probes[i].u << ", " << probes[i].v;
}

TEST_F(ApplyUV, ACornerWhoseSourcesHaveNoCoordinateTakesThePolygonsFirstOne) {
  Prepare(model_test::MakeSheet(1, 1), false);
  PolyMesh& m = GetPolyMesh();
  // Polygon 0 loses every record but its first: the other corners and the blends have nothing to weigh.
  std::vector<int32_t> records;
  ForEachOfKey(tool.Mapper.PolyUVs, UniKey1(0), [&](auto& el) {
    records.push_back(el.value);
    return true;
  });
  ASSERT_GE(records.size(), 4u);
  tool.Mapper.PolyUVs.Remove(UniKey1(0), -1);
  tool.Mapper.PolyUVs.Add(UniKey1(0), records[0]);
  const UvRecord first = tool.Mapper.UVs[records[0]];
  ApplyUVCommand(&tool);
  ASSERT_GT(m.Corners.GetAmount(), 0);
  for (int32_t i = 0; i < m.Corners.GetAmount(); ++i) {
    const CornerRecord& c = m.Corners[i];
    ASSERT_TRUE(std::isfinite(c.U) && std::isfinite(c.V)) << i;
    if (c.PosIndex == first.Vertex) continue;
    // Blends of the first vertex with vertices without a coordinate keep only the first vertex's weight.
    EXPECT_FLOAT_EQ(c.U, first.U) << i;
    EXPECT_FLOAT_EQ(c.V, 1.0f - first.V) << i;
  }
}

TEST_F(ApplyUV, TheToolIsOfferedOnlyForARefinedModel) {
  model_test::Build(GetPolyMesh(), model_test::MakeSheet(2, 2));
  EXPECT_FALSE(tool.IsAvailable());
  GetPolyMesh().Clear(false);
  BuildPainted(GetPolyMesh(), model_test::MakeSheet(2, 2));
  EXPECT_TRUE(tool.IsAvailable());
}

}  // namespace
