// The grid generators: counts without callbacks, the triangle order, the sphere's poles and the refusal of
// grids that would divide by zero.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "widgets/ParamSurface.h"

namespace {

// The generators report their output through plain function pointers, which carry no state, so the
// callbacks append to two file-scope vectors that the fixture empties before each test. A grid of
// rows by cols has (rows + 1) * (cols + 1) vertices, delivered ring after ring, so vertex j of
// ring i sits at index i * (cols + 1) + j. The mode argument decides whether a call only answers a
// count or really generates.
struct Vtx {
  float x, y, z, u, v;
};
std::vector<Vtx> gVertices;
std::vector<std::array<int, 3>> gTriangles;

void OnVertex(float x, float y, float z, float u, float v) { gVertices.push_back({x, y, z, u, v}); }
void OnTriangle(int a, int b, int c) { gTriangles.push_back({a, b, c}); }

class ParamSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gVertices.clear();
    gTriangles.clear();
  }
};

TEST_F(ParamSurfaceTest, CountModesAnswerSizesAndCallNothing) {
  // A 16 by 16 grid has 17 * 17 = 289 vertices and 2 * 16 * 16 = 512 triangles. The callbacks are
  // passed in although they must stay unused, which the empty vectors confirm at the end.
  EXPECT_EQ(GenerateSphere(16, 16, 1.0f, OnVertex, OnTriangle, SURFACE_COUNT_VERTICES, 0, 0), 289);
  EXPECT_EQ(GenerateSphere(16, 16, 1.0f, OnVertex, OnTriangle, SURFACE_COUNT_TRIANGLES, 0, 0), 512);
  EXPECT_EQ(GenerateParamSurface(16, 16, 2.0f, 1, 1, OnVertex, OnTriangle, SURFACE_COUNT_VERTICES), 289);
  // Unequal sides, 2 * 3 * 5 = 30.
  EXPECT_EQ(GenerateParamSurface(3, 5, 2.0f, 1, 1, OnVertex, OnTriangle, SURFACE_COUNT_TRIANGLES), 30);
  EXPECT_TRUE(gVertices.empty());
  EXPECT_TRUE(gTriangles.empty());
}

TEST_F(ParamSurfaceTest, GenerationMatchesCountsAndStartsWithTheFirstQuad) {
  const int rows = 3, cols = 5;
  EXPECT_EQ(GenerateParamSurface(rows, cols, 2.0f, 0.5f, 1.0f, OnVertex, OnTriangle, SURFACE_GENERATE), 1);
  ASSERT_EQ(gVertices.size(), static_cast<size_t>((rows + 1) * (cols + 1)));
  ASSERT_EQ(gTriangles.size(), static_cast<size_t>(2 * rows * cols));
  // With 5 columns a ring has 6 vertices, so the first quad has corners 0 and 1 on the first ring
  // and 6 and 7 on the next. It is split into (0, 1, 7) and (0, 7, 6), which share the diagonal
  // from 0 to 7.
  EXPECT_EQ(gTriangles[0], (std::array<int, 3>{0, 1, cols + 2}));
  EXPECT_EQ(gTriangles[1], (std::array<int, 3>{0, cols + 2, cols + 1}));
  // The second ring's first quad starts past the first ring's seam vertex.
  EXPECT_EQ(gTriangles[2 * cols], (std::array<int, 3>{cols + 1, cols + 2, 2 * cols + 3}));
  // Every index is a vertex.
  for (const auto& t : gTriangles)
    for (int i : t) EXPECT_LT(i, static_cast<int>(gVertices.size()));
}

