// Value types of the engine's reflection: the type name and type code of each type a reflected member can
// hold, its text form and how it steps up and down, and the value tables that name enumerations.
//
// Built-in codes: 1 method, 2 widget signal, 3 int, 4 float, 5 DWORD, 7 cstring, 8 bool, 9 BYTE. Enumerations
// and class types (Vector3D, and the types other libraries expose) take their code from one process-wide
// counter starting at 11, the first time a member of the type is constructed; codes are never stored.
//
// Text forms: int "%d"; float "%f" with trailing zeros trimmed; DWORD and BYTE "%X"; bool "true"/"false";
// Vector3D "%f %f %f"; an enumeration value by its name in its table. A type without traits cannot be
// exposed (the primary template is left undefined).
#pragma once
#include <cstdint>
#include <string>
#include <type_traits>

#include "math/Vector3D.h"

enum : int32_t {
  kTypeCodeMethod = 1,
  kTypeCodeSignal = 2,
  kTypeCodeInt = 3,
  kTypeCodeFloat = 4,
  kTypeCodeDWORD = 5,
  kTypeCodeCString = 7,
  kTypeCodeBool = 8,
  kTypeCodeBYTE = 9,
  kFirstRuntimeTypeCode = 11,
};

// The next code of the process-wide counter (11, 12, ...).
int32_t NextRuntimeTypeCode();

// ASCII letters compare without case; a null text equals only a null text.
bool EqualsIgnoreCase(const char* a, const char* b);
// The same over at most n characters.
bool EqualsIgnoreCaseN(const char* a, const char* b, int32_t n);

// The scanf conversions the text forms use, without their undefined behaviour on out-of-range numbers:
// leading blanks are skipped, at least one digit must follow, anything after the number is ignored
// ("12ab" gives 12). Out-of-range integers saturate.
bool ScanInt(const char* text, int32_t* value);
bool ScanHex(const char* text, uint32_t* value);
// Reads one float; *end (when given) receives the first character after it.
bool ScanFloat(const char* text, float* value, const char** end = nullptr);

// "%f", then, when there is a decimal point, trailing zero digits dropped (never the first character) and a
// trailing point dropped: 1.5 gives "1.5", 2.0 gives "2", 100.0 gives "100". False (buffer emptied when it
// has room for the terminator) when the text does not fit in `size` bytes.
bool FormatFloatTrimmed(const float* value, char* buffer, int32_t size);

constexpr int32_t c_MaxEnumValues = 64;

// The value/name pairs of one enumeration, in a fixed order. Names are not copied.
class EnumValueTable {
 public:
  // Appends a pair; a full table reports the assertion and keeps its pairs.
  void Add(int32_t value, const char* name);
  // The name of the first pair with the value, copied with its terminator when it fits in `size`.
  bool ValueToName(int32_t value, char* buffer, int32_t size) const;
  // The first pair whose name equals the text ignoring case; else the text read as a decimal number.
  bool NameToValue(const char* text, int32_t* value) const;
  // The value after / before this one in table order; false when absent or at that end.
  bool NextValue(int32_t* value) const;
  bool PrevValue(int32_t* value) const;

  int32_t GetNValues() const { return m_NVal; }
  int32_t GetValue(int32_t i) const { return m_Values[i]; }
  const char* GetName(int32_t i) const { return m_Names[i]; }

 private:
  int32_t IndexOf(int32_t value) const;

  int32_t m_Values[c_MaxEnumValues] = {};
  const char* m_Names[c_MaxEnumValues] = {};
  int32_t m_NVal = 0;
};

// An enumeration is exposed by specialising EnumTraits for it:
//   template <> struct EnumTraits<PowerOfTwo> {
//     static const char* DisplayName() { return "PowerOfTwo"; }
//     static void Fill(EnumValueTable& table) { table.Add(1, "1"); table.Add(2, "2"); ... }
//   };
template <class E>
struct EnumTraits;

// The enumeration's table, built on first use and kept for the rest of the run.
template <class E>
const EnumValueTable& GetEnumValueTable() {
  static const EnumValueTable table = [] {
    EnumValueTable t;
    EnumTraits<E>::Fill(t);
    return t;
  }();
  return table;
}

// Steppers over any table: the value after / before *value in table order. False, value kept, when the
// value is not in the table or is at that end.
inline bool EnumNextValue(const EnumValueTable& table, int32_t* value) { return table.NextValue(value); }
inline bool EnumPrevValue(const EnumValueTable& table, int32_t* value) { return table.PrevValue(value); }

// Type name, type code, text form and steps of a value type.
template <class T, class Enable = void>
struct ValueTraits;

template <>
struct ValueTraits<int32_t> {
  static const char* TypeName() { return "int"; }
  static int32_t TypeCode() { return kTypeCodeInt; }
  static bool ToString(const int32_t& v, char* buffer, int32_t size);
  // A null or empty text stores 0.
  static bool FromString(int32_t& v, const char* text);
  static bool Increment(int32_t& v);
  static bool Decrement(int32_t& v);
};

