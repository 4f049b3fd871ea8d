// The pen collection over a held stroke: what it keeps from frame to frame (the faces' stroke slots with
// their measures, the vertex slots and the snapshots found through them) leaves every collection's lists,
// point records and mean normal exactly as a collection that keeps nothing (the model's stroke slots ended
// before each one). Paths that move steadily, reverse, jump across the model, leave it and come back, run
// along its open border, change the pen's size while held, one with a mirror copy collected between the
// frames, one whose model moves between the frames where no snapshot holds it, and two that collect on a
// second model between the frames (a smaller one, and one with more faces); straight segments, spots, a
// model with hidden faces, and one with faces of five corners (lists longer than a stroke slot holds); on one
// and on eight processors.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/StrokeSlots.h"
#include "model/SurfaceFixtures.h"
#include "platform/win/Thread.h"
#include "tool_framework/PenMirror.h"
#include "tool_framework/StrokeContext.h"
#include "tools/PenFixtures.h"

namespace {

struct PathCase {
  const char* Name;
  std::vector<std::pair<float, float>> Points;  // the cursor per frame, world units; off the sheet: a miss
  int32_t Mirror;                               // SymmetryMask
  std::vector<float> Radii = {};                // the pen radius per frame (world units); none: 420 throughout
  bool Moves = false;       // after each frame, the vertices without a snapshot and every normal move a little
  bool OtherModel = false;  // after each frame, a collection on a second sheet at the same cursor
  int32_t Mode = 0;         // PenMode: 0 curved segments, 4 straight ones, 3 spots
  bool Hidden = false;      // every eleventh face hidden (the pen does not reach hidden faces)
  bool LargerOther = false;  // the second sheet (OtherModel) has more faces than the first
  bool Pentagons = false;    // the model is SheetWithPentagons, not refined
  bool Stale = false;  // before each frame, every 13th face without a slot holds a number left from ended slots
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.Name; }

// A bumpy sheet of 90 x 90 quads over 30 x 30 model units (the bump of MakeBumpySheet(30, 30, 12, 16, 4,
// 0.08, 0)) whose vertical edges on every sixth column line carry a midpoint in every third row: the faces
// on either side have five corners, their lists (closing repeat included) longer than a stroke slot holds.
comms::cMesh* SheetWithPentagons() {
  constexpr int kN = 90;
  constexpr float kStep = 30.0f / kN;
  const auto at = [](float x, float y) { return Vector3D(x, y, model_test::BumpHeight(x, y, 12.0f, 16.0f, 4.0f, 0.08f)); };
  std::vector<Vector3D> pos;
  std::vector<std::pair<float, float>> uv;
  for (int y = 0; y <= kN; ++y)
    for (int x = 0; x <= kN; ++x) {
      pos.push_back(at(float(x) * kStep, float(y) * kStep));
      uv.emplace_back(float(x) / kN, float(y) / kN);
    }
  // The midpoint of the edge from (x, y) up to (x, y + 1), made once.
  std::vector<int> middle(size_t((kN + 1) * kN), -1);
  const auto mid = [&](int x, int y) {
    int& i = middle[size_t(y * (kN + 1) + x)];
    if (i < 0) {
      i = int(pos.size());
      pos.push_back(at(float(x) * kStep, (float(y) + 0.5f) * kStep));
      uv.emplace_back(float(x) / kN, (float(y) + 0.5f) / kN);
    }
    return i;
  };
  std::vector<model_test::Poly> polys;
  for (int y = 0; y < kN; ++y)
    for (int x = 0; x < kN; ++x) {
      const int a = y * (kN + 1) + x;
      std::vector<int> q = {a, a + 1};
      if (y % 3 == 0 && (x + 1) % 6 == 0 && x + 1 < kN) q.push_back(mid(x + 1, y));
      q.push_back(a + kN + 2);
      q.push_back(a + kN + 1);
      if (y % 3 == 0 && x % 6 == 0 && x > 0) q.push_back(mid(x, y));
      polys.push_back({q, q});
    }
  return model_test::MakeMesh(pos, uv, polys);
}

// One collection's results, the points' vertex-table numbers left out (a model whose slots end renumbers).
struct Collected {
  std::vector<int32_t> Faces, Vertices;
  std::vector<uint8_t> Points;  // every point's vertex, corner, normal index, position, normal and distance bytes
  uint32_t Normal[3]{};
  // The points' vertex-table numbers and the faces' stroke-slot numbers, which only collections of one
  // model whose slots never ended are to share.
  std::vector<int32_t> Numbers;
  bool operator==(const Collected& o) const {
    return Faces == o.Faces && Vertices == o.Vertices && Points == o.Points &&
           std::memcmp(Normal, o.Normal, sizeof Normal) == 0;
  }
};

class PenRegionStrokeTest : public pen_test::PenStateTest, public ::testing::WithParamInterface<PathCase> {
 protected:
  void TearDown() override {
    platform::SetProcessorCountForTests(0);
    VertexSnapshots.Reset();
    SymmetryMask = 0;
    model.Clear(true);
    other.Clear(true);
    PenStateTest::TearDown();
  }

