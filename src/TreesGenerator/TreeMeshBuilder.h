// The tree builder: the tree set's parameters into two kinds of mesh, the branch tubes (bark, format 20,
// shader "tr") and the billboard leaves (Vertex2t, shader "trees_bb_leafs").
//
// Each branch draws five numbers from TreeBuildSeed (reset to 0 for every tree; a shape draw that is not
// used, then the angle, proportion, dividing and billboard seeds, each added to the level's seed), draws its
// length, builds and simplifies its axis, adds its tube and, when asked, one billboard at its tip; then, for
// each sub-level, it places rings of sub-branches at divisions along itself, builds each of them the same way
// and removes the triangles of a sub-branch (and its descendants) that lie wholly inside it. The same level
// object serves every branch of its level in turn. The same parameters always give the same meshes.
//
// A mesh holds at most 65535 vertices: the tree's pieces are packed, in build order, into as many meshes
// as they need (a four-level tree fills several). Outside files may ask for trees of any size: a build stops
// adding branches past kMaxTreeVertices vertices or below kMaxTreeDepth levels and reports it (Cut).
//
// Billboard vertex (32 bytes): position (the branch tip for all four corners), colour, u and v (the atlas
// cell's corner), and the corner's offset x and y in the billboard's own frame, scaled by its size. After a
// build the colours' RGB encode each leaf's position within the extent of all the tree's billboards (a
// component of zero extent gives 0.5).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "math/Matrix4D.h"
#include "math/Primitive.h"

class OneTreeBranch;
class ParametricBranch;
class WholeTree;

constexpr int32_t kMaxTreeVertices = 2000000;
constexpr int32_t kMaxTreeDepth = 8;

using MeshPieces = std::vector<std::unique_ptr<BaseMesh>>;

struct TreeMeshes {
  MeshPieces Branches;    // at least one mesh after a build (possibly empty)
  MeshPieces Billboards;  // likewise
  bool Cut = false;       // the build stopped at the size limits

  int32_t BranchVertices() const;
  int32_t BranchIndices() const;
  int32_t BillboardVertices() const;
};

// The builder's seed, reset to 0 at the start of every BuildTreeMeshes.
extern int32_t TreeBuildSeed;

// Rebuilds `out` from every enabled root level of the tree set; the main branch has the radius rootRadius.
void BuildTreeMeshes(WholeTree& tree, TreeMeshes& out, float rootRadius);

// Builds one branch of the level and, recursively, its sub-branches, appending the tube and billboard
// pieces (each a mesh of its own) to `branchPieces` and `billboardPieces`.
struct TreeBuildBudget {
  int64_t Vertices = 0;
  bool Cut = false;
};
void BuildBranch(OneTreeBranch& level, MeshPieces& branchPieces, MeshPieces& billboardPieces,
                 const Matrix4D& placement, float radius, TreeBuildBudget& budget);

// Drops the triangles of the pieces whose three vertices all lie inside the branch (ContainsPoint), and the
// vertices no kept triangle uses; order is kept.
void CullInsideBranch(MeshPieces& pieces, ParametricBranch& parent);
