// Building, subdivision, normals, smoothing, grids, sampling and cells of the painted model.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <tuple>
#include <type_traits>
#include <vector>

#include "app_services/TexImage.h"
#include "model/LayerDisplacements.h"
#include "model/ModelHost.h"
#include "model/ModelOps.h"
#include "model/PolyMesh.h"
#include "model/ModelFixtures.h"
#include "math/FakeCamera.h"
#include "math/rsDraw.h"
#include "platform/win/MessageBox.h"

using namespace model_test;

namespace {
std::vector<Vector3D> Ring(int n) {
  std::vector<Vector3D> p;
  for (int i = 0; i < n; ++i) p.emplace_back(std::cos(6.2831853f * i / n), std::sin(6.2831853f * i / n), 0.0f);
  return p;
}
std::vector<int> Iota(int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(i);
  return v;
}
}  // namespace

TEST(PolyMeshTest, FreshAndClearedModelsAreEmpty) {
  PolyMesh m;
  EXPECT_EQ(m.FaceRecords.GetAmount(), 0);
  EXPECT_EQ(m.Layers.GetAmount(), 0);
  EXPECT_GT(m.Bounds.minv.x, m.Bounds.maxv.x);
  EXPECT_EQ(m.ViewScale, 1.0f);
  Build(m, MakeSheet(1, 1));
  m.NormalsRT = 7;
  m.CurrentLayerID = 3;
  m.FileName = "keep.obj";
  m.ViewScale = 5;
  m.Clear(false);
  EXPECT_EQ(m.FaceRecords.GetAmount(), 0);
  EXPECT_EQ(m.ViewScale, 1.0f);
  EXPECT_GT(m.Bounds.minv.x, m.Bounds.maxv.x);
  EXPECT_EQ(m.NormalsRT, 7);
  EXPECT_EQ(m.CurrentLayerID, 3);
  EXPECT_STREQ(m.FileName.c_str(), "keep.obj");
}

TEST(PolyMeshTest, ClearSelectsTheStandardPenOnlyWhenToolsAreNotKept) {
  struct Host : ModelHost {
    int undoClears = 0;
    void ClearUndo() override { ++undoClears; }
  } host;
  ModelHost* old = SetModelHost(&host);
  PolyMesh m;
  host.SelectedTool = "Fill";
  m.Clear(true);
  EXPECT_EQ(host.SelectedTool, "Fill");
  EXPECT_EQ(host.undoClears, 0);
  m.Clear(false);
  EXPECT_EQ(host.SelectedTool, "StdPen");
  EXPECT_EQ(host.undoClears, 1);
  SetModelHost(old);
}

TEST(PolyMeshTest, FaceCornersMakeOneRecordAndOrderedEdges) {
  PolyMesh m;
  for (int i = 0; i < 5; ++i) m.AddVertex(Vector3D(float(i), 0, 0));
  for (int i : {3, 1, 4, 2}) {
    CornerRecord c;
    c.PosIndex = i;
    m.AddCorner(c);
  }
  for (int c : {0, 1, 2, 3, 0}) m.AddFaceCorner(0, c);
  EXPECT_EQ(m.FaceRecords.GetAmount(), 1);
  m.AddFaceEdges(0);
  int edges = 0;
  m.EdgeFaces.Visit([&](auto& table) {
    typename std::remove_reference_t<decltype(table)>::Cursor cur;
    table.FindAll(cur);
    for (int32_t i; (i = table.NextIndex(cur)) >= 0;) {
      const UniKey2<> key = table.GetElement(i)->key;
      EXPECT_LT(key.k1, key.k2);
      ++edges;
    }
  });
  EXPECT_EQ(edges, 4);
  m.EdgeFaces.Add(UniKey2<>(1, 3), 9);  // another face on a shared edge stays
  m.RemoveFaceEdges(0);
  EXPECT_EQ(m.EdgeFaces.Count(UniKey2<>(1, 3)), 1);
  EXPECT_EQ(m.CountFaceEntries(0), 0);
}

TEST(PolyMeshTest, FaceRecordsGrowByHalfPlusFifteen) {
  FaceRecordArray a;
  a.Reserve(1);
  EXPECT_EQ(a.GetCapacity(), 16);
  a.Reserve(16);
  EXPECT_EQ(a.GetCapacity(), 39);
}

// A reserve for a known count takes exactly that count (and the spare slot): the count is added without
// the buffer moving, and the room left unused goes back with every element's bytes kept.
TEST(PolyMeshTest, ExactReserveHoldsTheCountAndFittingGivesBackTheRest) {
  DynArray<int32_t, 15> a;
  a.Add(7);
  a.ReserveExactly(1000);
  EXPECT_EQ(a.MaxValues, 1001);
  const int32_t* buffer = a.Values;
  for (int32_t i = 1; i < 1000; ++i) a.Add(i * 3);
  EXPECT_EQ(a.Values, buffer) << "the reserved count grew the buffer";
  a.ReserveExactly(10);  // already there: nothing moves
  EXPECT_EQ(a.Values, buffer);

  a.NValues = 600;
  a.FitToContent();
  EXPECT_EQ(a.MaxValues, 601);
  EXPECT_EQ(a.Values[0], 7);
  EXPECT_EQ(a.Values[599], 599 * 3);
  a.Add(5);  // the spare slot
  EXPECT_EQ(a.Values[600], 5);

  DynArray<int32_t, 15> empty;
  empty.FitToContent();
  EXPECT_EQ(empty.GetAmount(), 0);
  empty.Add(1);
  EXPECT_EQ(empty.Values[0], 1);
}

TEST(PolyMeshTest, FaceRecordsAreReservedAndFittedTheSameWay) {
  FaceRecordArray faces;
  faces.ReserveExactly(300);
  EXPECT_EQ(faces.GetCapacity(), 301);
  const FaceRecord* buffer = faces.Values;
  for (int32_t i = 0; i < 300; ++i) {
    FaceRecord r;
    r.GridW = i;
    faces.Add(r);
  }
  EXPECT_EQ(faces.Values, buffer);
  faces.NValues = 40;
  faces.FitToContent();
  EXPECT_EQ(faces.GetCapacity(), 41);
  EXPECT_EQ(faces[39].GridW, 39);
}

// Every way the record array grows or shrinks keeps the records on line boundaries and keeps their bytes:
// growth by append, exact reserves of small and large counts (large blocks come from their own pages),
// and fitting back down, where the C library may hand back the block at another distance from a line.
TEST(PolyMeshTest, FaceRecordsStayOnLineBoundariesThroughEveryResize) {
  FaceRecordArray faces;
  auto add = [&](int32_t upTo) {
    for (int32_t i = faces.GetAmount(); i < upTo; ++i) {
      FaceRecord r;
      r.NbrV0 = i;
      r.GridW = uint16_t(i * 7);
      faces.Add(r);
    }
  };
  auto check = [&](const char* step) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(faces.Values) % 64, 0u) << step;
    for (int32_t i = 0; i < faces.GetAmount(); ++i)
      if (faces[i].NbrV0 != i || faces[i].GridW != uint16_t(i * 7)) {
        ADD_FAILURE() << step << ": record " << i << " lost its bytes";
        return;
      }
  };
  add(50);
  check("grown by appends");
  faces.ReserveExactly(200000);
  check("reserved for a large count");
  add(150000);
  check("filled");
  faces.NValues = 3000;
  faces.FitToContent();
  check("fitted to a small count");
  faces.NValues = 20;
  faces.FitToContent();
  check("fitted again");
  add(5000);
  check("grown again");
  FaceRecordArray other;
  other.Swap(faces);
  EXPECT_EQ(faces.GetAmount(), 0);
  EXPECT_EQ(other.GetAmount(), 5000);
  EXPECT_EQ(other[4999].NbrV0, 4999);
  other.Free();
  EXPECT_EQ(other.Values, nullptr);
}

