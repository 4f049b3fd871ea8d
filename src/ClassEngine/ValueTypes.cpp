/*
 * Converts single member values (numbers, flags, colours and texts) between memory, XML text and
 * the binary record form that BaseClass::SaveBin and LoadBin build from them. The type object a
 * method is called on only selects the form; the value worked on is the one behind the data
 * pointer. Number types hand their work to the templates for fixed bytes and scanned text, while
 * text types go through WriteBinText and ReadBinText, which must agree on the lead byte. A
 * _str_ref additionally holds a counted reference in the shared ClassLinkTable, dropped before its
 * text is replaced and taken again afterwards. Slider registration also lives here and borrows the
 * global pending member flags while it creates its type.
 */
#include "ClassEngine/ValueTypes.h"

#include <string>

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ClassEngine/BinStream.h"
#include "ClassEngine/ClassLink.h"
#include "ClassEngine/Enumerator.h"
#include "ClassEngine/XmlNode.h"
#include "engine_base/kLog.h"

// ---------------------------------------------------------------------------------------------------------
// Binary helpers

bool ReadBinBytes(BinStream* in, void* buffer, int32_t n) {
  // A request for nothing succeeds even without a stream. Otherwise a partial read counts as
  // failure, although the bytes that were there may already be consumed, so a caller cannot simply
  // retry.
  if (n <= 0) return true;
  if (!in) return false;
  return in->Read(buffer, n) == n;
}

// The result is false in all cases, so a reader can log and fail in one return statement. Messages
// longer than 511 characters are cut.
bool BinFormError(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Logger::Warning("Binary object record: %s", text);
  return false;
}

// The lead byte selects one of three forms: 0 to 253 is the length itself, 254 announces a 16-bit
// length, 255 announces a 16-bit index into the string table. A text of 5 bytes starts with 5; one
// of 300 bytes starts with 254 and then the length 0x012C, read back as the bytes 2C 01. No
// terminator is stored.
void WriteBinText(BinStream* out, const char* text, Enumerator* strings) {
  if (!out) return;
  if (!text) text = "";
  if (strings) {
    int32_t entry = strings->FindStr(text);
    // Index 0xFFFF is reserved, because ReadBinText takes it as an empty text. That index, larger
    // ones and negative results fall through to the inline form, so a text that the table lacks is
    // still stored.
    if (entry >= 0 && entry < 0xFFFF) {
      out->WriteBYTE(255);
      out->WriteWORD(DWORD(entry));
      return;
    }
  }
  size_t length = std::strlen(text);
  // The length field has 16 bits. Without the cut, a length of 65536 would be stored as 0 and its
  // bytes would be taken for the next member.
  if (length > 0xFFFF) {
    Logger::Warning("Binary object record: a text of %zu bytes was cut to 65535", length);
    length = 0xFFFF;
  }
  // Lengths 254 and 255 would collide with the two marker values, so the one-byte form ends at
  // 253.
  if (length < 254) {
    out->WriteBYTE(DWORD(length));
  } else {
    out->WriteBYTE(254);
    out->WriteWORD(DWORD(length));
  }
  out->Write(text, int32_t(length));
}

