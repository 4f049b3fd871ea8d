// The tree set: the root object of the tree generator's parameters (a reflected class) with the level of
// detail, the list of top-level branch levels and six commands. It is what tree parameter files
// ("*.tree.xml", reflected XML with every member written) and the automatic copy "LastTree.tree.xml" hold.
//
// Member table (registration order): 0 SaveParametersToXML, 1 LoadParametersFromXML, 2 AutoSaveToC2M,
// 3 AutoSaveToObj, 4 ReCreateTree, 5 GenerateRandom (command members, empty in files), 6 LOD, 7 Branches.
//
// Structure (kept by CompleteTree and relied on by the interface): Branches holds the main branch; the main
// branch's SubBranches holds level 1 (element 0) and the roots level (element 1); level n + 1 is element 0 of
// level n's SubBranches.
#pragma once
#include <cstdint>
#include <string>

#include "ClassEngine/ClassArray.h"
#include "TreesGenerator/OneTreeBranch.h"

class WholeTree : public BaseClass {
 public:
  WholeTree();
  ~WholeTree() override;
  WholeTree(const WholeTree&) = delete;
  WholeTree& operator=(const WholeTree&) = delete;

  int32_t LOD = 0;
  ClonesArray<OneTreeBranch> Branches;

  const char* GetClassName() override { return "WholeTree"; }
  BaseClass* New() override;
  ClassDescriptor* GetClassDescriptor() override;
  bool IsReflected() override { return true; }
  void RegisterMembers() override;
  // Files hold every member, so a tree reads back whole whatever a fresh level would hold.
  bool GetSaveFlag() override { return false; }

  // The commands (TreeCommands.cpp).
  void SaveParametersToXML();
  void LoadParametersFromXML();
  void AutoSaveToC2M();
  void AutoSaveToObj();
  void ReCreateTree();
  void GenerateRandom();

  OneTreeBranch* MainBranch() { return Branches.GetAmount() > 0 ? Branches[0] : nullptr; }
};

// Registers the tree classes (OneTreeBranch with its list, WholeTree) once; the slider value types must be
// registered before (RegisterAppClasses).
void RegisterTreeClasses();
// A new default level appended to the list (owner set).
OneTreeBranch* AppendLevel(ClonesArray<OneTreeBranch>& list);
// The default tree: a main branch with level 1 and a disabled roots level, appended to Branches.
void BuildDefaultTree(WholeTree& tree);
// Completes a tree read from a file: a missing main branch, level 1 or roots level becomes a default level,
// and every level gets real seeds where the file gave none and defaults for numbers that are not finite
// (CompleteTreeLevel).
void CompleteTree(WholeTree& tree);
// Reads a tree parameter file into `into` (a fresh tree set), completed. False with `error` naming the file
// when it does not read, is not a tree parameter file, or holds a value that does not read.
bool ReadTreeFile(const char* path, WholeTree& into, std::string* error);
// Moves the levels and LOD of `from` into `to` (whose own levels are deleted); `from` is left empty.
void TakeTree(WholeTree& from, WholeTree& to);
// The binary form of the parameters followed by the class-wide texture ids (what the mode loop compares frame
// to frame).
std::string TreeParameterBytes(WholeTree& tree);
