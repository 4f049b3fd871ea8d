// The class engine: reflected application objects.
//
// Every reflected object derives from BaseClass and declares its members once, in RegisterMembers; from then
// on the engine creates it by class name, lists its members for property panels, copies it member by member,
// and saves and loads it as XML (XmlNode) and in a compact binary form (BinStream).
//
// Class objects and data objects. Most operations take a data address besides the object they are called
// on. The object called answers for its class: it is the data object itself or the class's prototype (one
// registered instance per class, owned by its ClassDescriptor). A value type's prototype (_int, _str ...)
// acts on the plain member bytes at the address it is given; a reflected class's prototype acts on the data
// object it is given. The data address of a reflected object is always the address of its BaseClass part
// (AsData / AsObject convert), which is also the origin of member offsets.
//
// Class names are normalised type names: "struct " and "class " removed, "<" and "," become ".", ">"
// removed; ClassArray<OneMaterial> is "ClassArray.OneMaterial". They compare exactly (letter case counts).
//
// Shown index and member index: members are numbered in registration order (member index); the shown
// members are those whose Mask shares a bit with the object's GetMemberMask, and a shown index counts only
// them. A shown index of kMemberIndexBase + n reaches member n whatever the mask.
//
// Errors: registration and lookup problems go to a message box captioned "Class engine error" (OK and
// Cancel); loading problems are appended to a LoadErrors record and shown only when it asks for it. Cancel in
// a loading report aborts that load (LoadErrors::Aborted): the load stops and answers false.
//
// Single-threaded: the class table, the descriptor caches, CurrentObject and the registration state belong
// to the user-interface thread.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <typeinfo>

#include "ClassEngine/kHash.h"
#include "ClassEngine/DString.h"
#include "ClassEngine/DynArray.h"

class BaseClass;
class XmlNode;
class BinStream;
class Enumerator;
class ClassDescriptor;
struct AddClassList;
struct MemberDescriptor;

// ---------------------------------------------------------------------------------------------------------
// Text index of member names and enumerator texts: up to 15 texts as string-pool copies in a list; from the
// 16th text on all of them in a hash of 257 buckets (which keeps its own copies). Texts are only appended, so
// a text's position is the order in which it was added, and the move into the hash keeps every position.
class StrIndex {
 public:
  static constexpr int32_t kListLimit = 15;

  Hash<Str_for_hash, 257, 256>* hash = nullptr;
  DynArray<char*, 15>* list = nullptr;

  StrIndex() = default;
  ~StrIndex();
  StrIndex(const StrIndex&) = delete;
  StrIndex& operator=(const StrIndex&) = delete;

  // Appends a copy of the text (nothing for null).
  void Add(const char* text);
  // Number of texts held.
  int32_t Count() const;
  // Position of the first equal text (exact comparison); -1 for null or a text that is not there.
  int32_t IndexOf(const char* text) const;
  // The text at a position; null without a store or outside the hash's entries. A list position outside the
  // list goes to the assertion report (the list's own index test).
  const char* TextAt(int32_t position) const;
  // Frees every copy; the hash goes, the list stays (empty).
  void Clear();
};

// ---------------------------------------------------------------------------------------------------------
// Where loading operations report. Text collects every message; with ShowErrors set each message is also
// shown. Aborted is set when the user answers Cancel to a shown message: loading stops and answers false,
// and no further message is shown.
struct LoadErrors {
  DString Text;
  uint8_t ShowErrors = 0;
  bool Aborted = false;
};

