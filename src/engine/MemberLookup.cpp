#include "engine/MemberLookup.h"

#include "engine/NodePool.h"
#include "engine/SNode.h"
#include "engine/kClassRegistry.h"

bool FindNodeMember(SNode* start, const char* memberName, SNode** node, ClassMember** member) {
  if (!start || !memberName) return false;
  SClassRegistry* registry = GetClassRegistry();
  SNode* previous = nullptr;
  // A chain of parents longer than the pool has slots can only be a loop made by wrong linking.
  int32_t levels = 0;
  for (SNode* level = start; level && levels <= NodePool::kNumSlots; level = level->parent, ++levels) {
    SNodeIterator it;
    for (it.Start(level); it.Current(); it.Next()) {
      SNode* n = it.CurrentNode();
      // The node the previous level started from is skipped; its descendants are visited again.
      if (!n || n == previous) continue;
      PropertyMap* map = registry->GetPropertyMap(n->GetClassName());
      if (!map) continue;
      if (ClassMember* found = map->FindMember(memberName)) {
        if (node) *node = n;
        if (member) *member = found;
        return true;
      }
    }
    previous = level;
  }
  return false;
}