TEST(PolyMeshTest, HermitePointEndsAtTheEndPointsAndIsStraightForPerpendicularNormals) {
  Vector3D P0(0, 0, 0), P1(4, 0, 0), N(0, 0, 1);
  Vector3D a = HermiteSurfacePoint(P0, N, P1, N, 0, nullptr, 1.0f);
  Vector3D b = HermiteSurfacePoint(P0, N, P1, N, 1, nullptr, 1.0f);
  Vector3D n;
  Vector3D c = HermiteSurfacePoint(P0, N, P1, N, 0.5f, &n, 1.0f);
  EXPECT_NEAR(a.distance(P0), 0, 1e-6);
  EXPECT_NEAR(b.distance(P1), 0, 1e-6);
  EXPECT_NEAR(c.y, 0, 1e-6);
  EXPECT_NEAR(c.z, 0, 1e-6);
  EXPECT_NEAR(std::fabs(n.z), 1, 1e-5);
}

TEST(PolyMeshTest, BackupRangeRemovalClipsANegativeStart) {
  DynArray<OneBackupItem*, 15> a;
  for (int i = 0; i < 10; ++i) a.Add(reinterpret_cast<OneBackupItem*>(intptr_t(i + 1)));
  BackupArrayRemoveRange(a, -2, 5);
  ASSERT_EQ(a.GetAmount(), 7);
  EXPECT_EQ(intptr_t(a.Values[0]), 4);
}

TEST(PolyMeshTest, FaceSphereCountsTheRepeatedCornerOnce) {
  PolyMesh m;
  Build(m, MakeSheet(1, 1));
  Sphere s = m.GetFaceSphere(0);
  EXPECT_NEAR(s.c.x, 0.5f, 1e-6);
  EXPECT_NEAR(s.c.y, 0.5f, 1e-6);
  EXPECT_NEAR(s.r, std::sqrt(0.5f), 1e-6);
}

TEST(ModelBuildTest, MissingTexCoordsAndNormalsAreCreatedAndDefaultsNamedAfterTheFile) {
  PolyMesh m;
  bool missing = false;
  Build(m, MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {}, {{{0, 1, 2}}}), "teapot", &missing);
  EXPECT_TRUE(missing);
  ASSERT_EQ(m.Corners.GetAmount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m.Corners[i].U, 0.0f);
    EXPECT_EQ(m.Corners[i].NIndex, m.Corners[i].PosIndex);
  }
  ASSERT_EQ(m.Materials.GetAmount(), 1);
  EXPECT_STREQ(m.Materials.Values[0]->Name.c_str(), "teapot");
  EXPECT_EQ(m.Materials.Values[0]->rtSizeX, 2048);
  ASSERT_EQ(m.SubObjects.GetAmount(), 1);
  EXPECT_STREQ(m.SubObjects.Values[0]->Name.c_str(), "teapot");
  EXPECT_EQ(Loop(m, 0), (std::vector<int32_t>{0, 1, 2, 0}));
}

TEST(ModelBuildTest, CornersAreSharedUnlessTheTextureWindingDiffers) {
  PolyMesh m;
  // Two triangles sharing vertices 1 and 2 with the same texture coordinates, one wound the other way.
  Build(m, MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
                    {{{0, 1, 2}, {0, 1, 2}}, {{1, 3, 2}, {1, 3, 2}}, {{1, 2, 3}, {1, 2, 3}}}));
  std::vector<int32_t> a = Loop(m, 0), b = Loop(m, 1), c = Loop(m, 2);
  EXPECT_EQ(a[1], b[0]);  // same winding: shared
  EXPECT_NE(c[0], b[0]);  // reversed winding: its own record
}

TEST(ModelBuildTest, HostileIndicesAreTreatedAsMissing) {
  PolyMesh m;
  comms::cMesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 0}}, {{{0, 1, 2}, {0, 5, 0}}});
  mesh->Polygons[2].Normal = 1 << 30;  // a huge normal index
  bool missing = false;
  Build(m, mesh, "x", &missing);
  EXPECT_TRUE(missing);
  EXPECT_LE(m.Normals.GetAmount(), 3);
  for (int i = 0; i < m.Corners.GetAmount(); ++i) EXPECT_LT(m.Corners[i].NIndex, m.Normals.GetAmount());
}

TEST(SubdivisionTest, AnNGonBecomesNQuads) {
  for (int n : {3, 4, 5}) {
    PolyMesh m;
    Build(m, MakeMesh(Ring(n), {}, {{Iota(n)}}));
    m.ComputeVertexNormals();
    VertexKinds kinds;
    kinds.AddRepeat(0, m.Vertices.GetAmount());
    m.SubdivideFace(0, false, kinds);
    ASSERT_EQ(m.FaceRecords.GetAmount(), n) << n;
    for (int f = 0; f < n; ++f) {
      EXPECT_EQ(m.CountFaceEntries(f), 5);
      EXPECT_EQ(m.FaceRecords[f].Level, 1);
    }
    EXPECT_EQ(kinds.GetAmount(), m.Vertices.GetAmount());
    EXPECT_EQ(m.CountBorderEdges(), 2 * n);
    // The centre corner's parents weigh 1/n each.
    int centreRecords = 0;
    for (int i = 0; i < m.CornerParents.GetAmount(); ++i)
      if (std::fabs(m.CornerParents[i].Weight - 1.0f / n) < 1e-6f) ++centreRecords;
    EXPECT_EQ(centreRecords, n);
  }
}

TEST(SubdivisionTest, ASharedEdgeIsSplitOnce) {
  PolyMesh m;
  Build(m, MakeSheet(2, 1));
  m.ComputeVertexNormals();
  const int32_t before = m.Vertices.GetAmount();
  SubdividePass(m);
  // 7 edges and 2 centres: 9 new points.
  EXPECT_EQ(m.Vertices.GetAmount(), before + 9);
  EXPECT_EQ(m.FaceRecords.GetAmount(), 8);
  EXPECT_EQ(m.CheckTopology(), 8);
  EXPECT_EQ(m.CountBorderEdges(), 12);
}

TEST(SideMaskTest, FlagsSidesBetweenSeamVertices) {
  PolyMesh m;
  Build(m, MakeCube());
  m.ComputeSideMasks();
  for (int f = 0; f < 6; ++f) EXPECT_EQ(m.FaceRecords[f].SideMask(), 15);
}

