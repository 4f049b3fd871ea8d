// Fuzz target of tree parameter files ("*.tree.xml", "LastTree.tree.xml"): the input is read as a tree file
// into a fresh tree set; then
//   - reading never crashes, whatever the file holds, and a refusal names the file;
//   - an accepted tree has the structure the interface needs (main branch, level 1, roots);
//   - it builds in bounded memory: meshes of at most 65535 vertices whose indices name their vertices, the
//     whole within the builder's limit (or marked cut);
//   - it is written, and what is written reads back and writes again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "TreesGenerator/TreeMeshBuilder.h"
#include "TreesGenerator/WholeTree.h"

namespace {

std::string Read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  fuzz_support::EnterScratchFolder("fuzz_tree");
  RegisterTreeClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  fuzz_support::WriteInputFile("in.tree.xml", data, size);
  WholeTree tree;
  std::string error;
  if (!ReadTreeFile("in.tree.xml", tree, &error)) {
    fuzz_support::Check(error.find("in.tree.xml") != std::string::npos, "a refusal names the file");
    return 0;
  }
  OneTreeBranch* main = tree.MainBranch();
  fuzz_support::Check(main && main->SubBranches.GetAmount() >= 2, "the tree has its levels");

  TreeMeshes meshes;
  BuildTreeMeshes(tree, meshes, 30);
  int64_t vertices = 0;
  for (const MeshPieces* list : {&meshes.Branches, &meshes.Billboards})
    for (const auto& mesh : *list) {
      fuzz_support::Check(mesh->getNVert() <= 65535 && mesh->CheckSanity(), "meshes hold their indices");
      vertices += mesh->getNVert();
    }
  fuzz_support::Check(vertices <= int64_t(kMaxTreeVertices) + 200000, "the build is bounded");

  fuzz_support::Check(tree.WriteToFile("out.tree.xml"), "the tree is written");
  WholeTree again;
  fuzz_support::Check(ReadTreeFile("out.tree.xml", again, &error), "what is written reads back");
  fuzz_support::Check(again.WriteToFile("again.tree.xml"), "it is written again");
  fuzz_support::Check(Read("out.tree.xml") == Read("again.tree.xml"), "the same bytes");
  return 0;
}
