/*
 * Loads node streams by resource name, switching the current directory to the file's folder for
 * the read and to the resource root afterwards.
 */
#include "scene/SceneResource.h"

#include "engine_base/FilePath.h"
#include "engine/NodePool.h"
#include "engine/NodeStream.h"
#include "engine/SNode.h"
#include "engine_base/kResourceManager.h"

void ChangeToResourceRoot() {
  if (IRM) platform::SetCurrentDirectory(IRM->GetRootDir());
}

bool ReadResourceNodeStream(const char* name, SNode** root, std::string* fullPath) {
  // Cleared first, so the caller sees null on every failure path.
  if (root) *root = nullptr;
  if (!IRM || !name || !*name) return false;
  const int32_t index = IRM->FindResource(name);
  if (index < 0) return false;
  InStream* stream = IRM->OpenStream(name, 0);
  const std::string path = IRM->GetFullPath(index);
  if (fullPath) *fullPath = path;
  FilePath folder;
  folder.Set(path.c_str());
  folder.ChDir();
  SNode* read = stream ? ReadNodeStream(*stream) : nullptr;
  if (stream) stream->Close();
  ChangeToResourceRoot();
  // A caller that passes no root cannot take the node, so it is released here instead of leaking.
  if (root) *root = read;
  else if (read) NodePool::Release(read);
  return true;
}
