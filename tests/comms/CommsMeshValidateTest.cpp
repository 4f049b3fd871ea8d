// Validation of the exchange mesh and the operations on its polygon stream.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "comms/cMesh.h"
#include "comms/CommsLog.h"
#include "comms/cMessage.h"

using namespace comms;

namespace {

using comms_test::LogMark;
using comms_test::LogSince;


// A valid quad over four positions with two texture coordinates and one material.
void Quad(cMesh& m) {
  // The name matters: Validate prints it in its opening log line, which the tests compare
  // literally.
  m.Name = "quad";
  for (const cVec3& p : {cVec3(0, 0, 0), cVec3(1, 0, 0), cVec3(1, 1, 0), cVec3(0, 1, 0)}) m.Positions.Add(p);
  m.TexCoords.Add(cVec2(0, 0));
  m.TexCoords.Add(cVec2(1, 1));
  m.Materials.Add(cMaterial());
  // A polygon is a header record followed by one record per corner. The header gives 4 corners,
  // material 0 and no node. The corners carry -1 as normal because the mesh has none.
  m.Polygons.Add(cPolyRecord(4, 0, -1));
  for (int i = 0; i < 4; ++i) m.Polygons.Add(cPolyRecord(i, i % 2, -1));
}

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Reads each record by its header names. In a corner record the same three numbers are position,
// texture coordinate and normal, so one flat list can describe the whole stream.
std::vector<int> Flat(const cList<cPolyRecord>& s) {
  std::vector<int> v;
  for (const cPolyRecord& r : s) v.insert(v.end(), {r.Degree, r.Material, r.Node});
  return v;
}

}  // namespace

TEST(CommsMeshValidate, EmptyAndValidMeshesPass) {
  cMesh empty;
  EXPECT_TRUE(empty.Validate(true));
  EXPECT_EQ(empty.GetPolygonCount(), 0);
  // With no polygons there is none that is not a triangle, so the answer is true.
  EXPECT_TRUE(empty.IsTriangulated());
  cMesh quad;
  Quad(quad);
  const size_t mark = LogMark();
  EXPECT_TRUE(quad.Validate(true));
  // A valid mesh logs the opening line and nothing else, even when verbose.
  EXPECT_EQ(LogSince(mark), "Validating mesh \"quad\"...\r\n");
}

