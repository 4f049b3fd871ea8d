/*
 * Grows a tree recursively from its levels and packs the result into drawable meshes.
 * BuildTreeMeshes starts each enabled top level; BuildBranch builds one branch, adds its tube and
 * billboard as separate small pieces, then places and builds its sub-branches, whose tubes are
 * culled against it before they join the caller's list. The pieces are finally merged, and the
 * billboards coloured by position. A running seed and a vertex budget are shared by the whole
 * recursion, so the order of draws and calls decides the tree.
 */
#include "TreesGenerator/TreeMeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "TreesGenerator/BranchTube.h"
#include "TreesGenerator/OneTreeBranch.h"
#include "TreesGenerator/TreeRandom.h"
#include "TreesGenerator/WholeTree.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"

// Advanced by every BuildBranch call and set back to 0 by BuildTreeMeshes, so equal parameters
// give an equal tree.
int32_t TreeBuildSeed = 0;

namespace {

constexpr float kPi = 3.14159265358979f;
// Indices are 16 bits wide, so with this many vertices the highest index is 65534.
constexpr int32_t kMaxMeshVertices = 65535;

// Laid over the raw vertex buffer by casts, so field order and size must match the vertex format.
// All four corners of a billboard share one position; the offsets hold their spread.
struct BillboardVertex {
  Vector3D position;
  uint32_t color;
  float u, v;
  float offsetX, offsetY;
};
static_assert(sizeof(BillboardVertex) == 32, "Vertex2t");

// A whole number from a parameter; values a file could give beyond the range (or not finite) are bounded.
int32_t WholeNumber(float value, int32_t lo, int32_t hi) {
  // A NaN would pass through the clamp unchanged, and converting it to an integer is undefined.
  if (!std::isfinite(value)) return lo;
  return int32_t(std::clamp(value, float(lo), float(hi)));
}

Vector3D Normalized(Vector3D v) {
  v.normalize();
  return v;
}

// Adds one quad at the last key, so the branch must have been built before. The seed is advanced
// by the draws for cell, size and corner angles in turn; reordering them changes the look of
// existing trees.
void AddBillboard(OneTreeBranch& b, MeshPieces& pieces, const Matrix4D& placement, int32_t& seed) {
  Vector3D tip = b.Keys[b.Keys.GetAmount() - 1].position;
  placement.transformPt(tip);
  auto piece = std::make_unique<BaseMesh>();
  piece->create(4, 6, VertexFormat::Vertex2t, PrimitiveType::TriangleList);
  // Corners are written row by row (e outer, f inner), so the two triangles share the diagonal
  // from 1 to 2.
  const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
  float uStart = 0, vStart = 0, uSize = 1, vSize = 1;
  const int32_t nx = b.NPictPerBillboardX, ny = b.NPictPerBillboardY;
  if (nx != 0 && ny != 0) {
    // The draw reaches nx (and ny) itself once in 19339 times: that is the last cell, not one past the atlas.
    const int32_t cellX = SeededRandomInt(0, nx, seed), cellY = SeededRandomInt(0, ny, seed);
    // With nx 2 the cells start at 0 and 0.5, and a draw of 2 falls back to 0.5.
    uStart = float(cellX == nx ? nx - 1 : cellX) / float(nx);
    vStart = float(cellY == ny ? ny - 1 : cellY) / float(ny);
    uSize = 1.0f / float(nx);
    vSize = 1.0f / float(ny);
  }
  const float size = SeededRandomFloat(b.BillboardMinSize, b.BillboardMaxSize, seed) * b.BillboardScale;
  if (IRS) IRS->SetColorConst(int(b.BillboardColor));
  auto* out = static_cast<BillboardVertex*>(piece->getVertexData());
  int32_t n = 0;
  for (int e = -1; e <= 1; e += 2)
    for (int f = -1; f <= 1; f += 2) {
      BillboardVertex& v = out[n++];
      v.position = tip;
      v.u = float(f + 1) / 2 * uSize + uStart;
      v.v = float(e + 1) / 2 * vSize + vStart;
      // Each corner gets its own small turn, so the quad comes out slightly irregular. The offsets
      // reach about size to either side, which makes the quad roughly twice size wide.
      const float a = SeededRandomFloat(-0.2f, 0.2f, seed);
      v.offsetX = (float(f) * std::cos(a) + float(e) * std::sin(a)) * size;
      v.offsetY = (float(e) * std::cos(a) - float(f) * std::sin(a)) * size;
      v.color = b.BillboardColor;
    }
  piece->setNVert(4);
  piece->setIndices(indices, 6);
  piece->setShader(IRS ? IRS->GetShaderID("trees_bb_leafs") : 0);
  piece->setTexture(OneTreeBranch::BillboardTextureID, 0);
  pieces.push_back(std::move(piece));
}

int32_t CountVertices(const MeshPieces& pieces) {
  int32_t n = 0;
  for (const auto& p : pieces) n += p->getNVert();
  return n;
}
int32_t CountIndices(const MeshPieces& pieces) {
  int32_t n = 0;
  for (const auto& p : pieces) n += p->getNInd();
  return n;
}

// Packs the pieces, in order, into meshes of at most 65535 vertices; each mesh is allocated once, exactly.
MeshPieces PackPieces(const MeshPieces& pieces, VertexFormat format) {
  MeshPieces meshes;
  const int32_t stride = GetVertexStride(format);
  size_t first = 0;
  // Runs once even for an empty list, which yields one mesh without vertices or indices; callers
  // therefore get at least one mesh.
  do {
    size_t last = first;
    int32_t nv = 0, ni = 0;
    while (last < pieces.size() && nv + pieces[last]->getNVert() <= kMaxMeshVertices) {
      nv += pieces[last]->getNVert();
      ni += pieces[last]->getNInd();
      ++last;
    }
    if (last == first && first < pieces.size()) {
      ++first;  // a tube is always far smaller than a mesh; a piece that is not cannot be drawn at all
      continue;
    }
    auto mesh = std::make_unique<BaseMesh>();
    mesh->create(std::max(nv, 1), std::max(ni, 1), format, PrimitiveType::TriangleList);
    int32_t at = 0, atIndex = 0;
    bool styled = false;
    for (size_t i = first; i < last; ++i) {
      const BaseMesh& piece = *pieces[i];
      if (piece.getNVert() > 0)
        std::memcpy(static_cast<uint8_t*>(mesh->getVertexData()) + size_t(at) * size_t(stride),
                    piece.getVertexData(), size_t(piece.getNVert()) * size_t(stride));
      // Piece indices count from the piece's own first vertex and are shifted by the vertices
      // already copied: index 2 of a piece placed at 100 becomes 102.
      for (int32_t k = 0; k < piece.getNInd(); ++k)
        mesh->getIndices()[atIndex + k] = uint16_t(piece.getIndices()[k] + at);
      // Shader and texture 0 come from the first piece that has triangles, so all pieces of one
      // list must share them. Pieces emptied by culling are passed over.
      if (piece.getNInd() > 0 && !styled) {
        mesh->setShader(piece.getShader());
        mesh->setTexture(piece.getTexture(0), 0);
        styled = true;
      }
      at += piece.getNVert();
      atIndex += piece.getNInd();
    }
    mesh->setNVert(at);
    mesh->setNInd(atIndex);
    mesh->setNPri(atIndex / 3);
    meshes.push_back(std::move(mesh));
    first = last;
  } while (first < pieces.size());
  // Reached when every piece was too large and skipped; the result still holds one empty mesh.
  if (meshes.empty()) {
    meshes.push_back(std::make_unique<BaseMesh>());
    meshes.back()->create(1, 1, format, PrimitiveType::TriangleList);
  }
  return meshes;
}

// Replaces red, green and blue by the vertex's place along x, y and z in the box around all
// billboards, keeping alpha. The corners of a quad share a position and so get one colour.
void Recolour(MeshPieces& meshes) {
  Vector3D lo(100000.0f), hi(-100000.0f);
  bool any = false;
  for (auto& mesh : meshes)
    for (int32_t i = 0; i < mesh->getNVert(); ++i) {
      const Vector3D& p = static_cast<BillboardVertex*>(mesh->getVertexData())[i].position;
      lo.set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
      hi.set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
      any = true;
    }
  if (!any) return;
  const Vector3D mean = (lo + hi) * 0.5f;
  const auto channel = [](float p, float m, float extent) {
    // The low end of the box gives 0, the middle 0.5 (stored as 127) and the high end 1 (255). A
    // box flat in this axis gives the middle value instead of dividing by zero.
    float c = extent != 0 ? (p - m) / extent + 0.5f : 0.5f;
    c = std::isfinite(c) ? std::clamp(c, 0.0f, 1.0f) : 0.5f;
    return uint32_t(c * 255);
  };
  for (auto& mesh : meshes)
    for (int32_t i = 0; i < mesh->getNVert(); ++i) {
      BillboardVertex& v = static_cast<BillboardVertex*>(mesh->getVertexData())[i];
      v.color = (v.color & 0xFF000000u) | channel(v.position.x, mean.x, hi.x - lo.x) << 16 |
                channel(v.position.y, mean.y, hi.y - lo.y) << 8 | channel(v.position.z, mean.z, hi.z - lo.z);
    }
}

}  // namespace

