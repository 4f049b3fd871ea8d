// Ground patches and picking of the terrain renderer.
//
// Patches: a textured, tinted rectangle of up to 32 x 32 cells (one per 32 units), turned about the vertical
// through its centre by any non-zero angle, each vertex laid at the ground's height. Patches collect in one
// Vertex2t batch of 2048 vertices and 12288 indices, drawn when texture or shader changes, when it is full
// and at FlushPatches.
//
// Picking: a ray marched in steps of about 16 units over the length of the root box's diagonal (times the
// direction's length) until it changes side of the ground, then bisected to within 1e-6 in z. Every ray is
// marched, vertical ones included; the march takes at most 65536 steps, longer rays take longer steps.
#include <algorithm>
#include <cmath>

#include "math/IRenderSystem.h"
#include "math/ICamera.h"
#include "math/Matrix4D.h"
#include "math/Primitive.h"
#include "math/rsDraw.h"
#include "world/TerrainMath.h"
#include "world/TerrainRenderer.h"
#include "world/WorldPasses.h"
#include "world/WorldPasses.h"

namespace {

constexpr int kBatchVertices = 2048;
constexpr int kBatchIndices = 12288;

struct PatchBatchState {
  BaseMesh mesh;
  bool created = false;
  int addShader = -1;
  int mulShader = -1;
  bool shadersLooked = false;
};

PatchBatchState& Batch() {
  static PatchBatchState b;
  if (!b.created) {
    b.mesh.create(kBatchVertices, kBatchIndices, VertexFormat::Vertex2t, PrimitiveType::TriangleList, false);
    b.mesh.setShader(-1);
    b.created = true;
  }
  if (!b.shadersLooked && IRS) {
    b.addShader = IRS->GetShaderID("terrain_patch_add");
    b.mulShader = IRS->GetShaderID("terrain_patch_mul");
    b.shadersLooked = true;
  }
  return b;
}

struct PatchVertex {
  Vector3D position;
  uint32_t colour;
  float u, v;
  float u1, v1;
};
static_assert(sizeof(PatchVertex) == 32);

bool Finite(const Vector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

const Primitive& TerrainRenderer::PatchBatch() { return Batch().mesh; }

void TerrainRenderer::FlushPatches() {
  PatchBatchState& b = Batch();
  if (b.mesh.getNVert() > 0 && IRS) {
    // The vertices are in world coordinates.
    IRS->ResetWorldTM();
    DrawBM(b.mesh);
  }
  b.mesh.setNVert(0);
  b.mesh.setNInd(0);
  b.mesh.setNPri(0);
}

void TerrainRenderer::DrawPatch(float x, float y, float sizeX, float sizeY, float angle, const float* uvRect,
                                float pivotX, float pivotY, int texture, uint32_t colour, bool additive) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(sizeX) || !std::isfinite(sizeY) || !uvRect) return;
  PatchBatchState& b = Batch();
  const int shader = additive ? b.addShader : b.mulShader;
  if (b.mesh.getTexture(0) != texture || b.mesh.getShader() != shader) {
    FlushPatches();
    b.mesh.setTexture(texture, 0);
    b.mesh.setShader(shader);
  }
  const int cols = std::clamp(int(std::fmax(std::fmin(sizeX / 32.0f, 64.0f), 0.0f)), 1, 32);
  const int rows = std::clamp(int(std::fmax(std::fmin(sizeY / 32.0f, 64.0f), 0.0f)), 1, 32);
  const int nv = (cols + 1) * (rows + 1), ni = cols * rows * 6;
  if (b.mesh.getNVert() + nv >= kBatchVertices || b.mesh.getNInd() + ni >= kBatchIndices) FlushPatches();

  const int base = b.mesh.getNVert();
  uint16_t* idx = b.mesh.getIndices() + b.mesh.getNInd();
  if (cols == 1 && rows == 1) {
    const int cell[6] = {base, base + 1, base + 2, base + 1, base + 2, base + 3};
    for (int i = 0; i < 6; ++i) idx[i] = uint16_t(cell[i]);
  } else {
    int s = base;
    for (int m = 0; m < rows; ++m, ++s) {
      for (int n = 0; n < cols; ++n, ++s) {
        const int c = cols;
        const int cell[2][6] = {{s, s + 1, s + c + 2, s, s + c + 2, s + c + 1},
                                {s, s + 1, s + c + 1, s + c + 1, s + 1, s + c + 2}};
        for (int i = 0; i < 6; ++i) *idx++ = uint16_t(cell[n & 1][i]);
      }
    }
  }

  const float uMin = uvRect[0], vMin = uvRect[1], uSize = uvRect[2], vSize = uvRect[3];
  Matrix4D turn = Matrix4D::identity;
  // Any non-zero angle turns the patch, whichever its sign.
  const bool rotated = angle != 0.0f && std::isfinite(angle);
  if (rotated) turn = Matrix4D(Vector3D(1.0f, 1.0f, 1.0f), Vector3D::oZ, DegToRad(angle), Vector3D(x, y, 0.0f));
  auto* out = static_cast<PatchVertex*>(b.mesh.getVertexData(base));
  for (int m = 0; m <= rows; ++m) {
    for (int n = 0; n <= cols; ++n) {
      PatchVertex& v = *out++;
      const float lx = float(n) * (sizeX / float(cols)) - pivotX * sizeX;
      const float ly = float(m) * (sizeY / float(rows)) - pivotY * sizeY;
      v.u = (lx / sizeX + pivotX) * uSize + uMin;
      v.v = (ly / sizeY + pivotY) * vSize + vMin;
      v.u1 = v.v1 = 0.0f;
      v.colour = colour;
      v.position = Vector3D(lx, ly, 0.0f);
      if (rotated)
        v.position *= turn;
      else
        v.position += Vector3D(x, y, 0.0f);
      v.position.z = GetHeight(v.position.x, v.position.y);
    }
  }
  b.mesh.setNVert(base + nv);
  b.mesh.setNInd(b.mesh.getNInd() + ni);
  b.mesh.setNPri(b.mesh.getNInd() / 3);
}

bool TerrainRenderer::PickScreen(int x, int y, Vector3D& out) {
  ICamera* camera = GetCurrentCamera();
  if (!camera) return false;
  const Line3D ray = camera->GetPickRay(float(x), float(y));
  return PickRay(ray.o, ray.dir, out);
}

bool TerrainRenderer::PickRay(const Vector3D& origin, const Vector3D& dir, Vector3D& out) {
  if (nodes_.empty() || !Finite(origin) || !Finite(dir)) return false;
  return MarchToGround(*this, origin, origin + dir * nodes_[0].box.GetDiagonal(), out);
}
