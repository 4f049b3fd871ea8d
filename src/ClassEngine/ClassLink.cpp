/*
 * Lets objects be referred to by class and name before they exist. Find hands out a counted id
 * either for a linked object or for a record that waits; TryToLinkClass later puts the arriving
 * object into that waiting record, so holders of the id need no update. Register and Unregister
 * attach and detach objects, and a record goes to the free list only once it has neither object
 * nor references. The BaseClass methods at the end copy an object under a new name and then link
 * it, and reload data from a source file.
 */
#include "ClassEngine/ClassLink.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "ClassEngine/ValueTypes.h"
#include "ClassEngine/XmlNode.h"
#include "platform/win/Assert.h"

namespace {

// A null string and a string without a block both read as "", so strcmp below is never handed a
// null pointer.
const char* TextOf(const DString* s) { return s && s->buf ? s->buf : ""; }

// The position must fit in 24 bits or it would spill into the hash: hash 0x12 and position 3 give
// 0x12000003. The shift is unsigned because hashes from 128 up reach the sign bit.
int32_t MakeId(int32_t h, int32_t position) { return int32_t(uint32_t(h) << 24 | uint32_t(position)); }

}  // namespace

ClassLinkTable& ClassLinkTable::Instance() {
  // Never destroyed: objects that hold references may release them during the exit's static destructors.
  static ClassLinkTable* table = new ClassLinkTable;
  return *table;
}

// Weighting by position makes the order of letters count: "AB" gives 65*1 + 66*2 = 197, "BA" gives
// 66*1 + 65*2 = 196. Null hashes like the empty name, to 0.
int32_t ClassLinkTable::Hash(const char* className) {
  uint32_t sum = 0;
  uint32_t position = 1;
  for (const char* p = className ? className : ""; *p; ++p, ++position)
    sum += uint32_t(int32_t(static_cast<signed char>(*p))) * position;
  return int32_t(sum & 0xFF);
}

ClassLinkInfo* ClassLinkTable::RecordOf(int32_t id) {
  if (id == -1) return nullptr;
  // Shifting as unsigned keeps the list index within 0..255 even for a negative id.
  int32_t h = int32_t(uint32_t(id) >> 24);
  int32_t position = id & 0xFFFFFF;
  if (!MV_ASSERT(position < Lists[h].GetAmount())) return nullptr;
  return Lists[h].Values[position];
}

// Reuses the record freed last, which keeps its Id and its place in Lists. A new record's Id comes
// from the list length, so it must be computed before Add.
ClassLinkInfo* ClassLinkTable::TakeRecord(int32_t h) {
  List& free = FreeLists[h];
  if (free.GetAmount() > 0) {
    ClassLinkInfo* r = free.Values[free.NValues - 1];
    free.Del(free.NValues - 1, 1);
    return r;
  }
  ClassLinkInfo* r = new ClassLinkInfo;
  r->Id = MakeId(h, Lists[h].GetAmount());
  Lists[h].Add(r);
  return r;
}

// The record stays in Lists as well, so searches still walk over it; the cleared Object and
// WantedName are what make them skip it.
void ClassLinkTable::FreeRecord(ClassLinkInfo* r) {
  r->Object = nullptr;
  r->LinkName = nullptr;
  r->Root = nullptr;
  r->WantedName.Clear();
  FreeLists[int32_t(uint32_t(r->Id) >> 24)].Add(r);
}

int32_t ClassLinkTable::Register(BaseClass* object) {
  if (!object) return -1;
  DString* name = object->GetLinkName();
  if (!name) {
    object->SetLinkID(-1);
    return -1;
  }
  ClassLinkInfo* r = TakeRecord(Hash(object->GetClassName()));
  // Points at the object's own name member, so a later rename is seen by Find without registering
  // again. The object must therefore be unregistered before that member goes away.
  r->LinkName = name;
  r->Object = object;
  r->Root = object->GetRoot();
  r->RefCount = 0;
  object->SetLinkID(r->Id);
  return r->Id;
}

