#include "TreesGenerator/TreeDrawing.h"

#include <cstdio>
#include <vector>

#include "TreesGenerator/OneTreeBranch.h"
#include "TreesGenerator/TreesGenInterface.h"
#include "TreesGenerator/WholeTree.h"
#include "engine/IMediaManager.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "math/Random.h"
#include "platform/win/File.h"
#include "platform/win/KeyState.h"
#include "platform/win/Path.h"
#include "ui/FileDialogHelper.h"
#include "ui/ModalDialog.h"
#include "widgets/FileDialog.h"
#include "world/SpritePackage.h"

WholeTree* TreeSet = nullptr;
char TreeFileFolder[512] = {};

namespace {

TreeMeshes g_meshes;
bool g_sKeyWasDown = false;

void ShowTreeMessageBox(const std::string& text) { MsgBoxOk(text.c_str(), "Trees"); }

bool NameIsFree(const std::string& path) {
  return platform::GetFileAttributes(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

void MakeFolders(bool obj) {
  // "models" is there in a data folder ("Models"); a root without it gets it too.
  platform::CreateDirectory(TreeDataPath("models").c_str());
  platform::CreateDirectory(TreeDataPath("models\\trees").c_str());
  platform::CreateDirectory(TreeDataPath("models\\trees\\generate").c_str());
  if (obj) platform::CreateDirectory(TreeDataPath("models\\trees\\generate\\obj").c_str());
}

std::vector<const Primitive*> AllMeshes() {
  std::vector<const Primitive*> meshes;
  for (auto& m : g_meshes.Branches) meshes.push_back(m.get());
  for (auto& m : g_meshes.Billboards) meshes.push_back(m.get());
  return meshes;
}

bool CanSave() {
  if (HaveTreeMeshes() && IMM) return true;
  Logger::Warning("No tree to save");
  ShowTreeMessage("There is no tree to save yet.");
  return false;
}

// The first free name of the pattern for 0 .. count - 1, empty when all exist.
std::string FirstFreeName(const char* pattern, int count) {
  char name[300];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof(name), pattern, i);
    std::string path = TreeDataPath(name);
    if (NameIsFree(path)) return path;
  }
  return {};
}

std::string SaveC2M(const char* pattern, int count) {
  if (!CanSave()) return {};
  MakeFolders(false);
  std::string path = FirstFreeName(pattern, count);
  if (path.empty()) {
    ShowTreeMessage("Every tree model name is taken; nothing was saved.");
    return {};
  }
  std::vector<const Primitive*> meshes = AllMeshes();
  if (!IMM->SaveMeshesC2M(path.c_str(), meshes.data(), int32_t(meshes.size()))) {
    ShowTreeMessage("The tree model could not be written: " + path);
    return {};
  }
  return path;
}

// Billboards hold their four corners at the branch tip and are spread towards the camera as they are
// drawn; a mesh file has no camera, so the exported leaves stand upright, spread in the X-Z plane.
BaseMesh SpreadBillboards(const BaseMesh& mesh) {
  BaseMesh spread;
  spread.copy(mesh);
  for (int32_t i = 0; i < spread.getNVert(); ++i) {
    auto* v = static_cast<float*>(spread.getVertexData(i));
    v[0] += v[6];  // position x += corner offset x
    v[2] += v[7];  // position z += corner offset y
  }
  return spread;
}

bool ExportParts(const MeshPieces& meshes, const std::string& first, const std::string& base, bool billboards) {
  bool ok = true;
  for (size_t k = 0; k < meshes.size(); ++k) {
    const std::string name = k == 0 ? first : base + "_part" + std::to_string(k) + ".obj";
    const BaseMesh mesh = billboards ? SpreadBillboards(*meshes[k]) : BaseMesh(*meshes[k]);
    if (!IMM->ExportModelOBJ(mesh, name.c_str())) ok = false;
  }
  return ok;
}

}  // namespace

void (*ShowTreeMessage)(const std::string& text) = &ShowTreeMessageBox;

std::string TreeDataPath(const char* relative) { return platform::ResolvePath(PathInDataRoot(relative)); }

TreeMeshes& CurrentTreeMeshes() { return g_meshes; }

bool HaveTreeMeshes() { return !g_meshes.Branches.empty(); }

void RebuildTreeMeshes(WholeTree& tree) {
  g_meshes = TreeMeshes();
  BuildTreeMeshes(tree, g_meshes, 30.0f);
}

