// Picks along a ray through the cell index find what a walk of every cell finds: the same face, the same
// hit point and face coordinates to the bit, ties (rays through shared edges and vertices) included, also
// after cells' boxes grew and when the index is made again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "math/Intersection.h"
#include "math/Line3D.h"
#include "model/CellPickIndex.h"
#include "model/ModelFixtures.h"

namespace {

struct PickResult {
  int32_t Face = -7;
  Vector3D Hit;
  float Uv[2] = {-1, -1};
};

bool SameBits(const PickResult& a, const PickResult& b) {
  return a.Face == b.Face && std::memcmp(&a.Hit, &b.Hit, sizeof a.Hit) == 0 && std::memcmp(a.Uv, b.Uv, sizeof a.Uv) == 0;
}

// The pick as a walk of every cell of the table: each box the ray meets, each face of the cell, each
// triangle of the face's fan from its first corner; the nearest |t| wins, the first one met on a tie.
PickResult WalkEveryCell(PolyMesh& m, const Vector3D& O, const Vector3D& D) {
  PickResult out;
  float best = 1e11f;
  Vector3D hit = O;
  const Line3D ray(O, D);
  decltype(m.CellBoxes)::Cursor c;
  m.CellBoxes.FindAll(c);
  for (int32_t i; (i = m.CellBoxes.NextIndex(c)) >= 0;) {
    auto* el = m.CellBoxes.GetElement(i);
    Vector3D entry;
    if (!AABBRayX(el->value.Box, ray, entry)) continue;
    ForEachOfKey(m.CellFaces, el->key, [&](auto& fe) {
      const int32_t f = fe.value;
      std::vector<int32_t> fan;
      ForEachOfKey(m.Faces, UniKey1(uint32_t(f)), [&](auto& ce) {
        if (fan.empty() || ce.value != fan[0]) fan.push_back(ce.value);
        return true;
      });
      for (size_t k = 2; k < fan.size(); ++k) {
        const Vector3D p0 = m.Vertices[m.Corners[fan[0]].PosIndex].Pos * m.ViewScale;
        const Vector3D p1 = m.Vertices[m.Corners[fan[k - 1]].PosIndex].Pos * m.ViewScale;
        const Vector3D p2 = m.Vertices[m.Corners[fan[k]].PosIndex].Pos * m.ViewScale;
        float u = 0, v = 0;
        const float t = IntersectRayTriangle(O, D, p0, p1, p2, u, v);
        if (std::fabs(t) < best) {
          best = std::fabs(t);
          hit = p0 + (p1 - p0) * u + (p2 - p0) * v;
          out.Face = f;
          const Vector3D fc = k == 2 ? Vector3D(u + v, v, 0) : Vector3D(u, u + v, 0);
          out.Uv[0] = fc.x;
          out.Uv[1] = fc.y;
        }
      }
      return true;
    });
  }
  out.Hit = best < 1e11f ? hit : O;
  if (!(best < 1e11f)) out.Face = -7, out.Uv[0] = out.Uv[1] = -1;
  return out;
}

PickResult Picked(PolyMesh& m, const Vector3D& O, const Vector3D& D) {
  PickResult out;
  out.Hit = m.PickRay(O, D, out.Face, out.Uv);
  return out;
}

class CellPickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 10 x 8 sheet folded up along its middle, with a bump and a ripple, refined once: faces tilted every
    // way, cells of one model unit.
    comms::cMesh* mesh = model_test::MakeSheet(10, 8);
    for (int32_t i = 0; i < mesh->Positions.Count(); ++i) {
      comms::cVec3& p = mesh->Positions[i];
      const float dx = p.x - 3.0f, dy = p.y - 4.0f;
      p.z = 1.5f / (1.0f + dx * dx + dy * dy) + 0.07f * float((i * 7) % 5) + (p.x > 5 ? (p.x - 5) * 1.2f : 0.0f);
    }
    model_test::Build(m, mesh, "sheet");
    model_test::SubdividePass(m);
    m.ViewScale = 100.0f;
    m.RebuildCells();
  }
  void TearDown() override { m.Clear(true); }

  // Every ray of the list picks as the walk of every cell does.
  void ExpectSamePicks(const std::vector<Line3D>& rays) {
    int32_t hits = 0;
    for (size_t i = 0; i < rays.size(); ++i) {
      const PickResult want = WalkEveryCell(m, rays[i].o, rays[i].dir);
      const PickResult got = Picked(m, rays[i].o, rays[i].dir);
      ASSERT_TRUE(SameBits(want, got)) << "ray " << i << ": face " << got.Face << ", the walk " << want.Face;
      hits += want.Face >= 0 ? 1 : 0;
    }
    EXPECT_GT(hits, int32_t(rays.size()) / 4) << "the rays should mostly meet the sheet";
  }

  // Rays from random points around the sheet in random directions, and rays straight down and up through
  // the corners of the faces (where two to four faces tie).
  std::vector<Line3D> Rays(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> x(-200, 1200), y(-200, 1000), z(-300, 900), dir(-1, 1);
    std::vector<Line3D> rays;
    for (int i = 0; i < 600; ++i) {
      Vector3D d(dir(rng), dir(rng), dir(rng));
      if (i % 3 == 0) d = Vector3D(dir(rng) * 0.2f, dir(rng) * 0.2f, -1);
      if (i % 7 == 0) d = Vector3D(0, 0, -1);
      rays.emplace_back(Vector3D(x(rng), y(rng), z(rng)), d);
    }
    for (int32_t v = 0; v < m.Vertices.GetAmount(); v += 3) {
      const Vector3D p = m.Vertices[v].Pos * m.ViewScale;
      rays.emplace_back(p + Vector3D(0, 0, 500), Vector3D(0, 0, -1));
      rays.emplace_back(p - Vector3D(0, 0, 500), Vector3D(0, 0, 1));
      rays.emplace_back(p + Vector3D(0.5f, -0.25f, 3), Vector3D(-0.5f, 0.25f, -3));
    }
    return rays;
  }

  // Moves the vertices of every cell whose key has an even x up by `lift`, and refreshes the boxes of the
  // cells as the cursor's pick does (vertices +- 10, the index told of each new box).
  void LiftAndRefresh(float lift) {
    for (int32_t v = 0; v < m.Vertices.GetAmount(); ++v)
      if (int32_t(std::floor(m.Vertices[v].Pos.x)) % 2 == 0) m.Vertices[v].Pos.z += lift;
    decltype(m.CellBoxes)::Cursor c;
    m.CellBoxes.FindAll(c);
    for (int32_t i; (i = m.CellBoxes.NextIndex(c)) >= 0;) {
      auto* el = m.CellBoxes.GetElement(i);
      CellBox& box = el->value;
      box.Box = AABoundBox(Vector3D(1e11f, 1e11f, 1e11f), Vector3D(-1e11f, -1e11f, -1e11f));
      ForEachOfKey(m.CellVertices, el->key, [&](auto& ve) {
        box.Box.Extend(m.Vertices[ve.value].Pos * m.ViewScale);
        return true;
      });
      box.Box.minv -= Vector3D(10, 10, 10);
      box.Box.maxv += Vector3D(10, 10, 10);
      m.PickIndex->BoxChanged(i, box.Box);
    }
  }

  PolyMesh m;
};

}  // namespace