  // A bumpy 30 x 30 sheet refined once (3,600 faces), 80 world units to the model unit.
  void BuildModel() {
    VertexSnapshots.Reset();
    model.Clear(true);
    ResetPenState();
    if (GetParam().Pentagons) {
      model_test::Build(model, SheetWithPentagons(), "sheet");
      model.ComputeVertexNormals();
      model.RenderTexW = model.RenderTexH = 1024;
      model.BuildTexelGrids(8100 * 4, false);
    } else {
      comms::cMesh* mesh = model_test::MakeBumpySheet(30, 30, 12.0f, 16.0f, 4.0f, 0.08f, 0.05f);
      model_test::BuildPaintedSheet(model, mesh, 3600 * 4);
    }
    model.ViewScale = 80.0f;
    model.RebuildCells();
    other.Clear(true);
    if (GetParam().LargerOther) {
      model_test::BuildPaintedSheet(other, model_test::MakeBumpySheet(40, 40, 20.0f, 20.0f, 5.0f, 0.04f, 0.03f), 6400 * 4);
      other.ViewScale = 60.0f;
      other.RebuildCells();
    } else if (GetParam().OtherModel) {
      model_test::BuildPaintedSheet(other, model_test::MakeBumpySheet(20, 20, 10.0f, 10.0f, 3.0f, 0.1f, 0.07f), 1600 * 4);
      other.ViewScale = 100.0f;
      other.RebuildCells();
    }
    PenModel = &model;
    CurrentPen = nullptr;
    LookDownOnWorldSquare(2400.0f);
    PenMode = GetParam().Mode;
    if (GetParam().Hidden)
      for (int32_t f = 0; f < model.FaceRecords.GetAmount(); f += 11) model.FaceRecords[f].SetVisible(false);
  }

  Collected CollectHere(bool endSlotsFirst, PolyMesh& m) {
    if (endSlotsFirst) m.DropStrokeSlots();
    Vector3D n;
    const Vector3D normal = CollectPenRegion(n);
    if (reference) {
      const Collected expected = ReferenceWalk(m);
      Collected got = Listed(normal);
      EXPECT_TRUE(got == expected) << "collection " << references << ": faces " << got.Faces.size() << " against "
                                   << expected.Faces.size();
      ++references;
    }
    Collected c = Listed(normal);
    for (int32_t i = 0; i < RegionPoints.GetAmount(); ++i) c.Numbers.push_back(RegionPoints.Values[i].Slot);
    for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i)
      c.Numbers.push_back(m.FaceSlots->NumberOf(RegionFaces.Values[i]));
    AddSnapshots(m);
    return c;
  }