void DrawTree(bool unchanged) {
  if (!unchanged && TreeSet) RebuildTreeMeshes(*TreeSet);
  if (IRS) {
    IRS->SetWorldTM(Matrix4D::identity);
    for (auto& mesh : g_meshes.Branches)
      if (mesh->getNInd() > 0) DrawBM(*mesh);
    const int shader = IRS->GetShaderID("trees_bb_leafs");
    for (auto& mesh : g_meshes.Billboards) {
      if (mesh->getNInd() == 0) continue;
      for (int pass = 0; pass < 2; ++pass) {
        IRS->SetShader(shader, pass);
        IRS->CommitShaderParams(false);
        IRS->BindTexture(mesh->getTexture(0), 0, 0);
        IRS->BindTexture(mesh->getTexture(1), 1, 0);
        DrawPrimBM(*mesh);
      }
    }
  }
  // One model per press: a held key would otherwise write a new file every frame. A tap whose press and
  // release both arrive between two frames is seen through the press mark of the arrived key state.
  const bool down = platform::GetKeyState('S') < 0;
  const bool tapped = (platform::GetAsyncKeyState('S') & 1) != 0;
  if ((down || tapped) && !g_sKeyWasDown && HaveTreeMeshes()) SaveTreeModelForKey();
  g_sKeyWasDown = down;
}

void RerollSeeds(OneTreeBranch* level) {
  if (!level) return;
  level->ShapeSeed = RandomInt();
  level->RootCurvatureSeed = RandomInt();
  level->BillboardSeed = RandomInt();
  level->DividingSeed = RandomInt();
  level->ProportionSeed = RandomInt();
  level->AngleSeed = RandomInt();
  for (int32_t i = 0; i < level->SubBranches.GetAmount(); ++i) RerollSeeds(level->SubBranches[i]);
}

std::string SaveTreeModelForKey() { return SaveC2M("models\\trees\\generate\\tree%03d.c2m", 1000); }

std::string AutoSaveTreeC2M() { return SaveC2M("models\\trees\\generate\\tree_%04d.c2m", 10000); }

std::string AutoSaveTreeObj() {
  if (!CanSave()) return {};
  MakeFolders(true);
  std::string path = FirstFreeName("models\\trees\\generate\\obj\\tree_%04d.obj", 10000);
  if (path.empty()) {
    ShowTreeMessage("Every tree mesh name is taken; nothing was saved.");
    return {};
  }
  const std::string base = path.substr(0, path.size() - 4);
  bool ok = ExportParts(g_meshes.Branches, path, base, false);
  if (!ExportParts(g_meshes.Billboards, base + "_leafs.obj", base + "_leafs", true)) ok = false;
  if (!ok) ShowTreeMessage("The tree meshes could not all be written: " + path);
  return path;
}

// --- The tree set's commands ---

void WholeTree::ReCreateTree() { RebuildTreeMeshes(*this); }

void WholeTree::GenerateRandom() {
  for (int32_t i = 0; i < Branches.GetAmount(); ++i) RerollSeeds(Branches[i]);
  ReCreateTree();
}

void WholeTree::AutoSaveToC2M() { AutoSaveTreeC2M(); }

void WholeTree::AutoSaveToObj() { AutoSaveTreeObj(); }

void WholeTree::SaveParametersToXML() {
  SaveFileDialog dialog;
  dialog.AddFilter("Tree state file", "*.tree.xml");
  if (!ShowFileDialogIn(&dialog, TreeFileFolder)) return;
  std::string name = dialog.FileName;
  if (name.find(".tree.xml") == std::string::npos) name += ".tree.xml";
  if (!WriteToFile(platform::ResolvePath(name).c_str())) ShowTreeMessage("The tree could not be written: " + name);
}

void WholeTree::LoadParametersFromXML() {
  OpenFileDialog dialog;
  dialog.AddFilter("Tree state file", "*.tree.xml");
  if (!ShowFileDialogIn(&dialog, TreeFileFolder)) return;
  // Read into a tree of its own first: a file that does not read leaves the current tree as it is.
  WholeTree loaded;
  std::string error;
  if (!ReadTreeFile(platform::ResolvePath(dialog.FileName).c_str(), loaded, &error)) {
    Logger::Warning("%s", error.c_str());
    ShowTreeMessage("The tree parameter file could not be read: " + error);
    return;
  }
  RetireTreeLevels(*this);
  TakeTree(loaded, *this);
  DestroyTreeInterface();
}
