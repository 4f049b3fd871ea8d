/*
 * Supplies the terrain renderer with flat ground: a lit grid patch per quadtree node, height
 * ranges and normals. Height and normal queries go through ActiveTerrain when it is set and come
 * back to this core, where GetHeight ends the chain with a constant. GetNormal asks only for
 * heights and GetAverageNormal only for normals, so the round trip does not loop. CreateGeometry
 * takes its patch from the active terrain and therefore fails without one.
 */
#include "world/TerrainCore.h"

#include <cmath>

#include "scene/BasicNodes.h"
#include "math/VertexDeclReader.h"
#include "math/IRenderSystem.h"
#include "math/Matrix4D.h"
#include "math/Primitive.h"
#include "math/rsDraw.h"
#include "world/TerrainMath.h"

namespace {

// Ids looked up on the first build and kept for the process ("none" stays -1 and is stored as it is).
struct CoreResources {
  bool looked = false;
  int shader = -1;
  int texture = -1;
};

CoreResources& Resources() {
  static CoreResources r;
  // The lookup waits until the render system exists; an earlier call returns -1 ids and leaves
  // looked unset, so a later one tries again.
  if (!r.looked && IRS) {
    r.shader = IRS->GetShaderID("terra_shadowed_hq");
    r.texture = IRS->GetTextureID("defground.bmp");
    r.looked = true;
  }
  return r;
}

// Heights and normals as the active terrain answers them (it forwards to its core); this core's own
// answers when there is none.
float GroundHeight(DefaultTerrainCore& core, float x, float y) {
  return ActiveTerrain ? ActiveTerrain->GetHeight(x, y) : core.GetHeight(x, y);
}

}  // namespace

DefaultTerrainCore& TheDefaultTerrainCore() {
  // Built on the first call, so static initialisers in other sources can use it.
  static DefaultTerrainCore core;
  return core;
}

bool DefaultTerrainCore::RenderSurface(int, const Rct&) { return true; }

bool DefaultTerrainCore::CreateGeometry(const Rct& r, int level) {
  Primitive* patch = ActiveTerrain ? ActiveTerrain->AllocGeometry() : nullptr;
  if (!patch) return false;
  // For a square node of side 64, g is 8 and the grown patch is 80 wide, so its 10 cells are 8
  // wide: the inner 8 x 8 cover the node exactly and the outer ring is the skirt.
  const float g = r.w / 8.0f;
  const Rct grown(r.x - g, r.y - g, r.w + 2 * g, r.h + 2 * g);
  constexpr int kCells = 10;
  if (!BuildGridPatch(*patch, grown, kCells, kCells, true)) return false;

  Vector3D light(1.0f, 1.0f, 1.0f);
  light.normalize();
  const float lo = 0.0f, hi = 1.0f;
  VertexDeclReader walk;
  walk.Reset();
  walk.Init(*patch);
  while (walk.HasMore()) {
    const int col = walk.currentIndex % (kCells + 1), row = walk.currentIndex / (kCells + 1);
    auto* position = const_cast<Vector3D*>(walk.GetPosition());
    Vector3D n(0.0f, 0.0f, 1.0f);
    if (ActiveTerrain)
      ActiveTerrain->GetNormal(n, position->x, position->y);
    else
      GetNormal(n, position->x, position->y);
    float z = GroundHeight(*this, position->x, position->y);
    *walk.GetNormal() = n;
    if (col == 0 || col == kCells || row == 0 || row == kCells) z -= g;
    position->z = z;
    ColorF c(0xFFEEEEEEu);
    // Flat ground gives about 0.577, which turns the grey 238 into about 137. The clamp keeps
    // slopes facing away from the light at black instead of negative.
    float s = light.dot(n);
    ClampF(&s, &lo, &hi);
    c.r *= s;
    c.g *= s;
    c.b *= s;
    *walk.GetColor() = c.ToARGB();
    walk.Next();
  }
  const float k = float(Pow2(level));
  Matrix4D m = Matrix4D::identity;
  // Moves the node's corner to the origin, so the texture repeats start at that corner.
  m.setTranslation(Vector3D(-r.x, -r.y, 0.0f));
  ProjectTexCoords(*patch, m, r.w / k, r.h / k);
  const CoreResources& ids = Resources();
  patch->setShader(ids.shader);
  patch->setTexture(ids.texture, 0);
  return true;
}

bool DefaultTerrainCore::GetHeightRange(const Rct& r, AABoundBox& out) {
  // The range starts inverted, so the first sample sets both ends. Only the sampled points count;
  // a peak between them is not seen.
  out = AABoundBox(r, FloatMaxValue(), -FloatMaxValue());
  if (!(r.w > 0.0f) || !(r.h > 0.0f)) return true;
  const float sx = r.w / 8.0f, sy = r.h / 8.0f;
  for (int i = 0; i <= 8; ++i) {
    const float x = r.x + sx * float(i);
    for (int j = 0; j <= 8; ++j) {
      const float z = GroundHeight(*this, x, r.y + sy * float(j));
      if (z < out.minv.z) out.minv.z = z;
      if (z > out.maxv.z) out.maxv.z = z;
    }
  }
  return true;
}

Vector3D& DefaultTerrainCore::GetNormal(Vector3D& out, float x, float y) {
  constexpr float d = 32.0f;
  const float hl = GroundHeight(*this, x - d, y), hr = GroundHeight(*this, x + d, y);
  const float hd = GroundHeight(*this, x, y - d), hu = GroundHeight(*this, x, y + d);
  // Differences over a span of 2d, left undivided because only the direction matters. Heights 0 at
  // the left and 16 at the right give (-16, 0, 64), leaning away from the rise; z is never 0, so
  // there is always a length to normalise.
  out = Vector3D(hl - hr, hd - hu, 2.0f * d);
  out.normalize();
  return out;
}

Vector3D& DefaultTerrainCore::GetAverageNormal(Vector3D& out, float x, float y, float radius) {
  Vector3D sum(0.0f, 0.0f, 0.0f);
  // Samples every 32 units; a wide square takes longer steps, at most 257 samples a side.
  const float step = std::fmax(32.0f, 2.0f * radius / 256.0f);
  for (float i = 0.0f; i <= 2.0f * radius; i += step) {
    for (float j = 0.0f; j <= 2.0f * radius; j += step) {
      Vector3D n;
      GetNormal(n, x + i, y + j);
      sum += n;
    }
  }
  // A negative radius takes no samples and leaves the sum at zero, which would have no direction;
  // straight up is the answer then.
  if (sum.norm() == 0.0f) sum = Vector3D(0.0f, 0.0f, 1.0f);
  sum.normalize();
  out = sum;
  return out;
}

VertexDeclaration& DefaultTerrainCore::GetVertexDeclaration(VertexDeclaration& out) {
  return VertexDeclFor(out, VertexFormat::Vertex2t);
}
