// Member views for property panels and tree views.
//
// A panel lists an object as entries: leaves (a value to edit) and folders (an object member, a list, a
// pointer) that open onto entries of their own; lists and empty pointers end with an "add..." entry (member
// index -1) that offers the classes that may be added. The filter bits choose the entries:
//   1  leaf entries          2  folder entries (with 1 and 2 every shown member is an entry, unfiltered)
//   4  count the "add..." entry of a list or pointer
// A member is a folder when IsExpandable says so, except that a member object that is inline (SubSection,
// Delimiter, ClassPtr, or an object whose owner is inline) is a leaf, every member of an inline data object
// is a leaf, and every member of a top-level data object (one without owner) is a folder.
//
// Views hold no state: every query recomputes from the object.
#pragma once
#include <cstdint>

#include "ClassEngine/ClassEngine.h"

// What the "add..." entry offers: class names (texts of the class descriptors, not copied), distinct group
// texts, and per class the position of its group in Groups (-1 for none). With at most one group at the end
// no grouping is shown: Groups is empty and every GroupIndex -1.
struct AddClassList {
  DynArray<const char*, 15> ClassNames;
  DynArray<const char*, 15> Groups;
  DynArray<int32_t, 15> GroupIndex;
};

// Localisation of member labels and hints: the text for a key, or the key itself when no localisation is
// attached; and whether panels show the keys of members without texts.
const char* LookupTextKey(const char* key);
bool ShowTextKeys();
using TextKeyLookup = const char* (*)(const char* key);
// Attaches a localisation behind LookupTextKey / ShowTextKeys (null restores the defaults).
void SetTextKeyHooks(TextKeyLookup lookup, bool (*showKeys)());

// A command member: runs a member function of its owner (an object of class T), or a command function
// taking the owner, from a property panel. Given an object that is not a T (the command member object
// itself), it runs on that object's owner. Neither saved nor loaded.
template <class T>
class _method : public BaseClass {
 public:
  using Function = void (T::*)();
  using Command = void (*)(T*);

  _method() = default;
  explicit _method(Function function) : Call(function) {}
  explicit _method(Command command) : CallWith(command) {}

  Function Call = nullptr;
  Command CallWith = nullptr;

  const char* GetClassName() override { return "_method"; }
  BaseClass* New() override { return new _method<T>; }
  ClassDescriptor* GetClassDescriptor() override {
    static ClassDescriptor* descriptor = nullptr;
    if (!descriptor) descriptor = ClassTable::Get("_method");
    return descriptor;
  }
  void Save(XmlNode*, void*, void*) override {}
  bool Load(XmlNode*, void*, LoadErrors*, void*) override { return true; }
  bool IsCommand() override { return true; }
  void RunCommand(BaseClass* object, void*) override {
    if (!object || (!Call && !CallWith)) return;
    T* owner = dynamic_cast<T*>(object);
    if (!owner && object->GetParent() != object) owner = dynamic_cast<T*>(object->GetParent());
    if (!owner) return;
    if (Call) (owner->*Call)();
    else CallWith(owner);
  }
};