  // What the last collection listed, and its normal.
  static Collected Listed(const Vector3D& normal) {
    Collected c;
    c.Faces.assign(RegionFaces.Values, RegionFaces.Values + RegionFaces.NValues);
    c.Vertices.assign(RegionVertices.Values, RegionVertices.Values + RegionVertices.NValues);
    for (int32_t i = 0; i < RegionPoints.GetAmount(); ++i) {
      const RegionPoint& p = RegionPoints.Values[i];
      const auto put = [&](const void* v, size_t size) {
        const uint8_t* b = static_cast<const uint8_t*>(v);
        c.Points.insert(c.Points.end(), b, b + size);
      };
      put(&p.Vertex, sizeof p.Vertex);
      put(&p.Corner, sizeof p.Corner);
      put(&p.NormalIndex, sizeof p.NormalIndex);
      put(&p.Position, sizeof p.Position);
      put(&p.Normal, sizeof p.Normal);
      put(&p.Distance, sizeof p.Distance);
    }
    std::memcpy(c.Normal, &normal, sizeof c.Normal);
    return c;
  }

  void AddSnapshots(PolyMesh& m) {
    for (int32_t i = 0; i < RegionFaces.GetAmount(); ++i)
      if (const StrokeFaceSlot* s = RegionFaceSlot(m, i); s && s->Measured) ++measuredFaces;
    // As the applications do: every point gets the snapshot of its vertex, so later frames meet measured faces.
    for (int32_t i = 0; i < RegionPoints.GetAmount(); ++i) {
      const RegionPoint& p = RegionPoints.Values[i];
      if (FindRegionPointSnapshot(p)) continue;
      VertexSnapshot s;
      s.Position = p.Position * (1.0f / m.ViewScale);
      s.Normal = s.NormalCopy = p.Normal;
      AddRegionPointSnapshot(p, s);
    }
  }