TEST_F(CellPickTest, PicksAsTheWalkOfEveryCell) { ExpectSamePicks(Rays(1)); }

TEST_F(CellPickTest, PicksAsTheWalkAfterBoxesGrewAndAfterTheIndexIsMadeAgain) {
  ExpectSamePicks(Rays(2));  // the index is made and its fans kept
  LiftAndRefresh(0.6f);      // boxes grow out of the cells they were filed under
  ExpectSamePicks(Rays(3));
  LiftAndRefresh(-2.5f);     // and below the grid
  ExpectSamePicks(Rays(4));
  m.RebuildCells();
  ExpectSamePicks(Rays(5));
}

TEST_F(CellPickTest, RaysTheGridCannotTakeAreWalked) {
  const float nan = std::nanf("");
  const std::vector<Line3D> odd = {
      Line3D(Vector3D(300, 300, 500), Vector3D(0, 0, 0)),    // no direction: only a box holding the origin
      Line3D(Vector3D(300, 300, 30), Vector3D(0, 0, 0)),
      Line3D(Vector3D(nan, 300, 500), Vector3D(0, 0, -1)),
      Line3D(Vector3D(300, 300, 500), Vector3D(0, nan, -1)),
      Line3D(Vector3D(300, 300, 500), Vector3D(0, 0, -1e-30f)),
      Line3D(Vector3D(300, 300, 1e30f), Vector3D(0, 0, -1)),
  };
  for (size_t i = 0; i < odd.size(); ++i) {
    const PickResult want = WalkEveryCell(m, odd[i].o, odd[i].dir);
    EXPECT_TRUE(SameBits(want, Picked(m, odd[i].o, odd[i].dir))) << "ray " << i;
  }
}