// Formats the message (cut to 511 characters) and shows it in the "Class engine error" box; returns the
// button pressed (IDOK / IDCANCEL). Never ends the process.
int ClassEngineError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Appends the formatted message to the record; shows it when ShowErrors is set (Cancel aborts the load).
void AddClassEngineError(LoadErrors* errors, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The report of a failed member load: nothing at all when ShowErrors is clear; otherwise the message followed
// by "XML source:\n\n%s\n" with the node's XML text (cut after 500 characters, then "..."), appended and
// shown (Cancel aborts the load).
void AddXmlLoadError(LoadErrors* errors, XmlNode* node, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The class engine's own record (empty text, ShowErrors clear).
LoadErrors* GetClassEngineErrors();

// ---------------------------------------------------------------------------------------------------------
// Property accessors: a member reached through functions of its owner instead of an address.
using MemberGetValue = uint32_t (*)(BaseClass* object);
using MemberGetAddress = void* (*)(BaseClass* object);
using MemberSetValue = void (*)(BaseClass* object, uint32_t value);
using MemberSetByAddress = void (*)(BaseClass* object, void* address);

// One registered member. A descriptor owns its records, their name copies and their Type objects.
struct MemberDescriptor {
  BaseClass* Type = nullptr;   // prototype of the member's value type or reflected class
  char* Name = nullptr;        // heap copy
  intptr_t Offset = 0;         // member address minus owner address (instance members)
  void* StaticAddress = nullptr;  // the member's own address (static members)
  uint8_t ReservedByte = 0;
  uint8_t UserFlag = 0;
  uint8_t Hidden = 0;
  uint8_t IsStatic = 0;
  uint8_t NoSave = 0;
  void* Extra = nullptr;       // enumerator of an _index member, range record of a slider, else null
  MemberGetValue GetValue = nullptr;
  MemberGetAddress GetAddress = nullptr;
  MemberSetValue SetValue = nullptr;
  MemberSetByAddress SetByAddress = nullptr;
  const char* OwnerClass = nullptr;  // class that declared the member (a constant text, not copied)
  uint8_t ByHelper = 0;
  uint32_t Mask = 0xFFFFFFFF;

  // The member's address in an object (the static address for static members). Property members have
  // none here: see BaseClass::GetElementPtr.
  void* AddressIn(void* data) const {
    return IsStatic ? StaticAddress : static_cast<void*>(static_cast<char*>(data) + Offset);
  }
};

// One class name's record.
class ClassDescriptor {
 public:
  int32_t ReservedId = -1;
  BaseClass* Prototype = nullptr;
  DynArray<MemberDescriptor*, 15> Members;
  DynArray<char*, 15> DerivedClasses;  // heap copies
  DynArray<char*, 15> BaseClasses;     // heap copies
  StrIndex MemberNames;
  char* Group = nullptr;               // heap copy or null

  ClassDescriptor() = default;
  // Deletes the prototype, the derived-class names and the group text; the member records and base-class
  // names are not freed (descriptors live until the process ends).
  ~ClassDescriptor();
  ClassDescriptor(const ClassDescriptor&) = delete;
  ClassDescriptor& operator=(const ClassDescriptor&) = delete;

  // A new record with the name copied, appended to Members and MemberNames.
  MemberDescriptor* AddMember(const char* name);
};

// The process-wide table of descriptors by class name. Descriptors are never removed.
class ClassTable {
 public:
  DynArray<ClassDescriptor*, 15> Descriptors;
  Hash<Str_for_hash, 1027, 1024> NameIndex;  // entry i names Descriptors[i]

  static ClassTable& Instance();
  // The descriptor of the name, created when missing; null only for a null name.
  static ClassDescriptor* Get(const char* name);
  // A new empty descriptor under the name.
  static ClassDescriptor* Create(const char* name);
  // The descriptor of the name or null; never creates one.
  static ClassDescriptor* Find(const char* name);
};

// ---------------------------------------------------------------------------------------------------------
// Copy context, passed through every nested Copy: the link ids of the copied objects and a stamp that
// differs between copies made at different moments.
struct CopyContext {
  DynArray<int32_t, 15> LinkIds;
  int32_t Stamp = 0;
};

// The object whose members are being saved, loaded, looked up or listed (procedure enumerators read it).
extern BaseClass* CurrentObject;

// A shown index at or above this value stands for member index (value - kMemberIndexBase).
constexpr int32_t kMemberIndexBase = 0x1000000;
// Placement limit of member offsets: instance members lie closer than this to their object.
constexpr intptr_t kStaticAddressLimit = 1000000;

// Data address of a reflected object and back.
inline void* AsData(BaseClass* object) { return object; }
inline BaseClass* AsObject(void* data) { return static_cast<BaseClass*>(data); }

// ---------------------------------------------------------------------------------------------------------
class BaseClass {
 public:
  BaseClass() = default;
  BaseClass(const BaseClass&) : owner_(nullptr) {}
  BaseClass& operator=(const BaseClass&) { return *this; }
  virtual ~BaseClass();

  // Resets every member of a reflected data object to its type's reset value; nothing for other objects.
  virtual void Reset(void* data);
  // XML form: the data object's members as children of the node (tag the class name when it has none).
  virtual void Save(XmlNode* node, void* data, void* extra);
  // Reads the members named by the node's children. False when something could not be read (an unknown
  // tag, a bad value, an aborted load); everything readable is read all the same.
  virtual bool Load(XmlNode* node, void* data, LoadErrors* errors, void* extra);
  virtual const char* GetClassName();
  virtual void RegisterMembers();
  virtual int GetAmountOfElements();
  virtual const char* GetElementName(int index);
  virtual const char* GetElementLabel(int index, const char* fallback);
  virtual const char* GetLabel(const char* fallback);
  virtual BaseClass* GetElementType(int index);
  virtual void* GetElementPtr(int index, void* data);
  virtual void* GetElementExtra(int index);
  virtual bool DelElement(int index);
  virtual void LoadWithRules(void* data, void* extra);
  virtual bool IsReflected();
  virtual int FindElement(const char* name, void* data);
  virtual int GetArrayKind();
  virtual const char* GetElementClassName();
  virtual bool IsInline();
  virtual bool ReservedFlag();
  virtual bool MoveElement(int index, signed char step);
  virtual bool CanAddClass(void* argument, const char* className);
  virtual bool Copy(void* source, void* sourceExtra, BaseClass* targetClass, void* target, void* targetExtra,
                    CopyContext* context);
  // Binary form: the members that differ from a fresh, reset object.
  virtual void SaveBin(void* data, void* extra, BinStream* out, Enumerator* strings, Enumerator* skip);
  // Reads a binary record into the data object (reset first). False when the record is damaged (unknown
  // class, member index outside the class, data cut short): reading stops there and the failure is logged.
  virtual bool LoadBin(void* data, void* extra, BinStream* in, Enumerator* strings);
  virtual bool ReadFromFile(const char* path);
  virtual bool LoadFromFile(const char* path);
  virtual bool WriteToFile(const char* path);
  virtual bool CopyTo(BaseClass* target, bool keep);
  virtual int ReservedValue();
  virtual int GetShownCount(void* data, int filter);
  virtual int GetShownIndex(int entry, void* data, int filter);
  virtual BaseClass* GetShownType(int entry, void* data, int filter);
  virtual void* GetShownPtr(int entry, void* data, int filter);
  virtual void* GetShownExtra(int entry, void* data, int filter);
  virtual bool GetAddList(AddClassList* list, int entry, void* data, int filter, BaseClass* chooser,
                          void* argument);
  virtual bool IsExpandable(int index, void* data);
  virtual bool IsShownExpandable(int entry, void* data, int filter);
  virtual const char* GetShownName(int entry, void* data, int filter);
  virtual const char* GetShownLabel(int entry, void* data, const char* fallback, int filter);
  virtual bool GetTextKey(DString* label, DString* hint, BaseClass* classObject, const char* memberName);
  virtual void DoCommand();
  virtual bool IsCommand();
  virtual void RunCommand(BaseClass* object, void* reserved);
  virtual int GetSubSectionState();
  virtual void SetSubSectionState(int state);
  virtual bool GetShownUserFlag(int entry, void* data, int filter);
  virtual bool IsShownHidden(int entry, void* data, int filter);
  virtual uint32_t GetMemberMask();
  virtual int ShownToMemberIndex(int shownIndex);
  virtual DString* GetLinkName();
  virtual bool IsGlobalLink();
  virtual int GetLinkID();
  virtual void SetLinkID(int id);
  virtual BaseClass* GetParent();
  virtual void SetParent(BaseClass* owner);
  virtual bool CheckType(const char* typeName, int size);
  virtual bool GetSaveFlag();
  virtual bool GetMemberText(DString* text, void* data, void* extra, const char* name, void* reserved);
  virtual void ReservedHook(void* argument);
  virtual bool ReservedTest(void* a, void* b, void* c, void* d);
  virtual void AttachEnumerator(const char* enumeratorName);
  virtual BaseClass* New();
  virtual ClassDescriptor* GetClassDescriptor();

  // --- Registration (called on the object whose RegisterMembers runs) ---
  void RegisterMember(BaseClass* type, void* address, const char* name, void* extra, const char* ownerClass,
                      uint8_t byHelper, uint32_t mask);
  MemberDescriptor* RegisterProperty(BaseClass* type, MemberGetValue getter, MemberSetValue setter,
                                     const char* name, void* extra, const char* ownerClass, uint32_t mask);
  MemberDescriptor* RegisterPropertyByAddress(BaseClass* type, MemberGetAddress getter,
                                              MemberSetByAddress setter, const char* name, void* extra,
                                              const char* ownerClass, uint32_t mask);
  // Re-parents the reflected members of this object; true when the class's members are still to be
  // registered (the rest of a RegisterMembers body runs only then).
  bool BeginRegistration();

  // --- Member access ---
  bool FindMember(const char* name, BaseClass** type, void** address, void** extra, void* data);
  bool FindMemberByName(const char* name, BaseClass** type, void** address, void** extra, void* data);
  MemberDescriptor* GetMemberAt(int shownIndex);
  MemberDescriptor* GetMemberByName(const char* name);
  const char* GetMemberOwnerClass(const char* name);
  const char* GetMemberOwnerClassAt(int memberIndex);
  bool HasMembersOf(const char* className);
  bool LoadMember(XmlNode* node, void* data, int shownIndex, LoadErrors* errors, void* extra);
  bool CallSetter(void* valueAddress, void* reserved, int shownIndex);
  const char* GetMemberValueText(const char* name);
  int GetMemberValueInt(const char* name, int defaultValue);
  float GetMemberValueFloat(const char* name, float defaultValue);
  BaseClass* GetRoot();

  // --- XML form helpers ---
  // Removes from a just-written node the members equal to those of a fresh object of this class (nested
  // objects against the fresh object's own members, list elements against fresh elements of their class).
  void RemoveDefaults(XmlNode* node, void* data, void* extra);
  // Copy followed by a new name for the target and linking (classes that take part in linking).
  bool CopyRenamed(void* source, void* sourceExtra, BaseClass* targetClass, void* target, void* targetExtra,
                   CopyContext* context);

 protected:
  // Applies a member's setter to the object after its value at `address` was written.
  static void ApplySetter(MemberDescriptor* record, void* data, void* address);
  // The member records of this object's class (registered first); null without a descriptor.
  ClassDescriptor* RegisteredDescriptor();
  // The object that answers member queries for `data`: the data object for reflected classes, else this.
  BaseClass* Lister(void* data) { return IsReflected() && data ? AsObject(data) : this; }
  void PruneDefaults(XmlNode* node, void* data, void* defaults);

 private:
  BaseClass* owner_ = nullptr;
};

// Declares the per-class operations of a reflected class whose class name is its C++ name.
#define CLASS_ENGINE_CLASS(Cls)                                      \
 public:                                                             \
  const char* GetClassName() override { return #Cls; }               \
  BaseClass* New() override { return new Cls; }                      \
  ClassDescriptor* GetClassDescriptor() override {                   \
    static ClassDescriptor* descriptor = nullptr;                    \
    if (!descriptor) descriptor = ClassTable::Get(GetClassName());   \
    return descriptor;                                               \
  }

// ---------------------------------------------------------------------------------------------------------
// Handle on one member of one object.
class MemberRef {
 public:
  BaseClass* Owner = nullptr;
  void* Data = nullptr;
  BaseClass* Type = nullptr;
  void* Address = nullptr;
  void* Extra = nullptr;
  MemberDescriptor* Record = nullptr;

  static MemberRef Make(BaseClass* owner, int shownIndex, void* data);
  static MemberRef MakeByName(BaseClass* owner, const char* name, void* data);

  BaseClass* GetOwner() const { return Owner; }
  void* GetData() const { return Data; }
  BaseClass* GetType() const { return Type; }
  void* GetAddress() const { return Address; }
  void* GetExtra() const { return Extra; }
  const char* GetName() const { return Record ? Record->Name : nullptr; }
  uint32_t GetMask() const { return Record ? Record->Mask : 0; }
  bool GetUserFlag() const { return Record && Record->UserFlag; }
  bool IsHidden() const { return Record && Record->Hidden; }
  bool IsStatic() const { return Record && Record->IsStatic; }
  bool IsNoSave() const { return Record && Record->NoSave; }
  bool IsObject() const;
  void ApplySetter();
  void SaveValue(XmlNode* node);
  bool LoadValue(XmlNode* node, LoadErrors* errors);
};

// ---------------------------------------------------------------------------------------------------------
// Registration state: each flag is taken over by the next registered member and then cleared.
struct PendingMemberFlags {
  uint8_t User = 0, Hidden = 0, Static = 0, NoSave = 0;
};
PendingMemberFlags& PendingFlags();

// Turns a type name into a class name in place and returns it.
const char* NormalizeTypeName(DString& name);
// The platform's type name of a C++ type, spelled "Name<Arg,Arg>" without blanks around template
// punctuation and without anonymous-namespace qualifiers, so that its normalised form is the class name.
const char* DemangledTypeName(const std::type_info& type);
template <class T>
const char* TypeNameOf() {
  static const std::string name = DemangledTypeName(typeid(T));
  return name.c_str();
}
// The normalised type name of T: its class name.
template <class T>
const char* ClassNameOf() {
  static const std::string name = [] {
    DString s(TypeNameOf<T>());
    return std::string(NormalizeTypeName(s));
  }();
  return name.c_str();
}

// Registers the class of the object under its normalised type name (the object only serves to create the
// prototype). With skipTemplates set, names that contain "." are not registered.
void RegisterClass(BaseClass* object, const char* group, const char* typeName, bool skipTemplates);
// The prototype registered under the normalised name; null when none (never creates a descriptor).
BaseClass* FindPrototype(const char* typeName);
// Records the inheritance in both descriptors and copies the base's members (with type objects of their
// own) into the derived class, so inherited members come first.
void LinkParentClass(BaseClass* derived, BaseClass* basePrototype);
// Records the inheritance in the two name lists only.
void LinkClassNames(BaseClass* derived, BaseClass* base);
// Forgets the class's prototype and member list so that the next registration rebuilds them. Both are
// abandoned rather than destroyed: other classes' member records and earlier callers may still use them.
void DropClassRecord(const char* className);

// ---------------------------------------------------------------------------------------------------------
// Typed registration helpers.
template <class T>
void RegisterClass(BaseClass* object, const char* group) {
  RegisterClass(object, group, TypeNameOf<T>(), false);
}
template <class T>
void RegisterMemberClass(BaseClass* member, const char* group) {
  RegisterClass(member, group, TypeNameOf<T>(), true);
}
// The prototype of class T, registering T on first use; an unregistered instance when T cannot register.
template <class T>
BaseClass* GetPrototype(const char* name) {
  if (BaseClass* p = FindPrototype(name)) return p;
  {
    T* temporary = new T;
    RegisterClass<T>(temporary, nullptr);
    delete temporary;
  }
  if (BaseClass* p = FindPrototype(name)) return p;
  return new T;
}
template <class T>
BaseClass* GetPrototype() {
  return GetPrototype<T>(ClassNameOf<T>());
}

// Registers a member of class type T (an object member: _str, a list, an embedded reflected object). The
// pending flags are kept aside while T registers on the way, so they go to this member.
template <class T>
void RegisterMember(BaseClass* owner, T* member, const char* name, void* extra = nullptr,
                    uint32_t mask = 0xFFFFFFFF) {
  PendingMemberFlags kept = PendingFlags();
  PendingFlags() = PendingMemberFlags();
  BaseClass* prototype = GetPrototype<T>(ClassNameOf<T>());
  PendingFlags() = kept;
  owner->RegisterMember(prototype, AsData(static_cast<BaseClass*>(member)), name, extra, owner->GetClassName(),
                        1, mask);
}

// An object member in one call: RegisterMember<T>, RegisterMemberClass<T> and the owner as parent.
template <class T>
void RegisterObjectMember(BaseClass* owner, T* member, const char* name, void* extra = nullptr,
                          uint32_t mask = 0xFFFFFFFF) {
  ::RegisterMember<T>(owner, member, name, extra, mask);
  RegisterMemberClass<T>(member, nullptr);
  member->SetParent(owner);
}

// A plain member (an int, a float, a flag ...) of value type V: the type's prototype, the registration, and
// the type check against the member's declared type ("Incompartible type used for ..." when it fails).
template <class V, class M>
void RegisterValueMember(BaseClass* owner, M* member, const char* name, void* extra = nullptr,
                         uint32_t mask = 0xFFFFFFFF) {
  PendingMemberFlags kept = PendingFlags();
  PendingFlags() = PendingMemberFlags();
  BaseClass* prototype = GetPrototype<V>(ClassNameOf<V>());
  PendingFlags() = kept;
  owner->RegisterMember(prototype, member, name, extra, owner->GetClassName(), 0, mask);
  if (!prototype->CheckType(TypeNameOf<M>(), int(sizeof(M))))
    ClassEngineError("Incompartible type used for %s %s::%s : %s", TypeNameOf<M>(), owner->GetClassName(), name,
                     prototype->GetClassName());
}