  // The pen region as a plain walk finds it, keeping nothing and solving every face's offset from the
  // stroke: from the face under the pen, breadth first through each face's four neighbours, a face taken
  // when its centre lies within the pen's reach (across the pen normal in full, along it by half) widened by
  // its own radius; the vertices of each taken face (the hit face's own excepted) in corner order, listed
  // once when within the pen's radius; the mean of the corners' normals of the faces near the stroke,
  // weighted by nearness and much less when seen from behind. A vertex with a snapshot is measured there.
  static Collected ReferenceWalk(PolyMesh& m) {
    Collected out;
    Vector3D normal(0, 1, 0);
    const auto done = [&] {
      std::memcpy(out.Normal, &normal, sizeof out.Normal);
      return out;
    };
    PrepareStrokeCurve();
    if (!PenModel || !PenHitRecord || !PenHitRecord->CursorHit) return done();
    const int32_t faces = m.FaceRecords.GetAmount();
    const int32_t hit = PenHitRecord->CursorFace;
    if (hit < 0 || hit >= faces) return done();
    const StrokeCurve curve = StrokeCurve::FromPenState();
    const Vector3D N0 = PenNormal;
    const float scale = m.ViewScale;
    float r = std::max(std::max(PenPrevRadius, PenCurRadius), 2.0f);
    if (PenMode != 0 && PenMode != 4 && PenMode != 5) r = PenRadius;
    std::vector<uint8_t> state(size_t(faces), 0);  // 1 taken, 2 left out
    std::vector<uint8_t> listed(size_t(m.Vertices.GetAmount()), 0);
    std::vector<int32_t> front{hit}, back;
    state[size_t(hit)] = 1;
    out.Faces.push_back(hit);
    const auto snapshot = [](int32_t v) { return VertexSnapshots.Find(UniKey1(uint32_t(v))); };
    Vector3D sum;
    while (!front.empty()) {
      for (const int32_t f : front) {
        const FaceRecord& fr = m.FaceRecords[f];
        for (const int32_t nb : {fr.NbrV0, fr.NbrV1, fr.NbrU0, fr.NbrU1}) {
          if (nb < 0 || nb >= faces || state[size_t(nb)] || !m.FaceRecords[nb].IsVisible()) continue;
          std::vector<int32_t> entries;
          ForEachOfKey(m.Faces, UniKey1(uint32_t(nb)), [&](auto& el) {
            entries.push_back(el.value);
            return true;
          });
          const int32_t count = int32_t(entries.size());
          const int32_t n = count > 5 ? count - 1 : std::min(count, 4);
          if (n == 0) continue;
          Vector3D centre;
          for (int32_t k = 0; k < n; ++k) {
            const int32_t v = m.Corners[entries[size_t(k)]].PosIndex;
            centre += snapshot(v) ? snapshot(v)->Position : m.Vertices[v].Pos;
          }
          centre *= 1.0f / float(n);
          float radius = 0;
          for (int32_t k = 0; k < n; ++k) {
            const int32_t v = m.Corners[entries[size_t(k)]].PosIndex;
            radius = std::max(radius, centre.distance(snapshot(v) ? snapshot(v)->Position : m.Vertices[v].Pos));
          }
          centre *= scale;
          radius *= scale;
          float t = 0;
          const Vector3D offset = curve.Offset(centre, t);
          const float a = offset.dot(N0);
          const Vector3D across = offset - N0 * a;
          if (!(std::sqrt(a * a / 4.0f + across.norm2()) < radius + r)) {
            state[size_t(nb)] = 2;
            continue;
          }
          state[size_t(nb)] = 1;
          back.push_back(nb);
          out.Faces.push_back(nb);
          const bool near = offset.norm() < radius + r;
          for (int32_t k = 0; k < n; ++k) {
            const CornerRecord& corner = m.Corners[entries[size_t(k)]];
            const int32_t v = corner.PosIndex;
            if (listed[size_t(v)] || !(m.Vertices[v].W < 2.0f)) continue;
            const VertexSnapshot* s = snapshot(v);
            const Vector3D p = (s ? s->Position : m.Vertices[v].Pos) * scale;
            const float d = curve.Distance(p);
            const Vector3D cornerNormal = s ? s->Normal : m.Normals[corner.NIndex];
            const float weight = cornerNormal.dot(PenViewDir) > 0.0f ? 0.0001f : 1.0f;
            if (near) sum += cornerNormal * (weight / (d + 2.0f));
            if (!(d < r)) continue;
            listed[size_t(v)] = 1;
            out.Vertices.push_back(v);
            const auto put = [&](const void* x, size_t size) {
              const uint8_t* b = static_cast<const uint8_t*>(x);
              out.Points.insert(out.Points.end(), b, b + size);
            };
            const int32_t cornerIndex = entries[size_t(k)];
            const Vector3D pointNormal = m.Normals[corner.NIndex];
            put(&v, sizeof v);
            put(&cornerIndex, sizeof cornerIndex);
            put(&corner.NIndex, sizeof corner.NIndex);
            put(&p, sizeof p);
            put(&pointNormal, sizeof pointNormal);
            put(&d, sizeof d);
          }
        }
      }
      std::swap(front, back);
      back.clear();
    }
    if (sum.norm() > 0.0f) {
      sum.normalize();
      normal = sum;
    }
    return done();
  }

  // Every collection of the stroke (each frame's, then its mirror copy's), on `processors`.
  std::vector<Collected> Stroke(int32_t processors, bool endSlotsFirst) {
    platform::SetProcessorCountForTests(processors);
    BuildModel();
    SymmetryMask = GetParam().Mirror;
    SymmetryCentre = Vector3D(1200, 1200, 0);
    std::vector<Collected> out;
    const PathCase& path = GetParam();
    for (size_t frame = 0; frame < path.Points.size(); ++frame) {
      if (path.Stale) LeaveStaleNumbers(model);
      const auto [x, y] = path.Points[frame];
      const float radius = frame < path.Radii.size() ? path.Radii[frame] : 420.0f;
      const auto aim = [&](PolyMesh& m) {
        int32_t face = -1;
        m.CursorPoint = m.PickRay(Vector3D(x, y, 1000.0f), Vector3D(0, 0, -1), face, nullptr);
        m.CursorFace = face;
        m.CursorHit = face >= 0;
        PenRadius = radius;  // the reach of spots
        UpdatePenHit(&m, radius);
      };
      aim(model);
      out.push_back(CollectHere(endSlotsFirst, model));
      PenNormal = Vector3D(0, 0, -1);
      if (PenModel) ForEachSymmetryCopy([&] { out.push_back(CollectHere(endSlotsFirst, model)); });
      if (path.Moves) MoveWhatNoSnapshotHolds(frame);
      if (path.OtherModel) {
        // The pen passes over the second model and back: the model's kept slots meet a collection's
        // tables that served another model in between.
        SymmetryMask = 0;
        PenModel = &other;
        aim(other);
        out.push_back(CollectHere(endSlotsFirst, other));
        PenModel = &model;
        SymmetryMask = path.Mirror;
        PenNormal = Vector3D(0, 0, -1);
      }
    }
    return out;
  }

