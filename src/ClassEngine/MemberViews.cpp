/*
 * Maps the entries a panel shows to the members of an object, and describes each one.
 * GetShownIndex turns an entry number into a member index, and the type, pointer, name, label and
 * flag queries build on it, so an entry number only has meaning together with the object and
 * filter it was counted for. GetAddList answers for entries without a member by collecting the
 * classes that may be added. GetTextKey finds label and hint texts through the replaceable hooks.
 */
#include "ClassEngine/MemberViews.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kAddEntry = "add...";

TextKeyLookup g_lookup = nullptr;
bool (*g_showKeys)() = nullptr;

// Whether member j of `members` (with `data`) is a folder; `asked` is the object the query went to.
bool IsFolder(BaseClass* asked, BaseClass* members, int j, void* data) {
  // The tests run from weak to strong: IsExpandable proposes, an inline member object overrides
  // it, and the state of the object behind data has the last word.
  bool folder = members->IsExpandable(j, data);
  BaseClass* type = members->GetElementType(j);
  if (type && type->IsReflected()) {
    void* address = members->GetElementPtr(j, data);
    if (address && AsObject(address)->IsInline()) folder = false;
  }
  if (asked->IsReflected() && data) {
    BaseClass* object = AsObject(data);
    if (object->IsInline())
      folder = false;
    else if (!object->GetParent())
      folder = true;
  }
  return folder;
}

// Filter bit 2 admits folders and bit 1 leaves, so a filter with neither admits no member.
bool IsEntry(BaseClass* asked, BaseClass* members, int j, void* data, int filter) {
  return IsFolder(asked, members, j, data) ? (filter & 2) != 0 : (filter & 1) != 0;
}

int32_t GroupPosition(AddClassList* list, const char* group) {
  for (int32_t i = 0; i < list->Groups.GetAmount(); ++i)
    if (std::strcmp(list->Groups.Values[i], group) == 0) return i;
  return -1;
}

bool Offer(AddClassList* list, const char* className, BaseClass* chooser, void* argument) {
  // The chooser can veto only when an argument is given too. Testing first keeps a refused class
  // from leaving traces in the list.
  if (chooser && argument && !chooser->CanAddClass(argument, className)) return false;
  list->ClassNames.Add(className);
  ClassDescriptor* d = ClassTable::Get(className);
  int32_t position = -1;
  if (d && d->Group) {
    position = GroupPosition(list, d->Group);
    if (position == -1) position = list->Groups.Add(d->Group);
  }
  // Added for every accepted class, even without a group, so that GroupIndex stays parallel to
  // ClassNames.
  list->GroupIndex.Add(position);
  return true;
}

}  // namespace

const char* LookupTextKey(const char* key) { return g_lookup ? g_lookup(key) : key; }
bool ShowTextKeys() { return g_showKeys ? g_showKeys() : false; }
void SetTextKeyHooks(TextKeyLookup lookup, bool (*showKeys)()) {
  g_lookup = lookup;
  g_showKeys = showKeys;
}

bool BaseClass::IsExpandable(int index, void* data) {
  if (index < 0 || index >= GetAmountOfElements()) return false;
  BaseClass* type = GetElementType(index);
  void* address = GetElementPtr(index, data);
  // Filter 7 counts the "add..." entry as well, so an empty list that offers one can still be
  // opened. It also takes GetShownCount past the per-member test, which would call back into
  // IsExpandable and descend through the whole tree.
  return type && address && type->GetShownCount(address, 7) != 0;
}

int BaseClass::GetShownCount(void* data, int filter) {
  bool reflected = IsReflected();
  // A reflected object is asked for its own members, which may be more than those of the class the
  // query went to.
  BaseClass* listed = reflected && data ? AsObject(data) : this;
  // An inline object shows its "add..." entry among its leaves, so asking for leaves implies bit
  // 4.
  if (reflected && data && AsObject(data)->IsInline() && (filter & 1)) filter |= 4;
  int count = 0;
  int n = listed->GetAmountOfElements();
  if ((filter & 3) == 3) {
    count = n;
  } else {
    for (int j = 0; j < n; ++j)
      if (IsEntry(this, listed, j, data, filter)) ++count;
  }
  int kind = listed->GetArrayKind();
  // With kind bit 8 the "add..." entry shows only while nothing is counted. Under filter 7, kind 9
  // gives 1 for no members and 1 for one member, whereas kind 1 with three members gives 4.
  if ((kind & 8) && count >= 1) return count;
  if (kind != 0 && (filter & 4)) ++count;
  return count;
}

// For members leaf, folder, leaf and filter 1, entry 1 answers index 2 and entry 2 answers -1.
// That -1 stands for the "add..." entry and for any number out of range alike, so callers must
// bound entries by GetShownCount.
int BaseClass::GetShownIndex(int entry, void* data, int filter) {
  if (entry < 0) return -1;
  int n = GetAmountOfElements();
  if ((filter & 3) == 3) return entry < n ? entry : -1;
  int k = 0;
  for (int j = 0; j < n; ++j) {
    if (!IsEntry(this, this, j, data, filter)) continue;
    if (k == entry) return j;
    ++k;
  }
  return -1;
}

