// Scopes of the scene-library tests that need process-wide services: a resource manager rooted in a
// scratch folder (IRM) for the reloadable nodes.
#pragma once
#include <memory>
#include <string>

#include "engine_base/kResourceManager.h"
#include "support/TestSupport.h"

namespace scene_test {

// A fresh resource manager whose root is a scratch folder, installed as IRM for the life of the object.
class ScratchResources {
 public:
  ScratchResources() : atRoot_(dir_.path()), rm_(std::make_unique<ResourceManager>()), previous_(IRM) {
    // The manager searches the root only once a folder is registered, as the render system's start does.
    rm_->RegisterPath("Models", "Models", 1);
    IRM = rm_.get();
  }
  ~ScratchResources() { IRM = previous_; }
  ScratchResources(const ScratchResources&) = delete;
  ScratchResources& operator=(const ScratchResources&) = delete;

  const testing_support::ScratchDir& dir() const { return dir_; }
  ResourceManager* rm() { return rm_.get(); }

 private:
  testing_support::ScratchDir dir_;
  testing_support::ChangeDir atRoot_;
  std::unique_ptr<ResourceManager> rm_;
  IResourceManager* previous_;
};

}  // namespace scene_test

#include <vector>

namespace scene_test {

// A record a node's Unserialize reads: payload size, an SNode part without name, parent or children, and
// the class payload.
inline std::vector<unsigned char> RecordOf(const std::vector<unsigned char>& payload) {
  std::vector<unsigned char> r = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

}  // namespace scene_test
