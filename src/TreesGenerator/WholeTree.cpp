#include "TreesGenerator/WholeTree.h"

#include <cstring>

#include "ClassEngine/BinStream.h"
#include "ClassEngine/Enumerator.h"
#include "ClassEngine/MemberViews.h"
#include "ClassEngine/XmlNode.h"
#include "platform/win/File.h"
#include "platform/win/Path.h"
#include "world/SpritePackage.h"

namespace {

template <void (WholeTree::*F)()>
void RegisterCommand(WholeTree* tree, const char* name) {
  auto* command = new _method<WholeTree>(F);
  PendingFlags().Static = 1;
  tree->BaseClass::RegisterMember(command, command, name, nullptr, tree->GetClassName(), 0, 0xFFFFFFFF);
  command->SetParent(tree);
}

}  // namespace

// The list learns its owner at registration and from New: asking the list's class here would make a level
// (its class name names the element class), drawing seeds from the engine's sequence while the program's
// statics are built, whatever the mode.
WholeTree::WholeTree() = default;

WholeTree::~WholeTree() = default;

BaseClass* WholeTree::New() {
  auto* tree = new WholeTree;
  tree->Branches.SetParent(tree);
  return tree;
}

ClassDescriptor* WholeTree::GetClassDescriptor() {
  static ClassDescriptor* descriptor = nullptr;
  if (!descriptor) descriptor = ClassTable::Get(GetClassName());
  return descriptor;
}

void WholeTree::RegisterMembers() {
  if (!BeginRegistration()) return;
  platform::CreateDirectory(platform::ResolvePath(PathInDataRoot("Trees")).c_str());
  if (Enumerator* files = EnumeratorTable::Get("LSENUM_WholeTree"); files && files->GetAmount() == 0) {
    files->Add("Trees\\", 0);
    files->Add("*.tree.xml", 1);
  }
  RegisterCommand<&WholeTree::SaveParametersToXML>(this, "SaveParametersToXML");
  RegisterCommand<&WholeTree::LoadParametersFromXML>(this, "LoadParametersFromXML");
  RegisterCommand<&WholeTree::AutoSaveToC2M>(this, "AutoSaveToC2M");
  RegisterCommand<&WholeTree::AutoSaveToObj>(this, "AutoSaveToObj");
  RegisterCommand<&WholeTree::ReCreateTree>(this, "ReCreateTree");
  RegisterCommand<&WholeTree::GenerateRandom>(this, "GenerateRandom");
  RegisterValueMember<_int>(this, &LOD, "LOD");
  RegisterObjectMember<ClonesArray<OneTreeBranch>>(this, &Branches, "Branches");
}

void RegisterTreeClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  {
    auto* temporary = new OneTreeBranch;
    RegisterClass<OneTreeBranch>(temporary, nullptr);
    delete temporary;
  }
  auto* tree = new WholeTree;
  RegisterClass<WholeTree>(tree, nullptr);
  delete tree;
}

OneTreeBranch* AppendLevel(ClonesArray<OneTreeBranch>& list) {
  auto* level = new OneTreeBranch;
  level->SubBranches.SetParent(level);
  level->SetParent(&list);
  list.Add(level);
  return level;
}

void BuildDefaultTree(WholeTree& tree) {
  OneTreeBranch* main = AppendLevel(tree.Branches);
  AppendLevel(main->SubBranches);
  OneTreeBranch* roots = AppendLevel(main->SubBranches);
  roots->Enabled = false;
}

void CompleteTree(WholeTree& tree) {
  // Null slots are dropped first: the tab paths index the lists directly.
  auto dropNulls = [](ClonesArray<OneTreeBranch>& list) {
    for (int32_t i = list.GetAmount() - 1; i >= 0; --i)
      if (!list[i]) list.Del(i, 1);
  };
  dropNulls(tree.Branches);
  if (tree.Branches.GetAmount() == 0) {
    BuildDefaultTree(tree);
    return;
  }
  OneTreeBranch* main = tree.Branches[0];
  dropNulls(main->SubBranches);
  if (main->SubBranches.GetAmount() == 0) AppendLevel(main->SubBranches);
  if (main->SubBranches.GetAmount() == 1) AppendLevel(main->SubBranches)->Enabled = false;
  for (int32_t i = 0; i < tree.Branches.GetAmount(); ++i) CompleteTreeLevel(tree.Branches[i]);
}

bool ReadTreeFile(const char* path, WholeTree& into, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = std::string(path ? path : "") + ": " + why;
    return false;
  };
  if (!path || !*path) return fail("no file name");
  XmlNode root;
  if (!root.ReadFromFile(path)) return fail("not a readable XML file");
  if (std::strcmp(root.GetTag(), "WholeTree") != 0) return fail("not a tree parameter file");
  LoadErrors errors;
  if (!into.Load(&root, AsData(&into), &errors, nullptr)) return fail("holds values that do not read");
  CompleteTree(into);
  return true;
}

void TakeTree(WholeTree& from, WholeTree& to) {
  to.Branches.DeleteElements();
  for (int32_t i = 0; i < from.Branches.GetAmount(); ++i) {
    OneTreeBranch* level = from.Branches[i];
    if (!level) continue;
    level->SetParent(&to.Branches);
    to.Branches.Add(level);
  }
  // The levels now belong to `to`: only the pointer block of `from` goes.
  static_cast<DynArray<OneTreeBranch*, 15>&>(from.Branches).Free();
  to.LOD = from.LOD;
  from.LOD = 0;
}

std::string TreeParameterBytes(WholeTree& tree) {
  MemoryBinStream stream;
  tree.SaveBin(AsData(&tree), nullptr, &stream, nullptr, nullptr);
  // The bark and the leaf atlas are class-wide members, which the binary form leaves out (a static member
  // always equals itself in the comparison object): their ids follow it, so that picking a texture
  // rebuilds the tree and is kept like any other edit.
  stream.WriteDWORD(DWORD(OneTreeBranch::BarkTexture));
  stream.WriteDWORD(DWORD(OneTreeBranch::BillboardTextureID));
  return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetWritePos()));
}
