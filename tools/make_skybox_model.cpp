// Writes the sky box, "Models\sky\skybox.c2m": a Group "skybox" whose children are drawn in order: the
// Shader node "skybox" (drawn without depth and without the view's translation, so the box's size does not
// matter), the Texture "skygradient.dds" on stage 0, sampled by height (v 0 at the top face, 1 at the
// bottom), and a cube of side 2 around the origin with its faces turned inward; in the node stream format
// (state nodes do not draw their own children, so the three are siblings). Usage: make_skybox_model <file>.
#include <cstdio>
#include <vector>

#include "scene/BasicNodes.h"
#include "engine_base/kStream.h"
#include "math/Vector3D.h"
#include "scene/Geometry.h"
#include "engine_root/SceneLibrary.h"
#include "scene/Shader.h"
#include "scene/Texture.h"

namespace {

struct VertexN {
  float x, y, z, nx, ny, nz, u, v;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_skybox_model <output file>\n");
    return 2;
  }
  InstallSceneLibrary();
  RegisterSceneClasses();
  std::vector<VertexN> vertices;
  std::vector<uint16_t> indices;
  // Each face: its outward axis, and two in-plane axes; the normal points inward (towards the viewer).
  const Vector3D faces[6][3] = {
      {Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(0, 0, 1)},  {Vector3D(-1, 0, 0), Vector3D(0, -1, 0), Vector3D(0, 0, 1)},
      {Vector3D(0, 1, 0), Vector3D(-1, 0, 0), Vector3D(0, 0, 1)}, {Vector3D(0, -1, 0), Vector3D(1, 0, 0), Vector3D(0, 0, 1)},
      {Vector3D(0, 0, 1), Vector3D(1, 0, 0), Vector3D(0, 1, 0)},  {Vector3D(0, 0, -1), Vector3D(1, 0, 0), Vector3D(0, -1, 0)},
  };
  for (const auto& f : faces) {
    const uint16_t base = static_cast<uint16_t>(vertices.size());
    for (int j = 0; j < 4; ++j) {
      const float a = (j & 1) ? 1.0f : -1.0f, b = (j & 2) ? 1.0f : -1.0f;
      const Vector3D p = f[0] + f[1] * a + f[2] * b;
      const float u = (a + 1.0f) / 2.0f, v = (1.0f - p.z) / 2.0f;
      vertices.push_back({p.x, p.y, p.z, -f[0].x, -f[0].y, -f[0].z, u, v});
    }
    // Wound so that the side facing the centre is the front.
    for (int i : {0, 2, 1, 1, 2, 3}) indices.push_back(static_cast<uint16_t>(base + i));
  }
  Group box;
  box.SetName("skybox");
  auto* shader = new Shader();
  shader->SetName("skybox");
  box.LinkChild(shader);
  auto* texture = new Texture();
  texture->SetName("skygradient.dds");
  texture->Stage = 0;
  box.LinkChild(texture);
  auto* geometry = new Geometry();
  geometry->SetName("skybox");
  geometry->Create(static_cast<int32_t>(vertices.size()), static_cast<int32_t>(indices.size()), VertexFormat::VertexN,
                   PrimitiveType::TriangleList);
  geometry->Mesh.setVertices(vertices.data(), static_cast<int>(vertices.size()));
  geometry->Mesh.setIndices(indices.data(), static_cast<int>(indices.size()));
  geometry->AABB = AABoundBox(Vector3D(-1, -1, -1), Vector3D(1, 1, 1));
  box.LinkChild(geometry);
  FOutStream out(argv[1]);
  if (!box.WriteNodeStream(out)) {
    std::fprintf(stderr, "make_skybox_model: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
