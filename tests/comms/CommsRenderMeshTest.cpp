// Render meshes and their scene tree, drawn through a renderer that keeps the raw records it is handed:
// edge adjacency, the source-vertex rule, shadow-volume counts of a closed box, picking, the lighting and
// sphere-mapping formulas against hand-computed values, the world-vertex transform and the tree walks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "comms/cRender.h"
#include "comms/cRenderMesh.h"
#include "comms/cSceneNode.h"
#include "comms/cVertexLayout.h"
#include "comms/cViewer.h"

using namespace comms;

namespace {

struct RawDraw {
  int type = 0;
  cVertexLayout layout;
  int count = 0;
  std::vector<unsigned char> bytes;  // count records of the layout's stride
  std::vector<int32_t> indices;
  bool hadIndices = false;
};

struct RawLine {
  cVec3 a, b;
};

// Keeps every primitive's records as bytes, whatever their layout, and every line's ends.
class RawRecorder : public cRender {
 public:
  void DrawPrimitive(int type, const cVertexLayout& layout, const void* vertices, int count, const int32_t* indices,
                     int indexCount, int) override {
    RawDraw d;
    d.type = type;
    d.layout = layout;
    d.count = count;
    const size_t n = size_t(count) * size_t(layout.Stride());
    d.bytes.resize(n);
    if (n) std::memcpy(d.bytes.data(), vertices, n);
    d.hadIndices = indices != nullptr;
    if (indices) d.indices.assign(indices, indices + indexCount);
    draws.push_back(d);
  }
  void DrawLine(const cVec3& a, const cVec3& b, const cColor&, float) override { lines.push_back({a, b}); }
  std::vector<RawDraw> draws;
  std::vector<RawLine> lines;
};

struct Installed {
  RawRecorder render;
  cRender* old = cCurrentRender;
  Installed() { cCurrentRender = &render; }
  ~Installed() { cCurrentRender = old; }
};

cRenderVertex At(float x, float y, float z) {
  cRenderVertex v;
  v.Position = cVec3(x, y, z);
  return v;
}

void ExpectNear(const cVec3& a, const cVec3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// The unit cube about the origin, every face wound so that (P1 - P0) x (P2 - P0) points outwards.
std::unique_ptr<cRenderMesh> Box() {
  std::vector<cRenderVertex> v;
  for (int i = 0; i < 8; ++i) v.push_back(At(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1));
  const int32_t idx[36] = {0, 2, 1, 1, 2, 3,  4, 5, 6, 5, 7, 6,  0, 1, 4, 1, 5, 4,
                           2, 6, 3, 3, 6, 7,  0, 4, 2, 2, 4, 6,  1, 3, 5, 3, 7, 5};
  return std::make_unique<cRenderMesh>("Box", v.data(), 8, idx, 36);
}

TEST(CommsRenderMesh, VertexRecordIsTheFullLayout) {
  EXPECT_EQ(sizeof(cRenderVertex), 60u);
  EXPECT_EQ(offsetof(cRenderVertex, Color), 12u);
  EXPECT_EQ(offsetof(cRenderVertex, Normal), 16u);
  EXPECT_EQ(offsetof(cRenderVertex, U), 28u);
  EXPECT_EQ(offsetof(cRenderVertex, Tangent), 36u);
  EXPECT_EQ(offsetof(cRenderVertex, Bitangent), 48u);
  EXPECT_EQ(cVertexLayout::Full().Stride(), 60);
  EXPECT_EQ(cVertexLayout::PositionOnly().Stride(), 16);
}

TEST(CommsRenderMesh, OneTriangleEdgesAndCornerEdges) {
  const cRenderVertex v[3] = {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)};
  const int32_t idx[3] = {0, 1, 2};
  cRenderMesh m("Tri", v, 3, idx, 3);
  ASSERT_EQ(m.Edges.Count(), 4);
  EXPECT_EQ(m.Edges[0], (cMeshEdge{0, 0, 0, 0}));
  EXPECT_EQ(m.Edges[1], (cMeshEdge{0, 1, 0, -1}));
  EXPECT_EQ(m.Edges[2], (cMeshEdge{1, 2, 0, -1}));
  EXPECT_EQ(m.Edges[3], (cMeshEdge{0, 2, -1, 0}));
  ASSERT_EQ(m.CornerEdges.Count(), 3);
  EXPECT_EQ(m.CornerEdges[0], 1);
  EXPECT_EQ(m.CornerEdges[1], 2);
  EXPECT_EQ(m.CornerEdges[2], -3);
}

TEST(CommsRenderMesh, SharedEdgeKnowsBothTriangles) {
  const cRenderVertex v[4] = {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0), At(1, 1, 0)};
  const int32_t idx[6] = {0, 1, 2, 2, 1, 3};
  cRenderMesh m("Quad", v, 4, idx, 6);
  int shared = 0;
  for (const cMeshEdge& e : m.Edges)
    if (e.V0 == 1 && e.V1 == 2) {
      ++shared;
      EXPECT_EQ(e.Corner0, 0);
      EXPECT_EQ(e.Corner1, 3);
    }
  EXPECT_EQ(shared, 1);
  EXPECT_EQ(m.Edges.Count(), 1 + 5);
  EXPECT_EQ(m.CornerEdges[1], -m.CornerEdges[3]);
}

