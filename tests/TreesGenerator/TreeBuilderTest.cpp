// The tree builder: determinism, the seeds' reach, culling inside parents, the levels' switches, mesh
// splitting and the size limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TreesGenerator/OneTreeBranch.h"
#include "TreesGenerator/ParametricBranch.h"
#include "TreesGenerator/TreeMeshBuilder.h"
#include "TreesGenerator/WholeTree.h"

namespace {

// Visits the levels depth first and gives each one six seeds. The counter is passed by reference,
// so it runs on across levels and no two seeds share a counter value: 1 gives 7919, and 5 gives
// 39595 % 32768 = 6827. 7919 is odd, so the first 32768 counter values give distinct seeds.
void FixSeeds(OneTreeBranch* level, int32_t& next) {
  for (int i = 0; i < 6; ++i) *level->Seeds(i) = (next++ * 7919) % 32768;
  for (int32_t i = 0; i < level->SubBranches.GetAmount(); ++i) FixSeeds(level->SubBranches[i], next);
}

// The default tree with fixed seeds (levels: main, level 1, roots; `extra` more levels below level 1).
void MakeTree(WholeTree& tree, int extra = 0) {
  BuildDefaultTree(tree);
  OneTreeBranch* level = tree.Branches[0]->SubBranches[0];
  // Each pass descends into the level just appended, so the extra levels form a chain and not a
  // row of siblings.
  for (int i = 0; i < extra; ++i) level = AppendLevel(level->SubBranches);
  // Seeding comes last so that the appended levels get fixed seeds too; a level added after this
  // call would keep whatever seeds it was created with.
  int32_t seed = 1;
  FixSeeds(tree.Branches[0], seed);
}

// Joins the used vertex and index bytes of every piece, going by the current counts and not the
// reserved room, so spare capacity can't affect a comparison. An index takes two bytes. The
// borders between pieces are not recorded.
std::string Bytes(const MeshPieces& meshes) {
  std::string out;
  for (const auto& m : meshes) {
    out.append(static_cast<const char*>(m->getVertexData()), size_t(m->getNVert()) * size_t(m->getVertexStride()));
    out.append(reinterpret_cast<const char*>(m->getIndices()), size_t(m->getNInd()) * 2);
  }
  return out;
}

// Folds each byte in by xor and then multiplies, so the order of the bytes counts as well as their
// values. Reading them as unsigned char keeps bytes of 128 and up from being sign-extended, and
// the unsigned product wraps in a defined way. Empty input returns the starting value.
uint64_t Digest(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

TEST(TreeBuilder, TwoBuildsAreByteIdentical) {
  WholeTree tree;
  MakeTree(tree, 1);
  tree.Branches[0]->SubBranches[0]->SubBranches[0]->EnableBillboards = true;
  TreeMeshes a, b;
  BuildTreeMeshes(tree, a, 30);
  BuildTreeMeshes(tree, b, 30);
  // Without these two checks, a builder that produced nothing would pass, since two empty strings
  // are equal.
  EXPECT_GT(a.BranchVertices(), 0);
  EXPECT_GT(a.BillboardVertices(), 0);
  EXPECT_EQ(Bytes(a.Branches), Bytes(b.Branches));
  EXPECT_EQ(Bytes(a.Billboards), Bytes(b.Billboards));
}

// The default tree of fixed seeds gives these meshes in every run and on every machine of this build.
TEST(TreeBuilder, DefaultTreeMatchesItsDigest) {
  WholeTree tree;
  MakeTree(tree);
  TreeMeshes m;
  BuildTreeMeshes(tree, m, 30);
  EXPECT_EQ(m.Branches.size(), 1u);
  // The counts are compared before the digest because they say more when they fail: a changed
  // count points to the layout, while a changed digest alone points to vertex values or index
  // order.
  EXPECT_EQ(m.BranchVertices(), 327);
  EXPECT_EQ(m.BranchIndices() / 3, 448);
  EXPECT_EQ(Digest(Bytes(m.Branches)), 17120275439381313021ull);
}

TEST(TreeBuilder, ABillboardSeedChangesOnlyTheBillboards) {
  WholeTree tree;
  MakeTree(tree, 1);
  OneTreeBranch* leaves = tree.Branches[0]->SubBranches[0]->SubBranches[0];
  leaves->EnableBillboards = true;
  TreeMeshes a, b;
  BuildTreeMeshes(tree, a, 30);
  // The remainder keeps the new seed in the 0 to 32767 range that FixSeeds uses, and adding 4321
  // before it can't land on the old value.
  leaves->BillboardSeed = (leaves->BillboardSeed + 4321) % 32768;
  BuildTreeMeshes(tree, b, 30);
  EXPECT_EQ(Bytes(a.Branches), Bytes(b.Branches));
  EXPECT_NE(Bytes(a.Billboards), Bytes(b.Billboards));
  EXPECT_EQ(a.BillboardVertices(), b.BillboardVertices());
}

TEST(TreeBuilder, MainBranchAloneGivesOneTubeAndNoBillboards) {
  WholeTree tree;
  OneTreeBranch* main = AppendLevel(tree.Branches);
  main->ShapeSeed = 3;
  TreeMeshes m;
  BuildTreeMeshes(tree, m, 30);
  ASSERT_EQ(m.Branches.size(), 1u);
  EXPECT_GT(m.BranchVertices(), 0);
  EXPECT_EQ(m.BillboardVertices(), 0);
  // Even without billboards the list holds one piece, an empty one, so the first entry can be
  // read.
  ASSERT_EQ(m.Billboards.size(), 1u);
  EXPECT_EQ(m.Billboards[0]->getNInd(), 0);
}

TEST(TreeBuilder, DisabledLevelsLayTheirBranchesOutWithoutTubes) {
  WholeTree tree;
  MakeTree(tree, 1);
  OneTreeBranch* level1 = tree.Branches[0]->SubBranches[0];
  TreeMeshes all, children, none, mainOnly;
  BuildTreeMeshes(tree, all, 30);
  // The switches are turned off one after another and never back on, so each build below has one
  // tube level fewer than the build before it.
  level1->Enabled = false;
  BuildTreeMeshes(tree, children, 30);  // level 2 still built on level 1's branches
  level1->SubBranches[0]->Enabled = false;
  BuildTreeMeshes(tree, none, 30);
  // This frees the level that level1 points to, so the pointer must not be used from here on.
  tree.Branches[0]->SubBranches.DeleteElements();
  BuildTreeMeshes(tree, mainOnly, 30);
  EXPECT_GT(all.BranchVertices(), children.BranchVertices());
  EXPECT_GT(children.BranchVertices(), none.BranchVertices());
  EXPECT_EQ(none.BranchVertices(), mainOnly.BranchVertices());
}

TEST(TreeBuilder, BillboardsWithoutBranchGeometry) {
  WholeTree tree;
  MakeTree(tree);
  OneTreeBranch* level1 = tree.Branches[0]->SubBranches[0];
  TreeMeshes plain, disabledOnly, billboardsOnly;
  BuildTreeMeshes(tree, plain, 30);
  level1->DisableBranchGeometry = true;  // alone it changes nothing
  BuildTreeMeshes(tree, disabledOnly, 30);
  EXPECT_EQ(Bytes(plain.Branches), Bytes(disabledOnly.Branches));
  level1->EnableBillboards = true;
  BuildTreeMeshes(tree, billboardsOnly, 30);
  // Only with billboards on does the flag take effect: this level's tubes go, and its billboards
  // are still laid out.
  EXPECT_LT(billboardsOnly.BranchVertices(), plain.BranchVertices());
  EXPECT_GT(billboardsOnly.BillboardVertices(), 0);
  EXPECT_EQ(billboardsOnly.BillboardVertices() % 4, 0);
}

TEST(TreeBuilder, LevelOfDetailTwoDropsDeepTubesButKeepsBillboards) {
  WholeTree tree;
  MakeTree(tree, 1);
  OneTreeBranch* level2 = tree.Branches[0]->SubBranches[0]->SubBranches[0];
  level2->EnableBillboards = true;
  TreeMeshes fine, coarse, coarseWithout;
  BuildTreeMeshes(tree, fine, 30);
  tree.LOD = 2;
  BuildTreeMeshes(tree, coarse, 30);
  EXPECT_EQ(coarse.BillboardVertices(), fine.BillboardVertices());
  // Removing level 2 altogether gives the reference for the coarse build: equal vertex counts mean
  // its tubes were already left out at this level of detail. level2 dangles afterwards.
  tree.Branches[0]->SubBranches[0]->SubBranches.DeleteElements();
  BuildTreeMeshes(tree, coarseWithout, 30);
  EXPECT_EQ(coarse.BranchVertices(), coarseWithout.BranchVertices());  // depth 2 adds no tube
  tree.LOD = 20;  // tube sides never below 3
  TreeMeshes thin;
  BuildTreeMeshes(tree, thin, 30);
  EXPECT_GT(thin.BranchIndices(), 0);
}

// Laid over the raw vertex buffer by a cast, so the order and size of the fields must match what
// the builder writes.
struct BillboardVertex {
  Vector3D position;
  uint32_t color;
  float u, v, x, y;
};

TEST(TreeBuilder, BillboardAtlasCellsAndColours) {
  WholeTree tree;
  OneTreeBranch* main = AppendLevel(tree.Branches);
  main->EnableBillboards = true;
  main->NPictPerBillboardX = 0;  // the whole texture
  TreeMeshes m;
  BuildTreeMeshes(tree, m, 30);
  ASSERT_EQ(m.BillboardVertices(), 4);
  auto* v = static_cast<BillboardVertex*>(m.Billboards[0]->getVertexData());
  EXPECT_FLOAT_EQ(v[0].u, 0);
  EXPECT_FLOAT_EQ(v[3].u, 1);
  EXPECT_FLOAT_EQ(v[3].v, 1);
  // One billboard: no extent at all, every channel in the middle; alpha kept.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i].color, 0x807F7F7Fu);
  // The two triangles share the edge between corners 1 and 2. The first runs it from 1 to 2 and
  // the second from 2 to 1, so both have the same winding.
  const uint16_t expected[6] = {0, 1, 2, 1, 3, 2};
  EXPECT_EQ(std::memcmp(m.Billboards[0]->getIndices(), expected, sizeof expected), 0);
}

TEST(TreeBuilder, AtlasCellsStayInsideTheAtlas) {
  WholeTree tree;
  MakeTree(tree, 1);
  OneTreeBranch* leaves = tree.Branches[0]->SubBranches[0]->SubBranches[0];
  leaves->EnableBillboards = true;
  leaves->NPictPerBillboardX = 1;
  leaves->NPictPerBillboardY = 1;
  // Forty seeds spread over the range, from 0 to 39 * 811 = 31629, because a single seed might
  // happen to pick a cell away from the atlas edge.
  for (int32_t s = 0; s < 40; ++s) {
    leaves->BillboardSeed = s * 811;
    TreeMeshes m;
    BuildTreeMeshes(tree, m, 30);
    for (auto& mesh : m.Billboards)
      for (int i = 0; i < mesh->getNVert(); ++i) {
        const auto& v = static_cast<BillboardVertex*>(mesh->getVertexData())[i];
        ASSERT_LE(v.u, 1.0f);
        ASSERT_LE(v.v, 1.0f);
      }
  }
}

// A cylinder-like parent of radius 10 along Z.
class Trunk : public ParametricBranch {
 public:
  // This is a factor, not a length: Build multiplies it by the radius scale, so a scale of 10
  // gives a radius of 10 along the whole branch.
  float Radius(float, float, float) override { return 1; }
};

TEST(TreeBuilder, CullingDropsTrianglesWhollyInsideTheParent) {
  Trunk trunk;
  trunk.Build(0.1f, 4, 100, 10, 8);
  auto piece = std::make_unique<BaseMesh>();
  piece->create(6, 9, VertexFormat::VertexNTB, PrimitiveType::TriangleList);
  const Vector3D points[6] = {{0, 0, 10}, {1, 0, 10}, {0, 1, 10},     // inside
                              {0, 0, 20}, {50, 0, 20}, {0, 50, 20}};  // two outside
  for (int i = 0; i < 6; ++i) piece->getVertexXYZ(i) = points[i];
  // The first triangle has all its corners within the radius. The second has one corner inside,
  // and the third has two inside and shares vertex 4 with the second, so both must stay.
  const uint16_t idx[9] = {0, 1, 2, 3, 4, 5, 0, 4, 1};
  piece->setNVert(6);
  piece->setIndices(idx, 9);
  MeshPieces pieces;
  pieces.push_back(std::move(piece));
  CullInsideBranch(pieces, trunk);
  BaseMesh& kept = *pieces[0];
  ASSERT_EQ(kept.getNInd(), 6);  // the inside triangle goes; the one with an outside corner stays whole
  EXPECT_EQ(kept.getNPri(), 2);
  ASSERT_EQ(kept.getNVert(), 5);  // vertex 2 was used only by the dropped triangle
  // Dropping old vertex 2 moves the later ones down by one: 3, 4, 5 become 2, 3, 4, while 0 and 1
  // stay. So 3, 4, 5 turns into 2, 3, 4 and 0, 4, 1 into 0, 3, 1.
  const uint16_t expected[6] = {2, 3, 4, 0, 3, 1};
  EXPECT_EQ(std::memcmp(kept.getIndices(), expected, sizeof expected), 0);
  // New vertex 2 is old vertex 3, so its height of 20 shows that the vertex data moved along with
  // the indices.
  EXPECT_FLOAT_EQ(kept.getVertexXYZ(2).z, 20);
}

TEST(TreeBuilder, NoKeptTriangleOfAChildLiesWhollyInsideTheTrunk) {
  WholeTree tree;
  MakeTree(tree);
  OneTreeBranch* main = tree.Branches[0];
  tree.Branches[0]->SubBranches[0]->RootRadiusRelativeToParent = 1;  // thick children reach inside
  TreeMeshes m;
  BuildTreeMeshes(tree, m, 30);
  // The main branch keeps its keys after the build: test every triangle past the trunk's own tube.
  tree.Branches[0]->SubBranches.DeleteElements();
  TreeMeshes trunkOnly;
  BuildTreeMeshes(tree, trunkOnly, 30);
  // The trunk's triangles come first in the mesh, so their index count is the offset at which the
  // children's triangles begin.
  const int32_t trunkIndices = trunkOnly.BranchIndices();
  BaseMesh& mesh = *m.Branches[0];
  int inside = 0;
  for (int t = trunkIndices; t < mesh.getNInd(); t += 3) {
    const uint16_t* idx = mesh.getIndices() + t;
    if (main->ContainsPoint(mesh.getVertexXYZ(idx[0])) && main->ContainsPoint(mesh.getVertexXYZ(idx[1])) &&
        main->ContainsPoint(mesh.getVertexXYZ(idx[2])))
      ++inside;
  }
  EXPECT_EQ(inside, 0);
  // Makes sure the loop had something to test; with every child triangle gone, a count of 0 would
  // prove nothing.
  EXPECT_GT(mesh.getNInd(), trunkIndices);
}

TEST(TreeBuilder, AFourLevelTreeSplitsIntoMeshesOfAtMost65535Vertices) {
  WholeTree tree;
  MakeTree(tree, 3);
  OneTreeBranch* level = tree.Branches[0]->SubBranches[0];
  // The loop visits the four levels below the main branch. After the last one there may be no
  // sub-level, and the test on the amount avoids indexing an empty list.
  for (int depth = 1; depth <= 4; ++depth, level = level->SubBranches.GetAmount() ? level->SubBranches[0] : nullptr) {
    level->MinDivisions = level->MaxDivisions = 3;
    level->MinBranchesOnEachDivision = level->MaxBranchesOnEachDivision = 2;
    if (depth == 4) level->EnableBillboards = true;
  }
  TreeMeshes m;
  BuildTreeMeshes(tree, m, 30);
  EXPECT_FALSE(m.Cut);
  ASSERT_GT(m.Branches.size(), 1u);
  int64_t total = 0;
  for (auto& mesh : m.Branches) {
    // Indices are 16 bits wide, so 65535 vertices use the indices 0 to 65534.
    EXPECT_LE(mesh->getNVert(), 65535);
    EXPECT_TRUE(mesh->CheckSanity());
    total += mesh->getNVert();
  }
  EXPECT_GT(total, 65535);
  EXPECT_EQ(total, m.BranchVertices());
  EXPECT_GT(m.BillboardVertices(), 0);
}

// A file may ask for any number of divisions and levels: the build stops at its limits, in bounded memory.
TEST(TreeBuilder, HostileParametersEndInABoundedCutTree) {
  WholeTree tree;
  MakeTree(tree, 10);
  OneTreeBranch* level = tree.Branches[0];
  while (level) {
    // 25 divisions of 40 branches ask for 1000 children per branch, which multiplies at each
    // further level, so only the builder's own limits can end this build.
    level->MinDivisions = level->MaxDivisions = 25;
    level->MinBranchesOnEachDivision = level->MaxBranchesOnEachDivision = 40;
    level->NoiseFrequency = 1e30f;
    // Comparisons with NaN are false, so a range check written as a plain less-than or
    // greater-than lets it through.
    level->MinProportion = NAN;
    level->Sides = 100000;
    level = level->SubBranches.GetAmount() ? level->SubBranches[0] : nullptr;
  }
  TreeMeshes m;
  BuildTreeMeshes(tree, m, 30);
  EXPECT_TRUE(m.Cut);
  // The build may run past its limit by a bounded amount, and the test allows 70000 vertices for
  // that.
  EXPECT_LE(int64_t(m.BranchVertices()), int64_t(kMaxTreeVertices) + 70000);
}

}  // namespace