void ClassLinkTable::Unregister(BaseClass* object) {
  if (!object || !object->GetLinkName()) return;
  int32_t id = object->GetLinkID();
  if (id == -1) return;
  ClassLinkInfo* r = RecordOf(id);
  // A record without an object was already detached; stopping here keeps a repeated call from
  // putting it on the free list twice.
  if (!r || !r->Object) return;
  r->Object = nullptr;
  r->LinkName = nullptr;
  if (r->RefCount != 0) return;  // references keep the id; the record waits for an object again
  FreeRecord(r);
}

// Each successful path adds one reference, which the caller gives back through Release. Linked
// objects are tried first, then waiting records, and only then is a record taken.
int32_t ClassLinkTable::Find(const char* className, const char* objectName, BaseClass* requester) {
  if (!className) className = "";
  if (!objectName) objectName = "";
  int32_t h = Hash(className);
  BaseClass* root = requester ? requester->GetRoot() : nullptr;
  List& list = Lists[h];
  ClassLinkInfo* remembered = nullptr;
  for (int32_t i = 0; i < list.GetAmount(); ++i) {
    ClassLinkInfo* r = list.Values[i];
    if (!r->Object || !r->LinkName) continue;
    if (std::strcmp(r->Object->GetClassName(), className) != 0) continue;
    if (std::strcmp(TextOf(r->LinkName), objectName) != 0) continue;
    // Overwritten by each further match from another tree, so the fallback is the last such object
    // in the list, while a global or same-root match returns at once.
    remembered = r;
    if (r->Object->IsGlobalLink() || r->Root == root) {
      ++r->RefCount;
      return r->Id;
    }
  }
  if (remembered) {
    ++remembered->RefCount;
    return remembered->Id;
  }
  for (int32_t i = 0; i < list.GetAmount(); ++i) {
    ClassLinkInfo* r = list.Values[i];
    if (r->Object || r->LinkName) continue;
    // The length test passes over free records, whose WantedName is empty. It also means that
    // requests for an empty object name do not share a waiting record.
    if (!r->WantedName.len || std::strcmp(TextOf(&r->WantedName), objectName) != 0) continue;
    if (!r->WantedClass.len || std::strcmp(TextOf(&r->WantedClass), className) != 0) continue;
    ++r->RefCount;
    return r->Id;
  }
  ClassLinkInfo* r = TakeRecord(h);
  r->Requester = requester;
  r->LinkName = nullptr;
  r->Object = nullptr;
  r->WantedName.Assign(objectName);
  r->WantedClass.Assign(className);
  r->Root = root;
  r->RefCount = 1;
  return r->Id;
}

void ClassLinkTable::Release(int32_t id) {
  ClassLinkInfo* r = RecordOf(id);
  if (!r) return;
  int32_t N = r->RefCount - 1;
  if (!MV_ASSERT(N>=0)) return;
  r->RefCount = N;
  // With an object still linked the record stays at zero references, and Unregister frees it
  // later.
  if (N == 0 && !r->Object) FreeRecord(r);
}

void ClassLinkTable::AddRef(int32_t id) {
  if (ClassLinkInfo* r = RecordOf(id)) ++r->RefCount;
}

// The first matching waiting record receives the object and keeps its id and reference count.
// Requesters of further matching records are moved over to that id.
int32_t ClassLinkTable::TryToLinkClass(BaseClass* object) {
  if (!object) return -1;
  DString* name = object->GetLinkName();
  if (!name || !name->len) return -1;
  const char* className = object->GetClassName();
  int32_t h = Hash(className);
  List& list = Lists[h];
  int32_t first = -1;
  for (int32_t position = 0; position < list.GetAmount(); ++position) {
    ClassLinkInfo* r = list.Values[position];
    if (r->Object || !r->WantedClass.len || !r->WantedName.len) continue;
    if (std::strcmp(TextOf(&r->WantedClass), className) != 0) continue;
    if (std::strcmp(TextOf(&r->WantedName), TextOf(name)) != 0) continue;
    if (first == -1) {
      r->Object = object;
      r->LinkName = name;
      // Must run before SetLinkID, because Unregister finds the old record through the id the
      // object still carries.
      Unregister(object);  // the record it held before, found by its link id as it was
      first = MakeId(h, position);
      object->SetLinkID(first);
      r->Id = first;
      r->Requester = nullptr;
    } else if (r->Requester) {
      if (auto* requester = dynamic_cast<LinkRequester*>(r->Requester)) {
        // The old reference is dropped before LinkRef is overwritten, since LinkRef is the only
        // place here that tells which record it counted on. AddRef below counts the new one.
        Release(requester->LinkRef);
        requester->LinkRef = first;
      }
      r->Requester = nullptr;
      AddRef(first);
    }
  }
  return -1;
}

