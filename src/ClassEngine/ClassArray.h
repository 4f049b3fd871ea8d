// Reflected lists and pointers of reflected objects.
//
// ClassArray<T>   an owning list of T and of classes derived from T (slots may be null); class name
//                 "ClassArray.<T's class name>"; array kind 2 (property panels offer the classes derived
//                 from T).
// ClonesArray<T>  the same list, array kind 1 (panels offer T itself); it shares ClassArray<T>'s class name,
//                 descriptor and New.
// ClassPtr<T>     an owning pointer to one T or derived object; class name "ClassPtr.<T's class name>";
//                 array kind 14 (bit 8: a single pointer, whose "add..." entry exists only while empty).
//
// Both present their elements as members: the member name is the element's class name ("NULL" for a null
// slot), the member type and address are the element itself. So the XML form of a list member is one child
// per element named after its class, and loading a child creates an element of the class its tag names
// (appended: loading does not empty a list). Only classes registered with a prototype that are T or derive
// from T are created; other names are reported as unknown identifiers and skipped.
//
// Binary forms: a list is its element count (4 bytes), then per element its class name in the text form of
// _str followed by the element's object record (null slots are left out); a pointer is one byte, 1 with a
// pointee or 0, then with a pointee its class name and object record. A damaged form (unknown class, a
// count larger than the data can hold, data cut short) stops the reader with false.
//
// Ownership: a list deletes its elements when it is reset or destroyed; a pointer deletes its pointee when it
// is reset, given a new pointee (loading, copying, FindElement, Set) or destroyed. Neither can be copied as
// a C++ value: use CopyTo / Copy, which copy the elements.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "ClassEngine/BinStream.h"
#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/ValueTypes.h"

// T's class name, found once: asked of a temporary T, or T's normalised type name when T cannot be created.
template <class T>
const char* ElementClassNameOf() {
  static const std::string name = [] {
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
      T* temporary = new T;
      std::string n = temporary->GetClassName();
      delete temporary;
      return n;
    } else {
      return std::string(ClassNameOf<T>());
    }
  }();
  return name.c_str();
}

// The object of a registered class named `name` when it is a T; null (nothing created) otherwise.
template <class T>
T* CreateElementOf(const char* name) {
  ClassDescriptor* d = name ? ClassTable::Find(name) : nullptr;
  if (!d || !d->Prototype) return nullptr;
  BaseClass* object = d->Prototype->New();
  T* element = dynamic_cast<T*>(object);
  if (!element) delete object;
  return element;
}

// Common checks of the list reader: the count must fit in what the stream still holds (an element needs at
// least its name length byte and its record's count byte).
bool CheckBinElementCount(BinStream* in, uint32_t count, const char* className);

template <class T>
class ClassArray : public BaseClass, public DynArray<T*, 15> {
  using Array = DynArray<T*, 15>;

 public:
  ClassArray() = default;
  ~ClassArray() override { DeleteElements(); }
  ClassArray(const ClassArray&) = delete;
  ClassArray& operator=(const ClassArray&) = delete;

  // Deletes every element; count and capacity become 0.
  void DeleteElements() {
    for (int32_t i = 0; i < this->NValues; ++i) delete static_cast<BaseClass*>(this->Values[i]);
    Array::Free();
  }

