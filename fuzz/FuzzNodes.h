// Shared by the fuzz targets that read node streams: every node of a tree read, each once.
#pragma once
#include <unordered_set>
#include <vector>

#include "engine/SNode.h"

namespace fuzz_support {

inline std::vector<SNode*> NodesOf(SNode* root) {
  std::vector<SNode*> all;
  std::unordered_set<SNode*> seen;
  std::vector<SNode*> todo{root};
  while (!todo.empty()) {
    SNode* n = todo.back();
    todo.pop_back();
    if (!n || !seen.insert(n).second) continue;
    all.push_back(n);
    for (SNode* c : n->children) todo.push_back(c);
  }
  return all;
}

}  // namespace fuzz_support
