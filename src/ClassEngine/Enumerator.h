// Enumerators: named, ordered lists of (text, value) entries. They give _index members their meaning (the
// member holds the value, its XML form is the entry's text, property panels offer the texts), and serve as
// string tables for the binary text form.
//
// Entry i below the number of fixed entries is (texts[i], values[i], hints[hintIndex[i]] unless that is -1);
// entries beyond are the procedure object's (entry count + j is its entry j). Texts compare exactly; the
// fixed entries only grow, in the order they were added. From the 16th text on, lookups by text go through
// a 257-bucket hash (StrIndex).
#pragma once
#include <cstdint>

#include "ClassEngine/kHash.h"
#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/DString.h"
#include "ClassEngine/DynArray.h"

// A source of entries computed on demand, numbered from 0.
class ProcEnumerator {
 public:
  virtual ~ProcEnumerator() = default;
  virtual const char* GetStrByValue(int32_t value);  // "" when none
  virtual int32_t GetValueByStr(const char* text);   // -1 when none
  virtual int32_t GetAmount();
  virtual const char* GetStr(int32_t index);         // "" when none
  virtual int32_t GetVal(int32_t index);             // -1 when none
  virtual const char* GetHint(int32_t index);        // null when none
};

// Procedure entries from a callback asked entry by entry with the class engine's CurrentObject.
struct ProcEnumRequest {
  BaseClass* Object = nullptr;
  int32_t Index = 0;
};
struct ProcEnumAnswer {
  int32_t Count = 0;
  char* Text = nullptr;
  int32_t Value = 0;
  char* Hint = nullptr;
  uint8_t OwnsText = 0;  // the text was allocated (new[]) for this answer and is freed with it
  uint8_t OwnsHint = 0;
};
using ProcEnumCallback = bool (*)(const ProcEnumRequest& request, ProcEnumAnswer& answer);

class SimpleProcEnumerator : public ProcEnumerator {
 public:
  explicit SimpleProcEnumerator(ProcEnumCallback callback = nullptr) : Callback(callback) {}

  ProcEnumCallback Callback;

  const char* GetStrByValue(int32_t value) override;
  int32_t GetValueByStr(const char* text) override;
  int32_t GetAmount() override;
  const char* GetStr(int32_t index) override;
  int32_t GetVal(int32_t index) override;
  const char* GetHint(int32_t index) override;

 private:
  // Asks for one entry; the answer's texts are copied into lastText_/lastHint_ (valid until the next ask)
  // and owned texts are freed.
  bool Ask(int32_t index, int32_t* count, int32_t* value);
  DString lastText_, lastHint_;
  bool hasText_ = false, hasHint_ = false;
};

// Procedure entries kept in a list that a callback refills when its data changed (a new serial).
class RefreshableEnumerator : public ProcEnumerator {
 public:
  struct Entry {
    char* Text = nullptr;  // heap copies
    int32_t Value = 0;
    char* Hint = nullptr;
  };
  // Called with CurrentObject, the enumerator (whose AddEntry refills the list) and the stored serial;
  // answers the new serial (the same one when nothing changed).
  using Callback = uint32_t (*)(BaseClass* object, RefreshableEnumerator* self, uint32_t serial);

  explicit RefreshableEnumerator(Callback callback = nullptr) : Refresh_(callback) {}
  ~RefreshableEnumerator() override { ClearEntries(); }
  RefreshableEnumerator(const RefreshableEnumerator&) = delete;
  RefreshableEnumerator& operator=(const RefreshableEnumerator&) = delete;

  Callback Refresh_;
  DynArray<Entry, 15> Entries;
  uint32_t Serial = 0xBAADF00D;
  int32_t Count = 0;

  const char* GetStrByValue(int32_t value) override;
  int32_t GetValueByStr(const char* text) override;
  int32_t GetAmount() override;
  const char* GetStr(int32_t index) override;
  int32_t GetVal(int32_t index) override;
  const char* GetHint(int32_t index) override;

  // For callbacks: sets entry Count (keeping it when text and value are unchanged) and answers the new count.
  int32_t AddEntry(const char* text, int32_t value, const char* hint);
  // Frees every entry's texts and the entry buffer.
  void ClearEntries();

 private:
  void Update();
};

class Enumerator {
 public:
  StrIndex texts;
  DynArray<int32_t, 15> values;
  ProcEnumerator* proc = nullptr;  // not owned
  StrIndex hints;
  DynArray<int32_t, 15> hintIndex;
  const char* name = nullptr;      // the table's copy of the name

  Enumerator() = default;
  virtual ~Enumerator() = default;
  Enumerator(const Enumerator&) = delete;
  Enumerator& operator=(const Enumerator&) = delete;

  // Adds an entry, or gives the existing entry with that text the new value.
  void Add(const char* text, int32_t value);
  int32_t GetAmount();
  const char* GetStr(int32_t index);
  int32_t GetVal(int32_t index);
  virtual const char* GetHint(int32_t index);
  // Text of the first entry with the value; "" when none.
  const char* GetStrByValue(int32_t value);
  // Value of the first entry with the text; -1 when none.
  int32_t GetValueByStr(const char* text);
  // Entry index of the text; -1 when none.
  int32_t FindStr(const char* text);
  // Removes every fixed entry; proc and name stay.
  void Clear();

 private:
  int32_t FixedCount() const { return values.GetAmount(); }
};

// The process-wide table of named enumerators.
class EnumeratorTable {
 public:
  DynArray<Enumerator*, 15> List;
  Hash<Str_for_hash, 1027, 1024> Names;  // entry k names List[k]

  static EnumeratorTable& Instance();
  // The enumerator of the name, created when missing.
  static Enumerator* Get(const char* name);
  static Enumerator* Create(const char* name);
  // Frees the list's buffer (the enumerators stay alive) and empties the name index.
  static void ClearTable();
};

// An enumerated 32-bit value: the member's extra word is its Enumerator. The XML form is the entry's text;
// a text that names no entry reads the first entry's value. The binary form stores the number.
class _index : public BaseClass {
  CLASS_ENGINE_CLASS(_index)
  void Reset(void* data) override;
  void Save(XmlNode* node, void* data, void* extra) override;
  bool Load(XmlNode* node, void* data, LoadErrors* errors, void* extra) override;
  bool Copy(void* source, void* sourceExtra, BaseClass* targetClass, void* target, void* targetExtra,
            CopyContext* context) override;
  void SaveBin(void* data, void* extra, BinStream* out, Enumerator* strings, Enumerator* skip) override;
  bool LoadBin(void* data, void* extra, BinStream* in, Enumerator* strings) override;
  bool CheckType(const char* typeName, int size) override;
};
