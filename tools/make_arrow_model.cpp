// Writes the move gizmo's arrow model, "Models\arrow.c2m": a shaft and a cone head along +z from 0 to 1
// (a unit arrow the gizmo scales), as a Geometry under a Shader node named "transformtools", in the node
// stream format. Usage: make_arrow_model <output file>.
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine_base/kStream.h"
#include "math/Vector3D.h"
#include "scene/Geometry.h"
#include "engine_root/SceneLibrary.h"
#include "scene/Shader.h"
#include "widgets/ParamSurface.h"

namespace {

struct VertexN {
  float x, y, z, nx, ny, nz, u, v;
};
std::vector<VertexN> g_vertices;
std::vector<uint16_t> g_indices;
uint16_t g_base = 0;
float g_slope = 0;  // radial normal tilt of the current part

void OnVertex(float x, float y, float z, float u, float v) {
  Vector3D n(x, y, 0);
  n.normalize();
  n.z = g_slope;
  n.normalize();
  g_vertices.push_back({x, y, z, n.x, n.y, n.z, u, v});
}
void OnTriangle(int a, int b, int c) {
  for (int i : {a, b, c}) g_indices.push_back(static_cast<uint16_t>(g_base + i));
}

// A frustum part from z0 to z1, its grid appended after what is there.
void AddPart(float z0, float z1, float baseRadius, float topRadius) {
  const size_t start = g_vertices.size();
  g_base = static_cast<uint16_t>(start);
  g_slope = (baseRadius - topRadius) / (z1 - z0);
  GenerateParamSurface(1, 16, z1 - z0, topRadius, baseRadius, OnVertex, OnTriangle, SURFACE_GENERATE);
  for (size_t i = start; i < g_vertices.size(); ++i) g_vertices[i].z += z0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_arrow_model <output file>\n");
    return 2;
  }
  InstallSceneLibrary();
  RegisterSceneClasses();
  AddPart(0.0f, 0.75f, 0.035f, 0.035f);  // shaft
  AddPart(0.75f, 1.0f, 0.12f, 0.0f);     // head
  AddPart(0.75f, 0.7501f, 0.035f, 0.12f);  // the head's base ring, closing the cone
  Shader shader;
  shader.SetName("transformtools");
  auto* geometry = new Geometry();
  geometry->SetName("arrow");
  geometry->Create(static_cast<int32_t>(g_vertices.size()), static_cast<int32_t>(g_indices.size()),
                   VertexFormat::VertexN, PrimitiveType::TriangleList);
  geometry->Mesh.setVertices(g_vertices.data(), static_cast<int>(g_vertices.size()));
  geometry->Mesh.setIndices(g_indices.data(), static_cast<int>(g_indices.size()));
  geometry->AABB = AABoundBox(Vector3D(-0.12f, -0.12f, 0), Vector3D(0.12f, 0.12f, 1));
  shader.LinkChild(geometry);
  FOutStream out(argv[1]);
  if (!shader.WriteNodeStream(out)) {
    std::fprintf(stderr, "make_arrow_model: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