// Reverses WriteBinText. The inline text is read into a local string first, so on failure the
// caller's text is still the old one. Indexes have a meaning only with a table in the same order
// as the writer's.
bool ReadBinText(BinStream* in, DString* text, Enumerator* strings) {
  uint8_t lead;
  if (!ReadBinBytes(in, &lead, 1)) return BinFormError("text cut short");
  if (lead == 255) {
    uint8_t b[2];
    if (!ReadBinBytes(in, b, 2)) return BinFormError("string-table index cut short");
    int32_t index = b[0] | (b[1] << 8);
    // The two index bytes are already consumed here, so the stream stands at the next member even
    // though the text becomes empty. A missing table is therefore not an error.
    if (index == 0xFFFF || !strings) {
      text->Clear();
      return true;
    }
    if (index >= strings->GetAmount()) return BinFormError("string-table index %d outside the table", index);
    const char* entry = strings->GetStr(index);
    if (entry && *entry)
      text->Assign(entry);
    else
      text->Clear();
    return true;
  }
  // Any lead below 254 is the length itself; only 254 replaces it with the following two bytes.
  int32_t length = lead;
  if (lead == 254) {
    uint8_t b[2];
    if (!ReadBinBytes(in, b, 2)) return BinFormError("text length cut short");
    length = b[0] | (b[1] << 8);
  }
  if (length == 0) {
    text->Clear();
    return true;
  }
  DString read;
  // The extra byte is for the terminator, which the record does not contain.
  read.Reserve(length + 1);
  if (!ReadBinBytes(in, read.buf, length)) return BinFormError("text of %d bytes cut short", length);
  read.buf[length] = 0;
  // A C text ends at its first zero byte; what a damaged record holds beyond it is no part of the text.
  read.len = int32_t(strnlen(read.buf, size_t(length)));
  if (read.len == 0)
    text->Clear();
  else
    *text = static_cast<DString&&>(read);
  return true;
}