int32_t TreeMeshes::BranchVertices() const { return CountVertices(Branches); }
int32_t TreeMeshes::BranchIndices() const { return CountIndices(Branches); }
int32_t TreeMeshes::BillboardVertices() const { return CountVertices(Billboards); }

// Drops the triangles that lie with all three vertices inside the parent and compacts each piece
// in place. The parent's keys must still be those of the branch the pieces grow from, in the same
// space as the pieces.
void CullInsideBranch(MeshPieces& pieces, ParametricBranch& parent) {
  // A box around the parent's keys, as wide as its largest radius: points outside it are outside the
  // parent without the distance to every segment (most of a sub-tree lies far from the parent).
  Vector3D lo(1e30f), hi(-1e30f);
  for (int32_t k = 0; k < parent.Keys.GetAmount(); ++k) {
    const Vector3D& p = parent.Keys[k].position;
    lo.set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi.set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  }
  const float reach = parent.RadiusBound() * std::fabs(parent.RadiusScale);
  lo -= Vector3D(reach);
  hi += Vector3D(reach);
  // Without a finite reach the box means nothing, and every point takes the full test.
  const bool bounded = std::isfinite(reach);
  auto inside = [&](const Vector3D& p) {
    if (bounded && (p.x < lo.x || p.y < lo.y || p.z < lo.z || p.x > hi.x || p.y > hi.y || p.z > hi.z))
      return false;
    return parent.ContainsPoint(p);
  };
  std::vector<uint8_t> keep;
  std::vector<int32_t> remap;
  for (auto& piece : pieces) {
    const int32_t nv = piece->getNVert(), ni = piece->getNInd();
    keep.assign(size_t(nv), 0);
    for (int32_t i = 0; i < nv; ++i) keep[size_t(i)] = inside(piece->getVertexXYZ(i)) ? 0 : 1;
    uint16_t* idx = piece->getIndices();
    // A triangle stays when one of its vertices lies outside; then all three stay.
    std::vector<uint8_t> used(size_t(nv), 0);
    int32_t nt = 0;
    for (int32_t t = 0; t + 2 < ni; t += 3) {
      if (!keep[idx[t]] && !keep[idx[t + 1]] && !keep[idx[t + 2]]) continue;
      for (int q = 0; q < 3; ++q) used[idx[t + q]] = 1;
      // nt never runs ahead of the triangle being read, so the kept triangles can be moved down
      // within the same array.
      for (int q = 0; q < 3; ++q) idx[nt * 3 + q] = idx[t + q];
      ++nt;
    }
    remap.assign(size_t(nv), -1);
    const int32_t stride = piece->getVertexStride();
    auto* bytes = static_cast<uint8_t*>(piece->getVertexData());
    int32_t ntv = 0;
    for (int32_t i = 0; i < nv; ++i) {
      if (!used[size_t(i)]) continue;
      // Vertices move down only, in order, so none is overwritten before it is read. With 1, 3 and
      // 4 used, remap sends them to 0, 1 and 2.
      if (ntv != i) std::memmove(bytes + size_t(ntv) * size_t(stride), bytes + size_t(i) * size_t(stride), size_t(stride));
      remap[size_t(i)] = ntv++;
    }
    for (int32_t q = 0; q < nt * 3; ++q) {
      const int32_t r = remap[idx[q]];
      MV_ASSERT(r >= 0 && r < ntv);
      idx[q] = uint16_t(r);
    }
    piece->setNVert(ntv);
    piece->setNInd(nt * 3);
    piece->setNPri(nt);
  }
}