  void Reset(void* data) override {
    if (ClassArray* list = ListOf(data)) list->DeleteElements();
  }
  const char* GetClassName() override {
    static const std::string name = std::string("ClassArray.") + ElementClassNameOf<T>();
    return name.c_str();
  }
  int GetAmountOfElements() override { return this->NValues; }
  const char* GetElementName(int index) override {
    T* e = this->At(index);
    return e ? static_cast<BaseClass*>(e)->GetClassName() : "NULL";
  }
  BaseClass* GetElementType(int index) override { return this->At(index); }
  void* GetElementPtr(int index, void* data) override {
    ClassArray* list = ListOf(data);
    if (!list) return nullptr;
    T* e = list->At(index);
    return e ? AsData(static_cast<BaseClass*>(e)) : nullptr;
  }
  bool DelElement(int index) override {
    if (index < 0 || index >= this->NValues) return false;
    delete static_cast<BaseClass*>(this->Values[index]);
    this->Del(index, 1);
    return true;
  }
  bool IsReflected() override { return true; }
  int FindElement(const char* name, void* data) override {
    ClassArray* list = ListOf(data);
    T* element = list ? CreateElementOf<T>(name) : nullptr;
    if (!element) return -1;
    static_cast<BaseClass*>(element)->SetParent(list);
    list->Add(element);
    return list->NValues - 1;
  }
  int GetArrayKind() override { return 2; }
  const char* GetElementClassName() override { return ElementClassNameOf<T>(); }
  bool MoveElement(int index, signed char step) override {
    if (step == 0) return true;
    int32_t last = this->NValues - 1;
    if (last < 0) return false;
    auto clamp = [last](int32_t v) { return v < 0 ? 0 : (v > last ? last : v); };
    int32_t from = clamp(index), to = clamp(index + step);
    if (from == to) return false;
    T* e = this->Values[from];
    this->Del(from, 1);
    this->Insert(to, e);
    return true;
  }
  bool Copy(void* source, void* sourceExtra, BaseClass*, void* target, void*, CopyContext* context) override {
    ClassArray* from = ListOf(source);
    ClassArray* to = ListOf(target);
    if (!from || !to) return false;
    if (from == to) return true;
    bool ok = true;
    for (int32_t i = 0; i < from->NValues; ++i) {
      BaseClass* e = from->Values[i];
      if (!e) continue;
      T* copy = dynamic_cast<T*>(e->New());
      if (!copy) continue;
      BaseClass* c = copy;
      c->SetParent(to);
      to->Add(copy);
      if (!e->Copy(AsData(e), sourceExtra, c, AsData(c), sourceExtra, context)) ok = false;
    }
    return ok;
  }
  void SaveBin(void* data, void* extra, BinStream* out, Enumerator* strings, Enumerator* skip) override {
    ClassArray* list = ListOf(data);
    if (!list || !out) return;
    uint32_t count = 0;
    for (int32_t i = 0; i < list->NValues; ++i)
      if (list->Values[i]) ++count;
    out->WriteDWORD(count);
    for (int32_t i = 0; i < list->NValues; ++i) {
      BaseClass* e = list->Values[i];
      if (!e) continue;
      WriteBinText(out, e->GetClassName(), strings);
      e->SaveBin(AsData(e), extra, out, strings, skip);
    }
  }
  bool LoadBin(void* data, void* extra, BinStream* in, Enumerator* strings) override {
    ClassArray* list = ListOf(data);
    if (!list || !in) return false;
    uint8_t b[4];
    if (!ReadBinBytes(in, b, 4)) return BinFormError("list %s: count cut short", GetClassName());
    uint32_t count = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    if (!CheckBinElementCount(in, count, GetClassName())) return false;
    DString name;
    for (uint32_t i = 0; i < count; ++i) {
      if (!ReadBinText(in, &name, strings)) return false;
      int index = FindElement(name.buf ? name.buf : "", data);
      if (index == -1)
        return BinFormError("list %s: unknown element class \"%s\"", GetClassName(), name.buf ? name.buf : "");
      BaseClass* e = list->Values[index];
      if (!e->LoadBin(AsData(e), extra, in, strings)) {
        list->DelElement(index);  // the list keeps only elements read whole
        return false;
      }
    }
    return true;
  }
  BaseClass* New() override { return new ClassArray<T>; }
  ClassDescriptor* GetClassDescriptor() override {
    static ClassDescriptor* descriptor = nullptr;
    if (!descriptor) descriptor = ClassTable::Get(GetClassName());
    return descriptor;
  }

 protected:
  static ClassArray* ListOf(void* data) { return data ? static_cast<ClassArray*>(AsObject(data)) : nullptr; }
};

template <class T>
class ClonesArray : public ClassArray<T> {
 public:
  int GetArrayKind() override { return 1; }
};

template <class T>
class ClassPtr : public BaseClass {
 public:
  ClassPtr() = default;
  ~ClassPtr() override { Set(nullptr); }
  ClassPtr(const ClassPtr&) = delete;
  ClassPtr& operator=(const ClassPtr&) = delete;

