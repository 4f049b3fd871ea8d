// The engine's reflection: every engine object that editors, scripts and the object inspector look into is
// an IReflected. It names its class, its four-character class id and itself, tells its place in a tree, and
// lists its members in Expose by appending member descriptors to a PropertyMap.
//
// A member descriptor (ClassMember) holds no value: it knows how to reach the value inside any object of its
// class, turn it into text and back, and step it. Field<T> reaches a data member by its byte offset from the
// object's IReflected address; Property<C,T> goes through a getter and an optional setter of C (the object is
// checked to be a C); Method<C> calls a member function of C when the member is set. Every operation answers
// false and leaves the value unchanged on failure (a null object, a read-only member, a missing getter or
// setter, a text that does not parse, a value outside an enumeration table).
//
// One map built from a prototype serves every object of the class, since descriptors hold offsets and
// functions rather than values. Base-class members come first: a derived class's Expose starts with its
// base's set-class operation (SetSNodeClass, SetTransformNodeClass, SetWidgetClass), which lists the base's
// members and then names the class. User-interface thread only.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <string>
#include <vector>

#include "engine/kTypeTraits.h"

class PropertyMap;

class IReflected {
 public:
  virtual ~IReflected() = default;

  // Appends the object's members to the map.
  virtual void Expose(PropertyMap* map) = 0;
  virtual const char* GetClassName() const { return "Unknown"; }
  // Four-character tag, first character in the lowest byte; 0 for none.
  virtual uint32_t GetClassID() const { return 0; }
  virtual const char* GetName() const { return "Unknown"; }
  // ARGB colour and icon frame of the object's entry in tree views.
  virtual uint32_t GetColor() const { return 0xFFFFFFFF; }
  virtual int32_t GetIconIndex() const { return 0; }
  virtual IReflected* GetParent() const { return nullptr; }
  virtual int32_t GetNChildren() const { return 0; }
  virtual IReflected* GetChild(int32_t /*i*/) const { return nullptr; }
  virtual bool AddChild(IReflected* /*child*/) { return false; }
  // A deep copy, owned by the caller.
  virtual IReflected* Clone() { return nullptr; }
  virtual int32_t GetChildIndex(const IReflected* /*child*/) const { return -1; }
  virtual bool SetChild(int32_t /*i*/, IReflected* /*child*/) { return false; }
  virtual bool RemoveChildAt(int32_t /*i*/) { return false; }
};

// One member descriptor. The base answers false to the text and step operations.
class ClassMember {
 public:
  explicit ClassMember(const char* memberName);
  virtual ~ClassMember() = default;
  ClassMember(const ClassMember&) = delete;
  ClassMember& operator=(const ClassMember&) = delete;

  // Writes the value's text form into the buffer of `size` bytes.
  virtual bool ToString(IReflected* /*object*/, char* /*buffer*/, int32_t /*size*/) { return false; }
  virtual bool FromString(IReflected* /*object*/, const char* /*text*/) { return false; }
  virtual bool Increment(IReflected* /*object*/) { return false; }
  virtual bool Decrement(IReflected* /*object*/) { return false; }
  // Copy the value out to / in from a T of the member's type.
  virtual bool GetValue(IReflected* object, void* value) = 0;
  virtual bool SetValue(IReflected* object, const void* value) = 0;
  // The name of the index-th value of the member's enumeration (table order); false past the end and for
  // members that are no enumeration. Reads the table only: no object is touched.
  virtual bool GetEnumName(int32_t /*index*/, char* /*buffer*/, int32_t /*size*/) const { return false; }

  // Shown to the user and used in scripts ("Name", "Invisible" ...).
  std::string name;
  // Names the value type; the inspector picks its editing control by it.
  std::string typeName;
  std::string auxText;
  int32_t typeCode = 0;
  // The inspector does not let the user edit a member whose locked or readOnly byte is set.
  uint8_t locked = 0;
  uint8_t auxFlag = 0;
  // Refuses FromString, Increment, Decrement and SetValue.
  uint8_t readOnly = 0;
};