TEST(NormalsTest, SmoothingGroupsByAngle) {
  struct Case {
    float angle;
    int normals;
  };
  for (Case c : {Case{30, 24}, Case{180, 8}}) {
    PolyMesh m;
    Build(m, MakeCube());
    m.BuildSmoothGroups(c.angle);
    EXPECT_EQ(m.Normals.GetAmount(), c.normals) << c.angle;
    for (int f = 0; f < 6; ++f) EXPECT_EQ(Loop(m, f).size(), 5u);
    // Faces and PolyCorners are identical afterwards.
    for (int f = 0; f < 6; ++f) {
      std::vector<int32_t> poly;
      ForEachOfKey(m.PolyCorners, UniKey1(uint32_t(f)), [&](auto& el) {
        poly.push_back(el.value);
        return true;
      });
      EXPECT_EQ(poly, Loop(m, f));
    }
    for (int i = 0; i < m.Normals.GetAmount(); ++i) EXPECT_FALSE(std::isnan(m.Normals[i].x));
  }
}

TEST(NormalsTest, DegenerateCornersGiveNoNaN) {
  PolyMesh m;
  Build(m, MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {}, {{{0, 1, 2}}}));
  m.BuildSmoothGroups(30);
  m.ComputeVertexNormals();
  for (int i = 0; i < m.Normals.GetAmount(); ++i) EXPECT_FALSE(std::isnan(m.Normals[i].x));
}

TEST(SmoothingTest, BoxCornerStaysAndSheetBorderUsesTheCreaseRule) {
  PolyMesh cube;
  Build(cube, MakeCube());
  cube.BuildSmoothGroups(30);
  cube.ComputeVertexNormals();
  VertexKinds kinds;
  kinds.AddRepeat(0, cube.Vertices.GetAmount());
  for (int f = 0; f < 6; ++f) cube.SubdivideFace(f, false, kinds);
  const Vector3D corner = cube.Vertices[0].Pos;
  cube.SmoothSubdivided(kinds);
  EXPECT_NEAR(cube.Vertices[0].Pos.distance(corner), 0, 1e-6);

  PolyMesh sheet;
  Build(sheet, MakeSheet(2, 2));
  sheet.ComputeVertexNormals();
  VertexKinds k2;
  k2.AddRepeat(0, sheet.Vertices.GetAmount());
  for (int f = 0; f < 4; ++f) sheet.SubdivideFace(f, false, k2);
  sheet.SmoothSubdivided(k2);
  // Corner (0, 0): crease neighbours are the edge points at (0.5, 0) and (0, 0.5): (4 x 1 + 6 x 0) / 14.
  EXPECT_NEAR(sheet.Vertices[0].Pos.x, 4 * 0.5f / 14, 1e-5);
  EXPECT_NEAR(sheet.Vertices[0].Pos.y, 4 * 0.5f / 14, 1e-5);
}

// The smoothing's places and normals, byte for byte, on models that take every rule: hard edges (three
// normals along a side), borders, a triangle and a pentagon beside quads, a face that repeats a vertex in
// a row (a side from a vertex to itself), two passes (vertices of two levels). The digests were taken from
// a smoothing that sized its lists by corner count, not from the code under test: how the lists are sized
// must not change a bit of what it makes.
namespace {
uint64_t PlacesDigest(PolyMesh& m) {
  uint64_t h = 1469598103934665603ull;
  auto add = [&](const void* data, size_t bytes) {
    const auto* b = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  add(m.Vertices.Values, size_t(m.Vertices.GetAmount()) * sizeof(m.Vertices.Values[0]));
  add(m.Normals.Values, size_t(m.Normals.GetAmount()) * sizeof(m.Normals.Values[0]));
  return h;
}

comms::cMesh* MakeMixedFan() {
  // A quad, a triangle, a pentagon and a quad whose loop repeats vertex 8, round vertex 0, open on one side.
  std::vector<Vector3D> pos = {{0, 0, 0.3f}, {1, 0, 0},   {1, 1, 0.1f}, {0, 1, 0},   {-1, 1, 0.2f},
                               {-1, 0, 0},   {-1, -1, 0}, {0, -1, 0.4f}, {1, -1, 0}};
  std::vector<Poly> polys = {{{0, 1, 2, 3}, {}}, {{0, 3, 4}, {}}, {{0, 4, 5, 6, 7}, {}}, {{0, 7, 8, 8, 1}, {}}};
  return MakeMesh(pos, {}, polys);
}

// Four quads round vertex 4, the first repeating it: the only side that makes the middle a crease is the
// one from it to itself.
comms::cMesh* MakeSheetRepeatingTheMiddle() {
  std::vector<Vector3D> pos;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) pos.emplace_back(float(x), float(y), 0.1f * float((x * 5 + y * 3) % 4));
  std::vector<Poly> polys = {{{0, 1, 4, 4, 3}, {}}, {{1, 2, 5, 4}, {}}, {{3, 4, 7, 6}, {}}, {{4, 5, 8, 7}, {}}};
  return MakeMesh(pos, {}, polys);
}
}  // namespace

TEST(SmoothingTest, SmoothedPlacesAndNormalsKeepTheirBytes) {
  struct Case {
    const char* name;
    comms::cMesh* (*make)();
    float setting;  // subdivided: the smoothing groups' angle; relaxed: the tessellation's step; < 0: none
    uint64_t digest;
  };
  const Case cases[] = {
      {"HardEdgedCube", [] { return MakeCube(); }, 30, 0x081aece46011ca7aull},
      {"RoundCube", [] { return MakeCube(); }, -1, 0xf93db8b04e835f35ull},
      {"BumpySheet", [] { return MakeBumpySheet(3, 2, 1.5f, 1, 0.8f, 0.7f, 0.01f); }, -1, 0x7dbedca7470614c8ull},
      {"MixedFan", [] { return MakeMixedFan(); }, -1, 0x18c95cde054c7d4full},
      {"SheetRepeatingTheMiddle", [] { return MakeSheetRepeatingTheMiddle(); }, -1, 0x1fd2b4c9a3718109ull},
  };
  for (const Case& c : cases) {
    PolyMesh m;
    Build(m, c.make());
    if (c.setting >= 0) m.BuildSmoothGroups(c.setting);
    m.ComputeVertexNormals();
    for (int pass = 0; pass < 2; ++pass) SubdividePass(m, true);
    EXPECT_EQ(PlacesDigest(m), c.digest) << c.name;
  }
  // The relaxation along the normals, of a tessellated sheet and of the sheet repeating its middle as it is.
  const Case relaxed[] = {
      {"TessellatedSheet", [] { return MakeBumpySheet(3, 3, 1.5f, 1.5f, 0.8f, 0.7f, 0.01f); }, 0.3f,
       0x4f2b4afbb23d78ddull},
      {"SheetRepeatingTheMiddle", [] { return MakeSheetRepeatingTheMiddle(); }, -1, 0x9d12918475867a52ull},
  };
  for (const Case& c : relaxed) {
    PolyMesh m;
    Build(m, c.make());
    m.ComputeVertexNormals();
    if (c.setting > 0) m.BuildTopology(c.setting, true);
    m.SmoothTessellated();
    EXPECT_EQ(PlacesDigest(m), c.digest) << c.name;
  }
}