TEST_F(ParamSurfaceTest, ConeRunsFromBaseRadiusToApex) {
  GenerateParamSurface(4, 8, 2.0f, 0.0f, 1.0f, OnVertex, OnTriangle, SURFACE_GENERATE);
  EXPECT_FLOAT_EQ(gVertices[0].x, 1.0f);
  EXPECT_FLOAT_EQ(gVertices[0].z, 0.0f);
  EXPECT_FLOAT_EQ(gVertices[0].v, 1.0f);
  // The seam: the ring's last vertex lies where its first does, with u = 1.
  EXPECT_NEAR(gVertices[8].x, 1.0f, 1e-5f);
  EXPECT_NEAR(gVertices[8].y, 0.0f, 1e-5f);
  EXPECT_NEAR(gVertices[8].u, 1.0f, 1e-5f);
  for (int j = 0; j <= 8; ++j) {
    // Eight columns make 9 vertices per ring, so the last ring starts at 4 * 9 = 36. The apex is
    // therefore stored nine times at the same position.
    const Vtx& apex = gVertices[4 * 9 + j];
    EXPECT_NEAR(apex.x, 0.0f, 1e-5f);
    EXPECT_NEAR(apex.y, 0.0f, 1e-5f);
    EXPECT_NEAR(apex.z, 2.0f, 1e-5f);
    EXPECT_NEAR(apex.v, 0.0f, 1e-5f);
  }
}

TEST_F(ParamSurfaceTest, SpherePolesSitOnTheAxisWithCentredTextureCoordinates) {
  const int rows = 6, cols = 7;
  const float r = 2.5f;
  GenerateSphere(rows, cols, r, OnVertex, OnTriangle, SURFACE_GENERATE, 0.3f, 0.0f);
  for (int ring : {0, rows}) {
    for (int j = 0; j <= cols; ++j) {
      // Ring 0 is the bottom pole and ring 6 the top one, whose 8 vertices start at index 48. All
      // vertices of a pole coincide, and their texture coordinates stay at 0.5 even with the 0.3
      // passed above.
      const Vtx& p = gVertices[ring * (cols + 1) + j];
      EXPECT_NEAR(p.z, ring == 0 ? -r : r, 1e-5f);
      EXPECT_NEAR(std::hypot(p.x, p.y), 0.0f, 1e-5f);
      EXPECT_NEAR(p.u, 0.5f, 1e-5f);
      EXPECT_NEAR(p.v, 0.5f, 1e-5f);
    }
  }
  // Every vertex lies on the sphere.
  for (const Vtx& p : gVertices) EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), r, 1e-4f);
}

TEST_F(ParamSurfaceTest, HemisphereRunsFromTheEquatorToTheTopPole) {
  GenerateHemisphere(4, 4, 1.0f, OnVertex, OnTriangle, SURFACE_GENERATE, 0, 0);
  EXPECT_NEAR(gVertices[0].z, 0.0f, 1e-6f);
  EXPECT_NEAR(gVertices[0].x, 1.0f, 1e-6f);
  EXPECT_NEAR(gVertices.back().z, 1.0f, 1e-6f);
}

TEST_F(ParamSurfaceTest, EmptyOrFlatGridsAnswerZeroAndCallNothing) {
  struct Case {
    int rows, cols;
    float height;
  };
  // Zero and negative values are tried for the height and for the grid size, with the remaining
  // values valid so that a single bad one is enough for refusal.
  const Case cases[] = {{0, 8, 1.0f}, {8, 0, 1.0f}, {-2, 8, 1.0f}, {8, 8, 0.0f}, {8, 8, -1.0f}};
  for (const Case& c : cases) {
    for (int mode : {SURFACE_COUNT_VERTICES, SURFACE_COUNT_TRIANGLES, SURFACE_GENERATE}) {
      EXPECT_EQ(GenerateParamSurface(c.rows, c.cols, c.height, 1, 1, OnVertex, OnTriangle, mode), 0);
      // The sphere takes no height, so the flat cases would hand it a valid 8 by 8 grid and a
      // nonzero answer.
      if (c.height > 0) {
        EXPECT_EQ(GenerateSphere(c.rows, c.cols, 1, OnVertex, OnTriangle, mode, 0, 0), 0);
      }
    }
  }
  // Checked once after all cases, since a single stray callback from any of them would leave an
  // entry behind.
  EXPECT_TRUE(gVertices.empty());
  EXPECT_TRUE(gTriangles.empty());
}

}  // namespace
