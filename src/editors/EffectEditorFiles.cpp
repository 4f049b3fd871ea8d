// The effect editor's file commands: Load, Save and SaveAs of the effect, the texture copies beside a saved
// effect, and Ctrl+L / Ctrl+S on the node selected in the effect tree. Effect files are node streams whose
// root is an emitter. A file is written through a temporary file renamed over the target, so a failed write
// leaves the older file whole; every failure is logged with the path.
#include <string>

#include "editors/EffectEditor.h"
#include "engine_base/FilePath.h"
#include "engine/IEffectManager.h"
#include "engine/IMediaManager.h"
#include "engine/NodePool.h"
#include "engine/NodeStream.h"
#include "engine_base/kLog.h"
#include "engine_base/kResourceManager.h"
#include "engine_base/kStream.h"
#include "math/IRenderSystem.h"
#include "particles/PEmitter.h"
#include "particles/PRenderer.h"
#include "platform/win/File.h"
#include "platform/win/Path.h"
#include "platform/win/ReplacementFile.h"
#include "widgets/FileDialog.h"

namespace {

// Moves node trees between disk and the editor: a file dialog yields a path, the helpers read or
// write the node stream, and the commands update the editor's fields. Load sets currentEffect_ and
// the child of TreeRoot to the same node, while LoadUnderSelected and SaveSelected work on the
// selection in EffectTree. A write has three outcomes because Save answers CannotCreate with the
// SaveAs dialog but only logs Failed. Save and SaveAs copy textures only after the effect itself
// was written.
enum class WriteResult { Written, CannotCreate, Failed };

// Decides from the first two characters alone: a leading slash or a colon in second place counts,
// so "\fx\a.c2m" and "C:a.c2m" both pass, while "fx\a.c2m" and an empty path do not.
bool IsAbsolutePath(const std::string& path) {
  if (path.empty()) return false;
  if (path[0] == '\\' || path[0] == '/') return true;
  return path.size() > 1 && path[1] == ':';
}

std::string FolderOf(const std::string& path) {
  const PathParts parts = SplitPath(path.c_str());
  return parts.drive + parts.dir;
}

// An absolute name wins over the folder, and an empty folder leaves the name as it is. Otherwise
// one separator is added if needed: "fx" and "a.c2m" give "fx\a.c2m", as do "fx\" and "a.c2m".
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || IsAbsolutePath(name)) return name;
  const char last = folder.back();
  return (last == '\\' || last == '/') ? folder + name : folder + "\\" + name;
}

// The subtree of `node` into `path`, through a temporary file beside it.
WriteResult WriteNodeFile(SNode* node, const std::string& path) {
  const std::string temp = platform::BeginReplacement(path.c_str());
  if (temp.empty()) return WriteResult::CannotCreate;
  bool ok = false;
  {
    // The inner scope ends the stream's life before the temporary file is renamed or abandoned
    // below.
    FOutStream out;
    if (out.OpenFile(temp.c_str())) {
      ok = node->WriteNodeStream(out);
      // CloseFile stands first so that it runs even after a failed write; a failure of either one
      // makes the result false.
      ok = out.CloseFile() && ok;
    }
  }
  if (!ok) {
    platform::AbandonReplacement(temp);
    return WriteResult::Failed;
  }
  return platform::CommitReplacement(temp) ? WriteResult::Written : WriteResult::Failed;
}

// The root node of a node file; null when the file cannot be opened or read as a node stream.
SNode* ReadNodeFile(const std::string& path) {
  FInStream in;
  if (!in.OpenFile(path.c_str())) return nullptr;
  SNode* root = ReadNodeStream(in);
  in.Close();
  return root;
}

// Returns true only with a non-empty choice; on cancel *chosen keeps its old value, so callers
// return before touching any state.
bool AskFile(FileDialog& dialog, const std::string& folder, std::initializer_list<std::pair<const char*, const char*>> filters,
             std::string* chosen) {
  for (const auto& [description, pattern] : filters) dialog.AddFilter(description, pattern);
  dialog.SetDefaultExt("c2m");
  dialog.InitialDir = folder;
  if (!dialog.Show()) return false;
  *chosen = dialog.FileName;
  return !chosen->empty();
}

std::string DataRoot() {
  std::string root = IRM ? IRM->GetRootDir() : "";
  return root;
}

}  // namespace

void EffectEditor::Load() {
  OpenFileDialog dialog;
  std::string path;
  if (!AskFile(dialog, rememberedFolder_,
               {{"Binary ModelObject Files", "*.c2m"}, {"XML Effect Files", "*.eff"}}, &path))
    return;
  // Remembered before the file is read, so the next dialog starts here even if this load fails.
  rememberedFolder_ = FolderOf(path);
  // The model cache loads the file once too, which loads the renderers' textures.
  if (IMM) {
    const int32_t id = IMM->GetModelID(path.c_str());
    IMM->StartModel(id, Matrix4D::identity, -1);
    IMM->DrawModel();
  }
  SNode* root = ReadNodeFile(path);
  if (!root) {
    Logger::Error("Could not find effect file: %s", path.c_str());
    return;
  }
  // The root must be an emitter. A rejected tree has not been linked anywhere, so it is released
  // here, and the effect being edited stays in place.
  if (!dynamic_cast<PEmitter*>(root)) {
    Logger::Error("Bad effect file: %s", path.c_str());
    NodePool::Release(root);
    return;
  }
  // Reached only once the new tree has proved usable. Reset runs while the old effect is still
  // linked, and currentEffect_ is moved to the new root before ReleaseChildren lets the old one
  // go, so it is not left pointing at a released node.
  Reset();
  currentEffect_ = root;
  TreeRoot.ReleaseChildren();
  TreeRoot.LinkChild(root);
  Play();
  const PathParts parts = SplitPath(path.c_str());
  // Only name and extension are kept: after loading "D:\fx\fire.c2m" EffectFile is "fire.c2m",
  // which Save joins to EffectsFolder().
  EffectFile = parts.name + parts.ext;
}

