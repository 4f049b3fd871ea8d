// The XML form of reflected objects: the object is one node, each saved member one child named after the
// member, in member order; value members write their text as the child's value, object members and lists
// write children of their own. Also the file operations, the omission of default values in files, the
// member-wise copy and the one-member text query.
#include <cstring>

#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/ClassLink.h"
#include "ClassEngine/XmlNode.h"
#include "platform/win/Time.h"

namespace {

// Set while WriteToFile saves: the outermost Save then removes the members equal to their defaults.
bool g_omitDefaults = false;
// Nesting of Save calls: only the outermost one prunes, over the whole tree (see PruneDefaults).
int g_saveDepth = 0;

bool IsEmptyLeaf(XmlNode* node) { return node->GetNSubNodes() == 0 && !*node->GetValue(); }

}  // namespace

void BaseClass::Save(XmlNode* node, void* data, void* extra) {
  if (!node) return;
  BaseClass* lister = Lister(data);
  lister->GetClassDescriptor();
  lister->RegisterMembers();
  CurrentObject = lister;
  ++g_saveDepth;
  int n = lister->GetAmountOfElements();
  for (int i = 0; i < n; ++i) {
    MemberDescriptor* record = lister->GetMemberAt(i);
    if (record && record->NoSave) continue;
    XmlNode* child = AllocXmlNode();
    const char* name = lister->GetElementName(i);
    child->SetTag(name ? name : "");
    void* address = lister->GetElementPtr(i, data);
    void* memberExtra = lister->GetElementExtra(i);
    if (!memberExtra) memberExtra = extra;
    BaseClass* type = lister->GetElementType(i);
    if (address && type)
      type->Save(child, address, memberExtra);
    else
      child->SetValue("NULL");
    node->AddChild(child);
  }
  --g_saveDepth;
  if (g_omitDefaults && g_saveDepth == 0) RemoveDefaults(node, data, extra);
  if (!*node->GetTag()) node->SetTag(GetClassName());
}

void BaseClass::RemoveDefaults(XmlNode* node, void* data, void* extra) {
  if (!node || !data || !IsReflected() || extra) return;
  BaseClass* lister = Lister(data);
  if (lister->GetAmountOfElements() == 0) return;
  bool kept = g_omitDefaults;
  g_omitDefaults = false;
  BaseClass* defaults = lister->New();
  if (defaults) {
    lister->PruneDefaults(node, data, AsData(defaults));
    delete defaults;
  }
  g_omitDefaults = kept;
  CurrentObject = lister;
}

// Removes from `node` (written by Save for `data`) the children that loading into a fresh object would not
// need. A member is compared with what a fresh object of the file's root class holds there: leaf values
// with the default object's member; nested objects member by member against the default object's nested
// object (not against a fresh object of their own class, whose constructor may give other values than the
// owner's); list and pointer elements against a fresh object of their own class, which is what loading
// creates for them. Elements themselves are never removed; a nested object or list left without children
// is removed (loading it would change nothing).
void BaseClass::PruneDefaults(XmlNode* node, void* data, void* defaults) {
  BaseClass* lister = Lister(data);
  bool elements = lister->GetArrayKind() != 0;
  int n = lister->GetAmountOfElements();
  int k = 0;
  for (int i = 0; i < n; ++i) {
    MemberDescriptor* record = lister->GetMemberAt(i);
    if (record && record->NoSave) continue;
    XmlNode* child = node->GetSubNode(k);
    const char* name = lister->GetElementName(i);
    if (!child || std::strcmp(child->GetTag(), name ? name : "") != 0) return;  // not what Save wrote
    BaseClass* type = lister->GetElementType(i);
    void* address = lister->GetElementPtr(i, data);
    void* memberExtra = lister->GetElementExtra(i);
    bool drop = false;
    if (elements) {
      if (type && address && type->IsReflected() && !memberExtra) {
        BaseClass* element = AsObject(address);
        if (BaseClass* fresh = element->New()) {
          element->PruneDefaults(child, address, AsData(fresh));
          delete fresh;
        }
      }
    } else if (type && address && type->IsReflected()) {
      if (!memberExtra) {
        BaseClass* member = AsObject(address);
        if (member->GetArrayKind() != 0) {
          member->PruneDefaults(child, address, nullptr);
        } else if (defaults) {
          if (void* defaultMember = lister->GetElementPtr(i, defaults))
            member->PruneDefaults(child, address, defaultMember);
        }
        drop = IsEmptyLeaf(child);
      }
    } else if (defaults && child->GetNSubNodes() == 0) {
      // A leaf: equal when the default object's member writes the same text.
      XmlNode written;
      void* defaultAddress = lister->GetElementPtr(i, defaults);
      CurrentObject = AsObject(defaults);
      if (defaultAddress && type)
        type->Save(&written, defaultAddress, memberExtra);
      else
        written.SetValue("NULL");
      CurrentObject = lister;
      drop = written.GetNSubNodes() == 0 && std::strcmp(written.GetValue(), child->GetValue()) == 0;
    }
    if (drop)
      node->DelSubNode(k);
    else
      ++k;
  }
}

