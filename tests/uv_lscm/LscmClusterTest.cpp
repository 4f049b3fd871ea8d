// Face links, PLY text, segment tests, distortion and the clustering pipelines.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "LscmFixtures.h"
#include "uv_lscm/GuardedAlloc.h"
#include "uv_lscm/LscmCluster.h"
#include "uv_lscm/LscmExport.h"
#include "uv_lscm/UnwrapProgress.h"

using namespace lscm_test;
namespace fs = std::filesystem;

namespace {

// The names are fixed within the system's temporary folder, so each test that writes such a file
// removes it afterwards.
std::string TempPath(const char* name) { return (fs::temp_directory_path() / name).string(); }

std::string ReadAll(const std::string& path) {
  // Binary mode keeps line ends as written, so texts can be compared byte for byte. A file that
  // cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(LscmText, WrittenPlyReadsBackIntoTheSameFaces) {
  // The coordinates are all exact in binary and in six decimals, so the text is fully predictable
  // and nothing is lost on the way back.
  TestMesh m({{0, 0, 0}, {1.5f, 0, 0}, {1, 1, 0.25f}, {0, 1, -2}}, {{0, 1, 2}, {0, 2, 3}});
  const std::string path = TempPath("lscm_roundtrip.ply");
  ASSERT_EQ(LscmWritePly(m.mesh, path.c_str()), 1);
  EXPECT_EQ(ReadAll(path),
            "ply\nformat ascii 1.0\nelement vertex 4\nproperty float32 x\nproperty float32 y\nproperty float32 z\n"
            "element face 2\nproperty list uint8 int32 vertex_indices\nend_header\n"
            "0.000000 0.000000 0.000000\n1.500000 0.000000 0.000000\n1.000000 1.000000 0.250000\n"
            "0.000000 1.000000 -2.000000\n3 0 1 2\n3 0 2 3\n");
  TestMesh back({}, {});
  ASSERT_EQ(LscmReadText(back.mesh, path.c_str()), 1);
  ASSERT_EQ(back.mesh->totface, 2);
  ASSERT_EQ(back.mesh->totvert, 4);
  for (int32_t f = 0; f < 2; ++f) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(back.mesh->faces[f].v[c], m.mesh->faces[f].v[c]);
    // The reader numbers source faces in file order.
    EXPECT_EQ(back.mesh->faces[f].sourceFace, f);
  }
  // Linked and smoothed: the two faces are each other's neighbours.
  EXPECT_EQ(back.mesh->faces[0].adj[0], 1);
  // Both directions are checked, because a link must be recorded in each of the two faces that
  // share edge 0-2.
  EXPECT_EQ(back.mesh->faces[1].adj[0], 0);
  fs::remove(path);
}

