// Shared set-up of the scene tests: the scene library's classes registered once, a node stream written to
// memory and read back, the payload of one record, and a render system installed for one test.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/NodeStream.h"
#include "engine/SNode.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kStream.h"
#include "math/IRenderSystem.h"
#include "engine_root/SceneLibrary.h"

namespace scene_test {

inline void RegisterClassesOnce() {
  static const bool done = [] {
    InstallSceneLibrary();
    ForceLinkSceneClasses();
    return true;
  }();
  (void)done;
}

// The bytes of the subtree's node stream.
inline std::vector<unsigned char> WriteStream(SNode* root) {
  MemOutStream out(1 << 16);
  root->WriteNodeStream(out);
  return std::vector<unsigned char>(MemOutStream::s_pBuf, MemOutStream::s_pBuf + out.GetTotalBytesWritten());
}

inline SNode* ReadStream(const std::vector<unsigned char>& bytes) {
  MemInStream in(bytes.data(), int32_t(bytes.size()));
  return ReadNodeStream(in);
}

// What a node's Serialize writes after the SNode part of a node without name, parent or children.
inline std::vector<unsigned char> ClassPayload(SNode* node) {
  MemOutStream out(1 << 16);
  node->Serialize(out);
  const int32_t snodePart = 4 + 2 + 4 + 4;
  return std::vector<unsigned char>(MemOutStream::s_pBuf + snodePart,
                                    MemOutStream::s_pBuf + out.GetTotalBytesWritten());
}

class RenderSystemScope {
 public:
  explicit RenderSystemScope(IRenderSystem* rs) : previous_(IRS) { IRS = rs; }
  ~RenderSystemScope() { IRS = previous_; }
  RenderSystemScope(const RenderSystemScope&) = delete;
  RenderSystemScope& operator=(const RenderSystemScope&) = delete;

 private:
  IRenderSystem* previous_;
};

}  // namespace scene_test