bool BaseClass::Load(XmlNode* node, void* data, LoadErrors* errors, void* extra) {
  LoadErrors quiet;
  if (!errors) errors = &quiet;
  if (!node || !data) return false;
  BaseClass* lister = Lister(data);
  lister->GetClassDescriptor();
  lister->RegisterMembers();
  CurrentObject = lister;
  bool ok = true;
  bool linked = false;
  auto link = [&] {
    DString* linkName = lister->GetLinkName();
    if (!linked && linkName && linkName->len) {
      ClassLinkTable::Instance().TryToLinkClass(lister);
      linked = true;
    }
  };
  bool elements = lister->GetArrayKind() != 0;
  for (int32_t k = 0; k < node->GetNSubNodes(); ++k) {
    if (errors->Aborted) return false;
    XmlNode* child = node->GetSubNode(k);
    if (!child) continue;
    BaseClass* type = nullptr;
    void* address = nullptr;
    void* memberExtra = nullptr;
    if (!lister->FindMember(child->GetTag(), &type, &address, &memberExtra, data) || !type || !address) {
      AddXmlLoadError(errors, node, "Unknown identifier %s of class %s.\n", child->GetTag(), lister->GetClassName());
      ok = false;
      continue;
    }
    if (!memberExtra) memberExtra = extra;
    if (IsReflected() && type->IsReflected()) AsObject(address)->SetParent(lister);
    if (!type->Load(child, address, errors, memberExtra)) ok = false;
    // List elements carry no member records, so they have no setter to apply.
    if (!elements) ApplySetter(lister->GetMemberByName(child->GetTag()), data, address);
    link();
  }
  link();
  return ok && !errors->Aborted;
}

bool BaseClass::ReadFromFile(const char* path) {
  if (!IsReflected()) return false;
  XmlNode root;
  if (!root.ReadFromFile(path)) return false;
  LoadErrors errors;
  return Load(&root, AsData(this), &errors, nullptr);
}

bool BaseClass::LoadFromFile(const char* path) { return BaseClass::ReadFromFile(path); }

bool BaseClass::WriteToFile(const char* path) {
  if (!IsReflected()) return false;
  XmlNode node;
  g_omitDefaults = GetSaveFlag();
  Save(&node, AsData(this), nullptr);
  g_omitDefaults = false;
  return node.WriteToFile(path);
}

bool BaseClass::Copy(void* source, void* sourceExtra, BaseClass* targetClass, void* target, void* targetExtra,
                     CopyContext* context) {
  if (source == target) return true;
  if (!source || !target) return false;
  uint32_t mask = GetMemberMask();
  ClassDescriptor* d = GetClassDescriptor();
  if (IsReflected()) RegisterMembers();
  if (IsReflected() && d && d->Members.GetAmount() > 0) {
    BaseClass* targetObject = AsObject(target);
    bool ok = true;
    for (int32_t m = 0; m < d->Members.GetAmount(); ++m) {
      MemberDescriptor* record = d->Members.Values[m];
      if (!(record->Mask & mask)) continue;
      BaseClass* targetType = nullptr;
      void* targetAddress = nullptr;
      void* memberTargetExtra = nullptr;
      if (!targetObject->FindMember(record->Name, &targetType, &targetAddress, &memberTargetExtra, target))
        continue;
      void* sourceAddress = GetElementPtr(kMemberIndexBase + m, source);
      BaseClass* sourceType = record->Type;
      if (sourceType && sourceType->IsReflected() && sourceAddress) sourceType = AsObject(sourceAddress);
      if (targetType && targetType->IsReflected() && targetAddress) targetType = AsObject(targetAddress);
      if (!sourceType || !targetType || !sourceAddress || !targetAddress) continue;
      if (std::strcmp(sourceType->GetClassName(), targetType->GetClassName()) != 0) continue;
      if (sourceAddress != targetAddress &&
          !sourceType->Copy(sourceAddress, record->Extra, targetType, targetAddress, memberTargetExtra, context))
        ok = false;
      ApplySetter(record, target, targetAddress);
    }
    return ok;
  }
  XmlNode node;
  Save(&node, source, sourceExtra);
  LoadErrors quiet;
  return targetClass ? targetClass->Load(&node, target, &quiet, targetExtra) : false;
}

bool BaseClass::CopyTo(BaseClass* target, bool keep) {
  if (!IsReflected() || !target || std::strcmp(GetClassName(), target->GetClassName()) != 0) return false;
  if (!keep) target->Reset(AsData(target));
  CopyContext context;
  int64_t counter = 0;
  platform::QueryPerformanceCounter(&counter);
  context.Stamp = int32_t(uint32_t(uint64_t(counter)));
  CollectLinkIDs(this, &context);
  bool ok = Copy(AsData(this), nullptr, target, AsData(target), nullptr, &context);
  context.LinkIds.Free();
  return ok;
}

bool BaseClass::GetMemberText(DString* text, void* data, void* extra, const char* name, void*) {
  if (!name) return false;
  if (std::strcmp(name, "value") == 0) {
    XmlNode node;
    Save(&node, data, extra);
    if (text) text->Assign(node.GetValue());
  }
  return false;
}