namespace {

// Fixed-size values: bytes in memory and little-endian bytes in the binary form.
template <class V>
void WriteFixed(BinStream* out, const void* data) {
  if (!out || !data) return;
  // The value lands in the low bytes of a zeroed word, which relies on a little-endian host.
  // Nothing is sign-extended: an int16_t of -2 gives 0x0000FFFE, and WriteWORD receives its bits
  // unchanged.
  uint32_t bits = 0;
  std::memcpy(&bits, data, sizeof(V));
  if constexpr (sizeof(V) == 4)
    out->WriteDWORD(bits);
  else if constexpr (sizeof(V) == 2)
    out->WriteWORD(bits);
  else
    out->WriteBYTE(bits);
}

// The bytes are consumed even when data is null, so the stream stays in step with the record. A
// value cut short leaves the member unchanged.
template <class V>
bool ReadFixed(BinStream* in, void* data, const char* typeName) {
  uint8_t b[sizeof(V)];
  if (!ReadBinBytes(in, b, int32_t(sizeof(V)))) return BinFormError("%s value cut short", typeName);
  uint32_t bits = 0;
  // The lowest byte comes first: 2C 01 gives 0x2C | 0x01 << 8 = 300.
  for (size_t i = 0; i < sizeof(V); ++i) bits |= uint32_t(b[i]) << (8 * i);
  if (data) std::memcpy(data, &bits, sizeof(V));
  return true;
}

// A null source or target is skipped and still reported as success. memmove also permits both to
// be the same address.
template <class V>
bool CopyFixed(void* source, void* target) {
  if (source && target) std::memmove(target, source, sizeof(V));
  return true;
}

// "%d" / "%X" / "%f" readers of the 4-byte number types: the member is 0 first; a text that does not
// convert to exactly one value is reported and leaves it 0.
template <class V>
bool ReadNumber(XmlNode* node, void* data, LoadErrors* errors, const char* format, const char* message) {
  V value = 0;
  std::memcpy(data, &value, sizeof value);
  const char* text = node ? node->GetValue() : "";
  // The format arrives at run time and must fit V: "%d" for int32_t, "%X" for uint32_t, "%f" for
  // float. Empty text fails, while trailing characters are ignored, so "12abc" is read as 12.
  if (std::sscanf(text, format, &value) != 1) {
    AddXmlLoadError(errors, node, message, text);
    return false;
  }
  std::memcpy(data, &value, sizeof value);
  return true;
}

// "%d" reader of the short types: on success the low bits are kept; on failure the member is unchanged.
template <class V>
bool ReadShort(XmlNode* node, void* data, LoadErrors* errors, const char* message) {
  const char* text = node ? node->GetValue() : "";
  int32_t value = 0;
  if (std::sscanf(text, "%d", &value) != 1) {
    AddXmlLoadError(errors, node, "%s", message);
    return false;
  }
  // The conversion wraps without a report: "300" read into a _BYTE is 0x12C and keeps 0x2C = 44,
  // and "-1" read into a _WORD becomes 65535.
  V stored = V(uint32_t(value));
  std::memcpy(data, &stored, sizeof stored);
  return true;
}

// Copying the bytes out lets members lie at any alignment. The pointer must not be null; the Save
// methods test it before calling.
template <class V>
V ValueAt(const void* data) {
  V v;
  std::memcpy(&v, data, sizeof v);
  return v;
}

// The attribute lets the compiler check the arguments against the format: parameter 2 is the
// format, and its arguments start at 3.
void SetText(XmlNode* node, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SetText(XmlNode* node, const char* format, ...) {
  // Ample for the number formats used here: the longest, "%f" of the largest negative float, takes
  // 47 characters.
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  node->SetValue(text);
}

// Shared by _int, _DWORD and _color; the %s receives the member text that did not convert.
constexpr const char* kDwordMessage = "unable to read DWORD from XML: %s\n";
constexpr const char* kFloatMessage = "unable to read float from XML: %s\n";

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// _int

void _int::Reset(void* data) {
  if (data) std::memset(data, 0, 4);
}
void _int::Save(XmlNode* node, void* data, void*) {
  if (node && data) SetText(node, "%d", ValueAt<int32_t>(data));
}
bool _int::Load(XmlNode* node, void* data, LoadErrors* errors, void*) {
  // The null test has to come first, because ReadNumber zeroes the member before it looks at the
  // text.
  return data && ReadNumber<int32_t>(node, data, errors, "%d", kDwordMessage);
}
bool _int::Copy(void* source, void*, BaseClass*, void* target, void*, CopyContext*) {
  return CopyFixed<int32_t>(source, target);
}
void _int::SaveBin(void* data, void*, BinStream* out, Enumerator*, Enumerator*) { WriteFixed<int32_t>(out, data); }
bool _int::LoadBin(void* data, void*, BinStream* in, Enumerator*) { return ReadFixed<int32_t>(in, data, "_int"); }
// Only the size is compared, so a 4-byte member passes whatever its type name is.
bool _int::CheckType(const char*, int size) { return size == 4; }

// ---------------------------------------------------------------------------------------------------------
// _DWORD

void _DWORD::Reset(void* data) {
  if (data) std::memset(data, 0, 4);
}
void _DWORD::Save(XmlNode* node, void* data, void*) {
  // Eight upper-case hex digits with leading zeros: 255 is saved as "000000FF". Load scans with
  // "%X", so decimal text would be misread: "10" gives 16.
  if (node && data) SetText(node, "%08X", ValueAt<uint32_t>(data));
}
bool _DWORD::Load(XmlNode* node, void* data, LoadErrors* errors, void*) {
  return data && ReadNumber<uint32_t>(node, data, errors, "%X", kDwordMessage);
}
bool _DWORD::Copy(void* source, void*, BaseClass*, void* target, void*, CopyContext*) {
  return CopyFixed<uint32_t>(source, target);
}
void _DWORD::SaveBin(void* data, void*, BinStream* out, Enumerator*, Enumerator*) {
  WriteFixed<uint32_t>(out, data);
}
bool _DWORD::LoadBin(void* data, void*, BinStream* in, Enumerator*) {
  return ReadFixed<uint32_t>(in, data, "_DWORD");
}

// ---------------------------------------------------------------------------------------------------------
// _float

void _float::Reset(void* data) {
  if (!data) return;
  float zero = 0.0f;
  std::memcpy(data, &zero, 4);
}
void _float::Save(XmlNode* node, void* data, void*) {
  // Text keeps six decimals: 0.0000001 is saved as "0.000000" and loads as 0, while the binary
  // form keeps all bits. PruneDefaults compares these texts, so two floats that differ only
  // further down count as equal there.
  if (node && data) SetText(node, "%f", double(ValueAt<float>(data)));
}
bool _float::Load(XmlNode* node, void* data, LoadErrors* errors, void*) {
  return data && ReadNumber<float>(node, data, errors, "%f", kFloatMessage);
}
bool _float::Copy(void* source, void*, BaseClass*, void* target, void*, CopyContext*) {
  return CopyFixed<float>(source, target);
}
void _float::SaveBin(void* data, void*, BinStream* out, Enumerator*, Enumerator*) { WriteFixed<float>(out, data); }
bool _float::LoadBin(void* data, void*, BinStream* in, Enumerator*) { return ReadFixed<float>(in, data, "_float"); }
// The name decides here, because a size of 4 would also let integers through.
bool _float::CheckType(const char* typeName, int) { return typeName && std::strcmp(typeName, "float") == 0; }

// ---------------------------------------------------------------------------------------------------------
// _bool

void _bool::Reset(void* data) {
  if (data) *static_cast<uint8_t*>(data) = 0;
}
void _bool::Save(XmlNode* node, void* data, void*) {
  // Any nonzero byte is saved as "true", so a stored 2 comes back from XML as 1.
  if (node && data) node->SetValue(*static_cast<uint8_t*>(data) ? "true" : "false");
}
bool _bool::Load(XmlNode* node, void* data, LoadErrors*, void*) {
  if (!data) return false;
  uint8_t* flag = static_cast<uint8_t*>(data);
  *flag = 0;
  const char* text = node ? node->GetValue() : "";
  while (*text == ' ') ++text;
  // Only the first four characters count, in either case: "TRUE" and "trueish" set the flag, "1"
  // and "yes" leave it 0. Unrecognized text is not reported as an error, unlike with the number
  // types.
  if (strncasecmp(text, "true", 4) == 0) *flag = 1;
  return true;
}
bool _bool::Copy(void* source, void*, BaseClass*, void* target, void*, CopyContext*) {
  return CopyFixed<uint8_t>(source, target);
}
void _bool::SaveBin(void* data, void*, BinStream* out, Enumerator*, Enumerator*) { WriteFixed<uint8_t>(out, data); }
bool _bool::LoadBin(void* data, void*, BinStream* in, Enumerator*) { return ReadFixed<uint8_t>(in, data, "_bool"); }
bool _bool::CheckType(const char*, int size) { return size == 1; }

// ---------------------------------------------------------------------------------------------------------
// _color

void _color::Reset(void* data) {
  if (data) std::memset(data, 0, 4);
}
void _color::Save(XmlNode* node, void* data, void*) {
  // The same hex form as _DWORD; the four bytes are treated as one 32-bit number.
  if (node && data) SetText(node, "%08X", ValueAt<uint32_t>(data));
}
bool _color::Load(XmlNode* node, void* data, LoadErrors* errors, void*) {
  return data && ReadNumber<uint32_t>(node, data, errors, "%X", kDwordMessage);
}
bool _color::Copy(void* source, void*, BaseClass*, void* target, void*, CopyContext*) {
  return CopyFixed<uint32_t>(source, target);
}
void _color::SaveBin(void* data, void*, BinStream* out, Enumerator*, Enumerator*) {
  WriteFixed<uint32_t>(out, data);
}
bool _color::LoadBin(void* data, void*, BinStream* in, Enumerator*) {
  return ReadFixed<uint32_t>(in, data, "_color");
}
bool _color::CheckType(const char*, int size) { return size == 4; }

// ---------------------------------------------------------------------------------------------------------
// _WORD, _short, _char, _BYTE

void _WORD::Save(XmlNode* node, void* data, void*) {
  if (node && data) SetText(node, "%d", int(ValueAt<uint16_t>(data)));
}
bool _WORD::Load(XmlNode* node, void* data, LoadErrors* errors, void*) {
  return data && ReadShort<uint16_t>(node, data, errors, "unable to read WORD");
}
bool _WORD::Copy(void* source, void*, BaseClass*, void* target, void*, CopyContext*) {
  return CopyFixed<uint16_t>(source, target);
}
void _WORD::SaveBin(void* data, void*, BinStream* out, Enumerator*, Enumerator*) { WriteFixed<uint16_t>(out, data); }
bool _WORD::LoadBin(void* data, void*, BinStream* in, Enumerator*) { return ReadFixed<uint16_t>(in, data, "_WORD"); }

void _short::Save(XmlNode* node, void* data, void*) {
  if (node && data) SetText(node, "%d", int(ValueAt<int16_t>(data)));
}
bool _short::Load(XmlNode* node, void* data, LoadErrors* errors, void*) {
  return data && ReadShort<int16_t>(node, data, errors, "unable to read short");
}
bool _short::Copy(void* source, void*, BaseClass*, void* target, void*, CopyContext*) {
  return CopyFixed<int16_t>(source, target);
}
void _short::SaveBin(void* data, void*, BinStream* out, Enumerator*, Enumerator*) { WriteFixed<int16_t>(out, data); }
bool _short::LoadBin(void* data, void*, BinStream* in, Enumerator*) { return ReadFixed<int16_t>(in, data, "_short"); }

void _char::Save(XmlNode* node, void* data, void*) {
  // The signedness of the type passed to ValueAt determines the text: the byte 0xFF is saved as
  // "-1" here and as "255" by _BYTE.
  if (node && data) SetText(node, "%d", int(ValueAt<int8_t>(data)));
}
bool _char::Load(XmlNode* node, void* data, LoadErrors* errors, void*) {
  return data && ReadShort<int8_t>(node, data, errors, "unable to read char");
}
bool _char::Copy(void* source, void*, BaseClass*, void* target, void*, CopyContext*) {
  return CopyFixed<int8_t>(source, target);
}
void _char::SaveBin(void* data, void*, BinStream* out, Enumerator*, Enumerator*) { WriteFixed<int8_t>(out, data); }
bool _char::LoadBin(void* data, void*, BinStream* in, Enumerator*) { return ReadFixed<int8_t>(in, data, "_char"); }

void _BYTE::Save(XmlNode* node, void* data, void*) {
  if (node && data) SetText(node, "%d", int(ValueAt<uint8_t>(data)));
}
bool _BYTE::Load(XmlNode* node, void* data, LoadErrors* errors, void*) {
  return data && ReadShort<uint8_t>(node, data, errors, "unable to read BYTE");
}
bool _BYTE::Copy(void* source, void*, BaseClass*, void* target, void*, CopyContext*) {
  return CopyFixed<uint8_t>(source, target);
}
void _BYTE::SaveBin(void* data, void*, BinStream* out, Enumerator*, Enumerator*) { WriteFixed<uint8_t>(out, data); }
bool _BYTE::LoadBin(void* data, void*, BinStream* in, Enumerator*) { return ReadFixed<uint8_t>(in, data, "_BYTE"); }

// ---------------------------------------------------------------------------------------------------------
// _str

namespace {
// The data pointer must be null or point to a live object, since dynamic_cast inspects it. An
// object of another class gives null, which the callers treat like a missing text.
_str* AsStr(void* data) { return data ? dynamic_cast<_str*>(AsObject(data)) : nullptr; }
}  // namespace

// Paths split as the Windows run time does: the file name starts after the last '\\', '/' or ':'; the
// extension is the last '.' in the file name and what follows it.
void _str::KeepFileName() {
  // For "data/maps/a.txt" the name is "a.txt"; a path that ends in a separator leaves an empty
  // text.
  const char* t = c_str();
  const char* name = t;
  for (const char* p = t; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  // The name points into this string's own buffer, so it is copied before Assign overwrites that
  // buffer.
  std::string kept(name);
  Assign(kept.c_str());
}

void _str::RemoveExtension() {
  const char* t = c_str();
  const char* name = t;
  for (const char* p = t; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  // Searching from the file name keeps dots in directories out of it: "maps.v2/level" stays as it
  // is, and "a/b.tar.gz" becomes "a/b.tar".
  const char* dot = std::strrchr(name, '.');
  if (!dot) return;
  std::string kept(t, size_t(dot - t));
  Assign(kept.c_str());
}

void _str::Reset(void* data) {
  if (_str* s = AsStr(data)) s->DString::Clear();
}
void _str::Save(XmlNode* node, void* data, void*) {
  _str* s = AsStr(data);
  if (node) node->SetValue(s ? s->c_str() : "");
}
bool _str::Load(XmlNode* node, void* data, LoadErrors*, void*) {
  _str* s = AsStr(data);
  if (!s) return false;
  s->DString::Clear();
  s->Add(node ? node->GetValue() : "");
  return true;
}
bool _str::Copy(void* source, void*, BaseClass*, void* target, void*, CopyContext*) {
  _str* from = AsStr(source);
  _str* to = AsStr(target);
  if (!from || !to) return false;
  // When both are the same object, c_str() would point into the very buffer being assigned.
  if (from != to) to->DString::Assign(from->c_str());
  return true;
}
void _str::SaveBin(void* data, void*, BinStream* out, Enumerator* strings, Enumerator*) {
  _str* s = AsStr(data);
  // Without a string object an empty text is still written, because the reader expects a lead byte
  // after each member index.
  WriteBinText(out, s ? s->c_str() : "", strings);
}
bool _str::LoadBin(void* data, void*, BinStream* in, Enumerator* strings) {
  _str* s = AsStr(data);
  DString text;
  if (!ReadBinText(in, &text, strings)) return false;
  // The text has been read even if there is no object to take it, which keeps the stream aligned.
  // Assigning through DString replaces only the text part, so the link fields of a _str_ref are
  // not touched.
  if (s) *static_cast<DString*>(s) = static_cast<DString&&>(text);
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Sliders

namespace {

// A prototype registered under the class name takes precedence; the fallback serves only when the
// descriptor has none. Each call creates a new type object, so a member's slider is not shared
// with other members.
BaseClass* SliderType(const char* className, BaseClass* fallback) {
  ClassDescriptor* d = ClassTable::Get(className);
  BaseClass* prototype = d->Prototype ? d->Prototype : fallback;
  return prototype->New();
}

}  // namespace

void RegisterSliderMember(BaseClass* owner, int32_t* member, const char* name, int32_t lower, int32_t upper,
                          int32_t middle, uint32_t mask) {
  // The pending flags are meant for the member about to be registered. They are set aside while
  // the slider type is created, so registrations made during that creation see default flags, and
  // they are put back before RegisterMember.
  PendingMemberFlags kept = PendingFlags();
  PendingFlags() = PendingMemberFlags();
  BaseClass* type = SliderType("CtrlISlider", GetPrototype<CtrlISlider>());
  PendingFlags() = kept;
  // The range travels as the member's extra data and is used after this call returns, hence the
  // heap allocation.
  auto* range = new SliderRange<int32_t>{lower, upper, middle};
  owner->RegisterMember(type, member, name, range, owner->GetClassName(), 0, mask);
  // This check runs after RegisterMember, so a mismatch is reported for a member that has already
  // been handed over.
  if (!type->CheckType(TypeNameOf<int32_t>(), int(sizeof(int32_t))))
    ClassEngineError("Incompartible type used for %s %s::%s : %s", TypeNameOf<int32_t>(), owner->GetClassName(),
                     name, type->GetClassName());
}

void RegisterSliderMember(BaseClass* owner, float* member, const char* name, float lower, float upper,
                          float middle, uint32_t mask) {
  // The same order as in the int32_t overload: set the flags aside, create the type, restore them,
  // register.
  PendingMemberFlags kept = PendingFlags();
  PendingFlags() = PendingMemberFlags();
  BaseClass* type = SliderType("CtrlFSlider", GetPrototype<CtrlFSlider>());
  PendingFlags() = kept;
  auto* range = new SliderRange<float>{lower, upper, middle};
  owner->RegisterMember(type, member, name, range, owner->GetClassName(), 0, mask);
  if (!type->CheckType(TypeNameOf<float>(), int(sizeof(float))))
    ClassEngineError("Incompartible type used for %s %s::%s : %s", TypeNameOf<float>(), owner->GetClassName(),
                     name, type->GetClassName());
}

// ---------------------------------------------------------------------------------------------------------
// _str_ref

namespace {

// Looks at the ancestors only, not at the object itself, and compares exact class names. An object
// without a parent counts as outside.
bool InsideParamFunction(BaseClass* object) {
  for (BaseClass* p = object ? object->GetParent() : nullptr; p; p = p->GetParent()) {
    if (std::strcmp(p->GetClassName(), "be_CParamFunction") == 0) return true;
    // An object that is its own parent ends the chain; otherwise the walk would never stop.
    if (p->GetParent() == p) break;
  }
  return false;
}

}  // namespace

_str_ref::~_str_ref() { DropReference(); }

// LinkRef is -1 or an id for which this object holds one counted reference. Resetting it after the
// release makes repeated calls harmless. The text itself stays.
void _str_ref::DropReference() {
  if (LinkRef != -1) ClassLinkTable::Instance().Release(LinkRef);
  LinkRef = -1;
  RefName.Clear();
}

void _str_ref::Resolve(Enumerator* enumerator) {
  DropReference();
  const char* text = c_str();
  // In all these cases the text is kept but no reference is held. The last test walks the parents,
  // so the parent must be set before resolving to have an effect.
  if (!*text || std::strcmp(text, "NULL") == 0 || !enumerator || InsideParamFunction(this)) return;
  int32_t id = enumerator->GetValueByStr(text);
  // An unknown name is not an error: the text remains and LinkRef stays -1.
  if (id == -1) return;
  ClassLinkTable::Instance().AddRef(id);
  LinkRef = id;
  RefName.Assign(text);
}

// A non-null extra must point to an Enumerator, since the cast is unchecked. An object that is not
// a _str_ref gets plain _str handling.
bool _str_ref::Load(XmlNode* node, void* data, LoadErrors* errors, void* extra) {
  _str_ref* ref = data ? dynamic_cast<_str_ref*>(AsObject(data)) : nullptr;
  if (!ref) return _str::Load(node, data, errors, extra);
  ref->DropReference();
  bool ok = _str::Load(node, data, errors, extra);
  ref->Resolve(static_cast<Enumerator*>(extra));
  return ok;
}

bool _str_ref::Copy(void* source, void* sourceExtra, BaseClass* targetClass, void* target, void* targetExtra,
                    CopyContext* context) {
  _str_ref* to = target ? dynamic_cast<_str_ref*>(AsObject(target)) : nullptr;
  _str_ref* from = source ? dynamic_cast<_str_ref*>(AsObject(source)) : nullptr;
  // Copying an object onto itself must not drop its reference, because the block below would not
  // take it again.
  if (to && to != from) to->DropReference();
  bool ok = _str::Copy(source, sourceExtra, targetClass, target, targetExtra, context);
  // The id is taken over from the source without a name lookup, so no enumerator is needed. The
  // target takes a reference of its own, as both objects will release theirs separately. A source
  // that is a plain _str leaves the target unlinked.
  if (to && from && to != from && from->LinkRef != -1 && !InsideParamFunction(to)) {
    ClassLinkTable::Instance().AddRef(from->LinkRef);
    to->LinkRef = from->LinkRef;
    to->RefName.Assign(from->RefName);
  }
  return ok;
}

bool _str_ref::LoadBin(void* data, void* extra, BinStream* in, Enumerator* strings) {
  _str_ref* ref = data ? dynamic_cast<_str_ref*>(AsObject(data)) : nullptr;
  // The reference goes before the read, so after a failed read the object keeps its old text but
  // is unlinked.
  if (ref) ref->DropReference();
  bool ok = _str::LoadBin(data, extra, in, strings);
  if (ref && ok) ref->Resolve(static_cast<Enumerator*>(extra));
  return ok;
}