  // Numbers left in face records from slots since ended (as records that moved keep them): numbers of slots
  // made for other faces, and numbers beyond the slots made. A face meeting one gets a slot of its own.
  static void LeaveStaleNumbers(PolyMesh& m) {
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); f += 13)
      if (!m.FaceSlots->Of(m.FaceRecords, f)) m.FaceSlots->SetNumber(f, 1 + (f * 7) % (m.FaceSlots->Count() + 40));
  }

  // As a sculpt pass does between frames: the vertices the edit has not reached (no snapshot) rise, and
  // every normal turns a little; a collection measuring at the model must read them anew.
  void MoveWhatNoSnapshotHolds(size_t frame) {
    const float step = 0.02f * float(frame + 1);
    for (int32_t v = 0; v < model.Vertices.GetAmount(); ++v)
      if (!VertexSnapshots.Find(UniKey1(uint32_t(v)))) model.Vertices[v].Pos.z += step;
    for (int32_t i = 0; i < model.Normals.GetAmount(); ++i) {
      Vector3D& n = model.Normals[i];
      n.x += 0.03f;
      n.normalize();
    }
  }

  PolyMesh other;
  int64_t measuredFaces = 0;  // faces listed with a measure (made by that walk or kept from before)
  bool reference = false;     // every collection checked against ReferenceWalk
  int32_t references = 0;
};

}  // namespace

TEST_P(PenRegionStrokeTest, EveryCollectionListsWhatACollectionKeepingNothingLists) {
  const std::vector<Collected> alone = Stroke(1, true);
  for (const int32_t processors : {1, 8}) {
    SCOPED_TRACE(processors);
    measuredFaces = 0;
    const std::vector<Collected> held = Stroke(processors, false);
    EXPECT_GT(measuredFaces, 500) << "the walks met measured faces";
    ASSERT_EQ(held.size(), alone.size());
    for (size_t i = 0; i < held.size(); ++i) {
      EXPECT_TRUE(held[i] == alone[i]) << "collection " << i;
      EXPECT_EQ(held[i].Faces.size(), alone[i].Faces.size()) << "collection " << i;
    }
  }
  size_t most = 0;
  for (const Collected& c : alone) most = std::max(most, c.Faces.size());
  EXPECT_GT(most, 300u);
}

TEST_P(PenRegionStrokeTest, EveryCollectionListsWhatAPlainWalkLists) {
  reference = true;
  Stroke(1, false);
  EXPECT_GT(references, 3);
}

