// Writes the progressive-mesh view's sample model, "Models\hydra.c2m": a body with five heads on curved
// necks, one closed surface made as a sphere grid pushed out along five directions, in VertexN (position,
// normal, texture coordinates), as one Geometry "hydra" under one Texture node named after the bark
// picture the tree generator ships ("Textures\RedOakBark.tga"), in the node stream format. The grid has
// 24 rings of 32 segments and shares its seam and pole vertices, so the mesh has no border.
// Usage: make_hydra_model <output file>.
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine_base/kStream.h"
#include "math/Vector3D.h"
#include "scene/Geometry.h"
#include "engine_root/SceneLibrary.h"
#include "scene/Texture.h"

namespace {

struct VertexN {
  float x, y, z, nx, ny, nz, u, v;
};

constexpr int kRings = 24, kSegments = 32;
constexpr float kPi = 3.14159265f;

// The body's radius in a direction: 40, swollen into a head wherever the direction nears one of five
// directions spread around the upper half.
float Radius(const Vector3D& d) {
  float r = 40.0f;
  for (int h = 0; h < 5; ++h) {
    const float a = 2.0f * kPi * float(h) / 5.0f;
    Vector3D head(std::cos(a) * 0.8f, std::sin(a) * 0.8f, 0.6f);
    head.normalize();
    const float c = d.x * head.x + d.y * head.y + d.z * head.z;
    if (c > 0.8f) r += 60.0f * std::pow((c - 0.8f) / 0.2f, 2.0f);
  }
  return r;
}

Vector3D Point(float theta, float phi) {
  Vector3D d(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
  const float r = Radius(d);
  return Vector3D(d.x * r, d.y * r, d.z * r);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_hydra_model <output file>\n");
    return 2;
  }
  InstallSceneLibrary();
  RegisterSceneClasses();

  // Vertex 0 the north pole, then (kRings - 1) rings of kSegments, then the south pole.
  std::vector<VertexN> vertices;
  auto add = [&](float theta, float phi, float u, float v) {
    const Vector3D p = Point(theta, phi);
    const float e = 0.01f;
    Vector3D a = Point(theta + e, phi), b = Point(theta, phi + e);
    if (theta < e || theta > kPi - e) a = Point(theta, phi + kPi / 2), b = Point(theta, phi);
    Vector3D ta(a.x - p.x, a.y - p.y, a.z - p.z), tb(b.x - p.x, b.y - p.y, b.z - p.z);
    Vector3D n(ta.y * tb.z - ta.z * tb.y, ta.z * tb.x - ta.x * tb.z, ta.x * tb.y - ta.y * tb.x);
    if (n.norm() < 1e-6f) n = Vector3D(p.x, p.y, p.z);
    n.normalize();
    vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, u, v});
  };
  add(0.0f, 0.0f, 0.5f, 0.0f);
  for (int r = 1; r < kRings; ++r)
    for (int s = 0; s < kSegments; ++s)
      add(kPi * float(r) / kRings, 2 * kPi * float(s) / kSegments, float(s) / kSegments, float(r) / kRings);
  add(kPi, 0.0f, 0.5f, 1.0f);
  const int south = int(vertices.size()) - 1;

  std::vector<uint16_t> indices;
  auto ring = [](int r, int s) { return 1 + (r - 1) * kSegments + (s % kSegments); };
  auto tri = [&](int a, int b, int c) {
    for (int i : {a, b, c}) indices.push_back(static_cast<uint16_t>(i));
  };
  for (int s = 0; s < kSegments; ++s) tri(0, ring(1, s + 1), ring(1, s));
  for (int r = 1; r + 1 < kRings; ++r)
    for (int s = 0; s < kSegments; ++s) {
      tri(ring(r, s), ring(r, s + 1), ring(r + 1, s));
      tri(ring(r, s + 1), ring(r + 1, s + 1), ring(r + 1, s));
    }
  for (int s = 0; s < kSegments; ++s) tri(south, ring(kRings - 1, s), ring(kRings - 1, s + 1));

  Texture texture;
  texture.SetName("Textures\\RedOakBark.tga");
  auto* geometry = new Geometry();
  geometry->SetName("hydra");
  geometry->Create(int32_t(vertices.size()), int32_t(indices.size()), VertexFormat::VertexN,
                   PrimitiveType::TriangleList);
  geometry->Mesh.setVertices(vertices.data(), int(vertices.size()));
  geometry->Mesh.setIndices(indices.data(), int(indices.size()));
  geometry->AABB = AABoundBox(Vector3D(-100, -100, -100), Vector3D(100, 100, 100));
  texture.LinkChild(geometry);
  FOutStream out(argv[1]);
  if (!texture.WriteNodeStream(out)) {
    std::fprintf(stderr, "make_hydra_model: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
