// Value types: the reflected classes that describe one plain member of a reflected object.
//
// A value type holds no value of its own. One prototype per type is registered, each member record points to
// the prototype of its type, and every operation acts on the member's bytes at the address it is given
// (inside the owning object). Exception: _str is itself the member (a BaseClass followed by a DString,
// embedded in its owner), and its operations act on the _str object at the address.
//
// Member data, text (XML value) and binary forms:
//   _int         int32            "%d" / "%d"               4 bytes      check: size 4
//   _DWORD       uint32           "%08X" / "%X"             4 bytes
//   _float       float            "%f" / "%f"               4 bytes      check: type name "float"
//   _bool        uint8 (0 or 1)   "true"/"false"; reads 1 when the text after leading blanks starts with
//                                 "true" in any letter case, else 0 (never fails)      1 byte    check: size 1
//   _str         a _str object    the text / the whole value   length-prefixed text (see WriteBinText)
//   _color       uint32 0xAARRGGBB "%08X" / "%X"            4 bytes      check: size 4
//   _WORD _short _char _BYTE      "%d", low 16 or 8 bits kept  2, 2, 1, 1 bytes
//   SubSection, Delimiter         markers in the member list: no value, no binary form
//   CtrlISlider, CtrlFSlider      as _int and _float; their members carry a SliderRange as extra word
// A number that does not read is reported ("unable to read DWORD from XML: %s\n" for _int, _DWORD and
// _color; "unable to read float from XML: %s\n"; "unable to read WORD" ...) and the load answers false.
#pragma once
#include <cstdint>

#include "ClassEngine/ClassEngine.h"

// Reading the binary forms. Bytes a stream does not deliver make the read fail (false): the member keeps
// what it had and the object reader stops.
bool ReadBinBytes(BinStream* in, void* buffer, int32_t n);
// Text form of _str (and of the class names of list elements): with a string table that holds the text,
// 255 and the entry index as 2 bytes; otherwise a length byte (0..253) or 254 and a 2-byte length, then the
// bytes. Texts longer than 65535 bytes are cut to 65535 (and the cut logged).
void WriteBinText(BinStream* out, const char* text, Enumerator* strings);
// Reads the text form into `text`. False for data cut short or a string-table index outside the table.
bool ReadBinText(BinStream* in, DString* text, Enumerator* strings);
// Logs a damaged binary record (engine log, warning) and answers false.
bool BinFormError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The five forms every value type gives its member: XML text, copy, and binary.
#define VALUE_TYPE_FORMS                                                                                  \
  void Save(XmlNode* node, void* data, void* extra) override;                                             \
  bool Load(XmlNode* node, void* data, LoadErrors* errors, void* extra) override;                         \
  bool Copy(void* source, void* sourceExtra, BaseClass* targetClass, void* target, void* targetExtra,     \
            CopyContext* context) override;                                                               \
  void SaveBin(void* data, void* extra, BinStream* out, Enumerator* strings, Enumerator* skip) override;   \
  bool LoadBin(void* data, void* extra, BinStream* in, Enumerator* strings) override;

class _int : public BaseClass {
  CLASS_ENGINE_CLASS(_int)
  void Reset(void* data) override;
  VALUE_TYPE_FORMS
  bool CheckType(const char* typeName, int size) override;
};

class _DWORD : public BaseClass {
  CLASS_ENGINE_CLASS(_DWORD)
  void Reset(void* data) override;
  VALUE_TYPE_FORMS
};

class _float : public BaseClass {
  CLASS_ENGINE_CLASS(_float)
  void Reset(void* data) override;
  VALUE_TYPE_FORMS
  bool CheckType(const char* typeName, int size) override;
};

class _bool : public BaseClass {
  CLASS_ENGINE_CLASS(_bool)
  void Reset(void* data) override;
  VALUE_TYPE_FORMS
  bool CheckType(const char* typeName, int size) override;
};

class _color : public BaseClass {
  CLASS_ENGINE_CLASS(_color)
  void Reset(void* data) override;
  VALUE_TYPE_FORMS
  bool CheckType(const char* typeName, int size) override;
};

class _WORD : public BaseClass {
  CLASS_ENGINE_CLASS(_WORD)
  VALUE_TYPE_FORMS
};

class _short : public BaseClass {
  CLASS_ENGINE_CLASS(_short)
  VALUE_TYPE_FORMS
};

