// Writes the two models the particle system falls back on, in the node stream format, into a data folder:
//
//   make_default_effect <data folder>
//
//   Models/model.c2m            the model placer's default model: a Model holding one Geometry, a box of
//                               100 units centred on the origin (24 vertices, a face's four with its normal).
//   Models/Effects/default.c2m  the effect played while an attached effect's own file cannot be found: a
//                               looped constant emitter with a colour and a size initialiser, a cone shooter,
//                               a downward force, an alpha fade and a camera-facing billboard renderer on
//                               "particle.tga".
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine_base/kStream.h"
#include "particles/PEmitter.h"
#include "particles/PForces.h"
#include "particles/PInitializers.h"
#include "particles/PRamps.h"
#include "particles/PRenderers.h"
#include "particles/PShooters.h"
#include "scene/Geometry.h"
#include "scene/Model.h"
#include "engine_root/SceneLibrary.h"

namespace {

struct BoxVertex {
  float x, y, z, nx, ny, nz, u, v;
};

void AddBox(Model& model) {
  BoxVertex vertices[24];
  uint16_t indices[36];
  // Each face: its normal axis and sign; the two other axes span it.
  int n = 0, k = 0;
  for (int axis = 0; axis < 3; ++axis)
    for (int sign = -1; sign <= 1; sign += 2) {
      const int a = (axis + 1) % 3, b = (axis + 2) % 3;
      const int first = n;
      for (int corner = 0; corner < 4; ++corner) {
        float p[3] = {}, nrm[3] = {};
        p[axis] = 50.0f * float(sign);
        p[a] = (corner & 1) ? 50.0f : -50.0f;
        p[b] = (corner & 2) ? 50.0f : -50.0f;
        nrm[axis] = float(sign);
        vertices[n++] = BoxVertex{p[0], p[1], p[2], nrm[0], nrm[1], nrm[2], float(corner & 1), float(corner >> 1)};
      }
      // Wound so the front faces outward.
      const uint16_t q[6] = {0, 1, 3, 0, 3, 2};
      for (int i = 0; i < 6; ++i) indices[k++] = uint16_t(first + (sign > 0 ? q[i] : q[5 - i]));
    }
  auto* geometry = new Geometry;
  geometry->SetName("box");
  geometry->Create(24, 36, VertexFormat::VertexN, PrimitiveType::TriangleList);
  geometry->Mesh.setVertices(vertices, 24);
  geometry->Mesh.setIndices(indices, 36);
  geometry->AABB = AABoundBox(Vector3D(-50, -50, -50), Vector3D(50, 50, 50));
  model.LinkChild(geometry);
}

template <class T>
T* Child(SNode& parent, const char* name) {
  auto* node = new T;
  node->SetName(name);
  parent.LinkChild(node);
  return node;
}

void BuildEffect(PConstEmitter& emitter) {
  emitter.SetName("default");
  emitter.Rate = 30.0f;
  emitter.TotalTime = 10.0f;
  emitter.TimeToLive = 1.5f;
  emitter.TimeToLiveDelta = 0.3f;
  emitter.SetEmitterFlag(EMITTER_LOOPED, true);
  auto* colour = Child<PColorInit>(emitter, "colour");
  colour->SetColor(0xFFFFB040);
  colour->dGreen = 40;
  auto* size = Child<PSizeInit>(emitter, "size");
  size->SizeX = size->SizeY = size->SizeZ = 24.0f;
  size->dSize = 6.0f;
  auto* shooter = Child<PConeShooter>(emitter, "shooter");
  shooter->ConeAngle = 25.0f;
  shooter->Velocity = 120.0f;
  shooter->VelocityDelta = 30.0f;
  auto* force = Child<PForce>(emitter, "gravity");
  force->Force = Vector3D(0.0f, 0.0f, -60.0f);
  Child<PAlphaFade>(emitter, "fade");
  auto* renderer = Child<PBillboardRenderer>(emitter, "billboards");
  renderer->Texture = "particle.tga";
  renderer->BlendMode = EffectBlendMode::Additive;
}

bool Write(SNode& root, const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  FOutStream out;
  if (!out.OpenFile(path.string().c_str()) || !root.WriteNodeStream(out) || !out.CloseFile()) {
    std::fprintf(stderr, "could not write %s\n", path.string().c_str());
    return false;
  }
  std::printf("%s\n", path.string().c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_default_effect <data folder>\n");
    return 2;
  }
  InstallSceneLibrary();
  RegisterSceneClasses();
  const std::filesystem::path models = std::filesystem::path(argv[1]) / "Models";
  Model model;
  model.SetName("model");
  AddBox(model);
  PConstEmitter effect;
  BuildEffect(effect);
  const bool ok = Write(model, models / "model.c2m") && Write(effect, models / "Effects" / "default.c2m");
  return ok ? 0 : 1;
}