// The edge table moved from its packed form to the plain one at any point of a model's making (what the
// first vertex or face number past the packed limits does) makes the same model: the same places and
// normals, the same edges with their faces at the same slots, the same neighbours across each side.
TEST(PolyMeshTest, AnEdgeTableMovedToItsPlainFormMidWayMakesTheSameModel) {
  enum When { kNever, kAfterBuild, kBetweenPasses, kBeforeGrids };
  struct Made {
    uint64_t places;
    std::vector<std::tuple<uint32_t, uint32_t, int32_t, int32_t>> edges;
    std::vector<std::array<int32_t, 4>> neighbours;
    int32_t borders;
    bool packed;
  };
  auto make = [](comms::cMesh* mesh, When when) {
    auto m = std::make_unique<PolyMesh>();
    Build(*m, mesh);
    m->ComputeVertexNormals();
    if (when == kAfterBuild) m->EdgeFaces.Widen();
    for (int pass = 0; pass < 2; ++pass) {
      SubdividePass(*m, true);
      if (pass == 0 && when == kBetweenPasses) m->EdgeFaces.Widen();
    }
    if (when == kBeforeGrids) m->EdgeFaces.Widen();
    m->BuildTexelGrids(400, false);
    Made made{PlacesDigest(*m), {}, {}, m->CountBorderEdges(), m->EdgeFaces.IsPacked()};
    m->EdgeFaces.Visit([&](auto& table) {
      typename std::remove_reference_t<decltype(table)>::Cursor c;
      table.FindAll(c);
      for (int32_t i; (i = table.NextIndex(c)) >= 0;) {
        const UniKey2<> key = table.GetElement(i)->key;
        made.edges.emplace_back(key.k1, key.k2, int32_t(table.GetElement(i)->value), i);
      }
    });
    for (int32_t f = 0; f < m->FaceRecords.GetAmount(); ++f) {
      const FaceRecord& r = m->FaceRecords[f];
      made.neighbours.push_back({r.NbrU0, r.NbrU1, r.NbrV0, r.NbrV1});
    }
    return made;
  };
  for (auto mesh : {+[] { return MakeMixedFan(); }, +[] { return MakeBumpySheet(3, 2, 1.5f, 1, 0.8f, 0.7f, 0.01f); }}) {
    const Made packed = make(mesh(), kNever);
    EXPECT_TRUE(packed.packed);
    EXPECT_GT(packed.borders, 0);
    for (When when : {kAfterBuild, kBetweenPasses, kBeforeGrids}) {
      const Made moved = make(mesh(), when);
      EXPECT_FALSE(moved.packed) << when;
      EXPECT_EQ(moved.places, packed.places) << when;
      EXPECT_EQ(moved.edges, packed.edges) << when;
      EXPECT_EQ(moved.neighbours, packed.neighbours) << when;
      EXPECT_EQ(moved.borders, packed.borders) << when;
    }
  }
}

TEST(SmoothingTest, PreservedPositionsReturnAndEdgePointsFollowTheirParents) {
  PolyMesh m;
  Build(m, MakeSheet(1, 1));
  m.ComputeVertexNormals();
  DynArray<Vector3D, 15> saved;
  for (int i = 0; i < 4; ++i) saved.Add(m.Vertices[i].Pos + Vector3D(0, 0, float(i)));
  SubdividePass(m);
  ApplyPreservedPositions(m, saved);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(m.Vertices[i].Pos.distance(saved.Values[i]), 0, 1e-6);
  // The edge point between vertices 0 and 1 moves by the mean of their displacements (0 and 1).
  for (int i = 4; i < m.Vertices.GetAmount(); ++i) {
    const Vector3D& p = m.Vertices[i].Pos;
    if (std::fabs(p.x - 0.5f) < 1e-6f && std::fabs(p.y) < 1e-6f) {
      EXPECT_NEAR(p.z, 0.5f, 1e-5);
    }
  }
}

TEST(ImportTest, PassCounts) {
  struct Case {
    int quads;
    bool triangle;
    int limit;
    int passes;
  };
  const Case cases[] = {
      {1, false, 30000, 7}, {10000, false, 35000, 1}, {40000, false, 35000, 0}, {40000, true, 35000, 1}};
  for (const Case& c : cases) {
    PolyMesh m;
    for (int f = 0; f < c.quads; ++f) {
      const int n = c.triangle && f == 0 ? 3 : 4;
      for (int k = 0; k <= n; ++k) m.AddFaceCorner(f, 0);
    }
    EXPECT_EQ(ImportPassCount(m, c.limit), c.passes) << c.quads;
  }
}

TEST(ImportTest, UvPreselection) {
  PolyMesh inside, outside, overlapping;
  Build(inside, MakeSheet(2, 2));
  EXPECT_FALSE(IsUvLayoutUnusable(inside));
  Build(outside, MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 0}, {1.5f, 0}, {1, 1}}, {{{0, 1, 2}, {0, 1, 2}}}));
  EXPECT_TRUE(IsUvLayoutUnusable(outside));
  Build(overlapping, MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}},
                              {{0, 0}, {1, 0}, {1, 1}}, {{{0, 1, 2}, {0, 1, 2}}, {{3, 4, 5}, {0, 1, 2}}}));
  EXPECT_TRUE(IsUvLayoutUnusable(overlapping));
}

TEST(GridTest, GridSizes) {
  struct Case {
    float s, t;
    int w, h;
  };
  const Case cases[] = {{1, 1, 2, 2},          {5000, 4, 4999, 3}, {4, 5000, 3, 5000},
                        {3000, 300, 400, 40},  {2, 8001, 2, 8001}, {2, 20000, 2, 16000},
                        {2, 100000, 2, 50000}, {100000, 2, 49999, 2}, {0, 0, 2, 2}};
  for (const Case& c : cases) {
    int32_t w, h;
    GridSizeFor(c.s, c.t, 1.0f, w, h);
    EXPECT_EQ(w, c.w) << c.s << " x " << c.t;
    EXPECT_EQ(h, c.h) << c.s << " x " << c.t;
  }
  int32_t w, h;
  GridSizeFor(1, 1, 0.0005f, w, h);  // one quad spanning 0..1 at 4,000,000 samples
  EXPECT_EQ(w, 126);
  EXPECT_EQ(h, 126);
}

TEST(GridTest, BuildGivesNeighboursLayersAndMovesVerticesOntoTheSurface) {
  PolyMesh m;
  Build(m, MakeSheet(2, 1));
  m.ComputeVertexNormals();
  m.BuildTexelGrids(32, false);
  ASSERT_EQ(m.Layers.GetAmount(), 2);
  EXPECT_EQ(m.CurrentLayerID, 1);
  const FaceRecord& a = m.FaceRecords[0];
  // Each quad spans 0.5 x 1 in texture space of an area 1: spacing sqrt(1 / 32), a 2 x 5 grid.
  EXPECT_EQ(a.GridW, 2);
  EXPECT_EQ(a.GridH, 5);
  EXPECT_EQ(m.TotalSamples, 20);
  EXPECT_EQ(a.NbrU1, 1);
  EXPECT_EQ(a.NbrU0, -1);
  EXPECT_EQ(a.NbrV0, -1);
  EXPECT_EQ(m.FaceRecords[1].NbrU0, 0);
  // The base layer holds the sample positions; the sample normals follow the corner normals (the sheet's
  // corner order faces -z).
  EXPECT_NEAR(a.Samples[0].Pos.x, 0.25f, 1e-6);
  EXPECT_NEAR(a.Samples[5].Normal.z, -1.0f, 1e-5);
  EXPECT_NEAR(m.Normals[m.Corners[0].NIndex].z, -1.0f, 1e-5);
  EXPECT_EQ(BaseNormalAt(a, 5).z, a.Samples[5].Normal.z);
}