// Searches by address within the class's list, so it does not depend on the link id stored in the
// object.
int32_t ClassLinkTable::IndexOf(BaseClass* object) {
  if (!object) return -1;
  List& list = Lists[Hash(object->GetClassName())];
  for (int32_t i = 0; i < list.GetAmount(); ++i)
    if (list.Values[i]->Object == object) return i;
  return -1;
}

// ---------------------------------------------------------------------------------------------------------

void CollectLinkIDs(BaseClass* object, CopyContext* context) {
  if (!object || !context) return;
  DString* name = object->GetLinkName();
  if (name && name->len) context->LinkIds.Add(object->GetLinkID());
  int n = object->GetAmountOfElements();
  for (int i = 0; i < n; ++i) {
    BaseClass* type = object->GetElementType(i);
    // Types whose name contains "ClassRef." are not entered, so the walk stays with members and
    // does not follow references.
    if (!type || !type->IsReflected() || std::strstr(type->GetClassName(), "ClassRef.")) continue;
    if (void* address = object->GetElementPtr(i, AsData(object))) CollectLinkIDs(AsObject(address), context);
  }
}

// Copy runs first, so the new name replaces whatever name it left in the target. Linking comes
// last because it matches by the final name.
bool BaseClass::CopyRenamed(void* source, void* sourceExtra, BaseClass* targetClass, void* target,
                            void* targetExtra, CopyContext* context) {
  Copy(source, sourceExtra, targetClass, target, targetExtra, context);
  DString* sourceName = GetLinkName();
  DString* targetName = targetClass ? targetClass->GetLinkName() : nullptr;
  if (sourceName && sourceName->len && targetName) {
    std::string base(TextOf(sourceName));
    // Dropping an earlier suffix keeps names from growing with each copy: "door_copy#12" copied
    // with stamp 40 becomes "door_copy#40".
    size_t cut = base.find("_copy#");
    if (cut != std::string::npos) base.resize(cut);
    long long stamp = context ? std::llabs(static_cast<long long>(context->Stamp)) : 0;
    base += "_copy#" + std::to_string(stamp);
    targetName->Assign(base.c_str());
  }
  if (targetClass) ClassLinkTable::Instance().TryToLinkClass(targetClass);
  return true;
}

// Reloads from SourceFile only if that member is a _str and LoadingRules is not empty, then does
// the same for each member.
void BaseClass::LoadWithRules(void* data, void* extra) {
  BaseClass* lister = Lister(data);
  BaseClass* type = nullptr;
  void* address = nullptr;
  void* memberExtra = nullptr;
  if (lister->FindMember("SourceFile", &type, &address, &memberExtra, data) && type && address &&
      std::strcmp(type->GetClassName(), "_str") == 0) {
    BaseClass* rulesType = nullptr;
    void* rules = nullptr;
    void* rulesExtra = nullptr;
    _str* source = dynamic_cast<_str*>(AsObject(address));
    if (source && lister->FindMember("LoadingRules", &rulesType, &rules, &rulesExtra, data) && rules &&
        *static_cast<const char*>(rules) != 0) {
      XmlNode root;
      // Data is reset only after the file was read, so an unreadable file leaves the current
      // values in place. Load errors go into a local object and are dropped.
      if (root.ReadFromFile(source->c_str())) {
        Reset(data);
        LoadErrors quiet;
        Load(&root, data, &quiet, extra);
      }
    }
  }
  // Members are visited after the reload, so they work on the newly loaded values.
  int n = lister->GetAmountOfElements();
  for (int i = 0; i < n; ++i) {
    BaseClass* memberType = lister->GetElementType(i);
    void* memberAddress = lister->GetElementPtr(i, data);
    if (memberType && memberAddress) memberType->LoadWithRules(memberAddress, lister->GetElementExtra(i));
  }
}