class _char : public BaseClass {
  CLASS_ENGINE_CLASS(_char)
  VALUE_TYPE_FORMS
};

class _BYTE : public BaseClass {
  CLASS_ENGINE_CLASS(_BYTE)
  VALUE_TYPE_FORMS
};

// A text member: the member is the _str object itself.
class _str : public BaseClass, public DString {
  CLASS_ENGINE_CLASS(_str)
  _str() = default;
  _str(const char* text) : DString(text) {}
  _str(const _str& other) : BaseClass(), DString(other) {}
  _str& operator=(const _str& other) {
    DString::Assign(other);
    return *this;
  }
  _str& operator=(const char* text) {
    DString::Assign(text);
    return *this;
  }
  // The text; the empty text when the string holds none.
  const char* c_str() const { return buf ? buf : ""; }
  // For a text holding a path: keeps the file name with its extension ("C:\Pens\stone.mclp" -> "stone.mclp").
  void KeepFileName();
  // For a text holding a path: drops the extension ("C:\Pens\stone.mclp" -> "C:\Pens\stone").
  void RemoveExtension();

  void Reset(void* data) override;
  VALUE_TYPE_FORMS
};

// Marker member that opens a section of a property panel; its byte is the section's open state.
class SubSection : public BaseClass {
  CLASS_ENGINE_CLASS(SubSection)
  uint8_t State = 1;

  bool IsReflected() override { return true; }
  bool IsInline() override { return true; }
  int GetSubSectionState() override { return State; }
  void SetSubSectionState(int state) override { State = uint8_t(state); }
  bool Copy(void*, void*, BaseClass*, void*, void*, CopyContext*) override { return true; }
  void SaveBin(void*, void*, BinStream*, Enumerator*, Enumerator*) override {}
  bool LoadBin(void*, void*, BinStream*, Enumerator*) override { return true; }
};

// Marker member shown as a separating row.
class Delimiter : public BaseClass {
  CLASS_ENGINE_CLASS(Delimiter)
  bool IsInline() override { return true; }
  bool Copy(void*, void*, BaseClass*, void*, void*, CopyContext*) override { return true; }
  void SaveBin(void*, void*, BinStream*, Enumerator*, Enumerator*) override {}
  bool LoadBin(void*, void*, BinStream*, Enumerator*) override { return true; }
};

// Slider members: the extra word of the member points to a SliderRange of the member's type.
template <class V>
struct SliderRange {
  V Lower, Upper, Middle;
};

class CtrlISlider : public _int {
  CLASS_ENGINE_CLASS(CtrlISlider)
};

class CtrlFSlider : public _float {
  CLASS_ENGINE_CLASS(CtrlFSlider)
};

// Registers a slider member: a type object of its own made from the slider prototype, and a new range
// record as the extra word.
void RegisterSliderMember(BaseClass* owner, int32_t* member, const char* name, int32_t lower, int32_t upper,
                          int32_t middle, uint32_t mask = 0xFFFFFFFF);
void RegisterSliderMember(BaseClass* owner, float* member, const char* name, float lower, float upper,
                          float middle, uint32_t mask = 0xFFFFFFFF);

// An object that refers to a linked object by id (see ClassLinkTable): the reference it holds.
class LinkRequester {
 public:
  virtual ~LinkRequester() = default;
  int32_t LinkRef = -1;
};

// A text that names a linked object; the reference is resolved through the enumerator in the member's extra
// word (an entry's value is the link id of the named object). "NULL" or the empty text refer to nothing.
// The reference is counted in the link table while held, dropped before new text is loaded, and never held
// by a reference that lies inside an object of class "be_CParamFunction".
class _str_ref : public _str, public LinkRequester {
  CLASS_ENGINE_CLASS(_str_ref)
  DString RefName;

  _str_ref() = default;
  _str_ref(const _str_ref&) = delete;
  _str_ref& operator=(const _str_ref&) = delete;
  ~_str_ref() override;

  bool Load(XmlNode* node, void* data, LoadErrors* errors, void* extra) override;
  bool Copy(void* source, void* sourceExtra, BaseClass* targetClass, void* target, void* targetExtra,
            CopyContext* context) override;
  bool LoadBin(void* data, void* extra, BinStream* in, Enumerator* strings) override;

  // Drops the reference held (releasing it in the link table).
  void DropReference();
  // Resolves the text into a reference through the enumerator.
  void Resolve(Enumerator* enumerator);
};