// R is the branch's base radius in world units, P an extra placement for its tube and billboard.
// The caller must have set StartDirection, Transform, LOD and Depth on b. Sub-levels are other
// objects, so b's keys survive the recursion and stay usable for placing and culling.
void BuildBranch(OneTreeBranch& b, MeshPieces& M, MeshPieces& B, const Matrix4D& P, float R, TreeBuildBudget& budget) {
  if (budget.Cut) return;
  int32_t& seed = TreeBuildSeed;
  // Five draws are made per branch whether or not their results are needed. Leaving one out would
  // shift the seeds of every branch built after it.
  SeededRandomInt(0, 3796, seed);  // the shape draw: the axis takes the level's own ShapeSeed
  int32_t angleSeed = SeededRandomInt(0, 3796, seed) + b.AngleSeed;
  int32_t proportionSeed = SeededRandomInt(0, 3796, seed) + b.ProportionSeed;
  int32_t dividingSeed = SeededRandomInt(0, 3796, seed) + b.DividingSeed;
  int32_t billboardSeed = SeededRandomInt(0, 3796, seed) + b.BillboardSeed;

  // A draw of 8 with R 30 gives length 240, and RelativeRootLength 0.3 then a start curve of 72.
  // Start curve and gravity are set before Build because AxisPoint reads them.
  const float length = float(SeededRandomInt(WholeNumber(b.MinProportion, -100000, 100000),
                                             WholeNumber(b.MaxProportion, -100000, 100000), proportionSeed)) * R;
  b.StartCurveLength = length * b.RelativeRootLength;
  b.Gravity = b.GravityFactor;
  const int32_t sides = std::clamp(b.Sides, 2, 64);
  // Each LOD step takes one side off the tube, down to a triangle: 8 sides at LOD 2 become 6.
  const int32_t tubeSides = std::max(sides - b.LOD, 3);
  b.Build(b.CurvingThresholdForSimplification * kPi / 180, 80, length, R, sides);

  // DisableBranchGeometry takes effect only when billboards are on, and from LOD 2 on tubes stop
  // below depth 1. A level that is not Enabled adds nothing itself, but its sub-branches are still
  // built below.
  if (b.Enabled && (!b.DisableBranchGeometry || !b.EnableBillboards) && (b.LOD < 2 || b.Depth < 2)) {
    auto tube = std::make_unique<BaseMesh>();
    BuildTubeMesh(b, *tube, P, tubeSides, 1, OneTreeBranch::BarkTexture);
    budget.Vertices += tube->getNVert();
    M.push_back(std::move(tube));
  }
  if (b.EnableBillboards && b.Enabled) {
    AddBillboard(b, B, P, billboardSeed);
    budget.Vertices += 4;
  }
  // Counts vertices as built, before culling. Once set, Cut ends the loops at every depth, while
  // the pieces made so far are kept.
  if (budget.Vertices > kMaxTreeVertices) budget.Cut = true;
  if (b.Depth + 1 >= kMaxTreeDepth) {
    if (b.SubBranches.GetAmount() > 0) budget.Cut = true;
    return;
  }

  for (int32_t s = 0; s < b.SubBranches.GetAmount() && !budget.Cut; ++s) {
    OneTreeBranch* vp = b.SubBranches[s];
    if (!vp) continue;
    OneTreeBranch& v = *vp;
    const int32_t nd = SeededRandomInt(v.MinDivisions, v.MaxDivisions, dividingSeed);
    // nd divisions give nd + 1 places, at most 20.
    for (int32_t j = 0; j <= nd && j < 20 && !budget.Cut; ++j) {
      const float end = std::min(v.DividingEndPosition, 0.95f);
      // Start 0.4, end 0.995 (held to 0.95) and nd 3 give t 0.4, 0.583, 0.767 and 0.95.
      const float t = nd > 0 ? v.DividingStartPosition + (end - v.DividingStartPosition) * float(j) / float(nd)
                             : SeededRandomFloat(b.DividingStartPosition, b.DividingEndPosition, dividingSeed);
      // Two points just either side of t give the parent's local direction.
      const Vector3D p0 = b.PositionAt(t - 0.0001f), p1 = b.PositionAt(t + 0.0001f);
      const Vector3D d = Normalized(p1 - p0);
      Vector3D h(d.x, d.y, 0);
      // A vertical direction has no horizontal part; X stands in so that the cross product below
      // has a length.
      if (d.x == 0 && d.y == 0) h.x = 1;
      const float hl = h.norm();
      h.normalize();
      Vector3D side;
      side.cross(d, h);
      side.normalize();
      const float polar = std::atan2(hl, d.z);
      const Vector3D childDirection = v.InversedAlignmentToParent ? d * -1.0f : d;
      const int32_t nb = SeededRandomInt(v.MinBranchesOnEachDivision, v.MaxBranchesOnEachDivision, dividingSeed);
      for (int32_t k = 0; k < nb && k < 10 && !budget.Cut; ++k) {
        const float step = 2 * kPi / float(nb);
        // Each sub-branch is drawn within its own sector around the parent: with nb 2 the sectors
        // are half circles centred on 0 and pi, so the two cannot share a side.
        const float spin = SeededRandomFloat(-step / 2, step / 2, angleSeed) + float(k) * step;
        const float rr = b.Radius(t, spin / (2 * kPi), length);
        // The angles are fractions of pi: 0.2 to 0.35 means 36 to 63 degrees, added to the
        // parent's own lean.
        const float tilt = SeededRandomFloat(v.StartAngleToParent, v.FinalangleToParent, angleSeed) * kPi + polar;
        Matrix4D tiltM, spinM, F;
        tiltM.rotation(side, tilt);
        spinM.rotation(d, spin);
        F.mul(tiltM, spinM);
        F.translate(p0);
        F.mul(F, P);
        // The sub-branch sets out along the parent (or against it) and curves into its own axis.
        // All four fields must be set again before each call, since the same object serves every
        // branch of the level.
        v.StartDirection = childDirection;
        v.Transform = F;
        v.LOD = b.LOD;
        v.Depth = b.Depth + 1;
        MeshPieces subBranches, subBillboards;
        // P is already part of the transform, so identity is passed on; giving P again would apply
        // it twice. rr is relative to the parent's scale, and rr * R turns it into world units.
        BuildBranch(v, subBranches, subBillboards, Matrix4D::identity, rr * R, budget);
        // Separate lists limit the culling to this sub-branch and all that grows from it.
        // Billboards are not culled.
        CullInsideBranch(subBranches, b);
        for (auto& piece : subBranches) M.push_back(std::move(piece));
        for (auto& piece : subBillboards) B.push_back(std::move(piece));
      }
    }
  }
}