// The layers panel follows the painted model only: grids built for a model beside it (a copy, a model being
// read) do not make the panel select a layer, which would add that layer to the painted model.
TEST(GridTest, OnlyThePaintedModelsGridsSelectTheFirstLayer) {
  struct LayerChoiceHost : ModelHost {
    void SelectLayer(int32_t id) override { chosen.push_back(id); }
    std::vector<int32_t> chosen;
  } host;
  ModelHost* const old = SetModelHost(&host);
  PolyMesh beside;
  Build(beside, MakeSheet(2, 1));
  beside.ComputeVertexNormals();
  beside.BuildTexelGrids(32, false);
  EXPECT_TRUE(host.chosen.empty());
  EXPECT_EQ(beside.Layers.GetAmount(), 2);
  EXPECT_EQ(beside.CurrentLayerID, 1);

  PolyMesh& painted = GetPolyMesh();
  painted.Clear(true);
  Build(painted, MakeSheet(2, 1));
  painted.ComputeVertexNormals();
  painted.BuildTexelGrids(32, false);
  EXPECT_EQ(host.chosen, std::vector<int32_t>{0});
  painted.Clear(true);
  SetModelHost(old);
}

// Grids built again at another size: every face's layer records are made at the new size (the old ones held
// texels for the old grid, and the new samples were written past their end), and each texel of the base
// layer holds its sample's place. The sanitizer build reports the overrun of the old records.
TEST(GridTest, GridsBuiltAgainAtAnotherSizeRemakeTheLayerRecords) {
  PolyMesh m;
  Build(m, MakeSheet(2, 1));
  m.ComputeVertexNormals();
  m.BuildTexelGrids(32, false);
  const int32_t small = m.FaceRecords[0].GridW * m.FaceRecords[0].GridH;
  m.BuildTexelGrids(2048, false);
  ASSERT_GT(m.FaceRecords[0].GridW * m.FaceRecords[0].GridH, small);
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const FaceRecord& r = m.FaceRecords[f];
    if (!r.Samples) continue;
    const FaceLayerRef* base = m.GetFaceLayerData(f, 0, false);
    ASSERT_NE(base, nullptr) << f;
    for (int32_t i = 0; i < r.GridW * r.GridH; ++i) {
      ASSERT_EQ(DisplacementAt(r, *base, i).x, r.Samples[i].Pos.x) << f << " " << i;
      ASSERT_EQ(DisplacementAt(r, *base, i).y, r.Samples[i].Pos.y) << f << " " << i;
    }
  }
}

// The open's grids free the edge table's key index once the neighbours are found: the grids, samples and
// texels are those of a build that keeps it, the index is gone afterwards, and a later walk of an edge (which
// makes it again) gives the same faces in the same order.
TEST(GridTest, GridsThatFreeTheEdgeIndexMatchGridsThatKeepIt) {
  PolyMesh kept, freed;
  for (PolyMesh* m : {&kept, &freed}) {
    Build(*m, MakeSheet(6, 4));
    m->ComputeVertexNormals();
    (void)m->EdgeFaces.Count(UniKey2<>(0, 0));  // the index the refinement leaves
  }
  kept.BuildTexelGrids(400, false);
  freed.BuildTexelGrids(400, false, true);
  EXPECT_NE(kept.EdgeFaces.KeySlots(), 0u);
  EXPECT_EQ(freed.EdgeFaces.KeySlots(), 0u);
  ASSERT_EQ(freed.FaceRecords.GetAmount(), kept.FaceRecords.GetAmount());
  for (int32_t f = 0; f < kept.FaceRecords.GetAmount(); ++f) {
    const FaceRecord& a = kept.FaceRecords[f];
    const FaceRecord& b = freed.FaceRecords[f];
    EXPECT_EQ(std::make_tuple(b.NbrU0, b.NbrU1, b.NbrV0, b.NbrV1, b.GridW, b.GridH, b.SideMask()),
              std::make_tuple(a.NbrU0, a.NbrU1, a.NbrV0, a.NbrV1, a.GridW, a.GridH, a.SideMask()))
        << f;
    const int32_t n = a.GridW * a.GridH;
    ASSERT_EQ(std::memcmp(b.Samples, a.Samples, sizeof(SurfaceSample) * size_t(n)), 0) << f;
    ASSERT_EQ(std::memcmp(freed.GetFaceLayerData(f, 0, false)->Texels, kept.GetFaceLayerData(f, 0, false)->Texels,
                          sizeof(LayerTexel) * size_t(n)),
              0)
        << f;
  }
  for (int32_t f = 0; f < kept.FaceRecords.GetAmount(); ++f)
    for (int32_t k = 0; k + 1 < 5; ++k) {
      const CornerRecord& c0 = kept.Corners[*kept.Faces.Find(f, k)];
      const CornerRecord& c1 = kept.Corners[*kept.Faces.Find(f, k + 1)];
      const EdgeKey e = EdgeKey::Make(uint32_t(c0.PosIndex), uint32_t(c1.PosIndex));
      auto values = [&](PolyMesh& m) {
        return m.EdgeFaces.Visit([&](auto& table) {
          typename std::remove_reference_t<decltype(table)>::ValueSlot* found[3];
          const int32_t n = table.FindValues(UniKey2<>(e.a, e.b), found, 3);
          std::vector<int32_t> out;
          for (int32_t i = 0; i < n; ++i) out.push_back(*found[i]);
          return out;
        });
      };
      EXPECT_EQ(values(freed), values(kept)) << f << " " << k;
    }
  EXPECT_NE(freed.EdgeFaces.KeySlots(), 0u);
}

TEST(SamplingTest, CrossingsRescalingAndBorders) {
  PolyMesh m;
  Build(m, MakeSheet(2, 1));
  m.ComputeVertexNormals();
  m.BuildTexelGrids(32, false);
  SampleRef in = m.GetCellSamples(0, 1, 2);
  EXPECT_EQ(in.Face, 0);
  EXPECT_EQ(in.X, 1);
  EXPECT_EQ(in.W, 2);
  SampleRef across = m.GetCellSamples(0, 2, 2);  // one beyond x = W - 1: into face 1 at x = 0
  EXPECT_EQ(across.Face, 1);
  EXPECT_EQ(across.X, 0);
  EXPECT_EQ(across.Y, 2);
  SampleRef back = m.GetCellSamples(1, -1, 3);
  EXPECT_EQ(back.Face, 0);
  EXPECT_EQ(back.X, 1);
  EXPECT_EQ(back.Y, 3);
  SampleRef border = m.GetCellSamples(0, -2, 5);  // beyond a border: clamped into face 0
  EXPECT_EQ(border.Face, 0);
  EXPECT_EQ(border.X, 0);
  EXPECT_EQ(border.Y, 4);
  StrictSampling = true;
  EXPECT_EQ(m.GetCellSamples(0, -2, 1).Sample, nullptr);
  StrictSampling = false;
  int32_t c = 3;
  RescaleGridIndex(c, 7, 15);
  EXPECT_EQ(c, 7);
}