// Each case breaks one thing in the valid quad; the first problem is named, and only when verbose.
TEST(CommsMeshValidate, FirstProblemIsReported) {
  // `breakIt` changes a fresh quad and `message` is the exact log text expected, so rewording a
  // message in Validate means changing it here too.
  struct Case {
    std::function<void(cMesh&)> breakIt;
    const char* message;
  };
  const Case cases[] = {
      {[](cMesh& m) { m.Positions[1].y = kNaN; }, "Position at index 1 = { 1.00 nan 0.00 } has NaN."},
      {[](cMesh& m) { m.Positions[2].z = kInf; }, "Position at index 2 = { 1.00 1.00 inf } has NaN."},
      {[](cMesh& m) { m.Positions[0].x = -2e30f; },
       "Position at index 0 = { -2000000030094932439753377710080.00 0.00 0.00 } is out of infinity."},
      {[](cMesh& m) { m.TexCoords[1].x = kNaN; }, "Texture coordinate at index 1 = { nan 1.00 } has NaN."},
      {[](cMesh& m) { m.TexCoords[0].y = 3e30f; },
       "Texture coordinate at index 0 = { 0.00 2999999894026671207801419726848.00 } is out of infinity."},
      {[](cMesh& m) {
         // The counts are compared when both lists are filled. Tangents without normals are
         // accepted, as the cases below with a single tangent frame get past this check.
         m.Normals.Add(cVec3(0, 0, 1), 2);
         m.Tangents.Add(cTangentFrame{}, 3);
       },
       "Number of normals = 2 is not equal number of tangents = 3."},
      {[](cMesh& m) { m.Normals.Add(cVec3(kNaN, 0, 1)); }, "Normal at index 0 = { nan 0.00 1.00 } has NaN."},
      {[](cMesh& m) {
         m.Tangents.Add(cTangentFrame{cVec3(0, 0, 0), cVec3(0, kInf, 0)});
       },
       "BiTangent at index 0 = { 0.00 inf 0.00 } has NaN."},
      {[](cMesh& m) {
         m.Tangents.Add(cTangentFrame{cVec3(0, 2e30f, 0), cVec3(0, kNaN, 0)});
       },
       "BiTangent at index 0 = { 0.00 nan 0.00 } has NaN."},  // every NaN before any range check
      {[](cMesh& m) {
         // With both vectors finite the range check is reached, and 2e30 is beyond its limit.
         m.Tangents.Add(cTangentFrame{cVec3(0, 2e30f, 0), cVec3(0, 0, 0)});
       },
       "Tangent at index 0 = { 0.00 2000000030094932439753377710080.00 0.00 } is out of infinity."},
      {[](cMesh& m) { m.Polygons[0].Degree = 2; }, "Polygon 0 = { 2 0 -1 } has degree less than 3."},
      {[](cMesh& m) { m.Polygons[0].Material = 1; }, "Polygon 0 = { 4 1 -1 } has material index out of available 1."},
      {[](cMesh& m) { m.Polygons[0].Material = -1; }, "Polygon 0 = { 4 -1 -1 } has material index out of available 1."},
      {[](cMesh& m) { m.Polygons[0].Degree = 5; }, "Polygon 0 has less than declared number of indices = 5."},
      {[](cMesh& m) { m.Polygons[3].Position = 4; }, "Polygon 0 has position index 4 that is out of available 4."},
      {[](cMesh& m) { m.Polygons[4].Position = -1; }, "Polygon 0 has position index -1 that is out of available 4."},
      {[](cMesh& m) { m.Polygons[2].TexCoord = 2; },
       "Polygon 0 has texture coordinate index 2 that is out of available 2."},
      {[](cMesh& m) {
         // Four normals allow indices 0 to 3, so 4 is the first one outside. Record 1 is the
         // polygon's first corner, right after the header.
         m.Normals.Add(cVec3(0, 0, 1), 4);
         m.Polygons[1].Normal = 4;
       },
       "Polygon 0 has normal index 4 that is out of available 4."},
  };
  for (const Case& c : cases) {
    const std::string want = c.message;
    SCOPED_TRACE(want);
    cMesh m;
    Quad(m);
    c.breakIt(m);
    EXPECT_FALSE(m.Validate(false));
    size_t mark = LogMark();
    EXPECT_FALSE(m.Validate(false));
    // Not verbose means fully silent: even the opening line is missing.
    EXPECT_EQ(LogSince(mark), "");
    mark = LogMark();
    EXPECT_FALSE(m.Validate(true));
    // Comparing the whole text also proves that Validate stops at the first problem and logs no
    // second message.
    EXPECT_EQ(LogSince(mark), "Validating mesh \"quad\"...\r\n" + want + "\r\n");
  }
}

TEST(CommsMeshValidate, AbsentAndZeroIndicesFollowTheMeshLists) {
  struct Case {
    // The first three are list sizes, t and n the texture coordinate and normal index given to
    // every corner, and `valid` the expected answer.
    int texCoords, normals, tangents;
    int32_t t, n;
    bool valid;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, true},    // 0 is accepted when the mesh has none
      {0, 0, 0, -1, -1, true},  // negative: the corner has none
      {0, 0, 0, 1, 0, false},  {2, 0, 0, 1, 0, true}, {2, 4, 0, 0, 3, true},
      {2, 4, 0, 0, 4, false},  {2, 0, 5, 0, 4, true},  // the tangent frames count as well
  };
  for (const Case& c : cases) {
    cMesh m;
    for (int i = 0; i < 3; ++i) m.Positions.Add(cVec3(float(i), 0, 0));
    m.TexCoords.Add(cVec2(), c.texCoords);
    m.Normals.Add(cVec3(0, 0, 1), c.normals);
    m.Tangents.Add(cTangentFrame{}, c.tangents);
    // Material 0 and node 0 are used although the mesh has neither list. Index 0 passes when there
    // are no materials, just as it does for absent texture coordinates and normals.
    m.Polygons.Add(cPolyRecord(3, 0, 0));
    for (int i = 0; i < 3; ++i) m.Polygons.Add(cPolyRecord(i, c.t, c.n));
    EXPECT_EQ(m.Validate(false), c.valid) << c.texCoords << " " << c.normals << " " << c.t << " " << c.n;
  }
}