TEST_F(CellPickTest, AChangedSheetIsPickedAsItIsNow) {
  ExpectSamePicks(Rays(6));
  // A second pass of refinement changes every face: the fans of the first are not used.
  model_test::SubdividePass(m);
  m.RebuildCells();
  ExpectSamePicks(Rays(7));
}

// ---- the pick near a point (a mirror copy's pick) ----

namespace {
// PickRayNear either declines or answers exactly what the whole line's pick answers.
void ExpectNearPickAgrees(PolyMesh& m, const Vector3D& o, const Vector3D& d, float reach, bool mustAnswer,
                          const char* what) {
  const PickResult want = Picked(m, o, d);
  PickResult got;
  const bool answered = PickRayNear(m, o, d, reach, got.Hit, got.Face);
  if (mustAnswer) {
    EXPECT_TRUE(answered) << what;
  }
  if (!answered) return;
  EXPECT_EQ(got.Face, want.Face) << what;
  EXPECT_EQ(std::memcmp(&got.Hit, &want.Hit, sizeof got.Hit), 0) << what;
}
}  // namespace

TEST_F(CellPickTest, ANearPickAnswersAsTheWholeLineOrDeclines) {
  // Points of the surface (world units) and the line through them along a direction; the sheet's fold is
  // at x = 500, its bump near (300, 400).
  auto surface = [&](float x, float y) {
    int32_t face = -1;
    return m.PickRay(Vector3D(x, y, 2000), Vector3D(0, 0, -1), face, nullptr);
  };
  struct Case {
    const char* name;
    Vector3D origin, direction;
    float reach;
    bool mustAnswer;
  };
  const Vector3D up(0, 0, 1), tilted(0.3f, -0.2f, 1);
  const std::vector<Case> cases = {
      {"on the surface, along the normal", surface(220, 330), up, 20, true},
      {"on the bump, tilted", surface(300, 400), tilted, 20, true},
      {"just off the fold's plane", surface(499.5f, 300), up, 20, true},
      {"on the fold", surface(500, 300), tilted, 20, true},
      {"on a shared vertex (ties)", m.Vertices[37].Pos * m.ViewScale, up, 20, true},
      {"above the surface, beyond the first reach", surface(150, 150) + Vector3D(0, 0, 90), up * -1.0f, 20, true},
      {"far above: past every reach", surface(150, 150) + Vector3D(0, 0, 5000), up, 20, false},
      {"off the model beside it", Vector3D(-400, 300, 50), up, 20, false},
      {"off the model, pointing back along the sheet", Vector3D(-400, 300, 100), Vector3D(1, 0, 0), 20, false},
      {"no reach", surface(620, 610), up, 0, false},
      {"a reach of not a number", surface(620, 610), up, std::nanf(""), false},
      {"a reach over the model", surface(620, 610), tilted, 1e6f, true},
      {"no direction", surface(620, 610), Vector3D(0, 0, 0), 20, false},
  };
  for (const Case& c : cases) ExpectNearPickAgrees(m, c.origin, c.direction, c.reach, c.mustAnswer, c.name);

  // Mirror images of surface points about x = 450 (the sheet is not symmetric about it) along the mirrored
  // tilt, and random lines near the surface.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> x(-50, 1050), y(-50, 850), off(-60, 60), dir(-1, 1);
  for (int i = 0; i < 400; ++i) {
    const Vector3D p = surface(x(rng), y(rng));
    const Vector3D mirrored(900.0f - p.x, p.y, p.z);
    ExpectNearPickAgrees(m, mirrored, Vector3D(-tilted.x, tilted.y, tilted.z), 20, false, "mirror image");
    const Vector3D d(dir(rng), dir(rng), dir(rng));
    ExpectNearPickAgrees(m, p + Vector3D(off(rng), off(rng), off(rng)), d, 15, false, "random line");
  }
}