TEST(SamplingTest, FacesWithoutGridsGiveTheDefaultSample) {
  PolyMesh m;
  Build(m, MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {}, {{{0, 1, 2}}}));
  m.ComputeVertexNormals();
  m.BuildTexelGrids(100, false);
  EXPECT_EQ(m.FaceRecords[0].NbrU0, 0);  // a triangle is its own neighbour
  SampleRef r = m.GetCellSamples(0, 0, 0);
  ASSERT_EQ(r.Sample, &DefaultSample);
  EXPECT_EQ(r.Sample->Color, 0xFF808080u);
}

TEST(CellTest, KeysRoundDownAndOddIntegersGoOneLower) {
  EXPECT_EQ(RoundDownHalf(2.5f), 2);
  EXPECT_EQ(RoundDownHalf(3.0f), 2);
  EXPECT_EQ(RoundDownHalf(2.0f), 2);
  EXPECT_EQ(RoundDownHalf(-3.0f), -4);
  EXPECT_EQ(RoundDownHalf(1.0f * 255.0f), 254);  // an alpha of 1.0 gives the byte 254
}

TEST(CellTest, RebuildPicksAndMarksDirty) {
  PolyMesh m;
  Build(m, MakeSheet(2, 2));
  m.ComputeVertexNormals();
  m.CellSize = 0.5f;
  m.ViewScale = 1.0f;
  m.RebuildCells();
  int32_t face = -1;
  float fuv[2];
  Vector3D hit = m.PickRay(Vector3D(1.25f, 0.75f, 5), Vector3D(0, 0, -1), face, fuv);
  EXPECT_EQ(face, 1);
  EXPECT_NEAR(hit.x, 1.25f, 1e-5);
  EXPECT_NEAR(fuv[0], 0.25f, 1e-5);
  EXPECT_NEAR(fuv[1], 0.75f, 1e-5);
  int32_t none = -7;
  Vector3D miss = m.PickRay(Vector3D(9, 9, 5), Vector3D(0, 0, -1), none, nullptr);
  EXPECT_EQ(none, -7);
  EXPECT_EQ(miss.x, 9.0f);
  EXPECT_EQ(m.MarkAllFacesDirty(), 4);
  PolyMesh empty;
  EXPECT_EQ(empty.MarkAllFacesDirty(), 0);
  float u, v;
  EXPECT_EQ(IntersectRayTriangle(Vector3D(0, 0, 1), Vector3D(1, 0, 0), Vector3D(0, 0, 0), Vector3D(1, 0, 0),
                                 Vector3D(0, 1, 0), u, v),
            3.4028235e38f);
}

TEST(TessellationTest, SharedSidePointsAreMadeOnceAndFlatQuadsStayFlat) {
  PolyMesh m;
  Build(m, MakeSheet(2, 1));
  m.ComputeVertexNormals();
  m.ViewScale = 8;  // unit edges are 8 drawing units: 2 inner points per edge at step 4
  m.BuildTopology(4.0f, false);
  EXPECT_EQ(m.FaceRecords.GetAmount(), 18);
  EXPECT_EQ(m.Vertices.GetAmount(), 7 * 4);
  EXPECT_EQ(m.CornerParents.GetAmount(), 2 * 16 * 4);
  for (int f = 0; f < m.FaceRecords.GetAmount(); ++f) EXPECT_EQ(m.CountFaceEntries(f), 5);
  for (int i = 0; i < m.Normals.GetAmount(); ++i)
    if (m.Normals[i].norm() > 0) {
      EXPECT_NEAR(std::fabs(m.Normals[i].z), 1.0f, 1e-5);
    }
  for (int i = 0; i < m.Vertices.GetAmount(); ++i) EXPECT_NEAR(m.Vertices[i].Pos.z, 0.0f, 1e-6);
  EXPECT_EQ(m.CountBorderEdges(), 2 * 6 + 2 * 3);
}

TEST(TessellationTest, ShortStripsLeaveTheQuadUntouched) {
  PolyMesh m;
  Build(m, MakeSheet(1, 1));
  m.ComputeVertexNormals();
  m.ViewScale = 1;
  m.BuildTopology(4.0f, true);
  EXPECT_EQ(m.FaceRecords.GetAmount(), 1);
  EXPECT_EQ(m.CornerParents.GetAmount(), 0);
}

TEST(OverlayTest, SidesAreDrawnOnceInIncreasingCornerOrder) {
  PolyMesh m;
  Build(m, MakeSheet(2, 1));
  DynArray<int32_t, 15> pairs;
  m.CollectOverlayEdges(pairs);
  std::set<std::pair<int, int>> sides;
  for (int i = 0; i < pairs.GetAmount(); i += 2) {
    EXPECT_LT(pairs.Values[i], pairs.Values[i + 1]);
    EXPECT_TRUE(sides.insert({pairs.Values[i], pairs.Values[i + 1]}).second);
  }
  // Face 0 has corners 0, 1, 2, 3: lines c0-c1, c1-c2, c2-c3, not c3-c0.
  EXPECT_TRUE(sides.count({0, 1}) && sides.count({1, 2}) && sides.count({2, 3}));
  EXPECT_FALSE(sides.count({0, 3}));
}

namespace {
// A camera whose pick ray goes straight down -z through (x / 100, y / 100).
class DownCamera : public FakeCamera {
 public:
  Line3D GetPickRay(float x, float y) const override {
    asked = {x, y};
    return Line3D(Vector3D(x / 100, y / 100, 5), Vector3D(0, 0, -1));
  }
  mutable std::pair<float, float> asked{-1, -1};
};
struct CursorHost : ModelHost {
  bool GetCursorClientPos(int32_t& x, int32_t& y) override {
    x = 125;
    y = 75;
    return true;
  }
};
}  // namespace

TEST(CellTest, CursorRayTakesTheNearestVisibleFaceInFront) {
  CursorHost host;
  ModelHost* old = SetModelHost(&host);
  DownCamera camera;
  ICamera* previous = SetCurrentCamera(&camera);
  PolyMesh m;
  Build(m, MakeSheet(2, 2));
  m.CellSize = 0.5f;
  m.RebuildCells();
  CursorState state;
  m.UpdateCursorHit(state);
  EXPECT_EQ(camera.asked, std::make_pair(125.0f, 75.0f));  // no jitter: the cursor pixel itself
  EXPECT_TRUE(state.Hit);
  EXPECT_EQ(state.Face, 1);
  EXPECT_NEAR(state.Point.x, 1.25f, 1e-5);
  m.FaceRecords[1].SetVisible(false);  // hidden faces are passed over
  m.UpdateCursorHit(state);
  EXPECT_FALSE(state.Hit);
  EXPECT_EQ(state.Face, 1);  // kept from the last hit
  SetCurrentCamera(previous);
  SetModelHost(old);
}