TEST(LscmText, NumbersKeepTheirPointUnderACommaLocale) {
  const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  // setlocale returns null and changes nothing when a locale is missing. The test then runs under
  // the current locale and reports itself as skipped only at the end, after its checks and
  // cleanup.
  if (!set) set = std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  TestMesh m({{0.5f, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  const std::string path = TempPath("lscm_locale.ply");
  ASSERT_EQ(LscmWritePly(m.mesh, path.c_str()), 1);
  EXPECT_NE(ReadAll(path).find("0.500000 0.000000 0.000000\n"), std::string::npos);
  TestMesh back({}, {});
  EXPECT_EQ(LscmReadText(back.mesh, path.c_str()), 1);
  // The locale belongs to the whole process, so it is put back before anything else can print or
  // parse numbers.
  std::setlocale(LC_NUMERIC, "C");
  fs::remove(path);
  if (!set) GTEST_SKIP() << "no comma locale installed; the C locale was checked";
}

TEST(LscmText, UvLayoutIsWrittenAsFlatTriangles) {
  TestMesh m({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  // Only one coordinate is set, so 0.25 in the second vertex line shows that corners are written
  // in order with u first. The third coordinate is the plain text 0.
  m.Uv(0, 1)[0] = 0.25f;
  const std::string path = TempPath("lscm_uv.ply");
  ASSERT_EQ(LscmWriteUvPly(m.mesh, path.c_str()), 1);
  const std::string text = ReadAll(path);
  EXPECT_NE(text.find("element vertex 3\n"), std::string::npos);
  EXPECT_NE(text.find("end_header\n0.000000 0.000000 0\n0.250000 0.000000 0\n0.000000 0.000000 0\n3 0 1 2\n"),
            std::string::npos);
  fs::remove(path);
  EXPECT_EQ(LscmWritePly(m.mesh, "/nonexistent-folder/x.ply"), 0);
}

TEST(LscmText, BadFilesFailAndLeaveTheMeshEmpty) {
  // The header is one long line here, so these cases also rely on the reader treating spaces and
  // line breaks alike. The two %d take the vertex and face counts.
  const std::string header =
      "ply format ascii 1.0 element vertex %d property float32 x property float32 y property float32 z "
      "element face %d property list uint8 int32 vertex_indices end_header\n";
  auto file = [&](int nv, int nf, const std::string& body) {
    char buf[512];
    std::snprintf(buf, sizeof buf, header.c_str(), nv, nf);
    return std::string(buf) + body;
  };
  const std::string cases[] = {
      "",                                                     // empty
      "ply format ascii",                                     // truncated header
      file(3, 1, "0 0 0 1 0 0 0 1 0\n3 0 1 5\n"),             // index out of range
      file(3, 1, "0 0 0 1 0 0 0 1 0\n3 0 1 -1\n"),            // negative index
      file(3, 1, "0 0 0 1 nan 0 0 1 0\n3 0 1 2\n"),           // not finite
      file(3, 1, "0 0 0 1 0 0 0 1 0\n4 0 1 2 2\n"),           // not a triangle
      file(3, 2, "0 0 0 1 0 0 0 1 0\n3 0 1 2\n"),             // fewer faces than counted
      file(2000000000, 1, "0 0 0\n"),                          // a count the file cannot hold
      file(-1, 0, ""),                                        // negative count
      "ply format ascii 1.0 element vertex " + std::string(100, 'x') + " 3",  // an over-long word
  };
  for (const std::string& text : cases) {
    // The mesh starts with a vertex and a face so that the checks show a failed read clears old
    // contents and does not merely leave an empty mesh empty.
    TestMesh m({{1, 1, 1}}, {{0, 0, 0}});
    EXPECT_EQ(LscmReadTextFrom(m.mesh, text.data(), text.size()), 0) << text;
    EXPECT_EQ(m.mesh->totface, 0);
    EXPECT_EQ(m.mesh->verts, nullptr);
  }
  TestMesh m({}, {});
  EXPECT_EQ(LscmReadText(m.mesh, "/nonexistent-folder/none.ply"), 0);
}

// The x values are 3e38 and the largest float is about 3.4e38. Adding just two of them gives 6e38,
// which overflows to infinity, so smoothing must not depend on a plain float sum.
TEST(LscmText, CoordinatesNearTheFloatLimitStayFiniteWhenSmoothed) {
  const std::string text =
      "ply format ascii 1.0 element vertex 3 property float32 x property float32 y property float32 z "
      "element face 1 property list uint8 int32 vertex_indices end_header\n"
      "300000000000000000000000000000000000000 0 0\n300000000000000000000000000000000000000 1 0\n"
      "300000000000000000000000000000000000000 0 1\n3 0 1 2\n";
  TestMesh m({}, {});
  ASSERT_EQ(LscmReadTextFrom(m.mesh, text.data(), text.size()), 1);
  for (int32_t i = 0; i < 3; ++i)
    for (int a = 0; a < 3; ++a) {
      EXPECT_TRUE(std::isfinite(m.mesh->verts[i].co[a]));
      EXPECT_TRUE(std::isfinite(m.mesh->verts[i].no[a]));
    }
}

// A strip of `count` triangles, each sharing an edge with the next.
void Strip(int32_t count, int32_t first, std::vector<std::array<float, 3>>& v, std::vector<Tri>& t) {
  const int32_t base = int32_t(v.size());
  for (int32_t i = 0; i < count + 2; ++i) v.push_back({float(i), float(i % 2), float(first)});
  for (int32_t i = 0; i < count; ++i) t.push_back({base + i, base + i + 1, base + i + 2});
}

TEST(LscmCluster, ComponentsOfFifteenFacesGoAndOfSixteenStay) {
  std::vector<std::array<float, 3>> v;
  std::vector<Tri> t;
  Strip(15, 0, v, t);
  Strip(16, 1, v, t);
  TestMesh m(v, t);
  LscmBuildFaceLinks(m.mesh);
  LscmKeepLargeComponents(m.mesh);
  ASSERT_EQ(m.mesh->totface, 16);
  // Faces 0..14 form the small strip and 15..30 the large one. After the removal the survivors
  // move down to 0..15 and keep their old numbers in sourceFace.
  EXPECT_EQ(m.mesh->faces[0].sourceFace, 15);
  EXPECT_EQ(m.mesh->faces[15].sourceFace, 30);
  EXPECT_EQ(m.mesh->faces[0].adj[0], -1);
}

TEST(LscmCluster, SegmentsTouchingAtAnEndDoNotCross) {
  // Only a crossing inside both segments counts; these two diagonals meet at (0.5, 0.5).
  EXPECT_EQ(LscmSegmentsCross(0, 0, 1, 1, 0, 1, 1, 0), 1);
  EXPECT_EQ(LscmSegmentsCross(0, 0, 1, 0, 1, 0, 1, 1), 0);  // end to end
  EXPECT_EQ(LscmSegmentsCross(0, 0, 2, 0, 1, 0, 1, 1), 0);  // end on the other's middle
  EXPECT_EQ(LscmSegmentsCross(0, 0, 1, 0, 0, 1, 1, 1), 0);  // parallel
  // Four floats per segment. The first two segments are apart, and the third runs upwards at x =
  // 0.5 and cuts the first at (0.5, 0), so the answer changes when the count goes from 2 to 3.
  const float list[] = {0, 0, 1, 0, 2, 2, 3, 3, 0.5f, -1, 0.5f, 1};
  EXPECT_EQ(LscmAnySegmentsCross(list, 2), 0);
  EXPECT_EQ(LscmAnySegmentsCross(list, 3), 1);
}

TEST(LscmCluster, ShapeMeasures) {
  EXPECT_FLOAT_EQ(LscmShapeMeasure(1, 1, 1), 0.5f);
  // Sides 1, 1 and 2 collapse into a line and score 0. Three zero sides must also give 0 and not a
  // division by zero.
  EXPECT_FLOAT_EQ(LscmShapeMeasure(1, 1, 2), 0.0f);
  EXPECT_FLOAT_EQ(LscmShapeMeasure(0, 0, 0), 0.0f);
  const float e1[3] = {1, 0, 0}, e2[3] = {0, 1, 0}, u1[2] = {2, 0}, u2[2] = {0, 2}, flat[2] = {4, 0};
  // The layout is twice the size of the triangle in space and still scores 1, so even scaling is
  // not counted as distortion. A layout collapsed to a line gets the ceiling value 10000.
  EXPECT_FLOAT_EQ(LscmShapeRatio(e1, e2, u1, u2), 1.0f);
  EXPECT_FLOAT_EQ(LscmShapeRatio(e1, e2, u1, flat), 10000.0f);
}

TEST(LscmCluster, FoldedLayoutMeasures10000) {
  TestMesh m({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
  // The square is flat and can be laid out without distortion, so both measures start near 1.
  ASSERT_EQ(m.Solve(), 0);
  const float good = LscmGroupDistortion(m.mesh, m.clusterOf.data(), 1);
  EXPECT_NEAR(good, 1.0f, 1e-3);
  EXPECT_NEAR(LscmGroupStretch(m.mesh, m.clusterOf.data(), 1), 1.0f, 1e-3);
  // Vertex 3 of the second face flipped across the diagonal: its triangle turns over.
  m.Uv(1, 2)[0] = 2.0f;
  m.Uv(1, 2)[1] = -1.0f;
  EXPECT_EQ(LscmGroupDistortion(m.mesh, m.clusterOf.data(), 1), 10000.0f);
  EXPECT_EQ(LscmGroupStretch(m.mesh, m.clusterOf.data(), 1), 10000.0f);
}

TEST(LscmCluster, LargeFanIsRestoredWhole) {
  const int32_t n = 1100;
  std::vector<std::array<float, 3>> v = {{0, 0, 1}};
  std::vector<Tri> t;
  for (int32_t k = 0; k < n; ++k) {
    const float a = 6.2831853f * float(k) / float(n);
    v.push_back({std::cos(a), std::sin(a), 0});
  }
  for (int32_t k = 0; k < n; ++k)
    t.push_back({0, 1 + k, 1 + (k + 1) % n, int16_t(k % 16), k < 10 ? 1 : (k % 7 == 0 ? 2 : 0)});
  TestMesh m(v, t);
  LscmBuildFaceLinks(m.mesh);
  std::vector<int16_t> words;
  for (int32_t f = 0; f < n; ++f) words.push_back(m.mesh->texFaces[f].unwrap);
  const std::vector<int32_t> groups = m.clusterOf;
  // No distortion is below -1: the fan is refused and everything goes back.
  EXPECT_EQ(LscmTryAddVertexFan(m.mesh, 0, m.clusterOf.data(), 1, -1.0f), -1);
  EXPECT_EQ(m.clusterOf, groups);
  for (int32_t f = 0; f < n; ++f) ASSERT_EQ(m.mesh->texFaces[f].unwrap, words[size_t(f)]) << f;
  // Accepted, the fan's free faces join.
  EXPECT_EQ(LscmTryAddVertexFan(m.mesh, 0, m.clusterOf.data(), 1, 1e9f), n - 10 - 156);
}

TEST(LscmCluster, SourceFaceClusteringCoversEveryFace) {
  std::vector<std::array<float, 3>> v;
  std::vector<Tri> t;
  Grid(6, 6, 1.0f, v, t);
  // Bends the grid so that it cannot be flattened without some distortion.
  for (auto& p : v) p[2] = 0.3f * std::sin(p[0]) * std::cos(p[1]);
  TestMesh m(v, t);
  for (int32_t f = 0; f < m.mesh->totface; ++f) m.mesh->faces[f].sourceFace = f / 2;  // quads cut in two
  LscmBuildFaceLinks(m.mesh);
  // Static, because the callback is a lambda without captures and can reach only static variables
  // of this function.
  static int calls = 0;
  static char caption[128];
  SetUnwrapProgressDisplay([](const char* c, int32_t, int32_t) {
    ++calls;
    std::snprintf(caption, sizeof caption, "%s", c);
  });
  const int32_t count = LscmClusterMesh(m.mesh);
  // Taken out before the first assertion, so a failure cannot leave the callback installed for
  // later tests.
  SetUnwrapProgressDisplay(nullptr);
  ASSERT_GT(count, 0);
  EXPECT_EQ(LscmClusterCount(), count);
  EXPECT_EQ(calls, count);
  // The number in the caption is one above the number of clusters returned.
  EXPECT_EQ(std::string(caption), "#LSCM clustering and unwrapping (" + std::to_string(count + 1) + " clusters)");
  for (int32_t f = 0; f < m.mesh->totface; ++f) {
    EXPECT_GE(LscmClusterOf[f], 1);
    EXPECT_LE(LscmClusterOf[f], count);
    // Faces of one source face share a group.
    EXPECT_EQ(LscmClusterOf[f], LscmClusterOf[f ^ 1]);
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(std::isfinite(m.Uv(f, c)[0]) && std::isfinite(m.Uv(f, c)[1]));
  }
}

TEST(LscmCluster, DistortionClusteringOfTheStaticMesh) {
  // LscmClusterByDistortion takes no mesh argument and works on this shared one, so the test has
  // to fill it and free it again.
  LscmMesh* s = GetLscmMesh();
  std::vector<std::array<float, 3>> v;
  std::vector<Tri> t;
  Grid(3, 3, 1.0f, v, t);
  // The arrays must exist at their final size before vertices and faces are set by index.
  ASSERT_TRUE(LscmAllocArrays(s, int32_t(v.size()), int32_t(t.size())));
  for (size_t i = 0; i < v.size(); ++i) LscmSetVertex(s, int32_t(i), v[i][0], v[i][1], v[i][0] * v[i][1] * 0.1f, 0);
  for (size_t i = 0; i < t.size(); ++i) LscmSetFace(s, int32_t(i), t[i].a, t[i].b, t[i].c, int32_t(i), 0);
  LscmBuildFaceLinks(s);
  LscmClusterByDistortion();
  ASSERT_GT(LscmClusterCount(), 0);
  for (int32_t f = 0; f < s->totface; ++f) {
    EXPECT_GE(LscmClusterOf[f], 1);
    for (int c = 0; c < 3; ++c)
      for (int a = 0; a < 2; ++a) {
        // The finished layout fills the unit square with a border of 0.01 on every side; the extra
        // 1e-4 allows for float rounding.
        EXPECT_GE(s->texFaces[f].uv[c][a], 0.01f - 1e-4f);
        EXPECT_LE(s->texFaces[f].uv[c][a], 0.99f + 1e-4f);
      }
  }
  LscmFreeArrays(s);
}

TEST(LscmCluster, CurvatureSortKeepsLinksConsistent) {
  // A flat strip and a sharply folded end: the folded faces sort last.
  std::vector<std::array<float, 3>> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                         {0, 2, 0}, {1, 2, 0}, {0, 2, 1}, {1, 2, 1}};
  // The two folded faces stand upright at y = 2 and come first in the input, so the sort has to
  // move them. The four flat faces follow as numbers 2 to 5.
  TestMesh m(v, {{4, 5, 7}, {4, 7, 6}, {0, 1, 3}, {0, 3, 2}, {2, 3, 5}, {2, 5, 4}});
  LscmBuildFaceLinks(m.mesh);
  LscmSortFacesByCurvature(m.mesh);
  const int32_t n = m.mesh->totface;
  for (int32_t f = 0; f < n; ++f)
    for (int s = 0; s < 3; ++s) {
      const int32_t a = m.mesh->faces[f].adj[s];
      // A negative entry marks a side without a neighbour.
      if (a < 0) continue;
      // Links stay mutual after the permutation.
      const int32_t* back = m.mesh->faces[a].adj;
      // If the faces were moved without renumbering their links, a neighbour would point back at
      // the wrong face.
      EXPECT_TRUE(back[0] == f || back[1] == f || back[2] == f);
    }
  EXPECT_EQ(m.mesh->faces[0].sourceFace, 2);  // the flat end first
  for (int32_t vtx = 0; vtx < m.mesh->totvert; ++vtx)
    for (int32_t k = 0; k < m.mesh->verts[vtx].faceCount; ++k) {
      const mface& f = m.mesh->faces[m.mesh->verts[vtx].faces[k]];
      // The face lists of the vertices hold face numbers too, so they must follow the same
      // permutation; each listed face still has to contain the vertex.
      EXPECT_TRUE(f.v[0] == vtx || f.v[1] == vtx || f.v[2] == vtx);
    }
}

}  // namespace