TEST(CommsMeshPolygons, FanTriangulationKeepsMaterialAndNode) {
  cMesh m;
  m.Polygons.Add(cPolyRecord(5, 2, 1));
  // The tens digit tells position, texture coordinate and normal apart, so the expected list shows
  // that each corner moves as a whole.
  for (int i = 0; i < 5; ++i) m.Polygons.Add(cPolyRecord(10 + i, 20 + i, 30 + i));
  m.Polygons.Add(cPolyRecord(2, 0, 0));  // too few corners: dropped
  m.Polygons.Add(cPolyRecord(7, 7, 7));
  m.Polygons.Add(cPolyRecord(8, 8, 8));
  // Counting goes by headers, so the polygon with 2 corners is included here although Triangulate
  // drops it.
  EXPECT_EQ(m.GetPolygonCount(), 2);
  EXPECT_FALSE(m.IsTriangulated());
  m.Triangulate();
  // The fan keeps corner 0 and pairs it with (1, 2), (2, 3) and (3, 4): 5 corners give 5 - 2 = 3
  // triangles, each with its own copy of the header's material and node.
  EXPECT_EQ(Flat(m.Polygons), (std::vector<int>{3, 2, 1, 10, 20, 30, 11, 21, 31, 12, 22, 32,  //
                                                3, 2, 1, 10, 20, 30, 12, 22, 32, 13, 23, 33,  //
                                                3, 2, 1, 10, 20, 30, 13, 23, 33, 14, 24, 34}));
  EXPECT_TRUE(m.IsTriangulated());
  const std::vector<int> before = Flat(m.Polygons);
  // A second pass over triangles must change nothing, so callers need not check IsTriangulated
  // first.
  m.Triangulate();
  EXPECT_EQ(Flat(m.Polygons), before);
}

TEST(CommsMeshPolygons, CountingVisitsHeadersAndMalformedStreamsEnd) {
  cMesh m;
  for (int degree : {3, 4, 5}) {
    m.Polygons.Add(cPolyRecord(degree, 0, 0));
    m.Polygons.Add(cPolyRecord(), degree);
  }
  // One header plus the corners of each polygon: 4 + 5 + 6 = 15. The bad header added below
  // therefore has index 15.
  EXPECT_EQ(m.Polygons.count, 15);
  EXPECT_EQ(m.GetPolygonCount(), 3);
  // A header claiming more corners than follow, or a negative count, ends every walk.
  m.Polygons.Add(cPolyRecord(-1, 0, 0));
  EXPECT_EQ(m.GetPolygonCount(), 3);
  m.Polygons[15].Degree = 100;
  EXPECT_EQ(m.GetPolygonCount(), 3);
  cList<cPolyRecord> out;
  m.TriangulatePolygons(out);
  // The polygons ahead of the bad header still count: 3, 4 and 5 corners give 1, 2 and 3
  // triangles, each taking 4 records.
  EXPECT_EQ(out.count, (1 + 2 + 3) * 4);
  // Both calls need only return on this malformed stream. The mesh has no positions either, so
  // CalcNormals must not index the list with the corners' values unchecked.
  m.FlipPolygons();
  m.CalcNormals();
}

TEST(CommsMeshPolygons, FlipReversesCornerOrder) {
  cMesh m;
  m.Polygons.Add(cPolyRecord(4, 9, 8));
  for (int i = 0; i < 4; ++i) m.Polygons.Add(cPolyRecord(i, i, i));
  m.Polygons.Add(cPolyRecord(3, 1, 1));
  for (int i = 0; i < 3; ++i) m.Polygons.Add(cPolyRecord(i, 0, 0));
  m.FlipPolygons();
  // Headers stay in front of their corners, which are reversed as whole records: 0 1 2 3 becomes 3
  // 2 1 0. Each polygon is turned within its own span.
  EXPECT_EQ(Flat(m.Polygons), (std::vector<int>{4, 9, 8, 3, 3, 3, 2, 2, 2, 1, 1, 1, 0, 0, 0,  //
                                                3, 1, 1, 2, 0, 0, 1, 0, 0, 0, 0, 0}));
}