BaseClass* BaseClass::GetShownType(int entry, void* data, int filter) {
  int index = GetShownIndex(entry, data, filter);
  return index == -1 ? nullptr : GetElementType(index);
}

void* BaseClass::GetShownPtr(int entry, void* data, int filter) {
  int index = GetShownIndex(entry, data, filter);
  return index == -1 ? nullptr : GetElementPtr(index, data);
}

void* BaseClass::GetShownExtra(int entry, void* data, int filter) {
  int index = GetShownIndex(entry, data, filter);
  return index == -1 ? nullptr : GetElementExtra(index);
}

bool BaseClass::IsShownExpandable(int entry, void* data, int filter) {
  int index = GetShownIndex(entry, data, filter);
  return index != -1 && IsExpandable(index, data);
}

const char* BaseClass::GetShownName(int entry, void* data, int filter) {
  int index = GetShownIndex(entry, data, filter);
  return index == -1 ? kAddEntry : GetElementName(index);
}

const char* BaseClass::GetShownLabel(int entry, void* data, const char* fallback, int filter) {
  int index = GetShownIndex(entry, data, filter);
  return index == -1 ? kAddEntry : GetElementLabel(index, fallback);
}

bool BaseClass::GetShownUserFlag(int entry, void* data, int filter) {
  int index = GetShownIndex(entry, data, filter);
  if (index == -1) return false;
  MemberDescriptor* record = GetMemberAt(index);
  // The record is tested because a member index need not have a descriptor.
  return record && record->UserFlag;
}

bool BaseClass::IsShownHidden(int entry, void* data, int filter) {
  int index = GetShownIndex(entry, data, filter);
  if (index == -1) return false;
  MemberDescriptor* record = GetMemberAt(index);
  return record && record->Hidden;
}

bool BaseClass::GetAddList(AddClassList* list, int entry, void* data, int filter, BaseClass* chooser,
                           void* argument) {
  if (!list) return false;
  bool reflected = IsReflected();
  if (reflected) CurrentObject = AsObject(data);
  BaseClass* listed = reflected && data ? AsObject(data) : this;
  int kind = listed->GetArrayKind();
  // Without kind bit 8, only an entry that has no member makes an offer, and the kind must have
  // bit 1 or 2. With bit 8 any entry does, since the "add..." entry disappears once a member is
  // there.
  if (!(kind & 8) && (GetShownIndex(entry, data, filter) != -1 || !(kind & 3))) return false;
  const char* elementClass = listed->GetElementClassName();
  if (!elementClass) return false;
  ClassDescriptor* d = ClassTable::Get(elementClass);
  if (!d) return false;
  bool offered = false;
  if (kind & 1) offered |= Offer(list, elementClass, chooser, argument);
  if (kind & 2) {
    for (int32_t i = 0; i < d->DerivedClasses.GetAmount(); ++i) {
      const char* derived = d->DerivedClasses.Values[i];
      // Bit 1 alone decides on the element class itself; skipping it here avoids a duplicate and
      // keeps it out when only bit 2 is set.
      if (std::strcmp(derived, elementClass) == 0) continue;
      offered |= Offer(list, derived, chooser, argument);
    }
  }
  if (list->Groups.GetAmount() <= 1) {
    list->Groups.Free();
    // The positions must go along with the groups they point to: 0, 0, -1 becomes -1, -1, -1.
    for (int32_t i = 0; i < list->GroupIndex.GetAmount(); ++i) list->GroupIndex.Values[i] = -1;
  }
  return offered;
}

bool BaseClass::GetTextKey(DString* label, DString* hint, BaseClass* classObject, const char* memberName) {
  // Cleared before any test, so a failed call leaves no text from an earlier one.
  if (label) label->Clear();
  if (hint) hint->Clear();
  if (!classObject || !classObject->IsReflected() || !memberName) return false;
  const char* className = classObject->GetClassName();
  char key[512];
  bool found = false;
  auto lookup = [&](DString* out, const char* withClass, const char* alone) {
    std::snprintf(key, sizeof key, withClass, className, memberName);
    const char* text = LookupTextKey(key);
    // Keys begin with '@' and an unresolved key comes back as it is, so a leading '@' means no
    // text. For class Door and member Open, "@ID::Door::Open" is tried before the shared
    // "@ID::Open".
    if (!text || text[0] == '@') {
      std::snprintf(key, sizeof key, alone, memberName);
      text = LookupTextKey(key);
    }
    if (text && text[0] != '@') {
      if (out) out->Assign(text);
      // Set even when the caller passed no string for this text; a label or a hint alone is enough
      // for success.
      found = true;
    }
  };
  lookup(label, "@ID::%s::%s", "@ID::%s");
  lookup(hint, "@HINT::%s::%s", "@HINT::%s");
  if (found) return true;
  // The hint then lists the four keys that were tried, but the result remains false because no
  // text was found.
  if (ShowTextKeys() && hint) {
    char text[1024];
    std::snprintf(text, sizeof text, "Message:\\@ID::%s::%s\\@ID::%s\\Hint:\\@HINT::%s::%s\\@HINT::%s\\", className,
                  memberName, memberName, className, memberName, memberName);
    hint->Assign(text);
  }
  return false;
}