// The index-th name of T's enumeration table; false for a type that is no enumeration.
template <class T>
bool EnumNameOf(int32_t index, char* buffer, int32_t size) {
  if constexpr (std::is_enum_v<T>) {
    const EnumValueTable& table = GetEnumValueTable<T>();
    if (index < 0 || index >= table.GetNValues() || !buffer || size <= 0) return false;
    const char* name = table.GetName(index);
    if (!name || int32_t(std::strlen(name)) >= size) return false;
    std::memcpy(buffer, name, std::strlen(name) + 1);
    return true;
  } else {
    (void)index, (void)buffer, (void)size;
    return false;
  }
}

// Reports a field made without its owner (the assertion "pBase"); false then.
bool CheckFieldOwner(const void* pBase);

// A data member at a fixed byte offset from the object's IReflected address.
template <class T>
class Field : public ClassMember {
  static_assert(!std::is_pointer_v<T>, "texts are reached through properties, never stored by address");

 public:
  // `pBase` is the object that owns `member`; a null type name takes the type's own. A field made without
  // an owner reports the assertion and refuses every operation.
  Field(const char* memberName, const char* memberTypeName, IReflected* pBase, T* member, bool isReadOnly)
      : ClassMember(memberName) {
    typeName = memberTypeName ? memberTypeName : ValueTraits<T>::TypeName();
    typeCode = ValueTraits<T>::TypeCode();
    readOnly = isReadOnly ? 1 : 0;
    if (!CheckFieldOwner(pBase)) {
      valid_ = false;
      return;
    }
    offset_ = static_cast<int32_t>(reinterpret_cast<const char*>(member) - reinterpret_cast<const char*>(pBase));
  }

  int32_t GetOffset() const { return offset_; }
  bool GetEnumName(int32_t index, char* buffer, int32_t size) const override {
    return EnumNameOf<T>(index, buffer, size);
  }

  bool ToString(IReflected* object, char* buffer, int32_t size) override {
    if (!object || !valid_) return false;
    return ValueTraits<T>::ToString(Load(object), buffer, size);
  }
  bool FromString(IReflected* object, const char* text) override {
    if (!Writable(object)) return false;
    T v = Load(object);
    if (!ValueTraits<T>::FromString(v, text)) return false;
    *At(object) = v;
    return true;
  }
  bool Increment(IReflected* object) override { return Step(object, true); }
  bool Decrement(IReflected* object) override { return Step(object, false); }
  bool GetValue(IReflected* object, void* value) override {
    if (!object || !valid_ || !value) return false;
    *static_cast<T*>(value) = Load(object);
    return true;
  }
  bool SetValue(IReflected* object, const void* value) override {
    if (!Writable(object) || !value) return false;
    *At(object) = *static_cast<const T*>(value);
    return true;
  }

 private:
  T* At(IReflected* object) const { return reinterpret_cast<T*>(reinterpret_cast<char*>(object) + offset_); }
  // A bool member is a byte: any non-zero byte reads as true.
  T Load(IReflected* object) const {
    if constexpr (std::is_same_v<T, bool>) {
      unsigned char byte;
      std::memcpy(&byte, At(object), 1);
      return byte != 0;
    } else {
      return *At(object);
    }
  }
  bool Writable(IReflected* object) const { return object && valid_ && !readOnly; }
  bool Step(IReflected* object, bool up) {
    if (!Writable(object)) return false;
    T v = Load(object);
    if (!(up ? ValueTraits<T>::Increment(v) : ValueTraits<T>::Decrement(v))) return false;
    *At(object) = v;
    return true;
  }

  int32_t offset_ = 0;
  bool valid_ = true;
};

// A value reached through a getter and an optional setter of class C. Without a setter the member is
// read-only. Objects that are not a C are refused.
template <class C, class T>
class Property : public ClassMember {
 public:
  using Getter = std::function<T(C&)>;
  using Setter = std::function<void(C&, T)>;

  Property(const char* memberName, const char* memberTypeName, Getter getter, Setter setter = nullptr)
      : ClassMember(memberName), get_(std::move(getter)), set_(std::move(setter)) {
    typeName = memberTypeName ? memberTypeName : ValueTraits<T>::TypeName();
    typeCode = ValueTraits<T>::TypeCode();
    readOnly = set_ ? 0 : 1;
  }