TEST(CommsRenderMesh, ConstructorsIgnoreMissingArraysAndStartFromAnEmptyBox) {
  cRenderMesh empty;
  EXPECT_GT(empty.Bounds.min.x, empty.Bounds.max.x);
  cRenderMesh none("None", static_cast<const cRenderVertex*>(nullptr), 5, nullptr, 3);
  EXPECT_EQ(none.Vertices.Count(), 0);
  EXPECT_EQ(none.Edges.Count(), 0);
  EXPECT_GT(none.Bounds.min.x, none.Bounds.max.x);

  // Points away from the origin: the box is theirs alone.
  const cRenderVertex v[3] = {At(2, 3, 4), At(5, 3, 4), At(2, 7, 9)};
  const int32_t idx[3] = {0, 1, 2};
  cRenderMesh copied("Far", v, 3, idx, 3);
  ExpectNear(copied.Bounds.min, cVec3(2, 3, 4));
  ExpectNear(copied.Bounds.max, cVec3(5, 7, 9));

  auto* adoptedVertices = new cRenderVertex[3]{v[0], v[1], v[2]};
  auto* adoptedIndices = new int32_t[3]{0, 1, 2};
  cRenderMesh adopted(cAdoptArrays{}, "Adopted", adoptedVertices, 3, adoptedIndices, 3);
  EXPECT_EQ(adopted.Vertices.items, adoptedVertices);
  EXPECT_EQ(adopted.Indices.items, adoptedIndices);
  EXPECT_EQ(adopted.Vertices.capacity, 3);
  EXPECT_EQ(adopted.Edges.Count(), 4);
  ExpectNear(adopted.Bounds.min, cVec3(2, 3, 4));
}

TEST(CommsRenderMesh, ClosedBoxShadowVolumeHasSilhouetteQuadsAndCaps) {
  auto box = Box();
  // Far out along +x, a little off the axis: only the +x face is lit, its four rim edges are the silhouette.
  box->BuildShadowVolume(cVec3(50, 0.3f, 0.2f));
  EXPECT_EQ(box->ShadowVolume.Count(), 6 * 4 + 6 * 2);
  int extruded = 0;
  for (const cVec4& p : box->ShadowVolume) {
    if (p.w == 0) {
      ++extruded;
      EXPECT_LT(p.x, 0);  // pushed away from the light
    } else {
      EXPECT_EQ(p.w, 1.0f);
    }
  }
  EXPECT_EQ(extruded, 3 * 4 + 3 * 2);

  // From a corner direction three faces are lit and the silhouette is a ring of six edges.
  box->BuildShadowVolume(cVec3(40, 50, 60));
  EXPECT_EQ(box->ShadowVolume.Count(), 6 * 6 + 6 * 6);

  Installed rec;
  box->DrawShadowVolume();
  ASSERT_EQ(rec.render.draws.size(), 1u);
  EXPECT_EQ(rec.render.draws[0].type, 4);
  EXPECT_EQ(rec.render.draws[0].count, box->ShadowVolume.Count());
  EXPECT_FALSE(rec.render.draws[0].hadIndices);
  EXPECT_EQ(rec.render.draws[0].layout.Stride(), 16);
}

