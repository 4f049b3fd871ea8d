// How the particle classes declare their members, and the readers with which effect nodes take values out of
// an XML element.
//
// A derived class's Expose starts with ExposeBase: its base's Expose on the same map (the base's members in
// the base's order), then the object and the derived class's name; its own members follow. Bool properties
// over flag bits use SetFlagBits (32-bit words) or SetByteFlagBits (flag bytes). Ramp properties copy the
// whole ramp in and out; their text forms are the ramps' own ("AlphaRamp", "ColorRamp" type names).
//
// XML child readers (the child found by name, its text the value):
//   ReadFloatChild / ReadIntChild: no child -> false; empty text -> 0 and true; otherwise "%f" / "%d" must
//   read a value, else false (out unchanged).
//   ReadBoolChild: "true" / "false" in any letter case -> true; anything else (and no child) -> false.
//   ReadVec3Child: three floats, else false.
#pragma once
#include <cstdint>
#include <functional>

#include "engine/kPropertyMap.h"
#include "engine/SNode.h"
#include "scene/Ramp.h"

class XMLElement;

template <>
struct ValueTraits<AlphaRamp> {
  static const char* TypeName() { return "AlphaRamp"; }
  static int32_t TypeCode() {
    static const int32_t code = NextRuntimeTypeCode();
    return code;
  }
  static bool ToString(const AlphaRamp& v, char* buffer, int32_t size) { return v.ToString(buffer, size); }
  static bool FromString(AlphaRamp& v, const char* text) { return text && v.FromString(text); }
  static bool Increment(AlphaRamp&) { return false; }
  static bool Decrement(AlphaRamp&) { return false; }
};

template <>
struct ValueTraits<ColorRamp> {
  static const char* TypeName() { return "ColorRamp"; }
  static int32_t TypeCode() {
    static const int32_t code = NextRuntimeTypeCode();
    return code;
  }
  static bool ToString(const ColorRamp& v, char* buffer, int32_t size) { return v.ToString(buffer, size); }
  static bool FromString(ColorRamp& v, const char* text) { return text && v.FromString(text); }
  static bool Increment(ColorRamp&) { return false; }
  static bool Decrement(ColorRamp&) { return false; }
};

// The base's members on the object first, then the derived class's name.
template <class Base>
void ExposeBase(PropertyMap* map, const char* className, Base* object) {
  object->Base::Expose(map);
  map->SetClass(className, object);
}

void SetByteFlagBits(uint8_t* byte, uint8_t mask, bool on);

// A property through a getter and an optional setter of C (no setter: read only), with an editor hint.
template <class C, class T>
ClassMember* AddProperty(PropertyMap* map, const char* name, std::function<T(C&)> get,
                         std::function<void(C&, T)> set = nullptr, const char* hint = nullptr) {
  return map->Add(new Property<C, T>(name, hint, std::move(get), std::move(set)));
}

// A bool property over a bit of a flag byte reached through `byte`.
template <class C>
ClassMember* AddByteFlag(PropertyMap* map, const char* name, uint8_t C::*byte, uint8_t bit) {
  return AddProperty<C, bool>(
      map, name, [byte, bit](C& c) { return (c.*byte & bit) != 0; },
      [byte, bit](C& c, bool on) { SetByteFlagBits(&(c.*byte), bit, on); });
}

// The scene node's "Name", "Invisible" and "DrawGizmo" as the particle classes list them.
void AddNodeName(PropertyMap* map);
void AddNodeFlag(PropertyMap* map, const char* name, uint16_t flag);

bool ReadFloatChild(const XMLElement* element, const char* name, float& out);
bool ReadIntChild(const XMLElement* element, const char* name, int32_t& out);
bool ReadBoolChild(const XMLElement* element, const char* name, bool& out);
bool ReadVec3Child(const XMLElement* element, const char* name, Vector3D& out);
