/*
 * Sorts texture files into three folders according to how the model files name them.
 * ArrangeTexturesIn scans the textures into records, loads the models one at a time so that
 * TagTree can mark records through a TextureIndex, and derives a target for each record from the
 * marks. Up to the question box nothing on disk is changed; after a yes, files are copied and
 * their sources deleted one by one. Tagging must be finished before targets are computed, because
 * an untagged record counts as unused and goes to _Removed.
 */
#include "editors/Utilities.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine_base/FilePath.h"
#include "engine/NodePool.h"
#include "engine/NodeStream.h"
#include "engine_base/kLog.h"
#include "engine_base/kResourceManager.h"
#include "particles/PRenderer.h"
#include "platform/win/FileChecks.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Path.h"
#include "scene/Animation.h"
#include "scene/Texture.h"

namespace {

// Indexed by Target, as are the arrays of three in ArrangeTexturesIn, so the order here and in the
// enumeration must agree.
constexpr const char* kTargets[] = {"_Removed", "Common", "Particles"};
enum Target { kRemoved = 0, kCommon = 1, kParticles = 2 };

// A record starts as an orphan and stays one until a tag reaches it; particle has a meaning only
// once orphan is false.
struct TextureRecord {
  std::string path;
  std::string fileName;
  bool particle = false;
  bool orphan = true;
};

std::string Folded(std::string text) {
  // The cast matters: std::tolower is undefined for negative values, which a plain char above 127
  // can have.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string BaseName(const std::string& path) { return SplitPath(path.c_str()).name; }

// Every regular file under `folder` (ending in a separator), depth first: a folder's files and subfolders
// in name order, a subfolder walked where it is met. Links and other special files are passed over.
void ScanFiles(const std::string& folder, std::vector<std::string>* files) {
  // The names are collected and the search closed before any subfolder is entered, so no search
  // handle stays open during the recursion. Sorting makes the scan order, and with it the choice
  // between files of equal name, repeatable.
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = platform::FindFirstFile((folder + "*.*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = data.cFileName;
    // Following these two entries would make the recursion walk the same folders again.
    if (name != "." && name != "..") names.push_back(name);
  } while (platform::FindNextFile(find, &data));
  platform::FindClose(find);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folder + name;
    switch (platform::GetEntryKind(path.c_str())) {
      case platform::EntryKind::File: files->push_back(path); break;
      case platform::EntryKind::Folder: ScanFiles(path + "/", files); break;
      default: break;
    }
  }
}

// Texture records by folded base name, so a tag finds its records without a scan over all of them.
class TextureIndex {
 public:
  // Keeps positions into the caller's vector, which must therefore outlive the index and keep its
  // order. Files that differ only in folder, extension or letter case share one entry.
  explicit TextureIndex(std::vector<TextureRecord>* records) : records_(records) {
    for (size_t i = 0; i < records->size(); ++i) byName_[Folded(BaseName((*records)[i].path))].push_back(i);
  }
  // Marks each record with that base name, so a tag for "grass" reaches both Grass.dds and
  // old/grass.tga. A later tag overwrites particle, and a name without a texture is ignored.
  void Tag(const std::string& name, bool particle) {
    auto found = byName_.find(Folded(BaseName(name)));
    if (found == byName_.end()) return;
    for (size_t i : found->second) {
      (*records_)[i].orphan = false;
      (*records_)[i].particle = particle;
    }
  }

 private:
  std::vector<TextureRecord>* records_;
  std::unordered_map<std::string, std::vector<size_t>> byName_;
};

// Tags the names the tree uses, depth first and root first, each node once however often it is linked.
void TagTree(SNode* root, TextureIndex* index) {
  std::unordered_set<const SNode*> seen;
  std::vector<SNode*> stack{root};
  int32_t visits = 0;
  // The limit counts nodes taken from the stack, repeated ones included, so it bounds the work and
  // not the number of distinct nodes.
  while (!stack.empty() && visits++ < kMaxNodeStreamWalk) {
    SNode* node = stack.back();
    stack.pop_back();
    if (!seen.insert(node).second) continue;
    if (auto* texture = dynamic_cast<Texture*>(node)) {
      index->Tag(texture->name, false);
    } else if (auto* renderer = dynamic_cast<PRenderer*>(node)) {
      index->Tag(renderer->Texture, true);
      index->Tag(renderer->Texture2, true);
    }
    // Pushed in reverse so that the first child is popped first; this order matters because the
    // last tag wins.
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) stack.push_back(*child);
  }
}

Target TargetOf(const TextureRecord& r) { return r.orphan ? kRemoved : (r.particle ? kParticles : kCommon); }

// Lists at most ten names: twelve give ten lines and then "...".
std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size() && i < 10; ++i) text += "\n  " + names[i];
  if (names.size() > 10) text += "\n  ...";
  return text;
}

// After a confirmed run moved, inPlace, kept and failed add up to textures, since the moving loop
// puts each record in exactly one of them.
std::string ReportText(const TextureArrangement& a) {
  std::string text = std::to_string(a.moved) + " of " + std::to_string(a.textures) + " textures were moved, " +
                     std::to_string(a.inPlace) + " were already in place.";
  if (!a.kept.empty())
    text += "\n" + std::to_string(a.kept.size()) +
            " stayed where they are, because a file of that name is already in the target folder:" +
            JoinNames(a.kept);
  if (!a.failed.empty())
    text += "\n" + std::to_string(a.failed.size()) + " could not be moved and are still in place:" +
            JoinNames(a.failed);
  if (!a.unreadModels.empty())
    text += "\n" + std::to_string(a.unreadModels.size()) + " files under Models are no model files:" +
            JoinNames(a.unreadModels);
  return text;
}

}  // namespace