TEST(CommsMeshPolygons, CalcNormalsWeighsFacesAndFallsBackToZ) {
  cMesh m;
  m.Positions.Add(cVec3(0, 0, 0));
  m.Positions.Add(cVec3(1, 0, 0));
  m.Positions.Add(cVec3(0, 1, 0));
  m.Positions.Add(cVec3(5, 5, 5));  // used by no polygon
  m.Positions.Add(cVec3(2, 0, 0));  // only in a degenerate triangle
  // Ten stale normals, and the stale index 7 in the corners below, must both be replaced: the
  // result is one normal per position, with each corner's normal index equal to its position
  // index.
  m.Normals.Add(cVec3(9, 9, 9), 10);
  m.Polygons.Add(cPolyRecord(3, 0, 0));
  for (int i = 0; i < 3; ++i) m.Polygons.Add(cPolyRecord(i, -1, 7));
  m.Polygons.Add(cPolyRecord(3, 0, 0));
  // Points 0, 1 and 4 lie on the x axis, so this face's cross product is zero. It adds nothing to
  // the sums, and position 4, used nowhere else, falls back to +z like the unused position 3.
  for (int i : {0, 1, 4}) m.Polygons.Add(cPolyRecord(i, -1, 7));
  EXPECT_EQ(&m.CalcNormals(), &m);
  ASSERT_EQ(m.Normals.count, 5);
  EXPECT_EQ(m.Normals.capacity, 5);
  for (int i : {0, 1, 2}) EXPECT_EQ(m.Normals[i], cVec3(0, 0, 1));
  EXPECT_EQ(m.Normals[3], cVec3(0, 0, 1));
  EXPECT_EQ(m.Normals[4], cVec3(0, 0, 1));
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(m.Polygons[i].Normal, m.Polygons[i].Position);
  // Record 4 is the second header, so record 7 is its last corner, which uses position 4.
  EXPECT_EQ(m.Polygons[7].Normal, 4);

  // A larger face weighs more: two faces at right angles, the larger one pulls the shared normal.
  cMesh w;
  w.Positions.Add(cVec3(0, 0, 0));
  w.Positions.Add(cVec3(3, 0, 0));
  w.Positions.Add(cVec3(0, 3, 0));
  w.Positions.Add(cVec3(0, 0, 1));
  w.Polygons.Add(cPolyRecord(3, 0, 0));
  for (int i : {0, 1, 2}) w.Polygons.Add(cPolyRecord(i, 0, 0));
  w.Polygons.Add(cPolyRecord(3, 0, 0));
  // The order 0, 3, 1 gives the cross product (0, 0, 1) x (3, 0, 0) = (0, 3, 0). The first face
  // gives (3, 0, 0) x (0, 3, 0) = (0, 0, 9).
  for (int i : {0, 3, 1}) w.Polygons.Add(cPolyRecord(i, 0, 0));
  w.CalcNormals();
  const cVec3 n = w.Normals[0];
  EXPECT_NEAR(n.x, 0, 1e-6);
  // The sum (0, 3, 9) has z / y = 3, and normalizing keeps that ratio. Faces weighed equally would
  // give 1.
  EXPECT_NEAR(n.z / n.y, 9.0f / 3.0f, 1e-5);

  cMesh none;
  none.Normals.Add(cVec3(), 3);
  none.CalcNormals();
  // No positions means no normals, so the old ones have to go.
  EXPECT_EQ(none.Normals.count, 0);
}

TEST(CommsMeshPolygons, ClearEmptiesGeometryButKeepsMaterialsAndCapacity) {
  cMesh m;
  Quad(m);
  const int capacity = m.Positions.capacity;
  EXPECT_EQ(&m.Clear(), &m);
  EXPECT_EQ(m.Positions.count, 0);
  // Clear keeps the storage, so a mesh can be refilled without allocating again. Free is the call
  // that releases it.
  EXPECT_EQ(m.Positions.capacity, capacity);
  EXPECT_EQ(m.Polygons.count, 0);
  EXPECT_EQ(m.TexCoords.count, 0);
  EXPECT_TRUE(m.Name.IsEmpty());
  // Materials survive, so polygons added after Clear can go on using the same material indices.
  EXPECT_EQ(m.Materials.count, 1);
}