// Every collection lists on eight processors what the plain walk lists and what one processor lists, with
// the same vertex-slot and stroke-slot numbers (the applications and the stroke's records read them), the
// wide pens' regions with fronts of a hundred faces and more included; also when every spread collection
// takes the machine for a busy one after its second spread level and ends on the walking thread.
TEST_P(PenRegionStrokeTest, EightProcessorsListWhatOneListsWithTheSameNumbers) {
  const std::vector<Collected> one = Stroke(1, false);
  reference = true;
  const PenSpreadSettings settings = PenSpreading;
  for (const bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "ending on the walking thread" : "spread");
    if (busy) PenSpreading = PenSpreadSettings{0.0, 2, 0};
    const std::vector<Collected> eight = Stroke(8, false);
    PenSpreading = settings;
    ASSERT_EQ(eight.size(), one.size());
    for (size_t i = 0; i < eight.size(); ++i) {
      EXPECT_TRUE(eight[i] == one[i]) << "collection " << i;
      EXPECT_EQ(eight[i].Numbers, one[i].Numbers) << "collection " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PenRegionStrokeTest,
    ::testing::Values(
        PathCase{"Steady", {{500, 600}, {560, 660}, {620, 720}, {680, 780}, {740, 840}, {800, 900}}, 0},
        PathCase{"Reverses", {{700, 700}, {780, 760}, {860, 820}, {780, 760}, {700, 700}, {640, 650}}, 0},
        PathCase{"Jumps", {{600, 600}, {650, 640}, {1800, 1700}, {1840, 1740}, {620, 620}, {660, 650}}, 0},
        PathCase{"LeavesTheModel", {{900, 900}, {960, 950}, {5000, 5000}, {5000, 5100}, {980, 970}, {1020, 1000}}, 0},
        PathCase{"MirrorX", {{500, 700}, {560, 760}, {620, 820}, {680, 880}, {740, 940}}, 1},
        // The pen grows and shrinks while held: the kept measures meet a reach they were not taken for.
        PathCase{"RadiusChanges",
                 {{700, 700}, {760, 740}, {820, 780}, {880, 820}, {940, 860}, {1000, 900}},
                 0,
                 {420.0f, 180.0f, 700.0f, 700.0f, 90.0f, 420.0f}},
        // Along the sheet's edge and round its corner: regions cut off by the open border.
        // Up one flank of the sheet's bump, over its top and down the other: the surface climbs in and out
        // of the pen's reach across the normal.
        PathCase{"OverTheBump", {{700, 1100}, {800, 1170}, {900, 1240}, {960, 1280}, {1030, 1330}, {1130, 1400}}, 0},
        PathCase{"AlongTheBorder", {{300, 30}, {420, 20}, {540, 40}, {2300, 30}, {2380, 120}, {2370, 260}}, 0},
        PathCase{"ModelMoves", {{700, 700}, {760, 740}, {820, 780}, {880, 820}, {940, 860}, {1000, 900}}, 0, {}, true},
        PathCase{"ModelMovesMirrored", {{500, 700}, {560, 760}, {620, 820}, {680, 880}, {740, 940}}, 1, {}, true},
        PathCase{"AnotherModelBetween",
                 {{700, 700}, {760, 740}, {820, 780}, {880, 820}, {940, 860}, {1000, 900}},
                 0,
                 {},
                 false,
                 true},
        // A second model with more faces than the first: what the walk keeps per face grows for it.
        PathCase{"ALargerModelBetween",
                 {{700, 700}, {760, 740}, {820, 780}, {880, 820}, {940, 860}, {1000, 900}},
                 0,
                 {},
                 false,
                 true,
                 0,
                 false,
                 true},
        PathCase{"StraightSegments",
                 {{700, 700}, {760, 740}, {820, 800}, {880, 820}, {940, 880}, {1000, 900}}, 0, {}, false, false, 4},
        PathCase{"Spots", {{700, 700}, {730, 720}, {760, 740}, {790, 760}, {820, 780}, {850, 800}}, 0, {}, false, false, 3},
        PathCase{"SpotsMirrored", {{500, 700}, {530, 730}, {560, 760}, {590, 790}}, 1, {}, false, false, 3},
        PathCase{"HiddenFaces",
                 {{700, 700}, {760, 740}, {820, 780}, {880, 820}, {940, 860}, {1000, 900}}, 0, {}, false, false, 0, true},
        // Pens a third of the sheet wide (fronts of a hundred faces and more): from the open border across
        // hidden faces to the middle and back, growing and shrinking; and mirrored while the model moves.
        PathCase{"WideFromTheBorderOverHiddenFaces",
                 {{200, 60}, {320, 260}, {480, 520}, {700, 800}, {1200, 1200}, {1150, 1140}, {300, 2340}},
                 0,
                 {900.0f, 1000.0f, 1100.0f, 800.0f, 1200.0f, 600.0f, 1000.0f},
                 false,
                 false,
                 0,
                 true},
        PathCase{"WideMirroredWhileTheModelMoves",
                 {{600, 900}, {700, 980}, {800, 1060}, {900, 1140}},
                 1,
                 {950.0f, 950.0f, 1050.0f, 1050.0f},
                 true},
        // A wide pen over faces of five corners, new to the edit in every frame's leading levels.
        PathCase{.Name = "WideOverPentagons",
                 .Points = {{600, 900}, {760, 980}, {920, 1060}, {1080, 1140}, {1240, 1220}},
                 .Mirror = 0,
                 .Radii = {800.0f, 800.0f, 900.0f, 900.0f, 800.0f},
                 .Pentagons = true},
        // A wide pen over faces whose records hold numbers of slots that are not theirs.
        PathCase{.Name = "WideOverStaleNumbers",
                 .Points = {{600, 900}, {760, 980}, {920, 1060}, {1080, 1140}},
                 .Mirror = 0,
                 .Radii = {900.0f, 900.0f, 1000.0f, 1000.0f},
                 .Stale = true}),
    [](const auto& info) { return std::string(info.param.Name); });

// A busy machine's collections: every spread collection is made busy (a long wait at each handed-out level)
// or never, and a wide pen held still collects the same region each frame. After a busy collection the next
// FirstCollectionsAlone walk alone; a busy one right after them doubles the run up to CollectionsAlone; a
// collection that is spread without being busy starts the count over.
class PenSpreadBusyTest : public PenRegionStrokeTest {};

TEST_P(PenSpreadBusyTest, BusyCollectionsWalkAloneForRunsThatDoubleAndStartOverOnceSpreadingWorks) {
  platform::SetProcessorCountForTests(8);
  BuildModel();
  int32_t face = -1;
  model.CursorPoint = model.PickRay(Vector3D(1200, 1200, 1000.0f), Vector3D(0, 0, -1), face, nullptr);
  model.CursorFace = face;
  model.CursorHit = face >= 0;
  ASSERT_TRUE(model.CursorHit);
  const PenSpreadSettings settings = PenSpreading;
  const PenSpreadSettings busy{0.0, 2, 5, 2}, quiet{1e9, 2, 5, 2};
  // Each collection's workers: 8 where it may spread, 1 where it walks alone.
  auto collect = [&](const PenSpreadSettings& s, int32_t n) {
    PenSpreading = s;
    std::string workers;
    for (int32_t i = 0; i < n; ++i) {
      UpdatePenHit(&model, 1000.0f);
      Vector3D normal;
      CollectPenRegion(normal);
      EXPECT_GT(RegionFaces.GetAmount(), 300);  // wide: each spread collection hands levels out
      workers += PenCollectionWorkers == 1 ? '1' : PenCollectionWorkers == 8 ? '8' : '?';
    }
    PenSpreading = settings;
    return workers;
  };
  // From where the collections before left the count (another test's, or this test's when repeated): quiet
  // collections until one spreads, which starts it over.
  for (int32_t i = 0; i < 8 && collect(quiet, 1) != "8"; ++i) {
  }
  // Runs of 2, 4, then 5 (the most) alone after each busy collection.
  EXPECT_EQ(collect(busy, 18), "811" "81111" "811111" "8111");
  // Two are left of the last run of 5; then spreading works and the count starts over.
  EXPECT_EQ(collect(quiet, 4), "1188");
  EXPECT_EQ(collect(busy, 7), "811" "8111");
}

INSTANTIATE_TEST_SUITE_P(Held, PenSpreadBusyTest,
                         ::testing::Values(PathCase{.Name = "InTheMiddle", .Points = {{1200, 1200}}}),
                         [](const auto& info) { return std::string(info.param.Name); });
