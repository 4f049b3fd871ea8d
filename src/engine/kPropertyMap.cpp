/*
 * Builds and searches the member list of one class. An Expose names its object through SetClass,
 * and the Add functions for fields then measure each member's offset from that object, so SetClass
 * has to come first. The names given to SetClass gather in lineage_, which IsClassOrBase searches.
 */
#include "engine/kPropertyMap.h"

#include "engine/SNode.h"
#include "platform/win/Assert.h"

ClassMember::ClassMember(const char* memberName) : name(memberName ? memberName : "") {}

bool CheckFieldOwner(const void* pBase) { return MV_ASSERT(pBase); }

void PropertyMap::SetClass(const char* name, IReflected* owner) {
  object = owner;
  className = name ? name : "";
  // The object and name are already switched here, so a repeated class name changes the current
  // class without growing the list.
  for (const std::string& known : lineage_)
    if (EqualsIgnoreCase(known.c_str(), className.c_str())) return;
  lineage_.push_back(className);
}

void PropertyMap::SetSNodeClass(const char* name, SNode* owner) {
  // The qualified call bypasses virtual dispatch, which would otherwise lead back into the derived
  // class's own Expose and recurse. SetClass follows so that className ends as the derived name.
  if (owner) owner->SNode::Expose(this);
  SetClass(name, owner);
}

ClassMember* PropertyMap::AddBoolField(const char* name, bool* member, const char* type, bool isReadOnly) {
  return Add(new Field<bool>(name, type, object, member, isReadOnly));
}

ClassMember* PropertyMap::AddIntField(const char* name, int32_t* member, const char* type, bool isReadOnly) {
  return Add(new Field<int32_t>(name, type, object, member, isReadOnly));
}

ClassMember* PropertyMap::AddFloatField(const char* name, float* member, const char* type, bool isReadOnly) {
  return Add(new Field<float>(name, type, object, member, isReadOnly));
}

ClassMember* PropertyMap::AddULongField(const char* name, uint32_t* member, const char* type, bool isReadOnly) {
  return Add(new Field<uint32_t>(name, type, object, member, isReadOnly));
}

ClassMember* PropertyMap::Add(ClassMember* member) {
  if (member) members.push_back(member);
  return member;
}

ClassMember* PropertyMap::GetMember(int32_t index) const {
  if (index < 0 || index >= GetNMembers()) return nullptr;
  return members[size_t(index)];
}

ClassMember* PropertyMap::FindMember(const char* memberName) const {
  if (!memberName) return nullptr;
  for (ClassMember* m : members)
    if (EqualsIgnoreCase(m->name.c_str(), memberName)) return m;
  return nullptr;
}

void PropertyMap::Clear() {
  // Pointers handed out by GetMember, FindMember or Add dangle after this.
  for (ClassMember* m : members) delete m;
  members.clear();
  lineage_.clear();
}

bool PropertyMap::IsClassOrBase(const char* name) const {
  if (!name) return false;
  for (const std::string& known : lineage_)
    if (EqualsIgnoreCase(known.c_str(), name)) return true;
  return false;
}