  bool ToString(IReflected* object, char* buffer, int32_t size) override {
    T v{};
    if (!GetValue(object, &v)) return false;
    return ValueTraits<T>::ToString(v, buffer, size);
  }
  bool FromString(IReflected* object, const char* text) override {
    if (readOnly || !AsC(object)) return false;
    T v{};
    if (get_) v = get_(*AsC(object));
    if (!ValueTraits<T>::FromString(v, text)) return false;
    return SetValue(object, &v);
  }
  bool Increment(IReflected* object) override { return Step(object, true); }
  bool Decrement(IReflected* object) override { return Step(object, false); }
  bool GetEnumName(int32_t index, char* buffer, int32_t size) const override {
    return EnumNameOf<T>(index, buffer, size);
  }
  bool GetValue(IReflected* object, void* value) override {
    C* c = AsC(object);
    if (!c || !get_ || !value) return false;
    *static_cast<T*>(value) = get_(*c);
    return true;
  }
  bool SetValue(IReflected* object, const void* value) override {
    C* c = AsC(object);
    if (!c || !set_ || readOnly || !value) return false;
    set_(*c, *static_cast<const T*>(value));
    return true;
  }

 private:
  static C* AsC(IReflected* object) { return object ? dynamic_cast<C*>(object) : nullptr; }
  bool Step(IReflected* object, bool up) {
    if (!get_ || !set_ || readOnly) return false;
    T v{};
    if (!GetValue(object, &v)) return false;
    if (!(up ? ValueTraits<T>::Increment(v) : ValueTraits<T>::Decrement(v))) return false;
    return SetValue(object, &v);
  }

  Getter get_;
  Setter set_;
};

// A member function without arguments, run by setting the member (an inspector button).
template <class C>
class Method : public ClassMember {
 public:
  Method(const char* memberName, void (C::*function)()) : ClassMember(memberName), fn_(function) {
    typeName = "method";
    typeCode = kTypeCodeMethod;
  }
  bool GetValue(IReflected*, void*) override { return false; }
  // Runs the function on the object; the value is ignored.
  bool SetValue(IReflected* object, const void*) override {
    C* c = object ? dynamic_cast<C*>(object) : nullptr;
    if (!c || !fn_) return false;
    (c->*fn_)();
    return true;
  }

 private:
  void (C::*fn_)();
};

class SNode;
class TransformNode;
class Widget;

// The members of one class, in the order its Expose listed them. The map owns its members.
class PropertyMap {
 public:
  PropertyMap() = default;
  ~PropertyMap() { Clear(); }
  PropertyMap(const PropertyMap&) = delete;
  PropertyMap& operator=(const PropertyMap&) = delete;

  // Names the class whose members follow and the object they are measured from.
  void SetClass(const char* name, IReflected* owner);
  // Lists the base class's members on the object first, then does what SetClass does. SetTransformNodeClass
  // and SetWidgetClass are defined with their base classes, in the scene and widget libraries.
  void SetSNodeClass(const char* name, SNode* owner);
  void SetTransformNodeClass(const char* name, TransformNode* owner);
  void SetWidgetClass(const char* name, Widget* owner);

  // Fields of `object` (the map's current object).
  ClassMember* AddBoolField(const char* name, bool* member, const char* type = nullptr, bool isReadOnly = false);
  ClassMember* AddIntField(const char* name, int32_t* member, const char* type = nullptr, bool isReadOnly = false);
  ClassMember* AddFloatField(const char* name, float* member, const char* type = nullptr, bool isReadOnly = false);
  ClassMember* AddULongField(const char* name, uint32_t* member, const char* type = nullptr,
                             bool isReadOnly = false);
  template <class C>
  ClassMember* AddMethod(const char* name, void (C::*function)()) {
    return Add(new Method<C>(name, function));
  }
  // Appends a member made by the exposing class; the map takes it over. Null is ignored.
  ClassMember* Add(ClassMember* member);

  int32_t GetNMembers() const { return static_cast<int32_t>(members.size()); }
  // Null for an index out of range.
  ClassMember* GetMember(int32_t index) const;
  // The first member whose name equals the given one ignoring letter case.
  ClassMember* FindMember(const char* memberName) const;
  // Destroys every member and forgets the class names.
  void Clear();

  // True when the listed class or one of the bases whose members it listed has this name (letter case
  // ignored): an object of the listed class is an object of each of these classes.
  bool IsClassOrBase(const char* name) const;

  IReflected* object = nullptr;
  std::string className;
  std::vector<ClassMember*> members;

 private:
  std::vector<std::string> lineage_;
};
