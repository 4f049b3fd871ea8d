/*
 * Translates between entry texts, values and indices, over fixed lists and over sources computed
 * by callbacks, and stores 32-bit members that refer to such entries. In an Enumerator, queries by
 * index serve the fixed entries first and hand the rest to proc, while translations between text
 * and value ask proc first. Both callback sources pass CurrentObject along, so their answers
 * depend on which object it holds when the query runs. The named table supplies shared
 * enumerators, and _index uses the one given as its extra word to turn numbers into XML text and
 * back.
 */
#include "ClassEngine/Enumerator.h"

#include <cstring>

#include "ClassEngine/BinStream.h"
#include "ClassEngine/ValueTypes.h"
#include "ClassEngine/XmlNode.h"

namespace {

// The copy includes the terminator and belongs to the caller, who frees it with delete[]. Null
// stays null, so a missing text remains distinct from an empty one.
char* HeapCopy(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

// Two nulls do not match here; AddEntry tests for that case itself.
bool SameText(const char* a, const char* b) {
  return a && b && std::strcmp(a, b) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// ProcEnumerator base: no entries.

const char* ProcEnumerator::GetStrByValue(int32_t) { return ""; }
int32_t ProcEnumerator::GetValueByStr(const char*) { return 0; }
int32_t ProcEnumerator::GetAmount() { return 0; }
const char* ProcEnumerator::GetStr(int32_t) { return ""; }
int32_t ProcEnumerator::GetVal(int32_t) { return 0; }
const char* ProcEnumerator::GetHint(int32_t) { return ""; }

// ---------------------------------------------------------------------------------------------------------
// SimpleProcEnumerator

bool SimpleProcEnumerator::Ask(int32_t index, int32_t* count, int32_t* value) {
  ProcEnumRequest request;
  request.Object = CurrentObject;
  request.Index = index;
  // A fresh answer for every ask, so a field the callback leaves alone reads as zero or null and
  // not as a leftover of the previous entry.
  ProcEnumAnswer answer;
  bool ok = Callback(request, answer);
  // The outputs are written even when the callback refuses the index; GetAmount relies on this.
  if (count) *count = answer.Count;
  if (value) *value = answer.Value;
  // Recorded before null is flattened to "" below: GetValueByStr and GetHint must still tell a
  // missing text from an empty one.
  hasText_ = answer.Text != nullptr;
  hasHint_ = answer.Hint != nullptr;
  lastText_.Assign(answer.Text ? answer.Text : "");
  lastHint_.Assign(answer.Hint ? answer.Hint : "");
  // Freed only now, after the text has been copied into lastText_.
  if (answer.OwnsText) delete[] answer.Text;
  if (answer.OwnsHint) delete[] answer.Hint;
  return ok;
}

const char* SimpleProcEnumerator::GetStrByValue(int32_t value) {
  if (!Callback) return "";
  int32_t v = 0;
  // Walks up from entry 0 until the callback refuses an index, so a callback must return false
  // past its last entry or a search without a match would not end.
  for (int32_t i = 0; Ask(i, nullptr, &v); ++i)
    if (v == value) return lastText_.buf ? lastText_.buf : "";
  return "";
}

int32_t SimpleProcEnumerator::GetValueByStr(const char* text) {
  if (!Callback || !text) return -1;
  int32_t v = 0;
  for (int32_t i = 0; Ask(i, nullptr, &v); ++i)
    if (hasText_ && std::strcmp(lastText_.buf ? lastText_.buf : "", text) == 0) return v;
  return -1;
}

int32_t SimpleProcEnumerator::GetAmount() {
  if (!Callback) return 0;
  int32_t count = 0;
  // The result is ignored on purpose: the count comes with the answer for index 0, even when there
  // is no such entry.
  Ask(0, &count, nullptr);
  return count;
}

const char* SimpleProcEnumerator::GetStr(int32_t index) {
  if (!Callback || !Ask(index, nullptr, nullptr)) return "";
  return lastText_.buf ? lastText_.buf : "";
}

int32_t SimpleProcEnumerator::GetVal(int32_t index) {
  int32_t v = -1;
  // A refused index gives -1, whatever the callback left in Value.
  if (!Callback || !Ask(index, nullptr, &v)) return -1;
  return v;
}

const char* SimpleProcEnumerator::GetHint(int32_t index) {
  // Null means the entry has no hint; an empty hint comes back as "".
  if (!Callback || !Ask(index, nullptr, nullptr) || !hasHint_) return nullptr;
  return lastHint_.buf ? lastHint_.buf : "";
}

// ---------------------------------------------------------------------------------------------------------
// RefreshableEnumerator

void RefreshableEnumerator::Update() {
  if (!Refresh_) return;
  int32_t saved = Count;
  // Rewinds so that the callback's AddEntry calls overwrite from slot 0. Old slots stay allocated
  // for reuse: going from 5 entries to 3 leaves slots 3 and 4 filled but out of reach, because
  // queries stop at Count.
  Count = 0;
  uint32_t serial = Refresh_(CurrentObject, this, Serial);
  // An unchanged serial brings the old count back, so a callback that refilled the list must
  // answer a different serial for its new count to hold.
  if (serial == Serial) Count = saved;
  Serial = serial;
}

int32_t RefreshableEnumerator::AddEntry(const char* text, int32_t value, const char* hint) {
  if (Count < Entries.GetAmount()) {
    Entry& e = Entries.Values[Count];
    // An unchanged slot keeps its buffers, so text pointers handed out earlier stay valid across
    // such a refill. Two null texts count as equal.
    bool same = e.Value == value && ((!e.Text && !text) || SameText(e.Text, text));
    if (!same) {
      delete[] e.Text;
      delete[] e.Hint;
      e.Text = HeapCopy(text);
      e.Hint = HeapCopy(hint);
      e.Value = value;
    }
  } else {
    Entry e;
    e.Text = HeapCopy(text);
    e.Value = value;
    e.Hint = HeapCopy(hint);
    // Entry has no destructor, so the copies outlive the local variable and belong to the list
    // from here on.
    Entries.Add(e);
  }
  return ++Count;
}

void RefreshableEnumerator::ClearEntries() {
  // Runs over the whole buffer and not just up to Count, since slots left from a longer refill
  // still own their texts.
  for (int32_t i = 0; i < Entries.GetAmount(); ++i) {
    delete[] Entries.Values[i].Text;
    delete[] Entries.Values[i].Hint;
  }
  Entries.Free();
  Count = 0;
}

const char* RefreshableEnumerator::GetStrByValue(int32_t value) {
  Update();
  // Both limits are needed: a callback that clears the entries but answers the old serial gets its
  // old Count back, which can exceed the buffer.
  for (int32_t i = 0; i < Count && i < Entries.GetAmount(); ++i)
    if (Entries.Values[i].Value == value) return Entries.Values[i].Text ? Entries.Values[i].Text : "";
  return "";
}

int32_t RefreshableEnumerator::GetValueByStr(const char* text) {
  Update();
  for (int32_t i = 0; i < Count && i < Entries.GetAmount(); ++i)
    if (SameText(Entries.Values[i].Text, text)) return Entries.Values[i].Value;
  return -1;
}

int32_t RefreshableEnumerator::GetAmount() {
  Update();
  return Count;
}

const char* RefreshableEnumerator::GetStr(int32_t index) {
  Update();
  // Tested after the refresh, because Update may have shortened the list since the caller asked
  // for the amount.
  if (index < 0 || index >= Count || index >= Entries.GetAmount()) return "";
  return Entries.Values[index].Text ? Entries.Values[index].Text : "";
}

int32_t RefreshableEnumerator::GetVal(int32_t index) {
  Update();
  if (index < 0 || index >= Count || index >= Entries.GetAmount()) return -1;
  return Entries.Values[index].Value;
}

const char* RefreshableEnumerator::GetHint(int32_t index) {
  Update();
  if (index < 0 || index >= Count || index >= Entries.GetAmount()) return nullptr;
  return Entries.Values[index].Hint;
}

// ---------------------------------------------------------------------------------------------------------
// Enumerator

void Enumerator::Add(const char* text, int32_t value) {
  int32_t i = texts.IndexOf(text);
  if (i == -1) {
    if (!text) return;
    // The three arrays grow together so that index i means the same entry in each; -1 marks an
    // entry without a hint.
    texts.Add(text);
    values.Add(value);
    hintIndex.Add(-1);
    return;
  }
  // A known text keeps its position and hint. Adding A=1, B=2, A=5 leaves two entries, with A
  // still at index 0 and now worth 5.
  values.At(i) = value;
}

int32_t Enumerator::GetAmount() { return FixedCount() + (proc ? proc->GetAmount() : 0); }

const char* Enumerator::GetStr(int32_t index) {
  // With 3 fixed entries, index 5 is the procedure object's entry 2.
  if (index >= FixedCount()) return proc ? proc->GetStr(index - FixedCount()) : "";
  return texts.TextAt(index);
}

int32_t Enumerator::GetVal(int32_t index) {
  if (index >= FixedCount()) return proc ? proc->GetVal(index - FixedCount()) : 0;
  return values.At(index);
}

const char* Enumerator::GetHint(int32_t index) {
  if (index >= FixedCount()) return proc ? proc->GetHint(index - FixedCount()) : nullptr;
  int32_t h = hintIndex.At(index);
  return h == -1 ? nullptr : hints.TextAt(h);
}

const char* Enumerator::GetStrByValue(int32_t value) {
  if (proc) {
    const char* t = proc->GetStrByValue(value);
    // An empty text from proc counts as no match, and the fixed entries are tried next.
    if (t && *t) return t;
  }
  int32_t i = values.find(value);
  if (i == -1) return "";
  return texts.TextAt(i);
}

int32_t Enumerator::GetValueByStr(const char* text) {
  if (proc) {
    int32_t v = proc->GetValueByStr(text);
    if (v != -1) return v;
  }
  int32_t i = texts.IndexOf(text);
  return i == -1 ? -1 : values.At(i);
}

// Looks at the fixed entries first, unlike GetValueByStr. The result suits GetStr and GetVal: with
// 3 fixed entries, a match at the procedure object's entry 1 answers 4.
int32_t Enumerator::FindStr(const char* text) {
  int32_t i = texts.IndexOf(text);
  if (i != -1 || !proc || !text) return i;
  int32_t n = proc->GetAmount();
  for (int32_t j = 0; j < n; ++j) {
    const char* t = proc->GetStr(j);
    if (t && std::strcmp(t, text) == 0) return FixedCount() + j;
  }
  return -1;
}

void Enumerator::Clear() {
  texts.Clear();
  hints.Clear();
  values.Free();
  hintIndex.Free();
}

// ---------------------------------------------------------------------------------------------------------
// EnumeratorTable

EnumeratorTable& EnumeratorTable::Instance() {
  // Allocated once and never deleted, so the table remains usable while other static objects are
  // destroyed at exit.
  static EnumeratorTable* table = new EnumeratorTable;
  return *table;
}

Enumerator* EnumeratorTable::Get(const char* name) {
  if (name) {
    EnumeratorTable& t = Instance();
    int32_t k = t.Names.Find(Str_for_hash(name));
    if (k >= 0 && k < t.List.GetAmount()) return t.List.Values[k];
  }
  // A null name is never looked up, so each such call makes a new, unnamed enumerator.
  return Create(name);
}

Enumerator* EnumeratorTable::Create(const char* name) {
  EnumeratorTable& t = Instance();
  Enumerator* e = new Enumerator;
  t.List.Add(e);
  if (name) {
    int32_t k = t.Names.Add(Str_for_hash(name));
    e->name = t.Names.GetEntry(k).text;
  }
  return e;
}

void EnumeratorTable::ClearTable() {
  EnumeratorTable& t = Instance();
  t.List.Free();
  for (int32_t i = 0; i < t.Names.m_MaxEntries; ++i) t.Names.m_Entries[i].release();
  t.Names.Clear();
}

// ---------------------------------------------------------------------------------------------------------
// _index

void _index::Reset(void* data) {
  if (data) std::memset(data, 0, 4);
}

void _index::Save(XmlNode* node, void* data, void* extra) {
  Enumerator* e = static_cast<Enumerator*>(extra);
  if (!node || !data || !e) return;
  int32_t value;
  // Copied bytewise, so data needs no particular alignment or declared type, just 4 bytes.
  std::memcpy(&value, data, 4);
  const char* text = e->GetStrByValue(value);
  node->SetValue(text ? text : "");
}

bool _index::Load(XmlNode* node, void* data, LoadErrors* errors, void* extra) {
  Enumerator* e = static_cast<Enumerator*>(extra);
  if (!e) {
    AddXmlLoadError(errors, node, "Enumerator not assigned for type \"_index\" for variable %s\n",
                    node ? node->GetTag() : "");
    return false;
  }
  if (!data) return false;
  int32_t v = e->GetValueByStr(node ? node->GetValue() : "");
  // An unknown text is not an error. With entries Off=10 and On=20, the text "Blue" stores 10 and
  // the load succeeds; without any entry or proc it stores 0.
  if (v == -1) v = e->GetVal(0);
  std::memcpy(data, &v, 4);
  return true;
}

bool _index::Copy(void* source, void*, BaseClass*, void* target, void*, CopyContext*) {
  // memmove allows source and target to overlap or coincide. A null side copies nothing, yet the
  // call still reports success.
  if (source && target) std::memmove(target, source, 4);
  return true;
}

void _index::SaveBin(void* data, void*, BinStream* out, Enumerator*, Enumerator*) {
  if (!out || !data) return;
  uint32_t v;
  std::memcpy(&v, data, 4);
  out->WriteDWORD(v);
}

bool _index::LoadBin(void* data, void*, BinStream* in, Enumerator*) {
  uint8_t b[4];
  if (!ReadBinBytes(in, b, 4)) return BinFormError("_index value cut short");
  // The lowest byte comes first whatever the host's byte order: 2C 01 00 00 reads as 300.
  uint32_t v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  // With null data the 4 bytes have still been consumed, which leaves the stream at the next
  // value.
  if (data) std::memcpy(data, &v, 4);
  return true;
}

// The type name plays no part; the size must be 4 because every method above moves exactly 4
// bytes.
bool _index::CheckType(const char*, int size) { return size == 4; }