void BuildTreeMeshes(WholeTree& tree, TreeMeshes& out, float rootRadius) {
  TreeBuildSeed = 0;
  TreeBuildBudget budget;
  MeshPieces branchPieces, billboardPieces;
  for (int32_t i = 0; i < tree.Branches.GetAmount() && !budget.Cut; ++i) {
    OneTreeBranch* level = tree.Branches[i];
    if (!level) continue;
    level->Depth = 0;
    level->LOD = tree.LOD;
    // Unlike a disabled sub-level, a disabled top level is skipped together with everything below
    // it.
    if (!level->Enabled) continue;
    level->StartDirection = Vector3D(0, 0, 1);
    level->Transform = Matrix4D::identity;
    BuildBranch(*level, branchPieces, billboardPieces, Matrix4D::identity, rootRadius, budget);
  }
  out.Branches = PackPieces(branchPieces, VertexFormat::VertexNTB);
  out.Billboards = PackPieces(billboardPieces, VertexFormat::Vertex2t);
  // Done after packing, as the colours depend on the bounds of all billboards together.
  Recolour(out.Billboards);
  out.Cut = budget.Cut;
  if (budget.Cut)
    Logger::Warning("The tree was cut at %d vertices: its parameters ask for more than a tree may hold",
                    int(budget.Vertices));
}
