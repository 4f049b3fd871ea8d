/*
 * Turns the keys of a built branch into a textured triangle tube. BuildTubeMesh stores the side
 * count in the branch first, because the two count functions read it there to size the buffers; it
 * then writes the rings from root to tip and joins them in a second pass. Both passes take the
 * sides of the dense rings from RingSides, so they agree on where a ring starts. BuildPreviewTube
 * sends a branch of its own, bent by the clock, down the same path.
 */
#include "TreesGenerator/BranchTube.h"

#include <cmath>

#include "TreesGenerator/OneTreeBranch.h"
#include "TreesGenerator/ParametricBranch.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "math/Matrix3D.h"
#include "math/Quaternion.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Written straight into the mesh's raw vertex memory, so field order and size must match the
// format: 14 floats of 4 bytes make 56.
struct TubeVertex {
  Vector3D position, normal;
  float u, v;
  Vector3D side, tangent;
};
static_assert(sizeof(TubeVertex) == 56, "format 20 vertex");

Vector3D Cross(const Vector3D& a, const Vector3D& b) {
  Vector3D c;
  c.cross(a, b);
  return c;
}

int32_t RingSides(bool dense, int32_t ring, int32_t sides) {
  if (dense && ring == 0) return 4 * sides;
  if (dense && ring == 1) return 2 * sides;
  return sides;
}

}  // namespace

bool UsesDenseRootRings(const ParametricBranchWithStartAngle& branch) { return branch.LOD < 2 && branch.Depth == 0; }

// Exact with dense rings: 8 sides and 5 keys give 33 + 17 + 3 * 9 = 77, the same as 4 * 8 + 9 * 5.
// From 6 sides on, the extra room is added without dense rings too.
int32_t TubeVertexCount(const ParametricBranchWithStartAngle& branch) {
  const int32_t S = branch.TubeSides;
  const bool extra = S >= 6 || UsesDenseRootRings(branch);
  return (extra ? 4 * S : 0) + (S + 1) * branch.KeyCount;
}

// An upper bound. It counts 6 * S indices for each segment plus 3 * S, though the tip segment
// needs just 3 * S. The two dense segments take 18 * S and 9 * S, 15 * S above the plain count,
// which the extra 18 * S covers.
int32_t TubeIndexCount(const ParametricBranchWithStartAngle& branch) {
  const int32_t S = branch.TubeSides;
  const bool extra = S >= 6 || UsesDenseRootRings(branch);
  return 3 * (S + 2 * S * (branch.KeyCount - 1)) + (extra ? 18 * S : 0);
}