// Boxes a held stroke left out of date (marked, not refreshed): the vertices moved out of them, and every
// cell the ray meets is tested as the whole line's pick tests it.
TEST_F(CellPickTest, ANearPickTestsOutOfDateBoxesAsTheWholeLine) {
  ExpectSamePicks(Rays(8));  // the index made with the boxes as they are
  // Crumpled: the vertices of some columns rise by different heights, so a line meets the surface several
  // times close together, the nearest hit often on a face outside its cell's box.
  for (int32_t v = 0; v < m.Vertices.GetAmount(); ++v)
    if (int32_t(std::floor(m.Vertices[v].Pos.x * 2.0f)) % 3 == 0) {
      m.Vertices[v].Pos.z += 0.9f * float((v * 7) % 5) / 4.0f;
      m.InvalidateElementCells(uint32_t(v));
    }
  std::mt19937 rng(12);
  std::uniform_real_distribution<float> x(-50, 1050), y(-50, 850), z(-100, 400), dir(-1.5f, 1.5f), reach(2, 60);
  int32_t answered = 0;
  for (int i = 0; i < 2000; ++i) {
    const Vector3D o(x(rng), y(rng), z(rng));
    const Vector3D d(dir(rng), dir(rng), i % 2 ? 1.0f : -1.0f);
    const PickResult want = Picked(m, o, d);
    PickResult got;
    if (!PickRayNear(m, o, d, reach(rng), got.Hit, got.Face)) continue;
    ++answered;
    ASSERT_EQ(got.Face, want.Face) << "line " << i;
    ASSERT_EQ(std::memcmp(&got.Hit, &want.Hit, sizeof got.Hit), 0) << "line " << i;
  }
  EXPECT_GT(answered, 100) << "lines near the surface should be answered";

  // Every box out of date: no cell is left out, so the near pick answers at once, a miss as the whole
  // line's pick answers it (the origin, the face untouched).
  for (int32_t v = 0; v < m.Vertices.GetAmount(); ++v) m.InvalidateElementCells(uint32_t(v));
  struct Line {
    Vector3D o, d;
  };
  const Line lines[] = {{Vector3D(300, 400, 5000), Vector3D(0, 0, -1)},       // far above, down onto the bump
                        {Vector3D(-900, 300, 50), Vector3D(0, 0, 1)},         // beside the sheet: a miss
                        {Vector3D(-900, 300, 50), Vector3D(1, 0, 0.02f)}};    // along it from outside
  for (const Line& l : lines) {
    const PickResult want = Picked(m, l.o, l.d);
    PickResult got;
    ASSERT_TRUE(PickRayNear(m, l.o, l.d, 5, got.Hit, got.Face));
    EXPECT_EQ(got.Face, want.Face);
    EXPECT_EQ(std::memcmp(&got.Hit, &want.Hit, sizeof got.Hit), 0);
  }
}

// The triangle test takes hits a little outside a triangle (0.001 of its sides), so beside the fold between
// two large faces a line can meet the one it is not over first; a near pick that leaves out triangles away
// from the line must still test that one. Two quads of 20,000 drawing units in one cell, the right one
// rising at 45 degrees from the shared edge (x = 20,000); lines up from below, 9 units either side of it.
TEST_F(CellPickTest, ANearPickFindsHitsJustOutsideLargeTriangles) {
  m.Clear(true);
  comms::cMesh* mesh = model_test::MakeSheet(2, 1);
  for (int32_t i = 0; i < mesh->Positions.Count(); ++i) mesh->Positions[i].z = mesh->Positions[i].x > 1.5f ? 1.0f : 0.0f;
  model_test::Build(m, mesh, "fold");
  m.ViewScale = 20000.0f;
  m.CellSize = 10.0f;
  m.RebuildCells();
  struct Case {
    const char* name;
    float x, y;
    float hitZ;  // where the whole line's pick meets the surface: the other face's plane
  };
  const Case cases[] = {
      {"over the rising face, the flat one's plane met first", 20009, 7000, 0},
      {"over the flat face, the rising one's plane met first", 19991, 13000, -9},
  };
  for (const Case& c : cases) {
    const Vector3D o(c.x, c.y, -50), d(0, 0, 1);
    const PickResult want = Picked(m, o, d);
    ASSERT_GE(want.Face, 0) << c.name;
    ASSERT_NEAR(want.Hit.z, c.hitZ, 0.5f) << c.name << ": the fixture should show a hit outside its face";
    ExpectNearPickAgrees(m, o, d, 20, true, c.name);
  }
}
