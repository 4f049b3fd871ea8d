// The crop strips: tint and height by age, strip count by side length, repeatable random offsets, the
// mesh's capacity, degenerate cells, the sway of the tops and the FieldPatch factory.
#include <gtest/gtest.h>

#include <cmath>

#include "TerrainTestSupport.h"
#include "platform/win/Time.h"
#include "world/FieldMesh.h"

namespace {

struct StripVertex {
  Vector3D position;
  uint32_t colour;
  float u, v, u1, v1;
};

const StripVertex& V(const FieldMesh& m, int i) { return *static_cast<const StripVertex*>(m.getVertexData(i)); }

// A cell with side A from (0, 0) to (0, 60) and side B from (30, 0) to (30, 30), on the flat ground.
bool AddCell(FieldMesh& m, float age, Vector3D a1 = Vector3D(0, 60, 0)) {
  return m.AddStrips(a1, Vector3D(30, 30, 0), Vector3D(0, 0, 0), Vector3D(30, 0, 0), age);
}

TEST(FieldMesh, AgeTintsAndRaisesTheBlades) {
  struct Case {
    float age;
    uint32_t colour;
    float height;
  } cases[] = {{1.0f, 0xFFFFFFFFu, 30.0f}, {0.0f, 0x0A0AFF0Au, 0.0f}, {2.0f, 0xFFFFFFFFu, 60.0f}};
  for (const Case& c : cases) {
    FieldMesh m;
    ASSERT_TRUE(AddCell(m, c.age));
    ASSERT_EQ(m.getNVert(), 40);  // the longer side (60) gives 10 strips
    for (int i = 0; i < 40; ++i) EXPECT_EQ(V(m, i).colour, c.colour) << c.age;
    for (int s = 0; s < 10; ++s) {
      const float h = V(m, 4 * s).position.z - V(m, 4 * s + 2).position.z;
      // The height varies by up to a tenth with the random table.
      EXPECT_LE(h, c.height + 1e-4f);
      EXPECT_GE(h, c.height * 0.9f - 1e-4f);
      EXPECT_EQ(V(m, 4 * s).v, 0.0f);
      EXPECT_EQ(V(m, 4 * s + 2).v, 0.125f);
      EXPECT_EQ(V(m, 4 * s + 2).position.z, 0.0f);  // feet on the ground
    }
  }
}

TEST(FieldMesh, CellsWithTheSameFirstCornerGetTheSameRandomOffsets) {
  FieldMesh m;
  ASSERT_TRUE(AddCell(m, 1.0f));
  ASSERT_TRUE(AddCell(m, 1.0f));
  ASSERT_TRUE(AddCell(m, 1.0f, Vector3D(0.5f, 61, 0)));
  for (int i = 0; i < 40; ++i) EXPECT_EQ(V(m, i).u, V(m, 40 + i).u) << i;
  int differ = 0;
  for (int i = 0; i < 40; ++i) differ += V(m, i).u != V(m, 80 + i).u;
  EXPECT_GT(differ, 0);
}

TEST(FieldMesh, FullMeshRefusesTheNextStripAndAddsNothing) {
  FieldMesh m;
  // A cell of 10 strips: 409 of them fill 16360 of the 16384 vertices; the next 6 strips fit, the 7th not.
  for (int i = 0; i < 409; ++i) ASSERT_TRUE(AddCell(m, 1.0f));
  ASSERT_TRUE(m.AddStrips(Vector3D(0, 36, 0), Vector3D(5, 0, 0), Vector3D(0, 0, 0), Vector3D(5, 0, 0), 1.0f));
  EXPECT_EQ(m.getNVert(), 16384);  // 4096 strips
  EXPECT_FALSE(m.AddStrips(Vector3D(0, 6, 0), Vector3D(1, 0, 0), Vector3D(0, 0, 0), Vector3D(1, 0, 0), 1.0f));
  EXPECT_EQ(m.getNVert(), 16384);
  m.AnimateAndDraw();
  EXPECT_EQ(m.getNVert(), 0);
  EXPECT_TRUE(AddCell(m, 1.0f));
}

TEST(FieldMesh, DegenerateCellsStayFiniteOrAreSkipped) {
  FieldMesh m;
  // Side B has no length: its strip ends stay at its corner.
  ASSERT_TRUE(m.AddStrips(Vector3D(0, 60, 0), Vector3D(30, 0, 0), Vector3D(0, 0, 0), Vector3D(30, 0, 0), 1.0f));
  ASSERT_EQ(m.getNVert(), 40);
  for (int i = 0; i < 40; ++i) {
    const Vector3D& p = V(m, i).position;
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << i;
    if (i % 2 == 1) {
      EXPECT_EQ(p.x, 30.0f);
      EXPECT_EQ(p.y, 0.0f);
    }
  }
  // A non-finite corner skips the cell; sides shorter than 6 add nothing; both succeed.
  EXPECT_TRUE(m.AddStrips(Vector3D(NAN, 60, 0), Vector3D(30, 0, 0), Vector3D(0, 0, 0), Vector3D(30, 0, 0), 1.0f));
  EXPECT_TRUE(m.AddStrips(Vector3D(0, 5, 0), Vector3D(3, 0, 0), Vector3D(0, 0, 0), Vector3D(3, 2, 0), 1.0f));
  EXPECT_EQ(m.getNVert(), 40);
}

TEST(FieldMesh, WindMovesOnlyTheTopsOfStripsWithHeight) {
  FieldMesh m;
  ASSERT_TRUE(AddCell(m, 1.0f));
  ASSERT_TRUE(AddCell(m, 0.0f, Vector3D(200, 260, 0)));
  std::vector<StripVertex> before(80);
  for (int i = 0; i < 80; ++i) before[size_t(i)] = V(m, i);
  platform::AdvanceTestClock(2000);
  m.AnimateAndDraw();
  EXPECT_EQ(m.getNVert(), 0);
  EXPECT_EQ(m.getNPri(), 0);
  int moved = 0;
  for (int i = 0; i < 80; ++i) {
    const Vector3D& now = V(m, i).position;
    const Vector3D& was = before[size_t(i)].position;
    const bool top = i % 4 < 2;
    if (!top || i >= 40) {
      EXPECT_TRUE(now.isEqual(was, 1e-6f)) << i;  // feet, and strips of height 0
    } else {
      EXPECT_EQ(now.z, was.z);
      moved += now.x != was.x || now.y != was.y;
    }
  }
  EXPECT_GT(moved, 0);
  float dx = 0, dy = 0;
  const float w = m.Wind(10, 20, 1000, dx, dy);
  EXPECT_LE(std::fabs(w), 1.8f);
  EXPECT_LE(std::fabs(dx), 0.5f);
  EXPECT_LE(std::fabs(dy), 0.5f);
}

TEST(FieldMesh, FieldPatchNodesGetTheirMeshFromTheWorld) {
  terrain_test::Scope scope;
  InstallFieldPatchMeshes();
  FieldPatch field;
  ASSERT_NE(field.mesh, nullptr);
  EXPECT_NE(dynamic_cast<FieldMesh*>(field.mesh), nullptr);
  ASSERT_NE(GetTerrainHeightQuery(), nullptr);
  TerrainRenderer terrain;
  auto bowl = terrain_test::MakeField(129, &terrain_test::Bowl);
  terrain.SetCore(bowl.get());
  EXPECT_NEAR(GetTerrainHeightQuery()(10000, 0), 1000.0f, 1.0f);
  terrain.SetCore(&TheDefaultTerrainCore());
  SetFieldPatchMeshFactory(nullptr);
  SetTerrainHeightQuery(nullptr);
}

}  // namespace