TEST(CommsRenderMesh, PickFindsTheNearestHitOnEitherFace) {
  auto box = Box();
  float d = 0;
  EXPECT_TRUE(box->Pick(cVec3(0.2f, 0.1f, 5), cVec3(0, 0, -1), d));
  EXPECT_NEAR(d, 4.0f, 1e-5f);
  // From inside: the back face ahead, not the face behind the origin.
  EXPECT_TRUE(box->Pick(cVec3(0.2f, 0.1f, 0), cVec3(0, 0, -1), d));
  EXPECT_NEAR(d, 1.0f, 1e-5f);
  d = 0;
  EXPECT_FALSE(box->Pick(cVec3(3, 3, 5), cVec3(0, 0, -1), d));
  EXPECT_EQ(d, 1e30f);
}

TEST(CommsRenderMesh, DrawUsesVerticesUntilTransformThenTheWorldCopy) {
  auto box = Box();
  Installed rec;
  box->Draw();
  cMat4 world = cMat4Translation(cVec3(10, 0, 0));
  box->Transform(world);
  box->Draw();
  ASSERT_EQ(rec.render.draws.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const RawDraw& d = rec.render.draws[size_t(i)];
    EXPECT_EQ(d.type, 4);
    EXPECT_EQ(d.layout.Elements.Count(), 6);
    EXPECT_EQ(d.layout.Stride(), 60);
    EXPECT_EQ(d.count, 8);
    EXPECT_EQ(d.indices.size(), 36u);
    cRenderVertex first;
    std::memcpy(&first, d.bytes.data(), sizeof first);
    ExpectNear(first.Position, cVec3(i == 0 ? -1 : 9, -1, -1));
  }
  ExpectNear(box->Vertices[0].Position, cVec3(-1, -1, -1));
  float d = 0;
  EXPECT_TRUE(box->Pick(cVec3(9.5f, 0, 5), cVec3(0, 0, -1), d));
  EXPECT_NEAR(d, 4.0f, 1e-5f);
  EXPECT_FALSE(box->Pick(cVec3(0.2f, 0, 5), cVec3(0, 0, -1), d));

  rec.render.lines.clear();
  box->DrawEdges(cColorWhite, 1);
  EXPECT_EQ(int(rec.render.lines.size()), box->Edges.Count());  // the dummy entry too: a point at vertex 0
  ExpectNear(rec.render.lines[0].a, cVec3(9, -1, -1));
  ExpectNear(rec.render.lines[0].b, cVec3(9, -1, -1));
}

TEST(CommsRenderMesh, TransformTurnsNormalsByTheInverseTranspose) {
  cRenderVertex v = At(1, 1, 0);
  const float k = 1 / std::sqrt(2.0f);
  v.Normal = cVec3(k, k, 0);
  v.Tangent = cVec3(1, 0, 0);
  const int32_t idx[3] = {0, 0, 0};
  cRenderMesh m("One", &v, 1, idx, 3);
  m.Transform(cMat4::FromMat3(cMat3Diagonal(cVec3(2, 1, 1)), cVec3(0, 0, 3)));
  ExpectNear(m.WorldVertices[0].Position, cVec3(2, 1, 3));
  ExpectNear(m.WorldVertices[0].Normal, cVec3(0.5f * k, k, 0));  // not renormalised
  ExpectNear(m.WorldVertices[0].Tangent, cVec3(0.5f, 0, 0));
  // A matrix without an inverse leaves the directions alone.
  m.Transform(cMat4::FromMat3(cMat3Diagonal(cVec3(2, 0, 1)), cVec3Zero));
  ExpectNear(m.WorldVertices[0].Position, cVec3(2, 0, 0));
  ExpectNear(m.WorldVertices[0].Normal, cVec3(k, k, 0));
}