void Utilities::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetSNodeClass("Utilities", this);
  map->AddMethod<Utilities>("ArrangeTextures", &Utilities::ArrangeTextures);
}

void Utilities::ArrangeTextures() { ArrangeTexturesIn(IRM ? IRM->GetRootDir() : ""); }

TextureArrangement ArrangeTexturesIn(const std::string& dataRoot) {
  TextureArrangement result;
  // Every path this builds, and so every path the question, the report and the log show, uses '/' as
  // the rest of the program shows paths, whichever separators the root came with.
  std::string root = dataRoot;
  std::replace(root.begin(), root.end(), '\\', '/');
  // An empty root must stay empty: a slash added to it would turn the relative "Textures/" into a
  // path from the root of the drive.
  if (!root.empty() && root.back() != '/') root += '/';
  const std::string textureFolder = root + "Textures/", modelFolder = root + "Models/";

  std::vector<std::string> paths;
  ScanFiles(textureFolder, &paths);
  std::vector<TextureRecord> records;
  records.reserve(paths.size());
  for (std::string& path : paths) {
    TextureRecord r;
    // The file name has to be taken before the next line moves the path away.
    r.fileName = SplitPath(path.c_str()).name + SplitPath(path.c_str()).ext;
    r.path = std::move(path);
    records.push_back(std::move(r));
  }
  result.textures = int32_t(records.size());

  TextureIndex index(&records);
  std::vector<std::string> models;
  ScanFiles(modelFolder, &models);
  for (const std::string& model : models) {
    SNode* tree = LoadNodeFile(model.c_str());
    if (!tree) {
      result.unreadModels.push_back(model);
      continue;
    }
    // A tree whose root is an AnimationBlock counts as a readable file, but its names tag nothing.
    if (!dynamic_cast<AnimationBlock*>(tree)) TagTree(tree, &index);
    // The tree was read only for its names.
    NodePool::Release(tree);
  }

  // Where each texture goes, and the names each target folder holds (letter case folded), so that neither
  // the in-place test nor the test for a taken name has to search a folder per texture.
  std::vector<Target> targets(records.size());
  std::vector<bool> inPlace(records.size());
  std::unordered_set<std::string> taken[3];
  std::string targetFolders[3];
  // Folded and ending in a separator, to be compared as whole strings with the folder part of each
  // path. A texture deeper down, as in Common/Old/, is thus not in place and is moved up.
  for (int t = 0; t < 3; ++t) targetFolders[t] = Folded(textureFolder + kTargets[t] + "/");
  for (size_t i = 0; i < records.size(); ++i) {
    targets[i] = TargetOf(records[i]);
    const std::string folder = Folded(SplitPath(records[i].path.c_str()).dir);
    for (int t = 0; t < 3; ++t) {
      if (folder != targetFolders[t]) continue;
      taken[t].insert(Folded(records[i].fileName));
      if (t == targets[i]) inPlace[i] = true;
    }
  }
  // Counts files that may yet be kept or fail, so the question states an upper limit for the
  // moves.
  const int32_t toMove = int32_t(std::count(inPlace.begin(), inPlace.end(), false));
  const std::string question = std::to_string(toMove) + " of " + std::to_string(records.size()) +
                               " textures in " + textureFolder +
                               " will be moved into its folders _Removed, Common and Particles. Go on?";
  // On a refusal the result still carries the texture count and the unread models, with confirmed
  // left false.
  if (platform::MessageBox(question.c_str(), "Arrange textures", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return result;
  result.confirmed = true;

  for (const char* sub : kTargets) {
    const std::string folder = textureFolder + sub;
    // A failure here is only logged. The moving loop still runs, and a copy that fails in it is
    // recorded under failed.
    if (platform::GetEntryKind(folder.c_str()) != platform::EntryKind::Folder &&
        !platform::CreateDirectory(folder.c_str()))
      Logger::Error("ArrangeTextures: could not create the folder <%s>.", folder.c_str());
  }
  for (size_t i = 0; i < records.size(); ++i) {
    const TextureRecord& r = records[i];
    const std::string target = textureFolder + kTargets[targets[i]] + "/" + r.fileName;
    if (inPlace[i]) {
      ++result.inPlace;
    } else if (!taken[targets[i]].insert(Folded(r.fileName)).second) {
      Logger::Warning("ArrangeTextures: <%s> stays, <%s> already exists.", r.path.c_str(), target.c_str());
      // The last argument refuses an existing target, which also covers an entry the scan passed
      // over, such as a link, or a file that appeared after it.
      result.kept.push_back(r.path);
    } else if (!platform::CopyFileA(r.path.c_str(), target.c_str(), true)) {
      Logger::Error("ArrangeTextures: could not copy <%s> to <%s>.", r.path.c_str(), target.c_str());
      result.failed.push_back(r.path);
    } else if (!platform::DeleteFile(r.path.c_str())) {
      Logger::Error("ArrangeTextures: <%s> was copied to <%s> but could not be removed.", r.path.c_str(),
                    target.c_str());
      result.failed.push_back(r.path);
    } else {
      ++result.moved;
    }
  }
  // Only failed moves turn the icon into a warning; kept textures and unread models do not.
  platform::MessageBox(ReportText(result).c_str(), "Arrange textures",
                       MB_OK | (result.failed.empty() ? MB_ICONINFORMATION : MB_ICONWARNING));
  return result;
}
