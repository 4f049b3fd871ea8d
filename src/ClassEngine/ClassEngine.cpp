// BaseClass defaults, the class table, the text index, error reports, class and member registration, and
// member access by index and by name.
#include "ClassEngine/ClassEngine.h"

#include <cxxabi.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ClassEngine/XmlNode.h"
#include "ClassEngine/pool.h"
#include "platform/win/Assert.h"
#include "platform/win/MessageBox.h"

// Member lookups overwrite this as a side effect: FindMember and FindMemberByName store the object
// being searched, GetElementPtr the object behind its data, GetElementLabel the element's type.
// None of them restores the old value, so it holds only until the next lookup.
BaseClass* CurrentObject = nullptr;

namespace {

constexpr const char* kErrorCaption = "Class engine error";
constexpr int kReportBuffer = 512;
constexpr int kLoadReportBuffer = 1024;
constexpr int32_t kSourceCut = 500;

char* HeapCopy(const char* text) {
  size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

// Exact, case-sensitive comparison over the whole list; the entries must not be null.
bool ListHolds(const DynArray<char*, 15>& list, const char* text) {
  for (int32_t i = 0; i < list.NValues; ++i)
    if (std::strcmp(list.Values[i], text) == 0) return true;
  return false;
}

// Shows a loading report; Cancel aborts the load the record belongs to.
void ShowLoadReport(LoadErrors* errors, const char* text) {
  // After one Cancel the remaining reports of the same load are no longer shown, though callers
  // may still record their texts.
  if (errors->Aborted) return;
  if (platform::MessageBox(text, kErrorCaption, MB_OKCANCEL | MB_ICONERROR) == IDCANCEL) errors->Aborted = true;
}

// The member record of a member index. An index outside the list is reported; then member 0 stands in,
// or null when the class has no members.
MemberDescriptor* RecordAt(ClassDescriptor* CST, int Index) {
  if (!CST) return nullptr;
  if (Index >= 0 && Index < CST->Members.GetAmount()) return CST->Members.Values[Index];
  platform::ReportAssertion("Index>=0&&Index<CST->Members.GetAmount()", __FILE__, __LINE__);
  return CST->Members.GetAmount() > 0 ? CST->Members.Values[0] : nullptr;
}

// The 32-bit buffer through which value getters hand out an address.
uint32_t g_getterBuffer = 0;

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// StrIndex

StrIndex::~StrIndex() {
  // Clear deletes the hash object but only empties the list object, so the list itself has to be
  // deleted here.
  Clear();
  delete list;
  list = nullptr;
}

// At most one of list and hash exists at a time: Add deletes the list once its texts have moved to
// the hash.
int32_t StrIndex::Count() const {
  if (list) return list->GetAmount();
  if (hash) return hash->m_NEntries;
  return 0;
}

// Small indexes keep pool copies in a list. The first Add that finds kListLimit texts there moves
// them all into a hash and puts the new text behind them; from then on the hash is used until
// Clear. Duplicates are not looked for here, so a caller that wants unique texts asks IndexOf
// first.
void StrIndex::Add(const char* text) {
  if (!text) return;
  if (Count() < kListLimit && !hash) {
    if (!list) list = new DynArray<char*, 15>;
    // The pool is told the block size again on Free, and that size is recomputed from the text.
    // "abc" takes 4 bytes here and must still measure 3 characters when it is freed, so a stored
    // text must not change its length.
    int32_t n = int32_t(std::strlen(text));
    char* copy = static_cast<char*>(GetStringPool()->Alloc(n + 1));
    std::memcpy(copy, text, size_t(n) + 1);
    list->Add(copy);
    return;
  }
  if (!hash) {
    hash = new Hash<Str_for_hash, 257, 256>;
    if (list) {
      // The texts go over in list order. Each pool copy is given back right after its Add, so a
      // hash entry must not depend on t from then on.
      for (int32_t i = 0; i < list->NValues; ++i) {
        char* t = list->Values[i];
        hash->Add(Str_for_hash(t));
        GetStringPool()->Free(t, int32_t(std::strlen(t)) + 1);
      }
      list->Free();
      delete list;
      list = nullptr;
    }
  }
  hash->Add(Str_for_hash(text));
}

// Answers the first match, or -1 for a null text, an unknown text or an empty index. The list form
// is searched one by one, which is why it is kept to kListLimit texts.
int32_t StrIndex::IndexOf(const char* text) const {
  if (!text) return -1;
  if (list) {
    for (int32_t i = 0; i < list->NValues; ++i)
      if (std::strcmp(list->Values[i], text) == 0) return i;
    return -1;
  }
  if (hash) return hash->Find(Str_for_hash(text));
  return -1;
}

const char* StrIndex::TextAt(int32_t position) const {
  if (list) return list->At(position);
  if (hash) {
    // Only the first m_NEntries slots hold texts, so the bound is that count and not the table's
    // capacity.
    if (position < 0 || position >= hash->m_NEntries) return nullptr;
    return hash->m_Entries[position].text;
  }
  return nullptr;
}

void StrIndex::Clear() {
  if (hash) {
    // The entries are released over the full capacity m_MaxEntries, a wider range than TextAt
    // accepts, and before the table that holds them is cleared and deleted.
    for (int32_t i = 0; i < hash->m_MaxEntries; ++i) hash->m_Entries[i].release();
    hash->Clear();
    delete hash;
    hash = nullptr;
  }
  // The emptied list object stays for the next Add; Count, IndexOf and TextAt work on it as on any
  // list without entries.
  if (list) {
    for (int32_t i = 0; i < list->NValues; ++i)
      GetStringPool()->Free(list->Values[i], int32_t(std::strlen(list->Values[i])) + 1);
    list->Free();
  }
}

// ---------------------------------------------------------------------------------------------------------
// Error reports

int ClassEngineError(const char* format, ...) {
  // A longer message is cut to 511 characters plus the terminator. The answer is the button
  // pressed, so a caller can tell Cancel from OK.
  char text[kReportBuffer];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return platform::MessageBox(text, kErrorCaption, MB_OKCANCEL | MB_ICONERROR);
}

// The text is recorded even when ShowErrors is off; the flag decides only about the message box.
// AddXmlLoadError differs: with the flag off it records nothing.
void AddClassEngineError(LoadErrors* errors, const char* format, ...) {
  if (!errors) return;
  char text[kReportBuffer];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  errors->Text.Add(text);
  if (errors->ShowErrors) ShowLoadReport(errors, text);
}

void AddXmlLoadError(LoadErrors* errors, XmlNode* node, const char* format, ...) {
  if (!errors || !errors->ShowErrors) return;
  char text[kLoadReportBuffer];
  va_list args;
  va_start(args, format);
  // vsnprintf answers the length the full message would have had, which can exceed the buffer. For
  // a message of 2000 characters, used is brought down to 1023, the place of the terminator, so
  // the later append has 1 byte left and writes only a terminator. Without the limit, text + used
  // would point past the buffer.
  int used = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (used < 0) used = 0;
  if (used > int(sizeof text) - 1) used = int(sizeof text) - 1;

  DString source;
  if (node) node->Write(source, 0);
  const char* src = source.buf ? source.buf : "";
  std::string cut(src);
  // The limit counts bytes: a source of 800 bytes is shown as its first 500 followed by "...", 503
  // in all. A source of exactly 500 is kept whole.
  if (int32_t(cut.size()) > kSourceCut) {
    cut.resize(size_t(kSourceCut));
    cut += "...";
  }
  std::snprintf(text + used, sizeof text - size_t(used), "XML source:\n\n%s\n", cut.c_str());
  // Recorded before the box is shown, so the text is kept whichever button is pressed, and also
  // once the load has been aborted.
  errors->Text.Add(text);
  ShowLoadReport(errors, text);
}

// One record shared by all callers, created on first use and not deleted, so it can still be
// reached while static objects are being destroyed.
LoadErrors* GetClassEngineErrors() {
  static LoadErrors* record = new LoadErrors;
  return record;
}

// ---------------------------------------------------------------------------------------------------------
// Class table

ClassDescriptor::~ClassDescriptor() {
  delete Prototype;
  Prototype = nullptr;
  for (int32_t i = 0; i < DerivedClasses.NValues; ++i) delete[] DerivedClasses.Values[i];
  delete[] Group;
  Group = nullptr;
  Members.Free();
  DerivedClasses.Free();
  BaseClasses.Free();
}

// Appends a record with its own copy of the name. A null name is stored as empty text, because
// later code passes Name to strcmp without a check. The caller fills in the other fields.
MemberDescriptor* ClassDescriptor::AddMember(const char* name) {
  MemberDescriptor* record = new MemberDescriptor;
  record->Name = HeapCopy(name ? name : "");
  Members.Add(record);
  MemberNames.Add(record->Name);
  return record;
}

ClassTable& ClassTable::Instance() {
  // Descriptors live until the process ends; static initialisers of any file may register classes.
  static ClassTable* table = new ClassTable;
  return *table;
}

// The position of a name in NameIndex is used directly as the position of its descriptor in
// Descriptors. An unknown name gives a negative index and so null.
ClassDescriptor* ClassTable::Find(const char* name) {
  if (!name) return nullptr;
  ClassTable& t = Instance();
  int32_t index = t.NameIndex.Find(Str_for_hash(name));
  if (index < 0 || index >= t.Descriptors.GetAmount()) return nullptr;
  return t.Descriptors.Values[index];
}

ClassDescriptor* ClassTable::Get(const char* name) {
  if (!name) return nullptr;
  if (ClassDescriptor* d = Find(name)) return d;
  return Create(name);
}

// The name and the descriptor must be added together, since Find relies on equal positions: with 5
// classes in the table, the sixth has to land at index 5 in both. No check for an existing name is
// made here; Get does that first.
ClassDescriptor* ClassTable::Create(const char* name) {
  if (!name) return nullptr;  // a nameless descriptor would shift the name index against the list
  ClassTable& t = Instance();
  t.NameIndex.Add(Str_for_hash(name));
  ClassDescriptor* d = new ClassDescriptor;
  t.Descriptors.Add(d);
  return d;
}

// ---------------------------------------------------------------------------------------------------------
// Type names and registration

PendingMemberFlags& PendingFlags() {
  // One-shot flags for the next member to be registered. RegisterMember and FinishPropertyRecord
  // copy them into the new record and then reset them, so a flag set for one member does not carry
  // over to the following one.
  static PendingMemberFlags flags;
  return flags;
}

// Edits the text in place and answers a pointer into it, so the result lives only as long as name
// does and changes with it. "ClassArray<struct Pen >" becomes "ClassArray<struct Pen>", then
// "ClassArray<Pen>", "ClassArray.Pen>" and at last "ClassArray.Pen". The blank before the bracket
// must go first: once the bracket is removed, it would stay at the end of the name.
const char* NormalizeTypeName(DString& name) {
  // Blanks that some compilers put before a closing bracket or after a comma are no part of a class name.
  name.Replace(" >", ">");
  name.Replace(", ", ",");
  name.Replace("struct ", "");
  name.Replace("class ", "");
  name.Replace("<", ".");
  name.Replace(">", "");
  name.Replace(",", ".");
  return name.buf ? name.buf : "";
}

const char* DemangledTypeName(const std::type_info& type) {
  // Returns a pointer into a per-thread buffer; TypeNameOf keeps its own copy.
  static thread_local std::string result;
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  // When demangling fails, the raw name is used; demangled is then null, which std::free accepts.
  result = (status == 0 && demangled) ? demangled : type.name();
  std::free(demangled);
  // The search goes on behind the inserted text, so a replacement is not examined again. With " >"
  // replaced by ">", "A<B<C > >" becomes "A<B<C> >" and then "A<B<C>>".
  auto eraseAll = [](std::string& s, const std::string& what, const std::string& with) {
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
      s.replace(at, what.size(), with);
  };
  eraseAll(result, "(anonymous namespace)::", "");
  eraseAll(result, " >", ">");
  eraseAll(result, ", ", ",");
  return result.c_str();
}

// Finds or creates the descriptor, gives it a prototype made by New, and lets that prototype
// register the members. Repeated calls for one class keep the existing prototype, members and
// group.
void RegisterClass(BaseClass* object, const char* group, const char* typeName, bool skipTemplates) {
  if (!object || !typeName) return;
  DString normalized(typeName);
  // name points into normalized, which therefore has to stay alive and unchanged to the end of the
  // function.
  const char* name = NormalizeTypeName(normalized);
  // Normalising turned the template bracket into a dot, so a dot marks a template instance, as in
  // "ClassArray.Pen".
  if (skipTemplates && std::strchr(name, '.')) return;
  ClassDescriptor* d = ClassTable::Get(name);
  if (!d->Prototype) {
    // A prototype is owned by its descriptor and only ever replaced through DropClassRecord, so an existing
    // one is always a live object.
    BaseClass* prototype = object->New();
    // The descriptor created above then stays in the table without a prototype, so code that finds
    // a descriptor must still test Prototype.
    if (!prototype) return;
    d->Prototype = prototype;
  }
  // Registration runs on the prototype, not on the object passed in. An empty list is the sign
  // that it is still to be done, also after DropClassRecord.
  if (d->Members.GetAmount() == 0) d->Prototype->RegisterMembers();
  if (group && !d->Group) d->Group = HeapCopy(group);
}

BaseClass* FindPrototype(const char* typeName) {
  if (!typeName) return nullptr;
  DString normalized(typeName);
  ClassDescriptor* d = ClassTable::Find(NormalizeTypeName(normalized));
  return d ? d->Prototype : nullptr;
}

// Records the relation on both sides, each with its own copy of the name. Names already listed are
// skipped, so linking the same pair again adds nothing.
void LinkClassNames(BaseClass* derived, BaseClass* base) {
  if (!derived || !base) return;
  ClassDescriptor* baseD = base->GetClassDescriptor();
  ClassDescriptor* derD = derived->GetClassDescriptor();
  if (!baseD || !derD) return;
  const char* derName = derived->GetClassName();
  const char* baseName = base->GetClassName();
  if (!ListHolds(baseD->DerivedClasses, derName)) baseD->DerivedClasses.Add(HeapCopy(derName));
  if (!ListHolds(derD->BaseClasses, baseName)) derD->BaseClasses.Add(HeapCopy(baseName));
}

// Gives the derived class its own copies of the base's member records. Offsets are taken over
// unchanged, so the base members must lie at the same distance from the BaseClass part in both
// classes. The names are linked without duplicates, but the records are appended on each call, so
// one call per base is enough.
void LinkParentClass(BaseClass* derived, BaseClass* basePrototype) {
  if (!derived || !basePrototype) return;
  LinkClassNames(derived, basePrototype);
  ClassDescriptor* baseD = basePrototype->GetClassDescriptor();
  ClassDescriptor* derD = derived->GetClassDescriptor();
  // Two classes that answer the same descriptor would have their members appended to the very list
  // being copied.
  if (!baseD || !derD || baseD == derD) return;
  int32_t n = baseD->Members.GetAmount();
  for (int32_t i = 0; i < n; ++i) {
    MemberDescriptor* from = baseD->Members.Values[i];
    MemberDescriptor* to = derD->AddMember(from->Name);
    // Each record gets a type object of its own through New, instead of sharing the one of the
    // base's record.
    to->Type = from->Type ? from->Type->New() : nullptr;
    to->Offset = from->Offset;
    to->StaticAddress = from->StaticAddress;
    to->ReservedByte = from->ReservedByte;
    to->Extra = from->Extra;
    to->GetValue = from->GetValue;
    to->GetAddress = from->GetAddress;
    to->SetValue = from->SetValue;
    to->SetByAddress = from->SetByAddress;
    // The owner stays the class that first registered the member, so HasMembersOf and
    // GetMemberOwnerClass still name the base when asked on the derived class.
    to->OwnerClass = from->OwnerClass;
    to->Mask = from->Mask;
    to->IsStatic = from->IsStatic;
    to->UserFlag = from->UserFlag;
    to->NoSave = from->NoSave;
    to->Hidden = from->Hidden;
  }
}

// Empties the class's record so that a later RegisterClass builds a new prototype and member list.
// The descriptor itself stays in the table, which keeps the positions used by Find and the
// pointers cached by GetClassDescriptor valid. A class without a prototype is left as it is.
void DropClassRecord(const char* className) {
  ClassDescriptor* d = ClassTable::Get(className);
  if (!d || !d->Prototype) return;
  // The records and the prototype are retired, not destroyed: member records of other classes and objects
  // handed out earlier (types, prototypes) may still point at them. They stay listed for the process's life.
  static DynArray<MemberDescriptor*, 15>* retiredRecords = new DynArray<MemberDescriptor*, 15>;
  static DynArray<BaseClass*, 15>* retiredPrototypes = new DynArray<BaseClass*, 15>;
  for (int32_t i = 0; i < d->Members.GetAmount(); ++i) retiredRecords->Add(d->Members.Values[i]);
  retiredPrototypes->Add(d->Prototype);
  d->Members.Free();
  d->Prototype = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// BaseClass defaults

BaseClass::~BaseClass() = default;

// Resets an object by resetting each member through its type. Plain value types are not reflected,
// so they return at once unless they override this. The count is asked again on each pass, and
// members without a type or address are skipped.
void BaseClass::Reset(void* data) {
  if (!IsReflected()) return;
  BaseClass* lister = Lister(data);
  for (int i = 0; i < lister->GetAmountOfElements(); ++i) {
    BaseClass* type = lister->GetElementType(i);
    void* address = lister->GetElementPtr(i, data);
    if (type && address) type->Reset(address);
  }
}

const char* BaseClass::GetClassName() { return "BaseClass"; }
void BaseClass::RegisterMembers() {}
const char* BaseClass::GetLabel(const char*) { return nullptr; }
bool BaseClass::DelElement(int) { return false; }
// False marks a plain value type. Such a type is passed over when owners are set, and MemberRef
// keeps the registered type for it instead of taking the object at the address.
bool BaseClass::IsReflected() { return false; }
// -1 tells FindMember to look through the members by name. The list classes override this and
// create an element instead.
int BaseClass::FindElement(const char*, void*) { return -1; }
int BaseClass::GetArrayKind() { return 0; }
const char* BaseClass::GetElementClassName() { return nullptr; }
bool BaseClass::ReservedFlag() { return false; }
bool BaseClass::MoveElement(int, signed char) { return false; }
bool BaseClass::CanAddClass(void*, const char*) { return true; }
int BaseClass::ReservedValue() { return 0; }
void BaseClass::DoCommand() {}
bool BaseClass::IsCommand() { return false; }
// Both arguments are dropped by default, so a command that needs neither can override DoCommand
// alone.
void BaseClass::RunCommand(BaseClass*, void*) { DoCommand(); }
int BaseClass::GetSubSectionState() { return 0; }
void BaseClass::SetSubSectionState(int) {}
// All bits set means no filtering at all: GetAmountOfElements then counts even members whose own
// Mask is 0, and shown indices equal member indices.
uint32_t BaseClass::GetMemberMask() { return 0xFFFFFFFF; }
DString* BaseClass::GetLinkName() { return nullptr; }
bool BaseClass::IsGlobalLink() { return false; }
int BaseClass::GetLinkID() { return -1; }
void BaseClass::SetLinkID(int) {}
BaseClass* BaseClass::GetParent() { return owner_; }
bool BaseClass::CheckType(const char*, int) { return true; }
bool BaseClass::GetSaveFlag() { return true; }
void BaseClass::ReservedHook(void*) {}
bool BaseClass::ReservedTest(void*, void*, void*, void*) { return false; }
void BaseClass::AttachEnumerator(const char*) {}
BaseClass* BaseClass::New() { return new BaseClass; }

// The static belongs to this one function, so a derived class that does not override it shares
// BaseClass's descriptor, and with it the member list. Classes with members of their own need
// their own override.
ClassDescriptor* BaseClass::GetClassDescriptor() {
  static ClassDescriptor* descriptor = nullptr;
  if (!descriptor) descriptor = ClassTable::Get("BaseClass");
  return descriptor;
}

// A reflected object takes the answer of its owner, and so on upwards until a class such as
// ClassPtr answers for itself. The test against this stops the recursion at an object that is its
// own owner.
bool BaseClass::IsInline() {
  if (!IsReflected()) return false;
  BaseClass* owner = GetParent();
  return owner && owner != this && owner->IsInline();
}

// ---------------------------------------------------------------------------------------------------------
// Registration

void BaseClass::RegisterMember(BaseClass* type, void* address, const char* name, void* extra,
                               const char* ownerClass, uint8_t byHelper, uint32_t mask) {
  // Adds a record for a member of this object, using and then resetting the pending flags. The
  // object is only a sample: the record has to fit all instances of the class.
  ClassDescriptor* d = GetClassDescriptor();
  if (!d) d = ClassTable::Create(GetClassName());
  MemberDescriptor* r = d->AddMember(name);
  PendingMemberFlags& pending = PendingFlags();
  r->Type = type;
  r->ReservedByte = 0;
  if (pending.Static) {
    r->StaticAddress = address;
    r->Offset = 0;
  } else {
    // The distance is taken from the BaseClass part of the sample object, so it can be negative
    // when the member lies before that part. A sample at 0x1000 with the member at 0x1018 gives
    // 0x18, to be applied to any other instance.
    r->Offset = static_cast<char*>(address) - reinterpret_cast<char*>(this);
  }
  r->Extra = extra;
  r->GetValue = nullptr;
  r->GetAddress = nullptr;
  r->SetValue = nullptr;
  r->SetByAddress = nullptr;
  r->OwnerClass = ownerClass;
  r->ByHelper = byHelper;
  r->Mask = mask;
  r->UserFlag = pending.User;
  r->Hidden = pending.Hidden;
  r->IsStatic = pending.Static;
  r->NoSave = pending.NoSave;
  const char* typeName = type ? type->GetClassName() : "";
  // A plausibility check on the Static flag: a very small address looks like an offset, and a very
  // large distance like an address outside the object. The mismatch is only reported; the record
  // stays registered as given.
  if (r->IsStatic) {
    if (reinterpret_cast<uintptr_t>(address) < uintptr_t(kStaticAddressLimit))
      ClassEngineError("CRITICAL: Non-static member <%s %s> registered like static", typeName, r->Name);
  } else {
    intptr_t distance = r->Offset < 0 ? -r->Offset : r->Offset;
    if (distance >= kStaticAddressLimit)
      ClassEngineError("CRITICAL: Static member <%s %s> registered like non-static", typeName, r->Name);
  }
  // Done last, since pending refers to the shared flags themselves and they are read above.
  pending = PendingMemberFlags();
}

namespace {

// The part common to both kinds of property. A property is reached through its accessors, so the
// offset stays 0. The caller sets the accessors and then must call FinishPropertyRecord, which
// also resets the pending flags.
MemberDescriptor* NewPropertyRecord(BaseClass* self, BaseClass* type, const char* name, void* extra,
                                    const char* ownerClass, uint32_t mask) {
  ClassDescriptor* d = self->GetClassDescriptor();
  if (!d) d = ClassTable::Create(self->GetClassName());
  MemberDescriptor* r = d->AddMember(name);
  r->Type = type;
  r->ReservedByte = 0;
  r->Offset = 0;
  r->Extra = extra;
  r->OwnerClass = ownerClass;
  r->ByHelper = 0;
  r->Mask = mask;
  return r;
}

void FinishPropertyRecord(MemberDescriptor* r) {
  PendingMemberFlags& pending = PendingFlags();
  // A property needs an object to call its accessors on. A pending Static flag is reported, and
  // the record is then registered as an ordinary instance property.
  if (pending.Static)
    ClassEngineError("STATIC Not allowed for properties: <%s %s>", r->Type ? r->Type->GetClassName() : "",
                     r->Name);
  r->IsStatic = 0;
  r->UserFlag = pending.User;
  r->Hidden = pending.Hidden;
  r->NoSave = pending.NoSave;
  pending = PendingMemberFlags();
}

}  // namespace

// For values that fit in 32 bits and travel by value: GetElementPtr puts the getter's answer in a
// shared buffer, and ApplySetter passes 4 bytes back to the setter.
MemberDescriptor* BaseClass::RegisterProperty(BaseClass* type, MemberGetValue getter, MemberSetValue setter,
                                              const char* name, void* extra, const char* ownerClass,
                                              uint32_t mask) {
  MemberDescriptor* r = NewPropertyRecord(this, type, name, extra, ownerClass, mask);
  r->GetValue = getter;
  r->SetValue = setter;
  FinishPropertyRecord(r);
  return r;
}

// For values handed over by address: the getter answers where the value lies, and the setter
// receives the address of the new value.
MemberDescriptor* BaseClass::RegisterPropertyByAddress(BaseClass* type, MemberGetAddress getter,
                                                       MemberSetByAddress setter, const char* name, void* extra,
                                                       const char* ownerClass, uint32_t mask) {
  MemberDescriptor* r = NewPropertyRecord(this, type, name, extra, ownerClass, mask);
  r->GetAddress = getter;
  r->SetByAddress = setter;
  FinishPropertyRecord(r);
  return r;
}

namespace {

// The address of an object member for re-parenting: instance and static members, and property members that
// hand out an address. Members behind a value getter have no object of their own.
void* ObjectMemberAddress(MemberDescriptor* r, BaseClass* owner) {
  if (r->GetValue) return nullptr;
  if (r->GetAddress) return r->GetAddress(owner);
  return r->AddressIn(AsData(owner));
}

// Makes owner the parent of its reflected members. SetParent does the same for the members of each
// of these, so the call runs down the whole tree of nested objects.
void ReparentMembers(BaseClass* owner, ClassDescriptor* d) {
  for (int32_t i = 0; i < d->Members.GetAmount(); ++i) {
    MemberDescriptor* r = d->Members.Values[i];
    if (!r->Type || !r->Type->IsReflected()) continue;
    if (void* address = ObjectMemberAddress(r, owner)) AsObject(address)->SetParent(owner);
  }
}

}  // namespace

// Answers true while the class still has no member records. The owners are set on each call for a
// reflected object, also when the records exist, since every instance has member objects of its
// own.
bool BaseClass::BeginRegistration() {
  ClassDescriptor* d = GetClassDescriptor();
  if (!d) return true;
  if (IsReflected()) ReparentMembers(this, d);
  return d->Members.GetAmount() == 0;
}

// The new owner applies to this object only; its members get this object as their parent, not
// owner. Without a prototype the class is not fully registered, and the members are left alone.
void BaseClass::SetParent(BaseClass* owner) {
  owner_ = owner;
  ClassDescriptor* d = GetClassDescriptor();
  if (!d || !d->Prototype) return;
  ReparentMembers(this, d);
}

// Climbs until an object has no parent or is its own parent. An object without a parent gets null,
// not itself, so a null answer means it is not part of anything.
BaseClass* BaseClass::GetRoot() {
  if (!GetParent()) return nullptr;
  BaseClass* p = this;
  for (BaseClass* up = p->GetParent(); up && up != p; up = p->GetParent()) p = up;
  return p;
}

// ---------------------------------------------------------------------------------------------------------
// Member access

ClassDescriptor* BaseClass::RegisteredDescriptor() {
  ClassDescriptor* d = GetClassDescriptor();
  RegisterMembers();
  return d;
}

// Asking for the count also registers the members. GetElementName, GetElementType and
// GetElementPtr do not do so themselves, so a walk by index should start with this call.
int BaseClass::GetAmountOfElements() {
  ClassDescriptor* d = RegisteredDescriptor();
  if (!d) {
    ClassEngineError("Undefined class found: \"%s\"\n", GetClassName());
    return 0;
  }
  uint32_t mask = GetMemberMask();
  // With a mask, a member counts when it shares at least one bit: for members masked 1, 2 and 3, a
  // mask of 2 gives 2.
  if (mask == 0xFFFFFFFF) return d->Members.GetAmount();
  int n = 0;
  for (int32_t i = 0; i < d->Members.GetAmount(); ++i)
    if (d->Members.Values[i]->Mask & mask) ++n;
  return n;
}

// Turns an index among the members visible under the mask into a position in Members. With member
// masks 1, 2, 2 and a mask of 2, shown index 0 gives 1 and shown index 1 gives 2. Large values are
// member positions already, raised by kMemberIndexBase, and bypass the mask.
int BaseClass::ShownToMemberIndex(int shownIndex) {
  if (shownIndex > 0xFFFFFF) return shownIndex - kMemberIndexBase;
  uint32_t mask = GetMemberMask();
  if (mask == 0xFFFFFFFF) return shownIndex;
  ClassDescriptor* CST = GetClassDescriptor();
  if (!CST) return 0;
  int Index = shownIndex;
  if (!(Index >= 0 && Index < CST->Members.GetAmount()))
    platform::ReportAssertion("Index>=0&&Index<CST->Members.GetAmount()", __FILE__, __LINE__);
  int count = 0;
  for (int32_t i = 0; i < CST->Members.GetAmount(); ++i) {
    if (!(CST->Members.Values[i]->Mask & mask)) continue;
    if (count == shownIndex) return i;
    ++count;
  }
  // Reached when fewer members are visible than asked for. In the example of three members with
  // two visible, shown index 2 passes the range check above, which knows only the total, and ends
  // here with member 0.
  platform::ReportAssertion("Index==0", __FILE__, __LINE__);
  return 0;
}

const char* BaseClass::GetElementName(int index) {
  ClassDescriptor* d = GetClassDescriptor();
  if (!d) {
    ClassEngineError("Undefined class found: \"%s\"\n", GetClassName());
    return nullptr;
  }
  MemberDescriptor* r = RecordAt(d, ShownToMemberIndex(index));
  return r ? r->Name : nullptr;
}

BaseClass* BaseClass::GetElementType(int index) {
  ClassDescriptor* d = GetClassDescriptor();
  if (!d) {
    ClassEngineError("Undefined class found: \"%s\"\n", GetClassName());
    return nullptr;
  }
  MemberDescriptor* r = RecordAt(d, ShownToMemberIndex(index));
  return r ? r->Type : nullptr;
}

void* BaseClass::GetElementExtra(int index) {
  ClassDescriptor* d = GetClassDescriptor();
  if (!d) {
    ClassEngineError("Undefined class found: \"%s\"\n", GetClassName());
    return nullptr;
  }
  // An index without a record gives null with no report, unlike GetElementName and GetElementType.
  // Lists depend on this: they do not override this method, and their element indices have no
  // member records.
  int m = ShownToMemberIndex(index);
  if (m < 0 || m >= d->Members.GetAmount()) return nullptr;
  return d->Members.Values[m]->Extra;
}

// The sources are tried in a fixed order: value getter, address getter, static address, then
// offset in data. A static member therefore has an address even when data is null.
void* BaseClass::GetElementPtr(int index, void* data) {
  ClassDescriptor* d = GetClassDescriptor();
  if (!d) {
    ClassEngineError("Undefined class found: \"%s\"\n", GetClassName());
    return nullptr;
  }
  int m = ShownToMemberIndex(index);
  if (IsReflected()) CurrentObject = AsObject(data);
  MemberDescriptor* r = RecordAt(d, m);
  if (!r) return nullptr;
  if (r->GetValue) {
    // All value properties share this one buffer, so the address is good only until the next such
    // property is read. Writing to it does not change the object; ApplySetter has to follow.
    g_getterBuffer = r->GetValue(AsObject(data));
    return &g_getterBuffer;
  }
  if (r->GetAddress) return r->GetAddress(AsObject(data));
  if (r->IsStatic) return r->StaticAddress;
  if (!data) return nullptr;
  return r->AddressIn(data);
}

// Prefers the label of a reflected element's type. In all other cases, also for an index past the
// end or a null label, the element name is the answer; fallback is only handed to GetLabel.
const char* BaseClass::GetElementLabel(int index, const char* fallback) {
  if (IsReflected() && index < GetAmountOfElements()) {
    BaseClass* type = GetElementType(index);
    CurrentObject = type;
    if (type && type->IsReflected()) {
      if (const char* label = type->GetLabel(fallback)) return label;
    }
  }
  return GetElementName(index);
}

// The first exact match wins. Any of the output pointers may be null, and none is written when the
// name is not found.
bool BaseClass::FindMemberByName(const char* name, BaseClass** type, void** address, void** extra, void* data) {
  if (!name) return false;
  CurrentObject = this;
  int n = GetAmountOfElements();
  for (int i = 0; i < n; ++i) {
    const char* memberName = GetElementName(i);
    if (!memberName || std::strcmp(memberName, name) != 0) continue;
    if (type) *type = GetElementType(i);
    if (address) *address = GetElementPtr(i, data);
    if (extra) *extra = GetElementExtra(i);
    return true;
  }
  return false;
}

// FindElement goes first, and for lists this is more than a search: ClassArray appends a new
// element of the named class, and ClassPtr replaces its pointee. In that case extra is not
// written, so the caller should set it beforehand.
bool BaseClass::FindMember(const char* name, BaseClass** type, void** address, void** extra, void* data) {
  if (!name) return false;
  CurrentObject = this;
  int index = FindElement(name, data);
  if (index != -1) {
    if (type) *type = GetElementType(index);
    if (address) *address = GetElementPtr(index, data);
    return true;
  }
  return FindMemberByName(name, type, address, extra, data);
}

MemberDescriptor* BaseClass::GetMemberAt(int shownIndex) {
  ClassDescriptor* d = GetClassDescriptor();
  // An empty list is caught here because RecordAt would report the index as an error. Any other
  // bad index is reported there and answered with member 0.
  if (!d || d->Members.GetAmount() == 0) return nullptr;
  return RecordAt(d, ShownToMemberIndex(shownIndex));
}

// Sees only the members visible under the mask, whereas MemberRef::MakeByName searches all
// records.
MemberDescriptor* BaseClass::GetMemberByName(const char* name) {
  if (!name) return nullptr;
  int n = GetAmountOfElements();
  for (int i = 0; i < n; ++i) {
    const char* memberName = GetElementName(i);
    if (!memberName || std::strcmp(memberName, name) != 0) continue;
    ClassDescriptor* d = GetClassDescriptor();
    if (!d) {
      ClassEngineError("class not registered: \"%s\"", GetClassName());
      continue;
    }
    // Elements of lists carry names but have no member records.
    int m = ShownToMemberIndex(i);
    if (m < 0 || m >= d->Members.GetAmount()) return nullptr;
    return d->Members.Values[m];
  }
  return nullptr;
}

const char* BaseClass::GetMemberOwnerClass(const char* name) {
  MemberDescriptor* r = GetMemberByName(name);
  return r ? r->OwnerClass : nullptr;
}

// Takes a position in Members, not a shown index, so the mask plays no part. A bad index is
// reported and answered for member 0.
const char* BaseClass::GetMemberOwnerClassAt(int memberIndex) {
  ClassDescriptor* OCS = GetClassDescriptor();
  if (!OCS) {
    ClassEngineError("class not registered: \"%s\"", GetClassName());
    return nullptr;
  }
  int Index = memberIndex;
  if (!(Index >= 0 && Index < OCS->Members.GetAmount())) {
    platform::ReportAssertion("Index>=0&&Index<OCS->Members.GetAmount()", __FILE__, __LINE__);
    if (OCS->Members.GetAmount() == 0) return nullptr;
    Index = 0;
  }
  return OCS->Members.Values[Index]->OwnerClass;
}

bool BaseClass::HasMembersOf(const char* className) {
  if (!className) return false;
  RegisterMembers();
  ClassDescriptor* d = GetClassDescriptor();
  if (!d) return false;
  int n = GetAmountOfElements();
  // The second bound is needed for lists, which can have more elements than member records.
  for (int i = 0; i < n && i < d->Members.GetAmount(); ++i) {
    const char* owner = d->Members.Values[i]->OwnerClass;
    if (owner && std::strcmp(owner, className) == 0) return true;
  }
  return false;
}

// Hands a changed value to the object through the property's setter. For a member without a setter
// nothing is done, since the value was written in place. For SetValue, 4 bytes must be readable at
// address; memcpy takes them whatever their alignment.
void BaseClass::ApplySetter(MemberDescriptor* record, void* data, void* address) {
  if (!record || !address) return;
  if (record->SetValue) {
    uint32_t value;
    std::memcpy(&value, address, sizeof value);
    record->SetValue(AsObject(data), value);
  } else if (record->SetByAddress) {
    record->SetByAddress(AsObject(data), address);
  }
}

// Finds the member's address, lets its type read the node into it, and then calls the setter. A
// bad index is reported and member 0 is loaded instead.
bool BaseClass::LoadMember(XmlNode* node, void* data, int shownIndex, LoadErrors* errors, void* extra) {
  RegisterMembers();
  int MemIndex = shownIndex;
  if (!(MemIndex >= 0 && MemIndex < GetAmountOfElements())) {
    platform::ReportAssertion("MemIndex>=0&&MemIndex<GetAmountOfElements()", __FILE__, __LINE__);
    MemIndex = 0;
  }
  MemberDescriptor* r = RecordAt(GetClassDescriptor(), ShownToMemberIndex(MemIndex));
  if (!r || !r->Type) return false;
  void* address = GetElementPtr(MemIndex, data);
  if (!address) return false;
  // Stands in when the caller passes no record, so that Load gets a valid one; what it gathers is
  // lost on return. The record's own Extra takes precedence over the one passed in.
  LoadErrors quiet;
  bool ok = r->Type->Load(node, address, errors ? errors : &quiet, r->Extra ? r->Extra : extra);
  // Runs even when Load failed, so the setter then receives whatever the address holds at that
  // point.
  ApplySetter(r, data, address);
  return ok;
}

// Passes a value the caller has ready to the setter of a member of this object. The answer is true
// even when the member has no setter.
bool BaseClass::CallSetter(void* valueAddress, void*, int shownIndex) {
  int MemIndex = shownIndex;
  RegisterMembers();
  if (!(MemIndex >= 0 && MemIndex < GetAmountOfElements())) {
    platform::ReportAssertion("MemIndex>=0&&MemIndex<GetAmountOfElements()", __FILE__, __LINE__);
    MemIndex = 0;
  }
  MemberDescriptor* r = RecordAt(GetClassDescriptor(), ShownToMemberIndex(MemIndex));
  ApplySetter(r, AsData(this), valueAddress);
  return true;
}

// The node is shared by all calls, so the text must be used or copied before the next one. It is
// cleared first, so an unknown name does not answer the value of an earlier call.
const char* BaseClass::GetMemberValueText(const char* name) {
  static XmlNode* node = new XmlNode;
  node->Clear();
  BaseClass* type = nullptr;
  void* address = nullptr;
  void* extra = nullptr;
  if (IsReflected() && FindMember(name, &type, &address, &extra, AsData(this)) && type && address)
    type->Save(node, address, extra);
  return node->GetValue();
}

int BaseClass::GetMemberValueInt(const char* name, int defaultValue) {
  int value;
  // Only the start of the text has to be a number: "12px" gives 12 and "1.5" gives 1, while "abc"
  // or an empty text gives the default.
  return std::sscanf(GetMemberValueText(name), "%d", &value) == 1 ? value : defaultValue;
}

float BaseClass::GetMemberValueFloat(const char* name, float defaultValue) {
  float value;
  // The decimal sign follows the C locale in force: with a point, "2.5mm" gives 2.5.
  return std::sscanf(GetMemberValueText(name), "%f", &value) == 1 ? value : defaultValue;
}

// ---------------------------------------------------------------------------------------------------------
// MemberRef

MemberRef MemberRef::Make(BaseClass* owner, int shownIndex, void* data) {
  MemberRef ref;
  if (!owner) return ref;
  ref.Owner = owner;
  ref.Data = data;
  BaseClass* type = owner->GetElementType(shownIndex);
  ref.Address = owner->GetElementPtr(shownIndex, data);
  // For an object member, Type becomes the object at the address, so virtual calls reach its
  // actual class. For a plain value it stays the registered type.
  ref.Type = (type && type->IsReflected() && ref.Address) ? AsObject(ref.Address) : type;
  ref.Extra = owner->GetElementExtra(shownIndex);
  ClassDescriptor* d = owner->GetClassDescriptor();
  int m = owner->ShownToMemberIndex(shownIndex);
  // Elements of a list have no record; Record is then null and ApplySetter does nothing for them.
  ref.Record = (d && m >= 0 && m < d->Members.GetAmount()) ? d->Members.Values[m] : nullptr;
  return ref;
}

MemberRef MemberRef::MakeByName(BaseClass* owner, const char* name, void* data) {
  MemberRef ref;
  if (!owner || !name) return ref;
  // Needed first because the loop reads the records directly, and they may not be registered yet.
  owner->RegisterMembers();
  ClassDescriptor* d = owner->GetClassDescriptor();
  if (!d) return ref;
  for (int32_t i = 0; i < d->Members.GetAmount(); ++i) {
    MemberDescriptor* r = d->Members.Values[i];
    if (std::strcmp(r->Name, name) != 0) continue;
    ref.Owner = owner;
    ref.Data = data;
    ref.Record = r;
    // The raised index makes ShownToMemberIndex answer i whatever the mask is. With member masks 1
    // and 2 and a mask of 2, a plain index of 1 would be taken as the second visible member, which
    // does not exist.
    ref.Address = owner->GetElementPtr(kMemberIndexBase + i, data);
    ref.Type = (r->Type && r->Type->IsReflected() && ref.Address) ? AsObject(ref.Address) : r->Type;
    ref.Extra = r->Extra;
    return ref;
  }
  return ref;
}

bool MemberRef::IsObject() const { return Type && Type->IsReflected(); }

void MemberRef::ApplySetter() {
  // Data is required here too, so a reference made without an object, for instance to a static
  // member, calls no setter.
  if (!Record || !Address || !Data) return;
  if (Record->SetValue) {
    uint32_t value;
    std::memcpy(&value, Address, sizeof value);
    Record->SetValue(AsObject(Data), value);
  } else if (Record->SetByAddress) {
    Record->SetByAddress(AsObject(Data), Address);
  }
}

void MemberRef::SaveValue(XmlNode* node) {
  if (Type && Address && node) Type->Save(node, Address, Extra);
}

// For a value property, Address is the buffer shared by all such properties, so no other one
// should be read between making the reference and using it. As in LoadMember, the setter is called
// whether or not Load succeeded.
bool MemberRef::LoadValue(XmlNode* node, LoadErrors* errors) {
  if (!Type || !Address || !node) return false;
  LoadErrors quiet;
  bool ok = Type->Load(node, Address, errors ? errors : &quiet, Extra);
  ApplySetter();
  return ok;
}