TEST(CommsRenderMesh, NormalsAndTangentsFromTheTriangles) {
  cRenderVertex v[4] = {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0), At(1, 1, 0)};
  v[1].U = 1;
  v[2].V = 1;
  v[3].U = v[3].V = 1;
  const int32_t idx[6] = {0, 1, 2, 2, 1, 3};
  cRenderMesh m("Quad", v, 4, idx, 6);
  m.CalcNormals();
  for (const cRenderVertex& x : m.Vertices) ExpectNear(x.Normal, cVec3(0, 0, 1));
  m.CalcTangents();
  ExpectNear(m.Vertices[0].Tangent, cVec3(1, 0, 0));
  ExpectNear(m.Vertices[0].Bitangent, cVec3(0, 1, 0));
  // Vertex 1 is never a first corner: its frame is left as it was.
  ExpectNear(m.Vertices[1].Tangent, cVec3(0, 0, 0));

  struct Case {
    cVec3 normal, tangent;
  };
  for (const Case c : {Case{{0, 0, 1}, {1, 0, 0}}, Case{{0, 0, -1}, {-1, 0, 0}}}) {
    cRenderVertex a = v[0];
    a.Normal = c.normal;
    cCalcTriangleTangents(a, v[1], v[2]);
    ExpectNear(a.Tangent, c.tangent);
    ExpectNear(a.Bitangent, cVec3(0, 1, 0));
  }
  // A texture mapping that does not vary gives no frame.
  cRenderVertex flat[3] = {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)};
  flat[0].Tangent = cVec3(7, 7, 7);
  cCalcTriangleTangents(flat[0], flat[1], flat[2]);
  ExpectNear(flat[0].Tangent, cVec3(0, 0, 0));
}

TEST(CommsRenderMesh, LightAndSphereMapMatchHandComputedValues) {
  cRenderVertex v = At(0, 0, 0);
  v.Normal = cVec3(0, 0, 1);
  v.Tangent = cVec3(1, 0, 0);
  v.Bitangent = cVec3(0, 1, 0);
  const int32_t idx[3] = {0, 0, 0};
  cRenderMesh m("One", &v, 1, idx, 3);
  m.Material.Diffuse = cColor(1, 0.5f, 0, 1);
  m.Material.Specular = cColor(0, 0, 1, 1);
  m.Material.Ambient = cColor(0.5f, 1, 0.25f, 1);
  m.Material.Shininess = 2;

  cCamera camera;
  camera.Init(0);
  camera.position = cVec3(0, 0, 5);
  cViewer viewer(camera);
  Installed rec;
  rec.render.SetViewer(&viewer);

  // L = (0, 0.6, 0.8), E = (0, 0, 1), R = (0, -0.6, 0.8): s = 0.8^2 = 0.64.
  // Colour (0.8, 0.4, 0.64, 1.44 clamped): bytes 204, 102, 163, 255.
  m.Light(cVec3(0, 3, 4), cColorWhite, cColorWhite);
  EXPECT_EQ(m.Vertices[0].Color, 0xFFA366CCu);
  // A light behind the surface: no diffuse, and a reflection away from the eye.
  m.Light(cVec3(0, 0, -4), cColorWhite, cColorWhite);
  EXPECT_EQ(m.Vertices[0].Color, 0x00000000u);

  m.SetAmbient(cColor(1, 0.5f, 1, 1));
  EXPECT_EQ(m.Vertices[0].Color, cColor(0.5f, 0.5f, 0.25f, 1).ToAbgr());

  // Identity view: P' = (0, 0, -2), N' = (0, 0.6, 0.8), E = (0, 0, -1), R = (0, 0.96, 0.28), m = 3.2.
  m.Vertices[0].Position = cVec3(0, 0, -2);
  m.Vertices[0].Normal = cVec3(0, 0.6f, 0.8f);
  viewer.view = cMat4Identity;
  m.SphereMap();
  EXPECT_NEAR(m.Vertices[0].U, 0.5f, 1e-5f);
  EXPECT_NEAR(m.Vertices[0].V, 0.8f, 1e-5f);
}

