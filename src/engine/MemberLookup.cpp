#include "engine/MemberLookup.h"

#include "engine/NodePool.h"
#include "engine/SNode.h"
#include "engine/kClassRegistry.h"

bool FindNodeMember(IReflected* start, const char* memberName, IReflected** object, ClassMember** member) {
  if (!start || !memberName) return false;
  SClassRegistry* registry = GetClassRegistry();
  IReflected* previous = nullptr;
  // A chain of parents longer than the pool has slots can only be a loop made by wrong linking.
  int32_t levels = 0;
  for (IReflected* level = start; level && levels <= NodePool::kNumSlots; level = level->GetParent(), ++levels) {
    SNodeIterator it;
    for (it.Start(level); it.Current(); it.Next()) {
      IReflected* n = it.Current();
      // The object the previous level started from is skipped; its descendants are visited again.
      if (n == previous) continue;
      PropertyMap* map = registry->GetPropertyMap(n->GetClassName());
      if (!map) continue;
      if (ClassMember* found = map->FindMember(memberName)) {
        if (object) *object = n;
        if (member) *member = found;
        return true;
      }
    }
    previous = level;
  }
  return false;
}

bool FindNodeMember(SNode* start, const char* memberName, SNode** node, ClassMember** member) {
  IReflected* found = nullptr;
  ClassMember* foundMember = nullptr;
  if (!FindNodeMember(static_cast<IReflected*>(start), memberName, &found, &foundMember)) return false;
  // Scene trees hold scene nodes only; anything else found is not an answer to a node search.
  SNode* n = dynamic_cast<SNode*>(found);
  if (!n) return false;
  if (node) *node = n;
  if (member) *member = foundMember;
  return true;
}