TEST(SamplingTest, DiscAveragesCountTheirSamples) {
  PolyMesh m;
  Build(m, MakeSheet(1, 1));
  m.ComputeVertexNormals();
  m.BuildTexelGrids(400, false);  // one grid of about 20 x 20
  const int W = m.FaceRecords[0].GridW;
  ASSERT_GE(W, 19);
  float weight = 0;
  Vector3D none = m.SampleSurface(0, 10, 10, 0, nullptr, nullptr, weight);
  EXPECT_EQ(none.norm(), 0.0f);  // radius 0 finds no sample
  // Radius 1: the centre and its four neighbours; the mean displacement minus the base layer at the centre.
  m.CurrentLayerID = 0;
  Vector3D mean = m.SampleSurface(0, 10, 10, 1, nullptr, nullptr, weight);
  EXPECT_NEAR(mean.x, m.FaceRecords[0].Samples[10 * W + 10].Pos.x, 1e-5);
  Vector3D p, n;
  m.AverageSamples(0, 10, 10, 2, p, n);  // 21 samples, symmetric around the centre
  EXPECT_NEAR(p.x, m.FaceRecords[0].Samples[10 * W + 10].Pos.x, 1e-5);
  EXPECT_NEAR(std::fabs(n.z), 1.0f, 1e-5);
}

// A face without a base-layer record gets one while it is sampled, which moves the face's other records
// (here to a larger list): the current layer's record is still the one read.
TEST(SamplingTest, AFaceWithoutABaseRecordSamplesItsCurrentLayer) {
  PolyMesh m;
  Build(m, MakeSheet(1, 1));
  m.ComputeVertexNormals();
  m.BuildTexelGrids(400, false);
  const FaceRecord& f = m.FaceRecords[0];
  ASSERT_TRUE(m.RemoveFaceLayerRecord(0, 0));
  const int32_t under = m.NewLayer(false), top = m.NewLayer(true);
  ASSERT_TRUE(m.GetFaceLayerData(0, under, true));
  FaceLayerRef* layer = m.GetFaceLayerData(0, top, true);
  ASSERT_TRUE(layer);
  for (int32_t i = 0; i < f.GridW * f.GridH; ++i) {
    layer->Texels[i].Color = 0xFF336699u;
    layer->Texels[i].Weight = 1;
  }
  float weight = 0;
  Vector4D color;
  m.SampleSurface(0, 10, 10, 1, nullptr, &color, weight);
  const Vector4D want = ColorToVector4D(0xFF336699u);
  EXPECT_NEAR(color.x, want.x, 1e-5);
  EXPECT_NEAR(color.y, want.y, 1e-5);
  EXPECT_NEAR(color.z, want.z, 1e-5);
  EXPECT_NEAR(color.w, want.w, 1e-5);
  EXPECT_TRUE(m.GetFaceLayerData(0, 0, false));
}

TEST(SamplingTest, ACornerIsResolvedInTwoCrossings) {
  PolyMesh m;
  Build(m, MakeSheet(2, 2));
  m.ComputeVertexNormals();
  m.BuildTexelGrids(64, false);  // four 4 x 4 grids
  // Face 3 is the upper right quad; one sample beyond its lower-left corner lies in face 0.
  SampleRef r = m.GetCellSamples(3, -1, -1);
  EXPECT_EQ(r.Face, 0);
  EXPECT_EQ(r.X, 3);
  EXPECT_EQ(r.Y, 3);
}

TEST(SideMaskTest, OnlySidesBetweenSeamVerticesAreFlagged) {
  PolyMesh m;
  // A quad whose third vertex (entry 2) has one corner record, the others two (a second face's corners).
  Build(m, MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}},
                    {{{0, 1, 2, 3}, {0, 1, 2, 3}}, {{0, 3, 1}, {4, 4, 4}}}));
  m.ComputeSideMasks();
  EXPECT_EQ(m.FaceRecords[0].SideMask(), 0x9);  // sides 0 (c0-c1) and 3 (c3-c0)
}

TEST(PolyMeshTest, SymmetryTablesAreFilledOnFirstUse) {
  PolyMesh m;
  Build(m, MakeSheet(2, 1));
  EXPECT_EQ(m.GetSymmetryPartner(0), -1);
  EXPECT_EQ(m.SymmPartner.GetAmount(), 0);  // no parentage yet: nothing to match
  m.ComputeVertexNormals();
  SubdividePass(m);
  EXPECT_EQ(m.GetSymmetryPartner(3), -1);  // the default matcher pairs nothing
  EXPECT_EQ(m.SymmPartner.GetAmount(), m.FaceRecords.GetAmount());
  EXPECT_EQ(m.GetSymmetryPartnerInv(3), -1);
}

// The one-walk corner lists give every face exactly what a walk of its key gives, also where faces share a
// chain (keys a bucket count apart), entries interleave, one was removed and re-added, and a key lies past
// the faces asked for; the edges added from them match the edges added by walking.
TEST(PolyMeshTest, GatheredFaceCornersMatchTheWalkOfEachFace) {
  constexpr uint32_t kStride = decltype(PolyMesh::Faces)::kBuckets;
  PolyMesh m;
  for (int i = 0; i < 8; ++i) m.AddVertex(Vector3D(float(i), float(i % 3), 0));
  for (int i = 0; i < 8; ++i) {
    CornerRecord c;
    c.PosIndex = (i * 5) % 8;
    m.AddCorner(c);
  }
  const uint32_t keys[] = {0, kStride, 2 * kStride, 1, kStride + 1};
  for (int round = 0; round < 5; ++round)
    for (int k = 0; k < 5; ++k) m.Faces.Add(UniKey1(keys[k]), (round * 3 + k) % 8);
  m.Faces.Remove(UniKey1(kStride), 1);
  m.Faces.Add(UniKey1(kStride), 7);
  m.Faces.Add(UniKey1(3 * kStride), 2);  // past the faces asked for

  const int32_t faces = int32_t(3 * kStride);
  PolyMesh::FaceCornerLists lists;
  m.GatherFaceCorners(lists, faces);
  ASSERT_EQ(int32_t(lists.Start.size()), faces + 1);
  EXPECT_EQ(lists.List.size(), 25u);
  PolyMesh walked;
  for (int i = 0; i < 8; ++i) walked.AddVertex(m.Vertices[i].Pos);
  for (int i = 0; i < 8; ++i) walked.AddCorner(m.Corners[i]);
  for (uint32_t f : {0u, 1u, 2u, kStride, kStride + 1, 2 * kStride}) {
    std::vector<int32_t> expected;
    ForEachOfKey(m.Faces, UniKey1(f), [&](auto& el) {
      expected.push_back(el.value);
      return true;
    });
    EXPECT_EQ(std::vector<int32_t>(lists.Of(int32_t(f)), lists.Of(int32_t(f)) + lists.Count(int32_t(f))), expected)
        << f;
    DynArray<int32_t, 15> a, b;
    EXPECT_EQ(lists.Get(int32_t(f), a), m.GetFaceCorners(int32_t(f), b)) << f;
    EXPECT_EQ(std::vector<int32_t>(a.Values, a.Values + a.GetAmount()),
              std::vector<int32_t>(b.Values, b.Values + b.GetAmount()))
        << f;
    m.AddFaceEdges(int32_t(f));
    for (int32_t c : expected) walked.Faces.Add(UniKey1(f), c);
  }
  // Same edge table, entry for entry, from the lists.
  for (uint32_t f : {0u, 1u, 2u, kStride, kStride + 1, 2 * kStride})
    walked.AddFaceEdges(int32_t(f), lists.Of(int32_t(f)), lists.Count(int32_t(f)));
  auto dump = [](auto& hash) {
    std::vector<std::tuple<uint32_t, uint32_t, int32_t>> out;
    typename std::remove_reference_t<decltype(hash)>::Cursor c;
    hash.FindAll(c);
    for (int32_t i; (i = hash.NextIndex(c)) >= 0;) {
      auto* el = hash.GetElement(i);
      const UniKey2<> key = el->key;
      out.emplace_back(key.k1, key.k2, int32_t(el->value));
    }
    return out;
  };
  EXPECT_EQ(walked.EdgeFaces.Visit(dump), m.EdgeFaces.Visit(dump));
}

