/*
 * Draws a tinted sphere through the render system from one shared mesh. The first draw builds that
 * mesh in three generator passes: two only count vertices and triangles, and the third fills the
 * mesh's buffers through callbacks. The callbacks get no context argument, so they find the
 * buffers and write positions in file-level variables, set just before that pass.
 */
#include "ui/HudSphere.h"

#include "math/IRenderSystem.h"
#include "math/Matrix4D.h"
#include "math/Primitive.h"
#include "widgets/ParamSurface.h"

namespace {

struct SphereVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
// The mesh's raw vertex memory is written through this struct, so its eight 4-byte floats must
// match the VertexN layout.
static_assert(sizeof(SphereVertex) == 32);

BaseMesh* g_Sphere = nullptr;
// Where the generator's callbacks write while the mesh is built.
SphereVertex* g_Vertices = nullptr;
uint16_t* g_Indices = nullptr;
int g_VertexCount = 0;
int g_IndexCount = 0;

void AddVertex(float x, float y, float z, float u, float v) {
  // Normals stay zero until calcNormals fills them in from the finished triangles.
  g_Vertices[g_VertexCount++] = SphereVertex{x, y, z, 0, 0, 0, u, v};
}

void AddTriangle(int a, int b, int c) {
  g_Indices[g_IndexCount++] = uint16_t(a);
  g_Indices[g_IndexCount++] = uint16_t(b);
  g_Indices[g_IndexCount++] = uint16_t(c);
}

BaseMesh& HudSphereMesh() {
  if (g_Sphere) return *g_Sphere;
  constexpr int kRows = 16, kCols = 16;
  const int vertices = GenerateSphere(kRows, kCols, 1.0f, nullptr, nullptr, 1, 0, 0);
  const int triangles = GenerateSphere(kRows, kCols, 1.0f, nullptr, nullptr, 2, 0, 0);
  g_Sphere = new BaseMesh;
  // The callbacks check no bounds, so the counting passes must use the same rows and columns as
  // the filling pass.
  g_Sphere->create(vertices, triangles * 3, VertexFormat::VertexN, PrimitiveType::TriangleList);
  g_Vertices = static_cast<SphereVertex*>(g_Sphere->getVertexData());
  g_Indices = g_Sphere->getIndices();
  g_VertexCount = g_IndexCount = 0;
  GenerateSphere(kRows, kCols, 1.0f, &AddVertex, &AddTriangle, 0, 0, 0);
  g_Sphere->setNVert(g_VertexCount);
  g_Sphere->setNInd(g_IndexCount);
  g_Sphere->setNPri(g_IndexCount / 3);
  g_Sphere->calcNormals();
  g_Sphere->setShader(IRS ? IRS->GetShaderID("sphere") : -1);
  g_Vertices = nullptr;
  g_Indices = nullptr;
  return *g_Sphere;
}

}  // namespace

void DrawHudSphere(const Vector3D& centre, float radius, uint32_t color) {
  if (!IRS) return;
  BaseMesh& mesh = HudSphereMesh();
  Matrix4D world;
  world.st(radius, centre);
  IRS->SetWorldTM(world);
  IRS->SetTextureFactor(color);
  DrawBM(mesh);
  IRS->ResetWorldTM();
}