template <>
struct ValueTraits<float> {
  static const char* TypeName() { return "float"; }
  static int32_t TypeCode() { return kTypeCodeFloat; }
  static bool ToString(const float& v, char* buffer, int32_t size) { return FormatFloatTrimmed(&v, buffer, size); }
  // A null or empty text stores 0.0.
  static bool FromString(float& v, const char* text);
  static bool Increment(float& v) { v += 1.0f; return true; }
  static bool Decrement(float& v) { v -= 1.0f; return true; }
};

// Colours and masks: 32-bit words in upper-case hexadecimal.
template <>
struct ValueTraits<uint32_t> {
  static const char* TypeName() { return "DWORD"; }
  static int32_t TypeCode() { return kTypeCodeDWORD; }
  static bool ToString(const uint32_t& v, char* buffer, int32_t size);
  // A null or empty text stores 0.
  static bool FromString(uint32_t& v, const char* text);
  static bool Increment(uint32_t& v) { ++v; return true; }
  static bool Decrement(uint32_t& v) { --v; return true; }
};

template <>
struct ValueTraits<bool> {
  static const char* TypeName() { return "bool"; }
  static int32_t TypeCode() { return kTypeCodeBool; }
  static bool ToString(const bool& v, char* buffer, int32_t size);
  // "true" or "false" in any letter case; anything else keeps the value.
  static bool FromString(bool& v, const char* text);
  static bool Increment(bool& v) { v = !v; return true; }
  static bool Decrement(bool& v) { v = !v; return true; }
};

template <>
struct ValueTraits<unsigned char> {
  static const char* TypeName() { return "BYTE"; }
  static int32_t TypeCode() { return kTypeCodeBYTE; }
  static bool ToString(const unsigned char& v, char* buffer, int32_t size);
  // Hexadecimal; the number's low byte is stored.
  static bool FromString(unsigned char& v, const char* text);
  static bool Increment(unsigned char& v) { ++v; return true; }
  static bool Decrement(unsigned char& v) { --v; return true; }
};

// Texts reached through properties only (a getter returning the text, a setter taking it).
template <>
struct ValueTraits<const char*> {
  static const char* TypeName() { return "cstring"; }
  static int32_t TypeCode() { return kTypeCodeCString; }
  // Copies the text when its length is below the buffer size.
  static bool ToString(const char* const& v, char* buffer, int32_t size);
  static bool FromString(const char*& v, const char* text) {
    v = text;
    return true;
  }
  static bool Increment(const char*&) { return false; }
  static bool Decrement(const char*&) { return false; }
};

template <>
struct ValueTraits<Vector3D> {
  static const char* TypeName() { return "Vector3D"; }
  static int32_t TypeCode() {
    static const int32_t code = NextRuntimeTypeCode();
    return code;
  }
  static bool ToString(const Vector3D& v, char* buffer, int32_t size);
  // Three floats separated by blanks.
  static bool FromString(Vector3D& v, const char* text);
  static bool Increment(Vector3D&) { return false; }
  static bool Decrement(Vector3D&) { return false; }
};

template <class E>
struct ValueTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
  static const char* TypeName() {
    static const std::string name = std::string("enum_") + EnumTraits<E>::DisplayName();
    return name.c_str();
  }
  static int32_t TypeCode() {
    static const int32_t code = NextRuntimeTypeCode();
    return code;
  }
  static bool ToString(const E& v, char* buffer, int32_t size) {
    return GetEnumValueTable<E>().ValueToName(static_cast<int32_t>(v), buffer, size);
  }
  // A name of the table (any letter case) or a decimal number.
  static bool FromString(E& v, const char* text) {
    int32_t n = 0;
    if (!text || !GetEnumValueTable<E>().NameToValue(text, &n)) return false;
    v = static_cast<E>(n);
    return true;
  }
  static bool Increment(E& v) { return Step(v, true); }
  static bool Decrement(E& v) { return Step(v, false); }

 private:
  static bool Step(E& v, bool up) {
    int32_t n = static_cast<int32_t>(v);
    const EnumValueTable& t = GetEnumValueTable<E>();
    if (!(up ? t.NextValue(&n) : t.PrevValue(&n))) return false;
    v = static_cast<E>(n);
    return true;
  }
};

// The enumeration's member type code: taken from the process-wide counter the first time any member or
// caller asks, the same for the rest of the run.
template <class E>
int32_t EnumTypeId() {
  return ValueTraits<E>::TypeCode();
}

// The text and step functions of an enumeration over its table, for members that hold a pointer to the
// value. ToString writes the value's name (false: not in the table, or the name with its terminator does
// not fit); FromString takes a name (any letter case) or a decimal number and writes only on success;
// Next / Prev step through the table and stop at its ends.
template <class E>
bool EnumToString(const E* value, char* buffer, int32_t size) {
  return value && ValueTraits<E>::ToString(*value, buffer, size);
}
template <class E>
bool EnumFromString(E* value, const char* text) {
  return value && ValueTraits<E>::FromString(*value, text);
}
template <class E>
bool EnumNext(E* value) {
  return value && ValueTraits<E>::Increment(*value);
}
template <class E>
bool EnumPrev(E* value) {
  return value && ValueTraits<E>::Decrement(*value);
}