void BuildTubeMesh(ParametricBranchWithStartAngle& branch, Primitive& mesh, const Matrix4D& placement, int32_t sides,
                   int32_t uRepeat, int32_t texture) {
  // Must come before the counts, which read TubeSides. It stays set even if the mesh is refused
  // below.
  branch.TubeSides = sides;
  const int32_t S = sides, K = branch.KeyCount;
  const int32_t nv = 2 * TubeVertexCount(branch), ni = 2 * TubeIndexCount(branch);
  // Indices are 16 bits wide, and the limit applies to the doubled count, so a tube is refused
  // from 32768 counted vertices on. Fewer than two keys give no direction.
  if (S < 1 || K < 2 || nv > 65535) {
    Logger::Warning("Branch tube of %d sides and %d keys does not fit a mesh", int(S), int(K));
    mesh.create(1, 1, VertexFormat::VertexNTB, PrimitiveType::TriangleList);
    return;
  }
  mesh.create(nv, ni, VertexFormat::VertexNTB, PrimitiveType::TriangleList);
  uint16_t* indices = mesh.getIndices();
  for (int32_t i = 0; i < ni; ++i) indices[i] = 0;

  float W = 1, H = 1;
  if (IRS && texture != -1) {
    if (int w = IRS->GetTextureWidth(texture)) W = float(w);
    if (int h = IRS->GetTextureHeight(texture)) H = float(h);
  }
  float v = 0;
  const auto P = [&](int32_t j) { return branch.Keys[j].position; };
  Vector3D a = P(K - 1) - P(0);
  a.normalize();
  // All rings start from this one direction across the root-to-tip line, which keeps their first
  // vertices in line instead of twisting the tube. A line along x has a zero cross product with x,
  // so y takes its place.
  Vector3D ref = Cross(a, Vector3D(1, 0, 0));
  if (ref.norm() < 0.00001f) ref = Cross(a, Vector3D(0, 1, 0));
  const bool dense = UsesDenseRootRings(branch);

  auto* vertices = static_cast<TubeVertex*>(mesh.getVertexData());
  int32_t written = 0;
  for (int32_t j = 0; j < K; ++j) {
    const int32_t n = RingSides(dense, j, S);
    // Inner rings face along the chord between their two neighbours, so a bend is shared by both
    // sides of the key.
    Vector3D T = j == 0 ? P(1) - P(0) : (j == K - 1 ? P(j) - P(j - 1) : P(j + 1) - P(j - 1));
    float s;
    if (j < K - 1) {
      s = (P(j + 1) - P(j)).norm();
    } else {
      s = T.norm();
      T.normalize();
    }
    Quaternion q;
    q.FromAxisAngle(T, 2 * kPi / float(n));
    Matrix3D step;
    step.rotation(q);
    Vector3D R0 = Cross(ref, T);
    R0.normalize();
    // Gathers the steps: vertex k is R0 turned k times, by 45 degrees each with 8 sides.
    Matrix3D turn = Matrix3D::identity;
    float lastRadius = 0;
    for (int32_t k = 0; k <= n; ++k) {
      const float f = float(k) / float(n);
      const float r = branch.Radius(branch.Keys[j].t, f, branch.Length) * branch.RadiusScale;
      Vector3D N = R0 * r;
      N *= turn;
      turn *= step;
      TubeVertex& out = vertices[written++];
      out.normal = N;
      out.normal.normalize();
      placement.transformVec(out.normal);
      out.position = P(j) + N;
      placement.transformPt(out.position);
      out.u = float(uRepeat) * f;
      out.v = v;
      out.side = Cross(out.normal, T);
      out.tangent = T;
      lastRadius = r;
    }
    // For uRepeat 2, a 256 x 512 texture, a circumference of 50 and a segment of 25, v grows by 2
    // * 256 * 25 / (512 * 50) = 0.5.
    const float dv = float(uRepeat) * W * s / (2 * kPi * H * lastRadius);
    if (lastRadius != 0 && std::isfinite(dv)) v += dv;
  }

  int32_t w = 0;
  int32_t A = 0;
  for (int32_t l = 0; l + 1 < K; ++l) {
    if (dense && l <= 1) {
      const int32_t m = RingSides(dense, l, S);
      // Each pass joins two lower sides to one upper side. With S = 8, ring 0 has 32 sides and
      // ring 1 starts at vertex 33, so c = 0 gives 0-33-1, 1-34-2 and 1-33-34.
      for (int32_t c = 0; c < m / 2; ++c) {
        // The third triangle is wound like the other two (lower, upper, upper next), so that the whole
        // tube faces one way: an exported mesh keeps its outside out.
        const int32_t t[9] = {A + 2 * c,     A + m + 1 + c, A + 2 * c + 1, A + 2 * c + 1, A + m + 2 + c,
                              A + 2 * c + 2, A + 2 * c + 1, A + m + 1 + c, A + m + 2 + c};
        for (int32_t x : t) indices[w++] = uint16_t(x);
      }
      A += m + 1;
    } else {
      for (int32_t e = 0; e < S; ++e) {
        indices[w++] = uint16_t(A + e);
        indices[w++] = uint16_t(A + e + S + 1);
        indices[w++] = uint16_t(A + e + 1);
        // The tip ring has radius 0, so a second triangle there would have no area.
        if (l != K - 2) {
          indices[w++] = uint16_t(A + e + 1);
          indices[w++] = uint16_t(A + e + S + 1);
          indices[w++] = uint16_t(A + e + S + 2);
        }
      }
      A += S + 1;
    }
  }
  if (!MV_ASSERT(written <= nv) || !MV_ASSERT(w <= ni)) {
    mesh.create(1, 1, VertexFormat::VertexNTB, PrimitiveType::TriangleList);
    return;
  }
  mesh.setNVert(written);
  mesh.setNInd(w);
  mesh.setNPri(w / 3);
  mesh.setShader(IRS ? IRS->GetShaderID("tr") : 0);
  mesh.setTexture(texture, 0);
}

void BuildPreviewTube(Primitive& mesh, uint32_t ms) {
  // Kept between calls, so its random seeds are drawn once and the shape does not jump from frame
  // to frame.
  static OneTreeBranch branch;
  branch.StartCurveLength = 80 * std::cos(float(ms) / 220) + 180;
  branch.StartDirection = Vector3D(0, 0, 1);
  Matrix4D frame;
  frame.rotation(Vector3D(0, 1, 0), 0.2f * std::cos(float(ms) / 300));
  frame.setTranslation(Vector3D(1000, 1000, 60));
  branch.Transform = frame;
  branch.Build(0.1f, 60, 400, 150, 8);
  Matrix4D offset;
  offset.translation(1500, 1500, 50);
  BuildTubeMesh(branch, mesh, offset, 8, 2, IRS ? IRS->GetTextureID("RedOakBark.tga") : -1);
}