TEST(CommsSceneNode, FindPrefersADirectChildOverADeeperOne) {
  cSceneNode root(nullptr);
  auto* inner = new cSceneNode(nullptr);
  inner->AddChild("x", nullptr, cVec3One, cQuat(0, 0, 0, 1), cVec3Zero);
  root.AddLink("a", inner, cVec3One, cQuat(0, 0, 0, 1), cVec3Zero);
  root.AddChild("x", nullptr, cVec3One, cQuat(0, 0, 0, 1), cVec3(1, 2, 3));
  cSceneLink* found = root.Find("x");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, root.Children[1]);
  EXPECT_EQ(root.Find("a"), root.Children[0]);
  EXPECT_EQ(root.Find("b"), nullptr);
  // Deeper links are found when no direct one matches.
  inner->AddChild("deep", nullptr, cVec3One, cQuat(0, 0, 0, 1), cVec3Zero);
  EXPECT_EQ(root.Find("deep"), inner->Children[1]);
}

TEST(CommsSceneNode, TreePlacesDrawsAndCollectsEveryMeshOwnFirst) {
  const cRenderVertex v[3] = {At(1, 0, 0), At(0, 1, 0), At(0, 0, 1)};
  const int32_t idx[3] = {0, 1, 2};
  auto* rootMesh = new cRenderMesh("Root", v, 3, idx, 3);
  auto* childMesh = new cRenderMesh("Child", v, 3, idx, 3);
  auto* grandMesh = new cRenderMesh("Grand", v, 3, idx, 3);
  cSceneNode root(rootMesh);
  // Scale 2, then a quarter turn about z (x goes to y), then a move by (10, 0, 0).
  const float s = std::sqrt(0.5f);
  root.AddChild("child", childMesh, cVec3(2, 2, 2), cQuat(0, 0, s, s), cVec3(10, 0, 0));
  root.Children[0]->Node->AddChild("grand", grandMesh, cVec3One, cQuat(0, 0, 0, 1), cVec3(0, 0, 5));

  cList<cRenderMesh*> meshes;
  root.CollectMeshes(meshes);
  ASSERT_EQ(meshes.Count(), 3);
  EXPECT_EQ(meshes[0], rootMesh);
  EXPECT_EQ(meshes[1], childMesh);
  EXPECT_EQ(meshes[2], grandMesh);

  root.Transform(cMat4Identity);
  ExpectNear(rootMesh->WorldVertices[0].Position, cVec3(1, 0, 0));
  ExpectNear(childMesh->WorldVertices[0].Position, cVec3(10, 2, 0));
  ExpectNear(grandMesh->WorldVertices[0].Position, cVec3(10, 2, 5));

  Installed rec;
  root.Draw();
  ASSERT_EQ(rec.render.draws.size(), 3u);
  cRenderVertex first;
  std::memcpy(&first, rec.render.draws[1].bytes.data(), sizeof first);
  ExpectNear(first.Position, cVec3(10, 2, 0));
  root.DrawEdges(cColorRed, 1);
  EXPECT_EQ(rec.render.lines.size(), 3u * 4u);

  root.SetMesh(nullptr);
  meshes.Clear();
  root.CollectMeshes(meshes);
  EXPECT_EQ(meshes.Count(), 2);
}

}  // namespace