  T* Get() const { return pointee_; }
  T* operator->() const { return pointee_; }
  // Gives the pointee up without deleting it (its owner cleared) and answers it; null when empty.
  T* Release() {
    T* object = pointee_;
    pointee_ = nullptr;
    if (object) static_cast<BaseClass*>(object)->SetParent(nullptr);
    return object;
  }
  // Takes the object over (its owner becomes this pointer); the previous pointee is deleted.
  void Set(T* object) {
    if (object == pointee_) return;
    delete static_cast<BaseClass*>(pointee_);
    pointee_ = object;
    if (object) static_cast<BaseClass*>(object)->SetParent(this);
  }

  void Reset(void* data) override {
    if (ClassPtr* p = PtrOf(data)) p->Set(nullptr);
  }
  const char* GetClassName() override {
    static const std::string name = std::string("ClassPtr.") + ElementClassNameOf<T>();
    return name.c_str();
  }
  int GetAmountOfElements() override { return pointee_ ? 1 : 0; }
  const char* GetElementName(int) override {
    return pointee_ ? static_cast<BaseClass*>(pointee_)->GetClassName() : "NULL";
  }
  BaseClass* GetElementType(int) override { return pointee_; }
  void* GetElementPtr(int, void*) override { return pointee_ ? AsData(static_cast<BaseClass*>(pointee_)) : nullptr; }
  bool DelElement(int) override {
    Set(nullptr);
    return true;
  }
  bool IsReflected() override { return true; }
  int FindElement(const char* name, void* data) override {
    ClassPtr* p = PtrOf(data);
    if (!p) return -1;
    p->Set(nullptr);
    T* element = CreateElementOf<T>(name);
    if (!element) return -1;
    p->Set(element);
    return 0;
  }
  int GetArrayKind() override { return 14; }
  const char* GetElementClassName() override { return pointee_ ? nullptr : ElementClassNameOf<T>(); }
  bool IsInline() override { return true; }
  bool Copy(void* source, void* sourceExtra, BaseClass*, void* target, void*, CopyContext* context) override {
    ClassPtr* from = PtrOf(source);
    ClassPtr* to = PtrOf(target);
    if (!from || !to) return false;
    if (from == to || !from->pointee_) return true;
    BaseClass* e = from->pointee_;
    T* copy = dynamic_cast<T*>(e->New());
    if (!copy) return false;
    to->Set(copy);
    return e->Copy(AsData(e), sourceExtra, copy, AsData(static_cast<BaseClass*>(copy)), sourceExtra, context);
  }
  void SaveBin(void* data, void* extra, BinStream* out, Enumerator* strings, Enumerator* skip) override {
    ClassPtr* p = PtrOf(data);
    if (!p || !out) return;
    BaseClass* e = p->pointee_;
    out->WriteBYTE(e ? 1 : 0);
    if (!e) return;
    WriteBinText(out, e->GetClassName(), strings);
    e->SaveBin(AsData(e), extra, out, strings, skip);
  }
  bool LoadBin(void* data, void* extra, BinStream* in, Enumerator* strings) override {
    ClassPtr* p = PtrOf(data);
    if (!p || !in) return false;
    uint8_t present;
    if (!ReadBinBytes(in, &present, 1)) return BinFormError("pointer %s cut short", GetClassName());
    if (!present) {
      p->Set(nullptr);
      return true;
    }
    DString name;
    if (!ReadBinText(in, &name, strings)) return false;
    if (FindElement(name.buf ? name.buf : "", data) == -1)
      return BinFormError("pointer %s: unknown class \"%s\"", GetClassName(), name.buf ? name.buf : "");
    BaseClass* e = p->pointee_;
    if (e->LoadBin(AsData(e), extra, in, strings)) return true;
    p->Set(nullptr);  // a pointee read in part is not kept
    return false;
  }
  BaseClass* New() override { return new ClassPtr<T>; }
  ClassDescriptor* GetClassDescriptor() override {
    static ClassDescriptor* descriptor = nullptr;
    if (!descriptor) descriptor = ClassTable::Get(GetClassName());
    return descriptor;
  }

 private:
  static ClassPtr* PtrOf(void* data) { return data ? static_cast<ClassPtr*>(AsObject(data)) : nullptr; }

  T* pointee_ = nullptr;
};