// The cell rebuild's vertex-cell tables hold what adding each face's (vertex, cell) pairs uniquely, face by
// face, gives, and its cell and render-cell tables each face in face order: same entries, same order for
// every key.
TEST(CellsTest, VertexCellTablesMatchUniqueAddsInFaceOrder) {
  PolyMesh m;
  Build(m, MakeSheet(6, 5));
  m.ComputeVertexNormals();
  SubdividePass(m);
  m.CellSize = m.Bounds.GetDiagonal() / 7;
  m.ViewScale = 1;
  m.RebuildCells();
  UniHash<UniKey1, CellKeyT, 47993> vertexCells;
  UniHash<CellKeyT, int32_t, 47993> cellVertices, cellFaces, renderCellFaces;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const CellKeyT k = m.ListedCellKey(f);
    cellFaces.Add(k, f);
    renderCellFaces.Add(RenderCellKeyOf(k), f);
    ForEachOfKey(m.Faces, UniKey1(uint32_t(f)), [&](auto& el) {
      const uint32_t v = uint32_t(m.Corners[el.value].PosIndex);
      vertexCells.AddUnique(UniKey1(v), k);
      cellVertices.AddUnique(k, int32_t(v));
      return true;
    });
  }
  // Each key's values in walk order, every key of the reference, and no entry beyond them.
  auto same = [](auto& made, auto& expected) {
    using Key = typename std::remove_reference_t<decltype(expected)>::KeyType;
    using Value = typename std::remove_reference_t<decltype(expected)>::ValueType;
    std::vector<Key> keys;
    typename std::remove_reference_t<decltype(expected)>::Cursor c;
    expected.FindAll(c);
    for (int32_t i; (i = expected.NextIndex(c)) >= 0;) {
      const Key& k = expected.GetElement(i)->key;
      if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
    }
    int64_t total = 0;
    made.ForEachEntry([&](const auto&, const auto&) { ++total; });
    int64_t walked = 0;
    for (const Key& k : keys) {
      std::vector<Value> a, b;
      ForEachOfKey(made, k, [&](auto& el) {
        a.push_back(el.value);
        return true;
      });
      ForEachOfKey(expected, k, [&](auto& el) {
        b.push_back(el.value);
        return true;
      });
      if (a != b) return false;
      walked += int64_t(a.size());
    }
    return walked == total && total > 0;
  };
  EXPECT_TRUE(same(m.VertexCells, vertexCells));
  EXPECT_TRUE(same(m.CellVertices, cellVertices));
  EXPECT_TRUE(same(m.CellFaces, cellFaces));
  EXPECT_TRUE(same(m.RenderCellFaces, renderCellFaces));
}

// Faces a subdivision makes after the cells exist join their parent's cell and render cell: each key walks
// the faces it had, then the new ones in the order they were made.
TEST(CellsTest, SubdividedFacesJoinTheirParentsCellsAfterTheOldOnes) {
  PolyMesh m;
  Build(m, MakeSheet(6, 5));
  m.ComputeVertexNormals();
  m.CellSize = m.Bounds.GetDiagonal() / 5;
  m.ViewScale = 1;
  m.RebuildCells();
  const int32_t before = m.FaceRecords.GetAmount();
  auto keyOf = [&](int32_t f, bool render) {
    const CellKeyT k = m.ListedCellKey(f);
    return render ? RenderCellKeyOf(k) : k;
  };
  auto walk = [&](auto& table, const CellKeyT& k) {
    std::vector<int32_t> faces;
    ForEachOfKey(table, k, [&](auto& el) {
      faces.push_back(el.value);
      return true;
    });
    return faces;
  };
  auto walkOf = [&](int r, const CellKeyT& k) { return r ? walk(m.RenderCellFaces, k) : walk(m.CellFaces, k); };
  std::vector<std::vector<int32_t>> old[2];
  for (int r = 0; r < 2; ++r)
    for (int32_t f = 0; f < before; ++f) old[r].push_back(walkOf(r, keyOf(f, r)));
  SubdividePass(m);
  ASSERT_GT(m.FaceRecords.GetAmount(), before);
  for (int r = 0; r < 2; ++r) {
    SCOPED_TRACE(r ? "render cells" : "cells");
    for (int32_t f = 0; f < before; ++f) {
      const CellKeyT k = keyOf(f, r);
      std::vector<int32_t> expected = old[size_t(r)][size_t(f)];
      for (int32_t g = before; g < m.FaceRecords.GetAmount(); ++g)
        if (keyOf(g, r) == k) expected.push_back(g);
      EXPECT_EQ(walkOf(r, k), expected) << f;
    }
  }
}

// A face reads the key of the cell the last build listed it under, whatever builds came before: after
// builds at several cell sizes (keys below zero among them, where the render cell's division rounds toward
// zero) every face is in its key's cell list and render cell list; and so after the content moved to
// another model.
TEST(CellsTest, FacesReadTheCellKeysTheLastBuildListedThemUnder) {
  PolyMesh m;
  Build(m, MakeSheet(6, 5));
  for (int32_t i = 0; i < m.Vertices.GetAmount(); ++i) m.Vertices[i].Pos -= Vector3D(4.3f, 3.1f, 0);
  m.ComputeVertexNormals();
  m.ViewScale = 1;
  const float diagonal = m.Bounds.GetDiagonal();
  auto lists = [](auto& table, const CellKeyT& k, int32_t f) {
    bool found = false;
    ForEachOfKey(table, k, [&](auto& el) {
      found = el.value == f;
      return !found;
    });
    return found;
  };
  auto check = [&](PolyMesh& p) {
    bool belowZero = false;
    for (int32_t f = 0; f < p.FaceRecords.GetAmount(); ++f) {
      const CellKeyT k = p.ListedCellKey(f);
      belowZero = belowZero || int32_t(k.k1) < -8;
      EXPECT_TRUE(lists(p.CellFaces, k, f)) << f;
      EXPECT_TRUE(lists(p.RenderCellFaces, RenderCellKeyOf(k), f)) << f;
    }
    return belowZero;
  };
  bool belowZero = false;
  for (const float cells : {5.0f, 40.0f, 13.0f}) {
    SCOPED_TRACE(cells);
    m.CellSize = diagonal / cells;
    m.RebuildCells();
    belowZero = check(m) || belowZero;
  }
  EXPECT_TRUE(belowZero);  // the fixture reaches keys whose render cell rounds toward zero
  PolyMesh other;
  other.SwapContent(m);
  check(other);
}