void EffectEditor::Save() {
  if (!currentEffect_) return;
  const std::string path = Join(EffectsFolder(), EffectFile);
  // An empty EffectFile would make the path just the folder, so it skips the write and goes to the
  // SaveAs dialog.
  const WriteResult result = EffectFile.empty() ? WriteResult::CannotCreate : WriteNodeFile(currentEffect_, path);
  if (result == WriteResult::CannotCreate) {
    SaveAs();
    return;
  }
  if (result == WriteResult::Failed) {
    Logger::Error("Could not save effect file: %s", path.c_str());
    return;
  }
  if (SaveTextures) CopyTextures(path.c_str());
}

void EffectEditor::SaveAs() {
  if (!currentEffect_) return;
  SaveFileDialog dialog;
  std::string path;
  if (!AskFile(dialog, EffectsFolder(),
               {{"Binary ModelObject Files", "*.c2m"}, {"XML ModelObject Files", "*.eff"}}, &path))
    return;
  EffectFile = path;
  if (WriteNodeFile(currentEffect_, path) != WriteResult::Written) {
    Logger::Error("Could not save effect file: %s", path.c_str());
    return;
  }
  if (SaveTextures) CopyTextures(path.c_str());
}

void EffectEditor::CopyTextures(const char* effectPath) {
  if (!currentEffect_ || !effectPath || !IRS) return;
  const std::string folder = FolderOf(effectPath);
  SNodeIterator it;
  it.Start(currentEffect_);
  for (IReflected* node = it.Current(); node; node = it.Next()) {
    PRenderer* renderer = dynamic_cast<PRenderer*>(node);
    if (!renderer) continue;
    int32_t id = renderer->TextureID;
    // A negative TextureID means the renderer has no id yet, so it is looked up by texture name.
    if (id < 0) id = IRS->GetTextureID(renderer->Texture.c_str());
    const std::string name = IRS->GetTextureName(id);
    if (name.empty()) continue;
    const PathParts parts = SplitPath(name.c_str());
    const std::string fileName = parts.name + parts.ext;
    // Built in two steps, each skipped once the path is absolute: folder "Textures" and name
    // "smoke.dds" give "Textures\smoke.dds", then the data root goes in front.
    std::string source = Join(IRS->GetTextureFolder(id), name);
    if (!IsAbsolutePath(source)) source = Join(DataRoot(), source);
    const std::string destination = Join(folder, fileName);
    const std::string from = platform::ResolvePath(source), to = platform::ResolvePath(destination);
    // A texture already in the effect's folder would be copied onto itself.
    if (from == to) continue;
    if (IRM) IRM->CheckOut(destination.c_str());
    const std::string temp = platform::BeginReplacement(destination.c_str());
    if (temp.empty() || !platform::CopyFileA(from.c_str(), temp.c_str(), false) ||
        !platform::CommitReplacement(temp)) {
      // An empty temp means there is no replacement to abandon. The loop then goes on, so one
      // failed texture does not stop the others.
      if (!temp.empty()) platform::AbandonReplacement(temp);
      Logger::Error("Could not copy texture %s to %s", from.c_str(), destination.c_str());
    }
  }
}

void EffectEditor::LoadUnderSelected() {
  OpenFileDialog dialog;
  std::string path;
  if (!AskFile(dialog, rememberedFolder_, {{"Binary ModelObject Files", "*.c2m"}}, &path)) return;
  rememberedFolder_ = FolderOf(path);
  SNode* root = ReadNodeFile(path);
  if (!root) {
    Logger::Error("Could not find effect file: %s", path.c_str());
    return;
  }
  // Linking hands the tree to the selected node; without a selected SNode nothing would own it, so
  // it is released.
  if (SNode* selected = dynamic_cast<SNode*>(EffectTree.GetSelectedNode()))
    selected->LinkChild(root);
  else
    NodePool::Release(root);
}

void EffectEditor::SaveSelected() {
  SaveFileDialog dialog;
  std::string path;
  if (!AskFile(dialog, rememberedFolder_, {{"Binary ModelObject Files", "*.c2m"}}, &path)) return;
  rememberedFolder_ = FolderOf(path);
  SNode* selected = dynamic_cast<SNode*>(EffectTree.GetSelectedNode());
  // The null test comes first because WriteNodeFile dereferences its node; with no SNode selected
  // nothing is written.
  if (selected && WriteNodeFile(selected, path) != WriteResult::Written)
    Logger::Error("Could not save effect file: %s", path.c_str());
}
